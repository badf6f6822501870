// The reconnection back-off: its delays, its count, and a link retried on a
// manual clock as the owners schedule it.

#include "platform/ReconnectBackOff.h"

#include "support/ManualStepScheduler.h"

#include <QObject>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <vector>

using namespace std::chrono_literals;
using tv::platform::ReconnectBackOff;

TEST(ReconnectBackOff, DoublesFromTwoSecondsUpToSixteen)
{
    ReconnectBackOff backOff;
    std::vector<std::chrono::seconds> delays;
    for (int i = 0; i < 7; ++i)
        delays.push_back(backOff.next());
    // The delay doubles on each call from 2 s and stops at kMaximumDelay, so the fourth and every
    // later call return 16 s. attempt() counts every call, including the capped ones, which gives
    // 7 here.
    EXPECT_EQ(delays, (std::vector<std::chrono::seconds>{2s, 4s, 8s, 16s, 16s, 16s, 16s}));
    EXPECT_EQ(backOff.attempt(), 7);
}

TEST(ReconnectBackOff, ResetStartsAgainFromTheFirstDelay)
{
    ReconnectBackOff backOff;
    (void)backOff.next();
    (void)backOff.next();
    backOff.reset();
    EXPECT_EQ(backOff.attempt(), 0);
    // After reset() the count is back at zero, so the next delay is the first one again.
    EXPECT_EQ(backOff.next(), 2s);
}

TEST(ReconnectBackOff, AnAttemptSetFromOutsideGoesOnFromThere)
{
    ReconnectBackOff backOff;
    backOff.setAttempt(2);
    // With the count set to 2, next() returns the third delay, 2 s doubled twice = 8 s, and raises
    // the count to 3.
    EXPECT_EQ(backOff.next(), 8s);
    EXPECT_EQ(backOff.attempt(), 3);
}

TEST(ReconnectBackOff, AHugeCountStaysAtTheCapWithoutOverflowing)
{
    ReconnectBackOff backOff;
    // Starting from the largest int, the delay must stay at the cap and the count must stay
    // positive over two more calls.
    backOff.setAttempt(std::numeric_limits<int>::max());
    EXPECT_EQ(backOff.next(), ReconnectBackOff::kMaximumDelay);
    EXPECT_EQ(backOff.next(), ReconnectBackOff::kMaximumDelay);
    EXPECT_GT(backOff.attempt(), 0);
}

TEST(ReconnectBackOff, RetriesOfALinkThatKeepsFailingFallDueOnTheManualClock)
{
    // Each failure schedules the next attempt after the back-off's delay;
    // the fourth attempt succeeds, which resets the count.
    tv::test::ManualStepScheduler scheduler;
    QObject context;
    ReconnectBackOff backOff;
    std::vector<std::chrono::nanoseconds> attempts;
    // A std::function lets the scheduled callback call fail again from inside itself.
    std::function<void()> fail = [&] {
        scheduler.schedule(backOff.next(), &context, [&] {
            attempts.push_back(scheduler.now());
            if (attempts.size() < 4)
                fail();
            else
                backOff.reset();
        });
    };
    fail();
    scheduler.advance(60s);
    // The delays 2, 4, 8 and 16 s add up on the manual clock to 2, 6, 14 and 30 s. Advancing 60 s
    // covers all four, and the fourth attempt resets the count and schedules nothing more.
    EXPECT_EQ(attempts, (std::vector<std::chrono::nanoseconds>{2s, 6s, 14s, 30s}));
    EXPECT_EQ(backOff.attempt(), 0);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}
