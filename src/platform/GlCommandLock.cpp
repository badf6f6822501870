#include "platform/GlCommandLock.h"

#include <QOpenGLExtraFunctions>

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

// Longest wait for a context's commands: a frame of the software rasteriser
// on a loaded machine takes a fraction of it. A longer one is left to the
// read-back or swap that follows.
constexpr GLuint64 kFinishWait = 10'000'000'000;  // nanoseconds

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

void GlCommandLock::finishCommands(QOpenGLExtraFunctions& gl)
{
    const int depth = heldDepth;
    if (depth == 0)
        return;
    GLsync done = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (done == nullptr)
        return;
    gl.glFlush();
    heldDepth = 0;
    processLock().unlock();
    (void)gl.glClientWaitSync(done, 0, kFinishWait);
    processLock().lock();
    heldDepth = depth;
    gl.glDeleteSync(done);
}

}  // namespace tv::platform
