/*
 * Turns a layer's animated position and scale into canvas points for drawing its motion path, and
 * turns handle drags back into stored unit values. Position and scale are stored as fractions of
 * the canvas, so a centre is the canvas side times (position plus half the scale), and the drag
 * functions invert that same formula. positionWaypoints pairs X and Y keyframes by time.
 * bezierSegments builds on those pairs, and tangentHandles and draggedTangents read and write the
 * tangents of one such segment. Each function reads only the layer and values it is given.
 */
#include "ui/compositor/canvas/MotionPathRules.h"

#include <algorithm>
#include <cmath>

namespace tv::ui::canvas {

namespace {

using P = model::KeyframeProperty;

// Sets a floor of 1 on a divisor, so a canvas side of 0 or 0.4 divides by 1 instead.
double side(double length) { return std::max(length, 1.0); }

// NaN or infinity becomes 0 instead of spreading. Finite values are pinned to 0...1, so 1.3 gives
// 1 and -0.2 gives 0.
double clampedUnit(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

// Returns the earliest match in vector order within the tolerance, not the closest one. With Y
// keys at 1.00 and 1.04 and an X key at 1.03, the key at 1.00 wins. The pointer points into
// `keyframes` and is valid only while that vector lives.
const model::Keyframe* firstNear(const std::vector<model::Keyframe>& keyframes, double timeOffset)
{
    for (const model::Keyframe& keyframe : keyframes) {
        if (std::abs(keyframe.timeOffset - timeOffset) <= kWaypointTolerance)
            return &keyframe;
    }
    return nullptr;
}

// Scale values are read as the layer's width and height in canvas fractions. They give the
// half-size offset that moves a stored top-left position to the centre.
QSizeF sizeAt(const model::Layer& layer, double time)
{
    return QSizeF(layer.animatedValue(P::scaleX, time), layer.animatedValue(P::scaleY, time));
}

}  // namespace

QPointF layerCentre(const model::Layer& layer, double time, QSizeF canvas)
{
    // Example: on a 1920-wide canvas, positionX 0.25 and scaleX 0.5 give x = 1920 * (0.25 + 0.25)
    // = 960.
    const QSizeF size = sizeAt(layer, time);
    return QPointF(canvas.width() * (layer.animatedValue(P::positionX, time) + 0.5 * size.width()),
                   canvas.height() * (layer.animatedValue(P::positionY, time) + 0.5 * size.height()));
}

double pathDuration(const model::Layer& layer)
{
    const double length = layer.timelineOut - layer.timelineIn;
    // A reversed or zero-length clip also gets the 0.1 floor through std::max.
    return std::isfinite(length) ? std::max(length, 0.1) : 0.1;
}

std::vector<QPointF> pathSamples(const model::Layer& layer, QSizeF canvas)
{
    const double d = pathDuration(layer);
    std::vector<QPointF> samples;
    samples.reserve(kPathSampleCount);
    for (int i = 0; i < kPathSampleCount; ++i)
        samples.push_back(layerCentre(layer, layer.timelineIn + i * d / (kPathSampleCount - 1), canvas));
    return samples;
}

std::vector<QPointF> tickDots(const model::Layer& layer, QSizeF canvas)
{
    const double d = pathDuration(layer);
    // Limited before the conversion, so a clip of any length makes at most 41.
    const int n = static_cast<int>(std::min(std::floor(d * 4), static_cast<double>(kMaxTickIntervals)));
    std::vector<QPointF> dots;
    // A clip under 0.25 s floors to 0 intervals and gets no dots. Otherwise n intervals give n + 1
    // dots, both ends included. For example, d = 2.3 gives floor(9.2) = 9 intervals and 10 dots.
    if (n < 1)
        return dots;
    dots.reserve(static_cast<std::size_t>(n) + 1);
    for (int k = 0; k <= n; ++k)
        dots.push_back(layerCentre(layer, layer.timelineIn + k * d / n, canvas));
    return dots;
}

std::vector<double> keyTimes(const model::Layer& layer)
{
    std::vector<double> times;
    times.reserve(layer.keyframes.size());
    for (const model::Keyframe& keyframe : layer.keyframes) {
        if (std::isfinite(keyframe.timeOffset))
            times.push_back(std::round(keyframe.timeOffset * 100.0) / 100.0);
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

std::vector<PositionWaypoint> positionWaypoints(const model::Layer& layer)
{
    const std::vector<model::Keyframe> xs = layer.keyframesForProperty(P::positionX);
    const std::vector<model::Keyframe> ys = layer.keyframesForProperty(P::positionY);
    std::vector<PositionWaypoint> waypoints;
    // Each X key searches all Y keys, so one Y key can partner several X keys that lie within the
    // tolerance of it.
    for (const model::Keyframe& x : xs) {
        if (const model::Keyframe* y = firstNear(ys, x.timeOffset))
            waypoints.push_back(PositionWaypoint{x, *y});
    }
    return waypoints;
}

std::vector<BezierSegment> bezierSegments(const model::Layer& layer)
{
    const std::vector<PositionWaypoint> waypoints = positionWaypoints(layer);
    std::vector<BezierSegment> segments;
    // Written as j + 1 < size, the loop runs zero times for zero or one waypoint without unsigned
    // wrap. Only the starting waypoint's X easing decides; the Y easing is not read.
    for (std::size_t j = 0; j + 1 < waypoints.size(); ++j) {
        if (waypoints[j].x.easing == model::KeyframeEasing::bezier)
            segments.push_back(BezierSegment{waypoints[j].x, waypoints[j].y, waypoints[j + 1].x, waypoints[j + 1].y});
    }
    return segments;
}

std::optional<model::KeyframeEasing> waypointEasing(const model::Layer& layer, double timeOffset)
{
    const std::vector<model::Keyframe> xs = layer.keyframesForProperty(P::positionX);
    if (const model::Keyframe* x = firstNear(xs, timeOffset))
        return x->easing;
    return std::nullopt;
}

model::KeyframeEasing toggledWaypointEasing(const model::Layer& layer, double timeOffset)
{
    // A missing waypoint (nullopt) compares unequal to bezier, so it also yields bezier.
    return waypointEasing(layer, timeOffset) == model::KeyframeEasing::bezier ? model::KeyframeEasing::easeInOut
                                                                              : model::KeyframeEasing::bezier;
}

QPointF draggedWaypointPosition(const model::Layer& layer, double timeOffset, QPointF startPoint, QPointF translation,
                                QSizeF canvas)
{
    // timeOffset is relative to the clip, so the size is read at timelineIn plus the offset.
    // Example: canvas 1000 wide, moved x 600, scaleX 0.2 gives 0.6 - 0.1 = 0.5.
    const QSizeF size = sizeAt(layer, layer.timelineIn + timeOffset);
    const QPointF moved = startPoint + translation;
    return QPointF(clampedUnit(moved.x() / side(canvas.width()) - 0.5 * size.width()),
                   clampedUnit(moved.y() / side(canvas.height()) - 0.5 * size.height()));
}

TangentHandles tangentHandles(const model::Layer& layer, const BezierSegment& segment, QSizeF canvas)
{
    const double W = canvas.width();
    const double H = canvas.height();
    // The handles use the stored keyframe values, not animatedValue, so they sit on the keys
    // themselves. Out adds the start key's outTangent.dv, while in subtracts the end key's
    // inTangent.dv.
    const QSizeF s = sizeAt(layer, layer.timelineIn + segment.startX.timeOffset);
    const QSizeF e = sizeAt(layer, layer.timelineIn + segment.endX.timeOffset);
    TangentHandles handles;
    handles.start = QPointF(W * (segment.startX.value + 0.5 * s.width()), H * (segment.startY.value + 0.5 * s.height()));
    handles.end = QPointF(W * (segment.endX.value + 0.5 * e.width()), H * (segment.endY.value + 0.5 * e.height()));
    handles.out = QPointF(W * (segment.startX.value + segment.startX.outTangent.dv + 0.5 * s.width()),
                          H * (segment.startY.value + segment.startY.outTangent.dv + 0.5 * s.height()));
    handles.in = QPointF(W * (segment.endX.value - segment.endX.inTangent.dv + 0.5 * e.width()),
                         H * (segment.endY.value - segment.endY.inTangent.dv + 0.5 * e.height()));
    return handles;
}

DraggedTangents draggedTangents(const model::Layer& layer, const BezierSegment& segment, TangentEnd end,
                                QPointF handleStart, QPointF translation, QSizeF canvas)
{
    const double DW = side(canvas.width());
    const double DH = side(canvas.height());
    const QPointF moved = handleStart + translation;
    // Each branch inverts tangentHandles for its handle. Example for out: canvas 1000,
    // startX.value 0.2, scaleX 0.2, moved x 450 gives 0.45 - 0.1 - 0.2 = 0.15. dt is taken from
    // the keyframe and only clamped; dv is left unclamped.
    if (end == TangentEnd::out) {
        const QSizeF s = sizeAt(layer, layer.timelineIn + segment.startX.timeOffset);
        return DraggedTangents{
            {clampedUnit(segment.startX.outTangent.dt), moved.x() / DW - 0.5 * s.width() - segment.startX.value},
            {clampedUnit(segment.startY.outTangent.dt), moved.y() / DH - 0.5 * s.height() - segment.startY.value}};
    }
    const QSizeF e = sizeAt(layer, layer.timelineIn + segment.endX.timeOffset);
    return DraggedTangents{
        {clampedUnit(segment.endX.inTangent.dt), segment.endX.value + 0.5 * e.width() - moved.x() / DW},
        {clampedUnit(segment.endY.inTangent.dt), segment.endY.value + 0.5 * e.height() - moved.y() / DH}};
}

}  // namespace tv::ui::canvas
