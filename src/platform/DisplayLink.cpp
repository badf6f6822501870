#include "platform/DisplayLink.h"

#include "platform/GuiThreadCall.h"
#include "platform/SerialQueue.h"
#include "platform/SteadyClockTickSource.h"
#include "platform/ThreadNameLease.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <future>
#include <optional>
#include <vector>

namespace tv::platform {

// What the thread needs, kept alive by the thread itself so that a link
// stopped or destroyed from its own tick can let the thread run out.
struct DisplayLink::Shared {
    std::shared_ptr<DisplayLinkTickSource> source;
    Tick tick;
};

// One start of a link on a thread: how a waiting thread given the link is
// found again to wake or reclaim it, and the thread's word that it has left
// the link, which a stop() that waits for the running tick waits for.
struct DisplayLink::Run {
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;  // mutex
    // The waiting thread that holds the link without having been woken;
    // guarded by the mutex of Threads.
    void* parkedOn = nullptr;
};

// The link threads, each running one link at a time. A thread whose link has
// stopped waits for the next link of its label and OS name, up to
// kMaxWaitingThreads of them per label and for the waiting lifetime at most;
// the rest end. A thread holds its numbered OS name until it ends. Made once
// and never destroyed: waiting threads hold nothing.
class DisplayLink::Threads {
public:
    struct Job {
        std::shared_ptr<Shared> shared;
        std::shared_ptr<Run> run;
    };
    struct Given {
        std::thread::id thread;
        bool awaitsWake = false;  // a waiting thread holds the job until wake()
    };

    static Threads& instance()
    {
        static Threads* const threads = new Threads;
        return *threads;
    }

    // Gives `job` to a waiting thread of `label` and `threadName`, which
    // takes it up when woken, else to a new thread, running once this
    // returns.
    Given give(const QString& label, const QByteArray& threadName, Job job)
    {
        {
            const std::lock_guard lock(mutex_);
            for (auto it = waiting_.rbegin(); it != waiting_.rend(); ++it) {
                Waiting* thread = *it;
                if (thread->label != label || thread->threadName != threadName)
                    continue;
                waiting_.erase(std::next(it).base());
                job.run->parkedOn = thread;
                thread->next = std::move(job);
                return Given{thread->id, true};
            }
        }
        std::promise<void> running;
        std::future<void> runningFuture = running.get_future();
        std::thread thread([this, label, threadName, job = std::move(job), running = std::move(running)]() mutable {
            const ThreadNameLease osName(threadName);
            osName.nameCurrentThread();
            QThread::currentThread()->setObjectName(label);
            running.set_value();
            serve(label, threadName, std::move(job));
        });
        const std::thread::id id = thread.get_id();
        thread.detach();
        runningFuture.wait();
        return Given{id, false};
    }

    // Lets the waiting thread that holds `run`'s job take it up.
    void wake(Run& run)
    {
        const std::lock_guard lock(mutex_);
        auto* thread = static_cast<Waiting*>(std::exchange(run.parkedOn, nullptr));
        if (!thread)
            return;
        thread->woken = true;
        // Under the lock: the thread cannot take the job, run it out and
        // end (taking `thread` with it) before it is woken.
        thread->wake.notify_one();
    }

    // How long a thread that starts waiting from now on waits for a link.
    void setLifetime(std::chrono::milliseconds lifetime) { lifetime_.store(lifetime); }
    [[nodiscard]] std::chrono::milliseconds lifetime() const { return lifetime_.load(); }

    // Takes `run`'s job back from the waiting thread that holds it unwoken,
    // which goes on waiting. False when the thread was woken.
    bool reclaim(Run& run)
    {
        std::optional<Job> job;  // released after the lock
        {
            const std::lock_guard lock(mutex_);
            auto* thread = static_cast<Waiting*>(std::exchange(run.parkedOn, nullptr));
            if (!thread)
                return false;
            job = std::exchange(thread->next, std::nullopt);
            waiting_.push_back(thread);
        }
        return true;
    }

private:
    // A thread waiting for a link; lives on that thread's stack.
    struct Waiting {
        QString label;
        QByteArray threadName;
        std::thread::id id;
        std::condition_variable wake;
        std::optional<Job> next;
        bool woken = false;
    };

    void serve(const QString& label, const QByteArray& threadName, Job job)
    {
        Waiting self{label, threadName, std::this_thread::get_id(), {}, {}, false};
        for (;;) {
            runLink(std::move(job));
            std::optional<Job> next = waitForLink(self);
            if (!next)
                return;
            job = std::move(*next);
        }
    }

