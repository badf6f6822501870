/*
 * Tests NDISender's lifecycle against a fake runtime provided by NDITestRig. It covers switching
 * on and off, renaming, failed sender creation with its heartbeat-driven reconnection back-off,
 * recovery, loading the runtime only when needed, and ending the runtime after registered inputs
 * disconnect. Time moves only when a test advances the rig's manual scheduler, so every heartbeat
 * and retry lands on an exact second that can be counted. The fake records created and destroyed
 * senders and a call log under its state mutex, which the helpers lock before reading. Reports are
 * read from the rig's isolated error manager after pumping events.
 */
#include "NDITestRig.h"
#include "devices/ndi/NDIInputRegistry.h"
#include "devices/ndi/NDISender.h"
#include "platform/NDISharedSender.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tv::devices {
namespace {

using diagnostics::ErrorSeverity;
using diagnostics::KnownErrorCategory;
using std::chrono::seconds;
using test::NDITestRig;

class NDISenderLifecycle : public ::testing::Test {
protected:
    // The name is set before any enable, so the first creation in every test carries it.
    NDISenderLifecycle() { sender.setName(QStringLiteral("Stage Left")); }
    // Runs before any member is destroyed, so the sender shuts down while the fake runtime and the
    // scheduler it uses still exist.
    ~NDISenderLifecycle() override { sender.shutdown(); }

    int created()
    {
        const std::lock_guard guard(rig.fake.state().mutex);
        return static_cast<int>(rig.fake.state().sendersCreated.size());
    }
    int destroyed()
    {
        const std::lock_guard guard(rig.fake.state().mutex);
        return static_cast<int>(rig.fake.state().sendersDestroyed.size());
    }
    // Seconds on the manual clock at which each further sender creation
    // was asked for, over the next `span` seconds.
    std::vector<int> creationTimesOver(int span)
    {
        // Moves the clock in one-second steps and stamps each creation with the second it appeared
        // at. Several creations in one step push the same second several times; an attempt due at
        // 4 s is seen in the step from 3 to 4 and recorded as 4.
        std::vector<int> times;
        for (int s = 0; s < span; ++s) {
            const int before = created();
            rig.scheduler.advance(seconds(1));
            for (int n = created() - before; n > 0; --n)
                times.push_back(static_cast<int>(
                    std::chrono::duration_cast<seconds>(rig.scheduler.now()).count()));
        }
        return times;
    }

