/*
 * Picks the compositor's divider and primary text colours as model colours: fixed for Light Mode,
 * and chosen by brightness against kBrightThemeThreshold for dark themes.
 */
#include "ui/compositor/CompositorThemeColors.h"

namespace tv::ui {

model::RgbaColor compositorDividerColor(model::AppTheme theme, double brightness)
{
    if (theme == model::AppTheme::lightMode)
        return model::RgbaColor::grey(0.75);
    // The comparison is strict, so brightness 0.45 already takes the dark-text branch, with a
    // black divider at 0.2 alpha.
    if (brightness < kBrightThemeThreshold)
        return {0.5, 0.5, 0.5, 0.3};
    return {0.0, 0.0, 0.0, 0.2};
}

model::RgbaColor compositorPrimaryTextColor(model::AppTheme theme, double brightness)
{
    if (theme == model::AppTheme::lightMode)
        return model::RgbaColor::grey(0.0);
    if (brightness < kBrightThemeThreshold)
        return model::RgbaColor::grey(1.0);
    return model::RgbaColor::grey(0.08);
}

}  // namespace tv::ui
