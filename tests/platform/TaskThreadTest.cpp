/*
 * Checks TaskThread: tasks from many producers keep each producer's order and run on a thread
 * carrying the given OS name. A sync call from the thread's own task runs inline instead of
 * waiting. Destroying the thread runs every task already queued.
 */
#include "platform/TaskThread.h"

#include "ProducerOrder.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include <pthread.h>

using tv::platform::TaskThread;

TEST(TaskThread, RunsEachProducersTasksInOrderOnItsOwnNamedThread)
{
    TaskThread tasks(QByteArrayLiteral("orderThread"));
    tv::test::expectEachProducersOrderKept(tv::test::numbersRunFromManyProducers(tasks));
    std::array<char, 16> name{};
    bool onThread = false;
    tasks.sync([&] {
        onThread = tasks.isCurrent();
        pthread_getname_np(pthread_self(), name.data(), name.size());
    });
    EXPECT_TRUE(onThread);
    EXPECT_FALSE(tasks.isCurrent());
    EXPECT_STREQ(name.data(), "orderThread");
}

TEST(TaskThread, SyncFromItsOwnTaskRunsInlineAndDestructionRunsWhatWasQueued)
{
    auto tasks = std::make_unique<TaskThread>(QByteArrayLiteral("drainThread"));
    bool innerRan = false;
    tasks->sync([&] { tasks->sync([&] { innerRan = true; }); });
    EXPECT_TRUE(innerRan);

    int ran = 0;
    for (int i = 0; i < 100; ++i)
        tasks->async([&ran] { ++ran; });
    // The destructor runs the 100 queued increments before it returns, so ran can be read without
    // a race.
    tasks.reset();
    EXPECT_EQ(ran, 100);
}
