#pragma once
// ImageGraphSingleOutputRenderer: draws single-output frames with an image
// graph: the source placed by the plan's scale and translation over black
// in a target-sized frame, then through the plan's colour controls (which
// therefore also act on the bars the placement leaves, as on program).
// The graph runs on the GPU evaluator when there is one, and on the CPU
// evaluator otherwise or when the GPU refuses the picture (a side above its
// largest texture).
//
// Threads: render() from any thread, several at once. A GPU render
// completes on the GPU thread; a CPU render blocks the caller and completes
// on its thread. The completion runs exactly once.

#include "compositor/CpuImageEvaluator.h"
#include "compositor/SingleOutputPlan.h"

#include <functional>
#include <memory>

namespace tv::media {
class FrameBus;
class PixelBuffer;
}  // namespace tv::media
namespace tv::platform {
class GpuCommandQueue;
}

namespace tv::compositor {

class GpuImageEvaluator;
class ImageGraph;

class ImageGraphSingleOutputRenderer final {
public:
    using Completion = std::function<void(bool ok)>;

    struct Gpu {
        std::shared_ptr<platform::GpuCommandQueue> queue;
        std::shared_ptr<compositor::GpuImageEvaluator> evaluator;
    };

    // On the bus's GPU device when it has one, else on the CPU alone.
    [[nodiscard]] static std::unique_ptr<ImageGraphSingleOutputRenderer> create(const media::FrameBus& bus);
    // Without a queue or an evaluator every frame renders on the CPU.
    explicit ImageGraphSingleOutputRenderer(Gpu gpu = {}, compositor::CpuImageEvaluator::Options cpu = {});
    ~ImageGraphSingleOutputRenderer();

    ImageGraphSingleOutputRenderer(const ImageGraphSingleOutputRenderer&) = delete;
    ImageGraphSingleOutputRenderer& operator=(const ImageGraphSingleOutputRenderer&) = delete;

    // Fails (false) without a source or a target, and for a target whose
    // size is not the plan's.
    void render(std::shared_ptr<media::PixelBuffer> source, const SingleOutputPlan& plan,
                std::shared_ptr<media::PixelBuffer> target, Completion completion);

    // The frame the plan makes of `source`: plan.width x plan.height from
    // the origin of the graph's plane (y up). The translation is in that
    // plane, after scaling. Any thread.
    [[nodiscard]] static compositor::ImageGraph frame(const compositor::ImageGraph& source,
                                                      const SingleOutputPlan& plan);

private:
    Gpu gpu_;
    compositor::CpuImageEvaluator cpu_;
};

}  // namespace tv::compositor
