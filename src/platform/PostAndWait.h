#pragma once
// The waiting half of a serial queue's sync(): queues `task` on `queue`
// through its async() and blocks the caller until the task has run. The
// caller runs the task inline instead when it is already on the queue.
// Any thread but the queue's own. The GUI thread serves the GUI-thread calls
// of other threads while it waits (see GuiThreadCall.h): the task may be
// waiting for one.

#include "platform/GuiThreadCall.h"

#include <condition_variable>
#include <mutex>

namespace tv::platform {

template <typename Queue>
void postAndWait(Queue& queue, const typename Queue::Task& task)
{
    struct Done {
        std::mutex lock;
        std::condition_variable changed;
        bool finished = false;
    } done;
    queue.async([&task, &done] {
        task();
        // Notified under the lock: the waiter cannot return (and take `done`
        // with it) before this thread lets go of it.
        const std::lock_guard guard(done.lock);
        done.finished = true;
        done.changed.notify_one();
    });
    std::unique_lock guard(done.lock);
    waitServingGuiCalls(guard, done.changed, [&done] { return done.finished; });
}

}  // namespace tv::platform
