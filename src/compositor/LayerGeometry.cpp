/*
 * Computes layer frames as fractions of the canvas, with y growing downward as pipFrame's topLeft
 * at (m, m) shows. It covers the fit, fill, stretch, native-size, default, aspect-ratio and
 * picture-in-picture presets, the alignment and distribution of several frames, and the strings of
 * the alignment and aspect-ratio enums. Pixel sizes are turned into fractions by dividing by the
 * canvas sides and held to kMinLayerSize…kMaxLayerSize by heldSize. Only fillFrame uses
 * kMaxFillSize instead and may give a negative origin. CanvasSize::of raises each side to at least
 * 1, so a canvas built through it is never divided by zero.
 */
#include "compositor/LayerGeometry.h"

#include <algorithm>
#include <cmath>

namespace tv::compositor {

namespace {

using namespace Qt::Literals::StringLiterals;

// The picture-in-picture box is 35% of the canvas height, 16:9 in pixels, and set 2% of a side in
// from the edges.
constexpr double kPipHeight = 0.35;           // fraction of the canvas height
constexpr double kPipAspect = 16.0 / 9.0;
constexpr double kPipMargin = 0.02;           // fraction of the canvas side

// Raises a value at or below `low` to `low`, then lowers one above `high`.
double heldWithin(double value, double low, double high)
{
    if (value <= low)
        value = low;
    if (value > high)
        value = high;
    return value;
}

double heldSize(double value) { return heldWithin(value, kMinLayerSize, kMaxLayerSize); }

// Negative values and NaN both become 0.
double atLeastZero(double value) { return value < 0.0 || std::isnan(value) ? 0.0 : value; }

// Non-finite, zero or negative aspects fall back to kDefaultAspectRatio; likewise usableSide turns
// anything below 1, or anything not finite, into 1.
double usableAspect(double aspect) { return std::isfinite(aspect) && aspect > 0.0 ? aspect : kDefaultAspectRatio; }

double usableSide(double side) { return std::isfinite(side) && side >= 1.0 ? side : 1.0; }

}  // namespace

CanvasSize CanvasSize::of(double width, double height) { return {usableSide(width), usableSide(height)}; }

QString helpText(LayerAlignment alignment)
{
    switch (alignment) {
    case LayerAlignment::left: return u"Align Left"_s;
    case LayerAlignment::center: return u"Align Center"_s;
    case LayerAlignment::right: return u"Align Right"_s;
    case LayerAlignment::top: return u"Align Top"_s;
    case LayerAlignment::middle: return u"Align Middle"_s;
    case LayerAlignment::bottom: return u"Align Bottom"_s;
    }
    // The empty string is returned for a value outside the enum.
    return {};
}

QString toString(StandardAspectRatio ratio)
{
    switch (ratio) {
    case StandardAspectRatio::ratio16_9: return u"16:9"_s;
    case StandardAspectRatio::ratio4_3: return u"4:3"_s;
    case StandardAspectRatio::ratio1_1: return u"1:1"_s;
    case StandardAspectRatio::ratio9_16: return u"9:16"_s;
    case StandardAspectRatio::ratio21_9: return u"21:9"_s;
    }
    return {};
}

std::optional<StandardAspectRatio> fromString(QStringView text, StandardAspectRatio* /*tag*/)
{
    // The text must match toString exactly, so "16:9" gives ratio16_9 and "16/9" gives nothing;
    // the pointer argument is never read.
    for (const StandardAspectRatio ratio : kAllStandardAspectRatios) {
        if (toString(ratio) == text)
            return ratio;
    }
    return std::nullopt;
}

double aspectValue(StandardAspectRatio ratio)
{
    switch (ratio) {
    case StandardAspectRatio::ratio16_9: return 16.0 / 9.0;
    case StandardAspectRatio::ratio4_3: return 4.0 / 3.0;
    case StandardAspectRatio::ratio1_1: return 1.0;
    case StandardAspectRatio::ratio9_16: return 9.0 / 16.0;
    case StandardAspectRatio::ratio21_9: return 21.0 / 9.0;
    }
    return kDefaultAspectRatio;
}

LayerFrame nativeResolutionFrame(const LayerFrame& current, double nativeWidth, double nativeHeight,
                                 const CanvasSize& canvas)
{
    LayerFrame frame;
    // A 1280x720 source on a 1920x1080 canvas gives a width and height of 2/3.
    frame.width = heldSize(nativeWidth / canvas.width);
    frame.height = heldSize(nativeHeight / canvas.height);
    // Keep the corner where the new size still fits; pull it in only as far as needed.
    frame.x = atLeastZero(std::min(current.x, 1.0 - frame.width));
    frame.y = atLeastZero(std::min(current.y, 1.0 - frame.height));
    return frame;
}

LayerFrame fitFrame(double aspect, const CanvasSize& canvas)
{
    const double a = usableAspect(aspect);
    LayerFrame frame;
    if (a <= canvas.aspect()) {
        // When the height is filled, a 4:3 picture on 1920x1080 gives width 1080·(4/3)/1920 = 0.75
        // and, once centred, x = 0.125.
        frame.width = heldSize(canvas.height * a / canvas.width);
        frame.height = 1.0;
    } else {
        frame.width = 1.0;
        frame.height = heldSize(canvas.width / a / canvas.height);
    }
    const CanvasPoint corner = centeredPosition(frame.width, frame.height);
    frame.x = corner.x;
    frame.y = corner.y;
    return frame;
}

LayerFrame fillFrame(double aspect, const CanvasSize& canvas)
{
    const double a = usableAspect(aspect);
    LayerFrame frame;
    if (canvas.aspect() >= a) {
        frame.width = 1.0;
        // When the width is filled, 4:3 on 1920x1080 gives height 1920/((4/3)·1080) ≈ 1.333 and y
        // ≈ -0.167. kMaxFillSize caps the overflow, and heldSize is not applied.
        frame.height = std::min(canvas.width / (a * canvas.height), kMaxFillSize);
    } else {
        frame.width = std::min(a * canvas.height / canvas.width, kMaxFillSize);
        frame.height = 1.0;
    }
    // Negative where the layer overflows: the overflow is shared by both edges.
    frame.x = (1.0 - frame.width) / 2.0;
    frame.y = (1.0 - frame.height) / 2.0;
    return frame;
}

LayerFrame stretchFrame() { return {0.0, 0.0, 1.0, 1.0}; }

CanvasPoint centeredPosition(double width, double height)
{
    // The position is clamped at 0, so a frame larger than the canvas is pinned to the top-left
    // instead of centred, unlike in fillFrame.
    return {atLeastZero((1.0 - width) * 0.5), atLeastZero((1.0 - height) * 0.5)};
}

LayerFrame defaultLayerFrame(double aspect, const CanvasSize& canvas, double fraction)
{
    const double a = usableAspect(aspect);
    double h = fraction * canvas.height;
    double w = a * h;
    // The width cap is applied first. The height cap can then only lower h, and w with it, so the
    // width cap stays met and the aspect is kept.
    if (w > kNewLayerMaxCanvasShare * canvas.width) {
        w = kNewLayerMaxCanvasShare * canvas.width;
        h = w / a;
    }
    if (h > kNewLayerMaxCanvasShare * canvas.height) {
        h = kNewLayerMaxCanvasShare * canvas.height;
        w = a * h;
    }
    LayerFrame frame;
    frame.width = heldSize(w / canvas.width);
    frame.height = heldSize(h / canvas.height);
    const CanvasPoint corner = centeredPosition(frame.width, frame.height);
    frame.x = corner.x;
    frame.y = corner.y;
    return frame;
}

LayerFrame aspectRatioFrame(const LayerFrame& current, double ratio, const CanvasSize& canvas)
{
    const double r = usableAspect(ratio);
    // The current height is kept in pixels and the width follows the ratio: height 0.5 on
    // 1920x1080 with 16:9 gives 960x540, which is a 0.5x0.5 frame.
    double pixelHeight = canvas.height * current.height;
    double pixelWidth = r * pixelHeight;
    if (pixelWidth > canvas.width) {
        pixelWidth = canvas.width;
        pixelHeight = canvas.width / r;
    }
    if (pixelHeight > canvas.height) {
        pixelWidth = canvas.height * r;
        pixelHeight = canvas.height;
    }
    LayerFrame frame;
    frame.width = heldSize(pixelWidth / canvas.width);
    frame.height = heldSize(pixelHeight / canvas.height);
    // The centre stays where it was, unless that would push an edge off the canvas.
    frame.x = std::min(atLeastZero(current.x + (current.width - frame.width) * 0.5), 1.0 - frame.width);
    frame.y = std::min(atLeastZero(current.y + (current.height - frame.height) * 0.5), 1.0 - frame.height);
    return frame;
}

LayerFrame pipFrame(PIPPosition position, const CanvasSize& canvas)
{
    double h = heldSize(kPipHeight);
    double w = heldSize(kPipAspect * canvas.height * h / canvas.width);
    // On a 1080x1920 portrait canvas the 16:9 box would be about 1.106 wide. The width then
    // becomes 0.96 and the height 1080·0.96/(16/9)/1920 = 0.30375, before heldSize.
    if (w > 1.0 - 2.0 * kPipMargin) {
        w = 1.0 - 2.0 * kPipMargin;
        h = heldSize(canvas.width * (1.0 - 2.0 * kPipMargin) / kPipAspect / canvas.height);
    }
    const double m = kPipMargin;
    // These are clamped at 0 so that a box too wide for its margins still starts on the canvas.
    const double farX = std::max(1.0 - w - m, 0.0);
    const double farY = std::max(1.0 - h - m, 0.0);
    switch (position) {
    case PIPPosition::topLeft: return {m, m, w, h};
    case PIPPosition::topRight: return {farX, m, w, h};
    case PIPPosition::bottomLeft: return {m, farY, w, h};
    case PIPPosition::bottomRight: return {farX, farY, w, h};
    case PIPPosition::center: {
        const CanvasPoint corner = centeredPosition(w, h);
        return {corner.x, corner.y, w, h};
    }
    // The split halves ignore the margins and the canvas shape.
    case PIPPosition::splitLeft: return {0.0, 0.0, 0.5, 1.0};
    case PIPPosition::splitRight: return {0.5, 0.0, 0.5, 1.0};
    }
    return {m, m, w, h};
}

std::optional<AlignmentBounds> alignmentBounds(const std::vector<LayerFrame>& frames)
{
    if (frames.size() < 2)
        return std::nullopt;
    // Seeding the bounds from the first frame means the loop's revisit of it changes nothing; the
    // bounds then cover every frame's edges.
    AlignmentBounds bounds{frames.front().x, frames.front().x + frames.front().width, frames.front().y,
                           frames.front().y + frames.front().height};
    for (const LayerFrame& frame : frames) {
        bounds.minX = std::min(bounds.minX, frame.x);
        bounds.maxRight = std::max(bounds.maxRight, frame.x + frame.width);
        bounds.minY = std::min(bounds.minY, frame.y);
        bounds.maxBottom = std::max(bounds.maxBottom, frame.y + frame.height);
    }
    return bounds;
}

AlignedCoordinate alignedCoordinate(LayerAlignment alignment, const AlignmentBounds& bounds, const LayerFrame& frame)
{
    using Axis = AlignedCoordinate::Axis;
    switch (alignment) {
    case LayerAlignment::left: return {Axis::x, bounds.minX};
    // Bounds from 0.1 to 0.7 with a width of 0.2 give x = 0.4 − 0.1 = 0.3.
    case LayerAlignment::center: return {Axis::x, (bounds.minX + bounds.maxRight) * 0.5 - frame.width * 0.5};
    case LayerAlignment::right: return {Axis::x, bounds.maxRight - frame.width};
    case LayerAlignment::top: return {Axis::y, bounds.minY};
    case LayerAlignment::middle: return {Axis::y, (bounds.minY + bounds.maxBottom) * 0.5 - frame.height * 0.5};
    case LayerAlignment::bottom: return {Axis::y, bounds.maxBottom - frame.height};
    }
    // For a value outside the enum, the frame's own x is returned, which moves nothing.
    return {Axis::x, frame.x};
}

std::vector<DistributedPosition> distributedPositions(const std::vector<PlacedFrame>& frames, DistributionAxis axis)
{
    // Fewer than three frames have nothing between the ends to move.
    if (frames.size() < 3)
        return {};
    const bool horizontal = axis == DistributionAxis::horizontal;
    const auto position = [horizontal](const PlacedFrame& placed) {
        return horizontal ? placed.frame.x : placed.frame.y;
    };
    const auto extent = [horizontal](const PlacedFrame& placed) {
        return horizontal ? placed.frame.width : placed.frame.height;
    };
    std::vector<PlacedFrame> sorted = frames;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const PlacedFrame& a, const PlacedFrame& b) { return position(a) < position(b); });
    double total = 0.0;
    for (const PlacedFrame& placed : sorted)
        total += extent(placed);
    const PlacedFrame& first = sorted.front();
    const PlacedFrame& last = sorted.back();
    // The span runs from the first frame's start to the far edge of the frame that starts last,
    // which need not be the farthest edge. The gap turns negative when the frames are wider than
    // the span. For example, x 0, 0.5 and 0.8 with widths 0.2, 0.1 and 0.2 give span 1.0, total
    // 0.5, gap 0.25 and positions 0, 0.45 and 0.8.
    const double gap =
        (position(last) + extent(last) - position(first) - total) / static_cast<double>(sorted.size() - 1);
    std::vector<DistributedPosition> result;
    result.reserve(sorted.size());
    double running = position(first);
    for (const PlacedFrame& placed : sorted) {
        // Results come in sorted order, not input order, each keyed by its frame's id.
        result.push_back({placed.id, running});
        running += extent(placed) + gap;
    }
    return result;
}

}  // namespace tv::compositor
