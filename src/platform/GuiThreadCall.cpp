#include "platform/GuiThreadCall.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <deque>

namespace tv::platform {

namespace {

struct Call {
    const std::function<void()>* job = nullptr;
    bool finished = false;  // guarded by Calls::lock
    bool ran = false;       // guarded by Calls::lock
};

// The GUI thread's serving wait in progress: where a queued call wakes it.
struct ServingWait {
    std::mutex* lock = nullptr;
    std::condition_variable* changed = nullptr;
};

struct Calls {
    std::mutex lock;
    std::condition_variable finished;  // a call ran or was refused
    std::deque<Call*> pending;         // guarded by lock; each waits on its caller's stack
    bool closed = false;               // guarded by lock: the application object is going
    ServingWait* serving = nullptr;    // guarded by lock; GUI thread's
    // Read by a serving wait under its own lock, so that it never takes
    // `lock` while holding its own (the callers take them the other way).
    std::atomic<int> pendingCount{0};
};

// Left to the end of the process: callers on other threads may still be
// refused after static destruction began.
Calls& calls()
{
    static Calls* const shared = new Calls;
    return *shared;
}

void finish(Calls& all, Call& call, bool ran)
{
    {
        std::lock_guard guard(all.lock);
        call.finished = true;
        call.ran = ran;
    }
    all.finished.notify_all();
}

// GUI thread.
void runPendingCalls()
{
    Calls& all = calls();
    for (;;) {
        Call* call = nullptr;
        {
            std::lock_guard guard(all.lock);
            if (all.pending.empty())
                return;
            call = all.pending.front();
            all.pending.pop_front();
            all.pendingCount.fetch_sub(1, std::memory_order_relaxed);
        }
        (*call->job)();
        finish(all, *call, true);
    }
}

// A post routine: runs while the application object is destroyed, before
// its event loop and windowing system go. Calls queued then are refused.
void refuseCalls()
{
    Calls& all = calls();
    std::deque<Call*> refused;
    {
        std::lock_guard guard(all.lock);
        all.closed = true;
        refused.swap(all.pending);
        all.pendingCount.store(0, std::memory_order_relaxed);
    }
    for (Call* call : refused)
        finish(all, *call, false);
}

// Runs while every application object is made (at once for one made
// before this library was loaded): refuseCalls is then sure to run while it
// goes. Registered at the first call from another thread instead, a first
// call that came once the application object's post routines had run
// (a pool task making the GPU device while the application object joined
// the pool) was neither refused nor served, and the exit hung.
void watchApplicationObject()
{
    {
        std::lock_guard guard(calls().lock);
        calls().closed = false;
    }
    qAddPostRoutine(&refuseCalls);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchApplicationObject)

bool callOnGuiThread(const std::function<void()>& job)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return false;
    if (isMainThread()) {
        job();
        return true;
    }
    Calls& all = calls();
    Call call;
    call.job = &job;
    {
        std::lock_guard guard(all.lock);
        if (all.closed)
            return false;
        all.pending.push_back(&call);
        all.pendingCount.fetch_add(1, std::memory_order_relaxed);
        if (all.serving != nullptr) {
            std::lock_guard wake(*all.serving->lock);
            all.serving->changed->notify_all();
        }
        // Posted under the lock: the application object cannot finish
        // going (refuseCalls takes the lock) before the post is made.
        QMetaObject::invokeMethod(app, &runPendingCalls, Qt::QueuedConnection);
    }
    std::unique_lock guard(all.lock);
    all.finished.wait(guard, [&call] { return call.finished; });
    return call.ran;
}

void waitServingGuiCalls(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                         const std::function<bool()>& done)
{
    if (!isMainThread()) {
        changed.wait(lock, done);
        return;
    }
    Calls& all = calls();
    ServingWait self{lock.mutex(), &changed};
    ServingWait* outer = nullptr;
    // `lock` is let go while `all.lock` is taken: callers hold `all.lock`
    // when they take `lock` to wake this wait.
    lock.unlock();
    {
        std::lock_guard guard(all.lock);
        outer = all.serving;
        all.serving = &self;
    }
    lock.lock();
    while (!done()) {
        if (all.pendingCount.load(std::memory_order_relaxed) > 0) {
            lock.unlock();
            runPendingCalls();
            lock.lock();
            continue;
        }
        changed.wait(lock);
    }
    lock.unlock();
    {
        std::lock_guard guard(all.lock);
        all.serving = outer;
    }
    lock.lock();
}

void ServingOnce::call(const std::function<void()>& make)
{
    if (done_.load(std::memory_order_acquire))
        return;
    std::unique_lock guard(lock_);
    if (running_) {
        waitServingGuiCalls(guard, changed_, [this] { return done_.load(std::memory_order_relaxed); });
        return;
    }
    if (done_.load(std::memory_order_relaxed))
        return;
    running_ = true;
    guard.unlock();
    make();
    guard.lock();
    running_ = false;
    done_.store(true, std::memory_order_release);
    changed_.notify_all();
}

}  // namespace tv::platform
