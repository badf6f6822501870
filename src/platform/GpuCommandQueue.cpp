#include "platform/GpuCommandQueue.h"

#include "platform/GpuCommandBuffer.h"

namespace tv::platform {

GpuCommandQueue::GpuCommandQueue(std::weak_ptr<GpuDevice> device) : device_(std::move(device)) {}

std::shared_ptr<GpuCommandBuffer> GpuCommandQueue::makeCommandBuffer() const
{
    return std::make_shared<GpuCommandBuffer>(GpuCommandBuffer::Private{}, device_);
}

}  // namespace tv::platform
