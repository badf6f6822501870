#pragma once
// A shared_ptr deleter for objects made on the main thread that own platform
// resources (decoders, players with their tick threads): wherever the last
// reference goes, the object is destroyed on the main thread. Without an
// application object it is destroyed at once. Any thread.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace tv::media {

template <typename T>
struct ReleaseOnMainThread {
    void operator()(T* object) const
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (app != nullptr && QThread::currentThread() != app->thread()) {
            QMetaObject::invokeMethod(app, [object] { delete object; }, Qt::QueuedConnection);
            return;
        }
        delete object;
    }
};

}  // namespace tv::media
