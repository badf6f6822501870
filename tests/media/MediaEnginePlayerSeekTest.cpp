// Seeks and start times of a file through the player: the picture after a
// seek (or a prepare at a start time) is the frame on screen at the target,
// on constant- and variable-rate files (scripts/fixtures.d/seek.sh), and
// playing on from there shows every later frame once, in order, up to the
// end of the item. Ticks are manual and the host clock is the test's, so
// the frames shown do not depend on the machine's load.

#include "media/GreyFrameFixtures.h"
#include "media/MediaEnginePlayer.h"
#include "media/MediaPlayerHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tv::media::SampleTime;
using tv::media::VideoSample;
using tv::test::EndCounter;
using tv::test::PlayerHarness;
using tv::test::RecordingLayer;
using tv::test::waitUntil;
using tv::test::seekFixture;

const std::vector<double> kVariableRateTimes{0.0, 0.4, 0.8, 0.84, 0.88, 0.92, 1.3, 1.34, 1.9, 2.0};

std::vector<double> constantRateTimes(int frames, double interval)
{
    std::vector<double> times;
    for (int n = 0; n < frames; ++n)
        times.push_back(n * interval);
    return times;
}

enum class Reposition { seek, prepareAt };

struct SeekCase {
    const char* file;
    Reposition how;
    SampleTime target;
    std::vector<double> frameTimes;  // every frame of the file
    std::size_t firstFrame;          // index of the frame on screen at the target
    const char* what;
    friend void PrintTo(const SeekCase& c, std::ostream* os)
    {
        *os << c.file << (c.how == Reposition::seek ? " seek to " : " prepared at ") << c.target.value << "/"
            << c.target.timescale << " (" << c.what << ")";
    }
};

class MediaEnginePlayerSeekFrame : public testing::TestWithParam<SeekCase> {};

TEST_P(MediaEnginePlayerSeekFrame, ShowsTheFrameOnScreenAtTheTargetThenPlaysEveryLaterFrameOnce)
{
    const SeekCase& c = GetParam();
    tv::test::makeGpuDeviceBeforeHAPPlays(c.file);
    PlayerHarness h;
    auto player = h.makePlayer();
    EndCounter ends(*player);
    auto layer = std::make_shared<RecordingLayer>();
    player->addDisplayLayer(layer);

    std::size_t before = 0;  // layer samples from before the repositioning
    if (c.how == Reposition::seek) {
        player->prepare(seekFixture(c.file), std::nullopt, SampleTime{0, 1});
        ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame().has_value(); }));
        before = layer->samples().size();
        bool done = false;
        player->seek(c.target, [&](bool finished) { done = finished; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    } else {
        player->prepare(seekFixture(c.file), std::nullopt, c.target);
        ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame().has_value(); }));
    }
    const double expected = c.frameTimes[c.firstFrame];
    ASSERT_EQ(layer->samples().size(), before + 1);
    EXPECT_NEAR(layer->samples().back().presentationTime.seconds(), expected, 1e-6);
    EXPECT_NEAR(player->currentTime(), expected, 1e-6);  // the clock resumes from the frame's time

    // Play to the end in 10 ms ticks: no frame is ever late enough to drop.
    player->setRate(1.0F);
    const double end = c.frameTimes.back() - expected + 0.2;
    for (double host = 1.0; host <= 1.0 + end; host += 0.01)
        ASSERT_TRUE(h.tick(host));
    ASSERT_TRUE(waitUntil([&] { return ends.count == 1; }));
    EXPECT_EQ(player->statistics().framesDroppedLate, 0);

    // The first tick shows the held first frame again (the same sample);
    // after that every frame must be a new one.
    const std::vector<VideoSample> samples = layer->samples();
    std::vector<double> shown;
    for (std::size_t i = before; i < samples.size(); ++i) {
        if (i > before && samples[i].buffer == samples[i - 1].buffer)
            continue;
        shown.push_back(samples[i].presentationTime.seconds());
    }
    const std::vector<double> wanted(c.frameTimes.begin() + static_cast<std::ptrdiff_t>(c.firstFrame),
                                     c.frameTimes.end());
    ASSERT_EQ(shown.size(), wanted.size());
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_NEAR(shown[i], wanted[i], 1e-6) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Files, MediaEnginePlayerSeekFrame,
    testing::Values(
        // Regression: the frame at 0.4 s states a nominal 20 ms, so a start at 0.5 s showed 0.8 s.
        SeekCase{"vfr_h264.mkv", Reposition::seek, SampleTime{500, 1000}, kVariableRateTimes, 1,
                 "long after a frame's stated end"},
        SeekCase{"vfr_h264.mkv", Reposition::prepareAt, SampleTime{500, 1000}, kVariableRateTimes, 1,
                 "start long after a frame's stated end"},
        // Regression: 1.13 s became 1.15 s in the 1/20 s time base.
        SeekCase{"cfr20_mpeg4.avi", Reposition::seek, SampleTime{1130, 1000}, constantRateTimes(30, 0.05), 22,
                 "between two frames"},
        SeekCase{"cfr20_mpeg4.avi", Reposition::prepareAt, SampleTime{1130, 1000}, constantRateTimes(30, 0.05), 22,
                 "start between two frames"},
        SeekCase{"vfr_mpeg4.avi", Reposition::seek, SampleTime{1'299'999, 1'000'000}, kVariableRateTimes, 5,
                 "a microsecond before a frame after a gap"},
        SeekCase{"vfr_h264.mp4", Reposition::seek, SampleTime{840, 1000}, kVariableRateTimes, 3, "on a frame"},
        SeekCase{"vfr_hapq.mov", Reposition::seek, SampleTime{1600, 1000}, kVariableRateTimes, 7,
                 "between two frames far apart"},
        SeekCase{"ntsc_h264.mp4", Reposition::seek, SampleTime{7006, 30000}, constantRateTimes(30, 1001.0 / 30000.0),
                 6, "a time base tick before a frame"},
        SeekCase{"vfr_h264.mp4", Reposition::seek, SampleTime{5, 1}, kVariableRateTimes, 9, "beyond the last frame"}));

}  // namespace
