#pragma once
// The compositor timeline's geometry rules as plain functions: points and
// seconds at a zoom, zoom to fit, and snapping a time, a moved clip or a
// trimmed end to the nearest edit point (0, the playhead, the markers, the
// clip edges). Any thread; they read only what they are given and walk the
// layers in place.

#include <QSet>
#include <QUuid>

#include <optional>

namespace tv::model {
struct CompositionTimeline;
struct Layer;
}  // namespace tv::model

namespace tv::compositor {

inline constexpr double kMinPixelsPerSecond = 1.0;
inline constexpr double kMaxPixelsPerSecond = 400.0;
// Thresholds, in points of the timeline.
inline constexpr double kPlayheadSnapPoints = 12.0;  // playhead, drops, committed trim start
inline constexpr double kClipSnapPoints = 14.0;      // moved clips, trim ends
inline constexpr double kShortestClip = 0.1;          // seconds
// A source whose duration is unknown repeats after this many seconds.
inline constexpr double kUnknownSourceDuration = 3600.0;

// What every snap reads besides its own arguments.
struct SnapScene {
    const model::CompositionTimeline& timeline;
    double pixelsPerSecond = 30.0;
    double playhead = 0.0;  // seconds
    bool enabled = true;
};

// p points in seconds: the zoom is taken as at least 1 point per second.
[[nodiscard]] double pointsToSeconds(double points, double pixelsPerSecond);
// The zoom that shows `duration` seconds in `width` points, within 1...400;
// a duration under 1 s counts as 1 s.
[[nodiscard]] double zoomToFitPixelsPerSecond(double width, double duration);

// The nearest candidate strictly within the threshold, else `time`;
// `excluded` layer's edges are no candidates. Snapping off: `time`.
[[nodiscard]] double snapTime(const SnapScene& scene, const std::optional<QUuid>& excluded, double time,
                              double thresholdPoints);
// A clip of `length` seconds proposed at `start`: its start or its end
// snaps, the start never below 0. Snapping off: the start raised to 0.
[[nodiscard]] double snapMovedClip(const SnapScene& scene, const QSet<QUuid>& excluded, double start, double length,
                                   double thresholdPoints);
// The end of `layer` proposed at `end`: the candidates with the layer's own
// repeat boundaries (not for stills), never shorter than the shortest clip.
[[nodiscard]] double snapTrimOut(const SnapScene& scene, const model::Layer& layer, double end,
                                 double thresholdPoints);

}  // namespace tv::compositor
