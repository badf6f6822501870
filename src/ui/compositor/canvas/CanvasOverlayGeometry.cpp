/*
 * Places frames in view points and finds what a view point hits. frameToView builds each frame's
 * own-coordinate transform from its animated values at the scene's time, and hit tests, bounds and
 * drawing reach all go through it. hitTest asks hitMotionPath first, then walks the shown frames
 * topmost first: on the selected frame it tries warp points, corners and the rotation handle
 * before the body, and it falls back to a pan. A hit points into the scene's or the caller's
 * layers, so it is valid only while those live.
 */
#include "ui/compositor/canvas/CanvasOverlayGeometry.h"

#include <QLineF>

#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui::canvas {

QString frameTitle(const model::Layer& layer) { return layer.title.isEmpty() ? layer.source.name : layer.title; }

bool showsWarpGrid(const model::Layer& layer)
{
    // Checked in order, so a layer with no mesh never has its mesh read.
    return layer.warpMesh && layer.warpMesh->isEnabled && layer.warpMesh->hasUsableCounts();
}

QTransform frameToView(const model::Layer& layer, double time, QSizeF page, const QTransform& pageToView, QRectF* rect,
                       double* rotation)
{
    const FrameValues values = animatedFrame(layer, time);
    const QRectF frame = frameRect(values, page);
    // A non-finite turn is taken as 0 so the transform stays finite.
    const double turn = std::isfinite(values.rotation) ? values.rotation : 0.0;
    if (rect)
        *rect = frame;
    if (rotation)
        *rotation = turn;
    // Read from the last call back: a local point is shifted by half the frame's size, turned
    // about the origin, then moved to the frame's centre, so the turn is about the centre. For an
    // unturned 200×100 frame at page (100, 50), local (0, 0) goes to (-100, -50) and then to (100,
    // 50), its page top-left; pageToView then applies.
    QTransform local;
    local.translate(frame.center().x(), frame.center().y());
    local.rotate(turn);
    local.translate(-frame.width() / 2, -frame.height() / 2);
    return local * pageToView;
}

QTransform frameToView(const OverlayScene& scene, const model::Layer& layer, QRectF* rect, double* rotation)
{
    return frameToView(layer, scene.time, scene.page, scene.pageToView, rect, rotation);
}

QRectF frameBounds(const OverlayScene& scene, const model::Layer& layer)
{
    QRectF frame;
    const QTransform toView = frameToView(scene, layer, &frame);
    // mapRect of a turned box gives its axis-aligned bounding box.
    return toView.mapRect(QRectF(QPointF(0, 0), frame.size()));
}

OverlayHit hitMotionPath(const OverlayScene& scene, QPointF point)
{
    const model::Layer* layer = scene.motionPathLayer;
    if (!layer)
        return {};
    bool invertible = false;
    // Hit tests run in page points, so the reaches below scale with the zoom; a singular page
    // transform hits nothing.
    const QPointF p = scene.pageToView.inverted(&invertible).map(point);
    if (!invertible)
        return {};
    const QSizeF canvasSize = scene.page;
    // Topmost first: the tangent dots lie above the waypoints, later ones above earlier.
    if (!layer->isLocked) {
        // Dots are tested from the last segment back, and within a segment the in dot before the
        // out dot.
        const std::vector<BezierSegment> segments = bezierSegments(*layer);
        for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
            const TangentHandles handles = tangentHandles(*layer, *it, canvasSize);
            for (const auto& [end, at] :
                 {std::pair{TangentEnd::in, handles.in}, std::pair{TangentEnd::out, handles.out}}) {
                if (QLineF(at, p).length() <= kTangentDotReach) {
                    OverlayHit hit{Gesture::tangent, layer};
                    hit.segment = *it;
                    hit.end = end;
                    hit.handlePoint = at;
                    return hit;
                }
            }
        }
    }
    const std::vector<double> times = keyTimes(*layer);
    for (auto it = times.rbegin(); it != times.rend(); ++it) {
        // Keys are offsets from the layer's timelineIn, so the centre is taken at timelineIn +
        // key.
        const QPointF centre = layerCentre(*layer, layer->timelineIn + *it, canvasSize);
        const double half = kWaypointSide / 2;
        if (std::abs(p.x() - centre.x()) <= half && std::abs(p.y() - centre.y()) <= half) {
            OverlayHit hit{Gesture::waypoint, layer};
            hit.timeOffset = *it;
            hit.handlePoint = centre;
            return hit;
        }
    }
    return {};
}

