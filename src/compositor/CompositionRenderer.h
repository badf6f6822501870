#pragma once
// CompositionRenderer: draws one frame of a stage composition. Every
// active layer at the time is placed on a black canvas with its keyframed
// frame and scaling mode, put through its effects chain, its warp mesh,
// rotation, opacity envelope and blend mode, and the canvas is rendered
// into a pooled buffer: on the GPU when the renderer has one (never
// waiting for it), else on the CPU.
//
// Pictures are image graphs (y up); the evaluators write the buffer's
// top-down rows, so no flip is built into the frame. The layer fields use
// a top-left origin (y 0 is the top of the canvas).
//
// Threads: render() from one caller thread at a time (the master render
// queue keeps one pass in flight), never the GPU thread: when a pass with
// layer warps falls to the CPU, it waits for their job list first. The
// completion runs later on the GPU
// thread, or on the calling thread on the CPU path and when the pass fails
// before anything is committed. makePixelBufferPool(), blend() and
// setLayerWarpRenderer() from any thread.

#include "compositor/CpuImageEvaluator.h"
#include "compositor/ImageGraph.h"
#include "compositor/LayerEffectsChain.h"
#include "compositor/PixelBufferPoolTable.h"
#include "media/PixelFormat.h"
#include "model/LayerBlendMode.h"

#include <QHash>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace tv::media {
class FrameBus;
class PixelBuffer;
class PixelBufferPool;
}  // namespace tv::media

namespace tv::model {
struct CompositionTimeline;
struct Layer;
}  // namespace tv::model

namespace tv::platform {
class GpuCommandQueue;
}

namespace tv::compositor {

class ChromaKeyFilter;
class GpuImageEvaluator;
class LayerWarpRenderer;

class CompositionRenderer final {
public:
    // The frame, or none when nothing could be rendered.
    using Completion = std::function<void(std::shared_ptr<media::PixelBuffer>)>;
    // The latest picture of each layer, by layer id.
    using LayerPictures = QHash<QUuid, std::shared_ptr<media::PixelBuffer>>;

    // How far back the motion-blur direction is sampled (seconds).
    static constexpr double kMotionBlurSampleInterval = 1.0 / 60.0;
    // A layer that moved no more than this between the samples is still
    // (pixels).
    static constexpr double kMinimumMotion = 0.75;
    // The blur reaches this share of the motion, at most the maximum
    // (pixels).
    static constexpr double kMotionBlurShare = 0.5;
    static constexpr double kMaximumMotionBlur = 40.0;
    // Rotations within this of 0 are not applied (degrees).
    static constexpr double kRotationThreshold = 0.001;

    // How the renderer reaches the GPU; without an evaluator every pass
    // renders on the CPU (a queue alone still runs the layer warps).
    struct Gpu {
        std::shared_ptr<platform::GpuCommandQueue> queue;
        std::shared_ptr<GpuImageEvaluator> evaluator;
    };

    // The process's renderer on the frame bus's GPU, made on first use.
    [[nodiscard]] static CompositionRenderer& shared();
    // The bus's queue and an evaluator of its own on the bus's device.
    [[nodiscard]] static Gpu gpuOf(const media::FrameBus& bus);

    // Keys with `chromaKey` (ChromaKeyFilter::shared() when null).
    explicit CompositionRenderer(Gpu gpu = {}, CpuImageEvaluator::Options cpu = {},
                                 ChromaKeyFilter* chromaKey = nullptr);
    ~CompositionRenderer();
    CompositionRenderer(const CompositionRenderer&) = delete;
    CompositionRenderer& operator=(const CompositionRenderer&) = delete;

    // The warp renderer for layers whose mesh is on; null: every warp takes
    // applyPerspectiveFallback.
    void setLayerWarpRenderer(std::shared_ptr<LayerWarpRenderer> warpRenderer);

    // Renders the composition at `time` (seconds) on a `width` x `height`
    // canvas and calls `completion` exactly once: with the frame (half-float
    // RGBA when any picture in `pictures` is, active or not, else BGRA; all
    // GPU work on it done) or with none for a side below 1, no pool or
    // buffer, or a failed job list. No layers, or none with a picture, give
    // a black frame.
    void render(const model::CompositionTimeline& timeline, std::int64_t width, std::int64_t height,
                const LayerPictures& pictures, double time, Completion completion);

    // The pool of that size and format, made on a miss (and then the idle
    // buffers of the other pools are freed); none for sides below 1 or
    // above media::PixelBuffer::kMaximumSide. The table is never trimmed.
    [[nodiscard]] std::shared_ptr<media::PixelBufferPool> makePixelBufferPool(std::int64_t width, std::int64_t height,
                                                                              media::PixelFormat format);

    // `image` combined with `background`: source-over for normal (no crop),
    // else the blend filter cropped to `rect`.
    [[nodiscard]] static ImageGraph blend(const ImageGraph& image, const ImageGraph& background,
                                          model::LayerBlendMode mode, const ImageRect& rect);

    // ---- the steps of a layer, for callers that draw layers themselves ----
    // The layer's rectangle on a width x height canvas at `time`, y up:
    // (x W, H - y H - h, w, h) with w = max(scaleX W, 1), h = max(scaleY H, 1)
    // (1 for NaN).
    [[nodiscard]] static ImageRect layerFrame(const model::Layer& layer, double time, double width, double height);
    // `picture` scaled into `frame` by the layer's scaling mode, centred, and
    // cropped to the frame.
    [[nodiscard]] static ImageGraph placed(const ImageGraph& picture, const model::Layer& layer, const ImageRect& frame);
    // The layer's motion between time - kMotionBlurSampleInterval and time
    // when its motion blur is on: active above kMinimumMotion pixels, with
    // the angle in the y-up plane.
    [[nodiscard]] static LayerMotion layerMotion(const model::Layer& layer, double time, double width, double height);
    // The format render() writes for these pictures.
    [[nodiscard]] static media::PixelFormat outputFormat(const LayerPictures& pictures);

private:
    struct Pass;

    [[nodiscard]] ImageGraph drawLayer(const ImageGraph& canvas, const model::Layer& layer,
                                       const std::shared_ptr<media::PixelBuffer>& picture, Pass& pass) const;
    void finish(const ImageGraph& canvas, Pass& pass, Completion completion);

    Gpu gpu_;
    CpuImageEvaluator cpu_;
    ChromaKeyFilter& chromaKey_;
    PixelBufferPoolTable pools_;
    mutable std::mutex warpLock_;
    std::shared_ptr<LayerWarpRenderer> warpRenderer_;  // guarded by warpLock_
};

}  // namespace tv::compositor
