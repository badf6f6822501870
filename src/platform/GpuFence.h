#pragma once
// GpuFence: orders GL work across the contexts of one share group. Textures
// are shared between the contexts of every GpuDevice, but each device runs
// its own GL command stream on its own GPU thread, and GL promises another
// context a shared object's new contents only once the writing commands have
// completed and the reader binds the object again. So the writer inserts a
// fence right after its write (glFenceSync, then glFlush so that the fence
// reaches the GPU and other contexts can wait on it), and a reader in another
// context makes its own command stream wait for it (glWaitSync, a wait on the
// GPU that never blocks the GPU thread) before binding the texture afresh.
//
// Framebuffers and vertex arrays are not shared between contexts: each
// context makes its own (see GpuTexture::bindAsRenderTarget).
//
// Threads: insert() and wait() inside GPU jobs, waitInSharingContext() with
// its context current; isWrittenBy() any thread.
// The handle may be dropped on any thread: the sync object is deleted on the
// writer's GPU thread.

#include "model/Result.h"

#include <memory>

class QOpenGLExtraFunctions;

namespace tv::platform {

class GpuDevice;
struct GpuContext;

class GpuFence {
public:
    // GPU job (writer): a fence after every command issued so far in this
    // context, flushed.
    [[nodiscard]] static model::Result<std::shared_ptr<GpuFence>> insert(GpuContext& context);

    ~GpuFence();
    GpuFence(const GpuFence&) = delete;
    GpuFence& operator=(const GpuFence&) = delete;

    // Whether `device`'s context issued the fence; its own later commands
    // follow the write anyway and need no wait.
    [[nodiscard]] bool isWrittenBy(const GpuDevice& device) const;

    // GPU job (reader): later commands of this context wait on the GPU until
    // the writer's commands before the fence have completed. True when it
    // waited: the caller then binds the written object again (or re-attaches
    // it to its framebuffer) before using it. Nothing happens, and false, in
    // the writer's own context.
    bool wait(GpuContext& context) const;
    // Reader in a context of the share group that is no GPU device of ours
    // (an output window's), current on the calling thread: as wait(), which
    // always waits there. Bind the object again afterwards.
    void waitInSharingContext(QOpenGLExtraFunctions& gl) const;

private:
    struct Private {};

public:
    GpuFence(Private, std::weak_ptr<GpuDevice> writer, const GpuDevice* writerIdentity, void* sync);

private:
    std::weak_ptr<GpuDevice> writer_;
    const GpuDevice* writerIdentity_;  // compared only, never dereferenced
    void* sync_;                       // the GLsync; owned
};

}  // namespace tv::platform
