/*
 * Turns an image graph into the ordered step list of an ImageGraphPlan. Planner walks the graph
 * depth first from the root. It asks each node only for the pixels its reader needs, cut to the
 * node's extent, so every input's steps are pushed before the step that reads them, and each step
 * stores the indices of those earlier steps. Each node kind picks the region it reads from its
 * inputs: the same pixels for pointwise filters, a grown region for blurs, the inverse-mapped
 * corners for warps, and the clamped edges for ClampToExtent. Every region is checked against the
 * coordinate limit and the Limits before its step is pushed, and rebuild keeps the picture as the
 * last step.
 */
#include "compositor/ImageGraphPlan.h"

#include "compositor/ImageFilter.h"
#include "compositor/ImageGraph.h"

#include <cmath>
#include <optional>
#include <type_traits>

namespace tv::compositor {

namespace {

using namespace graph;

// The bounding box of the region's corners mapped by `inverse`; none when
// a corner has no image (the region reaches past the horizon).
std::optional<ImageRect> inverseBounds(const PixelRegion& region, const PerspectiveTransform& inverse)
{
    const ImageRect rect = region.rect();
    ImageRect bounds;
    bool first = true;
    for (const ImagePoint corner : {ImagePoint{rect.minX, rect.minY}, ImagePoint{rect.maxX, rect.minY},
                                    ImagePoint{rect.minX, rect.maxY}, ImagePoint{rect.maxX, rect.maxY}}) {
        // A perspective map can leave a corner without an image or send it to infinity; either way
        // the pixels read can't be bounded, so the caller reads the whole input extent instead.
        const std::optional<ImagePoint> mapped = inverse.map(corner);
        if (!mapped || !std::isfinite(mapped->x) || !std::isfinite(mapped->y))
            return std::nullopt;
        // The first mapped corner seeds the box, so the box never starts from a default rectangle
        // that may hold none of the corners.
        if (first) {
            bounds = {mapped->x, mapped->y, mapped->x, mapped->y};
            first = false;
            continue;
        }
        bounds.minX = std::min(bounds.minX, mapped->x);
        bounds.minY = std::min(bounds.minY, mapped->y);
        bounds.maxX = std::max(bounds.maxX, mapped->x);
        bounds.maxY = std::max(bounds.maxY, mapped->y);
    }
    return bounds;
}

// Names a node for failure messages. Filters use their Filter name. The structural kinds are named
// by their position in Operation, whose first eight alternatives match kNames in the same order.
// Any other index reads as "node".
QString describe(const Node& node)
{
    if (const std::optional<Filter> filter = filterOf(node.operation))
        return toString(*filter);
    static const char* const kNames[] = {"empty", "source", "constant colour", "crop", "affine transform",
                                         "perspective transform", "clamp to extent", "source-over"};
    const std::size_t index = node.operation.index();
    return index < std::size(kNames) ? QLatin1String(kNames[index]) : QStringLiteral("node");
}

// Appends steps to the caller's list while walking the graph. It holds references to that list and
// to the limits, so it must not outlive them. The indices it returns point into that list.
class Planner {
public:
    Planner(std::vector<PlanStep>& steps, const ImageGraphPlan::Limits& limits) : steps_(steps), limits_(limits) {}

    // Adds the steps of `node` over `wanted` (cut to its extent); returns
    // the index of its last step, or kNoInput when it covers nothing.
    model::Result<int> add(const NodePtr& node, const PixelRegion& wanted)
    {
        // A missing input counts as clear, as do an Empty node and a request that misses the
        // node's extent; the reader then stores kNoInput, and no step is pushed for that input.
        if (!node)
            return PlanStep::kNoInput;
        const PixelRegion region = wanted.intersected(PixelRegion::covering(node->extent));
        if (region.isEmpty() || std::holds_alternative<Empty>(node->operation))
            return PlanStep::kNoInput;
        // The check runs after cutting to the extent, so a large request for a small node passes;
        // an infinite ConstantColor, for example, is only as large as what its reader wants.
        if (model::Result<void> fits = check(*node, region); !fits)
            return fits.failure();
        // Overload resolution picks the addOperation for the payload's type; the non-template
        // overloads win over the generic template for the structural, generator and multi-input
        // kinds.
        return std::visit([&](const auto& operation) { return addOperation(*node, operation, region); },
                          node->operation);
    }

private:
    model::Result<void> check(const Node& node, const PixelRegion& region) const
    {
        const PixelRegion limit{-PixelRegion::kCoordinateLimit, -PixelRegion::kCoordinateLimit,
                                PixelRegion::kCoordinateLimit, PixelRegion::kCoordinateLimit};
        // The region must lie within plus or minus kCoordinateLimit on both axes; intersecting
        // with that square changes the region exactly when it does not.
        if (region.intersected(limit) != region)
            return model::fail(QStringLiteral("the %1 step lies beyond %2 pixels from the origin")
                                   .arg(describe(node))
                                   .arg(PixelRegion::kCoordinateLimit));
        // Either side being too long or the area being too large fails, naming the node. With the
        // default Limits, a 10000 x 10000 step passes both side tests, but its 100,000,000 pixels
        // exceed 2^26 (67,108,864).
        if (region.width() > limits_.maximumSide || region.height() > limits_.maximumSide
            || region.area() > limits_.maximumPixels)
            return model::fail(QStringLiteral("the %1 step needs %2 x %3 pixels, more than the evaluator takes")
                                   .arg(describe(node))
                                   .arg(region.width())
                                   .arg(region.height()));
        return {};
    }

