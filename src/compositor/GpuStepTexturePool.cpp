/*
 * Keeps idle step textures in a list, oldest first. acquire takes the first idle texture of
 * exactly the requested size out of the list, or makes a new half-float RGBA texture; release
 * appends the texture and trims the front of the list down to kRetainedIntermediates.
 */
#include "compositor/GpuStepTexturePool.h"

#include "platform/GpuTexture.h"

#include <cstddef>
#include <utility>

namespace tv::compositor {

GpuStepTexturePool::GpuStepTexturePool(std::weak_ptr<platform::GpuDevice> device) : device_(std::move(device)) {}

GpuStepTexturePool::~GpuStepTexturePool() = default;

std::shared_ptr<platform::GpuTexture> GpuStepTexturePool::acquire(int width, int height)
{
    // Linear search over at most kRetainedIntermediates entries; both width and height must match,
    // so a 100 x 50 texture never serves a 50 x 100 request.
    for (auto it = idle_.begin(); it != idle_.end(); ++it) {
        if ((*it)->width() == width && (*it)->height() == height) {
            std::shared_ptr<platform::GpuTexture> texture = std::move(*it);
            idle_.erase(it);
            return texture;
        }
    }
    return std::make_shared<platform::GpuTexture>(device_, width, height, platform::GpuPixelFormat::rgba16Float);
}

void GpuStepTexturePool::release(std::shared_ptr<platform::GpuTexture> texture)
{
    if (!texture)
        return;
    // Appended at the back, so the front holds the textures idle longest.
    idle_.push_back(std::move(texture));
    // The oldest idle textures go first; their GL names are deleted
    // before the next command buffer runs.
    if (idle_.size() > kRetainedIntermediates)
        idle_.erase(idle_.begin(),
                    idle_.begin() + static_cast<std::ptrdiff_t>(idle_.size() - kRetainedIntermediates));
}

}  // namespace tv::compositor
