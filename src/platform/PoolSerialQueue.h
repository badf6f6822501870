#pragma once
// Runs its tasks one at a time, in the order they were queued, on the
// threads of a QThreadPool, without a thread of its own. Its owner never
// waits for it: closing or destroying the queue drops the tasks not begun
// and leaves the one running to finish on the pool (its captures must not
// point into the owner). For file-system work that may stall on a slow
// disk or a dead network mount: a view that goes while a scan waits
// returns at once. Any thread may queue; the pool runs the tasks.

#include <QThreadPool>

#include <functional>
#include <memory>

namespace tv::platform {

class PoolSerialQueue {
public:
    // `pool` must outlive every task queued here.
    explicit PoolSerialQueue(QThreadPool& pool);
    // Closes the queue; never waits.
    ~PoolSerialQueue();

    PoolSerialQueue(const PoolSerialQueue&) = delete;
    PoolSerialQueue& operator=(const PoolSerialQueue&) = delete;

    // Queues `task` behind those queued before it; nothing once closed.
    void async(std::function<void()> task);
    // Drops the tasks not begun; a task running finishes on its own.
    void close();

    // A pool for file-system work that may stall, living as long as the
    // process: nothing that goes waits for it.
    [[nodiscard]] static QThreadPool& fileWorkPool();

private:
    struct Chain;

    QThreadPool& pool_;
    std::shared_ptr<Chain> chain_;  // shared with the task draining it
};

}  // namespace tv::platform
