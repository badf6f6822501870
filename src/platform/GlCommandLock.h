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
// Threads: any. A thread that holds the lock may take it again; the other
// threads then wait for its outermost release. Holders never wait for one
// another while they hold it: no job and no frame waits for another
// context's work.

class QOpenGLExtraFunctions;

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

    // With a context current and the lock held by the calling thread:
    // flushes the context's commands and waits until they have run, with the
    // lock let go meanwhile (the wait reads no scene), so that the other
    // contexts draw while this one's picture is rasterised; a read-back or a
    // swap that follows finds it done. The lock is held again, as deep as
    // before, on return. Without the lock held it does nothing: a real GPU
    // works through the commands while the thread goes on.
    static void finishCommands(QOpenGLExtraFunctions& gl);

private:
    bool held_ = false;
};

}  // namespace tv::platform
