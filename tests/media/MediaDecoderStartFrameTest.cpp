// The first frame from a start time is the one on screen at that time: the
// latest frame at or before it, on constant- and variable-rate files of
// several containers (fixtures of scripts/fixtures.d/seek.sh, frames grey
// at luma 16 + 4 x their number), then every later frame once, in order.
// The audio begins with the sample at or before the start.

#include "media/MediaDecoder.h"

#include "GreyFrameFixtures.h"
#include "support/TestSupport.h"

#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tv::media {
namespace {

using test::frameNumber;
using test::seekFixture;

// The frame times of a fixture, in seconds, as seek.sh makes them.
std::vector<double> frameTimes(const std::string& file)
{
    if (file.rfind("vfr_", 0) == 0)
        return {0.0, 0.4, 0.8, 0.84, 0.88, 0.92, 1.3, 1.34, 1.9, 2.0};
    const double interval = file.rfind("cfr20", 0) == 0 ? 1.0 / 20.0
                            : file.rfind("cfr25", 0) == 0 ? 1.0 / 25.0
                                                           : 1001.0 / 30000.0;
    std::vector<double> times;
    for (int n = 0; n < 30; ++n)
        times.push_back(n * interval);
    return times;
}

SampleTime micros(std::int64_t us) { return SampleTime{us, 1'000'000}; }

struct MediaDecoderStartFrameStartCase {
    const char* file;
    SampleTime start;
    int firstFrame;  // number (and index) of the frame on screen at the start
    const char* what;
    friend void PrintTo(const MediaDecoderStartFrameStartCase& c, std::ostream* os)
    {
        *os << c.file << " from " << c.start.value << "/" << c.start.timescale << " (" << c.what << ")";
    }
};

// Reads the whole video from the start and checks it is the file's frames
// from `firstFrame` on, each once, with their own pixels and times.
void expectFramesFrom(MediaDecoder& decoder, const std::string& file, int firstFrame)
{
    const std::vector<double> times = frameTimes(file);
    std::vector<int> numbers;
    std::vector<double> shown;
    while (auto sample = decoder.nextVideoFrame()) {
        numbers.push_back(frameNumber(*sample));
        shown.push_back(sample->presentationTime.seconds());
    }
    std::vector<int> expectedNumbers;
    for (int n = firstFrame; n < static_cast<int>(times.size()); ++n)
        expectedNumbers.push_back(n);
    EXPECT_EQ(numbers, expectedNumbers);
    ASSERT_EQ(shown.size(), expectedNumbers.size());
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_NEAR(shown[i], times[static_cast<std::size_t>(firstFrame) + i], 1e-6) << "frame " << i;
    EXPECT_FALSE(decoder.isFailed());
}

class MediaDecoderStartFrame : public ::testing::TestWithParam<MediaDecoderStartFrameStartCase> {};

TEST_P(MediaDecoderStartFrame, FirstFrameIsTheOneOnScreenAtTheStartThenEveryLaterOneOnce)
{
    const MediaDecoderStartFrameStartCase& c = GetParam();
    auto decoder = MediaDecoder::open(seekFixture(c.file), c.start);
    ASSERT_TRUE(decoder);
    expectFramesFrom(*decoder, c.file, c.firstFrame);
}

// The same starts for every variable-rate file: frames at 0, 0.4, 0.8,
// 0.84, 0.88, 0.92, 1.3, 1.34, 1.9 and 2 s, each stating a duration of
// 10 or 20 ms.
std::vector<MediaDecoderStartFrameStartCase> variableRateCases()
{
    const std::vector<MediaDecoderStartFrameStartCase> starts{
        {"", SampleTime{0, 1}, 0, "at the beginning"},
        {"", SampleTime{-1, 1}, 0, "before the beginning"},
        {"", SampleTime{800, 1000}, 2, "on a frame"},
        {"", SampleTime{2, 1}, 9, "on the last frame"},
        // Regression: the frame at 0.4 s states it ends at 0.42 s, so the
        // start at 0.5 s showed the frame at 0.8 s.
        {"", SampleTime{500, 1000}, 1, "long after a frame's stated end"},
        {"", SampleTime{1600, 1000}, 7, "between two frames far apart"},
        {"", micros(839'999), 2, "a microsecond before a frame"},
        {"", micros(1'299'999), 5, "a microsecond before a frame after a gap"},
        {"", SampleTime{1'999'999'999, 1'000'000'000}, 8, "a nanosecond before the last frame"},
        {"", SampleTime{5, 1}, 9, "beyond the last frame"},
    };
    std::vector<MediaDecoderStartFrameStartCase> cases;
    for (const char* file : {"vfr_h264.mkv", "vfr_h264.mp4", "vfr_mpeg4.avi", "vfr_hapq.mov"}) {
        for (MediaDecoderStartFrameStartCase c : starts) {
            c.file = file;
            cases.push_back(c);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(VariableRate, MediaDecoderStartFrame, ::testing::ValuesIn(variableRateCases()));

INSTANTIATE_TEST_SUITE_P(
    ConstantRate, MediaDecoderStartFrame,
    ::testing::Values(
        // Regression: 1.13 s became tick 23 (1.15 s) of the 1/20 s time base,
        // and the frame at 1.1 s was skipped.
        MediaDecoderStartFrameStartCase{"cfr20_mpeg4.avi", SampleTime{1130, 1000}, 22, "between two frames"},
        MediaDecoderStartFrameStartCase{"cfr20_mpeg4.avi", SampleTime{1100, 1000}, 22, "on a frame"},
        MediaDecoderStartFrameStartCase{"cfr20_mpeg4.avi", micros(1'149'999), 22, "a microsecond before a frame"},
        MediaDecoderStartFrameStartCase{"cfr20_mpeg4.avi", SampleTime{1150, 1000}, 23, "on the next frame"},
        MediaDecoderStartFrameStartCase{"cfr20_mpeg4.avi", SampleTime{0, 1}, 0, "at the beginning"},
        MediaDecoderStartFrameStartCase{"cfr20_mpeg4.avi", SampleTime{9, 1}, 29, "beyond the last frame"},
        MediaDecoderStartFrameStartCase{"cfr25_h264.mkv", SampleTime{500, 1000}, 12, "between two frames"},
        MediaDecoderStartFrameStartCase{"cfr25_h264.mkv", SampleTime{520, 1000}, 13, "on a frame"},
        MediaDecoderStartFrameStartCase{"cfr25_h264.mkv", micros(519'999), 12, "a microsecond before a frame"},
        MediaDecoderStartFrameStartCase{"cfr25_h264.mkv", SampleTime{1, 1}, 25, "on a frame after a keyframe"},
        MediaDecoderStartFrameStartCase{"cfr25_h264.mkv", SampleTime{3, 1}, 29, "beyond the last frame"},
        // Frame 7 lies at 7007/30000 s = 0.2335666... s, on no microsecond.
        MediaDecoderStartFrameStartCase{"ntsc_h264.mp4", SampleTime{7007, 30000}, 7, "on a frame"},
        MediaDecoderStartFrameStartCase{"ntsc_h264.mp4", SampleTime{7006, 30000}, 6, "a time base tick before a frame"},
        MediaDecoderStartFrameStartCase{"ntsc_h264.mp4", SampleTime{233'566'667, 1'000'000'000}, 7, "a third of a nanosecond after a frame"},
        MediaDecoderStartFrameStartCase{"ntsc_h264.mp4", SampleTime{233'566'666, 1'000'000'000}, 6, "two thirds of a nanosecond before"},
        MediaDecoderStartFrameStartCase{"ntsc_h264.mp4", SampleTime{2, 1}, 29, "beyond the last frame"}));

// A start in seconds as a double is read to the nearest microsecond: 0.84
// is stored a little below 0.84 but still shows the frame at 0.84 s.
struct SecondsCase {
    const char* file;
    double start;
    int firstFrame;
    friend void PrintTo(const SecondsCase& c, std::ostream* os) { *os << c.file << " from " << c.start << " s"; }
};

class MediaDecoderStartSeconds : public ::testing::TestWithParam<SecondsCase> {};

TEST_P(MediaDecoderStartSeconds, StartInSecondsIsReadToTheMicrosecond)
{
    const SecondsCase& c = GetParam();
    auto decoder = MediaDecoder::open(seekFixture(c.file), c.start);
    ASSERT_TRUE(decoder);
    expectFramesFrom(*decoder, c.file, c.firstFrame);
}

INSTANTIATE_TEST_SUITE_P(Files, MediaDecoderStartSeconds,
                         ::testing::Values(SecondsCase{"vfr_h264.mkv", 0.84, 3}, SecondsCase{"vfr_h264.mkv", 0.5, 1},
                                           SecondsCase{"cfr20_mpeg4.avi", 1.13, 22},
                                           SecondsCase{"ntsc_h264.mp4", 0.233567, 7},
                                           SecondsCase{"ntsc_h264.mp4", 0.233566, 6}));

// ---- audio ----

// The ramp fixtures hold sample n as n / 192000 (0.5 s at 48 kHz).
constexpr int kRampRate = 48000;
constexpr std::int64_t kRampSamples = 24000;

std::int64_t rampIndex(float value) { return std::llround(static_cast<double>(value) * 4.0 * kRampRate); }

struct AudioStartCase {
    const char* file;
    SampleTime start;
    std::int64_t firstSample;
    const char* what;
    friend void PrintTo(const AudioStartCase& c, std::ostream* os)
    {
        *os << c.file << " from " << c.start.value << "/" << c.start.timescale << " (" << c.what << ")";
    }
};

class MediaDecoderAudioStart : public ::testing::TestWithParam<AudioStartCase> {};

TEST_P(MediaDecoderAudioStart, AudioBeginsWithTheSampleAtOrBeforeTheStartAndLosesNoneAfterIt)
{
    const AudioStartCase& c = GetParam();
    auto decoder = MediaDecoder::open(seekFixture(c.file), c.start);
    ASSERT_TRUE(decoder);
    std::int64_t expected = c.firstSample;
    std::int64_t mismatches = 0;
    std::int64_t firstMismatch = -1;
    while (auto buffer = decoder->nextAudioBuffer()) {
        ASSERT_EQ(buffer->channels.size(), 2U);
        for (const float value : buffer->channels[0]) {
            if (rampIndex(value) != expected && mismatches++ == 0)
                firstMismatch = rampIndex(value);
            ++expected;
        }
    }
    EXPECT_EQ(mismatches, 0) << "first wrong sample was " << firstMismatch;
    EXPECT_EQ(expected, kRampSamples);
    EXPECT_FALSE(decoder->isFailed());
}

std::vector<AudioStartCase> audioCases()
{
    // Sample 12000 lies at 0.25 s; 192000ths and nanoseconds fall between samples.
    const std::vector<AudioStartCase> starts{
        {"", SampleTime{0, 1}, 0, "at the beginning"},
        {"", SampleTime{12000, kRampRate}, 12000, "on a sample"},
        {"", SampleTime{48001, 192000}, 12000, "a quarter sample after it"},
        // Regression: rounded to the nearest tick, a start three quarters
        // past a sample began with the next one.
        {"", SampleTime{48003, 192000}, 12000, "three quarters after it"},
        {"", SampleTime{249'999'999, 1'000'000'000}, 11999, "a nanosecond before it"},
        // Regression: Matroska's 1 ms ticks cut to the millisecond.
        {"", SampleTime{1'234'567, 10'000'000}, 5925, "between milliseconds"},
    };
    std::vector<AudioStartCase> cases;
    for (const char* file : {"ramp48k.wav", "ramp48k.mkv"}) {
        for (AudioStartCase c : starts) {
            c.file = file;
            cases.push_back(c);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Ramps, MediaDecoderAudioStart, ::testing::ValuesIn(audioCases()));

}  // namespace
}  // namespace tv::media
