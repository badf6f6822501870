#pragma once
// The compositor timeline's track area as geometry: where the rows, clip
// bars, their trim handles and lane toggles, the marker flags and the bottom
// drop zone lie, and what lies under a point. A plain record laid out from
// the model plus pure functions over it, so the painter, the pointer's
// gestures, the menus and the drops hit-test through the same numbers, and
// tests without a widget. Pure; main thread (the marker flags are measured
// in a font).

#include "ui/compositor/timeline/TimelineRules.h"

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tv::compositor {
enum class UnfoldedCurveType;
}
namespace tv::model {
struct CompositionMarker;
struct CompositionTimeline;
struct Layer;
}  // namespace tv::model
namespace tv::ui {
class ClipCurveLane;
}

namespace tv::ui::timeline {

inline constexpr double kLanesLeft = kHeaderColumnWidth + kColumnDivider;  // viewport x of time 0 unscrolled
inline constexpr double kFlagFontPoints = 8.0;
inline constexpr int kCurveDotCount = 3;

// The part of a clip a point lies on.
enum class ClipPart { none, body, trimIn, trimOut, opacityDot, volumeDot, animationDot, curveLane };

// The clip under the pointer's gesture: drawn and hit where the gesture has it.
struct LiveClip {
    enum class Edit { none, move, trimIn, trimOut };
    std::optional<QUuid> layerID;  // while a gesture runs: its clip (null on none)
    Edit edit = Edit::none;
    double offsetX = 0;  // move: points the bar is carried by
    double offsetY = 0;
    double in = 0;   // trimIn: the start the trim proposes, snapped where snapping is on
    double out = 0;  // trimOut: the end
};

// Content coordinates: x = 0 at time 0, y = 0 at the ruler's top.
struct TimelineLayout {
    double pixelsPerSecond = 1;    // at least 1
    double displayedDuration = 0;  // seconds the ruler spans
    double contentWidth = 0;
    double contentHeight = 0;  // ruler and rows: the playhead's height
    double barHeight = 24;     // a clip bar's height
    std::vector<double> rowTops;     // content y of each track's row
    std::vector<double> rowHeights;  // each track's lane height
    double scrollX = 0;  // points
    double scrollY = 0;
    QSizeF viewport;  // the area's viewport, points
    QFont font;       // the area's: the marker flags are measured in it
    LiveClip live;
};

// The model's curve lanes open under each clip.
using OpenCurves = std::map<QUuid, std::set<compositor::UnfoldedCurveType>>;

// A curve lane open under a clip, its rectangle in content coordinates.
struct OpenCurveLane {
    ClipCurveLane* lane = nullptr;
    QRectF rect;
};

// Rows under the ruler, one per lane height with a divider after each, and
// the content sized for `compositionDuration` at the layout's zoom.
void layOutRows(TimelineLayout& layout, double compositionDuration, const std::vector<double>& laneHeights);
// A clip bar's height in a row of `baseLaneHeight`.
[[nodiscard]] double clipBarHeight(double baseLaneHeight);

[[nodiscard]] QPointF contentPoint(const TimelineLayout& layout, QPointF viewportPoint);
[[nodiscard]] QPointF viewportPoint(const TimelineLayout& layout, QPointF contentPoint);
// The content height for no such track.
[[nodiscard]] double rowTop(const TimelineLayout& layout, qsizetype track);
// The track's lane across the content; empty for no such track.
[[nodiscard]] QRectF laneRect(const TimelineLayout& layout, qsizetype track);
[[nodiscard]] std::optional<qsizetype> rowAt(const TimelineLayout& layout, double contentY);
// The bottom drop zone, viewport coordinates.
[[nodiscard]] QRectF bottomZoneRect(const TimelineLayout& layout);

// Where the parts of a clip bar lie, in the coordinates of `bar`.
struct ClipGeometry {
    QRectF bar;
    QRectF trimIn;
    QRectF trimOut;
    QRectF dots[kCurveDotCount];
    QRectF headThumb;
    QRectF title;
    std::optional<QRectF> tailThumb;
};
[[nodiscard]] ClipGeometry clipGeometry(const QRectF& bar, bool locked, bool tailThumbnail);
// Whether a bar this wide shows the last frame of its clip beside the first.
[[nodiscard]] bool showsTailThumbnail(const model::Layer& layer, double barWidth);
// The curve each lane toggle opens, top to bottom.
[[nodiscard]] compositor::UnfoldedCurveType curveDotType(int dot);
[[nodiscard]] bool curveAvailable(compositor::UnfoldedCurveType type, const model::Layer& layer);

// A layer's bar on its track's row, where a gesture on it has it; content coordinates.
[[nodiscard]] QRectF barRect(const TimelineLayout& layout, std::size_t track, const model::Layer& layer);
// Empty for no such layer.
[[nodiscard]] QRectF clipBarRect(const TimelineLayout& layout, const model::CompositionTimeline& timeline,
                                 const QUuid& layerID);
[[nodiscard]] qsizetype openLaneCount(const OpenCurves& open, const QUuid& layerID);
[[nodiscard]] ClipPart clipPartAt(const TimelineLayout& layout, const model::CompositionTimeline& timeline,
                                  const OpenCurves& open, QPointF viewportPoint, QUuid* layerID = nullptr);

// A marker's flag on the ruler, content coordinates.
[[nodiscard]] QRectF markerFlagRect(const TimelineLayout& layout, const model::CompositionMarker& marker);
[[nodiscard]] std::optional<QUuid> markerAt(const TimelineLayout& layout,
                                            const std::vector<model::CompositionMarker>& markers,
                                            QPointF viewportPoint);

}  // namespace tv::ui::timeline
