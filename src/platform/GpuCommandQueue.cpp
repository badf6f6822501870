/*
 * Hands out command buffers from a pool shared with every buffer it made, so buffers no one holds
 * any more are reused by later makeCommandBuffer calls.
 */
#include "platform/GpuCommandQueue.h"

#include "platform/GpuCommandBuffer.h"
#include "platform/RecycledObjects.h"

namespace tv::platform {

GpuCommandQueue::GpuCommandQueue(std::weak_ptr<GpuDevice> device)
    : device_(std::move(device)), buffers_(std::make_shared<RecycledObjects<GpuCommandBuffer>>(kRetainedBuffers))
{
}

GpuCommandQueue::~GpuCommandQueue() = default;

std::shared_ptr<GpuCommandBuffer> GpuCommandQueue::makeCommandBuffer() const
{
    // Each new buffer copies the queue's weak device pointer, so buffers never keep the device
    // alive.
    return buffers_->take([this] { return new GpuCommandBuffer(GpuCommandBuffer::Private{}, device_); });
}

}  // namespace tv::platform
