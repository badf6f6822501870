#include "platform/DisplayLink.h"

#include "platform/GuiThreadCall.h"
#include "platform/SerialQueue.h"
#include "platform/SteadyClockTickSource.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <cmath>
#include <future>

#include <pthread.h>

namespace tv::platform {

// What the thread needs, kept alive by the thread itself so that a link
// stopped or destroyed from its own tick can let the thread run out.
struct DisplayLink::Shared {
    std::shared_ptr<DisplayLinkTickSource> source;
    Tick tick;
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
    std::promise<void> running;
    std::future<void> runningFuture = running.get_future();
    thread_ = std::thread([shared = shared_, label = label_, running = std::move(running)]() mutable {
        const QByteArray osName = SerialQueue::shortThreadName(label);
        pthread_setname_np(pthread_self(), osName.constData());
        QThread::currentThread()->setObjectName(label);
        running.set_value();
        while (const std::optional<Clock::time_point> time = shared->source->waitForNextTick())
            shared->tick(*time);
    });
    runningFuture.wait();
}

void DisplayLink::setPaused(bool paused)
{
    paused_.store(paused, std::memory_order_relaxed);
    shared_->source->setPaused(paused);
}

void DisplayLink::stop(bool waitForRunningTick)
{
    std::thread thread;
    {
        const std::lock_guard lock(threadMutex_);
        if (stopped_.exchange(true))
            return;
        thread = std::move(thread_);
    }
    shared_->source->close();
    if (!thread.joinable())
        return;
    if (!waitForRunningTick || thread.get_id() == std::this_thread::get_id())
        thread.detach();  // the thread holds what it needs and ends once the tick returns
    else
        thread.join();
}

}  // namespace tv::platform
