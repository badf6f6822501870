#pragma once
// Fills the preview's outline, a ring between two convex quadrilaterals,
// antialiased, square by square. The raster engine's antialiased fill of a
// ring as long as the tile's outline runs out of its cell pool and renders
// it again band by band, some three times the cost of these pieces. The
// squares are cut on whole points, so at the usual pixel ratios (1, 1.5, 2)
// no pixel is shared between two pieces and the picture is the whole
// fill's, up to the rounding of the coverage. Main thread (a painter).

class QColor;
class QPainter;
class QPainterPath;

namespace tv::ui {

// `ring` is the outer and then the inner closed ring, odd-even filled, in
// the painter's coordinates; any other path is filled whole.
void fillOutlineRing(QPainter& painter, const QPainterPath& ring, const QColor& color);

}  // namespace tv::ui
