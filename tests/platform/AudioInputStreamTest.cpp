// Input streams: the null device's injected source, pumped block by block
// into the capture callback, and a PulseAudio capture where the test
// services' audio server lists one.

#include "platform/NullAudioBackend.h"
#include "platform/RtAudioBackend.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace tv::platform {
namespace {

// With manual clocking, frames move only when pumpInput is called. The source writes a running
// frame count into every channel, offset by 1000 per channel, so the first channel holds 0, 1, 2
// and so on.
TEST(NullAudioInput, PumpsTheSourceIntoTheCaptureCallbackInPeriods)
{
    NullAudioBackend::Options options;
    options.clocking = NullAudioBackend::Clocking::manual;
    options.channelCount = 2;
    float next = 0.0f;
    options.inputSource = [&next](float* const* channels, int channelCount, int frames) {
        for (int i = 0; i < frames; ++i, next += 1.0f)
            for (int c = 0; c < channelCount; ++c)
                channels[c][i] = next + float(c) * 1000.0f;
    };
    NullAudioBackend backend(options);
    std::vector<float> left;
    std::vector<int> blocks;
    AudioInputCallbacks callbacks;
    callbacks.capture = [&](const float* const* channels, int channelCount, int frames) {
        ASSERT_EQ(channelCount, 1);
        left.insert(left.end(), channels[0], channels[0] + frames);
        blocks.push_back(frames);
    };
    // Asks for one channel in 256-frame blocks; the capture asserts that only one channel arrives.
    auto stream = backend.openInputStream({QString(), 1, 256, QString()}, callbacks);
    ASSERT_TRUE(stream) << stream.error().toStdString();
    // Before start, pumping delivers no frames.
    EXPECT_EQ(backend.pumpInput(100), 0) << "not started";
    ASSERT_TRUE((*stream)->start());
    EXPECT_EQ(backend.pumpInput(600), 600);
    // The 600 frames come as whole periods plus a remainder: 256 + 256 + 88.
    EXPECT_EQ(blocks, (std::vector<int>{256, 256, 88}));
    ASSERT_EQ(left.size(), 600u);
    // The last value is 599 rather than an offset one, so the capture got the first channel in
    // frame order.
    EXPECT_EQ(left[599], 599.0f);
    ASSERT_TRUE((*stream)->stop());
    EXPECT_EQ(backend.pumpInput(100), 0);
    // A uid that the null backend does not list cannot be opened.
    EXPECT_FALSE(backend.openInputStream({QStringLiteral("null:Elsewhere"), 1, 256, QString()}, callbacks));
}

TEST(NullAudioInput, WithoutASourceNothingRecords)
{
    NullAudioBackend backend;
    // Without an inputSource, no input stream opens and the first listed device reports no input.
    EXPECT_FALSE(backend.openInputStream({}, {}));
    const auto devices = backend.devices();
    ASSERT_TRUE(devices);
    EXPECT_FALSE(devices->front().hasInput());
}

TEST(RtAudioPulseInput, CapturesFromTheDefaultInput)
{
    auto backend = RtAudioBackend::create(RtAudioBackend::Api::pulse);
    if (!backend)
        GTEST_SKIP() << "no PulseAudio in this build of RtAudio: " << backend.error().toStdString();
    const auto devices = (*backend)->devices();
    // Skips rather than fails where the build or the audio server offers no input.
    if (!devices || std::none_of(devices->begin(), devices->end(), [](const AudioDeviceInfo& d) { return d.hasInput(); }))
        GTEST_SKIP() << "the audio server lists no input";
    std::atomic<int> captured{0};
    AudioInputCallbacks callbacks;
    callbacks.capture = [&captured](const float* const*, int, int frames) { captured += frames; };
    auto stream = (*backend)->openInputStream({QString(), 1, 1024, QStringLiteral("tv-test-input")}, callbacks);
    ASSERT_TRUE(stream) << stream.error().toStdString();
    ASSERT_TRUE((*stream)->start());
    // At least 4096 frames is four or more 1024-frame blocks.
    EXPECT_TRUE(tv::test::waitUntil([&] { return captured.load() >= 4096; }));
    ASSERT_TRUE((*stream)->stop());
    (*stream)->close();
}

}  // namespace
}  // namespace tv::platform
