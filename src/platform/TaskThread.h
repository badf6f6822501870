#pragma once
// One thread that runs the tasks given to it one at a time, in the order
// they were queued, without a Qt event loop. Its tasks never pass through
// the application object, so they run while that object is being destroyed
// and after it is gone, as work that lasts as long as the process must
// (the runtime log's writes). A SerialQueue's tasks are posted events: one
// delivered while the application object goes can be dropped or reach a
// half-destroyed application. Work that needs timers or QObjects on its
// thread belongs on a SerialQueue.
// Any thread may queue work; the task thread runs it.

#include "platform/InlineFunction.h"

#include <QByteArray>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace tv::platform {

class TaskThread {
public:
    // Bytes of captures a task keeps without an allocation.
    static constexpr std::size_t kTaskCapacity = 64;
    using Task = InlineFunction<void(), kTaskCapacity>;

    // `name` becomes the OS thread's name (Linux keeps 15 characters).
    explicit TaskThread(QByteArray name);
    // Runs every task queued before the destruction began, then stops.
    ~TaskThread();

    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    // Queues `task` and returns at once.
    void async(Task task);
    // Runs `task` on the thread and waits for it; runs it inline when called
    // from the thread itself (so re-entrant calls cannot deadlock).
    void sync(const Task& task);

    // True when called from the task thread.
    [[nodiscard]] bool isCurrent() const;

private:
    void run(const QByteArray& name);

    std::mutex lock_;
    std::condition_variable queued_;
    std::deque<Task> tasks_;  // guarded by lock_
    bool stopping_ = false;   // guarded by lock_
    // Last: it starts when everything above exists.
    std::thread thread_;
};

}  // namespace tv::platform
