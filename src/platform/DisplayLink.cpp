#include "platform/DisplayLink.h"

#include "platform/GuiThreadCall.h"
#include "platform/SerialQueue.h"
#include "platform/SteadyClockTickSource.h"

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

#include <pthread.h>

namespace tv::platform {

// What the thread needs, kept alive by the thread itself so that a link
// stopped or destroyed from its own tick can let the thread run out.
struct DisplayLink::Shared {
    std::shared_ptr<DisplayLinkTickSource> source;
    Tick tick;
};

// Said by the thread once it has left a link's tick loop and let go of the
// link's Shared: what a stop() that waits for the running tick waits for.
struct DisplayLink::Finished {
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
};

// The link threads, each running one link at a time. A thread whose link has
// stopped waits for the next link of its label, up to kMaxWaitingThreads of
// them per label; the rest end. Made once and never destroyed: waiting
// threads hold nothing and wait until the process ends.
class DisplayLink::Threads {
public:
    struct Job {
        std::shared_ptr<Shared> shared;
        std::shared_ptr<Finished> finished;
    };

    static Threads& instance()
    {
        static Threads* const threads = new Threads;
        return *threads;
    }

    // Runs `job` on a waiting thread of `label`, else on a new thread, and
    // returns once that thread runs. Gives the thread's id.
    std::thread::id run(const QString& label, Job job)
    {
        {
            const std::lock_guard lock(mutex_);
            for (auto it = waiting_.rbegin(); it != waiting_.rend(); ++it) {
                Waiting* thread = *it;
                if (thread->label != label)
                    continue;
                waiting_.erase(std::next(it).base());
                thread->next = std::move(job);
                // Under the lock: the thread cannot take the job, run it out
                // and end (taking `thread` with it) before it is woken.
                thread->wake.notify_one();
                return thread->id;
            }
        }
        std::promise<void> running;
        std::future<void> runningFuture = running.get_future();
        std::thread thread([this, label, job = std::move(job), running = std::move(running)]() mutable {
            const QByteArray osName = SerialQueue::shortThreadName(label);
            pthread_setname_np(pthread_self(), osName.constData());
            QThread::currentThread()->setObjectName(label);
            running.set_value();
            serve(label, std::move(job));
        });
        const std::thread::id id = thread.get_id();
        thread.detach();
        runningFuture.wait();
        return id;
    }

private:
    // A thread waiting for a link; lives on that thread's stack.
    struct Waiting {
        QString label;
        std::thread::id id;
        std::condition_variable wake;
        std::optional<Job> next;
    };

    void serve(const QString& label, Job job)
    {
        Waiting self{label, std::this_thread::get_id(), {}, {}};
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
        const std::lock_guard lock(job.finished->mutex);
        job.finished->finished = true;
        job.finished->changed.notify_all();
    }

    // None when enough threads of the label wait already.
    std::optional<Job> waitForLink(Waiting& self)
    {
        std::unique_lock lock(mutex_);
        const auto sameLabel = std::count_if(waiting_.begin(), waiting_.end(),
                                             [&self](const Waiting* other) { return other->label == self.label; });
        if (sameLabel >= kMaxWaitingThreads)
            return std::nullopt;
        waiting_.push_back(&self);
        self.wake.wait(lock, [&self] { return self.next.has_value(); });
        return std::exchange(self.next, std::nullopt);
    }

    std::mutex mutex_;
    std::vector<Waiting*> waiting_;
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

DisplayLink::DisplayLink(QString label, std::shared_ptr<DisplayLinkTickSource> source, Tick tick)
    : label_(std::move(label)), shared_(std::make_shared<Shared>(Shared{std::move(source), std::move(tick)}))
{
    shared_->source->setPaused(true);
}

DisplayLink::DisplayLink(QString label, Tick tick)
    : DisplayLink(std::move(label), std::make_shared<SteadyClockTickSource>(mainScreenRefreshRate()),
                  std::move(tick))
{
}

DisplayLink::~DisplayLink() { stop(); }

void DisplayLink::start()
{
    const std::lock_guard lock(threadMutex_);
    if (started_.exchange(true) || stopped_)
        return;
    finished_ = std::make_shared<Finished>();
    runner_ = Threads::instance().run(label_, Threads::Job{shared_, finished_});
}

void DisplayLink::setPaused(bool paused)
{
    paused_.store(paused, std::memory_order_relaxed);
    shared_->source->setPaused(paused);
}

void DisplayLink::stop(bool waitForRunningTick)
{
    std::shared_ptr<Finished> finished;
    std::thread::id runner;
    {
        const std::lock_guard lock(threadMutex_);
        if (stopped_.exchange(true))
            return;
        finished = finished_;
        runner = runner_;
    }
    shared_->source->close();
    if (!finished || !waitForRunningTick || runner == std::this_thread::get_id())
        return;  // the thread leaves the link once the tick returns
    std::unique_lock lock(finished->mutex);
    finished->changed.wait(lock, [&finished] { return finished->finished; });
}

}  // namespace tv::platform
