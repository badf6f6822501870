#pragma once
// An sRGB colour with straight alpha, components in 0...1. The model stays
// free of QtGui; views turn this into a QColor where they draw. Any thread.

namespace tv::model {

struct RgbaColor {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;

    // An opaque grey whose three components equal `level`.
    [[nodiscard]] static constexpr RgbaColor grey(double level) { return {level, level, level, 1.0}; }

    friend constexpr bool operator==(const RgbaColor&, const RgbaColor&) = default;
};

}  // namespace tv::model