OverlayHit hitTest(const OverlayScene& scene, QPointF point, const std::vector<model::Layer>& shown)
{
    if (const OverlayHit handle = hitMotionPath(scene, point); handle.gesture != Gesture::none)
        return handle;
    const auto& selected = scene.selectedLayerID;
    // `shown` is back to front, so the reverse walk meets the topmost frame first.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        QRectF frame;
        const QTransform toView = frameToView(scene, *it, &frame);
        bool invertible = false;
        const QPointF local = toView.inverted(&invertible).map(point);
        // A frame whose transform can't be inverted, such as one of zero size, can't be hit and is
        // passed over.
        if (!invertible)
            continue;
        // Only the selected, unlocked frame offers handles; any other frame offers only its body.
        const bool handles = selected == it->id && !it->isLocked;
        if (handles) {
            if (showsWarpGrid(*it)) {
                const model::ProjectionWarpMesh& mesh = *it->warpMesh;
                const qint64 stored = static_cast<qint64>(mesh.controlPoints.size());
                // Control point (column, row) is stored at column + row × columns, so a 3×3 mesh
                // with 8 stored points skips (2, 2), index 8. The reach is 5 points in frame
                // coordinates.
                for (qint64 row = mesh.rows - 1; row >= 0; --row) {
                    for (qint64 column = mesh.columns - 1; column >= 0; --column) {
                        if (column + row * mesh.columns >= stored)
                            continue;  // drawn at the corner, not draggable
                        const QPointF p = mesh.controlPoint(column, row);
                        const QPointF centre(p.x() * frame.width(), p.y() * frame.height());
                        if (QLineF(centre, local).length() <= 5.0)
                            return OverlayHit{Gesture::warpPoint, &*it, {}, column, row};
                    }
                }
            }
            const QRectF rotationHandle(frame.width() / 2 - kHandleSide / 2,
                                        kRotationHandleY - kRotationHandleHeight / 2, kHandleSide,
                                        kRotationHandleHeight);
            // Warp points win over corners, and corners over the rotation handle. A corner's reach
            // is a square extending kHandleSide / 2 + kHandleReach on each side of the corner
            // point.
            for (const ResizeCorner corner : kResizeCorners) {
                const QPointF c = cornerPoint(corner, frame.size());
                const double reach = kHandleSide / 2 + kHandleReach;
                if (QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach).contains(local))
                    return OverlayHit{Gesture::corner, &*it, corner};
            }
            if (rotationHandle.contains(local))
                return OverlayHit{Gesture::rotate, &*it};
        }
        // Outside this frame's box, the walk goes on to the frame below.
        if (QRectF(QPointF(0, 0), frame.size()).contains(local))
            return OverlayHit{Gesture::move, &*it};
    }
    return OverlayHit{Gesture::pan};
}

QString toolTip(const OverlayHit& hit)
{
    // A pan or an empty hit carries no layer, hence no tooltip.
    if (!hit.layer)
        return {};
    const bool locked = hit.layer->isLocked;
    switch (hit.gesture) {
    case Gesture::move:
        return locked ? frameTitle(*hit.layer) + u" (locked)"_s : frameTitle(*hit.layer) + u": drag to move"_s;
    case Gesture::corner: return u"Drag to resize"_s;
    case Gesture::rotate: return u"Drag to rotate"_s;
    case Gesture::warpPoint:
        // Column and row are counted from one: column 0, row 2 reads "Warp point 1, 3".
        return u"Warp point %1, %2: drag to bend the picture"_s.arg(hit.column + 1).arg(hit.row + 1);
    case Gesture::waypoint: {
        const QString title = u"Position Waypoint @ "_s + QString::asprintf("%.2f", hit.timeOffset) + u"s"_s;
        // A locked waypoint can still be clicked, so its tooltip offers only the jump.
        return locked ? title + u" (clip is locked): click to jump here"_s
                      : title + u": drag to move, click to jump here, double-click to switch bezier"_s;
    }
    case Gesture::tangent: return u"Bezier tangent: drag to shape the path"_s;
    case Gesture::none:
    case Gesture::pan: break;
    }
    return {};
}

QRectF frameReach(const OverlayScene& scene, const model::Layer& layer, bool selected, QSizeF badge)
{
    QRectF frame;
    const QTransform toView = frameToView(scene, layer, &frame);
    const QRectF box(QPointF(0, 0), frame.size());
    // The title badge sits at (4, 4) in frame coordinates, as painted.
    QRectF reach = box.united(QRectF(QPointF(4, 4), badge));
    if (selected && !layer.isLocked) {
        const double corner = kHandleSide / 2 + 1;
        // Corner handles reach half a handle plus a point past the box; the top reaches one point
        // beyond the rotation handle's top.
        reach = reach.united(box.adjusted(-corner, kRotationHandleY - kRotationHandleHeight / 2 - 1, corner, corner));
        if (showsWarpGrid(layer)) {
            const model::ProjectionWarpMesh& mesh = *layer.warpMesh;
            for (qint64 row = 0; row < mesh.rows; ++row) {
                for (qint64 column = 0; column < mesh.columns; ++column) {
                    const QPointF p = mesh.controlPoint(column, row);
                    const QPointF centre(p.x() * frame.width(), p.y() * frame.height());
                    // Each warp point's glow is drawn at radius 6, so 7 points on each side covers
                    // it.
                    reach = reach.united(QRectF(centre - QPointF(7, 7), QSizeF(14, 14)));
                }
            }
        }
    }
    // Pens reach half their width beyond the shapes; antialiasing a point more.
    return toView.mapRect(reach.adjusted(-2, -2, 2, 2)).adjusted(-2, -2, 2, 2);
}

}  // namespace tv::ui::canvas
