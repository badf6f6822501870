/*
 * Turns a theme and brightness into the patch bay's palette by asking the shared theme helpers for
 * each colour, and builds the fixed-family fonts it draws with.
 */
#include "ui/patchbay/PatchBayLook.h"

#include "ui/common/ThemeColors.h"

namespace tv::ui {

PatchBayColors patchBayColors(model::AppTheme theme, double brightness)
{
    PatchBayColors colors;
    colors.background = toQColor(model::backgroundColor(theme, brightness));
    colors.surface = toQColor(model::surfaceColor(theme, brightness));
    colors.panel = toQColor(model::panelColor(theme, brightness));
    colors.secondaryText = toQColor(model::secondaryTextColor(theme, brightness));
    colors.primaryText = primaryTextColor(theme, brightness);
    colors.border = dividerColor(theme, brightness);
    // Light appearance is the inverse of the dark-scheme test for the same theme and brightness.
    colors.lightAppearance = !isDarkScheme(theme, brightness);
    return colors;
}

QFont patchBayFont(int pixels, QFont::Weight weight, bool monospaced)
{
    QFont font(monospaced ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

}  // namespace tv::ui
