/*
 * Exercises the null audio backend: its one default output device, stream opening and refusal, and
 * rendering either by hand through pump under manual clocking or on the backend's own clock
 * otherwise. BlockLog and the render lambdas record what each callback call receives, and the
 * tests compare block sizes, sample times, channel counts and observed buffers against numbers
 * traced from period and pump sizes. A stream renders only between start and stop. Unplugging
 * through setDeviceConnected stops streams and reports on the context object's thread, unless the
 * stream closes before that report is delivered.
 */
#include "platform/NullAudioBackend.h"

#include "platform/AudioDeviceId.h"

#include "support/TestSupport.h"

#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace tv::platform;
using namespace std::chrono_literals;

namespace {

// One render call as BlockLog saw it: block length, the sampleTime passed in, and the channel
// count.
struct Block {
    int frames = 0;
    std::int64_t sampleTime = 0;
    int channels = 0;
};

// Records what the render callback was given; touched only by the thread
// that renders, read after rendering stopped.
struct BlockLog {
    std::vector<Block> blocks;
    AudioRenderCallback callback()
    {
        // Reserving once and logging only up to capacity keeps the callback from reallocating;
        // calls past 4096 blocks go unrecorded.
        blocks.reserve(4096);
        return [this](float* const*, int channelCount, int frameCount, const AudioRenderTime& time) {
            if (blocks.size() < blocks.capacity())
                blocks.push_back({frameCount, time.sampleTime, channelCount});
        };
    }
};

// Manual clocking renders only when the test calls pump, so block counts and sizes are
// deterministic.
NullAudioBackend::Options manualOptions()
{
    NullAudioBackend::Options options;
    options.clocking = NullAudioBackend::Clocking::manual;
    return options;
}

AudioStreamParameters parametersWithPeriod(int periodFrames)
{
    AudioStreamParameters parameters;
    parameters.periodFrames = periodFrames;
    return parameters;
}

}  // namespace

TEST(NullAudioBackend, ListsOneDefaultOutputWithAStableNonZeroId)
{
    NullAudioBackend backend;
    auto devices = backend.devices();
    ASSERT_TRUE(devices) << devices.error().toStdString();
    ASSERT_EQ(devices->size(), 1u);
    const AudioDeviceInfo& device = devices->front();
    EXPECT_EQ(device.name, NullAudioBackend::kDeviceName);
    EXPECT_EQ(device.uid, QStringLiteral("null:Null Output"));
    // The id is derived from the uid alone, which is why a second backend reports the same id
    // below.
    EXPECT_EQ(device.id, audioDeviceIdForUid(device.uid));
    EXPECT_NE(device.id, kNoAudioDevice);
    EXPECT_TRUE(device.isDefaultOutput);
    EXPECT_EQ(device.outputChannels, 2);
    EXPECT_EQ(device.preferredSampleRate, kDefaultAudioSampleRate);

    NullAudioBackend another;
    EXPECT_EQ((*another.defaultOutputDevice()).id, device.id);
}

