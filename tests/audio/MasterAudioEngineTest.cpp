// The master audio engine on the null backend in manual clocking: every
// block is rendered by pump() on the test thread, so the mix, the tap and
// the completions can be checked sample by sample.

#include "audio/MasterAudioEngine.h"

#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "platform/AudioDeviceId.h"
#include "platform/CrashReportSink.h"
#include "platform/NullAudioBackend.h"
#include "platform/UserDefaults.h"

#include "support/TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

using namespace tv::audio;
using namespace std::chrono_literals;
using tv::diagnostics::ErrorManager;
using tv::diagnostics::ErrorSeverity;
using tv::diagnostics::KnownErrorCategory;
using tv::model::AudioFormat;
using tv::model::PlanarAudioBuffer;
using tv::platform::NullAudioBackend;
using Outcome = AudioPlayerNode::BufferOutcome;

namespace {

// Drives the master audio engine on a null backend with manual clocking, where pump() renders
// every block on the test thread. The fixture builds a backend whose output observer appends every
// rendered frame to output, then an engine on top of it. didRestart is counted through
// receiverContext, so counts arrive through the event loop, and tests wait or pump events before
// reading them. Completions and TapRecorder collect callbacks from other threads under a mutex.
// The member order destroys the engine before the backend it uses and before completions.
constexpr int kMasterAudioEngineRate = 48000;
// This is the engine's period in frames; pumps are rendered in blocks of at most this size, so a
// 480-frame pump splits into 256 + 224.
constexpr int kPeriod = 256;

// Every plane holds the same level for all frames, and the format's channel count follows
// levels.size().
PlanarAudioBuffer constantBuffer(std::vector<float> levels, double rate, qint64 frames)
{
    PlanarAudioBuffer buffer;
    buffer.format = AudioFormat{qint64(levels.size()), rate, 0};
    buffer.frameLength = frames;
    for (float level : levels)
        buffer.channels.emplace_back(size_t(frames), level);
    return buffer;
}

// firstFrame offsets the phase, so consecutive chunks join into one continuous sine.
PlanarAudioBuffer sineBuffer(int channels, double rate, qint64 firstFrame, qint64 frames, double hertz, float amplitude)
{
    PlanarAudioBuffer buffer = constantBuffer(std::vector<float>(size_t(channels), 0.0F), rate, frames);
    for (qint64 i = 0; i < frames; ++i) {
        const auto value = float(amplitude * std::sin(2.0 * std::numbers::pi * hertz * double(firstFrame + i) / rate));
        for (auto& plane : buffer.channels)
            plane[size_t(i)] = value;
    }
    return buffer;
}

// The completions a test's buffers reported, with the threads they ran on.
class Completions {
public:
    // Each callback records the outcome and the thread it ran on. The lambda captures this, so the
    // Completions object must outlive every buffer it was handed to.
    AudioPlayerNode::Completion callback()
    {
        return [this](Outcome outcome) {
            const std::lock_guard lock(mutex_);
            outcomes_.push_back(outcome);
            threads_.push_back(std::this_thread::get_id());
        };
    }
    [[nodiscard]] std::vector<Outcome> outcomes() const
    {
        const std::lock_guard lock(mutex_);
        return outcomes_;
    }
    [[nodiscard]] size_t count() const { return outcomes().size(); }
    [[nodiscard]] size_t count(Outcome outcome) const
    {
        const auto all = outcomes();
        return size_t(std::count(all.begin(), all.end(), outcome));
    }
    void clear()
    {
        const std::lock_guard lock(mutex_);
        outcomes_.clear();
        threads_.clear();
    }
    // True if any completion ran on the given thread; callers pass the test thread, which is the
    // one that renders in manual clocking.
    [[nodiscard]] bool anyOn(std::thread::id thread) const
    {
        const std::lock_guard lock(mutex_);
        return std::find(threads_.begin(), threads_.end(), thread) != threads_.end();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Outcome> outcomes_;
    std::vector<std::thread::id> threads_;
};

class TapRecorder final : public MixerTapReceiver {
public:
    struct Block {
        std::vector<std::vector<float>> channels;
        int frameCount = 0;
        double sampleRate = 0.0;
        MixerTapTime time;
    };