    // Appends one step and returns its index, which readers store in their inputs; because inputs
    // are pushed first, every stored index is smaller than the reader's own.
    int push(const Node& node, PlanStep::Pass pass, const PixelRegion& region, std::array<int, 3> inputs)
    {
        steps_.push_back(PlanStep{&node, pass, region, inputs});
        return static_cast<int>(steps_.size()) - 1;
    }

    // Inputs read at the same pixels.
    template <typename... Inputs>
    model::Result<int> pointwise(const Node& node, const PixelRegion& region, const Inputs&... inputs)
    {
        // Unused slots stay kNoInput; at most three inputs fit, which is what BlendWithMask needs.
        std::array<int, 3> indices{PlanStep::kNoInput, PlanStep::kNoInput, PlanStep::kNoInput};
        std::size_t slot = 0;
        // Inputs are added in the order given, so the stored indices follow the node's input order
        // (image, background, then mask). The first failure stops the walk and is passed up;
        // rebuild then clears the steps already pushed.
        for (const NodePtr* input : {&inputs...}) {
            model::Result<int> index = add(*input, region);
            if (!index)
                return index;
            indices[slot++] = *index;
        }
        return push(node, PlanStep::Pass::whole, region, indices);
    }

    // One input, read over its own region, which may differ from the step's region.
    model::Result<int> single(const Node& node, const PixelRegion& region, const NodePtr& input,
                              const PixelRegion& inputRegion)
    {
        model::Result<int> index = add(input, inputRegion);
        if (!index)
            return index;
        return push(node, PlanStep::Pass::whole, region, {*index, PlanStep::kNoInput, PlanStep::kNoInput});
    }

    model::Result<int> warp(const Node& node, const PixelRegion& region, const NodePtr& input,
                            const PerspectiveTransform& inverse)
    {
        // A warp reads the input pixels under its output region mapped back through the inverse.
        const std::optional<ImageRect> sampled = inverseBounds(region, inverse);
        // Past the horizon any input pixel may be read.
        const PixelRegion inputRegion = sampled ? PixelRegion::sampledBy(*sampled)
                                                : PixelRegion::covering(input->extent);
        return single(node, region, input, inputRegion);
    }

