#pragma once
// A named serial queue: one thread with its own event loop that runs the
// tasks given to it one at a time, in the order they were queued.
// Any thread may queue work; the queue's own thread runs it.
//
// Each task travels as one posted event of the queue's thread (so it keeps
// its place among the thread's other events); the events come from
// recycled blocks and hold tasks of up to kTaskCapacity bytes of captures
// in place, so queueing a task every frame costs no allocation.

#include "platform/InlineFunction.h"
#include "platform/ThreadNameLease.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace tv::platform {

class SerialQueue {
public:
    // Bytes of captures a task keeps without an allocation.
    static constexpr std::size_t kTaskCapacity = 64;
    using Task = InlineFunction<void(), kTaskCapacity>;

    enum class Priority { utility, normal, high };

    // `label` is the queue's full name ("com.example.logDiskQueue"); it
    // becomes the thread's object name. The OS thread is named after the
    // queue's job, `threadName` ("outputRender"), or when that is empty
    // after the label (see shortThreadName); Linux keeps 15 characters. Of
    // several live queues of one OS name the second shows as "name-2", the
    // third "name-3" (see ThreadNameLease).
    explicit SerialQueue(QString label, Priority priority = Priority::normal, const QByteArray& threadName = {});
    // Runs every task queued before the destruction began, then stops.
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    [[nodiscard]] const QString& label() const { return label_; }
    // The OS thread's name, its number included ("outputRender-2").
    [[nodiscard]] const QByteArray& threadName() const { return threadName_.name(); }

    // Queues `task` and returns at once.
    void async(Task task);
    // Runs `task` on the queue and waits for it; runs it inline when called
    // from the queue itself (so re-entrant calls cannot deadlock).
    void sync(const Task& task);
    // Runs `task` on the queue after `delay`.
    void after(std::chrono::milliseconds delay, Task task);

    // Repeating timer owned by the queue: `task` runs on the queue every
    // `interval` until cancelled or the queue ends. Returns its id (> 0).
    int startTimer(std::chrono::milliseconds interval, Task task);
    // Stops a timer from any thread; waits until it can no longer fire.
    void cancelTimer(int timerId);

    // True when called from the queue's thread.
    [[nodiscard]] bool isCurrent() const;
    // Whether sync() can return: on the queue's thread, or while the
    // application object exists. Without it Qt delivers no event to the
    // queue's thread, so a task queued from elsewhere never runs (as for a
    // call the QApplication runs while it is destroyed). Any thread.
    [[nodiscard]] bool syncCompletes() const;
    // An object that lives on the queue's thread, for queued invocations and
    // signal connections that must land there.
    [[nodiscard]] QObject* context() const;

    // The OS thread name for a label: its last dot-separated component, cut
    // to 15 characters.
    [[nodiscard]] static QByteArray shortThreadName(const QString& label);

private:
    class Worker;

    QString label_;
    ThreadNameLease threadName_;  // held until the thread has ended
    std::unique_ptr<QThread> thread_;
    Worker* worker_ = nullptr;  // lives on thread_, deleted there when it finishes
};

}  // namespace tv::platform
