/*
 * Turns the model's theme colours into Qt colours and applies one brightness rule to text,
 * dividers and colour scheme. A dark theme below kLightTextBrightness gets light text and a grey
 * divider; at or above it, dark text and a black divider. Light Mode ignores brightness.
 * themePalette gathers the model's background, surface and panel colours with that text colour
 * into one QPalette, while severityColor and the palette's highlight draw on the fixed
 * system_color set. Each function builds a fresh value from its arguments and shares no state.
 */
#include "ui/common/ThemeColors.h"

namespace tv::ui {

QColor toQColor(const model::RgbaColor& color)
{
    // Each model channel is narrowed to float for fromRgbF, which takes channels in the 0...1
    // range.
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

QColor withAlpha(QColor color, double alpha)
{
    // The colour is taken by value, so the caller's colour is untouched and only this copy gets
    // the new alpha.
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QColor primaryTextColor(model::AppTheme theme, double brightness)
{
    if (theme == model::AppTheme::lightMode)
        return Qt::black;
    // The comparison is strict: brightness 0.3 gives white, while 0.45 or more gives the
    // near-black grey.
    return brightness < kLightTextBrightness ? QColor(Qt::white) : toQColor(model::RgbaColor::grey(0.08));
}

QColor dividerColor(model::AppTheme theme, double brightness)
{
    if (theme == model::AppTheme::lightMode)
        return toQColor(model::RgbaColor::grey(0.75));
    return brightness < kLightTextBrightness ? withAlpha(system_color::grey(), 0.3) : withAlpha(Qt::black, 0.2);
}

bool isDarkScheme(model::AppTheme theme, double brightness)
{
    // Light Mode is never dark. A dark theme counts as dark only below the same threshold that
    // turns primaryTextColor white, so the scheme and the text colour agree.
    return theme != model::AppTheme::lightMode && brightness < kLightTextBrightness;
}

QPalette themePalette(model::AppTheme theme, double brightness)
{
    const QColor background = toQColor(model::backgroundColor(theme, brightness));
    const QColor surface = toQColor(model::surfaceColor(theme, brightness));
    const QColor panel = toQColor(model::panelColor(theme, brightness));
    const QColor text = primaryTextColor(theme, brightness);
    const QColor secondary = toQColor(model::secondaryTextColor(theme, brightness));
    QPalette palette;
    palette.setColor(QPalette::Window, background);
    // Base, the background of text entry and item views, takes the panel colour; buttons,
    // alternate rows and tooltips take the surface colour.
    palette.setColor(QPalette::Base, panel);
    palette.setColor(QPalette::AlternateBase, surface);
    palette.setColor(QPalette::Button, surface);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::PlaceholderText, secondary);
    palette.setColor(QPalette::ToolTipBase, surface);
    palette.setColor(QPalette::ToolTipText, text);
    // The highlight does not follow the theme: it is system blue with white text in every theme.
    palette.setColor(QPalette::Highlight, system_color::blue());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // The setColor calls without a group above set every group; these three override only the
    // Disabled group, using the secondary text colour.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, secondary);
    palette.setColor(QPalette::Disabled, QPalette::Text, secondary);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, secondary);
    return palette;
}

namespace system_color {
QColor red() { return QColor(255, 59, 48); }
QColor yellow() { return QColor(255, 204, 0); }
QColor blue() { return QColor(0, 122, 255); }
QColor green() { return QColor(52, 199, 89); }
QColor grey() { return QColor(142, 142, 147); }
QColor cyan() { return QColor(50, 173, 230); }
QColor orange() { return QColor(255, 149, 0); }
QColor purple() { return QColor(175, 82, 222); }
}  // namespace system_color

QColor severityColor(diagnostics::ErrorSeverity severity)
{
    // Information, and any value not listed here, falls out of the switch to blue.
    switch (severity) {
    case diagnostics::ErrorSeverity::error:
        return system_color::red();
    case diagnostics::ErrorSeverity::warning:
        return system_color::yellow();
    case diagnostics::ErrorSeverity::info:
        break;
    }
    return system_color::blue();
}

}  // namespace tv::ui
