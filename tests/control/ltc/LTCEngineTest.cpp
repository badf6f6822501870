// The LTC engine on the null audio backend's pumped input: the 1/30 s
// take of the newest frame, the 2 s loss and its report, a returning
// signal, stop and start races, the stored rate and input, a rate change
// between blocks. LTCEngineJack plays LTC from the test's own JACK client
// into the engine, which follows it and reports the loss after 2 s.

#include "LTCSignal.h"

#include "control/ltc/LTCEngine.h"
#include "platform/JackClient.h"
#include "platform/NullAudioBackend.h"
#include "platform/RtAudioBackend.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"
#include "support/ManualStepScheduler.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace tv::control::test {
namespace {

using namespace std::chrono_literals;
using model::LTCFrameRate;
using model::SMPTETimecode;

// Samples the null device's input plays, in order; silence when empty.
struct SignalSource {
    // add runs on the test thread and fill runs wherever the backend pumps its input; the mutex
    // keeps the two from touching the deque at the same time.
    std::mutex mutex;
    std::deque<float> samples;
    void add(const std::vector<float>& more)
    {
        std::lock_guard lock(mutex);
        samples.insert(samples.end(), more.begin(), more.end());
    }
    // Takes one queued sample per frame and copies it to every channel. Once the queue is empty it
    // writes 0, so a pump larger than the queue is padded with silence.
    void fill(float* const* channels, int channelCount, int frames)
    {
        std::lock_guard lock(mutex);
        for (int i = 0; i < frames; ++i) {
            const float v = samples.empty() ? 0.0f : samples.front();
            if (!samples.empty())
                samples.pop_front();
            for (int c = 0; c < channelCount; ++c)
                channels[c][i] = v;
        }
    }
};

class LTCEngineTest : public ::testing::Test {
protected:
    LTCEngineTest() { makeEngine(); }

    void makeEngine()
    {
        // The old engine is destroyed before the new one is built, so two engines never hold the
        // backend and the defaults at once.
        engine.reset();
        LTCEngine::Options options;
        options.backend = &backend;
        options.scheduler = &scheduler;
        options.errors = &errors.manager();
        options.defaults = defaults.get();
        // The engine's clock is the scheduler's virtual time in seconds, so scheduler.advance is
        // what ages the signal.
        options.monotonicClock = [this] { return std::chrono::duration<double>(scheduler.now()).count(); };
        // With deferOpening set, tasks wait in `deferred` until runDeferred. This lets a test call
        // stop or setFrameRate between start and the stream actually opening.
        options.runOffMainThread = [this](std::function<void()> task) {
            if (deferOpening)
                deferred.push_back(std::move(task));
            else
                task();
        };
        engine = std::make_unique<LTCEngine>(std::move(options));
        ControlEngineEvents events;
        events.timecode = [this](const SMPTETimecode& tc) { timecodes.push_back(tc); };
        events.signal = [this](bool present) { signalStates.push_back(present); };
        engine->setEvents(std::move(events));
    }
    // Delivers queued Qt events, such as the completion of an opening posted back to this thread.
    void settle() { QCoreApplication::sendPostedEvents(); }
    void runDeferred()
    {
        // The list is emptied before running, so tasks queued by these tasks wait for the next
        // runDeferred instead of running in this one.
        auto tasks = std::exchange(deferred, {});
        for (auto& task : tasks)
            task();
    }
    // `seconds` of LTC from `first`, pumped through the input, then the
    // clock moved on by as long.
    SMPTETimecode play(SMPTETimecode first, int frames, LTCFrameRate rate = LTCFrameRate::fps25)
    {
        LTCSignalOptions options;
        options.rate = rate;
        source.add(ltcSignal(first, frames, options));
        // Pumping the whole queue makes the backend read every queued sample in one go, so the
        // decoding happens inside this call.
        backend.pumpInput(int(source.samples.size()));
        // Returns the last frame sent: play({1, 2, 3, 4}, 25) returns 01:02:04:03 at 25 fps.
        SMPTETimecode last = first;
        for (int i = 1; i < frames; ++i)
            last = nextLTCFrame(last);
        return last;
    }
    int lossEntries() const
    {
        int n = 0;
        for (const auto& entry : errors.history())
            n += entry.title == QStringLiteral("LTC Signal Lost");
        return n;
    }

