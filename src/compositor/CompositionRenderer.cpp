#include "compositor/CompositionRenderer.h"

#include "compositor/AffineTransform.h"
#include "compositor/ChromaKeyFilter.h"
#include "compositor/GpuImageEvaluator.h"
#include "compositor/ImageOpacity.h"
#include "compositor/LayerWarpRenderer.h"
#include "compositor/PerspectiveFallback.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "model/CompositionTimeline.h"
#include "model/Layer.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace tv::compositor {

namespace {

using media::PixelBuffer;
using media::PixelFormat;
using model::KeyframeProperty;

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

platform::GpuPixelFormat gpuFormatOf(PixelFormat format)
{
    return format == PixelFormat::rgba16f ? platform::GpuPixelFormat::rgba16Float
                                          : platform::GpuPixelFormat::bgra8Unorm;
}

}  // namespace

// One render's state, from the first layer to the completion.
struct CompositionRenderer::Pass {
    double width = 0;
    double height = 0;
    double time = 0;
    PixelFormat format = PixelFormat::bgra8;
    // The pass's job list: the layer warps encode into it, and the GPU
    // render joins them.
    std::shared_ptr<platform::GpuCommandBuffer> commands;
    std::shared_ptr<LayerWarpRenderer> warper;
    LayerWarpRenderer::TexturesInFlight textures;
    bool warped = false;  // the warp renderer was asked (it may have encoded jobs)

    // Hands the warp buffers back; once per pass, on every path.
    void recycle()
    {
        if (warper)
            warper->recycleTextures(std::move(textures));
        textures.clear();
    }
};

CompositionRenderer& CompositionRenderer::shared()
{
    // The bus first, outside this static's guard: making it may wait for
    // the GUI thread, which must not find the guard held meanwhile.
    media::FrameBus& bus = media::FrameBus::shared();
    static CompositionRenderer renderer(gpuOf(bus));
    return renderer;
}

CompositionRenderer::Gpu CompositionRenderer::gpuOf(const media::FrameBus& bus)
{
    return {bus.commandQueue(), GpuImageEvaluator::create(bus)};
}

CompositionRenderer::CompositionRenderer(Gpu gpu, CpuImageEvaluator::Options cpu, ChromaKeyFilter* chromaKey)
    : gpu_(std::move(gpu)),
      cpu_(cpu),
      chromaKey_(chromaKey ? *chromaKey : ChromaKeyFilter::shared()),
      pools_(0, PixelBufferPoolTable::OnNewPool::releaseOthersIdle)
{
}

CompositionRenderer::~CompositionRenderer() = default;

void CompositionRenderer::setLayerWarpRenderer(std::shared_ptr<LayerWarpRenderer> warpRenderer)
{
    std::lock_guard guard(warpLock_);
    warpRenderer_ = std::move(warpRenderer);
}

std::shared_ptr<media::PixelBufferPool> CompositionRenderer::makePixelBufferPool(std::int64_t width,
                                                                                 std::int64_t height,
                                                                                 PixelFormat format)
{
    return pools_.pool(PoolKey{width, height, format});
}

PixelFormat CompositionRenderer::outputFormat(const LayerPictures& pictures)
{
    for (const std::shared_ptr<PixelBuffer>& picture : pictures)
        if (picture && picture->format() == PixelFormat::rgba16f)
            return PixelFormat::rgba16f;
    return PixelFormat::bgra8;
}

ImageGraph CompositionRenderer::blend(const ImageGraph& image, const ImageGraph& background, model::LayerBlendMode mode,
                                      const ImageRect& rect)
{
    switch (mode) {
    case model::LayerBlendMode::normal: return image.composited(background);
    case model::LayerBlendMode::add: return image.additionCompositing(background).cropped(rect);
    case model::LayerBlendMode::screen: return image.screenBlend(background).cropped(rect);
    case model::LayerBlendMode::multiply: return image.multiplyBlend(background).cropped(rect);
    case model::LayerBlendMode::overlay: return image.overlayBlend(background).cropped(rect);
    }
    return image.composited(background);
}