    void sendAudio(const MixerTapBlock& block, const MixerTapTime& time) override
    {
        // Copies every plane of the block into the record, so the samples can be compared after
        // the call returns.
        Block copy{{}, block.frameCount, block.sampleRate, time};
        for (const float* plane : block.channels)
            copy.channels.emplace_back(plane, plane + block.frameCount);
        const std::lock_guard lock(mutex_);
        blocks_.push_back(std::move(copy));
    }
    [[nodiscard]] std::vector<Block> blocks() const
    {
        const std::lock_guard lock(mutex_);
        return blocks_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Block> blocks_;
};

class MasterAudioEngineTest : public testing::Test {
protected:
    void makeEngine(int deviceChannels = 2, std::chrono::milliseconds pollInterval = 0ms)
    {
        NullAudioBackend::Options options;
        options.clocking = NullAudioBackend::Clocking::manual;
        options.channelCount = deviceChannels;
        options.sampleRate = kMasterAudioEngineRate;
        // Grows output to the device's channel count and appends each rendered block, so
        // output[c][i] is frame i of channel c since the engine was made or output was last
        // cleared.
        options.outputObserver = [this](const float* const* channels, int channelCount, int frameCount) {
            output.resize(size_t(channelCount));
            for (int c = 0; c < channelCount; ++c)
                output[size_t(c)].insert(output[size_t(c)].end(), channels[c], channels[c] + frameCount);
        };
        backend = std::make_unique<NullAudioBackend>(std::move(options));
        MasterAudioEngine::Options engineOptions;
        engineOptions.errorManager = &errors;
        engineOptions.deviceListPollInterval = pollInterval;
        engineOptions.periodFrames = kPeriod;
        engine = std::make_unique<MasterAudioEngine>(*backend, engineOptions);
        // receiverContext lives on the test thread, so a didRestart emitted on the control queue
        // is counted only when events are processed.
        QObject::connect(engine.get(), &MasterAudioEngine::didRestart, &receiverContext, [this] { ++restarts; });
    }

    quint32 nullDeviceId() { return backend->defaultOutputDevice()->id; }

    // Entries of the error history with the audio-device category, oldest first.
    std::vector<tv::diagnostics::ErrorLogEntry> audioErrors() const
    {
        std::vector<tv::diagnostics::ErrorLogEntry> found;
        // Inserting each match at the front reverses the history's order.
        for (const auto& entry : errors.errorHistory()) {
            if (entry.category == KnownErrorCategory::audioDeviceDisconnected)
                found.insert(found.begin(), entry);
        }
        return found;
    }

