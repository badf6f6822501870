#pragma once
// GlCommandLock: one lock for the OpenGL commands of every context of the
// process, taken where the driver is a software rasteriser: a GPU device's
// thread holds it while it runs a command buffer's jobs (not while the
// completions run), an output window's render queue while it draws a
// picture, and each of them while its context goes.
//
// Mesa's llvmpipe checks, whenever a context binds a texture for sampling or
// maps one (a read-back, an upload), whether another context of the process
// still holds that texture in a scene it has not drawn yet, and to find out
// it reads those contexts' scenes without their owners' knowledge. The owner
// meanwhile frees its last scene's blocks as it starts the next one (a clear,
// the first draw after a swap). The GPU thread read freed memory in
// glReadPixels and glDrawArrays: with the freed blocks returned to the system
// at once it crashed within a minute of a composition shown in an output
// window, and with them kept in the arenas it read stale pointers and
// crashed after most of an hour. Drivers of real GPUs keep their contexts
// apart: there the lock is not taken.
//
// Threads: any. A thread that holds the lock may take it again (a context
// dropped inside a job, say); the waits of other threads then wait for the
// outermost release.

namespace tv::platform {

class GlCommandLock {
public:
    // Holds the lock until destroyed when `serialise` (the context is the
    // software rasteriser's), else nothing.
    explicit GlCommandLock(bool serialise);
    ~GlCommandLock();
    GlCommandLock(const GlCommandLock&) = delete;
    GlCommandLock& operator=(const GlCommandLock&) = delete;

    // Whether the calling thread holds the lock. Any thread.
    [[nodiscard]] static bool isHeldByThisThread();

private:
    bool held_ = false;
};

}  // namespace tv::platform