ImageRect CompositionRenderer::layerFrame(const model::Layer& layer, double time, double width, double height)
{
    const double x = layer.animatedValue(KeyframeProperty::positionX, time) * width;
    const double y = layer.animatedValue(KeyframeProperty::positionY, time) * height;
    // A layer of no size still covers a pixel (one whose size is NaN too).
    const double scaledWidth = layer.animatedValue(KeyframeProperty::scaleX, time) * width;
    const double scaledHeight = layer.animatedValue(KeyframeProperty::scaleY, time) * height;
    const double w = scaledWidth >= 1.0 ? scaledWidth : 1.0;
    const double h = scaledHeight >= 1.0 ? scaledHeight : 1.0;
    return ImageRect::make(x, height - y - h, w, h);
}

ImageGraph CompositionRenderer::placed(const ImageGraph& picture, const model::Layer& layer, const ImageRect& frame)
{
    const ImageRect extent = picture.extent();
    const double sw = extent.width();
    const double sh = extent.height();
    if (!(sw > 0 && sh > 0) || extent.isInfinite())
        return ImageGraph();
    const double pw = frame.width();
    const double ph = frame.height();
    AffineTransform fit;
    if (layer.scalingMode == model::LayerScalingMode::stretch) {
        fit = AffineTransform::scale(pw / sw, ph / sh).then(AffineTransform::translation(frame.minX, frame.minY));
    } else {
        const double s = layer.scalingMode == model::LayerScalingMode::fill ? std::max(pw / sw, ph / sh)
                                                                            : std::min(pw / sw, ph / sh);
        fit = AffineTransform::scale(s, s).then(
            AffineTransform::translation(frame.minX + (pw - sw * s) / 2, frame.minY + (ph - sh * s) / 2));
    }
    // Pictures not based at the origin are moved there first.
    return picture.transformed(AffineTransform::translation(-extent.minX, -extent.minY).then(fit)).cropped(frame);
}

LayerMotion CompositionRenderer::layerMotion(const model::Layer& layer, double time, double width, double height)
{
    if (!layer.fx.isMotionBlurEnabled)
        return {};
    const double before = time - kMotionBlurSampleInterval;
    const double dx = (layer.animatedValue(KeyframeProperty::positionX, time)
                       - layer.animatedValue(KeyframeProperty::positionX, before))
                      * width;
    // Top-down, as the layer fields run.
    const double dy = (layer.animatedValue(KeyframeProperty::positionY, time)
                       - layer.animatedValue(KeyframeProperty::positionY, before))
                      * height;
    const double distance = std::hypot(dx, dy);
    if (!(distance > kMinimumMotion))
        return {};
    // The blur runs along the motion in the y-up plane.
    return {std::min(distance * kMotionBlurShare, kMaximumMotionBlur), std::atan2(-dy, dx), true};
}

ImageGraph CompositionRenderer::drawLayer(const ImageGraph& canvas, const model::Layer& layer,
                                          const std::shared_ptr<PixelBuffer>& picture, Pass& pass) const
{
    const ImageGraph source = ImageGraph::fromPixelBuffer(picture);
    if (source.isEmpty())
        return canvas;
    const ImageRect frame = layerFrame(layer, pass.time, pass.width, pass.height);
    ImageGraph image = placed(source, layer, frame);

    const LayerMotion motion = layerMotion(layer, pass.time, pass.width, pass.height);
    if (motion.isActive || layer.fx.hasActiveEffects())
        image = applyLayerFX(image, layer.fx, motion, frame, chromaKey_);

    // Counts outside 2...16 (a document may say anything) are not warped.
    if (layer.warpMesh && layer.warpMesh->isEnabled && layer.warpMesh->hasUsableCounts() && !image.isEmpty()
        && !frame.isEmpty()) {
        const model::ProjectionWarpMesh& mesh = *layer.warpMesh;
        std::optional<ImageGraph> warped;
        if (pass.warper) {
            pass.warped = true;
            warped = pass.warper->render(image, pass.commands.get(), pass.textures, gpuFormatOf(pass.format), mesh,
                                         frame);
        }
        image = warped ? *warped : applyPerspectiveFallback(image, mesh.columns, mesh.rows, mesh.controlPoints, frame);
    }

    const double rotation = layer.animatedValue(KeyframeProperty::rotation, pass.time);
    if (std::fabs(rotation) > kRotationThreshold) {
        // Clockwise on screen for a positive angle, about the frame's centre.
        const ImagePoint center = frame.center();
        image = image.transformed(AffineTransform::translation(-center.x, -center.y)
                                      .then(AffineTransform::rotation(-rotation * kRadiansPerDegree))
                                      .then(AffineTransform::translation(center.x, center.y)));
    }

    image = applyOpacity(image, layer.effectiveOpacity(pass.time));
    return blend(image, canvas, layer.blendMode, ImageRect::make(0, 0, pass.width, pass.height));
}