    tv::test::TempFolder folder;
    std::unique_ptr<tv::platform::UserDefaults> defaults = tv::platform::UserDefaults::temporary();
    tv::platform::CrashReportSink sink{folder.filePath(QStringLiteral("CrashReports"))};
    ErrorManager errors{ErrorManager::Options{std::nullopt, 10s, 10s, defaults.get(), &sink}};
    QObject receiverContext;  // main-thread receiver of didRestart
    int restarts = 0;
    std::vector<std::vector<float>> output;  // every rendered frame, per device channel
    Completions completions;                 // outlives the engine, which completes what is left
    // The engine is declared after the backend, so it is destroyed first and never outlives the
    // backend it references.
    std::unique_ptr<NullAudioBackend> backend;
    std::unique_ptr<MasterAudioEngine> engine;
};

}  // namespace

TEST_F(MasterAudioEngineTest, MixesSeveralNodesWithTheirVolumes)
{
    makeEngine();
    struct Source {
        float left;
        float right;
        float volume;
    };
    const Source sources[] = {{0.10F, -0.20F, 1.0F}, {0.20F, 0.05F, 0.5F}, {0.40F, 0.40F, 0.0F}};
    for (const Source& source : sources) {
        auto [id, node] = engine->makePlayerNode();
        EXPECT_FALSE(id.isNull());
        EXPECT_EQ(node->outputFormat(), (AudioFormat{2, double(kMasterAudioEngineRate), 0}));
        node->setVolume(source.volume);
        ASSERT_TRUE(node->scheduleBuffer(constantBuffer({source.left, source.right}, kMasterAudioEngineRate, 1000),
                                         completions.callback()));
        node->play();
    }
    // All three 1000-frame buffers play, and the 200 extra frames show each node falling silent
    // when its buffer ends.
    EXPECT_EQ(backend->pump(1200), 1200);

    ASSERT_EQ(output.size(), 2U);
    // The zero-volume source adds nothing, so left is 0.10 + 0.5 * 0.20 = 0.20 and right is -0.20
    // + 0.5 * 0.05 = -0.175.
    const float left = 0.10F + 0.5F * 0.20F;
    const float right = -0.20F + 0.5F * 0.05F;
    for (size_t i = 0; i < 1200; ++i) {
        ASSERT_NEAR(output[0][i], i < 1000 ? left : 0.0F, 1e-6F) << "frame " << i;
        ASSERT_NEAR(output[1][i], i < 1000 ? right : 0.0F, 1e-6F) << "frame " << i;
    }
    EXPECT_TRUE(tv::test::waitUntil([&] { return completions.count() == 3; }));
    EXPECT_EQ(completions.count(Outcome::playedOut), 3U);
    // pump() rendered on this thread, so the completions must have been handed to another thread.
    EXPECT_FALSE(completions.anyOn(std::this_thread::get_id())) << "a completion ran on the render thread";
}

TEST_F(MasterAudioEngineTest, VolumeChangesRampOverOneBlockWithoutAJump)
{
    makeEngine();
    auto [id, node] = engine->makePlayerNode();
    ASSERT_TRUE(node->scheduleBuffer(constantBuffer({1.0F, 1.0F}, kMasterAudioEngineRate, 4 * kPeriod), {}));
    node->play();
    // One full block plays at volume 1 before the change; the next two pumped blocks carry the
    // ramp and then the silence.
    backend->pump(kPeriod);
    node->setVolume(0.0F);
    backend->pump(2 * kPeriod);
    for (int i = 0; i < kPeriod; ++i)
        ASSERT_FLOAT_EQ(output[0][size_t(i)], 1.0F);
    // The second block falls from 1 to 0 in equal steps; the third is silent.
    EXPECT_FLOAT_EQ(output[0][size_t(kPeriod)], 1.0F);
    // The ramp is linear over 256 frames, so at frame 128 of the block the gain is 1 - 128/256 =
    // 0.5.
    EXPECT_NEAR(output[0][size_t(kPeriod + kPeriod / 2)], 0.5F, 1e-5F);
    for (int i = 1; i < kPeriod; ++i)
        ASSERT_LT(output[0][size_t(kPeriod + i)], output[0][size_t(kPeriod + i - 1)]);
    EXPECT_FLOAT_EQ(output[0][size_t(2 * kPeriod)], 0.0F);
}

TEST_F(MasterAudioEngineTest, MonoNodeAt44100PlaysOnBothChannelsOfA48000Device)
{
    makeEngine();
    auto [id, node] = engine->makePlayerNode();
    // Reconnected as mono at 44.1 kHz, the node is resampled to 48 kHz, and its one channel feeds
    // both device channels.
    engine->reconnectPlayerNode(id, AudioFormat{1, 44100.0, 0});
    EXPECT_EQ(node->outputFormat(), (AudioFormat{1, 44100.0, 0}));
    constexpr qint64 kChunk = 11025;  // a quarter second at 44.1 kHz
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(node->scheduleBuffer(sineBuffer(1, 44100.0, i * kChunk, kChunk, 1000.0, 0.5F), completions.callback()));
    node->play();
    // This pumps 1.1 s of device frames, more than the one second of source, so all four buffers
    // can play out.
    backend->pump(kMasterAudioEngineRate + kMasterAudioEngineRate / 10);

    ASSERT_TRUE(tv::test::waitUntil([&] { return completions.count() == 4; }));
    EXPECT_EQ(completions.count(Outcome::playedOut), 4U);
    ASSERT_EQ(output.size(), 2U);
    EXPECT_EQ(output[0], output[1]);
    // One second of audio at the device's rate (the resampler keeps the
    // last couple of milliseconds in its filter), a 1 kHz tone at the same level.
    const auto heard = size_t(std::count_if(output[0].begin(), output[0].end(), [](float v) { return v != 0.0F; }));
    EXPECT_NEAR(double(heard), kMasterAudioEngineRate, 256.0);
    float peak = 0.0F;
    int rising = 0;
    // Frames 1000 to 47000 skip the onset and the filter's tail. Those 46000 frames are 0.958 s,
    // so about 958 rising crossings divided by 0.958 give 1000 Hz.
    for (size_t i = 1000; i < 47000; ++i) {
        peak = std::max(peak, std::abs(output[0][i]));
        if (output[0][i - 1] < 0.0F && output[0][i] >= 0.0F)
            ++rising;
    }
    EXPECT_NEAR(peak, 0.5F, 0.01F);
    EXPECT_NEAR(rising / (46000.0 / kMasterAudioEngineRate), 1000.0, 5.0);
}

TEST_F(MasterAudioEngineTest, NodeChannelsBeyondTheDevicesAreDroppedAndMissingOnesStaySilent)
{
    // With four device channels, the six-channel node loses its channels 4 and 5, and the
    // three-channel node contributes nothing to channel 3.
    makeEngine(4);
    auto [wide, wideNode] = engine->makePlayerNode();
    engine->reconnectPlayerNode(wide, AudioFormat{6, double(kMasterAudioEngineRate), 0});
    auto [narrow, narrowNode] = engine->makePlayerNode();
    engine->reconnectPlayerNode(narrow, AudioFormat{3, double(kMasterAudioEngineRate), 0});
    ASSERT_TRUE(wideNode->scheduleBuffer(constantBuffer({0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F}, kMasterAudioEngineRate, 100), {}));
    ASSERT_TRUE(narrowNode->scheduleBuffer(constantBuffer({0.01F, 0.02F, 0.03F}, kMasterAudioEngineRate, 100), {}));
    wideNode->play();
    narrowNode->play();
    backend->pump(100);
    ASSERT_EQ(output.size(), 4U);
    // The per-channel sums are 0.1+0.01, 0.2+0.02 and 0.3+0.03, plus 0.4 from the wide node alone.
    const float expected[] = {0.11F, 0.22F, 0.33F, 0.4F};
    for (size_t c = 0; c < 4; ++c)
        EXPECT_NEAR(output[c][50], expected[c], 1e-6F) << "channel " << c;
}

TEST_F(MasterAudioEngineTest, RefusesBuffersThatDoNotFitTheNode)
{
    makeEngine();
    auto [id, node] = engine->makePlayerNode();
    struct Case {
        const char* what;
        PlanarAudioBuffer buffer;
        QString error;
    };
    PlanarAudioBuffer shortPlanes = constantBuffer({0.1F, 0.1F}, kMasterAudioEngineRate, 100);
    // The planes keep 100 samples while frameLength claims 200.
    shortPlanes.frameLength = 200;
    const Case cases[] = {
        {"three channels", constantBuffer({0.1F, 0.1F, 0.1F}, kMasterAudioEngineRate, 100),
         QStringLiteral("The audio buffer has 3 channels; the audio player node plays 2.")},
        {"another rate", constantBuffer({0.1F, 0.1F}, 44100.0, 100),
         QStringLiteral("The audio buffer runs at 44100 Hz; the audio player node plays at 48000 Hz.")},
        {"short planes", shortPlanes,
         QStringLiteral("The audio buffer's channel planes hold fewer than its 200 frames.")},
    };
    for (const Case& c : cases) {
        auto scheduled = node->scheduleBuffer(c.buffer, completions.callback());
        ASSERT_FALSE(scheduled) << c.what;
        EXPECT_EQ(scheduled.error(), c.error) << c.what;
    }
    // Fills the queue to its limit, 16 per the error text below, so the seventeenth buffer is
    // refused.
    for (int i = 0; i < AudioPlayerNode::kMaxScheduledBuffers; ++i)
        ASSERT_TRUE(node->scheduleBuffer(constantBuffer({0.1F, 0.1F}, kMasterAudioEngineRate, 10), completions.callback()));
    auto full = node->scheduleBuffer(constantBuffer({0.1F, 0.1F}, kMasterAudioEngineRate, 10), completions.callback());
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), QStringLiteral("The audio player node already holds 16 scheduled buffers."));

