/*
 * Exercises SerialQueue from test threads. Tasks from many producers keep each producer's order,
 * and a sync call made on the queue runs inline. Each queue's thread carries the full label as its
 * Qt object name and a short OS name of at most 15 characters, with -2, -3 and so on added for
 * live queues that share a name. Delayed tasks and timers run on the queue, and destruction runs
 * every task already queued. Each task lets go of its captures once it has run, whether they fit
 * in place or not.
 */
#include "platform/SerialQueue.h"

#include "ProducerOrder.h"
#include "support/TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

using tv::platform::SerialQueue;
using namespace std::chrono_literals;

TEST(SerialQueue, RunsTasksInQueueOrderFromManyThreads)
{
    SerialQueue queue(QStringLiteral("com.example.orderQueue"));
    tv::test::expectEachProducersOrderKept(tv::test::numbersRunFromManyProducers(queue));
}

TEST(SerialQueue, SyncRunsInlineWhenAlreadyOnTheQueue)
{
    SerialQueue queue(QStringLiteral("com.example.reentrantQueue"));
    bool innerRan = false;
    bool innerOnQueue = false;
    // The inner sync is on the queue's own thread, where waiting for the queue would never end, so
    // it must run at once.
    queue.sync([&] {
        queue.sync([&] {
            innerRan = true;
            innerOnQueue = queue.isCurrent();
        });
    });
    EXPECT_TRUE(innerRan);
    EXPECT_TRUE(innerOnQueue);
    // Once sync has returned, the calling thread is not the queue.
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, ThreadKeepsFullLabelAndShortOsName)
{
    const QString label = QStringLiteral("com.orvellabs.TessaroVanta.logDiskQueue");
    SerialQueue queue(label);
    QString objectName;
    // The buffer is larger than the 16 bytes a Linux thread name can use, terminator included.
    char osName[32] = {};
    queue.sync([&] {
        objectName = QThread::currentThread()->objectName();
        pthread_getname_np(pthread_self(), osName, sizeof osName);
    });
    EXPECT_EQ(objectName, label);
    // The OS name is the label's part after its last dot.
    EXPECT_STREQ(osName, "logDiskQueue");
    EXPECT_EQ(SerialQueue::shortThreadName(QStringLiteral("com.tessaro.masterAudioEngine.control")), "control");
    // Without a dot the name is cut to its first 15 characters.
    EXPECT_EQ(SerialQueue::shortThreadName(QStringLiteral("averyveryverylongqueuename")), "averyveryverylo");
}

namespace {

// The OS name of the thread that runs `queue`'s tasks.
std::string osThreadNameOf(SerialQueue& queue)
{
    char osName[32] = {};
    queue.sync([&] { pthread_getname_np(pthread_self(), osName, sizeof osName); });
    return osName;
}

}  // namespace

TEST(SerialQueue, LiveQueuesOfOneLabelShowDistinctOsNames)
{
    const QString label = QStringLiteral("com.example.sameNameQueue");
    auto first = std::make_unique<SerialQueue>(label);
    auto second = std::make_unique<SerialQueue>(label);
    auto third = std::make_unique<SerialQueue>(label);
    EXPECT_EQ(osThreadNameOf(*first), "sameNameQueue");
    // The second and third live queues with one label get -2 and -3.
    EXPECT_EQ(osThreadNameOf(*second), "sameNameQueue-2");
    EXPECT_EQ(osThreadNameOf(*third), "sameNameQueue-3");
    EXPECT_EQ(second->threadName(), "sameNameQueue-2");

    // A freed number is taken again, the lowest first.
    second.reset();
    SerialQueue again(label);
    // The lowest free number, released when second was destroyed, is used again.
    EXPECT_EQ(osThreadNameOf(again), "sameNameQueue-2");
}

TEST(SerialQueue, OsNameNamesTheJobAndKeepsItsNumberWithinFifteenCharacters)
{
    const QString label = QStringLiteral("com.example.displayRenderQueue");
    // The third argument sets the OS name in place of the label's last part.
    SerialQueue first(label, SerialQueue::Priority::normal, QByteArrayLiteral("outputRender"));
    SerialQueue second(label, SerialQueue::Priority::normal, QByteArrayLiteral("outputRender"));
    EXPECT_EQ(osThreadNameOf(first), "outputRender");
    EXPECT_EQ(osThreadNameOf(second), "outputRender-2");

    SerialQueue longFirst(QStringLiteral("averyveryverylongqueuename"));
    SerialQueue longSecond(QStringLiteral("averyveryverylongqueuename"));
    EXPECT_EQ(osThreadNameOf(longFirst), "averyveryverylo");
    // The base is cut so that base plus suffix still fits: 13 characters plus "-2" makes 15.
    EXPECT_EQ(osThreadNameOf(longSecond), "averyveryvery-2");
}

TEST(SerialQueue, AfterAndTimersRunOnTheQueue)
{
    SerialQueue queue(QStringLiteral("com.example.timerQueue"));
    std::atomic<bool> delayedRan{false};
    std::atomic<bool> delayedOnQueue{false};
    queue.after(20ms, [&] {
        delayedOnQueue = queue.isCurrent();
        delayedRan = true;
    });
    std::atomic<int> ticks{0};
    // The returned id is what cancelTimer takes.
    const int timer = queue.startTimer(5ms, [&] { ++ticks; });
    EXPECT_TRUE(tv::test::waitUntil([&] { return delayedRan.load() && ticks.load() >= 3; }));
    EXPECT_TRUE(delayedOnQueue);
    queue.cancelTimer(timer);
    const int afterCancel = ticks.load();
    std::this_thread::sleep_for(30ms);
    // The empty sync waits for everything already queued, so a tick still pending would have run
    // before the count is compared.
    queue.sync([] {});
    EXPECT_EQ(ticks.load(), afterCancel);
}

TEST(SerialQueue, DestructionRunsWhatWasAlreadyQueued)
{
    std::atomic<int> ran{0};
    {
        // The destructor must run all 100 queued tasks, 50 µs each, before it returns.
        SerialQueue queue(QStringLiteral("com.example.drainQueue"));
        for (int i = 0; i < 100; ++i)
            queue.async([&] {
                std::this_thread::sleep_for(50us);
                ++ran;
            });
    }
    EXPECT_EQ(ran.load(), 100);
}

TEST(SerialQueueTasks, ReleaseTheirCapturesOnceRunOrDroppedUnrun)
{
    // Tasks travel as recycled events holding their captures in place: a
    // capture must go exactly when its task has run, also for a task larger
    // than the in-place room.
    const auto token = std::make_shared<int>(0);
    // Twice the in-place room, so the second task's capture cannot be stored in place.
    std::array<char, 2 * SerialQueue::kTaskCapacity> large{};
    {
        SerialQueue queue(QStringLiteral("com.example.captureQueue"));
        for (int i = 0; i < 100; ++i) {
            queue.async([token] { ++*token; });
            // large[0] is 0, so each task adds 1, and 100 of each make 200.
            queue.async([token, large] { *token += large[0] + 1; });
        }
        queue.sync([] {});
        EXPECT_EQ(*token, 200);
        // Only the test's own pointer is left, so every task that ran has already dropped its
        // copy.
        EXPECT_EQ(token.use_count(), 1) << "every run task let go of its capture";
        int seen = 0;
        // This copy is dropped when the task finishes, which the check after the queue's
        // destruction confirms.
        queue.sync([&seen, token] { seen = *token; });
        EXPECT_EQ(seen, 200);
    }
    EXPECT_EQ(token.use_count(), 1);
}
