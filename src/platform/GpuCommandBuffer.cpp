#include "platform/GpuCommandBuffer.h"

#include "platform/GlCommandLock.h"
#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"

namespace tv::platform {

namespace {

const QString kDeviceGone = QStringLiteral("the GPU device has shut down");

}  // namespace

GpuCommandBuffer::GpuCommandBuffer(Private, std::weak_ptr<GpuDevice> device) : device_(std::move(device)) {}

void GpuCommandBuffer::encode(QString label, Job job)
{
    // Once committed, the jobs belong to the GPU thread.
    if (status() != Status::notCommitted)
        return;
    steps_.push_back(Step{std::move(label), std::move(job)});
}

void GpuCommandBuffer::addCompletedHandler(CompletedHandler handler)
{
    if (status() != Status::notCommitted)
        return;
    handlers_.push_back(std::move(handler));
}

void GpuCommandBuffer::commit()
{
    {
        std::lock_guard lock(lock_);
        if (status_ != Status::notCommitted)
            return;
        status_ = Status::committed;
    }
    const std::shared_ptr<GpuDevice> device = device_.lock();
    auto self = shared_from_this();
    if (!device || !device->submit([self](GpuContext* context) { self->run(context); }))
        finish(Status::error, kDeviceGone);
}

void GpuCommandBuffer::run(GpuContext* context)
{
    if (context == nullptr) {
        finish(Status::error, kDeviceGone);
        return;
    }
    Status status = Status::completed;
    QString error;
    {
        // The jobs' GL work, not the completions: a completion may wait for
        // another context's work.
        const GlCommandLock serialised(context->device.isSoftwareRenderer());
        // Errors left by earlier work are not this buffer's.
        (void)takeGLError(*context);
        for (Step& step : steps_) {
            model::Result<void> result = step.job(*context);
            std::optional<QString> glError = takeGLError(*context);
            if (!result || glError) {
                status = Status::error;
                error = step.label + QStringLiteral(": ") + (!result ? result.error() : *glError);
                break;
            }
        }
    }
    finish(status, std::move(error));
}

void GpuCommandBuffer::finish(Status status, QString error)
{
    // The jobs are dropped first: they may hold buffers and textures that
    // their owners wait to get back.
    steps_.clear();
    {
        std::lock_guard lock(lock_);
        status_ = status;
        error_ = std::move(error);
    }
    // Handlers added from here on are ignored (the buffer is no longer
    // uncommitted), so the list is stable while they run.
    for (const CompletedHandler& handler : handlers_)
        handler(*this);
    handlers_.clear();
    // Waiters wake only after the handlers: what they publish (a read-back
    // picture, say) is in place when waitUntilCompleted returns.
    {
        std::lock_guard lock(lock_);
        handlersDone_ = true;
    }
    completed_.notify_all();
}

void GpuCommandBuffer::recycle()
{
    steps_.clear();
    handlers_.clear();
    const std::lock_guard lock(lock_);
    status_ = Status::notCommitted;
    error_.clear();
    handlersDone_ = false;
}

void GpuCommandBuffer::waitUntilCompleted() const
{
    std::unique_lock lock(lock_);
    if (status_ == Status::notCommitted)
        return;
    completed_.wait(lock, [this] { return handlersDone_; });
}

GpuCommandBuffer::Status GpuCommandBuffer::status() const
{
    std::lock_guard lock(lock_);
    return status_;
}

QString GpuCommandBuffer::error() const
{
    std::lock_guard lock(lock_);
    return error_;
}

QString toString(GpuCommandBuffer::Status status)
{
    switch (status) {
    case GpuCommandBuffer::Status::notCommitted: return QStringLiteral("notCommitted");
    case GpuCommandBuffer::Status::committed: return QStringLiteral("committed");
    case GpuCommandBuffer::Status::completed: return QStringLiteral("completed");
    case GpuCommandBuffer::Status::error: return QStringLiteral("error");
    }
    return QString();
}

}  // namespace tv::platform
