/*
 * Computes the timeline's ruler ticks and labels, content size, marquee rows, move row offsets,
 * trim proposals, clip bar measures, loop markers and waveform bars from plain numbers and a
 * layer. Every conversion from a double to an integer index goes through the saturating helpers,
 * so NaN becomes 0 and huge values clamp instead of overflowing the cast. Lists are built only for
 * the index range inside the requested span.
 */
#include "ui/compositor/timeline/TimelineRules.h"

#include "audio/AudioWaveformLoader.h"
#include "compositor/TimelineEdits.h"
#include "model/Layer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tv::ui::timeline {

namespace {

using model::MediaType;

constexpr double kMaxIndex = 9.0e18;  // below 2^63: indexes stay exact in 64 bits

// The latest time a composition keeps, with the room shown after it, fits
// the content at the smallest zoom (one point per second).
static_assert(compositor::kLatestTimelineTime * 1.25 <= kMaxContentWidth);

// One row of the ruler table: from `atLeast` points per second on, these minor and major tick
// intervals apply.
struct IntervalRow {
    double atLeast;
    RulerIntervals intervals;
};
// Ordered from the densest zoom down; rulerIntervals takes the first row the zoom reaches, e.g. 40
// points per second passes 150 and 70 and matches 30, giving ticks every 1 s and major ticks every
// 5 s.
constexpr IntervalRow kIntervalRows[] = {
    {150, {0.1, 0.5}}, {70, {0.2, 1}}, {30, {1, 5}}, {15, {2, 10}}, {6, {5, 30}}, {2, {15, 60}}, {0.5, {30, 120}},
};

// NaN maps to 0 and the value is clamped to ±kMaxIndex before the cast, since casting a double
// outside qint64's range is undefined behaviour.
qint64 saturatedIndex(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<qint64>(std::clamp(value, -kMaxIndex, kMaxIndex));
}

// Truncates toward zero and clamps to int's range before the cast for the same reason; NaN becomes
// row 0.
int saturatedRow(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(value), double(std::numeric_limits<int>::min()),
                                       double(std::numeric_limits<int>::max())));
}

}  // namespace

RulerIntervals rulerIntervals(double pixelsPerSecond)
{
    for (const IntervalRow& row : kIntervalRows) {
        if (pixelsPerSecond >= row.atLeast)
            return row.intervals;
    }
    // Below half a point per second: minor ticks every minute, major every five minutes.
    return {60, 300};
}

std::vector<double> tickTimes(double interval, double duration, double fromTime, double toTime)
{
    std::vector<double> times;
    if (!(interval > 0) || !std::isfinite(duration) || duration < 0 || std::isnan(fromTime) || std::isnan(toTime))
        return times;
    // The last index is bounded by both the duration and the span's end, e.g. interval 5, duration
    // 23, toTime 40 gives min(4, 8) = 4, so the last tick is at 20 s.
    const qint64 last = std::min(saturatedIndex(std::trunc(duration / interval)),
                                 saturatedIndex(std::floor(toTime / interval)));
    // Indexes never go below 0, so no tick lies before time 0.
    const qint64 first = std::max<qint64>(0, saturatedIndex(std::ceil(fromTime / interval)));
    if (last < first)
        return times;
    // The reserve is capped at 65536 entries so a huge span does not allocate ahead; the loop
    // still pushes every index in range.
    times.reserve(static_cast<size_t>(std::min<qint64>(last - first + 1, 1 << 16)));
    for (qint64 i = first; i <= last; ++i)
        times.push_back(static_cast<double>(i) * interval);
    return times;
}

