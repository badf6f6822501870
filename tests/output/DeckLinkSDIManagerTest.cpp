/*
 * Tests for the SDI manager around the DeckLink controller: standby, double starts, detecting
 * stalls from a heartbeat, failover reopens with backoff, Retry Now, completions that arrive late,
 * pixel conversion, and pushes from another thread. The fixture builds the manager with a manual
 * step scheduler, and a clock read from it offset by kClockOrigin. It also supplies an isolated
 * error manager, a sleep inhibitor pointed at a bus service that does not exist, and a controller
 * factory. The factory follows a plan of card behaviours and records each open and its mock.
 * Completions are posted to the main thread and only take effect after sendPostedEvents or
 * pumpEvents.
 */
#include "output/DeckLinkSDIManager.h"

#include "media/PixelBuffer.h"
#include "output/DisplaySleepInhibitor.h"
#include "output/MockDeckLinkOutput.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"
#include "support/ManualStepScheduler.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <thread>

using namespace tv;
using namespace std::chrono_literals;
using output::DeckLinkSDIManager;

namespace {

// How the next open of the card goes.
enum class Card { absent, starts, refusesToStart };

class DeckLinkSDIManagerTest : public ::testing::Test {
protected:
    // So advanceTo(1.5) reads as 101.5 s on the manager's clock, never 0.
    static constexpr double kClockOrigin = 100.0;  // seconds; the manager treats 0 as "never"

    // Every controller the manager creates, first open and reopens alike, comes from
    // nextController, which follows the stored plan.
    std::unique_ptr<DeckLinkSDIManager> make(std::deque<Card> plan)
    {
        plan_ = std::move(plan);
        DeckLinkSDIManager::Options o;
        o.makeController = [this] { return nextController(); };
        o.scheduler = &scheduler;
        o.errorManager = &errors.manager();
        o.sleepInhibitor = &inhibitor;
        o.clock = [this] { return kClockOrigin + std::chrono::duration<double>(scheduler.now()).count(); };
        return std::make_unique<DeckLinkSDIManager>(o);
    }

    std::unique_ptr<output::DeckLinkController> nextController()
    {
        // Entries are consumed while more than one remains, and the last one is reused for every
        // later open. With {refusesToStart, starts}, the first open refuses and every later open
        // starts.
        const Card card = plan_.size() > 1 ? plan_.front() : plan_.back();
        if (plan_.size() > 1)
            plan_.pop_front();
        ++opens;
        output::DeckLinkController::Options options;
        options.defaults = defaults.get();
        auto controller = std::make_unique<output::DeckLinkController>(options);
        // Cleared first so an absent card doesn't leave a pointer into an earlier controller's
        // card.
        mock = nullptr;
        if (card != Card::absent)
            mock = &controller->setupMockForTesting(QStringLiteral("720p60"), card == Card::refusesToStart);
        return controller;
    }

    // The card reports one completion; the manager hears of it on the main
    // thread.
    void complete(DeckLinkSDIManager& manager, bool displayed, bool lateOrDropped)
    {
        manager.deckLinkController()->simulateFrameCompletion(displayed, lateOrDropped);
        // The simulated completion is only posted; delivering posted events makes the manager
        // handle it now.
        QCoreApplication::sendPostedEvents();
    }

    [[nodiscard]] int entriesTitled(const QString& title) const
    {
        int count = 0;
        for (const auto& entry : errors.history())
            count += entry.title == title ? 1 : 0;
        return count;
    }

    // Takes an absolute time since the scheduler began and advances by the difference. For
    // example, at 1.0 s, advanceTo(1.5) steps 0.5 s and runs whatever falls due in that span.
    void advanceTo(double seconds)
    {
        scheduler.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::duration<double>(seconds)) - scheduler.now());
    }

    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    test::ManualStepScheduler scheduler;
    test::IsolatedErrorManager errors;
    // No such service on the bus: inhibiting fails quietly, as without a desktop.
    output::DisplaySleepInhibitor inhibitor{QDBusConnection::sessionBus(),
                                            QStringLiteral("org.tessaro.test.NoScreenSaver")};
    std::deque<Card> plan_;
    // Counts controller creations, that is the first open and every reopen.
    int opens = 0;
    output::MockDeckLinkOutput* mock = nullptr;  // the latest open's card, owned by its controller
};

