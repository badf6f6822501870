#pragma once
// GpuCommandQueue: makes command buffers for one GPU device. Buffers run on
// the device's GPU thread in the order they are committed. Any thread.
//
// A buffer no one holds any more comes back to its queue and is handed out
// again by a later makeCommandBuffer (at most kRetainedBuffers wait), so
// making one per frame costs no allocation once the queue is warm.

#include <cstddef>
#include <memory>

namespace tv::platform {

class GpuCommandBuffer;
class GpuDevice;
template <typename T>
class RecycledObjects;

class GpuCommandQueue {
public:
    // Idle buffers kept for reuse; more are deleted.
    static constexpr std::size_t kRetainedBuffers = 16;

    explicit GpuCommandQueue(std::weak_ptr<GpuDevice> device);
    ~GpuCommandQueue();

    [[nodiscard]] std::shared_ptr<GpuCommandBuffer> makeCommandBuffer() const;
    [[nodiscard]] std::shared_ptr<GpuDevice> device() const { return device_.lock(); }

private:
    std::weak_ptr<GpuDevice> device_;
    // Shared with the buffers handed out, which may outlive the queue.
    std::shared_ptr<RecycledObjects<GpuCommandBuffer>> buffers_;
};

}  // namespace tv::platform
