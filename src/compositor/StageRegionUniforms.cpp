/*
 * Builds the numbers one region pass hands to its shaders for one display. make takes the keystone
 * map from the four corners, the fit from the canvas and output sizes, and the slice, blend widths
 * and orientation from the display, filling in defaults where a value is absent. values flattens
 * the fields in the order of kNames, so the uniform named at each index gets the number at that
 * same index. blendCurve rebuilds the curve from the four curve fields.
 */
#include "compositor/StageRegionUniforms.h"

#include "compositor/EdgeBlendCurve.h"
#include "compositor/QuadHomography.h"
#include "compositor/SliceFit.h"
#include "model/CanvasDisplayConfig.h"

#include <cmath>
#include <numbers>
#include <optional>

namespace tv::compositor {

namespace {

using Corner = model::CanvasDisplayConfig::KeystoneCorner;

// Overlap pixels as a fraction of the output side; none is 0.
float blendWidth(const std::optional<qint64>& overlap, std::int64_t side)
{
    // With no overlap, or an output side of 0 or less, there is no blend zone, and the side check
    // keeps the division off a zero side. For example, an overlap of 192 on a 1920-wide output
    // gives 0.1.
    if (!overlap || side <= 0)
        return 0.0f;
    return static_cast<float>(double(*overlap) / double(side));
}

}  // namespace

// Must match values() entry by entry; a name out of place would feed its uniform another field's
// number.
const std::array<const char*, StageRegionUniforms::kCount> StageRegionUniforms::kNames{
    "homography11", "homography21", "homography31", "homography12",  "homography22", "homography32", "homography13",
    "homography23", "sliceOriginX", "sliceOriginY", "sliceWidth",    "sliceHeight",  "blendLeft",    "blendRight",
    "blendTop",     "blendBottom",  "blendMidpoint", "blendLift",    "blendGamma",   "blendExponent", "fitScaleX",
    "fitOffsetX",   "fitScaleY",    "fitOffsetY",   "orientationCos", "orientationSin",
};

StageRegionUniforms StageRegionUniforms::make(const model::CanvasDisplayConfig& display, std::int64_t canvasWidth,
                                              std::int64_t canvasHeight, std::int64_t outputWidth,
                                              std::int64_t outputHeight, float lift, float gamma, float exponent)
{
    const QuadHomography keystone = QuadHomography::fromCorners(
        display.keystoneCorner(Corner::topLeft), display.keystoneCorner(Corner::topRight),
        display.keystoneCorner(Corner::bottomLeft), display.keystoneCorner(Corner::bottomRight));
    const SliceFit fit = SliceFit::of(display, canvasWidth, canvasHeight, outputWidth, outputHeight);
    // An absent orientation means 0 degrees. For example, 90 degrees becomes pi/2, giving cos 0
    // and sin 1 below.
    const double orientation = display.orientationDegrees.value_or(0.0) * std::numbers::pi / 180.0;

    StageRegionUniforms u;
    u.homography11 = float(keystone.a);
    u.homography21 = float(keystone.d);
    u.homography31 = float(keystone.g);
    u.homography12 = float(keystone.b);
    u.homography22 = float(keystone.e);
    u.homography32 = float(keystone.h);
    u.homography13 = float(keystone.c);
    u.homography23 = float(keystone.f);
    // Absent slice values fall back to the whole canvas: origin 0 and size 1 on each axis.
    u.sliceOriginX = float(display.sliceOriginX.value_or(0.0));
    u.sliceOriginY = float(display.sliceOriginY.value_or(0.0));
    u.sliceWidth = float(display.sliceWidth.value_or(1.0));
    u.sliceHeight = float(display.sliceHeight.value_or(1.0));
    // Left and right zones are fractions of the output width, top and bottom of its height.
    u.blendLeft = blendWidth(display.blendOverlapLeft, outputWidth);
    u.blendRight = blendWidth(display.blendOverlapRight, outputWidth);
    u.blendTop = blendWidth(display.blendOverlapTop, outputHeight);
    u.blendBottom = blendWidth(display.blendOverlapBottom, outputHeight);
    // The midpoint is fixed; only lift, gamma and exponent come from the caller.
    u.blendMidpoint = EdgeBlendCurve::kMidpoint;
    u.blendLift = lift;
    u.blendGamma = gamma;
    u.blendExponent = exponent;
    u.fitScaleX = float(fit.scaleX);
    u.fitOffsetX = float(fit.offsetX);
    u.fitScaleY = float(fit.scaleY);
    u.fitOffsetY = float(fit.offsetY);
    u.orientationCos = float(std::cos(orientation));
    u.orientationSin = float(std::sin(orientation));
    return u;
}

std::array<float, StageRegionUniforms::kCount> StageRegionUniforms::values() const
{
    return {homography11, homography21, homography31, homography12, homography22, homography32, homography13,
            homography23, sliceOriginX, sliceOriginY, sliceWidth,   sliceHeight,  blendLeft,    blendRight,
            blendTop,     blendBottom,  blendMidpoint, blendLift,   blendGamma,   blendExponent, fitScaleX,
            fitOffsetX,   fitScaleY,    fitOffsetY,   orientationCos, orientationSin};
}

// Uses the same four fields the shader receives, so the curve evaluated here is the one the pass
// draws.
EdgeBlendCurve StageRegionUniforms::blendCurve() const
{
    return EdgeBlendCurve{blendMidpoint, blendLift, blendGamma, blendExponent};
}

}  // namespace tv::compositor
