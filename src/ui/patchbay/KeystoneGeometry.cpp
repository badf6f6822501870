/*
 * Computes keystone preview geometry from its arguments alone. It covers a projective QTransform
 * from a tile onto four normalised corners, the scaling, snapping and clamping of a dragged
 * corner, checkerboard cell sizes, the output's pixel size and aspect ratio, and edge-blend band
 * rectangles. blendBands and previewAspectRatio depend on outputPixelSize keeping each side at
 * least 1. Degenerate input yields the identity transform, no commit, or at least one cell of at
 * least one pixel rather than a division by zero.
 */
#include "ui/patchbay/KeystoneGeometry.h"

#include "model/CanvasDisplayConfig.h"
#include "model/ResolutionSize.h"

#include <cmath>

namespace tv::ui {

namespace {

// Below this size, the bilinear terms count as zero (an affine map) and the determinant counts as
// singular.
constexpr double kParallelogramTolerance = 1e-9;
// A value of 0.437 scales to 8.74, rounds to 9 and snaps to 0.45.
constexpr double kSnapSteps = 20;

double snapped(double value)
{
    // std::round rounds halves away from zero.
    return std::round(value * kSnapSteps) / kSnapSteps;
}

}  // namespace

// Solves the unit-square-to-quad projective map on the normalised corners, then folds in the tile
// scale (1/w, 1/h on input; w, h on output) so tile pixels map to the corners scaled by the tile.
QTransform keystoneTransform(const KeystoneQuadPoints& corners, QSizeF tile)
{
    const double w = tile.width();
    const double h = tile.height();
    // The negated comparisons also reject NaN sizes.
    if (!(w > 0) || !(h > 0))
        return {};
    const auto [x0, y0] = std::pair(corners[0].x(), corners[0].y());
    const auto [x1, y1] = std::pair(corners[1].x(), corners[1].y());
    const auto [x2, y2] = std::pair(corners[2].x(), corners[2].y());
    const auto [x3, y3] = std::pair(corners[3].x(), corners[3].y());
    // g and k are zero when the quad is a parallelogram (x0 + x3 = x1 + x2, likewise for y); e and
    // f then stay 0 and the map is affine.
    const double g = x0 - x1 - x2 + x3;
    const double k = y0 - y1 - y2 + y3;
    double e = 0;
    double f = 0;
    if (std::abs(g) >= kParallelogramTolerance || std::abs(k) >= kParallelogramTolerance) {
        // d is the determinant of the linear system for the perspective terms e and f; when it is
        // near zero the system has no usable solution, so the identity is returned.
        const double d = (x1 - x3) * (y2 - y3) - (x2 - x3) * (y1 - y3);
        if (std::abs(d) <= kParallelogramTolerance)
            return {};
        e = (g * (y2 - y3) - (x2 - x3) * k) / d;
        f = ((x1 - x3) * k - g * (y1 - y3)) / d;
    }
    // QTransform takes m11 to m33 in row order and maps row vectors. For example, corners (0,0),
    // (1,0), (0,1), (1,1) on a 200 x 100 tile give m11 = m22 = 1 and every other term except m33
    // equal to 0, which is the identity.
    return {x1 - x0 + e * x1,           (h / w) * (y1 - y0 + e * y1), e / w,
            (w / h) * (x2 - x0 + f * x2), y2 - y0 + f * y2,             f / h,
            w * x0,                       h * y0,                       1.0};
}

std::optional<QPointF> keystoneDragCommit(QPointF stored, QPointF translation, const KeystoneDrag& drag)
{
    const double w = drag.tile.width();
    const double h = drag.tile.height();
    if (!(w > 0) || !(h > 0))
        return std::nullopt;
    // Converts the stored corner to tile pixels, adds the drag and divides back: a stored x of 0.5
    // on a 200-wide tile dragged by 30 px gives (100 + 30) / 200 = 0.65.
    QPointF p((stored.x() * w + translation.x()) / w, (stored.y() * h + translation.y()) / h);
    // Snapping comes before clamping, so the bounds are reached exactly even if they are not
    // multiples of 1/20.
    if (drag.snapToGrid)
        p = QPointF(snapped(p.x()), snapped(p.y()));
    const auto clamp = [&](double v) { return std::min(std::max(v, drag.lowest), drag.highest); };
    return QPointF(clamp(p.x()), clamp(p.y()));
}

// Columns are at least 1 and the side is at least 1 pixel, NaN included, and the rows round the
// height up. With 8 across, a 400 x 250 area gives a side of 50 and 5 rows; a height of 260 gives
// 6.
CheckerboardCells checkerboardCells(QSizeF size, int cellsAcross)
{
    CheckerboardCells cells;
    cells.columns = std::max(cellsAcross, 1);
    const double side = size.width() / cells.columns;
    cells.side = std::isnan(side) || side < 1 ? 1.0 : side;
    cells.rows = std::max(1, static_cast<int>(std::ceil(size.height() / cells.side)));
    return cells;
}

QSize outputPixelSize(const model::CanvasDisplayConfig* output)
{
    if (!output)
        return {1920, 1080};
    const auto parsed = model::parseResolutionString(output->resolution);
    // The custom width and height each override the parsed resolution on their own, so a custom
    // width alone pairs with the parsed height.
    const qint64 width = output->customWidth.value_or(parsed ? parsed->width : 1920);
    const qint64 height = output->customHeight.value_or(parsed ? parsed->height : 1080);
    // Clamped in 64 bits before narrowing to int, so a side out of int range cannot overflow and
    // no side drops below 1.
    return {static_cast<int>(std::clamp<qint64>(width, 1, INT32_MAX)),
            static_cast<int>(std::clamp<qint64>(height, 1, INT32_MAX))};
}

double previewAspectRatio(const model::CanvasDisplayConfig* selected, qint64 canvasWidth, qint64 canvasHeight)
{
    if (selected) {
        const QSize size = outputPixelSize(selected);
        return static_cast<double>(size.width()) / static_cast<double>(size.height());
    }
    return static_cast<double>(std::max<qint64>(canvasWidth, 1)) / static_cast<double>(std::max<qint64>(canvasHeight, 1));
}

QList<QRectF> blendBands(const model::CanvasDisplayConfig& output, QSizeF tile)
{
    // Divided by the pixel size raised to 1: a size of 0 or less gives no
    // division by zero (the stored size may come from elsewhere).
    const QSize pixels = outputPixelSize(&output);
    const double w = tile.width();
    const double h = tile.height();
    // Turns an overlap in pixels into a fraction of that side, with no overlap counting as 0: 192
    // px on a 1920-wide output is 0.1, a band one tenth of the tile wide.
    const auto fraction = [](std::optional<qint64> overlap, int side) {
        return static_cast<double>(overlap.value_or(0)) / static_cast<double>(side);
    };
    const double left = fraction(output.blendOverlapLeft, pixels.width());
    const double right = fraction(output.blendOverlapRight, pixels.width());
    const double top = fraction(output.blendOverlapTop, pixels.height());
    const double bottom = fraction(output.blendOverlapBottom, pixels.height());
    // Negative, zero and non-finite fractions draw no band.
    const auto drawn = [](double f) { return std::isfinite(f) && f > 0; };
    QList<QRectF> bands;
    if (drawn(left))
        bands.append(QRectF(0, 0, left * w, h));
    // The right and bottom bands are anchored at the tile's far edges.
    if (drawn(right))
        bands.append(QRectF(w - right * w, 0, right * w, h));
    if (drawn(top))
        bands.append(QRectF(0, 0, w, top * h));
    if (drawn(bottom))
        bands.append(QRectF(0, h - bottom * h, w, bottom * h));
    return bands;
}

}  // namespace tv::ui
