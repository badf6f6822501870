/*
 * Computes how a display's canvas slice is scaled and offset to suit its output, based on the
 * display's screen fit mode. A missing or unparsable mode, or stretch, leaves the default fit.
 * Custom divides by the custom factors and centres the result, and every other mode compares the
 * slice's aspect ratio with the output's.
 */
#include "compositor/SliceFit.h"

#include "model/CanvasDisplayConfig.h"
#include "model/VideoWallGravity.h"

#include <cmath>

namespace tv::compositor {

namespace {

using model::VideoWallGravity;

double customFactor(const std::optional<double>& factor)
{
    // Missing, non-finite or near-zero factors read as 1, which keeps the 1 / factor below finite.
    if (!factor || !std::isfinite(*factor) || std::abs(*factor) <= SliceFit::kSmallestCustomScale)
        return 1.0;
    return *factor;
}

}  // namespace

SliceFit SliceFit::of(const model::CanvasDisplayConfig& display, std::int64_t canvasWidth, std::int64_t canvasHeight,
                      std::int64_t outputWidth, std::int64_t outputHeight)
{
    const double sliceWidth = display.sliceWidth.value_or(1.0);
    const double sliceHeight = display.sliceHeight.value_or(1.0);
    const double sourceDenominator = sliceHeight * double(canvasHeight);
    const double sourceAspect =
        sourceDenominator > 0.0 ? (sliceWidth * double(canvasWidth)) / sourceDenominator : 1.0;
    const double outputAspect = outputHeight > 0 ? double(outputWidth) / double(outputHeight) : 1.0;

    const std::optional<VideoWallGravity> mode =
        display.screenFitMode ? model::fromString(*display.screenFitMode, static_cast<VideoWallGravity*>(nullptr))
                              : std::nullopt;
    SliceFit fit;
    if (!mode || *mode == VideoWallGravity::stretch)
        return fit;
    if (*mode == VideoWallGravity::custom) {
        fit.scaleX = 1.0 / customFactor(display.screenFitCustomScaleX);
        fit.scaleY = 1.0 / customFactor(display.screenFitCustomScaleY);
        // Centres the scaled range: a factor of 2 gives scale 0.5 and offset 0.25.
        fit.offsetX = (1.0 - fit.scaleX) / 2.0;
        fit.offsetY = (1.0 - fit.scaleY) / 2.0;
        return fit;
    }
    if (!(sourceAspect > 0.0 && outputAspect > 0.0))
        return fit;
    const double r = sourceAspect / outputAspect;
    // For example, a square slice on a 2:1 output gives r = 0.5. Fit then scales x by 2 with
    // offset -0.5, while the other modes scale y by 0.5 with offset 0.25.
    const bool narrowerAxisIsX = *mode == VideoWallGravity::fit ? r <= 1.0 : r > 1.0;
    if (narrowerAxisIsX) {
        fit.scaleX = 1.0 / r;
        fit.offsetX = (1.0 - 1.0 / r) / 2.0;
    } else {
        fit.scaleY = r;
        fit.offsetY = (1.0 - r) / 2.0;
    }
    return fit;
}

}  // namespace tv::compositor
