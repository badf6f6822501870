#include "compositor/StageRegionPartition.h"

#include "compositor/StageRegionProgram.h"
#include "compositor/StageRegionUniforms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

namespace tv::compositor {

namespace {

// How far (in pixels) every pixel of an interior rectangle stays inside the
// interior: far more than the rounding of the interpolated coordinates
// (parts per million of the output), so the shader finds each of them
// outside every zone.
constexpr double kMarginPixels = 2.0;
// On a side without a zone the interior reaches past the quad's edge by
// this much of the square (nothing is drawn out there), so that the
// pixels along a slanted edge need no curve either.
constexpr double kBeyondEdge = 0.25;
// Below this perspective divisor at a corner of the interior its image is
// too close to the horizon to be trusted.
constexpr double kSmallestDivisor = 1.0e-3;
// Interior rectangles start and end on multiples of these (llvmpipe
// shades blocks of 4 x 4 pixels; a block cut by a scissor edge runs twice).
constexpr int kColumnAlignment = 4;
constexpr int kRowAlignment = 4;
// What one more scissored draw costs, in pixels drawn with the blend curve
// instead of without: on llvmpipe a draw (setup, binning, the tiles it
// touches) costs about as much as the curve's pows on some 40 000 pixels.
constexpr double kDrawCostInPixels = 40000.0;
// Strips tried, in powers of 2 up to this many.
constexpr int kMostStrips = 32;

struct Point {
    double x = 0.0;
    double y = 0.0;
};

struct Span {
    double left = 0.0;
    double right = 0.0;
};

// The interior's bounds on one axis of the square: beyond each zone, or
// past the edge where there is none (as the shader: a width that is not
// above 0 is no zone).
std::optional<Span> axisInterior(float lowWidth, float highWidth, double beyondEdge)
{
    const Span interior{lowWidth > 0.0f ? double(lowWidth) : -beyondEdge,
                        highWidth > 0.0f ? 1.0 - double(highWidth) : 1.0 + beyondEdge};
    if (!std::isfinite(interior.left) || !std::isfinite(interior.right) || !(interior.left < interior.right))
        return std::nullopt;
    return interior;
}

// The interior's image in output pixels, corners in order around it; none
// when a corner lies near or beyond the horizon (then the image is not the
// convex quad of its corners) or is not finite.
std::optional<std::array<Point, 4>> interiorQuad(const StageRegionUniforms& u, int width, int height,
                                                 double beyondEdge)
{
    const std::optional<Span> s = axisInterior(u.blendLeft, u.blendRight, beyondEdge);
    const std::optional<Span> t = axisInterior(u.blendTop, u.blendBottom, beyondEdge);
    if (!s || !t)
        return std::nullopt;
    const std::array<Point, 4> square{
        Point{s->left, t->left}, Point{s->right, t->left}, Point{s->right, t->right}, Point{s->left, t->right}};
    std::array<Point, 4> quad;
    for (std::size_t i = 0; i < square.size(); ++i) {
        const auto [cs, ct] = square[i];
        const double w = double(u.homography31) * cs + double(u.homography32) * ct + 1.0;
        if (!(w > kSmallestDivisor))
            return std::nullopt;
        quad[i].x = (double(u.homography11) * cs + double(u.homography12) * ct + double(u.homography13)) / w * width;
        quad[i].y = (double(u.homography21) * cs + double(u.homography22) * ct + double(u.homography23)) / w * height;
        if (!std::isfinite(quad[i].x) || !std::isfinite(quad[i].y))
            return std::nullopt;
    }
    return quad;
}

// Where row `y` crosses the convex quad; none when it misses it.
std::optional<Span> rowSpan(const std::array<Point, 4>& quad, double y)
{
    std::optional<Span> span;
    const auto include = [&span](double x) {
        if (!span)
            span = Span{x, x};
        span->left = std::min(span->left, x);
        span->right = std::max(span->right, x);
    };
    for (std::size_t i = 0; i < quad.size(); ++i) {
        const Point& from = quad[i];
        const Point& to = quad[(i + 1) % quad.size()];
        if (y < std::min(from.y, to.y) || y > std::max(from.y, to.y))
            continue;
        if (from.y == to.y) {
            include(from.x);
            include(to.x);
        } else {
            include(from.x + (y - from.y) * (to.x - from.x) / (to.y - from.y));
        }
    }
    return span;
}

// The interior columns [left, right) of the strip of rows [top, bottom):
// the quad holds the rectangle between its spans at the rows kMarginPixels
// beyond the strip (a convex quad holds the rectangle of four points it
// holds), and the columns keep kMarginPixels from that rectangle's sides.
std::optional<std::pair<int, int>> interiorColumns(const std::array<Point, 4>& quad, int top, int bottom, int width)
{
    const std::optional<Span> above = rowSpan(quad, top - kMarginPixels);
    const std::optional<Span> below = rowSpan(quad, bottom + kMarginPixels);
    if (!above || !below)
        return std::nullopt;
    const double left = std::max(above->left, below->left) + kMarginPixels;
    const double right = std::min(above->right, below->right) - kMarginPixels;
    const int first = left <= 0.0 ? 0 : int(std::ceil(left / kColumnAlignment)) * kColumnAlignment;
    const int end = right >= width ? width : int(std::floor(right / kColumnAlignment)) * kColumnAlignment;
    if (end - first < kColumnAlignment)
        return std::nullopt;
    return std::pair{first, end};
}

// The rows [top, bottom) where a row can cross the interior from one of
// its sides to the other (between the second and the third corner from the
// top), kept to whole blocks; above and below them the strips would have
// no interior.
std::pair<int, int> interiorRows(const std::array<Point, 4>& quad, int height)
{
    std::array<double, 4> rows{quad[0].y, quad[1].y, quad[2].y, quad[3].y};
    std::sort(rows.begin(), rows.end());
    const double top = std::clamp(rows[1] + kMarginPixels, 0.0, double(height));
    const double bottom = std::clamp(rows[2] - kMarginPixels, 0.0, double(height));
    const int first = int(std::ceil(top / kRowAlignment)) * kRowAlignment;
    const int end = bottom >= height ? height : int(std::floor(bottom / kRowAlignment)) * kRowAlignment;
    return {std::min(first, height), std::max(end, std::min(first, height))};
}

// The draws for `strips` strips between the interior rows (and one strip
// above and one below them), appended to `draws` when given; what they
// would cost either way (see kDrawCostInPixels).
double stripDraws(const std::array<Point, 4>& quad, int width, int height, int strips, int variant,
                  std::vector<StageRegionScissor>* draws)
{
    const std::pair<int, int> interior = interiorRows(quad, height);
    const int interiorTop = interior.first;
    const int interiorBottom = interior.second;
    std::int64_t drawCount = 0;
    std::int64_t curvePixels = 0;
    bool wholeRowsOpen = false;  // the strip above is one whole-width draw
    const auto add = [&](StageRegionScissor draw) {
        if (draw.variant != 0)
            curvePixels += std::int64_t(draw.width) * draw.height;
        if (draw.variant != 0 && draw.width == width && wholeRowsOpen) {
            if (draws)
                draws->back().height += draw.height;
            return;
        }
        ++drawCount;
        if (draws)
            draws->push_back(draw);
    };
    const auto strip = [&](int top, int bottom) {
        if (bottom <= top)
            return;
        const std::optional<std::pair<int, int>> columns =
            top >= interiorTop && bottom <= interiorBottom ? interiorColumns(quad, top, bottom, width) : std::nullopt;
        if (!columns) {
            add({0, top, width, bottom - top, variant});
            wholeRowsOpen = true;
            return;
        }
        wholeRowsOpen = false;
        const auto [first, end] = *columns;
        add({first, top, end - first, bottom - top, 0});
        if (first > 0)
            add({0, top, first, bottom - top, variant});
        if (end < width)
            add({end, top, width - end, bottom - top, variant});
    };
    strip(0, interiorTop);
    // Strip k starts at the k-th of `strips` equal parts, on a whole block;
    // the last one ends with the interior rows.
    const int blocks = (interiorBottom - interiorTop) / kRowAlignment;
    const auto stripTop = [&](int k) { return interiorTop + blocks * k / strips * kRowAlignment; };
    for (int k = 0; k < strips; ++k)
        strip(stripTop(k), k + 1 == strips ? interiorBottom : stripTop(k + 1));
    strip(interiorBottom, height);
    return double(curvePixels) + double(drawCount) * kDrawCostInPixels;
}

}  // namespace

void partitionStageRegion(const StageRegionUniforms& uniforms, int width, int height,
                          std::vector<StageRegionScissor>& draws)
{
    draws.clear();
    if (width <= 0 || height <= 0)
        return;
    const int variant = stageRegionVariant(uniforms);
    std::optional<std::array<Point, 4>> quad;
    if (variant != 0) {
        quad = interiorQuad(uniforms, width, height, kBeyondEdge);
        if (!quad)
            quad = interiorQuad(uniforms, width, height, 0.0);
    }
    if (!quad) {
        draws.push_back({0, 0, width, height, variant});
        return;
    }
    // Fewer, taller strips cost fewer draws; more, shorter ones leave fewer
    // pixels to the curve along a slanted zone edge. The cheapest wins.
    int bestStrips = 1;
    double bestCost = stripDraws(*quad, width, height, 1, variant, nullptr);
    for (int strips = 2; strips <= kMostStrips; strips *= 2) {
        const double cost = stripDraws(*quad, width, height, strips, variant, nullptr);
        if (cost < bestCost) {
            bestCost = cost;
            bestStrips = strips;
        }
    }
    (void)stripDraws(*quad, width, height, bestStrips, variant, &draws);
    std::partition(draws.begin(), draws.end(), [](const StageRegionScissor& draw) { return draw.variant == 0; });
}

}  // namespace tv::compositor
