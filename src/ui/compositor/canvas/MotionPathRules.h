#pragma once
// The motion path of a keyframed layer on the stage canvas as plain
// functions: where its centre travels, the tick dots, the key times that
// get a waypoint handle, the bezier segments that get tangent handles and
// the values a handle's drag writes. Points are in page points of a page
// of `canvas` size; translations are page points too. Pure; any thread.

#include "model/Layer.h"

#include <QPointF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace tv::ui::canvas {

inline constexpr int kPathSampleCount = 61;
inline constexpr int kMaxTickIntervals = 40;
inline constexpr double kWaypointTolerance = 0.05;  // seconds a position pair may differ
inline constexpr double kWaypointSide = 28.0;       // the handle's click square
inline constexpr double kTangentDotReach = 10.0;    // radius of a tangent dot's click circle

// The layer's centre at absolute time `time`.
[[nodiscard]] QPointF layerCentre(const model::Layer& layer, double time, QSizeF canvas);
// The clip's length for the path: never below 0.1 s.
[[nodiscard]] double pathDuration(const model::Layer& layer);
// 61 centres evenly over the clip's length.
[[nodiscard]] std::vector<QPointF> pathSamples(const model::Layer& layer, QSizeF canvas);
// The centres of the tick dots: four a second, at most 41, none below 0.25 s.
[[nodiscard]] std::vector<QPointF> tickDots(const model::Layer& layer, QSizeF canvas);
// Every keyframe's offset rounded to hundredths, distinct, ascending.
[[nodiscard]] std::vector<double> keyTimes(const model::Layer& layer);

struct PositionWaypoint {
    model::Keyframe x;
    model::Keyframe y;
};
// The positionX keyframes in time order, each with the first positionY
// keyframe within 0.05 s; an X keyframe without a partner gives none.
[[nodiscard]] std::vector<PositionWaypoint> positionWaypoints(const model::Layer& layer);

struct BezierSegment {
    model::Keyframe startX;
    model::Keyframe startY;
    model::Keyframe endX;
    model::Keyframe endY;
};
// Consecutive waypoints whose first X keyframe eases as a bezier.
[[nodiscard]] std::vector<BezierSegment> bezierSegments(const model::Layer& layer);

// The easing of the first positionX keyframe within 0.05 s of `timeOffset`.
[[nodiscard]] std::optional<model::KeyframeEasing> waypointEasing(const model::Layer& layer, double timeOffset);
// What a double click on the waypoint sets: back to ease in/out from a bezier, else bezier.
[[nodiscard]] model::KeyframeEasing toggledWaypointEasing(const model::Layer& layer, double timeOffset);

// The stored x and y a waypoint drag writes: the handle's start point moved
// by `translation`, less half the layer's size at the waypoint's time, kept
// on the canvas.
[[nodiscard]] QPointF draggedWaypointPosition(const model::Layer& layer, double timeOffset, QPointF startPoint,
                                              QPointF translation, QSizeF canvas);

struct TangentHandles {
    QPointF start;   // S: the first waypoint's centre
    QPointF end;     // E: the second waypoint's centre
    QPointF out;     // O: the first waypoint's leaving handle
    QPointF in;      // I: the second waypoint's entering handle
};
[[nodiscard]] TangentHandles tangentHandles(const model::Layer& layer, const BezierSegment& segment, QSizeF canvas);

enum class TangentEnd { out, in };
// The tangents (dv of X and Y; dt brought into 0...1) after the handle that
// stood at `handleStart` when the drag began moved by `translation`.
struct DraggedTangents {
    model::KeyframeTangent x;
    model::KeyframeTangent y;
};
[[nodiscard]] DraggedTangents draggedTangents(const model::Layer& layer, const BezierSegment& segment, TangentEnd end,
                                              QPointF handleStart, QPointF translation, QSizeF canvas);

}  // namespace tv::ui::canvas
