/*
 * Fills a path made of exactly two subpaths, the outer polygon first and then the inner one, as an
 * even-odd ring by cutting it into squares of 64 units; a path with any other number of subpaths
 * is filled in one call. Squares whose four corners all lie inside the inner polygon are skipped.
 * Every other square fills the outer polygon clipped to the square, with the clipped inner polygon
 * cut out of it by the even-odd rule.
 */
#include "ui/patchbay/OutlineRingFill.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

namespace tv::ui {

namespace {

// The grid of squares is aligned to multiples of this side, not to the ring's bounds.
constexpr double kOutlinePiece = 64;  // points: a square's side

// The part of a polygon inside an axis-aligned rectangle
// (Sutherland-Hodgman, one rectangle side at a time).
QPolygonF clippedToSquare(const QPolygonF& polygon, const QRectF& box)
{
    QPolygonF out = polygon;
    // Clips against one half-plane. Starting from the edge that closes the polygon, it emits the
    // crossing point whenever an edge changes side, and then each point that lies inside.
    const auto pass = [&out](auto inside, auto crossing) {
        const QPolygonF in = std::move(out);
        out.clear();
        if (in.isEmpty())
            return;
        QPointF previous = in.last();
        bool previousInside = inside(previous);
        for (const QPointF& point : in) {
            const bool pointInside = inside(point);
            if (pointInside != previousInside)
                out << crossing(previous, point);
            if (pointInside)
                out << point;
            previous = point;
            previousInside = pointInside;
        }
    };
    // Only called for an edge whose ends lie on opposite sides of the line, so b.x() never equals
    // a.x() here.
    const auto atX = [](double x) {
        return [x](QPointF a, QPointF b) { return QPointF(x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x())); };
    };
    const auto atY = [](double y) {
        return [y](QPointF a, QPointF b) { return QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y); };
    };
    // The four passes run in turn, each clipping the previous result; once a result is empty it
    // stays empty.
    pass([&](QPointF p) { return p.x() >= box.left(); }, atX(box.left()));
    pass([&](QPointF p) { return p.x() <= box.right(); }, atX(box.right()));
    pass([&](QPointF p) { return p.y() >= box.top(); }, atY(box.top()));
    pass([&](QPointF p) { return p.y() <= box.bottom(); }, atY(box.bottom()));
    return out;
}

}  // namespace

void fillOutlineRing(QPainter& painter, const QPainterPath& ring, const QColor& color)
{
    // Exactly two subpaths are needed, taken as outer then inner; any other count falls back to a
    // single fill.
    const QList<QPolygonF> rings = ring.toSubpathPolygons();
    if (rings.size() != 2) {
        painter.fillPath(ring, color);
        return;
    }
    const QPolygonF& outer = rings[0];
    const QPolygonF& inner = rings[1];
    const QRectF bounds = outer.boundingRect();
    const auto inside = [&inner](QPointF p) { return inner.containsPoint(p, Qt::OddEvenFill); };
    // Rows start at the multiple of 64 at or below the top of the bounds: a top of 100 starts at
    // 64.
    for (double y = std::floor(bounds.top() / kOutlinePiece) * kOutlinePiece; y < bounds.bottom(); y += kOutlinePiece) {
        for (double x = std::floor(bounds.left() / kOutlinePiece) * kOutlinePiece; x < bounds.right(); x += kOutlinePiece) {
            const QRectF square(x, y, kOutlinePiece, kOutlinePiece);
            // A square is skipped when all four of its corners lie inside the inner polygon.
            if (inside(square.topLeft()) && inside(square.topRight()) && inside(square.bottomLeft()) &&
                inside(square.bottomRight()))
                continue;  // within the inner ring: nothing of the outline
            const QPolygonF outerPart = clippedToSquare(outer, square);
            // Fewer than three points means the outer polygon has no area in this square.
            if (outerPart.size() < 3)
                continue;
            QPainterPath piece;
            piece.setFillRule(Qt::OddEvenFill);
            piece.addPolygon(outerPart);
            piece.closeSubpath();
            // The inner piece goes into the same even-odd path, so it is left unfilled.
            if (const QPolygonF innerPart = clippedToSquare(inner, square); innerPart.size() >= 3) {
                piece.addPolygon(innerPart);
                piece.closeSubpath();
            }
            painter.fillPath(piece, color);
        }
    }
}

}  // namespace tv::ui
