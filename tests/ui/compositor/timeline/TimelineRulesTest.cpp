// The compositor timeline's rules: ruler intervals and labels, tick spans,
// content size, marquee rows, row offsets of moved clips, clip bar edges,
// loop markers and waveform bars, including compositions far longer than
// any screen.

#include "audio/AudioWaveformLoader.h"
#include "model/Layer.h"
#include "ui/compositor/timeline/TimelineRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tv::ui::timeline {
namespace {

TEST(TimelineRulerRules, IntervalsFollowTheFirstThresholdTheZoomReaches)
{
    const struct {
        double pps;
        double minor;
        double major;
    } cases[] = {{400, 0.1, 0.5}, {150, 0.1, 0.5}, {149.9, 0.2, 1}, {70, 0.2, 1}, {69.9, 1, 5}, {30, 1, 5},
                 {15, 2, 10},     {6, 5, 30},      {2, 15, 60},     {0.5, 30, 120}, {0.49, 60, 300}};
    for (const auto& c : cases) {
        const RulerIntervals intervals = rulerIntervals(c.pps);
        EXPECT_EQ(intervals.minor, c.minor) << c.pps;
        EXPECT_EQ(intervals.major, c.major) << c.pps;
    }
}

TEST(TimelineRulerRules, LabelsReadMinutesTenthsAndHours)
{
    const struct {
        double time;
        double pps;
        const char* label;
    } cases[] = {
        {75.5, 100, "01:15.5"},  {90, 40, "01:30"},           {3725, 30, "1:02:05"},  {0, 30, "00:00"},
        {0, 80, "00:00.0"},      {7, 75, "00:07"},            {7.5, 150, "00:07.5"},  {3600, 400, "1:00:00"},
        {36000, 1, "10:00:00"},  {2147483648.0, 1, "596523:14:08"},  // past 2^31 s the hours do not wrap
        {1e15, 1, "277777777777:46:40"},
        {std::numeric_limits<double>::quiet_NaN(), 30, "--"},   {std::numeric_limits<double>::infinity(), 30, "--"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rulerLabel(c.time, c.pps).toStdString(), c.label) << c.time;
}

TEST(TimelineRulerRules, TicksCoverTheAskedSpanOnly)
{
    // Duration 0: one tick at 0.
    EXPECT_EQ(tickTimes(0.5, 0, -10, 10), std::vector<double>{0.0});
    // The whole of a short ruler.
    EXPECT_EQ(tickTimes(5, 12, 0, 100), (std::vector<double>{0, 5, 10}));
    // A 10^9 s composition at the finest interval: ten seconds on screen
    // give a hundred and one ticks, not ten billion.
    const std::vector<double> ticks = tickTimes(0.1, 1e9, 5e8, 5e8 + 10);
    ASSERT_EQ(ticks.size(), 101U);
    EXPECT_DOUBLE_EQ(ticks.front(), 5e8);
    EXPECT_DOUBLE_EQ(ticks.back(), 5e8 + 10);
    EXPECT_TRUE(tickTimes(0.1, std::numeric_limits<double>::infinity(), 0, 10).empty());
}

TEST(TimelineContentRules, WidthHasAFloorAndAScrollBarsCeiling)
{
    EXPECT_EQ(displayedDuration(10), 60);
    EXPECT_EQ(displayedDuration(200), 250);
    EXPECT_EQ(timelineContentWidth(60, 30), 1800);
    EXPECT_EQ(timelineContentWidth(60, 1), 1200);
    EXPECT_EQ(timelineContentWidth(displayedDuration(1e9), 400), 2147483647.0);
}

TEST(TimelineContentRules, MarqueeCountsRowsAtTheBasePitch)
{
    const std::optional<MarqueeSelection> s = marqueeSelection({100, 40}, {400, 150}, 69, 50);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->firstRow, 0);
    EXPECT_EQ(s->lastRow, 1);
    EXPECT_DOUBLE_EQ(s->startTime, 2);
    EXPECT_DOUBLE_EQ(s->endTime, 8);
    EXPECT_EQ(marqueeSelection({100, 40}, {100, 0}, 69, 50)->firstRow, 0);
    EXPECT_EQ(marqueeSelection({100, 40}, {100, -50}, 69, 50)->firstRow, -1);
    EXPECT_FALSE(marqueeSelection({100, 31}, {100, 300}, 69, 50));
}

TEST(TimelineContentRules, MovedClipsChangeRowsAtHalfAPitch)
{
    const struct {
        double dy;
        qint64 rows;
    } cases[] = {{34, 0}, {34.5, 1}, {35, 1}, {-35, -1}, {-34, 0}, {140, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(moveRowOffset(c.dy, 68), c.rows) << c.dy;
}

model::Layer clipOf(model::MediaType type, double in, double out, double sourceDuration)
{
    model::Layer layer;
    layer.source.mediaType = type;
    layer.source.duration = sourceDuration;
    layer.timelineIn = in;
    layer.timelineOut = out;
    return layer;
}

TEST(TimelineClipRules, BarsHaveAMinimumWidthAndTrimsStayInsideTheMedia)
{
    EXPECT_EQ(clipBarWidth(0, 0.5, 30), 36);
    const model::Layer video = clipOf(model::MediaType::video, 10, 15, 5);
    EXPECT_DOUBLE_EQ(trimInProposal(video, -300, 30), 10);  // no media before the in-point
    EXPECT_DOUBLE_EQ(trimInProposal(video, 3000, 30), 14.9);
    EXPECT_DOUBLE_EQ(trimOutProposal(video, -3000, 30), 10.1);
    const model::Layer still = clipOf(model::MediaType::image, 10, 15, 5);
    EXPECT_DOUBLE_EQ(trimInProposal(still, -90, 30), 7);
    EXPECT_EQ(clipLengthBadge(3, 3.01).toStdString(), "0.1s");
    EXPECT_EQ(clipLengthBadge(0, std::numeric_limits<double>::quiet_NaN()).toStdString(), "--");
}

TEST(TimelineClipRules, LoopMarkersStopAtSixtyAndKeepClearOfTheEnd)
{
    const model::Layer many = clipOf(model::MediaType::video, 0, 1000, 1);
    EXPECT_EQ(loopMarkerXs(many, 0, 1000, 30).size(), 60U);
    // 2 s of 1 s media at 30 points: the marker at 60 lies within 6 points of the end.
    const model::Layer twice = clipOf(model::MediaType::video, 0, 2, 1);
    EXPECT_EQ(loopMarkerXs(twice, 0, 2, 30), std::vector<double>{30});
    const model::Layer still = clipOf(model::MediaType::image, 0, 10000, 1);
    EXPECT_TRUE(loopMarkerXs(still, 0, 10000, 30).empty());
}

TEST(TimelineWaveformRules, BarsFollowTheValuesAndTheStripsSize)
{
    EXPECT_EQ(waveformBarCount(3, 10), 1);
    EXPECT_EQ(waveformBarCount(7, 10), 2);
    EXPECT_EQ(waveformBarCount(0, 10), 0);
    // Height 8: every bar is between 5 and 6 points tall.
    for (const QRectF& bar : waveformBars({0.0F, 0.5F, 1.0F}, 1, 35, 8, 0, 35)) {
        EXPECT_GE(bar.height(), 5.0);
        EXPECT_LE(bar.height(), 6.0);
    }
    // 160 values over 50 bars: bar i shows value floor(i × 3.2).
    std::vector<float> values(160);
    for (int i = 0; i < 160; ++i)
        values[static_cast<size_t>(i)] = static_cast<float>(i) / 160.0F;
    const std::vector<QRectF> bars = waveformBars(values, 1, 175, 106, 0, 175);
    ASSERT_EQ(bars.size(), 50U);
    for (size_t i = 0; i < bars.size(); ++i) {
        const double expected = std::max(50.0 * values[static_cast<size_t>(std::floor(double(i) * 3.2))], 2.5);
        EXPECT_NEAR(bars[i].height() / 2, expected, 1e-4) << i;
        EXPECT_DOUBLE_EQ(bars[i].x(), double(i) * 3.5);
    }
}

TEST(TimelineWaveformRules, AStripOfBillionsOfPointsDrawsOnlyWhatShows)
{
    // A 10^7 s clip at 400 points per second, the placeholder pattern.
    const double width = 4e9;
    const std::vector<QRectF> bars = waveformBars({}, 7, width, 58, 2e9, 2e9 + 700);
    ASSERT_EQ(bars.size(), 200U);
    // Each bar is the value the whole envelope has at its index.
    const qint64 n = waveformBarCount(width, 58);
    const qint64 first = static_cast<qint64>(std::ceil(2e9 / 3.5));
    EXPECT_DOUBLE_EQ(bars.front().x(), double(first) * 3.5);
    const double value = audio::AudioWaveformLoader::syntheticEnvelopeValue(first, n, 7);
    EXPECT_NEAR(bars.front().height() / 2, std::max(26.0 * value, 2.5), 1e-4);
    // A short strip agrees with the whole envelope.
    const std::vector<float> whole = audio::AudioWaveformLoader::syntheticEnvelope(10, 7);
    const std::vector<QRectF> shortBars = waveformBars({}, 7, 35, 58, 0, 35);
    ASSERT_EQ(shortBars.size(), 10U);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_NEAR(shortBars[i].height() / 2, std::max(26.0 * whole[i], 2.5), 1e-4);
}

}  // namespace
}  // namespace tv::ui::timeline
