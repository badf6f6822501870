/*
 * Keeps each theme's stored title and its three palette colours in one compile-time table, and
 * derives the on-screen colours from that table plus a brightness lift. Rows are found by the
 * enum's value, which the static_assert below makes valid. The palette overloads without a
 * brightness read a process-wide atomic that setCurrentBrightness writes. Light mode takes its
 * table colours unchanged and uses a fixed grey for secondary text.
 */
#include "model/AppTheme.h"

#include "model/EnumTextTable.h"

#include <QHashFunctions>

#include <algorithm>
#include <atomic>

namespace tv::model {

namespace {

// One row per theme; text is the title that toString writes and fromString matches.
struct ThemeInfo {
    AppTheme value;
    const char16_t* text;  // stored
    RgbaColor background;
    RgbaColor surface;
    RgbaColor panel;
};

// Opaque colour: alpha is always 1.0.
constexpr RgbaColor rgb(double r, double g, double b) { return {r, g, b, 1.0}; }

constexpr auto kThemeInfo = enumTextTable<ThemeInfo>({
    {AppTheme::darkMode, u"Dark Mode", RgbaColor::grey(0.0), RgbaColor::grey(0.12), RgbaColor::grey(0.18)},
    {AppTheme::dusk, u"Dusk", rgb(0.08, 0.06, 0.15), rgb(0.12, 0.09, 0.22), rgb(0.18, 0.14, 0.30)},
    {AppTheme::sunset, u"Sunset", rgb(0.15, 0.06, 0.10), rgb(0.22, 0.10, 0.14), rgb(0.30, 0.14, 0.20)},
    {AppTheme::lightMode, u"Light Mode", RgbaColor::grey(0.95), RgbaColor::grey(0.88), RgbaColor::grey(0.82)},
    {AppTheme::bluish, u"Bluish", rgb(0.05, 0.10, 0.20), rgb(0.08, 0.15, 0.28), rgb(0.12, 0.22, 0.38)},
    {AppTheme::greenish, u"Greenish", rgb(0.04, 0.12, 0.08), rgb(0.08, 0.18, 0.13), rgb(0.12, 0.25, 0.18)},
    {AppTheme::tint, u"Tint", rgb(0.12, 0.04, 0.12), rgb(0.18, 0.08, 0.18), rgb(0.25, 0.12, 0.25)},
});
// Fails the build if a theme lacks a row or the rows are out of enum order; infoAppTheme's index
// cast depends on this.
static_assert(kThemeInfo.rows().size() == kAllAppThemes.size() && kThemeInfo.listsEveryCaseInOrder());

// Secondary text switches from light to dark grey at this brightness.
constexpr double kSecondaryTextSwitchBrightness = 0.45;
// Grey levels: 0.6 below the switch brightness, 0.35 at or above it, and 0.4 for light mode at any
// brightness.
constexpr double kSecondaryTextLight = 0.6;
constexpr double kSecondaryTextDark = 0.35;
constexpr double kSecondaryTextLightMode = 0.4;

// Written on the main thread only; atomic so that a stray read elsewhere is
// still defined.
std::atomic<double> gCurrentBrightness{0.0};

// Indexes the table by the enum's integer value.
const ThemeInfo& infoAppTheme(AppTheme theme) { return kThemeInfo.rows()[static_cast<size_t>(theme)]; }

// Light mode skips the lift, so its table colours come back exactly.
RgbaColor themed(AppTheme theme, const RgbaColor& color, double brightness)
{
    if (theme == AppTheme::lightMode)
        return color;
    return adjustedForBrightness(color, brightness);
}

// Per component: k = 1 + 0.2b, then k(c + b(1 - c)/2 - 0.2) + 0.2, clamped to 0...1; with b = 0
// this reduces to c, and with b = 1 and c = 1 it gives 1.16, clamped to 1.
double liftComponent(double c, double b)
{
    const double k = 1.0 + 0.2 * b;
    const double lifted = k * (c + b * (1.0 - c) * 0.5 - 0.2) + 0.2;
    return std::max(std::min(lifted, 1.0), 0.0);
}

}  // namespace

QString toString(AppTheme theme) { return kThemeInfo.toText(theme); }

std::optional<AppTheme> fromString(QStringView title, AppTheme* /*tag*/)
{
    return kThemeInfo.fromText(title);
}

size_t qHash(AppTheme theme, size_t seed) noexcept { return ::qHash(kThemeInfo.textView(theme), seed); }

// Relaxed order gives atomicity only; no other memory is ordered by this load or the store below.
double AppThemeBrightness::currentBrightness() { return gCurrentBrightness.load(std::memory_order_relaxed); }

void AppThemeBrightness::setCurrentBrightness(double brightness)
{
    gCurrentBrightness.store(brightness, std::memory_order_relaxed);
}

RgbaColor adjustedForBrightness(const RgbaColor& color, double brightness)
{
    // Zero returns the colour as passed, without liftComponent's arithmetic.
    if (brightness == 0.0)
        return color;
    return {liftComponent(color.red, brightness), liftComponent(color.green, brightness),
            liftComponent(color.blue, brightness), color.alpha};
}

RgbaColor backgroundColor(AppTheme theme, double brightness)
{
    return themed(theme, infoAppTheme(theme).background, brightness);
}

RgbaColor surfaceColor(AppTheme theme, double brightness) { return themed(theme, infoAppTheme(theme).surface, brightness); }

RgbaColor panelColor(AppTheme theme, double brightness) { return themed(theme, infoAppTheme(theme).panel, brightness); }

RgbaColor secondaryTextColor(AppTheme theme, double brightness)
{
    if (theme == AppTheme::lightMode)
        return RgbaColor::grey(kSecondaryTextLightMode);
    // Exactly 0.45 already picks the darker 0.35 grey.
    return RgbaColor::grey(brightness < kSecondaryTextSwitchBrightness ? kSecondaryTextLight : kSecondaryTextDark);
}

// Each call reads the brightness afresh, so the next redraw after setCurrentBrightness shows the
// new value.
RgbaColor backgroundColor(AppTheme theme) { return backgroundColor(theme, AppThemeBrightness::currentBrightness()); }
RgbaColor surfaceColor(AppTheme theme) { return surfaceColor(theme, AppThemeBrightness::currentBrightness()); }
RgbaColor panelColor(AppTheme theme) { return panelColor(theme, AppThemeBrightness::currentBrightness()); }
RgbaColor secondaryTextColor(AppTheme theme)
{
    return secondaryTextColor(theme, AppThemeBrightness::currentBrightness());
}

}  // namespace tv::model
