#include "platform/GlCommandLock.h"

#include <mutex>

namespace tv::platform {

namespace {

std::mutex& processLock()
{
    // Left to the end of the process: contexts go while statics are torn down.
    static auto* lock = new std::mutex;
    return *lock;
}

// How deep the calling thread holds the lock.
thread_local int heldDepth = 0;

}  // namespace

GlCommandLock::GlCommandLock(bool serialise) : held_(serialise)
{
    if (!held_)
        return;
    if (heldDepth++ == 0)
        processLock().lock();
}

GlCommandLock::~GlCommandLock()
{
    if (!held_)
        return;
    if (--heldDepth == 0)
        processLock().unlock();
}

bool GlCommandLock::isHeldByThisThread()
{
    return heldDepth > 0;
}

}  // namespace tv::platform
