/*
 * Compares the calling thread with the thread of the QCoreApplication instance, and ends the
 * process with qFatal when a main-thread-only operation runs elsewhere.
 */
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QThread>

#include <QtGlobal>

namespace tv::platform {

bool isMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void requireMainThread(const char* operation)
{
    if (!isMainThread())
        qFatal("%s must be called on MainActor", operation);
}

}  // namespace tv::platform