// The status shown once 1.5 s pass without a displayed frame.
const QString kStall15 = QStringLiteral("SDI WARNING: FRAME DELIVERY STALL DETECTED (1.5s)");

}  // namespace

// With no card, the failure report is posted asynchronously. Start still records the playout
// reason and asks for the screens to stay awake, and the status stays "no device" through 60 s.
// Stop clears both and shows standby.
TEST_F(DeckLinkSDIManagerTest, WithoutACardStartKeepsTheScreensAwakeInStandby)
{
    const auto manager = make({Card::absent});
    EXPECT_FALSE(manager->isDeckLinkAvailable());
    EXPECT_EQ(manager->activeDeviceName(), QStringLiteral("None"));
    test::pumpEvents();  // the report arrives on the main thread
    ASSERT_FALSE(errors.history().isEmpty());
    EXPECT_EQ(errors.history().front().message,
              QStringLiteral("DeckLink SDI initialization failed or no Blackmagic hardware/SDK available. "
                             "Running in stub mode."));

    manager->startOutput(DeckLinkSDIManager::kPlayoutReason);
    EXPECT_EQ(manager->sdiSignalHealthStatus(), DeckLinkSDIManager::kStatusNoDevice);
    EXPECT_FALSE(manager->isSDIDropoutProtectionActive());
    EXPECT_EQ(manager->activePlayoutAssertionReason(), DeckLinkSDIManager::kPlayoutReason);
    EXPECT_TRUE(inhibitor.isWanted());
    scheduler.advance(60s);
    EXPECT_EQ(manager->sdiSignalHealthStatus(), DeckLinkSDIManager::kStatusNoDevice);

    manager->stopOutput();
    EXPECT_EQ(manager->sdiSignalHealthStatus(), DeckLinkSDIManager::kStatusStandby);
    EXPECT_FALSE(inhibitor.isWanted());
    EXPECT_TRUE(manager->activePlayoutAssertionReason().isEmpty());
}

// A stop before any start leaves the status at OK, not standby. The second start is ignored: the
// reason stays "first" and the card is opened once.
TEST_F(DeckLinkSDIManagerTest, StartingTwiceAndStoppingWhileStoppedDoNothing)
{
    const auto manager = make({Card::starts});
    EXPECT_TRUE(manager->isDeckLinkAvailable());
    EXPECT_TRUE(DeckLinkSDIManager::isDeckLinkAvailableForSinks());
    manager->stopOutput();
    EXPECT_EQ(manager->sdiSignalHealthStatus(), DeckLinkSDIManager::kStatusOk);
    manager->startOutput(QStringLiteral("first"));
    manager->startOutput(QStringLiteral("second"));
    EXPECT_EQ(manager->activePlayoutAssertionReason(), QStringLiteral("first"));
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(mock->isRunning());
    manager->stopOutput();
    EXPECT_FALSE(mock->isRunning());
    manager->stopOutput();
    EXPECT_EQ(manager->sdiSignalHealthStatus(), DeckLinkSDIManager::kStatusStandby);
}