    NDITestRig rig;
    // Declared after rig, so it is built from the rig's options and destroyed before them.
    NDISender sender{rig.senderOptions()};
};

TEST_F(NDISenderLifecycle, SwitchingOnCreatesOneNamedSenderAndPublishesItForAudio)
{
    sender.setEnabled(true);
    sender.setEnabled(true);  // the second creation finds the sender
    ASSERT_EQ(created(), 2 - 1);
    const auto& made = rig.fake.state().sendersCreated.front();
    EXPECT_EQ(made.name, "Stage Left");
    // The sender is created with null groups, clocked on video and not on audio.
    EXPECT_TRUE(made.groupsNull);
    EXPECT_TRUE(made.clockVideo);
    EXPECT_FALSE(made.clockAudio);
    EXPECT_NE(sender.currentSender(), nullptr);
    // The live instance is published process-wide, where audio code can find it.
    EXPECT_EQ(platform::ndiSharedSender(), sender.currentSender());
    EXPECT_FALSE(sender.failoverActive());

    sender.setEnabled(false);
    EXPECT_EQ(sender.currentSender(), nullptr);
    EXPECT_EQ(platform::ndiSharedSender(), nullptr);
    EXPECT_EQ(destroyed(), 1);
    // A minute with the sender off shows that no heartbeat recreates it.
    rig.scheduler.advance(seconds(60));
    EXPECT_EQ(created(), 1);  // no heartbeat runs while off
    // The runtime table was loaded once for both switch-ons.
    EXPECT_EQ(rig.loads, 1);
}

TEST_F(NDISenderLifecycle, RenameWhileOnMakesTheSenderAnewAndWhileOffOnlyStoresTheName)
{
    // Renaming while off only stores the name, and the next creation uses it.
    sender.setName(QStringLiteral("Off Name"));
    EXPECT_EQ(created(), 0);
    sender.setEnabled(true);
    NDISendInstance const first = sender.currentSender();
    sender.setName(QStringLiteral("FOH"));
    ASSERT_EQ(created(), 2);
    EXPECT_EQ(destroyed(), 1);
    EXPECT_EQ(rig.fake.state().sendersCreated[0].name, "Off Name");
    EXPECT_EQ(rig.fake.state().sendersCreated[1].name, "FOH");
    // The instance that was replaced is the one destroyed.
    EXPECT_EQ(rig.fake.state().sendersDestroyed[0], first);
    EXPECT_EQ(platform::ndiSharedSender(), sender.currentSender());
}

TEST_F(NDISenderLifecycle, FailingCreationReportsThenFailsOverWithGrowingDelays)
{
    rig.fake.state().sendCreateSucceeds = false;
    sender.setEnabled(true);
    test::pumpEvents();
    // The first failure is reported at once, before any heartbeat.
    ASSERT_EQ(rig.titles(), QStringList{QString::fromLatin1(NDISender::kConnectionLostTitle)});
    const auto& lost = rig.errors.history().front();
    EXPECT_EQ(lost.severity, ErrorSeverity::error);
    EXPECT_EQ(lost.category, KnownErrorCategory::ndiConnectionLost);
    EXPECT_EQ(lost.message,
              QStringLiteral("Failed to create NDI sender instance 'Stage Left'. Check NDI network device status."));
    EXPECT_EQ(lost.actionTitle, QStringLiteral("Restart NDI"));

    // Heartbeats at 2, 4, 6, 8, 10 s schedule attempts 2, 4, 8, 16, 16 s later.
    const std::vector<int> times = creationTimesOver(26);
    // The five stamps are 2+2, 4+4, 6+8, 8+16 and 10+16 seconds, so the delay doubles from 2 s and
    // stops growing at 16 s.
    EXPECT_EQ(times, (std::vector<int>{4, 8, 14, 24, 26}));
    EXPECT_TRUE(sender.failoverActive());
    test::pumpEvents();
    const QStringList titles = rig.titles();
    EXPECT_EQ(titles.count(QString::fromLatin1(NDISender::kOutputLostTitle)), 1);
    // One connection-lost report at switch-on plus one for each of the five failed attempts;
    // output-lost is raised only once for the whole failover.
    EXPECT_EQ(titles.count(QString::fromLatin1(NDISender::kConnectionLostTitle)), 1 + 5);
    const auto outputLost = std::find_if(rig.errors.history().begin(), rig.errors.history().end(), [](const auto& e) {
        return e.title == QLatin1String(NDISender::kOutputLostTitle);
    });
    EXPECT_EQ(outputLost->severity, ErrorSeverity::warning);
    EXPECT_EQ(outputLost->message, QString::fromLatin1(NDISender::kOutputLostMessage));
    EXPECT_EQ(outputLost->actionTitle, QStringLiteral("Retry Now"));
}

TEST_F(NDISenderLifecycle, RetryNowStartsTheBackOffAgainAtTwoSeconds)
{
    rig.fake.state().sendCreateSucceeds = false;
    sender.setEnabled(true);
    // Heartbeats at 2, 4, 6 and 8 s have each scheduled one attempt.
    rig.scheduler.advance(seconds(9));  // attempts 1 to 4 scheduled, counter at 4
    ASSERT_EQ(sender.reconnectAttempt(), 4);
    const int before = created();
    // A retry tries at once and resets the attempt counter to 0, so the next heartbeat schedules
    // with the 2 s delay again.
    sender.retryNow();
    EXPECT_EQ(created(), before + 1);  // at once
    EXPECT_EQ(sender.reconnectAttempt(), 0);
    rig.scheduler.advance(seconds(1));  // heartbeat at 10 s: attempt 1, 2 s later
    EXPECT_EQ(sender.reconnectAttempt(), 1);
    const std::vector<int> times = creationTimesOver(2);
    // The heartbeat at 10 s plus the restarted 2 s delay gives 12.
    EXPECT_EQ(times, (std::vector<int>{12}));
}

TEST_F(NDISenderLifecycle, RecoveryEndsFailoverAndDismissesTheBanner)
{
    rig.fake.state().sendCreateSucceeds = false;
    sender.setEnabled(true);
    // The heartbeat at 2 s found no sender and started failover.
    rig.scheduler.advance(seconds(2));  // failing over, attempt due at 4 s
    test::pumpEvents();
    ASSERT_TRUE(sender.failoverActive());
    ASSERT_TRUE(rig.errors.manager().activeBanner());
    rig.fake.state().sendCreateSucceeds = true;
    rig.scheduler.advance(seconds(2));  // the attempt at 4 s succeeds
    EXPECT_NE(sender.currentSender(), nullptr);
    test::pumpEvents();
    EXPECT_FALSE(rig.errors.manager().activeBanner());  // dismissed by the creation
    // Failover and the counter are cleared by the heartbeat at 6 s, not by the successful
    // creation.
    rig.scheduler.advance(seconds(2));  // the heartbeat finds it back
    EXPECT_FALSE(sender.failoverActive());
    EXPECT_EQ(sender.reconnectAttempt(), 0);
}

TEST_F(NDISenderLifecycle, SwitchingOffWhileFailingOverCreatesNothingLater)
{
    rig.fake.state().sendCreateSucceeds = false;
    sender.setEnabled(true);
    rig.scheduler.advance(seconds(6));  // attempts pending at 8 and 14 s
    const int before = created();
    sender.setEnabled(false);
    // Creation would now succeed if attempted, so an unchanged count shows that no pending attempt
    // ran.
    rig.fake.state().sendCreateSucceeds = true;
    rig.scheduler.advance(seconds(60));
    EXPECT_EQ(created(), before);
    EXPECT_EQ(sender.currentSender(), nullptr);
    EXPECT_TRUE(sender.failoverActive());  // kept until the next heartbeat while on
}

TEST(NDISenderRuntime, MissingRuntimeIsSearchedOnceAndEveryAttemptReportsItMissing)
{
    // The rig's library gets only a nonexistent path, so the runtime is never found.
    NDITestRig rig(test::FakeNDIVariant::full, false);
    NDISender sender(rig.senderOptions());
    sender.setEnabled(true);
    sender.restartSender();
    test::pumpEvents();
    EXPECT_EQ(rig.loads, 1);
    // Oldest first: the library's not-found report from the single load, then one missing report
    // for each of the two attempts.
    EXPECT_EQ(rig.titles(), (QStringList{QString::fromLatin1(NDILibrary::kNotFoundTitle),
                                         QString::fromLatin1(NDISender::kMissingTitle),
                                         QString::fromLatin1(NDISender::kMissingTitle)}));
    const auto& missing = rig.errors.history().front();  // the newest
    EXPECT_EQ(missing.message, QString::fromLatin1(NDISender::kMissingMessage));
    EXPECT_EQ(missing.severity, ErrorSeverity::error);
    EXPECT_EQ(missing.actionTitle, QStringLiteral("Restart NDI"));
    // The action runs restartSender: the same report again.
    missing.actionHandler();
    test::pumpEvents();
    // The action's report brings the count to three, still without a second search.
    EXPECT_EQ(rig.titles().count(QString::fromLatin1(NDISender::kMissingTitle)), 3);
}

// The runtime was ended while NDI inputs still sat in their capture calls.
TEST(NDISenderRuntime, RuntimeEndsOnlyAfterEveryInputIsDisconnected)
{
    NDITestRig rig;
    NDISender sender(rig.senderOptions());
    sender.setEnabled(true);
    test::FakeNDIRuntimeState& state = rig.fake.state();
    // The callback logs into the fake's call list under the same mutex, so it lands in order among
    // the runtime's own calls.
    const NDIInputRegistry::Token input = NDIInputRegistry::add([&state] {
        const std::lock_guard guard(state.mutex);
        state.calls.emplace_back("input disconnected and joined");
    });
    sender.shutdown();
    sender.endRuntime();
    // Removed afterwards so that the registry keeps no callback referring to this test's state.
    NDIInputRegistry::remove(input);
    const std::lock_guard guard(state.mutex);
    ASSERT_GE(state.calls.size(), 3u);
    // Only the last three entries matter; creation calls come before them.
    const std::vector<std::string> tail(state.calls.end() - 3, state.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"NDIlib_send_destroy", "input disconnected and joined",
                                              "NDIlib_destroy"}));
}

TEST(NDISenderRuntime, RuntimeNeverUsedIsNotLoadedJustToEndIt)
{
    NDITestRig rig;
    NDISender sender(rig.senderOptions());
    sender.shutdown();
    sender.endRuntime();
    // The sender was never enabled, so the provider was never called and endRuntime neither loaded
    // the runtime nor destroyed it.
    EXPECT_EQ(rig.loads, 0);
    EXPECT_EQ(rig.fake.state().destroyCalls, 0);
}

}  // namespace
}  // namespace tv::devices