    SignalSource source;
    // Members are initialised in declaration order, so `source` exists before the backend's input
    // lambda can use it, and every option object exists before makeEngine runs in the constructor
    // body.
    platform::NullAudioBackend backend{[this] {
        platform::NullAudioBackend::Options o;
        o.clocking = platform::NullAudioBackend::Clocking::manual;
        o.channelCount = 1;
        o.inputSource = [this](float* const* channels, int count, int frames) { source.fill(channels, count, frames); };
        return o;
    }()};
    tv::test::ManualStepScheduler scheduler;
    tv::test::IsolatedErrorManager errors;
    // Each fixture gets its own defaults object, so stored rates and inputs do not carry over
    // between tests.
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    bool deferOpening = false;
    std::vector<std::function<void()>> deferred;
    std::unique_ptr<LTCEngine> engine;
    std::vector<SMPTETimecode> timecodes;
    std::vector<bool> signalStates;
};

TEST_F(LTCEngineTest, TakesTheNewestFrameEveryThirtiethOfASecond)
{
    engine->start();
    settle();
    ASSERT_TRUE(engine->isRunning()) << engine->lastStartError().toStdString();
    const SMPTETimecode last = play({1, 2, 3, 4, LTCFrameRate::fps25}, 25);
    // Decoding already happened during the pump; handing over waits for the scheduler's take.
    EXPECT_TRUE(timecodes.empty()) << "nothing before the main thread's take";
    // 33,333,334 ns is just over 1/30 s, so exactly one take runs. It sees all 25 decoded frames
    // but hands over only the newest.
    scheduler.advance(std::chrono::nanoseconds(33'333'334));
    ASSERT_EQ(timecodes.size(), 1u) << "a second of frames is one hand-over";
    EXPECT_EQ(timecodes[0], last);
    EXPECT_EQ(engine->lastTimecode(), last);
    EXPECT_TRUE(engine->isSignalPresent());
    scheduler.advance(100ms);
    // 100 ms covers three more takes, none of which has a new frame.
    EXPECT_EQ(timecodes.size(), 1u) << "the same frame is not handed over twice";
    // Three frames after `last`; 34 ms is enough for one take.
    const SMPTETimecode later = play(nextLTCFrame(last), 3);
    scheduler.advance(34ms);
    ASSERT_EQ(timecodes.size(), 2u);
    EXPECT_EQ(timecodes[1], later);
}

TEST_F(LTCEngineTest, ReportsTheLossOnceAfterTwoSecondsAndRecovers)
{
    engine->start();
    settle();
    scheduler.advance(200ms);
    // With no frame yet the age reads 0, not the time since start.
    EXPECT_EQ(engine->signalAge(), 0.0) << "no frame yet";
    play({0, 0, 0, 0, LTCFrameRate::fps25}, 5);
    scheduler.advance(200ms);  // taken by the first take after it
    ASSERT_TRUE(engine->isSignalPresent());
    // The loss must fall inside the 400 ms after this point: still present here, gone after the
    // next advance.
    scheduler.advance(1900ms);
    EXPECT_TRUE(engine->isSignalPresent());
    scheduler.advance(400ms);
    EXPECT_FALSE(engine->isSignalPresent());
    // One history entry and one banner for the loss.
    EXPECT_EQ(lossEntries(), 1);
    ASSERT_TRUE(errors.manager().activeBanner().has_value());
    EXPECT_EQ(errors.manager().activeBanner()->message,
              QStringLiteral("Timecode signal drop detected (no valid frames for 2s). Check audio input connection."));
    const double age = engine->signalAge();
    // While the signal stays lost the age grows, but no second entry is added.
    scheduler.advance(3s);
    EXPECT_GT(engine->signalAge(), age) << "the age keeps growing";
    EXPECT_EQ(lossEntries(), 1);
    // One take with fresh frames restores presence and clears the banner.
    play({0, 0, 10, 0, LTCFrameRate::fps25}, 5);
    scheduler.advance(34ms);
    EXPECT_TRUE(engine->isSignalPresent());
    EXPECT_FALSE(errors.manager().activeBanner().has_value());
    // 2300 ms without frames is a second, separately reported loss.
    scheduler.advance(2300ms);
    EXPECT_EQ(lossEntries(), 2);
    // The signal event fires on changes only: four changes, not one per take.
    EXPECT_EQ(signalStates, (std::vector<bool>{true, false, true, false}));
}

TEST_F(LTCEngineTest, StopKeepsTheLastTimecodeAndAStartWithoutSignalReportsNothing)
{
    engine->start();
    settle();
    const SMPTETimecode last = play({5, 0, 0, 0, LTCFrameRate::fps25}, 3);
    scheduler.advance(34ms);
    // Stopping clears presence but keeps the last timecode.
    engine->stop();
    EXPECT_FALSE(engine->isRunning());
    EXPECT_FALSE(engine->isSignalPresent());
    EXPECT_EQ(engine->lastTimecode(), last);
    play({6, 0, 0, 0, LTCFrameRate::fps25}, 3);
    // Ten seconds after a stop must neither take new frames nor report a loss.
    scheduler.advance(10s);
    EXPECT_EQ(engine->lastTimecode(), last) << "frames after the stop arrived";
    EXPECT_EQ(lossEntries(), 0);
}

TEST_F(LTCEngineTest, AStopBeforeTheStreamOpensWins)
{
    deferOpening = true;
    engine->start();
    // The stop arrives while the opening is still queued.
    engine->stop();
    runDeferred();  // the opening
    settle();       // its completion, which asks for the closing
    runDeferred();
    EXPECT_FALSE(engine->isRunning());
    source.add(std::vector<float>(100, 0.5f));
    // Zero samples pumped means no input stream is left open.
    EXPECT_EQ(backend.pumpInput(100), 0) << "the unwanted stream still runs";
}

TEST_F(LTCEngineTest, StoredRateAndInput)
{
    struct Case {
        std::optional<double> stored;
        LTCFrameRate rate;
    };
    // Nothing stored and an unsupported 50 both give 25 fps; 29.97 and 24 map to their rates.
    const Case cases[] = {{std::nullopt, LTCFrameRate::fps25}, {50.0, LTCFrameRate::fps25},
                          {29.97, LTCFrameRate::fps2997}, {24.0, LTCFrameRate::fps24}};
    for (const Case& c : cases) {
        if (c.stored)
            (void)defaults->setDouble(QString::fromLatin1(LTCEngine::kFrameRateKey), *c.stored);
        else
            (void)defaults->remove(QString::fromLatin1(LTCEngine::kFrameRateKey));
        // The stored rate is read by a newly built engine, so the engine is rebuilt after each
        // change.
        makeEngine();
        EXPECT_EQ(engine->frameRate(), c.rate);
    }
    // Setting the rate stores it as a number of frames per second.
    engine->setFrameRate(LTCFrameRate::fps30);
    EXPECT_EQ(defaults->doubleValue(QString::fromLatin1(LTCEngine::kFrameRateKey)), 30.0);
    // A stored input that is not connected: the default input is used.
    engine->setSelectedInputUID(QStringLiteral("null:Gone"));
    // The uid is stored as given, even though no such device exists.
    EXPECT_EQ(defaults->stringValue(QString::fromLatin1(LTCEngine::kInputUIDKey)), QStringLiteral("null:Gone"));
    engine->start();
    settle();
    EXPECT_TRUE(engine->isRunning());
    const auto devices = engine->availableInputDevices();
    // The list starts with a "Default Input" entry.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].second, QStringLiteral("Default Input"));
}

TEST_F(LTCEngineTest, ChangingTheInputRestartsARunningEngineOnly)
{
    // On a stopped engine a new input is only stored; no start follows, even after events are
    // delivered.
    engine->setSelectedInputUID(QString());
    EXPECT_FALSE(engine->isRunning()) << "stopped: only stored";
    settle();
    EXPECT_FALSE(engine->isRunning());
    engine->start();
    settle();
    ASSERT_TRUE(engine->isRunning());
    // On a running engine the input change stops it at once and queues a start.
    engine->setSelectedInputUID(backend.devices()->front().uid);
    EXPECT_FALSE(engine->isRunning());
    settle();  // the queued start, then its opening
    settle();
    EXPECT_TRUE(engine->isRunning());
    const SMPTETimecode last = play({3, 0, 0, 0, LTCFrameRate::fps25}, 3);
    scheduler.advance(34ms);
    // Frames played after the restart reach the timecode, so the restarted input is the one being
    // decoded.
    EXPECT_EQ(engine->lastTimecode(), last) << "the restarted input decodes";
}

TEST_F(LTCEngineTest, ARateChangeReachesTheDecoderBetweenBlocks)
{
    engine->start();
    settle();
    play({0, 0, 0, 0, LTCFrameRate::fps25}, 2);
    scheduler.advance(34ms);
    ASSERT_EQ(timecodes.size(), 1u);
    // The rate is changed between two pumps while running. The 29.97 fps frames that follow must
    // decode: four from 00:00:01:00 end at 00:00:01:03.
    engine->setFrameRate(LTCFrameRate::fps2997);
    const SMPTETimecode last = play({0, 0, 1, 0, LTCFrameRate::fps2997}, 4, LTCFrameRate::fps2997);
    scheduler.advance(34ms);
    ASSERT_EQ(timecodes.size(), 2u);
    EXPECT_EQ(timecodes[1], last);
}

// A rate chosen while the input was still opening used to be lost: the
// decoder kept the rate of the start, and 29.97 fps timecode read as noise.
TEST_F(LTCEngineTest, ARateChosenWhileTheInputOpensReachesTheDecoder)
{
    deferOpening = true;
    engine->start();
    // The rate changes while the opening task is still queued.
    engine->setFrameRate(LTCFrameRate::fps2997);
    runDeferred();  // the opening, made with 25 fps
    settle();
    ASSERT_TRUE(engine->isRunning());
    // The engine reports the rate chosen during the opening, not the one it started with.
    EXPECT_EQ(engine->frameRate(), LTCFrameRate::fps2997);
    const SMPTETimecode last = play({0, 0, 1, 0, LTCFrameRate::fps2997}, 4, LTCFrameRate::fps2997);
    scheduler.advance(34ms);
    ASSERT_EQ(timecodes.size(), 1u) << "the decoder still expects 25 fps";
    EXPECT_EQ(timecodes[0], last);
}

// ---- a real JACK input --------------------------------------------------------------

class LTCPlayer {
public:
    // Returns false if the client cannot be opened, the port cannot be registered or activation
    // fails. The process callback is set before activation, as JACK requires.
    bool open()
    {
        auto opening = platform::openJackClient(QStringLiteral("tv-test-ltc-player"), {});
        if (!opening.client)
            return false;
        client_ = std::move(opening.client);
        port_ = jack_port_register(client_.get(), "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        LTCSignalOptions options;
        options.sampleRate = jack_get_sample_rate(client_.get());
        // The signal starts at 02:00:00:00 and uses the server's sample rate, so its timing
        // matches the cycles JACK runs.
        signal_ = ltcSignal({2, 0, 0, 0, LTCFrameRate::fps25}, 250, options);  // 10 s
        jack_set_process_callback(client_.get(), &LTCPlayer::process, this);
        return port_ && platform::activateJackClient(client_.get());
    }
    // Only flips the atomic flag; the process thread reads it on every sample.
    void silence() { playing_ = false; }
    void close() { client_.reset(); }

private:
    // Runs on JACK's process thread, and `at_` is only touched there. Each sample comes from the
    // signal while playing and not exhausted; every other sample is 0, so the output also falls
    // silent after the 250 frames.
    static int process(jack_nframes_t frames, void* self)
    {
        auto* player = static_cast<LTCPlayer*>(self);
        auto* out = static_cast<float*>(jack_port_get_buffer(player->port_, frames));
        for (jack_nframes_t i = 0; i < frames; ++i) {
            const bool on = player->playing_.load() && player->at_ < player->signal_.size();
            out[i] = on ? player->signal_[player->at_++] : 0.0f;
        }
        return 0;
    }

    platform::JackClientHandle client_;
    jack_port_t* port_ = nullptr;
    std::vector<float> signal_;
    std::size_t at_ = 0;
    std::atomic<bool> playing_{true};
};

TEST(LTCEngineJack, FollowsLTCPlayedIntoItsInputAndReportsTheLoss)
{
    // Skipped unless the test services are expected to run a JACK server.
    if (!tv::test::jackServerExpected())
        GTEST_SKIP() << "no JACK server under the test services";
    auto backend = platform::RtAudioBackend::create(platform::RtAudioBackend::Api::jack);
    ASSERT_TRUE(backend);
    LTCPlayer player;
    ASSERT_TRUE(player.open());
    QString uid;
    // Polls until the player's client appears as a device with inputs. The uid of the last
    // matching device is kept.
    ASSERT_TRUE(tv::test::waitUntil([&] {
        if (auto listed = (*backend)->devices()) {
            for (const auto& device : *listed) {
                if (device.name == QStringLiteral("tv-test-ltc-player") && device.hasInput())
                    uid = device.uid;
            }
        }
        return !uid.isEmpty();
    }));
    tv::test::IsolatedErrorManager errors;
    auto defaults = platform::UserDefaults::temporary();
    LTCEngine::Options options;
    // Unlike the fixture, no scheduler or clock is given here.
    options.backend = backend->get();
    options.errors = &errors.manager();
    options.defaults = defaults.get();
    LTCEngine engine(std::move(options));
    std::vector<SMPTETimecode> timecodes;
    ControlEngineEvents events;
    events.timecode = [&timecodes](const SMPTETimecode& tc) { timecodes.push_back(tc); };
    engine.setEvents(std::move(events));
    engine.setSelectedInputUID(uid);
    engine.start();
    // At least five timecodes must arrive from the real input; if none do, the engine's start
    // error is printed.
    ASSERT_TRUE(tv::test::waitUntil([&] { return timecodes.size() >= 5; })) << engine.lastStartError().toStdString();
    // A cycle the loaded dummy server drops can misalign one frame (LTC has
    // no check sum), so the run as a whole is checked: it moves forward.
    EXPECT_GT(timecodes.back().totalSeconds(), timecodes.front().totalSeconds());
    // Ten seconds from 02:00:00:00 never reach hour 3, so every frame read must show hour 2.
    for (const SMPTETimecode& timecode : timecodes)
        EXPECT_EQ(timecode.hours, 2);
    EXPECT_TRUE(engine.isSignalPresent());
    player.silence();
    // After silence the loss must be seen within a 10 s wait.
    ASSERT_TRUE(tv::test::waitUntil([&] { return !engine.isSignalPresent(); }, 10s));
    ASSERT_FALSE(errors.history().isEmpty());
    EXPECT_EQ(errors.history().first().title, QStringLiteral("LTC Signal Lost"));
    // At the loss, the signal age has passed the engine's timeout.
    EXPECT_GT(engine.signalAge(), LTCEngine::kSignalTimeout);
    // The engine stops before the player's client is closed.
    engine.stop();
    player.close();
}

}  // namespace
}  // namespace tv::control::test