// Timeline: locked and guarded at start, still locked at 1.0 s, stall at 1.5 s (one dropout),
// failover and one "Retry Now" warning at 2.5 s. The reopen comes at 4.5 s, 2 s later, and a
// displayed frame then clears failover, resets the attempt count and removes the banner.
TEST_F(DeckLinkSDIManagerTest, StallIsDeclaredThenRecoveredByReopeningTheCard)
{
    const auto manager = make({Card::starts});
    manager->startOutput(DeckLinkSDIManager::kPlayoutReason);
    EXPECT_EQ(manager->sdiSignalHealthStatus(), DeckLinkSDIManager::kStatusLockedGuarded);
    EXPECT_TRUE(manager->isSDIDropoutProtectionActive());

    advanceTo(1.0);
    EXPECT_TRUE(manager->isCarrierLockActive());
    advanceTo(1.5);
    EXPECT_FALSE(manager->isCarrierLockActive());
    EXPECT_EQ(manager->sdiSignalHealthStatus(), kStall15);
    EXPECT_EQ(manager->detectedDropoutEventsCount(), 1);
    advanceTo(2.0);
    EXPECT_FALSE(manager->isDeckLinkFailoverActive());
    advanceTo(2.5);
    EXPECT_TRUE(manager->isDeckLinkFailoverActive());
    EXPECT_EQ(manager->sdiSignalHealthStatus(), DeckLinkSDIManager::kStatusStalled);
    ASSERT_EQ(entriesTitled(QStringLiteral("DeckLink Output Stalled")), 1);
    const auto& warning = errors.history().front();
    EXPECT_EQ(warning.message, QStringLiteral("SDI frame delivery stopped. Attempting to automatically reopen the "
                                              "DeckLink device."));
    EXPECT_EQ(warning.actionTitle, QStringLiteral("Retry Now"));
    EXPECT_EQ(manager->detectedDropoutEventsCount(), 1) << "one stall, one dropout";

    advanceTo(4.4);
    EXPECT_EQ(opens, 1);
    advanceTo(4.5);
    EXPECT_EQ(opens, 2) << "first reopen 2 s after recovery started";
    EXPECT_TRUE(mock->isRunning());

    complete(*manager, true, false);
    EXPECT_FALSE(manager->isDeckLinkFailoverActive());
    EXPECT_TRUE(manager->isCarrierLockActive());
    EXPECT_EQ(manager->sdiSignalHealthStatus(), DeckLinkSDIManager::kStatusAutoRecovered);
    EXPECT_EQ(manager->reconnectAttempt(), 0);
    EXPECT_FALSE(errors.manager().activeBanner().has_value());
}

TEST_F(DeckLinkSDIManagerTest, LateFramesAreCountedInTheStatus)
{
    const auto manager = make({Card::starts});
    manager->startOutput(DeckLinkSDIManager::kPlayoutReason);
    complete(*manager, true, true);
    // One frame uses the singular "FRAME"; the next call shows the plural.
    EXPECT_EQ(manager->sdiSignalHealthStatus(), QStringLiteral("SDI CARRIER LOCK: LOCKED \u2014 1 LATE/DROPPED FRAME"));
    complete(*manager, true, true);
    EXPECT_EQ(manager->sdiSignalHealthStatus(),
              QStringLiteral("SDI CARRIER LOCK: LOCKED \u2014 2 LATE/DROPPED FRAMES"));
    EXPECT_EQ(manager->lateOrDroppedFrameCount(), 2);
}

// A dropped completion at 1.0 s doesn't reset the heartbeat, so 1.5 s still stalls. A displayed
// one at 1.7 s restores lock and stamps 101.7. At 2.5 s only 0.8 s has passed, so no failover
// follows.
TEST_F(DeckLinkSDIManagerTest, OnlyDisplayedFramesFeedTheHeartbeat)
{
    const auto manager = make({Card::starts});
    manager->startOutput(DeckLinkSDIManager::kPlayoutReason);
    advanceTo(1.0);
    complete(*manager, false, true);  // dropped
    advanceTo(1.5);
    EXPECT_EQ(manager->sdiSignalHealthStatus(), kStall15);

    advanceTo(1.7);
    complete(*manager, true, false);
    EXPECT_EQ(manager->sdiSignalHealthStatus(), DeckLinkSDIManager::kStatusRestored);
    EXPECT_NEAR(manager->lastFrameTimestamp(), kClockOrigin + 1.7, 1e-6);
    advanceTo(2.5);
    EXPECT_TRUE(manager->isCarrierLockActive());
    EXPECT_FALSE(manager->isDeckLinkFailoverActive());
}

