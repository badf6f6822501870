#pragma once
// GpuCommandQueue: makes command buffers for one GPU device. Buffers run on
// the device's GPU thread in the order they are committed. Any thread.

#include <memory>

namespace tv::platform {

class GpuCommandBuffer;
class GpuDevice;

class GpuCommandQueue {
public:
    explicit GpuCommandQueue(std::weak_ptr<GpuDevice> device);

    [[nodiscard]] std::shared_ptr<GpuCommandBuffer> makeCommandBuffer() const;
    [[nodiscard]] std::shared_ptr<GpuDevice> device() const { return device_.lock(); }

private:
    std::weak_ptr<GpuDevice> device_;
};

}  // namespace tv::platform
