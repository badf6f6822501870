#pragma once
// A shared_ptr deleter for objects made on the main thread that own platform
// resources (decoders, players with their tick threads): wherever the last
// reference goes, the object is destroyed on the main thread. Without an
// application object it is destroyed at once. Any thread.
//
// The queued call owns the object: when the main thread never runs it (the
// application goes down with the call still queued, as at the end of a run
// while a worker drops a decoder it opened), Qt drops the call on the main
// thread and the object goes with it instead of leaking.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <memory>

namespace tv::media {

template <typename T>
struct ReleaseOnMainThread {
    void operator()(T* object) const
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (app != nullptr && QThread::currentThread() != app->thread()) {
            QMetaObject::invokeMethod(
                app, [owned = std::unique_ptr<T>(object)]() mutable { owned.reset(); }, Qt::QueuedConnection);
            return;
        }
        delete object;
    }
};

}  // namespace tv::media
