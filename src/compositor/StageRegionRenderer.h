#pragma once
// StageRegionRenderer: cuts the picture of one output out of the composed
// canvas: the output's slice, fitted to its size, turned by its
// orientation, drawn on its keystone quad and faded across its edge-blend
// zones, into a pooled pixel buffer of the output's size. One textured quad
// per pass (shaders "stageRegionVertex" / "stageRegionFragment"), drawn in
// scissored parts where that spares pixels the blend curve
// (StageRegionPartition.h); outside the quad the picture is clear.
//
// The renderer runs on a GPU device of its own (its own context and GPU
// thread in the application's share group), so that the outputs' passes
// never queue behind the mixer's and the compositor's. The canvas texture
// comes from the frame bus, written in another context: its texture entry
// waits for the writer's fence before the pass samples it.
//
// Threads: renderRegion, regionSize and pixelBufferPool from any thread,
// several at once (the sinks' and the displays' queues). renderRegion never
// waits for the GPU: its completion runs on the renderer's GPU thread, or
// at once on the calling thread when the pass fails before anything was
// committed. A failed GPU job list completes with none, never with the
// unwritten buffer.

#include "compositor/PixelBufferPoolTable.h"
#include "compositor/RegionRenderer.h"
#include "media/PixelFormat.h"
#include "model/ResolutionSize.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace tv::media {
class PixelBufferPool;
class TextureCache;
}  // namespace tv::media

namespace tv::platform {
class GpuCommandQueue;
class GpuDevice;
}  // namespace tv::platform

namespace tv::compositor {

namespace detail {
struct StageRegionGpuState;
}

class StageRegionRenderer final : public RegionRenderer {
public:
    static constexpr char kVertexProgram[] = "stageRegionVertex";
    static constexpr char kFragmentProgram[] = "stageRegionFragment";
    // Pools kept at once; beyond it the least recently used one goes (its
    // buffers still in use are freed when they come back).
    static constexpr std::int64_t kMaxPoolCapacity = 16;
    // Output textures made between two flushes of the renderer's texture
    // cache (which drops the textures of buffers no longer held).
    static constexpr std::int64_t kTexturesPerCacheFlush = 30;
    // The output size when the configuration names none that parses.
    static constexpr model::ResolutionSize kDefaultSize{1920, 1080};

    // The process's renderer, on a GPU device it makes for itself on first
    // use, from any thread; off the GUI thread the first use waits for the
    // GUI thread to make the device's surface (platform::GpuDevice::create).
    [[nodiscard]] static StageRegionRenderer& shared();

    // A renderer on `device`, with its own command queue and texture
    // cache; with no device every render answers none.
    explicit StageRegionRenderer(std::shared_ptr<platform::GpuDevice> device);
    ~StageRegionRenderer() override;
    StageRegionRenderer(const StageRegionRenderer&) = delete;
    StageRegionRenderer& operator=(const StageRegionRenderer&) = delete;

    // Answers none for: no device or canvas, an output or canvas side above
    // the device's largest texture, no pool or buffer, a failed GPU job.
    void renderRegion(const model::CanvasDisplayConfig& display, std::shared_ptr<media::TextureCacheEntry> canvas,
                      Completion completion, float lift, float gamma, float exponent, double timestamp) override;

    // The output size: the forced resolution when the override is on and
    // it parses, else the custom size when both sides are above 0, else the
    // resolution text when it parses, else kDefaultSize.
    [[nodiscard]] static model::ResolutionSize regionSize(const model::CanvasDisplayConfig& display);

    // The pool of that key, made on a miss; none for sides below 1 or above
    // media::PixelBuffer::kMaximumSide.
    [[nodiscard]] std::shared_ptr<media::PixelBufferPool> pixelBufferPool(std::int64_t width, std::int64_t height,
                                                                          media::PixelFormat format);

    [[nodiscard]] const std::shared_ptr<platform::GpuDevice>& device() const { return device_; }

private:
    struct FailureLog;

    // Counts an output texture made; true when the cache is due a flush.
    [[nodiscard]] bool countOutputTexture();

    const std::shared_ptr<platform::GpuDevice> device_;
    std::shared_ptr<platform::GpuCommandQueue> queue_;
    std::shared_ptr<media::TextureCache> textures_;
    int maximumTextureSide_ = 0;
    PixelBufferPoolTable pools_{kMaxPoolCapacity};
    std::atomic<std::int64_t> flushCounter_{0};
    // Touched only by jobs on the GPU thread.
    std::shared_ptr<detail::StageRegionGpuState> gpu_;
    // Logs a failed pass once per change of its text; shared with
    // completions that may outlive the renderer.
    std::shared_ptr<FailureLog> failures_;
};

}  // namespace tv::compositor