    // Removing the node discards the 16 accepted buffers, so the count is 16 and not 20.
    engine->removePlayerNode(id);
    ASSERT_TRUE(tv::test::waitUntil([&] { return completions.count() == 16; }));
    EXPECT_EQ(completions.count(Outcome::discarded), 16U) << "refused buffers never complete";
    // After removal the node is detached and refuses every buffer with kDetachedText.
    auto detached = node->scheduleBuffer(constantBuffer({0.1F, 0.1F}, kMasterAudioEngineRate, 10), completions.callback());
    ASSERT_FALSE(detached);
    EXPECT_EQ(detached.error(), AudioPlayerNode::kDetachedText);
}

TEST_F(MasterAudioEngineTest, DiscardedBuffersCompleteOnceOnStopRemoveReconnectAndRestart)
{
    struct Case {
        const char* what;
        std::function<void(MasterAudioEngine&, const QUuid&, AudioPlayerNode&)> discard;
        bool playingAfter;
    };
    const Case cases[] = {
        {"stop", [](MasterAudioEngine&, const QUuid&, AudioPlayerNode& node) { node.stop(); }, false},
        {"remove", [](MasterAudioEngine& engine, const QUuid& id, AudioPlayerNode&) { engine.removePlayerNode(id); },
         false},
        {"reconnect",
         [](MasterAudioEngine& engine, const QUuid& id, AudioPlayerNode&) {
             engine.reconnectPlayerNode(id, AudioFormat{2, double(kMasterAudioEngineRate), 0});
         },
         true},
        {"restart",
         [](MasterAudioEngine& engine, const QUuid&, AudioPlayerNode&) { engine.restartAfterConfigurationChange(); },
         true},
    };
    for (const Case& c : cases) {
        // makeEngine replaces the backend before the engine. The engine.reset() at the end of each
        // iteration ensures no engine still uses the backend being replaced.
        makeEngine();
        completions.clear();
        auto [id, node] = engine->makePlayerNode();
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(node->scheduleBuffer(constantBuffer({0.5F, 0.5F}, kMasterAudioEngineRate, 1000), completions.callback()));
        node->play();
        backend->pump(500);  // halfway into the first buffer
        // Each discard path must complete all four buffers as discarded, including the half-played
        // one.
        c.discard(*engine, id, *node);
        EXPECT_TRUE(tv::test::waitUntil([&] { return completions.count() == 4; })) << c.what;
        tv::test::pumpEvents(20ms);
        EXPECT_EQ(completions.count(Outcome::discarded), 4U) << c.what;
        // Reconnect and restart keep the node playing, while stop and remove leave it stopped.
        EXPECT_EQ(node->isPlaying(), c.playingAfter) << c.what;

        // Nothing discarded is heard afterwards; a buffer scheduled now plays.
        if (c.playingAfter || std::string(c.what) == "stop") {
            // The remove case skips this part because its node is detached and would refuse the
            // buffer.
            output.clear();
            ASSERT_TRUE(node->scheduleBuffer(constantBuffer({0.25F, 0.25F}, kMasterAudioEngineRate, 300), completions.callback()))
                << c.what;
            node->play();
            backend->pump(300);
            ASSERT_FALSE(output.empty()) << c.what;
            // A value of 0.25 at the first and last frame shows that nothing of the discarded 0.5
            // buffers is mixed in.
            EXPECT_FLOAT_EQ(output[0][0], 0.25F) << c.what;
            EXPECT_FLOAT_EQ(output[0][299], 0.25F) << c.what;
            EXPECT_TRUE(tv::test::waitUntil([&] { return completions.count(Outcome::playedOut) == 1; })) << c.what;
        }
        // Destroying the engine must add no completion: the total is five when the extra buffer
        // played and four otherwise.
        engine.reset();
        EXPECT_EQ(completions.count(), c.playingAfter || std::string(c.what) == "stop" ? 5U : 4U) << c.what;
    }
}

