#include "platform/PoolSerialQueue.h"

#include <deque>
#include <mutex>

namespace tv::platform {

namespace {

// Stalled scans of several views at once still leave threads for the rest.
constexpr int kFileWorkThreads = 4;

}  // namespace

struct PoolSerialQueue::Chain {
    std::mutex lock;
    std::deque<std::function<void()>> pending;  // guarded by lock
    bool draining = false;                      // guarded by lock; a pool task runs `pending`
    bool closed = false;                        // guarded by lock

    static void drain(Chain& chain)
    {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard guard(chain.lock);
                if (chain.pending.empty() || chain.closed) {
                    chain.pending.clear();
                    chain.draining = false;
                    return;
                }
                task = std::move(chain.pending.front());
                chain.pending.pop_front();
            }
            task();
        }
    }
};

PoolSerialQueue::PoolSerialQueue(QThreadPool& pool) : pool_(pool), chain_(std::make_shared<Chain>()) {}

PoolSerialQueue::~PoolSerialQueue() { close(); }

void PoolSerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard guard(chain_->lock);
        if (chain_->closed)
            return;
        chain_->pending.push_back(std::move(task));
        if (chain_->draining)
            return;
        chain_->draining = true;
    }
    pool_.start([chain = chain_] { Chain::drain(*chain); });
}

void PoolSerialQueue::close()
{
    std::deque<std::function<void()>> dropped;  // their captures go outside the lock
    std::lock_guard guard(chain_->lock);
    chain_->closed = true;
    dropped.swap(chain_->pending);
}

QThreadPool& PoolSerialQueue::fileWorkPool()
{
    // Never destroyed: a pool's destruction waits for its tasks, and a task
    // on a dead mount would hold the program's exit.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("file-work"));
        made->setMaxThreadCount(kFileWorkThreads);
        return made;
    }();
    return *pool;
}

}  // namespace tv::platform
