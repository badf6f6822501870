#pragma once
// The effects of one compositor layer (model::LayerFX) on its picture once
// it is placed on the canvas, before its warp, rotation, opacity and blend.
// They run in a fixed order: chroma key, colour controls, hue, colour
// temperature, Gaussian blur, vignette, motion blur, mask. A setting within
// kNeutralTolerance of its neutral value (the blur: not above
// kMinimumBlurRadius) adds no node to the graph. Blurs work on the picture
// clamped to its extent (edge pixels repeated) and are cropped back to the
// extent it had before the blur, so the result keeps the input's extent.
//
// Building the graph touches no pixel; the GL programs that evaluate it
// are compiled once per context by the evaluator. Any thread.

namespace tv::model {
struct LayerFX;
}

namespace tv::compositor {

class ChromaKeyFilter;
class ImageGraph;
struct ImageRect;

struct LayerMotion {
    // The motion blur's reach on each side (pixels) and direction (radians
    // anticlockwise from +x in the y-up plane); ignored when inactive.
    double radius = 0.0;
    double angle = 0.0;
    bool isActive = false;
};

inline constexpr double kNeutralTolerance = 0.001;
inline constexpr double kMinimumBlurRadius = 0.1;  // pixels
// The vignette's radius is this share of the longer side of the layer's
// frame.
inline constexpr double kVignetteRadiusShare = 0.75;
// Temperature +1 moves the target white point this far above 6500 K.
inline constexpr double kKelvinPerTemperatureUnit = 2000.0;
inline constexpr double kNeutralKelvin = 6500.0;
// A mask feather at or below this is a hard edge (pixels).
inline constexpr double kMinimumMaskFeather = 0.5;

// `image` with the effects of `fx`; `frame` is the layer's rectangle on
// the canvas (y up), whose longer side sizes the vignette. Keys with
// `chromaKey` (ChromaKeyFilter::shared() in the renderer). With the chroma
// key off, every other effect neutral and no motion, the image itself.
//
// The mask is built over the picture's extent E: white inside the shape
// (scaled by maskScaleX/Y about E's centre), clear outside, composited
// over clear of extent E before any feather, so that a feather blurs the
// shape's edge and never spreads it over E; the picture is kept by the
// mask's coverage (inverted: 1 - coverage over E) and cropped to E.
[[nodiscard]] ImageGraph applyLayerFX(const ImageGraph& image, const model::LayerFX& fx, const LayerMotion& motion,
                                      const ImageRect& frame, ChromaKeyFilter& chromaKey);

}  // namespace tv::compositor
