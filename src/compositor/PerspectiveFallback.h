#pragma once
// The warp of a layer's picture through its mesh without the GPU warp
// renderer: every cell between neighbouring control points is cut from the
// picture (an equal share of its extent, mesh row 0 at the top) and mapped
// by the perspective transform that takes the cell's corners to its four
// control points in `target` (normalised, y down, as the mesh stores
// them). The pieces are composited in cell order, each over those before.
// Inside a cell this differs slightly from the GPU's bilinear surface.
//
// Only meshes of 2 to 16 columns and rows are warped: any other counts (a
// document may say 10^9) pass the picture through unchanged, as do an
// empty or infinite picture or target and a mesh whose every cell is
// degenerate. A point missing from `controlPoints` reads as (0, 0). Any
// thread.

#include <QPointF>
#include <QtGlobal>

#include <vector>

namespace tv::compositor {

class ImageGraph;
struct ImageRect;

[[nodiscard]] ImageGraph applyPerspectiveFallback(const ImageGraph& image, qint64 columns, qint64 rows,
                                                  const std::vector<QPointF>& controlPoints, const ImageRect& target);

}  // namespace tv::compositor
