/*
 * Evaluates the edge-blend curve for one zone and multiplies the four edges' weights at a texture
 * coordinate. The fields are checked on every call rather than once, so gamma and exponent of any
 * value still give a usable power.
 */
#include "compositor/EdgeBlendCurve.h"

#include <algorithm>
#include <cmath>

namespace tv::compositor {

namespace {

// Zero, negative, NaN or infinite values become 1, so pow never takes 1 / 0 or a negative
// exponent.
double positiveOrOne(float value)
{
    return std::isfinite(value) && value > 0.0f ? double(value) : 1.0;
}

}  // namespace

double EdgeBlendCurve::weight(double x) const
{
    // NaN is mapped to 0 first because std::clamp would pass NaN through.
    const double position = std::clamp(std::isnan(x) ? 0.0 : x, 0.0, 1.0);
    const double middle = std::clamp(double(midpoint), 0.0, 1.0);
    const double power = positiveOrOne(exponent);
    // Example: midpoint 0.5, exponent 2: x 0.25 gives 0.5 · 0.5² = 0.125, and x 0.75 gives 1 − 0.5
    // · 0.25 = 0.875, so the two add up to 1.
    const double curve = position < 0.5 ? middle * std::pow(2.0 * position, power)
                                        : 1.0 - (1.0 - middle) * std::pow(2.0 * (1.0 - position), power);
    const double encoded = std::pow(std::max(curve, 0.0), 1.0 / positiveOrOne(gamma));
    const double raised = std::clamp(std::isfinite(lift) ? double(lift) : 0.0, 0.0, 1.0);
    return raised + (1.0 - raised) * encoded;
}

double EdgeBlendCurve::weightAt(double s, double t, double left, double right, double top, double bottom) const
{
    double product = 1.0;
    // A zone of width 0 or less leaves its factor at 1, so with all four widths 0 the product is
    // 1.
    const auto edge = [&](double distance, double width) {
        if (width > 0.0)
            product *= weight(distance / width);
    };
    edge(s, left);
    edge(1.0 - s, right);
    edge(t, top);
    edge(1.0 - t, bottom);
    return product;
}

}  // namespace tv::compositor
