// Calls to the GUI thread from other threads: served by the event loop, and
// by the GUI thread's own waits on a thread that is waiting for it (a serial
// queue's sync, a ServingOnce), where a blocking queued call deadlocked.

#include "platform/GuiThreadCall.h"
#include "platform/SerialQueue.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tv::platform {
namespace {

bool onGuiThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

TEST(GuiThreadCall, RunsAtOnceOnTheGuiThread)
{
    bool ranHere = false;
    EXPECT_TRUE(callOnGuiThread([&] { ranHere = onGuiThread(); }));
    EXPECT_TRUE(ranHere);
}

TEST(GuiThreadCall, ACallFromAnotherThreadRunsFromTheEventLoop)
{
    std::atomic<bool> ranOnGui{false};
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        const bool served = callOnGuiThread([&] { ranOnGui = onGuiThread(); });
        returned = served;
    });
    EXPECT_TRUE(test::waitUntil([&] { return returned.load(); }));
    caller.join();
    EXPECT_TRUE(ranOnGui);
}

// A queue's task that waits for the GUI thread while the GUI thread syncs
// with the queue (as it does stopping a sink that makes its device).
TEST(GuiThreadCall, TheGuiThreadServesCallsWhileItSyncsWithTheQueueThatWaits)
{
    SerialQueue queue(QStringLiteral("com.tessaro.test.guiCallQueue"));
    std::atomic<bool> ranOnGui{false};
    queue.async([&] { (void)callOnGuiThread([&] { ranOnGui = onGuiThread(); }); });
    queue.sync([] {});
    EXPECT_TRUE(ranOnGui);
}

// A maker that waits for the GUI thread while the GUI thread asks for the
// same object (a display output opening while a sink makes the shared
// region renderer).
TEST(GuiThreadCall, TheGuiThreadServesCallsWhileItWaitsForAOnceBeingMade)
{
    ServingOnce once;
    std::atomic<bool> makerStarted{false};
    std::atomic<int> made{0};
    std::thread maker([&] {
        once.call([&] {
            makerStarted = true;
            (void)callOnGuiThread([] {});
            ++made;
        });
    });
    // Started, not yet made: its call waits for this thread, which runs no
    // event loop meanwhile.
    while (!makerStarted)
        std::this_thread::yield();
    once.call([&] { ++made; });
    EXPECT_EQ(made, 1);
    maker.join();
}

}  // namespace
}  // namespace tv::platform
