/*
 * Warps a picture through a grid of control points without the mesh warp renderer. The image's
 * extent is cut into (columns − 1) × (rows − 1) cells, each cell is mapped by a perspective
 * transform onto the quadrilateral of its four corner points inside the target rectangle, and the
 * mapped pieces are composited into one picture. Counts outside the mesh limits, an empty or
 * infinite extent or target, or a grid where no cell maps return the image unchanged.
 */
#include "compositor/PerspectiveFallback.h"

#include "compositor/ImageGraph.h"
#include "compositor/PerspectiveTransform.h"
#include "model/ProjectionWarpMesh.h"

#include <optional>

namespace tv::compositor {

namespace {

bool usableCount(qint64 count)
{
    return count >= model::ProjectionWarpMesh::kMinimumCount && count <= model::ProjectionWarpMesh::kMaximumCount;
}

}  // namespace

ImageGraph applyPerspectiveFallback(const ImageGraph& image, qint64 columns, qint64 rows,
                                    const std::vector<QPointF>& controlPoints, const ImageRect& target)
{
    const ImageRect extent = image.extent();
    if (!usableCount(columns) || !usableCount(rows) || extent.isEmpty() || extent.isInfinite() || target.isEmpty()
        || target.isInfinite())
        return image;
    // Counts are at most 16, so c + r x columns stays far inside size_t.
    const auto pointAt = [&](qint64 column, qint64 row) -> ImagePoint {
        const auto index = static_cast<std::size_t>(column + row * columns);
        // A missing control point reads as (0, 0). Points are fractions of the target with y
        // running downwards: with target minX 0, minY 0, width 100 and height 200, the point (0.5,
        // 0.25) lands at (50, 150).
        const QPointF p = index < controlPoints.size() ? controlPoints[index] : QPointF();
        return {target.minX + p.x() * target.width(), target.minY + (1.0 - p.y()) * target.height()};
    };
    const double cellColumns = static_cast<double>(columns - 1);
    const double cellRows = static_cast<double>(rows - 1);
    std::optional<ImageGraph> result;
    for (qint64 i = 0; i < rows - 1; ++i) {
        for (qint64 j = 0; j < columns - 1; ++j) {
            const double left = extent.minX + (static_cast<double>(j) / cellColumns) * extent.width();
            const double right = extent.minX + (static_cast<double>(j + 1) / cellColumns) * extent.width();
            // Row 0 is the top of the extent; with 3 rows, row 0 spans from the top down to half
            // the height.
            const double bottom = extent.minY + (1.0 - static_cast<double>(i + 1) / cellRows) * extent.height();
            const double top = extent.minY + (1.0 - static_cast<double>(i) / cellRows) * extent.height();
            const ImageRect cell = ImageRect::make(left, bottom, right - left, top - bottom);
            const std::optional<PerspectiveTransform> mapping = PerspectiveTransform::mapping(
                cell, pointAt(j, i), pointAt(j + 1, i), pointAt(j + 1, i + 1), pointAt(j, i + 1));
            // A cell whose corners give no transform is left out, leaving a gap in the result.
            if (!mapping)
                continue;
            const ImageGraph piece = image.cropped(cell).perspectiveTransformed(*mapping);
            // The first mapped piece starts the result; each later one is composited with the
            // result so far.
            result = result ? piece.composited(*result) : piece;
        }
    }
    return result ? *result : image;
}

}  // namespace tv::compositor
