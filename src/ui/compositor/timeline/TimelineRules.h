#pragma once
// The compositor timeline's rules as plain functions: the ruler's ticks and
// labels, the content size, the marquee's rows, a moved clip's row offset,
// the clip bar's shown edges, width and loop markers, and the waveform
// strip's bars. Every list is made for a span of points, so a composition
// of any length costs only what is on screen. Pure; any thread.

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tv::model {
struct Layer;
}

namespace tv::ui::timeline {

// Fixed measures, points.
inline constexpr double kHeaderColumnWidth = 195.0;
inline constexpr double kRulerHeight = 32.0;
inline constexpr double kRowDivider = 1.0;
inline constexpr double kColumnDivider = 1.0;
inline constexpr double kBottomDropZoneMinHeight = 50.0;
inline constexpr double kMinContentWidth = 1200.0;
// A scroll bar's range: zooming out reaches what lies beyond.
inline constexpr double kMaxContentWidth = 2147483647.0;
inline constexpr double kClipTopInset = 5.0;
inline constexpr double kMinClipBarWidth = 36.0;
inline constexpr double kTrimHandleWidth = 16.0;
inline constexpr double kCurveLaneHeight = 52.0;
inline constexpr double kCurveLaneSpacing = 3.0;
inline constexpr double kShortestClip = 0.1;          // seconds
inline constexpr double kStillImageLength = 3600.0;   // seconds a still can play
inline constexpr int kMaxLoopMarkers = 60;
inline constexpr double kWaveformBarPitch = 3.5;
inline constexpr double kWaveformBarWidth = 2.0;
// Snap thresholds, points.
inline constexpr double kDropSnapPoints = 12.0;
inline constexpr double kMoveSnapPoints = 14.0;
inline constexpr double kTrimSnapPoints = 14.0;
// Pointer travel before a press becomes a drag, points.
inline constexpr double kMoveDragDistance = 3.0;
inline constexpr double kTrimDragDistance = 1.0;
inline constexpr double kMarqueeDragDistance = 4.0;

// ---- ruler ----
struct RulerIntervals {
    double minor = 0;  // seconds
    double major = 0;
};
[[nodiscard]] RulerIntervals rulerIntervals(double pixelsPerSecond);
// The tick times i × interval (0 ≤ i ≤ duration / interval) that lie within
// fromTime…toTime. Empty for intervals, durations or spans that are no numbers.
[[nodiscard]] std::vector<double> tickTimes(double interval, double duration, double fromTime, double toTime);
// "mm:ss", "mm:ss.t" at 80 points per second or more, "h:mm:ss" from an
// hour on; whole seconds counted in 64 bits; "--" for a time that is no number.
[[nodiscard]] QString rulerLabel(double time, double pixelsPerSecond);

// ---- content ----
// max(duration, 30) plus a quarter of it, at least 30 seconds more.
[[nodiscard]] double displayedDuration(double compositionDuration);
// The width of ruler and lanes: at least 1200, at most a scroll bar's range.
[[nodiscard]] double timelineContentWidth(double displayedDuration, double pixelsPerSecond);

// ---- marquee ----
struct MarqueeSelection {
    int firstRow = 0;
    int lastRow = 0;
    double startTime = 0;
    double endTime = 0;
};
// None when the drag began on the ruler. Rows counted at `rowPitch`
// (the base row plus its divider), truncated toward zero.
[[nodiscard]] std::optional<MarqueeSelection> marqueeSelection(QPointF start, QPointF current, double rowPitch,
                                                               double pixelsPerSecond);
// The marquee's rectangle, at least 1 × 1.
[[nodiscard]] QRectF marqueeRect(QPointF start, QPointF current);

// ---- moving clips ----
// Rows a clip moves for a vertical travel of `dy`: halves away from zero,
// at the base row pitch whatever lanes are open.
[[nodiscard]] qint64 moveRowOffset(double dy, double baseLaneHeight);

// ---- clip bar ----
// Media time the source offers after its in-point.
[[nodiscard]] double availableMediaDuration(const model::Layer& layer);
// The start a trim-in drag of `offsetPoints` proposes, before snapping.
[[nodiscard]] double trimInProposal(const model::Layer& layer, double offsetPoints, double pixelsPerSecond);
// The end a trim-out drag proposes, before snapping.
[[nodiscard]] double trimOutProposal(const model::Layer& layer, double offsetPoints, double pixelsPerSecond);
[[nodiscard]] double clipBarWidth(double shownIn, double shownOut, double pixelsPerSecond);
// x of each loop marker drawn on a bar (media repeats within the shown span).
[[nodiscard]] std::vector<double> loopMarkerXs(const model::Layer& layer, double shownIn, double shownOut,
                                               double pixelsPerSecond);
// "%.1fs" of max(out − in, 0.1); "--" for a length that is no number.
[[nodiscard]] QString clipLengthBadge(double shownIn, double shownOut);
// "<n> clips".
[[nodiscard]] QString clipCountText(qint64 count);
// The percent, degrees and seconds read-outs: "--" for no number.
[[nodiscard]] QString readout(double value, const char* format);

// ---- waveform strip ----
[[nodiscard]] qint64 waveformBarCount(double width, double height);
// The bars of a strip w × h whose left edge lies within fromX…toX, from
// `values` (loaded or cached), else from the synthetic envelope of `seed`.
[[nodiscard]] std::vector<QRectF> waveformBars(const std::vector<float>& values, int seed, double width,
                                               double height, double fromX, double toX);

}  // namespace tv::ui::timeline