void CompositionRenderer::render(const model::CompositionTimeline& timeline, std::int64_t width, std::int64_t height,
                                 const LayerPictures& pictures, double time, Completion completion)
{
    if (width < 1 || height < 1) {
        completion(nullptr);
        return;
    }
    Pass pass;
    pass.width = static_cast<double>(width);
    pass.height = static_cast<double>(height);
    pass.time = time;
    pass.format = outputFormat(pictures);
    if (gpu_.queue)
        pass.commands = gpu_.queue->makeCommandBuffer();
    {
        std::lock_guard guard(warpLock_);
        pass.warper = warpRenderer_;
    }

    ImageGraph canvas =
        ImageGraph::constantColor({0, 0, 0, 1}).cropped(ImageRect::make(0, 0, pass.width, pass.height));
    if (!pictures.isEmpty()) {
        for (const model::Layer& layer : timeline.activeLayers(time)) {
            const auto found = pictures.constFind(layer.id);
            if (found != pictures.constEnd() && *found)
                canvas = drawLayer(canvas, layer, *found, pass);
        }
    }
    finish(canvas, pass, std::move(completion));
}

void CompositionRenderer::finish(const ImageGraph& canvas, Pass& pass, Completion completion)
{
    const auto width = static_cast<std::int64_t>(pass.width);
    const auto height = static_cast<std::int64_t>(pass.height);
    const std::shared_ptr<media::PixelBufferPool> pool = makePixelBufferPool(width, height, pass.format);
    std::shared_ptr<PixelBuffer> target = pool ? pool->acquire() : nullptr;
    if (!target) {
        pass.recycle();
        completion(nullptr);
        return;
    }
    const ImageRect bounds = ImageRect::make(0, 0, pass.width, pass.height);

    // GPU: the canvas joins the warps in the pass's job list. The evaluator
    // refuses what the GPU cannot take (a side above its largest texture);
    // the CPU renders that instead.
    if (gpu_.evaluator && pass.commands && gpu_.evaluator->encode(*pass.commands, canvas, bounds, target)) {
        // The handler holds the buffer and the warp buffers until the GPU
        // is done with them. A failed job list may have left the buffer
        // unwritten: it is never handed on.
        pass.commands->addCompletedHandler(
            [target, completion = std::move(completion), warper = pass.warper,
             textures = std::move(pass.textures)](const platform::GpuCommandBuffer& done) mutable {
                if (warper)
                    warper->recycleTextures(std::move(textures));
                completion(done.succeeded() ? target : nullptr);
            });
        pass.commands->commit();
        return;
    }

    // CPU: the warps' pictures are read only once their jobs have run.
    if (pass.commands && pass.warped) {
        pass.commands->commit();
        pass.commands->waitUntilCompleted();
        if (!pass.commands->succeeded()) {
            pass.recycle();
            completion(nullptr);
            return;
        }
    }
    const bool drawn = static_cast<bool>(cpu_.render(canvas, bounds, *target));
    pass.recycle();
    completion(drawn ? std::move(target) : nullptr);
}

}  // namespace tv::compositor
