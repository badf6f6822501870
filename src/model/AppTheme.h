#pragma once
// The interface theme: its title (how it is stored in user defaults, project
// settings and JSON), its palette and the brightness lift that preferences
// apply to the palette.
// The enumeration and the pure palette functions are safe on any thread; the
// current brightness is main-thread state (see AppThemeBrightness).

#include "model/RgbaColor.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace tv::model {

enum class AppTheme {
    darkMode,
    dusk,
    sunset,
    lightMode,
    bluish,
    greenish,
    tint,
};

inline constexpr std::array<AppTheme, 7> kAllAppThemes = {
    AppTheme::darkMode, AppTheme::dusk,     AppTheme::sunset, AppTheme::lightMode,
    AppTheme::bluish,   AppTheme::greenish, AppTheme::tint,
};

// The title ("Dark Mode"); the stored and displayed form.
[[nodiscard]] QString toString(AppTheme theme);
// Exact, case-sensitive match of a title ("dark mode" and "DarkMode" are not themes).
[[nodiscard]] std::optional<AppTheme> fromString(QStringView title, AppTheme* /*tag*/);
[[nodiscard]] constexpr const char* enumTypeName(AppTheme* /*tag*/) { return "AppTheme"; }
[[nodiscard]] size_t qHash(AppTheme theme, size_t seed = 0) noexcept;

// The theme brightness, 0...1 as offered by the preferences slider. It is 0
// until the settings layer stores the user's value (at start-up, from the
// `themeBrightness` user default, and on every change). Main thread only:
// the palette functions without a brightness argument read it at each call,
// so a new value shows on the next redraw.
class AppThemeBrightness {
public:
    [[nodiscard]] static double currentBrightness();
    static void setCurrentBrightness(double brightness);
};

// Lifts a colour towards white by `brightness` (0 leaves it unchanged); alpha
// is kept. With brightness 1 a component of 0 becomes 0.56.
[[nodiscard]] RgbaColor adjustedForBrightness(const RgbaColor& color, double brightness);

// Palette at an explicit brightness. Light mode ignores the brightness.
[[nodiscard]] RgbaColor backgroundColor(AppTheme theme, double brightness);
[[nodiscard]] RgbaColor surfaceColor(AppTheme theme, double brightness);
[[nodiscard]] RgbaColor panelColor(AppTheme theme, double brightness);
[[nodiscard]] RgbaColor secondaryTextColor(AppTheme theme, double brightness);

// Palette at the current brightness (main thread).
[[nodiscard]] RgbaColor backgroundColor(AppTheme theme);
[[nodiscard]] RgbaColor surfaceColor(AppTheme theme);
[[nodiscard]] RgbaColor panelColor(AppTheme theme);
[[nodiscard]] RgbaColor secondaryTextColor(AppTheme theme);

}  // namespace tv::model
