/*
 * Runs queued tasks on one std::thread. async appends under `lock_` and signals `queued_`. run
 * pops and runs one task at a time with the lock released. The destructor sets `stopping_` and
 * joins, which happens only once the queue is empty.
 */
#include "platform/TaskThread.h"

#include "platform/PostAndWait.h"

#include <pthread.h>

#include <utility>

namespace tv::platform {

TaskThread::TaskThread(QByteArray name)
    : thread_([this, name = std::move(name)] { run(name); })
{
}

TaskThread::~TaskThread()
{
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
    }
    queued_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void TaskThread::async(Task task)
{
    {
        const std::lock_guard guard(lock_);
        tasks_.push_back(std::move(task));
    }
    queued_.notify_one();
}

void TaskThread::sync(const Task& task)
{
    // Run inline on the task thread itself, since waiting there would block on a task that can
    // only start after the current one returns.
    if (isCurrent()) {
        task();
        return;
    }
    postAndWait(*this, task);
}

bool TaskThread::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

void TaskThread::run(const QByteArray& name)
{
    pthread_setname_np(pthread_self(), name.left(15).constData());
    std::unique_lock guard(lock_);
    for (;;) {
        // The predicate also covers spurious wake-ups and a notify sent before this wait began.
        queued_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty())
            return;  // stopping, with nothing left
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        guard.unlock();
        task();
        task = nullptr;  // its captures go before the next task runs
        guard.lock();
    }
}

}  // namespace tv::platform
