#include "platform/TaskThread.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <thread>
#include <vector>

#include <pthread.h>

using tv::platform::TaskThread;

TEST(TaskThread, RunsEachProducersTasksInOrderOnItsOwnNamedThread)
{
    TaskThread tasks(QByteArrayLiteral("orderThread"));
    std::vector<int> seen;  // touched only on the task thread
    static constexpr int kPerThread = 500;
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                tasks.async([&seen, t, i] { seen.push_back(t * kPerThread + i); });
        });
    }
    for (auto& p : producers)
        p.join();
    std::array<char, 16> name{};
    bool onThread = false;
    tasks.sync([&] {
        onThread = tasks.isCurrent();
        pthread_getname_np(pthread_self(), name.data(), name.size());
    });
    EXPECT_TRUE(onThread);
    EXPECT_FALSE(tasks.isCurrent());
    EXPECT_STREQ(name.data(), "orderThread");
    ASSERT_EQ(seen.size(), 4U * kPerThread);
    for (int t = 0; t < 4; ++t) {
        int last = -1;
        for (int v : seen) {
            if (v / kPerThread != t)
                continue;
            EXPECT_GT(v, last);
            last = v;
        }
    }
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
    tasks.reset();
    EXPECT_EQ(ran, 100);
}