    // Sources and generators read no earlier step, so all three input slots stay kNoInput.
    model::Result<int> addOperation(const Node& node, const Source&, const PixelRegion& region)
    {
        return push(node, PlanStep::Pass::whole, region, {PlanStep::kNoInput, PlanStep::kNoInput, PlanStep::kNoInput});
    }
    model::Result<int> addOperation(const Node& node, const Empty&, const PixelRegion& region)
    {
        return push(node, PlanStep::Pass::whole, region, {PlanStep::kNoInput, PlanStep::kNoInput, PlanStep::kNoInput});
    }
    model::Result<int> addOperation(const Node& node, const ConstantColor&, const PixelRegion& region)
    {
        return push(node, PlanStep::Pass::whole, region, {PlanStep::kNoInput, PlanStep::kNoInput, PlanStep::kNoInput});
    }
    model::Result<int> addOperation(const Node& node, const RadialGradient&, const PixelRegion& region)
    {
        return push(node, PlanStep::Pass::whole, region, {PlanStep::kNoInput, PlanStep::kNoInput, PlanStep::kNoInput});
    }
    model::Result<int> addOperation(const Node& node, const RoundedRectangle&, const PixelRegion& region)
    {
        return push(node, PlanStep::Pass::whole, region, {PlanStep::kNoInput, PlanStep::kNoInput, PlanStep::kNoInput});
    }
    model::Result<int> addOperation(const Node& node, const Crop& crop, const PixelRegion& region)
    {
        // A crop needs only the wanted pixels inside its rectangle; the crop is clear outside it,
        // so nothing more is read.
        return single(node, region, crop.input, region.intersected(PixelRegion::covering(crop.rect)));
    }
    model::Result<int> addOperation(const Node& node, const AffineWarp& warp, const PixelRegion& region)
    {
        // The affine inverse is converted to a perspective one so that both warp kinds share one
        // path.
        return this->warp(node, region, warp.input, PerspectiveTransform::fromAffine(warp.inverse));
    }
    model::Result<int> addOperation(const Node& node, const PerspectiveWarp& warp, const PixelRegion& region)
    {
        return this->warp(node, region, warp.input, warp.inverse);
    }
    model::Result<int> addOperation(const Node& node, const ClampToExtent& clamp, const PixelRegion& region)
    {
        // Each output pixel repeats the nearest input pixel inside the extent, so the read region
        // is the wanted region's corners clamped into the edge pixels. With edge columns 0...99,
        // wanted columns 150...199 read only column 99 (99 to 100), and wanted columns -50...19
        // read 0...19.
        const PixelRegion edge = PixelRegion::covering(clamp.input->extent);
        // For an input with no pixels, the input is added over nothing, which gives kNoInput, so
        // the step has nothing to repeat.
        if (edge.isEmpty())
            return single(node, region, clamp.input, {});
        const auto clampX = [&](std::int64_t i) { return std::clamp(i, edge.x0, edge.x1 - 1); };
        const auto clampY = [&](std::int64_t j) { return std::clamp(j, edge.y0, edge.y1 - 1); };
        const PixelRegion read{clampX(region.x0), clampY(region.y0), clampX(region.x1 - 1) + 1,
                               clampY(region.y1 - 1) + 1};
        return single(node, region, clamp.input, read);
    }
    model::Result<int> addOperation(const Node& node, const GaussianBlur& blur, const PixelRegion& region)
    {
        // Two steps for one node. The vertical pass reads reach rows above and below each wanted
        // pixel, and the horizontal pass reads reach columns on either side. With kernelRadius 9
        // and wanted 0...100 x 0...50, the first pass covers rows -9...59, and the input is read
        // over columns -9...109 of those rows, each cut to its extent.
        const std::int64_t reach = blur.kernelRadius;
        // The first pass runs over the rows the second one reads, within the
        // input's extent grown along x only.
        const PixelRegion across = region.grown(0, reach).intersected(
            PixelRegion::covering(blur.input->extent.outset(reach, 0)));
        // When no row of the first pass meets the input, only the vertical step is pushed, with no
        // input, so the blur is clear.
        if (across.isEmpty())
            return push(node, PlanStep::Pass::blurVertical, region,
                        {PlanStep::kNoInput, PlanStep::kNoInput, PlanStep::kNoInput});
        // The first pass's region is not a node's own request, so add never checks it. It is
        // checked here because it can be 2 x reach rows taller than the wanted region.
        if (model::Result<void> fits = check(node, across); !fits)
            return fits.failure();
        model::Result<int> input = add(blur.input, across.grown(reach, 0));
        if (!input)
            return input;
        // The vertical step reads the first step's index and is the one returned, so readers of
        // the blur see its final pass.
        const int first =
            push(node, PlanStep::Pass::blurHorizontal, across, {*input, PlanStep::kNoInput, PlanStep::kNoInput});
        return push(node, PlanStep::Pass::blurVertical, region, {first, PlanStep::kNoInput, PlanStep::kNoInput});
    }
    model::Result<int> addOperation(const Node& node, const MotionBlur& blur, const PixelRegion& region)
    {
        // On each axis the reach is the radius projected on that axis, rounded up, plus one pixel.
        // Radius 10 at angle 0 reads 11 columns and 1 row beyond each side of the wanted region.
        const auto reach = [&](double component) {
            return static_cast<std::int64_t>(std::ceil(blur.radius * std::abs(component))) + 1;
        };
        return single(node, region, blur.input, region.grown(reach(std::cos(blur.angle)), reach(std::sin(blur.angle))));
    }
    model::Result<int> addOperation(const Node& node, const SourceOver& over, const PixelRegion& region)
    {
        // Compositing and blend nodes read each input at the same pixels as their output.
        return pointwise(node, region, over.image, over.background);
    }
    model::Result<int> addOperation(const Node& node, const Dissolve& dissolve, const PixelRegion& region)
    {
        return pointwise(node, region, dissolve.image, dissolve.target);
    }
    model::Result<int> addOperation(const Node& node, const AdditionCompositing& blend, const PixelRegion& region)
    {
        return pointwise(node, region, blend.image, blend.background);
    }
    model::Result<int> addOperation(const Node& node, const ScreenBlend& blend, const PixelRegion& region)
    {
        return pointwise(node, region, blend.image, blend.background);
    }
    model::Result<int> addOperation(const Node& node, const MultiplyBlend& blend, const PixelRegion& region)
    {
        return pointwise(node, region, blend.image, blend.background);
    }
    model::Result<int> addOperation(const Node& node, const OverlayBlend& blend, const PixelRegion& region)
    {
        return pointwise(node, region, blend.image, blend.background);
    }
    model::Result<int> addOperation(const Node& node, const BlendWithMask& blend, const PixelRegion& region)
    {
        return pointwise(node, region, blend.image, blend.background, blend.mask);
    }
    // The single-input colour filters.
    template <typename Operation>
    model::Result<int> addOperation(const Node& node, const Operation& operation, const PixelRegion& region)
    {
        // Any other payload is a single-input colour filter whose member is named input; it is
        // read at the same pixels.
        return pointwise(node, region, operation.input);
    }

