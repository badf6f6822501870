#pragma once
// GpuDevice: the process's GPU. An OpenGL 3.3 core context in the
// application's share group, current on one GPU thread (a serial queue) and
// sitting on an offscreen surface made on the GUI thread. All GL work of the
// device runs on that thread, as jobs of command buffers
// (GpuCommandQueue / GpuCommandBuffer). On the software rasteriser a command
// buffer's jobs hold the process's GlCommandLock while they run.
// The share group is that of Qt's global share context when the
// application has one (Qt::AA_ShareOpenGLContexts), else that of a context
// the first device makes, released with the devices when the application
// object goes.
//
// GL objects whose owners go away on other threads are not deleted there:
// their names are handed to deferDeletion() and deleted on the GPU thread
// before the next command buffer runs, or by collectGarbage().
//
// Threads: create() on any thread. Its offscreen surface (a hidden window on
// some platforms) is made on the GUI thread and its context on its own GPU
// thread, which owns it from the start (a context is made current only on
// the thread it belongs to). Off the GUI thread, create() therefore waits
// for the GUI thread, through callOnGuiThread (GuiThreadCall.h): it is made
// when the GUI thread's event loop runs or the GUI thread waits in a serving
// wait (a serial queue's sync, a ServingOnce), and refused once the
// application object is going. A singleton that may make a device is made
// through a ServingOnce, and one that takes such a singleton takes it
// before its function-local static's guard: the GUI thread would wait on
// that guard without serving. Everything else any thread. shutdown() stops the GPU thread; every device still running is
// shut down while the QGuiApplication is destroyed (before the windowing
// system goes), and later commits fail.

#include "model/Result.h"
#include "platform/InlineFunction.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QOffscreenSurface;
class QOpenGLContext;

namespace tv::platform {

class GpuCommandQueue;
class SerialQueue;
struct GpuContext;

class GpuDevice : public std::enable_shared_from_this<GpuDevice> {
public:
    // The GPU thread's queue label.
    static constexpr char kQueueLabel[] = "com.orvellabs.TessaroVanta.gpuQueue";

    enum class ObjectKind { texture, framebuffer, program, buffer, vertexArray, sampler };

    // A device, or why none can be had (no QGuiApplication, no display, no
    // OpenGL 3.3 core).
    [[nodiscard]] static model::Result<std::shared_ptr<GpuDevice>> create();

    ~GpuDevice();
    GpuDevice(const GpuDevice&) = delete;
    GpuDevice& operator=(const GpuDevice&) = delete;

    // A new queue of command buffers on this device. All queues of a device
    // run on its one GPU thread, in commit order.
    [[nodiscard]] std::shared_ptr<GpuCommandQueue> makeCommandQueue();

    // "OpenGL 4.5 core, llvmpipe (LLVM 15.0.6, 256 bits)", for logs.
    [[nodiscard]] const QString& description() const { return description_; }
    // The OpenGL implementation rasterises on the CPU (Mesa's llvmpipe or
    // softpipe): work moved to "the GPU" then only costs extra copies.
    [[nodiscard]] bool isSoftwareRenderer() const { return isSoftwareRenderer_; }
    [[nodiscard]] int maxTextureSize() const { return maxTextureSize_; }
    [[nodiscard]] bool hasExtension(const char* name) const;

    // Whether the caller runs on the GPU thread (where waiting for the GPU
    // would deadlock).
    [[nodiscard]] bool isGpuThread() const;

    // Deletes `name` on the GPU thread later. Any thread; never blocks.
    void deferDeletion(ObjectKind kind, unsigned name);
    // The same for a GL sync object (a GLsync, which is a pointer).
    void deferSyncDeletion(void* sync);
    // Deletes the deferred names now on the GPU thread (asynchronously).
    void collectGarbage();
    // Names waiting for deletion.
    [[nodiscard]] std::size_t pendingDeletions() const;

    // Runs every command buffer committed so far, then stops the GPU thread
    // and releases the context. Later commits complete at once with an
    // error. Idempotent.
    void shutdown();

private:
    friend class GpuCommandBuffer;
    struct Private {};

public:
    explicit GpuDevice(Private);

private:
    // A command buffer's run: its one shared_ptr fits in place.
    using Task = InlineFunction<void(GpuContext*), 32>;

    // Queues `task` for the GPU thread, with the current context or, once the
    // device has shut down or lost its context, with nullptr. Returns false
    // (and runs nothing) when the device has shut down.
    bool submit(Task task);
    void deleteDeferred(GpuContext& context);
    // On the GPU thread: makes the context, sharing with `share` (none:
    // without sharing), current on the surface, and reads its limits.
    // Returns the failure text, empty on success.
    [[nodiscard]] QString makeContext(QOpenGLContext* share);
    // Lets the surface go on the GUI thread.
    void releaseSurface();

    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;  // lives on the GPU thread
    std::unique_ptr<SerialQueue> queue_;
    QString description_;
    bool isSoftwareRenderer_ = false;
    int maxTextureSize_ = 0;
    std::vector<QByteArray> extensions_;

    mutable std::mutex stateLock_;  // guards running_ and queue_ use against shutdown
    bool running_ = false;

    mutable std::mutex deletionLock_;
    std::vector<std::pair<ObjectKind, unsigned>> deferred_;  // guarded by deletionLock_
    std::vector<void*> deferredSyncs_;                       // guarded by deletionLock_
    // Swapped with the two above and emptied on the GPU thread, so that
    // neither list loses its capacity (fences are replaced every frame).
    std::vector<std::pair<ObjectKind, unsigned>> deleting_;
    std::vector<void*> deletingSyncs_;
};

// Whether a GL_RENDERER string names one of the CPU rasterisers Mesa falls
// back to without a GPU (llvmpipe, softpipe).
[[nodiscard]] bool isSoftwareRendererName(const QString& renderer);

// Turns the pending GL error into a failure text ("GL error 0x0500
// (GL_INVALID_ENUM)"); none when there is no error. Drains every queued error.
[[nodiscard]] std::optional<QString> takeGLError(GpuContext& context);
// The text of a framebuffer status; "complete" for GL_FRAMEBUFFER_COMPLETE.
[[nodiscard]] QString framebufferStatusText(unsigned status);
// Checks the bound draw framebuffer: a failure "framebuffer incomplete:
// GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT (0x8CD7)".
[[nodiscard]] model::Result<void> checkFramebuffer(GpuContext& context);

}  // namespace tv::platform