// A card that refuses to start puts the manager into failover at once and warns once.
TEST_F(DeckLinkSDIManagerTest, FailedStartsBackOffTwoFourEightSixteenThenSixteen)
{
    const auto manager = make({Card::refusesToStart});
    manager->startOutput(DeckLinkSDIManager::kPlayoutReason);
    EXPECT_TRUE(manager->sdiSignalHealthStatus().startsWith(DeckLinkSDIManager::kStatusNotStartedPrefix));
    EXPECT_TRUE(manager->isDeckLinkFailoverActive());
    EXPECT_FALSE(manager->isCarrierLockActive());
    ASSERT_EQ(entriesTitled(QStringLiteral("DeckLink Output Didn't Start")), 1);
    EXPECT_TRUE(errors.history().front().message.endsWith(QStringLiteral(" Retrying automatically.")));
    // Heartbeat ticks before the first reopen must not claim a lock that no
    // displayed frame has shown.
    advanceTo(1.5);
    EXPECT_TRUE(manager->sdiSignalHealthStatus().startsWith(DeckLinkSDIManager::kStatusNotStartedPrefix))
        << manager->sdiSignalHealthStatus().toStdString();
    EXPECT_FALSE(manager->isCarrierLockActive());

    // The loop takes 600 steps of 100 ms, 60 s in all, and records the time of each new open. Gaps
    // of 2, 4, 8, 16 and 16 s show the delay doubling from 2 s and then holding at 16 s.
    QList<double> reopenTimes;
    int seen = opens;
    for (int step = 0; step < 60 * 10; ++step) {
        scheduler.advance(100ms);
        if (opens != seen) {
            seen = opens;
            // Rounded to a tenth of a second so floating-point drift doesn't break the list
            // comparison.
            reopenTimes << std::round(std::chrono::duration<double>(scheduler.now()).count() * 10.0) / 10.0;
        }
    }
    EXPECT_EQ(reopenTimes, (QList<double>{2.0, 6.0, 14.0, 30.0, 46.0}));
    EXPECT_EQ(entriesTitled(QStringLiteral("DeckLink Output Didn't Start")), 1) << "the warning is not repeated";
}

// The failed start is at 0 s and the failed reopen at 2 s, with the next one due at 6 s. Retry Now
// at 3 s opens at once. When that fails, the next open comes at 3 + 2 = 5 s, and nothing opens at
// 6 s.
TEST_F(DeckLinkSDIManagerTest, RetryNowReopensAtOnceAndAFailureWaitsTwoSeconds)
{
    const auto manager = make({Card::refusesToStart});
    manager->startOutput(DeckLinkSDIManager::kPlayoutReason);
    advanceTo(2.0);
    advanceTo(3.0);  // attempt 2 is pending for 6.0
    ASSERT_EQ(opens, 2);
    manager->retryNow();
    EXPECT_EQ(opens, 3);
    advanceTo(4.9);
    EXPECT_EQ(opens, 3);
    advanceTo(5.0);
    EXPECT_EQ(opens, 4);
    advanceTo(6.5);
    EXPECT_EQ(opens, 4) << "the replaced reopen still ran";
}

// A stop during failover cancels the pending reopen and heartbeat work: after 120 s there is still
// one open and standby.
TEST_F(DeckLinkSDIManagerTest, StopDuringFailoverEndsEveryTask)
{
    const auto manager = make({Card::refusesToStart});
    manager->startOutput(DeckLinkSDIManager::kPlayoutReason);
    manager->stopOutput();
    EXPECT_FALSE(manager->isDeckLinkFailoverActive());
    EXPECT_EQ(manager->sdiSignalHealthStatus(), DeckLinkSDIManager::kStatusStandby);
    scheduler.advance(120s);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(manager->sdiSignalHealthStatus(), DeckLinkSDIManager::kStatusStandby);
}

// The retry action is taken from the error history before the stop and run after it. It opens
// nothing, although the plan would let the next card start.
TEST_F(DeckLinkSDIManagerTest, RetryNowAfterOutputStoppedRestartsNothing)
{
    // Pressed from the error history after output went off, the retry used
    // to start the card again with nothing left to stop it.
    const auto manager = make({Card::refusesToStart, Card::starts});
    manager->startOutput(DeckLinkSDIManager::kPlayoutReason);
    ASSERT_FALSE(errors.history().isEmpty());
    const std::function<void()> retry = errors.history().front().actionHandler;
    ASSERT_TRUE(retry);
    manager->stopOutput();
    retry();
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(manager->sdiSignalHealthStatus(), DeckLinkSDIManager::kStatusStandby);
    EXPECT_FALSE(manager->isOutputStarted());
}

