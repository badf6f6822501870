// The output streams' watchdog, one look at a time on an injected clock,
// and their render gate.

#include "platform/AudioStreamWatchdog.h"
#include "platform/AudioRenderGate.h"
#include "platform/AudioStreamErrorReporter.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tv::platform {
namespace {

using namespace std::chrono_literals;
using Kind = AudioStreamError::Kind;

// The fixture's timeout: a stall is reported only once more than this has passed with no new
// callback.
constexpr std::chrono::milliseconds kStallTimeout{1000};

// A stream as the watchdog sees it, with the clock the test moves.
class AudioStreamWatchdogTest : public ::testing::Test {
protected:
    // The hooks let the watchdog read look_ and stop the stream. Stopping clears started and
    // counts the stop. The last argument is a clock that returns now_, so time moves only when a
    // test advances it.
    AudioStreamWatchdogTest()
        : errors_(callbacks())
        , watchdog_(controlMutex_,
                    AudioStreamWatchdog::Hooks{[this] { return look_; },
                                               [this] {
                                                   look_.started = false;
                                                   ++stops_;
                                               }},
                    errors_, QStringLiteral("Desk Out"), kStallTimeout, [this] { return now_; })
    {}

    // Errors are delivered through context_, so they reach reports_ only when that object's posted
    // events are sent.
    AudioStreamCallbacks callbacks()
    {
        AudioStreamCallbacks callbacks;
        callbacks.error = [this](const AudioStreamError& error) { reports_.push_back(error); };
        callbacks.errorContext = &context_;
        return callbacks;
    }

    // Moves the clock on and takes one look; returns the kinds reported.
    std::vector<Kind> lookAfter(std::chrono::milliseconds elapsed)
    {
        // Advancing the clock, then checking, then sending the context's posted events makes each
        // call one complete look.
        now_ += elapsed;
        watchdog_.check();
        QCoreApplication::sendPostedEvents(&context_);
        std::vector<Kind> kinds;
        for (const AudioStreamError& error : reports_)
            kinds.push_back(error.kind);
        reports_.clear();
        return kinds;
    }

    QObject context_;
    std::vector<AudioStreamError> reports_;
    std::mutex controlMutex_;
    // A started, connected stream with no callbacks counted yet.
    AudioStreamWatchdog::Look look_{true, false, 0};
    int stops_ = 0;
    std::chrono::steady_clock::time_point now_{100s};
    // Members are built in declaration order. errors_ uses context_ and reports_ through
    // callbacks(), and watchdog_ uses controlMutex_ and errors_, so these two come last.
    AudioStreamErrorReporter errors_;
    AudioStreamWatchdog watchdog_;
};

TEST_F(AudioStreamWatchdogTest, AStartedStreamWhoseCallbackStopsIsStalledOnceAfterTheTimeout)
{
    // 900 + 100 = 1000 ms equals the timeout and is not reported; 1 ms more goes past it.
    EXPECT_TRUE(lookAfter(900ms).empty());
    EXPECT_TRUE(lookAfter(100ms).empty()) << "at the timeout, not yet past it";
    EXPECT_EQ(lookAfter(1ms), std::vector<Kind>{Kind::stalled});
    // The stall is reported once; another 5 s with no callback adds nothing.
    EXPECT_TRUE(lookAfter(5s).empty()) << "reported once";
    EXPECT_EQ(stops_, 0) << "a stalled stream is left to its owner";
}

TEST_F(AudioStreamWatchdogTest, TheStallMessageNamesTheDevice)
{
    now_ += 2s;
    watchdog_.check();
    QCoreApplication::sendPostedEvents(&context_);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].message, QStringLiteral("The audio device \"Desk Out\" stopped asking for audio."));
}

TEST_F(AudioStreamWatchdogTest, ACallbackThatRunsKeepsTheStreamFromStallingAndAllowsAnotherReport)
{
    // Each look sees a higher callback count, so the 900 ms gaps never add up to a stall.
    for (int look = 0; look < 5; ++look) {
        ++look_.callbacks;
        EXPECT_TRUE(lookAfter(900ms).empty()) << look;
    }
    EXPECT_EQ(lookAfter(1100ms), std::vector<Kind>{Kind::stalled});
    // A callback after a stall clears it, and 1001 ms without another callback stalls again.
    ++look_.callbacks;
    EXPECT_TRUE(lookAfter(100ms).empty());
    EXPECT_EQ(lookAfter(1001ms), std::vector<Kind>{Kind::stalled}) << "stalled again after it ran";
}

TEST_F(AudioStreamWatchdogTest, AStoppedStreamNeverStallsAndItsTimeStartsAgainAtTheStart)
{
    // Time spent stopped does not count. After the restart, 1000 ms is at the limit and 1 ms more
    // is past it.
    look_.started = false;
    EXPECT_TRUE(lookAfter(10s).empty());
    look_.started = true;
    EXPECT_TRUE(lookAfter(1000ms).empty()) << "counted from the last look while stopped";
    EXPECT_EQ(lookAfter(1ms), std::vector<Kind>{Kind::stalled});
}