TEST_F(MasterAudioEngineTest, StopDiscardsAlsoWhileTheOutputIsDown)
{
    makeEngine();
    // With the device gone, the output does not start, yet didRestart is still emitted once.
    backend->setDeviceConnected(false);
    ASSERT_TRUE(tv::test::waitUntil([&] { return restarts == 1; }));
    EXPECT_FALSE(engine->isRunning());
    auto [id, node] = engine->makePlayerNode();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(node->scheduleBuffer(constantBuffer({0.5F, 0.5F}, kMasterAudioEngineRate, 100), completions.callback()));
    node->play();
    // Stopping before any block has rendered still discards all three buffers.
    node->stop();
    EXPECT_TRUE(tv::test::waitUntil([&] { return completions.count(Outcome::discarded) == 3; }));
}

TEST_F(MasterAudioEngineTest, TapHandsOverEveryFullBlockWithItsTime)
{
    makeEngine();
    auto recorder = std::make_shared<TapRecorder>();
    engine->setNdiManager(recorder);
    auto [id, node] = engine->makePlayerNode();
    ASSERT_TRUE(node->scheduleBuffer(sineBuffer(2, kMasterAudioEngineRate, 0, 4000, 440.0, 0.3F), {}));
    node->play();
    backend->pump(3000);  // two full blocks and a partial one

    // Only full blocks are handed over; the extra event pumping checks that the partial third
    // block never arrives.
    ASSERT_TRUE(tv::test::waitUntil([&] { return recorder->blocks().size() == 2; }));
    tv::test::pumpEvents(50ms);
    const auto blocks = recorder->blocks();
    ASSERT_EQ(blocks.size(), 2U);
    for (size_t b = 0; b < blocks.size(); ++b) {
        EXPECT_EQ(blocks[b].frameCount, MixerTap::kBlockFrames);
        EXPECT_EQ(blocks[b].sampleRate, kMasterAudioEngineRate);
        // Each block's time is its first frame on the engine's timeline, and its samples match the
        // frames the device received at the same place.
        EXPECT_EQ(blocks[b].time.sampleTime, std::int64_t(b) * MixerTap::kBlockFrames);
        EXPECT_EQ(blocks[b].time.sampleRate, kMasterAudioEngineRate);
        ASSERT_EQ(blocks[b].channels.size(), 2U);
        for (size_t c = 0; c < 2; ++c) {
            const auto from = output[c].begin() + std::ptrdiff_t(b * MixerTap::kBlockFrames);
            EXPECT_TRUE(std::equal(blocks[b].channels[c].begin(), blocks[b].channels[c].end(), from))
                << "block " << b << " channel " << c;
        }
    }
}