TEST(NullAudioBackend, PumpRendersInBlocksOfAtMostOnePeriodWithContinuousSampleTime)
{
    struct Case {
        int periodFrames;
        int pumpFrames;
        std::vector<int> blocks;
    };
    // Pump cuts its frames into full periods plus a remainder: 1000 at period 256 is 3 × 256 = 768
    // and then 232, and a pump shorter than the period, 17 of 480, is one short block. Each case
    // pumps twice, so the sequence repeats while sampleTime runs on; in the first case the fifth
    // block starts at 1000.
    const Case cases[] = {
        {256, 1000, {256, 256, 256, 232}},
        {512, 512, {512}},
        {480, 17, {17}},
        {64, 128, {64, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << c.periodFrames << ", pump " << c.pumpFrames);
        NullAudioBackend backend(manualOptions());
        BlockLog log;
        auto stream = backend.openOutputStream(parametersWithPeriod(c.periodFrames), {log.callback(), {}, {}});
        ASSERT_TRUE(stream) << stream.error().toStdString();
        ASSERT_TRUE((*stream)->start());
        EXPECT_EQ(backend.pump(c.pumpFrames), c.pumpFrames);
        EXPECT_EQ(backend.pump(c.pumpFrames), c.pumpFrames);
        // Two pumps log the per-pump sequence twice; the stream has two channels although the
        // parameters set only the period.
        ASSERT_EQ(log.blocks.size(), 2 * c.blocks.size());
        std::int64_t expectedTime = 0;
        for (size_t i = 0; i < log.blocks.size(); ++i) {
            EXPECT_EQ(log.blocks[i].frames, c.blocks[i % c.blocks.size()]) << "block " << i;
            EXPECT_EQ(log.blocks[i].sampleTime, expectedTime) << "block " << i;
            EXPECT_EQ(log.blocks[i].channels, 2);
            expectedTime += log.blocks[i].frames;
        }
    }
}

TEST(NullAudioBackend, PumpRendersNothingUnlessTheStreamIsStarted)
{
    NullAudioBackend backend(manualOptions());
    BlockLog log;
    auto stream = backend.openOutputStream(parametersWithPeriod(128), {log.callback(), {}, {}});
    ASSERT_TRUE(stream);
    // pump returns the frames it rendered: 0 before start, after stop and after close, so only the
    // one started pump logs a block.
    EXPECT_EQ(backend.pump(128), 0);
    ASSERT_TRUE((*stream)->start());
    EXPECT_EQ(backend.pump(128), 128);
    ASSERT_TRUE((*stream)->stop());
    EXPECT_EQ(backend.pump(128), 0);
    (*stream)->close();
    EXPECT_EQ(backend.pump(128), 0);
    EXPECT_EQ(log.blocks.size(), 1u);
}

TEST(NullAudioBackend, EveryBlockStartsSilentAndTheObserverSeesWhatWasRendered)
{
    std::vector<std::vector<float>> observed;
    NullAudioBackend::Options options = manualOptions();
    // The observer receives each plane after the render callback wrote it, two planes per 64-frame
    // block here.
    options.outputObserver = [&observed](const float* const* channels, int channelCount, int frameCount) {
        for (int c = 0; c < channelCount; ++c)
            observed.emplace_back(channels[c], channels[c] + frameCount);
    };
    NullAudioBackend backend(options);
    int call = 0;
    bool secondCallStartedSilent = false;
    auto render = [&](float* const* channels, int channelCount, int frameCount, const AudioRenderTime&) {
        ++call;
        // The first block fills channel c with 0.25 × (c + 1), giving 0.25 and 0.5; the second
        // writes nothing and only checks that it was handed zeros, so every block's buffers start
        // silent.
        if (call == 1) {
            for (int c = 0; c < channelCount; ++c)
                std::fill_n(channels[c], frameCount, 0.25f * float(c + 1));
            return;
        }
        secondCallStartedSilent = true;
        for (int c = 0; c < channelCount; ++c)
            secondCallStartedSilent = secondCallStartedSilent && std::all_of(channels[c], channels[c] + frameCount,
                                                                             [](float s) { return s == 0.0f; });
    };
    auto stream = backend.openOutputStream(parametersWithPeriod(64), {render, {}, {}});
    ASSERT_TRUE(stream);
    ASSERT_TRUE((*stream)->start());
    backend.pump(128);
    ASSERT_EQ(observed.size(), 4u);  // two blocks of two planes
    EXPECT_EQ(observed[0], std::vector<float>(64, 0.25f));
    EXPECT_EQ(observed[1], std::vector<float>(64, 0.5f));
    EXPECT_TRUE(secondCallStartedSilent);
    // The third observed plane is the second block's first channel, silent because that render
    // call wrote nothing.
    EXPECT_EQ(observed[2], std::vector<float>(64, 0.0f));
}

TEST(NullAudioBackend, RefusesStreamsTheDeviceCannotCarry)
{
    NullAudioBackend backend(manualOptions());
    const auto render = [](float* const*, int, int, const AudioRenderTime&) {};
    struct Case {
        const char* what;
        AudioStreamParameters parameters;
        bool withRender;
    };
    const quint32 otherId = audioDeviceIdForUid(u"null:Elsewhere");
    // Device id 0 selects the default device; each case breaks one limit of the two-channel device
    // at its rate, or leaves out the period or the render callback, and each refusal carries a
    // message.
    const Case cases[] = {
        {"unknown device", {otherId, 48000, 2, 512, {}}, true},
        {"too many channels", {0, 48000, 3, 512, {}}, true},
        {"no channels", {0, 48000, 0, 512, {}}, true},
        {"other sample rate", {0, 44100, 2, 512, {}}, true},
        {"empty period", {0, 48000, 2, 0, {}}, true},
        {"no render callback", {0, 48000, 2, 512, {}}, false},
    };
    for (const Case& c : cases) {
        auto stream = backend.openOutputStream(c.parameters, {c.withRender ? render : AudioRenderCallback{}, {}, {}});
        ASSERT_FALSE(stream) << c.what;
        EXPECT_FALSE(stream.error().isEmpty()) << c.what;
    }
    // A zero sample rate takes the device's preferred rate, and one channel of the two is
    // accepted.
    auto byDefault = backend.openOutputStream({0, 0, 1, 512, {}}, {render, {}, {}});
    ASSERT_TRUE(byDefault) << byDefault.error().toStdString();
    EXPECT_EQ((*byDefault)->format().device.id, (*backend.defaultOutputDevice()).id);
    EXPECT_EQ((*byDefault)->format().sampleRate, kDefaultAudioSampleRate);
    EXPECT_EQ((*byDefault)->format().channelCount, 1);
}

// The clock keeps the device's pace: never ahead of it, and never behind it
// for long without counting an underflow (a clock held off the processor for
// more than a few periods starts afresh, as a device that ran dry does).
// Before, the test asked for the rate within a quarter over half a second of
// wall clock, which a machine with every core busy did not give.
TEST(NullAudioBackend, ClockedStreamRendersAtTheDeviceRate)
{
    constexpr int kPeriod = 480;  // 10 ms at 48 kHz
    // The clock may be up to four periods behind before it counts an
    // underflow, and a block may be under way at either end.
    constexpr double kSlackFrames = 6.0 * kPeriod;
    NullAudioBackend backend;
    std::atomic<std::int64_t> frames{0};
    std::atomic<int> calls{0};
    auto render = [&](float* const*, int, int frameCount, const AudioRenderTime&) {
        frames.fetch_add(frameCount);
        calls.fetch_add(1);
    };
    auto stream = backend.openOutputStream(parametersWithPeriod(kPeriod), {render, {}, {}});
    ASSERT_TRUE(stream);
    ASSERT_TRUE((*stream)->start());
    // Measuring starts only once the clock is rendering, so thread start-up is not counted against
    // it.
    ASSERT_TRUE(tv::test::waitUntil([&] { return calls.load() > 0; }));
    const std::int64_t framesBefore = frames.load();
    // Underflows counted before the measured window are excluded from the later check.
    const std::int64_t underflowsBefore = (*stream)->underflowCount();
    const auto begin = std::chrono::steady_clock::now();
    const auto due = [&] {
        return 48000.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    std::this_thread::sleep_for(500ms);
    const double rendered = double(frames.load() - framesBefore);
    const double dueThen = due();
    EXPECT_LE(rendered, dueThen + kSlackFrames) << "ahead of the device: " << rendered << " of " << dueThen;
    // Caught up with the device, or an underflow counted, once the clock's
    // thread gets to run: a clock slower than the device is neither.
    EXPECT_TRUE(tv::test::waitUntil([&] {
        // due() is read again on every poll, so the target keeps growing while waiting; the clock
        // must overtake it or count an underflow.
        return double(frames.load() - framesBefore) >= due() - kSlackFrames ||
               (*stream)->underflowCount() > underflowsBefore;
    })) << double(frames.load() - framesBefore) << " frames rendered of " << due() << " due";
    ASSERT_TRUE((*stream)->stop());
    // Every clocked block is exactly one period, so the frame total is calls × 480.
    EXPECT_EQ(frames.load(), std::int64_t(calls.load()) * kPeriod);
}

TEST(NullAudioBackend, NoRenderCallRunsOnceStopReturns)
{
    NullAudioBackend backend;
    std::atomic<int> calls{0};
    std::atomic<int> inside{0};
    auto render = [&](float* const*, int, int, const AudioRenderTime&) {
        inside.fetch_add(1);
        calls.fetch_add(1);
        std::this_thread::sleep_for(2ms);  // widen the window a racing stop would fall into
        inside.fetch_sub(1);
    };
    auto stream = backend.openOutputStream(parametersWithPeriod(96), {render, {}, {}});
    ASSERT_TRUE(stream);
    ASSERT_TRUE((*stream)->start());
    ASSERT_TRUE(tv::test::waitUntil([&] { return calls.load() >= 3; }));
    ASSERT_TRUE((*stream)->stop());
    // stop waits for a render call in progress, so none is inside once it returns.
    EXPECT_EQ(inside.load(), 0);
    const int afterStop = calls.load();
    // No further call may start in the 50 ms after stop.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls.load(), afterStop);
    EXPECT_FALSE((*stream)->isRunning());
}

TEST(NullAudioBackend, UnpluggingStopsStreamsAndReportsOnTheContextThread)
{
    NullAudioBackend backend;
    QObject context;
    std::optional<AudioStreamError> reported;
    bool onContextThread = false;
    std::atomic<int> calls{0};
    // The error callback records which thread it ran on, to check delivery through the context
    // object's thread.
    AudioStreamCallbacks callbacks{[&](float* const*, int, int, const AudioRenderTime&) { calls.fetch_add(1); },
                                   [&](const AudioStreamError& error) {
                                       reported = error;
                                       onContextThread = QThread::currentThread() == context.thread();
                                   },
                                   &context};
    auto stream = backend.openOutputStream(parametersWithPeriod(96), callbacks);
    ASSERT_TRUE(stream);
    ASSERT_TRUE((*stream)->start());
    ASSERT_TRUE(tv::test::waitUntil([&] { return calls.load() > 0; }));

    // Unplugging stops the stream at once, while the report arrives later and is waited for.
    backend.setDeviceConnected(false);
    EXPECT_FALSE((*stream)->isRunning());
    ASSERT_TRUE(tv::test::waitUntil([&] { return reported.has_value(); }));
    EXPECT_EQ(reported->kind, AudioStreamError::Kind::disconnected);
    EXPECT_FALSE(reported->message.isEmpty());
    EXPECT_TRUE(onContextThread);
    // While unplugged the device list is empty, a restart fails and no new stream opens.
    EXPECT_TRUE(backend.devices()->empty());
    EXPECT_FALSE((*stream)->start());
    EXPECT_FALSE(backend.openOutputStream(AudioStreamParameters{}, callbacks));

    backend.setDeviceConnected(true);
    ASSERT_EQ(backend.devices()->size(), 1u);
    // Reconnecting brings back the same device id, and the existing stream starts again.
    EXPECT_EQ(backend.devices()->front().id, (*stream)->format().device.id);
    EXPECT_TRUE((*stream)->start());
}

TEST(NullAudioBackend, AnErrorStillQueuedWhenTheStreamClosesIsDropped)
{
    NullAudioBackend backend(manualOptions());
    QObject context;
    int reports = 0;
    auto stream = backend.openOutputStream(
        AudioStreamParameters{},
        {[](float* const*, int, int, const AudioRenderTime&) {}, [&](const AudioStreamError&) { ++reports; }, &context});
    ASSERT_TRUE(stream);
    ASSERT_TRUE((*stream)->start());
    backend.setDeviceConnected(false);  // queues the report to this thread
    (*stream)->close();
    // Running events gives any queued report its chance; none comes because close dropped it.
    tv::test::pumpEvents(20ms);
    EXPECT_EQ(reports, 0);
}
