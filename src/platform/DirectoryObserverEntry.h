#pragma once
// One observer of a frame-sharing directory as a directory keeps it: the
// caller's context object and its callback, which expires with the handle
// that observe() gave the caller. Guarded by the directory's lock.

#include "platform/FrameShare.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace tv::platform {

struct DirectoryObserverEntry {
    QPointer<QObject> context;
    std::weak_ptr<FrameShare::DirectoryObserver> callback;
};

}  // namespace tv::platform
