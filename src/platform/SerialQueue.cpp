#include "platform/SerialQueue.h"

#include "platform/PostAndWait.h"
#include "platform/RecyclingAllocator.h"
#include "platform/ThreadHandOff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QTimer>

#include <pthread.h>

namespace tv::platform {

namespace {

// One queued task, posted to the worker; its block is recycled.
class TaskEvent final : public QEvent {
public:
    explicit TaskEvent(SerialQueue::Task queued) : QEvent(type()), task(std::move(queued)) {}

    static QEvent::Type type()
    {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }

    static void* operator new(std::size_t size)
    {
        if (size == sizeof(TaskEvent))
            if (void* block = blocks().take())
                return block;
        return ::operator new(size);
    }
    static void operator delete(void* block, std::size_t size) noexcept
    {
        if (size == sizeof(TaskEvent) && blocks().give(block))
            return;
        // The unsized form: clang before 19 declares the sized global
        // delete only with -fsized-deallocation.
        ::operator delete(block);
    }

    SerialQueue::Task task;

private:
    static detail::RecycledBlocks& blocks()
    {
        return detail::RecycledBlocks::of<sizeof(TaskEvent), alignof(TaskEvent)>();
    }
};

}  // namespace

// Runs the posted tasks and owns the queue's timers; lives on the queue's
// thread.
class SerialQueue::Worker : public QObject {
public:
    bool event(QEvent* event) override
    {
        // The post in async() is the release (a no-op for Qt's own events).
        acquireHandOff(event);
        if (event->type() != TaskEvent::type())
            return QObject::event(event);
        static_cast<TaskEvent*>(event)->task();
        return true;
    }

    int addTimer(std::chrono::milliseconds interval, Task task)
    {
        auto* timer = new QTimer(this);
        timer->setInterval(interval);
        QObject::connect(timer, &QTimer::timeout, this, std::move(task));
        const int id = ++lastTimerId_;
        timers_.insert(id, timer);
        timer->start();
        return id;
    }

    void removeTimer(int id)
    {
        if (QTimer* timer = timers_.take(id)) {
            timer->stop();
            delete timer;
        }
    }

private:
    QHash<int, QTimer*> timers_;  // owned through the QObject parent
    int lastTimerId_ = 0;
};

namespace {

QThread::Priority threadPriority(SerialQueue::Priority priority)
{
    switch (priority) {
    case SerialQueue::Priority::utility: return QThread::LowPriority;
    case SerialQueue::Priority::normal: return QThread::NormalPriority;
    case SerialQueue::Priority::high: return QThread::HighPriority;
    }
    return QThread::NormalPriority;
}

}  // namespace

QByteArray SerialQueue::shortThreadName(const QString& label)
{
    const qsizetype dot = label.lastIndexOf(u'.');
    const QString last = (dot >= 0 && dot + 1 < label.size()) ? label.mid(dot + 1) : label;
    return last.toUtf8().left(15);
}

SerialQueue::SerialQueue(QString label, Priority priority, const QByteArray& threadName)
    : label_(std::move(label)),
      threadName_(threadName.isEmpty() ? shortThreadName(label_) : threadName),
      thread_(std::make_unique<QThread>())
{
    thread_->setObjectName(label_);
    worker_ = new Worker;
    worker_->moveToThread(thread_.get());
    const QByteArray osName = threadName_.name();
    // Qt names the OS thread after the object name when it starts; rename it
    // to the short form from inside the thread, before any task runs.
    QObject::connect(thread_.get(), &QThread::started, thread_.get(),
                     [osName] { pthread_setname_np(pthread_self(), osName.constData()); },
                     Qt::DirectConnection);
    QObject::connect(thread_.get(), &QThread::finished, worker_, &QObject::deleteLater, Qt::DirectConnection);
    thread_->start(threadPriority(priority));
}

SerialQueue::~SerialQueue()
{
    // Everything queued so far runs before the thread stops.
    sync([] {});
    thread_->quit();
    thread_->wait();
}

void SerialQueue::async(Task task)
{
    auto* event = new TaskEvent(std::move(task));
    releaseHandOff(event);
    QCoreApplication::postEvent(worker_, event);
}

void SerialQueue::sync(const Task& task)
{
    if (isCurrent()) {
        task();
        return;
    }
    postAndWait(*this, task);
}

void SerialQueue::after(std::chrono::milliseconds delay, Task task)
{
    Worker* worker = worker_;
    async([worker, delay, task = std::move(task)]() mutable {
        QTimer::singleShot(delay, worker, std::move(task));
    });
}

int SerialQueue::startTimer(std::chrono::milliseconds interval, Task task)
{
    int id = 0;
    sync([&] { id = worker_->addTimer(interval, std::move(task)); });
    return id;
}

void SerialQueue::cancelTimer(int timerId)
{
    sync([&] { worker_->removeTimer(timerId); });
}

bool SerialQueue::isCurrent() const { return QThread::currentThread() == thread_.get(); }

bool SerialQueue::syncCompletes() const { return isCurrent() || QCoreApplication::instance() != nullptr; }

QObject* SerialQueue::context() const { return worker_; }

}  // namespace tv::platform
