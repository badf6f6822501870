#include "platform/GpuCommandQueue.h"

#include "platform/GpuCommandBuffer.h"
#include "platform/RecyclingAllocator.h"

#include <mutex>
#include <vector>

namespace tv::platform {

struct GpuCommandQueue::IdleBuffers {
    IdleBuffers() { buffers.reserve(kRetainedBuffers); }
    ~IdleBuffers()
    {
        for (GpuCommandBuffer* buffer : buffers)
            delete buffer;
    }

    std::mutex lock;
    std::vector<GpuCommandBuffer*> buffers;  // guarded by lock; capacity reserved once
};

// The deleter of the buffers handed out: a buffer nobody holds is reset
// and kept for the next makeCommandBuffer, or deleted when enough wait.
struct GpuCommandQueue::Recycler {
    std::shared_ptr<IdleBuffers> idle;

    void operator()(GpuCommandBuffer* buffer) const
    {
        buffer->recycle();
        {
            const std::lock_guard lock(idle->lock);
            if (idle->buffers.size() < kRetainedBuffers) {
                idle->buffers.push_back(buffer);
                return;
            }
        }
        delete buffer;
    }
};

GpuCommandQueue::GpuCommandQueue(std::weak_ptr<GpuDevice> device)
    : device_(std::move(device)), idle_(std::make_shared<IdleBuffers>())
{
}

std::shared_ptr<GpuCommandBuffer> GpuCommandQueue::makeCommandBuffer() const
{
    GpuCommandBuffer* buffer = nullptr;
    {
        const std::lock_guard lock(idle_->lock);
        if (!idle_->buffers.empty()) {
            buffer = idle_->buffers.back();
            idle_->buffers.pop_back();
        }
    }
    if (!buffer)
        buffer = new GpuCommandBuffer(GpuCommandBuffer::Private{}, device_);
    // The control block comes from recycled blocks too.
    return std::shared_ptr<GpuCommandBuffer>(buffer, Recycler{idle_}, RecyclingAllocator<GpuCommandBuffer>());
}

}  // namespace tv::platform
