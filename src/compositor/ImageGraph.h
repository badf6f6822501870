#pragma once
// ImageGraph: a picture as an immutable recipe, evaluated only when an
// evaluator renders it (CpuImageEvaluator, GpuImageEvaluator). It is this
// program's image-processing recipe: a tree of shared nodes (pixel-buffer
// sources, constant colours, crops, affine and perspective transforms,
// clamps to extent, source-over composites and one node per Filter), each
// with these extent rules:
//
// - The plane is y up, in output pixels; a pixel buffer's picture has its
//   lower-left corner at the origin and its first row at the top.
// - Colours are premultiplied and sRGB-encoded; every formula works on
//   the encoded values (the white balance alone linearises, see
//   temperatureAndTint).
// - Every image has an extent; outside it the picture is clear. Constant
//   colours and radial gradients are infinite and stay infinite through
//   every filter and transform until cropped; a crop's extent is the
//   intersection; composites and two-input filters span the union; blurs
//   grow the extent by their reach; clampedToExtent makes it infinite.
// - Pixels are point samples at pixel centres; transforms and the motion
//   blur sample their input bilinearly, with clear beyond the input's edge.
//
// Factories never fail: settings that cannot make the filter (not finite,
// out of range, a singular transform) leave the input unchanged, or give
// the empty image where nothing can be shown; each says which. Building a
// graph allocates a node per step and never touches pixels.
//
// Plain value (copying shares the nodes); any thread.

#include "compositor/AffineTransform.h"
#include "compositor/ImageGraphNode.h"
#include "compositor/ImageRect.h"
#include "compositor/PerspectiveTransform.h"
#include "model/RgbaColor.h"

#include <QByteArray>

#include <array>
#include <memory>

namespace tv::media {
class PixelBuffer;
}

namespace tv::compositor {

class ImageGraph {
public:
    // Blurs reach at most this far: settings above are clamped (pixels).
    static constexpr double kMaximumBlurRadius = 250.0;
    static constexpr double kMaximumMotionBlurRadius = 500.0;
    // Colour cubes have 2 to this many entries along each side.
    static constexpr int kMaximumCubeDimension = 128;
    static constexpr int kCubeEntryBytes = 4 * sizeof(float);

    enum class MaskMode {
        coverage,  // the mask's alpha picks the image
        inverted,  // 1 - the mask's alpha picks the image
    };

    // The empty image.
    ImageGraph();

    // The buffer's picture, extent (0, 0, width, height); empty for no
    // buffer. The buffer's pixels must not change while a graph that holds
    // it renders (published frames never change).
    [[nodiscard]] static ImageGraph fromPixelBuffer(std::shared_ptr<media::PixelBuffer> buffer);
    // `color` (straight alpha, components clamped to 0...1) everywhere.
    [[nodiscard]] static ImageGraph constantColor(const model::RgbaColor& color);

    [[nodiscard]] ImageRect extent() const { return node_->extent; }
    [[nodiscard]] bool isEmpty() const { return node_->extent.isEmpty(); }
    [[nodiscard]] const graph::Node& node() const { return *node_; }
    [[nodiscard]] const graph::NodePtr& root() const { return node_; }

    // ---- structure ----
    // Only the pixels whose centres lie inside `rect`; extent = the
    // intersection (empty for a NaN rectangle).
    [[nodiscard]] ImageGraph cropped(const ImageRect& rect) const;
    // Empty for a singular or non-finite transform; this image for the
    // identity.
    [[nodiscard]] ImageGraph transformed(const AffineTransform& transform) const;
    [[nodiscard]] ImageGraph perspectiveTransformed(const PerspectiveTransform& transform) const;
    // The edge pixels repeated outward; infinite. An empty or infinite image
    // comes back unchanged.
    [[nodiscard]] ImageGraph clampedToExtent() const;
    // This image over `background` (source-over); extent = the union.
    [[nodiscard]] ImageGraph composited(const ImageGraph& background) const;