TEST_F(AudioStreamWatchdogTest, ADisconnectedStreamIsStoppedAndReportedAtTheFirstLook)
{
    // Its last block ran in this interval: the report is not held back.
    ++look_.callbacks;
    // A disconnection is reported at once even though a callback ran, and the stop hook runs,
    // clearing started.
    look_.disconnected = true;
    EXPECT_EQ(lookAfter(100ms), std::vector<Kind>{Kind::disconnected});
    EXPECT_EQ(stops_, 1);
    // With started now false, later looks report nothing.
    EXPECT_TRUE(lookAfter(10s).empty()) << "stopped, it is not looked at again";
}

TEST_F(AudioStreamWatchdogTest, TheDisconnectionMessageNamesTheDevice)
{
    look_.disconnected = true;
    now_ += 100ms;
    watchdog_.check();
    QCoreApplication::sendPostedEvents(&context_);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].message, QStringLiteral("The audio device \"Desk Out\" went away; its stream has stopped."));
}

TEST_F(AudioStreamWatchdogTest, AStoppedStreamIsNotReportedDisconnected)
{
    // A disconnection counts only for a started stream.
    look_.started = false;
    look_.disconnected = true;
    EXPECT_TRUE(lookAfter(100ms).empty());
    EXPECT_EQ(stops_, 0);
}

TEST(AudioStreamWatchdogThread, LooksEveryIntervalUntilStopped)
{
    QObject context;
    AudioStreamCallbacks callbacks;
    callbacks.errorContext = &context;
    AudioStreamErrorReporter errors(callbacks);
    std::mutex controlMutex;
    std::atomic<int> looks{0};
    // No clock is passed, so the real clock is used, and the looks come from the watchdog's own
    // thread after start().
    AudioStreamWatchdog watchdog(controlMutex,
                                 AudioStreamWatchdog::Hooks{[&] {
                                                                ++looks;
                                                                return AudioStreamWatchdog::Look{};
                                                            },
                                                            [] {}},
                                 errors, QStringLiteral("Desk Out"), kStallTimeout);
    watchdog.start();
    // Two looks show that it repeats.
    EXPECT_TRUE(tv::test::waitUntil([&] { return looks.load() >= 2; }));
    watchdog.stop();
    const int seen = looks.load();
    // Three watch intervals pass with no new look.
    tv::test::pumpEvents(3 * kAudioStreamWatchInterval);
    EXPECT_EQ(looks.load(), seen) << "no look after stop() returned";
}

TEST(AudioStreamStallTimeout, IsOneSecondOrEightPeriodsWhenLonger)
{
    AudioStreamFormat format;
    format.sampleRate = 48000;
    format.periodFrames = 512;
    // 512 frames at 48 kHz is about 10.7 ms, and eight periods about 85 ms, under one second, so
    // the timeout is 1000 ms. 8192 frames is about 170.7 ms, and eight periods 1365.3 ms, giving
    // 1365.
    EXPECT_EQ(audioStreamStallTimeout(format), 1000ms);
    format.periodFrames = 8192;
    EXPECT_EQ(audioStreamStallTimeout(format), 1365ms);
}

TEST(AudioRenderGate, APassCallsTheCallbackOnlyWhileTheGateIsOpen)
{
    AudioRenderGate gate;
    // A new gate starts closed.
    EXPECT_FALSE(AudioRenderGate::Pass(gate).isOpen()) << "made closed";
    gate.open();
    EXPECT_TRUE(AudioRenderGate::Pass(gate).isOpen());
    gate.close();
    EXPECT_FALSE(AudioRenderGate::Pass(gate).isOpen());
}

TEST(AudioRenderGate, CloseWaitsForAPassStillInside)
{
    // A render thread holds a pass open until released, while a closer thread calls close() in the
    // meantime.
    AudioRenderGate gate;
    gate.open();
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::thread render([&] {
        const AudioRenderGate::Pass pass(gate);
        inside = true;
        while (!release.load())
            std::this_thread::yield();
    });
    while (!inside.load())
        std::this_thread::yield();
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        gate.close();
        closed = true;
    });
    // Once a new pass finds the gate closed, close() has begun; it cannot
    // have returned while the render thread's pass is inside.
    while (AudioRenderGate::Pass(gate).isOpen())
        std::this_thread::yield();
    EXPECT_FALSE(closed.load());
    // Releasing the pass lets close() finish.
    release = true;
    render.join();
    closer.join();
    EXPECT_TRUE(closed.load());
}

}  // namespace
}  // namespace tv::platform