TEST_F(MasterAudioEngineTest, TapStaysInstalledWithoutAReceiverAndForgetsOneThatWentAway)
{
    makeEngine();
    EXPECT_EQ(engine->ndiManager(), nullptr);
    backend->pump(2 * MixerTap::kBlockFrames);  // no receiver: nothing to hand over
    tv::test::pumpEvents(50ms);

    auto recorder = std::make_shared<TapRecorder>();
    engine->setNdiManager(recorder);
    backend->pump(MixerTap::kBlockFrames);
    ASSERT_TRUE(tv::test::waitUntil([&] { return recorder->blocks().size() == 1; }));
    // The timeline kept running without a receiver, so the first block handed over starts after
    // the two unreceived ones.
    EXPECT_EQ(recorder->blocks()[0].time.sampleTime, 2 * MixerTap::kBlockFrames);

    std::weak_ptr<TapRecorder> watched = recorder;
    recorder.reset();
    // The tap thread holds the receiver for the length of its call, which
    // may still be returning after the block was recorded.
    EXPECT_TRUE(tv::test::waitUntil([&] { return watched.expired(); }));
    // The engine does not keep the receiver alive; once the last reference is gone, ndiManager
    // reports nullptr.
    EXPECT_EQ(engine->ndiManager(), nullptr);
    backend->pump(2 * MixerTap::kBlockFrames);
    tv::test::pumpEvents(50ms);
    // Blocks rendered with no receiver are not counted as dropped.
    EXPECT_EQ(engine->statistics().render.droppedTapBlocks, 0);
}

TEST_F(MasterAudioEngineTest, RestartReconnectsNodesResumesThePlayingOnesAndNotifiesOnce)
{
    std::vector<tv::diagnostics::AppLogger::Record> lines;
    std::mutex linesMutex;
    // The sink may be called from the engine's threads, so records go in under linesMutex. It
    // captures locals by reference, so it is removed before they go out of scope.
    tv::diagnostics::AppLogger::setSink([&](const tv::diagnostics::AppLogger::Record& record) {
        const std::lock_guard lock(linesMutex);
        lines.push_back(record);
    });
    makeEngine();
    auto [playingId, playing] = engine->makePlayerNode();
    auto [pausedId, paused] = engine->makePlayerNode();
    // The second node is never played and has another format, to check that a restart keeps each
    // node's format and leaves unplayed nodes stopped.
    engine->reconnectPlayerNode(pausedId, AudioFormat{1, 44100.0, 0});
    playing->play();
    backend->pump(1000);

    struct Seen {
        bool running = false;
        bool playingPlays = false;
        bool pausedPlays = true;
        bool onControlQueue = false;
    } seen;
    // A direct connection with the engine as context runs the lambda on the emitting thread,
    // capturing the state at the moment the signal fires.
    QObject::connect(
        engine.get(), &MasterAudioEngine::didRestart, engine.get(),
        [&, node1 = playing, node2 = paused] {
            seen = {engine->isRunning(), node1->isPlaying(), node2->isPlaying(),
                    QThread::currentThread()->objectName() == MasterAudioEngine::kControlQueueLabel};
        },
        Qt::DirectConnection);
    engine->restartAfterConfigurationChange();
    // Delivers the queued didRestart to the fixture's counter.
    tv::test::pumpEvents(50ms);
    tv::diagnostics::AppLogger::setSink(nullptr);

    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(seen.running);
    EXPECT_TRUE(seen.playingPlays);
    EXPECT_FALSE(seen.pausedPlays);
    EXPECT_TRUE(seen.onControlQueue);
    EXPECT_EQ(paused->outputFormat(), (AudioFormat{1, 44100.0, 0}));
    const bool logged = std::any_of(lines.begin(), lines.end(), [](const auto& record) {
        return record.level == QtInfoMsg && record.category == QStringLiteral("Audio") &&
               record.message == MasterAudioEngine::kRestartLogText;
    });
    EXPECT_TRUE(logged);
    // A restart on a working device is not reported as an audio error.
    EXPECT_TRUE(audioErrors().empty());
}