    std::vector<PlanStep>& steps_;
    const ImageGraphPlan::Limits& limits_;
};

}  // namespace

// Accepts bounds only when they are non-empty, whole pixels within the coordinate limit, and fit
// the buffer at the given offset.
model::Result<PixelRegion> ImageGraphPlan::targetRegion(const ImageRect& bounds, int width, int height, int atX,
                                                      int atY)
{
    if (bounds.isEmpty() || !bounds.isIntegral())
        return model::fail(QStringLiteral("the bounds (%1, %2, %3 x %4) are not a rectangle of whole pixels")
                               .arg(bounds.minX)
                               .arg(bounds.minY)
                               .arg(bounds.width())
                               .arg(bounds.height()));
    const PixelRegion region = PixelRegion::covering(bounds);
    // When the covering region's rectangle differs from the whole-pixel bounds, the bounds are
    // reported as lying past the coordinate limit.
    if (region.rect() != bounds)
        return model::fail(QStringLiteral("the bounds lie beyond %1 pixels from the origin")
                               .arg(PixelRegion::kCoordinateLimit));
    // The sides are compared with the room left after the offset, computed in 64 bits so that
    // width - atX can't overflow an int. A 1920 x 1080 region fits a 1920 x 1080 buffer at (0, 0)
    // but not at (1, 0), where only 1919 columns remain.
    if (atX < 0 || atY < 0 || region.width() > std::int64_t{width} - atX || region.height() > std::int64_t{height} - atY)
        return model::fail(QStringLiteral("%1 x %2 pixels at (%3, %4) do not fit a %5 x %6 buffer")
                               .arg(region.width())
                               .arg(region.height())
                               .arg(atX)
                               .arg(atY)
                               .arg(width)
                               .arg(height));
    return region;
}

model::Result<ImageGraphPlan> ImageGraphPlan::make(const ImageGraph& image, const PixelRegion& bounds,
                                                   const Limits& limits)
{
    // A fresh plan is laid out by rebuild, so make and a reused plan build the same steps.
    ImageGraphPlan plan;
    if (model::Result<void> laid = plan.rebuild(image, bounds, limits); !laid)
        return laid.failure();
    return plan;
}

model::Result<void> ImageGraphPlan::rebuild(const ImageGraph& image, const PixelRegion& bounds, const Limits& limits)
{
    // The old steps are dropped before planning because Planner appends to this same list.
    steps_.clear();
    // bounds_ is set even when planning then fails.
    bounds_ = bounds;
    Planner planner(steps_, limits);
    model::Result<int> root = planner.add(image.root(), bounds);
    if (!root) {
        // A failed walk may already have pushed steps for the inputs it visited; they are dropped
        // so that a failed plan has none.
        steps_.clear();
        return root.failure();
    }
    // root() reads the last step. If the root covers nothing, or its step is not the last one, the
    // list is replaced by a single clear step. A successful plan therefore always has at least one
    // step, and its last step is the picture.
    if (*root == PlanStep::kNoInput || *root != static_cast<int>(steps_.size()) - 1) {
        // Nothing to show: one clear step over no pixels.
        steps_.clear();
        steps_.push_back(PlanStep{&image.node(), PlanStep::Pass::whole, PixelRegion{}, {}});
        // Aggregate initialisation with {} sets the inputs array to zeros rather than its kNoInput
        // defaults, and zero would name step 0, so the inputs are reset here.
        steps_.back().inputs = {PlanStep::kNoInput, PlanStep::kNoInput, PlanStep::kNoInput};
    }
    return {};
}

}  // namespace tv::compositor
