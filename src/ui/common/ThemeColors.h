#pragma once
// The colours every panel draws with, from the theme and the cached theme
// brightness: the model's palette, the rules shared by the shell's views
// (text, divider, colour scheme) and the named system colours the panels
// draw states and accents with (system red, yellow, blue, ...). Main thread
// for the current brightness; the functions taking it explicitly are pure.

#include "diagnostics/ErrorSeverity.h"
#include "model/AppTheme.h"

#include <QColor>
#include <QPalette>

namespace tv::ui {

// Above this brightness the dark themes take dark text.
inline constexpr double kLightTextBrightness = 0.45;

[[nodiscard]] QColor toQColor(const model::RgbaColor& color);

// Black for Light Mode; white below 0.45, else a near-black grey (0.08).
[[nodiscard]] QColor primaryTextColor(model::AppTheme theme, double brightness);
// The panel border and divider line: grey 0.75 for Light Mode; grey at 0.3
// below 0.45, else black at 0.2.
[[nodiscard]] QColor dividerColor(model::AppTheme theme, double brightness);
// The window's colour scheme: dark for the dark themes below 0.45.
[[nodiscard]] bool isDarkScheme(model::AppTheme theme, double brightness);
// A palette for the whole window: background, panels, text.
[[nodiscard]] QPalette themePalette(model::AppTheme theme, double brightness);

// The named system colours of this program's panels.
namespace system_color {
[[nodiscard]] QColor red();
[[nodiscard]] QColor yellow();
[[nodiscard]] QColor blue();
[[nodiscard]] QColor green();
[[nodiscard]] QColor grey();
[[nodiscard]] QColor cyan();
[[nodiscard]] QColor orange();
[[nodiscard]] QColor purple();
}  // namespace system_color

// Red for errors, yellow for warnings, blue for information.
[[nodiscard]] QColor severityColor(diagnostics::ErrorSeverity severity);
[[nodiscard]] QColor withAlpha(QColor color, double alpha);

}  // namespace tv::ui
