/*
 * Builds a layer's effect graph in one pass. applyLayerFX returns the input unchanged when the
 * chroma key is off and isUntouched holds; otherwise it wraps the graph node by node. applyMask
 * builds a shape with maskShape, lays it over a clear base of the picture's extent and blends the
 * picture through it. Every step only adds graph nodes; the chroma key is the one stage that runs
 * through the caller's ChromaKeyFilter.
 */
#include "compositor/LayerEffectsChain.h"

#include "compositor/AffineTransform.h"
#include "compositor/ChromaKeyFilter.h"
#include "compositor/ImageGraph.h"
#include "model/LayerFX.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace tv::compositor {

namespace {

const model::RgbaColor kWhite{1, 1, 1, 1};
const model::RgbaColor kClearColor{0, 0, 0, 0};

// The test is strictly beyond the tolerance, so contrast 1.0005 counts as neutral and 1.002 does
// not.
bool differs(double value, double neutral)
{
    return std::fabs(value - neutral) > kNeutralTolerance;
}

bool hasColorControls(const model::LayerFX& fx)
{
    return differs(fx.brightness, 0.0) || differs(fx.contrast, 1.0) || differs(fx.saturation, 1.0);
}

// The chroma key is not checked here because applyLayerFX tests it before this is called.
bool isUntouched(const model::LayerFX& fx, const LayerMotion& motion)
{
    return !fx.isMaskEnabled && !hasColorControls(fx) && !differs(fx.hue, 0.0) && !differs(fx.temperature, 0.0)
           && !(fx.blurRadius > kMinimumBlurRadius) && !fx.isVignetteEnabled && !motion.isActive;
}

ImageGraph clearOver(const ImageRect& extent)
{
    // Cropping bounds the constant colour to exactly `extent`, giving a transparent base there.
    return ImageGraph::constantColor(kClearColor).cropped(extent);
}

// White inside the shape, clear outside; none when the shape cannot be
// made (the picture then stays unmasked).
std::optional<ImageGraph> maskShape(const model::LayerFX& fx, const ImageRect& extent)
{
    const ImagePoint center = extent.center();
    const double maskWidth = extent.width() * fx.maskScaleX;
    const double halfWidth = maskWidth / 2;
    const double maskHeight = extent.height() * fx.maskScaleY;
    // The shape is centred on the extent: a 200x100 extent at the origin with mask scales of 0.5
    // gives a 100x50 rectangle starting at (50, 25).
    const ImageRect shape = ImageRect::make(center.x - halfWidth, center.y - maskHeight / 2, maskWidth, maskHeight);
    switch (fx.maskShape) {
    case model::MaskShape::rectangle:
        return ImageGraph::constantColor(kWhite).cropped(shape);
    case model::MaskShape::roundedRectangle: {
        // A shape with no area (or not finite) leaves nothing to keep.
        if (shape.isEmpty() || shape.isInfinite())
            return ImageGraph();
        return ImageGraph::roundedRectangle(shape, fx.maskCornerRadius, kWhite);
    }
    case model::MaskShape::ellipse: {
        // A circle of the larger half-axis, squeezed vertically to the
        // ellipse about the centre: opaque at the centre, clear at the rim.
        const double radius = std::max(maskHeight / 2, halfWidth);
        const ImageGraph gradient = ImageGraph::radialGradient(center, 0, radius, kWhite, kClearColor);
        if (gradient.isEmpty())
            return std::nullopt;
        // A halfWidth of 100 with maskHeight 100 gives radius 100 and a vertical scale of 0.5, so
        // the circle becomes a 200x100 ellipse; a halfWidth of 1 or less divides by 1 instead.
        const double divisor = halfWidth > 1 ? halfWidth : 1.0;
        const AffineTransform squeeze = AffineTransform::translation(-center.x, -center.y)
                                            .then(AffineTransform::scale(1, (maskHeight / 2) / divisor))
                                            .then(AffineTransform::translation(center.x, center.y));
        return gradient.transformed(squeeze).cropped(extent);
    }
    }
    // This is reached only for a MaskShape value outside the cases above, and the picture then
    // stays unmasked.
    return std::nullopt;
}

ImageGraph applyMask(const ImageGraph& image, const model::LayerFX& fx)
{
    const ImageRect extent = image.extent();
    // A picture with no area or with unbounded edges is returned unmasked, because the shape is
    // sized from its extent and cropped to it.
    if (!(extent.width() > 0 && extent.height() > 0) || extent.isInfinite())
        return image;
    const std::optional<ImageGraph> shape = maskShape(fx, extent);
    if (!shape)
        return image;
    // Over clear of the picture's extent: a clamp before the feather then
    // repeats the clear around a smaller shape, not the shape's own edge.
    ImageGraph mask = shape->composited(clearOver(extent));
    if (fx.maskFeather > kMinimumMaskFeather)
        mask = mask.clampedToExtent().gaussianBlur(fx.maskFeather).cropped(extent);
    const ImageGraph::MaskMode mode = fx.maskInvert ? ImageGraph::MaskMode::inverted : ImageGraph::MaskMode::coverage;
    return image.blendWithMask(clearOver(extent), mask, mode).cropped(extent);
}

}  // namespace

ImageGraph applyLayerFX(const ImageGraph& image, const model::LayerFX& fx, const LayerMotion& motion,
                        const ImageRect& frame, ChromaKeyFilter& chromaKey)
{
    ImageGraph current = image;
    // With the key on, the early return is skipped, so the keyed picture always passes through the
    // later checks, even when they add nothing.
    if (fx.isChromaKeyEnabled)
        current = chromaKey.apply(image, fx);
    else if (isUntouched(fx, motion))
        return image;

    if (hasColorControls(fx))
        current = current.colorControls(fx.brightness, fx.contrast, fx.saturation);
    if (differs(fx.hue, 0.0))
        current = current.hueAdjust(fx.hue * std::numbers::pi / 180.0);
    if (differs(fx.temperature, 0.0))
        current = current.temperatureAndTint({kNeutralKelvin, 0},
                                             {fx.temperature * kKelvinPerTemperatureUnit + kNeutralKelvin, 0});
    if (fx.blurRadius > kMinimumBlurRadius) {
        // The extent before the blur is kept because the clamp repeats edge pixels without end;
        // cropping back restores the extent.
        const ImageRect before = current.extent();
        current = current.clampedToExtent().gaussianBlur(fx.blurRadius).cropped(before);
    }
    if (fx.isVignetteEnabled)
        current = current.vignette(fx.vignetteIntensity, std::max(frame.width(), frame.height()) * kVignetteRadiusShare);
    if (motion.isActive) {
        const ImageRect before = current.extent();
        current = current.clampedToExtent().motionBlur(motion.radius, motion.angle).cropped(before);
    }
    if (fx.isMaskEnabled)
        current = applyMask(current, fx);
    return current;
}

}  // namespace tv::compositor
