#pragma once
// Holds every thread of Qt's global thread pool in a job of its own until
// released, so that work which hands anything to that pool cannot finish
// meanwhile. releaseAt() lets a watchdog release the pool at a deadline,
// which only work that waits for the pool ever reaches; releasedByDeadline()
// then tells. The destructor releases the pool and waits for the jobs.

#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tv::test {

class GlobalPoolBlocker {
public:
    using Clock = std::chrono::steady_clock;

    GlobalPoolBlocker()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        const int jobs = pool->maxThreadCount();
        for (int i = 0; i < jobs; ++i) {
            pool->start([this] {
                std::unique_lock lock(mutex_);
                ++held_;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
                --held_;
                changed_.notify_all();
            });
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return held_ == jobs; });
    }

    ~GlobalPoolBlocker()
    {
        release();
        if (watchdog_.joinable())
            watchdog_.join();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_ == 0; });
    }

    GlobalPoolBlocker(const GlobalPoolBlocker&) = delete;
    GlobalPoolBlocker& operator=(const GlobalPoolBlocker&) = delete;

    void releaseAt(Clock::time_point deadline)
    {
        watchdog_ = std::thread([this, deadline] {
            std::unique_lock lock(mutex_);
            if (changed_.wait_until(lock, deadline, [this] { return released_; }))
                return;
            releasedByDeadline_ = true;
            released_ = true;
            changed_.notify_all();
        });
    }

    void release()
    {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    [[nodiscard]] bool releasedByDeadline()
    {
        const std::lock_guard lock(mutex_);
        return releasedByDeadline_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;
    bool released_ = false;
    bool releasedByDeadline_ = false;
    std::thread watchdog_;
};

}  // namespace tv::test
