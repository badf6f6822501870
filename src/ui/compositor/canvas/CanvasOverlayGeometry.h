#pragma once
// The stage canvas overlay's geometry as plain functions over one record of
// what it reads (the page, the playhead, the selection): where a frame lies
// in view points, what a point hits (a frame, its corner and rotation
// handles, its warp points, the motion path's waypoints and tangent dots),
// how far a frame's drawing reaches, and what each hit area's tooltip
// says. The overlay paints and routes the pointer through them. Pure; any
// thread.

#include "ui/compositor/canvas/CanvasRules.h"
#include "ui/compositor/canvas/MotionPathRules.h"

#include <QString>
#include <QTransform>
#include <QUuid>

#include <optional>
#include <vector>

namespace tv::ui::canvas {

// What a press on a hit area starts.
enum class Gesture { none, pan, move, corner, rotate, warpPoint, waypoint, tangent };

// What the overlay's geometry reads of the view and its model.
struct OverlayScene {
    QSizeF page;            // the page in page points
    QTransform pageToView;  // page points to view points, zoom and pan included
    double time = 0;        // the playhead, seconds
    std::optional<QUuid> selectedLayerID;
    // The selected layer when its motion path is drawn; none otherwise. Not owned.
    const model::Layer* motionPathLayer = nullptr;
};

// What lies under a point, topmost first.
struct OverlayHit {
    Gesture gesture = Gesture::none;
    const model::Layer* layer = nullptr;  // not owned: the scene's or the shown list's
    ResizeCorner corner = ResizeCorner::topLeft;
    qint64 column = 0;
    qint64 row = 0;
    // A waypoint's key time, or a tangent dot's segment and end.
    double timeOffset = 0;
    QPointF handlePoint{};  // page points
    BezierSegment segment{};
    TangentEnd end = TangentEnd::out;
};

// A waypoint or tangent dot under a drag, drawn under the pointer until its edit lands.
struct HandleDrag {
    Gesture gesture = Gesture::none;
    QUuid layerID;
    bool locked = false;
    double timeOffset = 0;
    QPointF handlePoint;  // page points, where the handle was when the drag began
    QPointF translation;  // page points
    BezierSegment segment{};
    TangentEnd end = TangentEnd::out;
};

// "Title", or the source's name when the layer has none.
[[nodiscard]] QString frameTitle(const model::Layer& layer);
// Whether the layer's warp grid is drawn and its points draggable.
[[nodiscard]] bool showsWarpGrid(const model::Layer& layer);

// The frame's own coordinates (origin top-left, unrotated) to view points;
// `rect` gets the frame in page points and `rotation` its turn in degrees.
[[nodiscard]] QTransform frameToView(const model::Layer& layer, double time, QSizeF page, const QTransform& pageToView,
                                     QRectF* rect, double* rotation);
[[nodiscard]] QTransform frameToView(const OverlayScene& scene, const model::Layer& layer, QRectF* rect = nullptr,
                                     double* rotation = nullptr);
// The frame's bounds in view points, turned frames included.
[[nodiscard]] QRectF frameBounds(const OverlayScene& scene, const model::Layer& layer);

// The motion path's handle at `point` (view points): a tangent dot of an
// unlocked layer, else a waypoint; gesture none when there is none.
[[nodiscard]] OverlayHit hitMotionPath(const OverlayScene& scene, QPointF point);
// What `point` hits among the motion path and the shown frames (back to
// front): a handle of the selected unlocked frame, a frame, else the page (pan).
[[nodiscard]] OverlayHit hitTest(const OverlayScene& scene, QPointF point, const std::vector<model::Layer>& shown);
// The hit area's tooltip, in a few plain words; empty for the page.
[[nodiscard]] QString toolTip(const OverlayHit& hit);

// The view points a frame's drawing can reach: its box, its title badge of
// `badge` points at its top-left, and when selected and unlocked its
// handles and warp points.
[[nodiscard]] QRectF frameReach(const OverlayScene& scene, const model::Layer& layer, bool selected, QSizeF badge);

}  // namespace tv::ui::canvas