// A completion posted before stop and handled after it leaves standby, the last frame timestamp
// and the late count unchanged.
TEST_F(DeckLinkSDIManagerTest, CompletionQueuedBeforeStopLeavesStandby)
{
    // A completion posted before the stop used to write "RESTORED" over
    // "SDI STANDBY".
    const auto manager = make({Card::starts});
    manager->startOutput(DeckLinkSDIManager::kPlayoutReason);
    advanceTo(1.5);
    ASSERT_FALSE(manager->isCarrierLockActive());
    const double stamp = manager->lastFrameTimestamp();
    manager->deckLinkController()->simulateFrameCompletion(true, true);  // posted, not yet handled
    manager->stopOutput();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(manager->sdiSignalHealthStatus(), DeckLinkSDIManager::kStatusStandby);
    EXPECT_EQ(manager->lastFrameTimestamp(), stamp);
    EXPECT_EQ(manager->lateOrDroppedFrameCount(), 0);
}

// A completion posted during the first run and delivered after the restart is ignored. The count
// stays 0 and the status stays locked and guarded.
TEST_F(DeckLinkSDIManagerTest, CompletionOfAnEarlierStartChangesNothingAfterARestart)
{
    const auto manager = make({Card::starts});
    manager->startOutput(DeckLinkSDIManager::kPlayoutReason);
    advanceTo(1.5);
    manager->deckLinkController()->simulateFrameCompletion(false, true);
    manager->stopOutput();
    manager->startOutput(DeckLinkSDIManager::kPlayoutReason);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(manager->lateOrDroppedFrameCount(), 0);
    EXPECT_EQ(manager->sdiSignalHealthStatus(), DeckLinkSDIManager::kStatusLockedGuarded);
}

// Stall ticks every 0.5 s from 1.5 s reach 6 by 4.4 s. The reopen at 4.5 s starts, and that
// instant's tick makes the count 1. The tick at 5.5 s is the third, which schedules attempt 2 for
// 9.5 s. This is still one dropout and one warning.
TEST_F(DeckLinkSDIManagerTest, ReopenThatStartsButNeverDisplaysIsReopenedAgain)
{
    // A reopen whose start succeeded ended recovery attempts, so a card that
    // starts but never shows a frame stayed dead.
    const auto manager = make({Card::starts});
    manager->startOutput(DeckLinkSDIManager::kPlayoutReason);
    advanceTo(4.4);
    EXPECT_EQ(manager->consecutiveStallTicks(), 6);
    advanceTo(4.5);  // the reopen, then the heartbeat tick of the same instant
    ASSERT_EQ(opens, 2);
    EXPECT_EQ(manager->consecutiveStallTicks(), 1) << "the successful reopen restarts the stall count";
    advanceTo(5.5);  // third stalled tick after the reopen: the next step, 4 s
    advanceTo(9.4);
    EXPECT_EQ(opens, 2);
    advanceTo(9.5);
    EXPECT_EQ(opens, 3);
    EXPECT_TRUE(manager->isDeckLinkFailoverActive());
    EXPECT_EQ(manager->reconnectAttempt(), 2);
    EXPECT_EQ(manager->detectedDropoutEventsCount(), 1);
    EXPECT_EQ(entriesTitled(QStringLiteral("DeckLink Output Stalled")), 1);

    complete(*manager, true, false);
    EXPECT_EQ(manager->sdiSignalHealthStatus(), DeckLinkSDIManager::kStatusAutoRecovered);
    EXPECT_EQ(manager->reconnectAttempt(), 0);
}