    // ---- filters (this image is the input image) ----
    // (1 - time) x this + time x target; time clamped to 0...1 (NaN: 0).
    [[nodiscard]] ImageGraph dissolve(const ImageGraph& target, double time) const;
    // Neutral: 0, 1, 1 (this image then). A setting that is not finite
    // counts as its neutral value.
    [[nodiscard]] ImageGraph colorControls(double brightness, double contrast, double saturation) const;
    // rows[k] gives output channel k (R, G, B, A) from the premultiplied
    // input, plus bias[k]. Not finite: this image.
    [[nodiscard]] ImageGraph colorMatrix(const std::array<std::array<double, 4>, 4>& rows,
                                         const std::array<double, 4>& bias = {}) const;
    // Every channel of both multiplied by `opacity` (premultiplied, so
    // colour and alpha alike): a colour matrix. Clamped to 0...1.
    [[nodiscard]] ImageGraph multipliedBy(double opacity) const;
    [[nodiscard]] ImageGraph additionCompositing(const ImageGraph& background) const;
    [[nodiscard]] ImageGraph screenBlend(const ImageGraph& background) const;
    [[nodiscard]] ImageGraph multiplyBlend(const ImageGraph& background) const;
    [[nodiscard]] ImageGraph overlayBlend(const ImageGraph& background) const;
    // Turned by `radians` about the grey axis; positive turns red towards
    // green. 0 or not finite: this image.
    [[nodiscard]] ImageGraph hueAdjust(double radians) const;
    // White balance from `neutral` to `targetNeutral`, each (kelvin, tint);
    // a target above the neutral temperature warms the picture. Kelvin are
    // clamped to 1667...25000. Equal or not finite: this image.
    [[nodiscard]] ImageGraph temperatureAndTint(std::array<double, 2> neutral,
                                                std::array<double, 2> targetNeutral) const;
    // Gaussian of standard deviation `radius` (pixels, at most
    // kMaximumBlurRadius); the extent grows by ceil(3 radius). Outside the
    // input is clear: clamp to extent first to keep the edges. Not above 0
    // or NaN: this image.
    [[nodiscard]] ImageGraph gaussianBlur(double radius) const;
    // Darkens towards the rim: colour x (1 - intensity x smoothstep(d)), d =
    // distance from the extent's centre (the origin for an infinite
    // extent) / radius (pixels). Radius not above 0, intensity 0 or not
    // finite: this image.
    [[nodiscard]] ImageGraph vignette(double intensity, double radius) const;
    // The mean along a line of `radius` pixels each way (at most
    // kMaximumMotionBlurRadius) at `angle` radians anticlockwise from +x; the
    // extent grows by (radius |cos|, radius |sin|). Radius not above 0 or
    // not finite: this image (a non-finite angle counts as 0).
    [[nodiscard]] ImageGraph motionBlur(double radius, double angle) const;
    // Unpremultiplied colour inverted (1 - c), alpha kept.
    [[nodiscard]] ImageGraph colorInvert() const;
    // This image where the mask covers, `background` elsewhere: a mix by the
    // mask's alpha (coverage) or, inverted, by 1 - its alpha, so an inverted
    // mask keeps this image everywhere the mask does not cover. Extent = the
    // union of this image and the background.
    [[nodiscard]] ImageGraph blendWithMask(const ImageGraph& background, const ImageGraph& mask,
                                           MaskMode mode = MaskMode::coverage) const;
    // Trilinear lookup of the unpremultiplied colour in a cube of
    // `dimension`^3 premultiplied RGBA float entries (red fastest, then
    // green, then blue; index n stands for n / (dimension - 1)), times the
    // source alpha. Wrong size or a dimension outside 2...kMaximumCube-
    // Dimension: this image.
    [[nodiscard]] ImageGraph colorCube(int dimension, const QByteArray& entries) const;

    // ---- generators ----
    // color0 up to radius0 from the centre, color1 from radius1 on, mixed
    // linearly (premultiplied) between; infinite. Not finite: empty.
    [[nodiscard]] static ImageGraph radialGradient(ImagePoint center, double radius0, double radius1,
                                                   const model::RgbaColor& color0, const model::RgbaColor& color1);
    // `rect` filled with `color`, corners rounded by `radius` (clamped to
    // half the shorter side), edges anti-aliased by pixel coverage; extent =
    // rect. Empty or infinite rectangle: empty.
    [[nodiscard]] static ImageGraph roundedRectangle(const ImageRect& rect, double radius,
                                                     const model::RgbaColor& color);

private:
    explicit ImageGraph(graph::NodePtr node);
    [[nodiscard]] static const graph::NodePtr& emptyNode();
    [[nodiscard]] static ImageGraph make(graph::Operation operation, const ImageRect& extent);

    graph::NodePtr node_;
};

}  // namespace tv::compositor
