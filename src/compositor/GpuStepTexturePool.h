#pragma once
// GpuStepTexturePool: the half-float textures that GpuImageEvaluator's
// steps render into, kept between renders. A steady composition reuses its
// textures frame after frame without holding on to every size it ever used:
// the oldest idle textures go first, their GL names deleted by the device
// before its next command buffer runs.
//
// Threads: GPU thread only (used in jobs).

#include <cstddef>
#include <memory>
#include <vector>

namespace tv::platform {
class GpuDevice;
class GpuTexture;
}  // namespace tv::platform

namespace tv::compositor {

class GpuStepTexturePool {
public:
    // Idle textures kept between renders.
    static constexpr std::size_t kRetainedIntermediates = 24;

    explicit GpuStepTexturePool(std::weak_ptr<platform::GpuDevice> device);
    ~GpuStepTexturePool();
    GpuStepTexturePool(const GpuStepTexturePool&) = delete;
    GpuStepTexturePool& operator=(const GpuStepTexturePool&) = delete;

    // An idle texture of this size, else a new one.
    [[nodiscard]] std::shared_ptr<platform::GpuTexture> acquire(int width, int height);
    // Back to the idle textures (none: nothing).
    void release(std::shared_ptr<platform::GpuTexture> texture);

private:
    std::weak_ptr<platform::GpuDevice> device_;
    std::vector<std::shared_ptr<platform::GpuTexture>> idle_;
};

}  // namespace tv::compositor