TEST_F(MasterAudioEngineTest, UnpluggedDeviceStopsTheEngineWithAReportAndReturnsWhenPluggedBack)
{
    // A 50 ms poll interval lets the engine notice the device going away and coming back.
    makeEngine(2, 50ms);
    // An earlier audio-device error raises a banner, so a later successful start can be seen
    // dismissing it; it is also the first of the two audioErrors entries.
    errors.log(ErrorSeverity::error, KnownErrorCategory::audioDeviceDisconnected, QStringLiteral("Earlier"),
               QStringLiteral("banner"));
    tv::test::pumpEvents();
    auto [id, node] = engine->makePlayerNode();
    node->play();

    backend->setDeviceConnected(false);
    // The failure report and the restart signal are two queued calls: the
    // first can be handled before the second has been posted.
    ASSERT_TRUE(tv::test::waitUntil([&] { return audioErrors().size() == 2 && restarts >= 1; }));
    EXPECT_FALSE(engine->isRunning());
    EXPECT_EQ(engine->outputChannelCount(), 0);
    // back() is the newest entry, given the reordering in audioErrors.
    const auto failed = audioErrors().back();
    EXPECT_EQ(failed.severity, ErrorSeverity::error);
    EXPECT_EQ(failed.title, QStringLiteral("Audio Engine Failed to Start"));
    EXPECT_EQ(failed.message, QStringLiteral("MasterAudioEngine could not start: No audio output device is available."));
    EXPECT_FALSE(node->lastRenderTime());
    const int restartsWhileUnplugged = restarts;
    EXPECT_GE(restartsWhileUnplugged, 1);
    // Four poll intervals pass with no device change, so no further restart may occur.
    tv::test::pumpEvents(200ms);
    EXPECT_EQ(restarts, restartsWhileUnplugged) << "a failed output is not retried until the device changes";

    backend->setDeviceConnected(true);
    ASSERT_TRUE(tv::test::waitUntil([&] { return engine->isRunning(); }));
    EXPECT_TRUE(tv::test::waitUntil([&] { return !errors.activeBanner(); })) << "the banner is dismissed on start";
    EXPECT_EQ(engine->outputChannelCount(), 2);
    // The node keeps playing across the outage without another play() call.
    EXPECT_TRUE(node->isPlaying());
    // Coming back adds no new audio error.
    EXPECT_EQ(audioErrors().size(), 2U);
}

TEST_F(MasterAudioEngineTest, FailedDeviceChangeRevertsToTheDefaultOutputAndReports)
{
    makeEngine();
    auto [id, node] = engine->makePlayerNode();
    ASSERT_TRUE(node->scheduleBuffer(constantBuffer({0.5F, 0.5F}, kMasterAudioEngineRate, 10000), completions.callback()));
    node->play();
    backend->pump(kPeriod);

    // The null backend does not offer device 4242, so the switch fails and the engine restarts on
    // the previous output.
    engine->selectOutputDevice(4242);
    ASSERT_TRUE(tv::test::waitUntil([&] { return !audioErrors().empty(); }));
    tv::test::pumpEvents(20ms);
    const auto entries = audioErrors();
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].severity, ErrorSeverity::error);
    EXPECT_EQ(entries[0].title, QStringLiteral("Audio Output Device Change Failed"));
    EXPECT_EQ(entries[0].message,
              QStringLiteral("Could not route audio to the selected output device (ID 4242): The audio device 4242 is "
                             "not available. Reverted to the previous audio output."));
    EXPECT_FALSE(entries[0].actionTitle);
    EXPECT_EQ(engine->currentDeviceID(), 0U);
    EXPECT_TRUE(engine->isRunning());
    EXPECT_EQ(engine->outputChannelCount(), 2);
    // The failed change and its revert together produce a single didRestart.
    EXPECT_EQ(restarts, 1);
    // Only one buffer was scheduled, and the switch discards it after 256 of its 10000 frames.
    EXPECT_TRUE(tv::test::waitUntil([&] { return completions.count(Outcome::discarded) == 1; }));

    // The reverted output plays what is scheduled next.
    output.clear();
    // The node is still playing, so the new buffer is heard without another play().
    ASSERT_TRUE(node->scheduleBuffer(constantBuffer({0.25F, 0.25F}, kMasterAudioEngineRate, 100), {}));
    backend->pump(100);
    EXPECT_FLOAT_EQ(output[0][10], 0.25F);
}