    static void runLink(Job job)
    {
        {
            const std::shared_ptr<Shared> shared = std::move(job.shared);
            while (const std::optional<Clock::time_point> time = shared->source->waitForNextTick())
                shared->tick(*time);
        }  // a link that has gone leaves its tick function to be destroyed here
        const std::lock_guard lock(job.run->mutex);
        job.run->finished = true;
        job.run->changed.notify_all();
    }

    // None when enough threads of the label wait already, or when no link
    // came within the lifetime.
    std::optional<Job> waitForLink(Waiting& self)
    {
        std::unique_lock lock(mutex_);
        const auto sameLabel = std::count_if(waiting_.begin(), waiting_.end(), [&self](const Waiting* other) {
            return other->label == self.label && other->threadName == self.threadName;
        });
        if (sameLabel >= kMaxWaitingThreads)
            return std::nullopt;
        waiting_.push_back(&self);
        while (!self.wake.wait_for(lock, lifetime_.load(), [&self] { return self.woken; })) {
            // A thread given a link waits on for its wake (or for the link to
            // be taken back, which puts it on the list again).
            const auto listed = std::find(waiting_.begin(), waiting_.end(), &self);
            if (listed != waiting_.end()) {
                waiting_.erase(listed);
                return std::nullopt;
            }
        }
        self.woken = false;
        return std::exchange(self.next, std::nullopt);
    }

    std::mutex mutex_;
    std::vector<Waiting*> waiting_;  // free threads; one given a job leaves the list
    std::atomic<std::chrono::milliseconds> lifetime_{kWaitingThreadLifetime};
};

namespace {

double readMainScreenRefreshRate()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return DisplayLink::kFallbackRefreshRate;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        screen = screens.isEmpty() ? nullptr : screens.first();
    }
    const double rate = screen ? screen->refreshRate() : 0.0;
    return std::isfinite(rate) && rate > 0.0 ? rate : DisplayLink::kFallbackRefreshRate;
}

}  // namespace

void DisplayLink::setWaitingThreadLifetime(std::chrono::milliseconds lifetime)
{
    Threads::instance().setLifetime(lifetime);
}

std::chrono::milliseconds DisplayLink::waitingThreadLifetime()
{
    return Threads::instance().lifetime();
}

double DisplayLink::mainScreenRefreshRate()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return readMainScreenRefreshRate();
    // Screens are read on the GUI thread; a call the GUI thread serves while
    // it waits for this thread, where a blocking queued call would deadlock.
    double rate = kFallbackRefreshRate;
    (void)callOnGuiThread([&rate] { rate = readMainScreenRefreshRate(); });
    return rate;
}

DisplayLink::DisplayLink(QString label, std::shared_ptr<DisplayLinkTickSource> source, Tick tick,
                         const QByteArray& threadName)
    : label_(std::move(label)),
      threadName_(threadName.isEmpty() ? SerialQueue::shortThreadName(label_) : threadName),
      shared_(std::make_shared<Shared>(Shared{std::move(source), std::move(tick)}))
{
    shared_->source->setPaused(true);
}

DisplayLink::DisplayLink(QString label, Tick tick, const QByteArray& threadName)
    : DisplayLink(std::move(label), std::make_shared<SteadyClockTickSource>(mainScreenRefreshRate()),
                  std::move(tick), threadName)
{
}

DisplayLink::~DisplayLink() { stop(); }

void DisplayLink::start()
{
    const std::lock_guard lock(threadMutex_);
    if (started_.exchange(true) || stopped_)
        return;
    run_ = std::make_shared<Run>();
    const Threads::Given given = Threads::instance().give(label_, threadName_, Threads::Job{shared_, run_});
    runner_ = given.thread;
    if (!given.awaitsWake)
        return;
    // Set before paused_ is read, as setPaused() reads this after storing
    // paused_: an unpause from another thread meanwhile is never missed.
    awaitingWake_.store(true);
    if (!paused_.load() && awaitingWake_.exchange(false))
        Threads::instance().wake(*run_);
}

void DisplayLink::setPaused(bool paused)
{
    paused_.store(paused);
    shared_->source->setPaused(paused);
    if (!paused && awaitingWake_.exchange(false))
        Threads::instance().wake(*run_);
}

void DisplayLink::stop(bool waitForRunningTick)
{
    std::shared_ptr<Run> run;
    std::thread::id runner;
    {
        const std::lock_guard lock(threadMutex_);
        if (stopped_.exchange(true))
            return;
        run = run_;
        runner = runner_;
    }
    shared_->source->close();
    if (!run)
        return;  // never started
    if (awaitingWake_.exchange(false) && Threads::instance().reclaim(*run))
        return;  // its thread never took the link up
    if (!waitForRunningTick || runner == std::this_thread::get_id())
        return;  // the thread leaves the link once the tick returns
    std::unique_lock lock(run->mutex);
    run->changed.wait(lock, [&run] { return run->finished; });
}

}  // namespace tv::platform
