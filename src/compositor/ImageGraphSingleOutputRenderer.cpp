/*
 * Builds the single-output frame as an image graph and renders it into the target buffer. frame()
 * composites the placed source over a black rectangle the size of the target, and adds colour
 * controls only when they change something. render() checks the buffers, then encodes the graph on
 * the GPU queue when both a queue and an evaluator exist. It falls back to the CPU evaluator when
 * no command buffer can be made or the encode is refused. The completion reports either the GPU
 * buffer's outcome from its completed handler or the CPU result directly.
 */
#include "compositor/ImageGraphSingleOutputRenderer.h"

#include "compositor/AffineTransform.h"
#include "compositor/GpuImageEvaluator.h"
#include "compositor/ImageGraph.h"
#include "compositor/ImageRect.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "model/RgbaColor.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"

#include <utility>

namespace tv::compositor {

using compositor::AffineTransform;
using compositor::ImageGraph;
using compositor::ImageRect;

namespace {

constexpr model::RgbaColor kBlack{0.0, 0.0, 0.0, 1.0};

bool isNeutral(const SingleOutputPlan& plan)
{
    // Compares exactly with the identity settings; any other value, however close, adds a colour
    // controls node.
    return plan.brightness == 0.0F && plan.contrast == 1.0F && plan.saturation == 1.0F;
}

}  // namespace

std::unique_ptr<ImageGraphSingleOutputRenderer> ImageGraphSingleOutputRenderer::create(const media::FrameBus& bus)
{
    Gpu gpu;
    // The queue is taken only together with an evaluator, so a Gpu holds both or neither.
    if (auto evaluator = compositor::GpuImageEvaluator::create(bus)) {
        gpu.queue = bus.commandQueue();
        gpu.evaluator = std::move(evaluator);
    }
    return std::make_unique<ImageGraphSingleOutputRenderer>(std::move(gpu));
}

ImageGraphSingleOutputRenderer::ImageGraphSingleOutputRenderer(Gpu gpu, compositor::CpuImageEvaluator::Options cpu)
    : gpu_(std::move(gpu)), cpu_(cpu)
{
}

ImageGraphSingleOutputRenderer::~ImageGraphSingleOutputRenderer() = default;

ImageGraph ImageGraphSingleOutputRenderer::frame(const ImageGraph& source, const SingleOutputPlan& plan)
{
    const ImageRect bounds = ImageRect::make(0, 0, plan.width, plan.height);
    // Scaling comes first, then translation: with scaleX 0.5 and translateX 480, source x 100
    // lands at 530.
    const AffineTransform placement = AffineTransform::scale(plan.scaleX, plan.scaleY)
                                          .then(AffineTransform::translation(plan.translateX, plan.translateY));
    // The constant colour is infinite, so it is cropped to the frame before it backs the picture.
    const ImageGraph black = ImageGraph::constantColor(kBlack).cropped(bounds);
    ImageGraph picture = source.transformed(placement).composited(black).cropped(bounds);
    if (!isNeutral(plan))
        picture = picture.colorControls(plan.brightness, plan.contrast, plan.saturation);
    return picture;
}

void ImageGraphSingleOutputRenderer::render(std::shared_ptr<media::PixelBuffer> source, const SingleOutputPlan& plan,
                                            std::shared_ptr<media::PixelBuffer> target, Completion completion)
{
    // A failed check completes at once, on the caller's thread.
    if (!source || !target || target->width() != plan.width || target->height() != plan.height) {
        completion(false);
        return;
    }
    const ImageGraph picture = frame(ImageGraph::fromPixelBuffer(std::move(source)), plan);
    const ImageRect bounds = ImageRect::make(0, 0, plan.width, plan.height);
    if (gpu_.queue && gpu_.evaluator) {
        const std::shared_ptr<platform::GpuCommandBuffer> commands = gpu_.queue->makeCommandBuffer();
        // target is moved into the handler only after the encode has succeeded, so the CPU
        // fallback below still has it.
        if (commands && gpu_.evaluator->encode(*commands, picture, bounds, target)) {
            // The handler holds the target until the GPU is done with it.
            commands->addCompletedHandler([target = std::move(target), completion = std::move(completion)](
                                              const platform::GpuCommandBuffer& done) {
                (void)target;
                completion(done.succeeded());
            });
            commands->commit();
            return;
        }
    }
    // The CPU result converts to success or failure, and the completion runs here on the caller's
    // thread.
    completion(static_cast<bool>(cpu_.render(picture, bounds, *target)));
}

}  // namespace tv::compositor
