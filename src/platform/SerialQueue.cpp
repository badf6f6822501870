#include "platform/SerialQueue.h"

#include <QHash>
#include <QMetaObject>
#include <QTimer>

#include <pthread.h>

namespace tv::platform {

// Owns the queue's timers; lives on the queue's thread.
class SerialQueue::Worker : public QObject {
public:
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

SerialQueue::SerialQueue(QString label, Priority priority)
    : label_(std::move(label)), thread_(std::make_unique<QThread>())
{
    thread_->setObjectName(label_);
    worker_ = new Worker;
    worker_->moveToThread(thread_.get());
    const QByteArray osName = shortThreadName(label_);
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
    QMetaObject::invokeMethod(worker_, std::move(task), Qt::QueuedConnection);
}

void SerialQueue::sync(const Task& task)
{
    if (isCurrent()) {
        task();
        return;
    }
    QMetaObject::invokeMethod(worker_, [&task] { task(); }, Qt::BlockingQueuedConnection);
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

QObject* SerialQueue::context() const { return worker_; }

}  // namespace tv::platform
