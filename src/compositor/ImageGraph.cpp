/*
 * Builds image graph nodes. Each factory first sanitises its settings: non-finite values fall back
 * to a neutral value or end the call. It then returns the input unchanged where the operation
 * would change nothing, and otherwise hands the operation and its computed extent to make. make
 * turns any empty extent into the one shared empty node, so node_ is never null and every empty
 * image is the same node. Colours are clamped and premultiplied here, so nodes hold only
 * premultiplied components in 0...1.
 */
#include "compositor/ImageGraph.h"

#include "media/PixelBuffer.h"
#include "platform/RecyclingAllocator.h"

#include <algorithm>
#include <cmath>

namespace tv::compositor {

namespace {

using namespace graph;

// std::clamp passes NaN through, because every comparison with NaN is false, so NaN is mapped to 0
// explicitly.
double clampImageGraphUnit(double value)
{
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

// Clamps each component, then scales red, green and blue by alpha; for example (1, 0.5, 0, 0.5)
// becomes (0.5, 0.25, 0, 0.5).
Rgba premultiplied(const model::RgbaColor& color)
{
    const double alpha = clampImageGraphUnit(color.alpha);
    return {static_cast<float>(clampImageGraphUnit(color.red) * alpha), static_cast<float>(clampImageGraphUnit(color.green) * alpha),
            static_cast<float>(clampImageGraphUnit(color.blue) * alpha), static_cast<float>(alpha)};
}

double finiteOr(double value, double fallback)
{
    // Replaces NaN and both infinities with the fallback.
    return std::isfinite(value) ? value : fallback;
}

// Graphs are rebuilt every frame: their nodes come from recycled blocks, and
// every empty image shares one node.
NodePtr makeNode(Operation operation, const ImageRect& extent)
{
    return std::allocate_shared<Node>(platform::RecyclingAllocator<Node>(), Node{std::move(operation), extent});
}

}  // namespace

// Starts at the shared empty node, so extent() and isEmpty() can always dereference node_.
ImageGraph::ImageGraph() : node_(emptyNode()) {}

const NodePtr& ImageGraph::emptyNode()
{
    // A function-local static, built once on first use; initialisation is thread-safe in C++11 and
    // later.
    static const NodePtr empty = makeNode(Empty{}, ImageRect::null());
    return empty;
}

ImageGraph::ImageGraph(NodePtr node) : node_(std::move(node)) {}

ImageGraph ImageGraph::make(Operation operation, const ImageRect& extent)
{
    // An operation whose extent comes out empty is dropped together with its inputs.
    if (extent.isEmpty())
        return ImageGraph();
    return ImageGraph(makeNode(std::move(operation), extent));
}

ImageGraph ImageGraph::fromPixelBuffer(std::shared_ptr<media::PixelBuffer> buffer)
{
    // A null buffer or one with no rows or columns gives the empty image.
    if (!buffer || buffer->width() < 1 || buffer->height() < 1)
        return ImageGraph();
    const ImageRect extent = ImageRect::make(0, 0, buffer->width(), buffer->height());
    return make(Source{std::move(buffer)}, extent);
}

ImageGraph ImageGraph::constantColor(const model::RgbaColor& color)
{
    return make(ConstantColor{premultiplied(color)}, ImageRect::infinite());
}

ImageGraph ImageGraph::cropped(const ImageRect& rect) const
{
    // The extent is the intersection, but the Crop node keeps the requested rectangle.
    const ImageRect extent = node_->extent.intersected(rect);
    if (extent.isEmpty())
        return ImageGraph();
    // A rectangle that holds the whole extent keeps every pixel.
    if (extent.sameAs(node_->extent))
        return *this;
    return make(Crop{node_, rect}, extent);
}

ImageGraph ImageGraph::transformed(const AffineTransform& transform) const
{
    const std::optional<AffineTransform> inverse = transform.inverted();
    // This check runs before the empty and identity checks, so a singular transform gives the
    // empty image even for a non-empty input.
    if (!inverse)
        return ImageGraph();
    if (isEmpty() || transform == AffineTransform::identity())
        return *this;
    // The warp stores both directions: the extent maps the input's bounds forwards, and the
    // inverse is kept for sampling.
    return make(AffineWarp{node_, transform, *inverse}, transform.mapBounds(node_->extent));
}

ImageGraph ImageGraph::perspectiveTransformed(const PerspectiveTransform& transform) const
{
    const std::optional<PerspectiveTransform> inverse = transform.inverted();
    if (!inverse)
        return ImageGraph();
    // A transform equal to a default-constructed one returns this image without a node.
    if (isEmpty() || transform == PerspectiveTransform{})
        return *this;
    return make(PerspectiveWarp{node_, transform, *inverse}, transform.mapBounds(node_->extent));
}

ImageGraph ImageGraph::clampedToExtent() const
{
    // An infinite extent has no outside to fill, so no node is added.
    if (isEmpty() || node_->extent.isInfinite())
        return *this;
    return make(ClampToExtent{node_}, ImageRect::infinite());
}

ImageGraph ImageGraph::composited(const ImageGraph& background) const
{
    // Compositing with an empty image on either side adds no node.
    if (isEmpty())
        return background;
    if (background.isEmpty())
        return *this;
    return make(SourceOver{node_, background.node_}, node_->extent.united(background.extent()));
}

ImageGraph ImageGraph::dissolve(const ImageGraph& target, double time) const
{
    // This factory has no early return: a time of 0 still makes a node, and only an empty union of
    // both extents gives the empty image.
    const float t = static_cast<float>(clampImageGraphUnit(time));
    return make(Dissolve{node_, target.node_, t}, node_->extent.united(target.extent()));
}

ImageGraph ImageGraph::colorControls(double brightness, double contrast, double saturation) const
{
    // A non-finite setting becomes its neutral value, so all three being neutral or non-finite
    // returns this image.
    brightness = finiteOr(brightness, 0.0);
    contrast = finiteOr(contrast, 1.0);
    saturation = finiteOr(saturation, 1.0);
    if (isEmpty() || (brightness == 0 && contrast == 1 && saturation == 1))
        return *this;
    return make(ColorControls{node_, static_cast<float>(brightness), static_cast<float>(contrast),
                              static_cast<float>(saturation)},
                node_->extent);
}

ImageGraph ImageGraph::colorMatrix(const std::array<std::array<double, 4>, 4>& rows,
                                   const std::array<double, 4>& bias) const
{
    ColorMatrix matrix{node_, {}, {}};
    // Each row's entries are checked first and then its bias. The first non-finite value returns
    // this image, before the empty check is reached.
    for (std::size_t k = 0; k < 4; ++k) {
        for (std::size_t i = 0; i < 4; ++i) {
            if (!std::isfinite(rows[k][i]))
                return *this;
            matrix.rows[k][i] = static_cast<float>(rows[k][i]);
        }
        if (!std::isfinite(bias[k]))
            return *this;
        matrix.bias[k] = static_cast<float>(bias[k]);
    }
    if (isEmpty())
        return *this;
    return make(std::move(matrix), node_->extent);
}

ImageGraph ImageGraph::multipliedBy(double opacity) const
{
    // A diagonal matrix with no bias; for example opacity 0.5 turns a premultiplied (0.4, 0.2, 0,
    // 0.8) into (0.2, 0.1, 0, 0.4).
    const double x = clampImageGraphUnit(opacity);
    return colorMatrix({{{x, 0, 0, 0}, {0, x, 0, 0}, {0, 0, x, 0}, {0, 0, 0, x}}});
}

ImageGraph ImageGraph::additionCompositing(const ImageGraph& background) const
{
    // Like the other blends, this always makes a node over the union of the two extents.
    return make(AdditionCompositing{node_, background.node_}, node_->extent.united(background.extent()));
}

ImageGraph ImageGraph::screenBlend(const ImageGraph& background) const
{
    return make(ScreenBlend{node_, background.node_}, node_->extent.united(background.extent()));
}

ImageGraph ImageGraph::multiplyBlend(const ImageGraph& background) const
{
    return make(MultiplyBlend{node_, background.node_}, node_->extent.united(background.extent()));
}

ImageGraph ImageGraph::overlayBlend(const ImageGraph& background) const
{
    return make(OverlayBlend{node_, background.node_}, node_->extent.united(background.extent()));
}

ImageGraph ImageGraph::hueAdjust(double radians) const
{
    if (isEmpty() || !std::isfinite(radians) || radians == 0)
        return *this;
    return make(HueAdjust{node_, static_cast<float>(radians)}, node_->extent);
}

ImageGraph ImageGraph::temperatureAndTint(std::array<double, 2> neutral, std::array<double, 2> targetNeutral) const
{
    // Any non-finite temperature or tint among the four values returns this image; the pairs are
    // then compared exactly.
    for (double value : {neutral[0], neutral[1], targetNeutral[0], targetNeutral[1]})
        if (!std::isfinite(value))
            return *this;
    if (isEmpty() || neutral == targetNeutral)
        return *this;
    return make(TemperatureAndTint{node_,
                                   {static_cast<float>(neutral[0]), static_cast<float>(neutral[1])},
                                   {static_cast<float>(targetNeutral[0]), static_cast<float>(targetNeutral[1])}},
                node_->extent);
}

ImageGraph ImageGraph::gaussianBlur(double radius) const
{
    // !(radius > 0) rejects NaN as well as zero and negative values.
    if (isEmpty() || !(radius > 0))
        return *this;
    const double sigma = std::min(radius, kMaximumBlurRadius);
    // For example radius 2.2 gives reach ceil(6.6) = 7, so the extent grows by 7 on every side. An
    // infinite radius is clamped to 250, which gives a reach of 750.
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    return make(GaussianBlur{node_, static_cast<float>(sigma), reach}, node_->extent.outset(reach, reach));
}

ImageGraph ImageGraph::vignette(double intensity, double radius) const
{
    if (isEmpty() || !std::isfinite(intensity) || intensity == 0 || !std::isfinite(radius) || !(radius > 0))
        return *this;
    const ImageRect& extent = node_->extent;
    // An infinite extent has no centre, so the origin is used.
    const ImagePoint center = extent.isInfinite() ? ImagePoint{} : extent.center();
    return make(Vignette{node_, center, static_cast<float>(intensity), static_cast<float>(radius)}, extent);
}

ImageGraph ImageGraph::motionBlur(double radius, double angle) const
{
    if (isEmpty() || !std::isfinite(radius) || !(radius > 0))
        return *this;
    const double reach = std::min(radius, kMaximumMotionBlurRadius);
    const double direction = finiteOr(angle, 0.0);
    // Sample points at most one pixel apart along the whole line.
    const int samples = 2 * static_cast<int>(std::ceil(reach)) + 1;
    return make(MotionBlur{node_, static_cast<float>(reach), static_cast<float>(direction), samples},
                node_->extent.outset(reach * std::abs(std::cos(direction)), reach * std::abs(std::sin(direction))));
}

ImageGraph ImageGraph::colorInvert() const
{
    if (isEmpty())
        return *this;
    return make(ColorInvert{node_}, node_->extent);
}

ImageGraph ImageGraph::blendWithMask(const ImageGraph& background, const ImageGraph& mask, MaskMode mode) const
{
    // The mask's extent does not enter the union; the mode is stored as a flag that is true for
    // inverted.
    return make(BlendWithMask{node_, background.node_, mask.node_, mode == MaskMode::inverted},
                node_->extent.united(background.extent()));
}

ImageGraph ImageGraph::colorCube(int dimension, const QByteArray& entries) const
{
    // The dimension is bounded first, so the product below stays small: 128^3 x 16 = 33,554,432
    // bytes with 4-byte floats.
    if (dimension < 2 || dimension > kMaximumCubeDimension)
        return *this;
    // For example dimension 2 expects 2 x 2 x 2 x 16 = 128 bytes.
    const qsizetype expected = static_cast<qsizetype>(dimension) * dimension * dimension * kCubeEntryBytes;
    if (entries.size() != expected || isEmpty())
        return *this;
    return make(ColorCube{node_, dimension, entries}, node_->extent);
}

ImageGraph ImageGraph::radialGradient(ImagePoint center, double radius0, double radius1,
                                      const model::RgbaColor& color0, const model::RgbaColor& color1)
{
    // Only finiteness is checked; the radii are neither ordered nor clamped.
    for (double value : {center.x, center.y, radius0, radius1})
        if (!std::isfinite(value))
            return ImageGraph();
    return make(RadialGradient{center, static_cast<float>(radius0), static_cast<float>(radius1),
                               premultiplied(color0), premultiplied(color1)},
                ImageRect::infinite());
}

ImageGraph ImageGraph::roundedRectangle(const ImageRect& rect, double radius, const model::RgbaColor& color)
{
    if (rect.isEmpty() || rect.isInfinite())
        return ImageGraph();
    const double largest = std::min(rect.width(), rect.height()) / 2;
    // For example a 100 x 40 rectangle clamps radius 30 to 20. A non-finite radius gives square
    // corners.
    const double corner = std::isfinite(radius) ? std::clamp(radius, 0.0, largest) : 0.0;
    return make(RoundedRectangle{rect, static_cast<float>(corner), premultiplied(color)}, rect);
}

}  // namespace tv::compositor
