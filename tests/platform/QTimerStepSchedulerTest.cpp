// The main-thread step scheduler on real QTimers: steps run on the main
// thread, never inline, in due order, and not after their context is gone.

#include "platform/QTimerStepScheduler.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;
using tv::platform::QTimerStepScheduler;

TEST(QTimerStepScheduler, RunsStepsOnTheMainThreadInDueOrder)
{
    QTimerStepScheduler scheduler;
    QObject context;
    std::vector<int> ran;
    bool onMainThread = true;
    const auto step = [&](int n) {
        return [&, n] {
            ran.push_back(n);
            onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        };
    };
    scheduler.schedule(30ms, &context, step(3));
    scheduler.schedule(0ns, &context, step(1));
    scheduler.schedule(10ms, &context, step(2));
    EXPECT_TRUE(ran.empty());  // never inline
    ASSERT_TRUE(tv::test::waitUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(onMainThread);
}

TEST(QTimerStepScheduler, DropsStepsWhoseContextIsGone)
{
    QTimerStepScheduler scheduler;
    QObject witness;
    auto context = std::make_unique<QObject>();
    bool dropped = true;
    bool later = false;
    scheduler.schedule(5ms, context.get(), [&] { dropped = false; });
    scheduler.schedule(10ms, &witness, [&] { later = true; });
    context.reset();
    ASSERT_TRUE(tv::test::waitUntil([&] { return later; }));
    EXPECT_TRUE(dropped);
}