QString rulerLabel(double time, double pixelsPerSecond)
{
    if (!std::isfinite(time))
        return QStringLiteral("--");
    const qint64 s = saturatedIndex(std::trunc(time));
    // From 3600 s on the label carries hours whatever the zoom, e.g. 3725 s gives 1:02:05.
    if (s >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                                 static_cast<long long>((s / 60) % 60), static_cast<long long>(s % 60));
    if (pixelsPerSecond >= 80) {
        // Tenths are truncated, not rounded: 12.96 s at 80 points per second shows 00:12.9.
        const int tenths = static_cast<int>(std::trunc((time - std::trunc(time)) * 10.0));
        return QString::asprintf("%02lld:%02lld.%d", static_cast<long long>(s / 60), static_cast<long long>(s % 60),
                                 tenths);
    }
    return QString::asprintf("%02lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
}

double displayedDuration(double compositionDuration)
{
    // Shorter or non-finite durations count as 30 s; the room after is a quarter, at least 30 s,
    // e.g. 200 s shows 250 s and 60 s shows 90 s.
    const double d = std::isfinite(compositionDuration) ? std::max(compositionDuration, 30.0) : 30.0;
    return d + std::max(0.25 * d, 30.0);
}

double timelineContentWidth(double displayed, double pixelsPerSecond)
{
    const double width = displayed * pixelsPerSecond;
    // A NaN width, from a NaN duration or zoom, falls back to the minimum instead of reaching
    // clamp.
    if (std::isnan(width))
        return kMinContentWidth;
    return std::clamp(width, kMinContentWidth, kMaxContentWidth);
}

std::optional<MarqueeSelection> marqueeSelection(QPointF start, QPointF current, double rowPitch,
                                                 double pixelsPerSecond)
{
    // Rows are counted from the bottom of the ruler, e.g. y 100 at pitch 40 is row trunc(68 / 40)
    // = 1; a non-positive pitch or zoom gives no selection.
    if (start.y() < kRulerHeight || !(rowPitch > 0) || !(pixelsPerSecond > 0))
        return std::nullopt;
    MarqueeSelection selection;
    selection.firstRow = saturatedRow((std::min(start.y(), current.y()) - kRulerHeight) / rowPitch);
    selection.lastRow = saturatedRow((std::max(start.y(), current.y()) - kRulerHeight) / rowPitch);
    // Start and end are ordered left to right whichever way the drag went.
    selection.startTime = std::min(start.x(), current.x()) / pixelsPerSecond;
    selection.endTime = std::max(start.x(), current.x()) / pixelsPerSecond;
    return selection;
}

QRectF marqueeRect(QPointF start, QPointF current)
{
    const double left = std::min(start.x(), current.x());
    const double top = std::min(start.y(), current.y());
    // Width and height stay at least 1, so a press without travel still gives a drawable
    // rectangle.
    return {left, top, std::max(std::abs(current.x() - start.x()), 1.0),
            std::max(std::abs(current.y() - start.y()), 1.0)};
}

qint64 moveRowOffset(double dy, double baseLaneHeight)
{
    // The pitch is the lane plus a one-point divider, at least 24 points, e.g. dy 70 with lanes 40
    // high gives round(70 / 41) = 2 rows.
    return saturatedIndex(std::round(dy / std::max(baseLaneHeight + 1.0, 24.0)));
}

double availableMediaDuration(const model::Layer& layer)
{
    // A still offers a fixed hour; other media offer their duration (an hour when unknown) less
    // the in-point, never less than the shortest clip.
    if (layer.source.mediaType == MediaType::image)
        return kStillImageLength;
    return std::max(layer.source.duration.value_or(kStillImageLength) - layer.source.inPoint, kShortestClip);
}

double trimInProposal(const model::Layer& layer, double offsetPoints, double pixelsPerSecond)
{
    const double d = offsetPoints / std::max(pixelsPerSecond, 1.0);
    double start = 0;
    // Stills and looping clips may start anywhere up to the shortest clip before the end; other
    // media are bounded by the room before the end and by the in-point, e.g. in 10, out 20,
    // in-point 2, dragging −300 points at 100 pps gives 10 + max(min(9.9, −3), −2) = 8.
    if (layer.source.mediaType == MediaType::image || layer.isLooping) {
        start = std::min(layer.timelineOut - kShortestClip, layer.timelineIn + d);
    } else {
        const double room = std::max(layer.timelineOut - layer.timelineIn - kShortestClip, 0.0);
        start = layer.timelineIn + std::max(std::min(room, d), -layer.source.inPoint);
    }
    // A NaN start becomes 0, and no start lies before time 0.
    return std::isnan(start) ? 0.0 : std::max(start, 0.0);
}

double trimOutProposal(const model::Layer& layer, double offsetPoints, double pixelsPerSecond)
{
    // The end stays at least the shortest clip after the start; the zoom is taken as at least one
    // point per second.
    return std::max(layer.timelineIn + kShortestClip, layer.timelineOut + offsetPoints / std::max(pixelsPerSecond, 1.0));
}

double clipBarWidth(double shownIn, double shownOut, double pixelsPerSecond)
{
    const double width = (shownOut - shownIn) * pixelsPerSecond;
    // NaN gives the minimum width; any other width is clamped between 36 points and
    // kMaxContentWidth.
    return std::isnan(width) ? kMinClipBarWidth : std::clamp(width, kMinClipBarWidth, kMaxContentWidth);
}

std::vector<double> loopMarkerXs(const model::Layer& layer, double shownIn, double shownOut, double pixelsPerSecond)
{
    std::vector<double> xs;
    const double shown = shownOut - shownIn;
    const double available = availableMediaDuration(layer);
    // Only non-image media whose shown span exceeds what the source offers get markers.
    if (layer.source.mediaType == MediaType::image || !(available < shown))
        return xs;
    // One marker per full repeat, at most kMaxLoopMarkers, e.g. 25 s shown of 10 s media gives 2
    // repeats, at 10 × pps and 20 × pps.
    const qint64 repeats = std::min<qint64>(saturatedIndex(std::floor(shown / available)), kMaxLoopMarkers);
    const double w = shown * pixelsPerSecond;
    for (qint64 k = 1; k <= repeats; ++k) {
        const double x = static_cast<double>(k) * available * pixelsPerSecond;
        // On a bar at least 36 points wide, markers within 6 points of its right end are dropped;
        // on a narrower bar only markers under 30 points remain.
        if (w >= kMinClipBarWidth ? x < w - 6.0 : x < 30.0)
            xs.push_back(x);
    }
    return xs;
}

QString clipLengthBadge(double shownIn, double shownOut)
{
    const double length = shownOut - shownIn;
    if (std::isnan(length))
        return QStringLiteral("--");
    return readout(std::max(length, kShortestClip), "%.1fs");
}

QString clipCountText(qint64 count)
{
    return QStringLiteral("%1 clips").arg(count);
}

QString readout(double value, const char* format)
{
    if (!std::isfinite(value))
        return QStringLiteral("--");
    return QString::asprintf(format, value);
}

qint64 waveformBarCount(double width, double height)
{
    if (!(width > 0) || !(height > 0))
        return 0;
    // One bar per 3.5 points and at least one for any positive strip, e.g. a 100-point strip has
    // floor(100 / 3.5) = 28 bars.
    return std::max<qint64>(1, saturatedIndex(std::floor(width / kWaveformBarPitch)));
}

std::vector<QRectF> waveformBars(const std::vector<float>& values, int seed, double width, double height,
                                 double fromX, double toX)
{
    std::vector<QRectF> bars;
    const qint64 n = waveformBarCount(width, height);
    if (n == 0 || std::isnan(fromX) || std::isnan(toX))
        return bars;
    // Only bars whose left edge lies within fromX…toX and within the strip's count are built.
    const qint64 first = std::max<qint64>(0, saturatedIndex(std::ceil(fromX / kWaveformBarPitch)));
    const qint64 last = std::min(n - 1, saturatedIndex(std::floor(toX / kWaveformBarPitch)));
    if (last < first)
        return bars;
    // Bars grow both ways from the middle, up to half the height less 6 points (at least 3); each
    // half is at least 2.5 points, so a zero value still draws a 5-point bar.
    const double halfMax = std::max((height - 6.0) * 0.5, 3.0);
    const double mid = height * 0.5;
    const auto m = static_cast<qint64>(values.size());
    bars.reserve(static_cast<size_t>(last - first + 1));
    for (qint64 i = first; i <= last; ++i) {
        float value = 0;
        if (m > 0) {
            // Loaded values are sampled by position, bar i of n reading value floor(i / n × m),
            // e.g. bar 10 of 28 over 100 values reads value 35.
            const auto k = std::min(m - 1, saturatedIndex(std::floor(double(i) / double(n) * double(m))));
            value = values[static_cast<size_t>(k)];
        } else {
            // The synthetic envelope has one value per bar.
            value = audio::AudioWaveformLoader::syntheticEnvelopeValue(i, n, seed);
        }
        const double a = std::max(halfMax * value, 2.5);
        bars.emplace_back(double(i) * kWaveformBarPitch, mid - a, kWaveformBarWidth, 2 * a);
    }
    return bars;
}

}  // namespace tv::ui::timeline
