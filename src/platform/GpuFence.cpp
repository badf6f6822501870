#include "platform/GpuFence.h"

#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"
#include "platform/RecyclingAllocator.h"

namespace tv::platform {

model::Result<std::shared_ptr<GpuFence>> GpuFence::insert(GpuContext& context)
{
    QOpenGLExtraFunctions& gl = context.gl;
    GLsync sync = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (sync == nullptr) {
        const std::optional<QString> error = takeGLError(context);
        return model::fail(QStringLiteral("no fence could be made: %1").arg(error.value_or(QStringLiteral("no GL error"))));
    }
    // Without a flush the fence may sit in this context's command queue, and
    // a wait in another context would never end.
    gl.glFlush();
    // A fence is made per write, every frame: its block is recycled.
    return std::allocate_shared<GpuFence>(RecyclingAllocator<GpuFence>(), Private{},
                                          context.device.weak_from_this(), &context.device, static_cast<void*>(sync));
}

GpuFence::GpuFence(Private, std::weak_ptr<GpuDevice> writer, const GpuDevice* writerIdentity, void* sync)
    : writer_(std::move(writer)), writerIdentity_(writerIdentity), sync_(sync)
{
}

GpuFence::~GpuFence()
{
    // Sync objects belong to the share group, but the writer's thread is the
    // one sure to have a context of it current. Once the writer has shut
    // down, the object (a few bytes) stays with the share group until its
    // last context goes.
    if (const std::shared_ptr<GpuDevice> writer = writer_.lock())
        writer->deferSyncDeletion(sync_);
}

bool GpuFence::isWrittenBy(const GpuDevice& device) const
{
    return writerIdentity_ == &device && !writer_.expired();
}

bool GpuFence::wait(GpuContext& context) const
{
    if (isWrittenBy(context.device))
        return false;
    waitInSharingContext(context.gl);
    return true;
}

void GpuFence::waitInSharingContext(QOpenGLExtraFunctions& gl) const
{
    gl.glWaitSync(static_cast<GLsync>(sync_), 0, GL_TIMEOUT_IGNORED);
}

}  // namespace tv::platform