TEST_F(MasterAudioEngineTest, SelectingTheCurrentDeviceOrNoDeviceDoesNothing)
{
    makeEngine();
    const quint32 device = nullDeviceId();
    // Selecting the null device by its id is carried out once, with one didRestart.
    engine->selectOutputDevice(device);
    tv::test::pumpEvents(20ms);
    EXPECT_EQ(restarts, 1) << "a carried-out change notifies";
    EXPECT_EQ(engine->currentDeviceID(), device);
    backend->pump(kPeriod);
    auto [id, node] = engine->makePlayerNode();
    const auto before = node->lastRenderTime();
    ASSERT_TRUE(before);

    // Selecting the current device again, or id 0, must not stop the output. A restart clears
    // lastRenderTime and nothing is pumped in between, so an unchanged value shows no restart
    // happened.
    for (const quint32 ignored : {device, quint32(0)}) {
        engine->selectOutputDevice(ignored);
        tv::test::pumpEvents(20ms);
        EXPECT_EQ(restarts, 1) << ignored;
        EXPECT_EQ(engine->currentDeviceID(), device) << ignored;
        EXPECT_EQ(node->lastRenderTime(), before) << "the output was not stopped for " << ignored;
    }
    EXPECT_TRUE(audioErrors().empty());
}

TEST_F(MasterAudioEngineTest, ReentrantCallsOnTheControlQueueRunInline)
{
    makeEngine();
    std::optional<MasterAudioEngine::PlayerNodeEntry> made;
    qint64 channels = -1;
    // The handler runs on the control queue and calls back into the engine; those calls must run
    // inline rather than wait on the queue, which is busy with this restart.
    QObject::connect(
        engine.get(), &MasterAudioEngine::didRestart, engine.get(),
        [&] {
            made = engine->makePlayerNode();
            channels = engine->outputChannelCount();
        },
        Qt::DirectConnection);
    engine->restartAfterConfigurationChange();
    // The handler has already run by the time restartAfterConfigurationChange returns.
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->id.isNull());
    EXPECT_NE(made->node, nullptr);
    EXPECT_EQ(channels, 2);
    engine->removePlayerNode(made->id);
}

TEST_F(MasterAudioEngineTest, LastRenderTimeFollowsTheTimelineInTheNodesRateAcrossRestarts)
{
    makeEngine();
    auto [id, node] = engine->makePlayerNode();
    engine->reconnectPlayerNode(id, AudioFormat{2, 44100.0, 0});
    EXPECT_FALSE(node->lastRenderTime()) << "nothing rendered yet";
    backend->pump(480);
    // The blocks start at device frames 0, 256, 480 and 736. At the node's rate, 736 * 44100 /
    // 48000 = 676.2, which is reported as 676.
    backend->pump(480);
    // Blocks of at most 256 frames: the last began at frame 736.
    EXPECT_EQ(node->lastRenderTime(), (AudioNodeTime{676, 44100.0}));

    engine->restartAfterConfigurationChange();
    // A restart clears the render time until the new stream renders.
    EXPECT_FALSE(node->lastRenderTime());
    // The new stream's first block starts at device frame 960, which is 960 * 44100 / 48000 = 882
    // at the node's rate.
    backend->pump(kPeriod);
    // The new stream continues where the old one ended (960 frames = 20 ms).
    EXPECT_EQ(node->lastRenderTime(), (AudioNodeTime{882, 44100.0}));
}

TEST_F(MasterAudioEngineTest, StartFailureIsReportedOnTheMainThread)
{
    // Manual clocking, two channels at 48 kHz, with the remaining options left empty; the device
    // is disconnected before the engine is made.
    NullAudioBackend unplugged{NullAudioBackend::Options{NullAudioBackend::Clocking::manual, 2, kMasterAudioEngineRate, {}, {}}};
    unplugged.setDeviceConnected(false);
    MasterAudioEngine::Options options;
    options.errorManager = &errors;
    options.deviceListPollInterval = 0ms;
    // Constructing on an unplugged backend leaves the engine stopped, and its report is posted
    // rather than logged during construction.
    MasterAudioEngine failed(unplugged, options);
    EXPECT_FALSE(failed.isRunning());
    EXPECT_TRUE(audioErrors().empty()) << "reported later, on the main thread";
    ASSERT_TRUE(tv::test::waitUntil([&] { return audioErrors().size() == 1; }));
    EXPECT_EQ(audioErrors()[0].title, QStringLiteral("Audio Engine Failed to Start"));
    EXPECT_EQ(audioErrors()[0].message,
              QStringLiteral("MasterAudioEngine could not start: No audio output device is available."));
    // Nodes can still be made; they play once an output runs.
    auto [id, node] = failed.makePlayerNode();
    // Nodes still get two channels at 48 kHz although the output channel count is 0.
    EXPECT_EQ(node->outputFormat(), (AudioFormat{2, double(kMasterAudioEngineRate), 0}));
    EXPECT_EQ(failed.outputChannelCount(), 0);
}
