#pragma once
// The two colours every compositor panel takes from its view state, as
// plain functions of the theme and the theme brightness. Any thread.

#include "model/AppTheme.h"
#include "model/RgbaColor.h"

namespace tv::ui {

// At or above this brightness a dark theme draws dark text on its lifted panels.
inline constexpr double kBrightThemeThreshold = 0.45;

[[nodiscard]] model::RgbaColor compositorDividerColor(model::AppTheme theme, double brightness);
[[nodiscard]] model::RgbaColor compositorPrimaryTextColor(model::AppTheme theme, double brightness);

}  // namespace tv::ui