TEST_F(DeckLinkSDIManagerTest, FramesReachTheCardAsBGRA)
{
    const auto manager = make({Card::starts});
    manager->startOutput(DeckLinkSDIManager::kPlayoutReason);
    constexpr int kWidth = 1280;
    constexpr int kHeight = 720;

    const auto bgra = media::PixelBuffer::create(kWidth, kHeight, media::PixelFormat::bgra8);
    for (int y = 0; y < kHeight; ++y)
        std::memset(bgra->row(y), 0x40, static_cast<size_t>(kWidth) * 4);
    const quint64 scheduledBefore = manager->deckLinkController()->frameCount();
    manager->pushFrame(bgra);
    // BGRA goes to the card unchanged, so one more frame is counted and the first byte is still
    // 0x40.
    EXPECT_EQ(manager->deckLinkController()->frameCount(), scheduledBefore + 1);
    EXPECT_EQ(static_cast<unsigned char>(mock->lastScheduledBytes().at(0)), 0x40);

    // Half-float white (0x3C00 is 1.0) becomes 255 in every channel.
    const auto half = media::PixelBuffer::create(kWidth, kHeight, media::PixelFormat::rgba16f);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<quint16*>(half->row(y));
        // Four half-float channels per pixel, so a row holds kWidth × 4 values.
        std::fill(row, row + kWidth * 4, quint16{0x3C00});
    }
    manager->pushFrame(half);
    EXPECT_EQ(manager->deckLinkController()->frameCount(), scheduledBefore + 2);
    const QByteArray& bytes = mock->lastScheduledBytes();
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(static_cast<unsigned char>(bytes.at(0)), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes.at(bytes.size() - 1)), 0xFF);

    // A frame of another size is converted too, into a buffer of its own
    // size; the card refuses it for its size.
    const auto small = media::PixelBuffer::create(64, 36, media::PixelFormat::rgba16f);
    manager->pushFrame(small);
    // The 64x36 frame is refused by the card's size check, so the scheduled count stays at two
    // above the start.
    EXPECT_EQ(manager->deckLinkController()->frameCount(), scheduledBefore + 2);
}

// The SDI sink pushes on its own queue while the main thread starts, stops
// and reopens the card: a frame is scheduled on the driver in place or
// refused, never on one being replaced (the sanitizer build checks).
TEST_F(DeckLinkSDIManagerTest, FramesFromAnotherThreadMeetStartsStopsAndReopens)
{
    const auto manager = make({Card::starts});
    manager->startOutput(DeckLinkSDIManager::kPlayoutReason);
    // A weak reference, locked for each push, so the sink thread skips pushing whenever the
    // manager has no live hand-off.
    const std::weak_ptr<output::DeckLinkFrameHandOff> handOff = manager->frameHandOff();
    const auto half = media::PixelBuffer::create(1280, 720, media::PixelFormat::rgba16f);
    std::atomic<bool> stopping{false};
    std::atomic<int> pushed{0};
    std::thread sinkQueue([&] {
        while (!stopping.load()) {
            if (const auto target = handOff.lock())
                target->push(half);
            // Counts loop passes, whether or not a frame was handed over, so the main thread can
            // tell the sink is still running.
            pushed.fetch_add(1);
        }
    });
    for (int round = 0; round < 21; ++round) {
        const int before = pushed.load();
        // Waits for at least three more passes before each action, so pushes overlap every reopen,
        // stop and start.
        ASSERT_TRUE(test::waitUntil([&] { return pushed.load() > before + 2; }, 60s));
        // The rounds cycle through reopen, stop and start. Round 20 is a start, so the card is
        // running when the loop ends.
        switch (round % 3) {
        case 0: manager->retryNow(); break;  // a reopen: a new driver
        case 1: manager->stopOutput(); break;
        default: manager->startOutput(DeckLinkSDIManager::kPlayoutReason); break;
        }
    }
    stopping.store(true);
    sinkQueue.join();
    EXPECT_GT(opens, 5);
    // The last round started the card again: the next frame goes out.
    const auto scheduled = [&] {
        qsizetype count = -1;
        manager->inspectMockCard([&](const output::MockDeckLinkOutput* card) {
            count = card ? card->scheduledFrames().size() : -1;
        });
        return count;
    };
    manager->showMockFrames(100);
    const qsizetype before = scheduled();
    // At least the three preroll frames are already on the card.
    ASSERT_GE(before, 3);  // the preroll at least
    manager->pushFrame(half);
    EXPECT_EQ(scheduled(), before + 1);
}
