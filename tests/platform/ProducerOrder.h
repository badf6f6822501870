#pragma once
// Serial-queue order checks shared by the queue tests: several threads
// queue numbered tasks at once, and each thread's tasks must run in the
// order it queued them, none lost.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tv::test {

inline constexpr int kProducers = 4;
inline constexpr int kTasksPerProducer = 500;

// Producer t queues tasks t * kTasksPerProducer + i for i = 0, 1, ...; the
// numbers in the order the tasks ran, once `queue` has run them all.
template <typename Queue>
std::vector<int> numbersRunFromManyProducers(Queue& queue)
{
    std::vector<int> seen;  // touched only on the queue
    std::vector<std::thread> producers;
    for (int t = 0; t < kProducers; ++t) {
        producers.emplace_back([&queue, &seen, t] {
            for (int i = 0; i < kTasksPerProducer; ++i)
                queue.async([&seen, t, i] { seen.push_back(t * kTasksPerProducer + i); });
        });
    }
    for (auto& p : producers)
        p.join();
    queue.sync([] {});
    return seen;
}

inline void expectEachProducersOrderKept(const std::vector<int>& seen)
{
    ASSERT_EQ(seen.size(), size_t(kProducers) * kTasksPerProducer);
    for (int t = 0; t < kProducers; ++t) {
        int last = -1;
        for (int v : seen) {
            if (v / kTasksPerProducer != t)
                continue;
            EXPECT_GT(v, last);
            last = v;
        }
    }
}

}  // namespace tv::test
