#pragma once
// GpuImageEvaluator: renders an image graph with GLSL passes on a GPU
// device. The graph is laid out by ImageGraphPlan (the same steps as the
// CPU evaluator, whose pixels these passes reproduce within half-float
// rounding); each step renders into a half-float intermediate texture of
// its region (kept in a pool between renders), pixel-buffer sources are
// sampled through the texture cache, and the last step writes straight into
// the target buffer's texture, turning the y-up plane into its top-down
// rows. On a software rasteriser, where every pass costs a frame's worth of
// CPU time, steps that a reader can work out as it reads (crops, constant
// colours, a picture laid over a constant colour, an 8-bit picture moved by
// whole pixels) get no pass of their own, a step laid over a constant
// colour is drawn by its reader's pass, and a layer blended over a drawn
// canvas (source-over, screen, multiply, overlay) is drawn over the layer's
// own pixels only, into the canvas's texture: all with the rounding to half
// float of the passes they stand for (as that rasteriser stores half
// floats), so the pixels do not change. The target texture is read back into the
// buffer before the command buffer completes. The programs (src/shaders/imageGraph*.glsl)
// are compiled on first use for the device's context, a variant per way of
// reading the inputs and per set of region and bounds tests that hold at
// every pixel of the pass (which that variant leaves out, on any GPU).
//
// Threads: render() and encode() from any thread, several at once; they
// never wait for the GPU. All GL work runs as one job on the device's GPU
// thread. Completions run on the GPU thread, or on the calling thread when
// render() fails before anything is committed.

#include "compositor/ImageRect.h"
#include "model/Result.h"

#include <QPoint>

#include <atomic>
#include <functional>
#include <memory>

namespace tv::media {
class FrameBus;
class PixelBuffer;
class TextureCache;
}  // namespace tv::media

namespace tv::platform {
class GpuCommandBuffer;
class GpuCommandQueue;
template <typename T>
class RecycledObjects;
}  // namespace tv::platform

namespace tv::compositor {

class ImageGraph;

namespace detail {
struct ImageGraphGpuState;
struct ImageGraphRenderJob;
}  // namespace detail

class GpuImageEvaluator {
public:
    // The picture, or none when anything failed (the buffer was then not
    // written, or not completely).
    using Completion = std::function<void(std::shared_ptr<media::PixelBuffer>)>;

    static constexpr char kVertexProgram[] = "fullscreenVertex";
    static constexpr char kPrelude[] = "imageGraphPrelude";
    static constexpr char kFinish[] = "imageGraphFinish";

    // An evaluator on the bus's device, queue and texture cache; nullptr
    // when the bus has no GPU.
    [[nodiscard]] static std::shared_ptr<GpuImageEvaluator> create(const media::FrameBus& bus);
    GpuImageEvaluator(std::shared_ptr<platform::GpuCommandQueue> queue, std::shared_ptr<media::TextureCache> textures);
    ~GpuImageEvaluator();
    GpuImageEvaluator(const GpuImageEvaluator&) = delete;
    GpuImageEvaluator& operator=(const GpuImageEvaluator&) = delete;

    // Renders the pixels `bounds` of `image` into `target` at `at` (as
    // CpuImageEvaluator::render) on the GPU and calls `completion` exactly
    // once: with the target when every job of the command buffer succeeded
    // and the pixels are in the buffer, else with none (also at once, on
    // this thread, when the render cannot even be encoded).
    void render(const ImageGraph& image, const ImageRect& bounds, std::shared_ptr<media::PixelBuffer> target,
                QPoint at, Completion completion);

    // Adds the render as a job of `commands` (not committed), for callers
    // that share one command buffer among several passes; the pixels are
    // in the target once `commands` has completed successfully. Fails, and
    // encodes nothing, for what CpuImageEvaluator::render refuses, sides
    // above the device's largest texture, and a target that the graph also
    // reads.
    [[nodiscard]] model::Result<void> encode(platform::GpuCommandBuffer& commands, const ImageGraph& image,
                                             const ImageRect& bounds, const std::shared_ptr<media::PixelBuffer>& target,
                                             QPoint at = {});

    // Whether steps are folded into their readers' passes (see above): on
    // for a software rasteriser unless turned off (every step then has a
    // pass of its own, to compare against). Any thread; later renders
    // follow it.
    void setStepFolding(bool enabled);
    [[nodiscard]] bool foldsSteps() const;

private:
    struct FailureLog;

    std::shared_ptr<platform::GpuCommandQueue> queue_;
    std::shared_ptr<media::TextureCache> textures_;
    int maximumTextureSide_ = 0;
    bool canFoldSteps_ = false;
    std::atomic<bool> foldSteps_{false};
    // Touched only by jobs on the GPU thread.
    std::shared_ptr<detail::ImageGraphGpuState> gpu_;
    // Render jobs kept for reuse; shared with the jobs in flight.
    std::shared_ptr<platform::RecycledObjects<detail::ImageGraphRenderJob>> jobs_;
    // Logs a failed render once per change of its text; shared with
    // completions that may outlive the evaluator.
    std::shared_ptr<FailureLog> failures_;
};

}  // namespace tv::compositor
