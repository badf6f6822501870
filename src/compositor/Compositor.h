#pragma once
// Compositor: the program mixer. One mix request (Inputs: the latest
// pictures of program buffers A and B and of the single program source,
// their opacities, the transition and the side it starts from, blackout and
// fade to black, gravity, test pattern, fallback picture, text overlay and
// per-cue colour controls) becomes one output picture in a pooled buffer.
//
// Threads: compose() from one caller thread (the master render queue),
// which keeps one pass in flight; render(), pixelBufferPool() and
// outputPixelBuffer() from any thread. compose() never waits for the GPU:
// its completion runs later on the GPU thread, or at once on the calling
// thread on the CPU path and when the pass fails before anything was
// committed. A failed GPU job list completes with none, never with the
// unwritten buffer.
//
// Pictures are image graphs (y up); the evaluators turn them into the
// buffer's top-down rows once, so no flip is built into the frame.

#include "model/ActiveBuffer.h"
#include "compositor/CpuImageEvaluator.h"
#include "compositor/ImageGraph.h"
#include "compositor/PixelBufferPoolTable.h"
#include "media/PixelFormat.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tv::media {
class FrameBus;
class PixelBuffer;
class PixelBufferPool;
}  // namespace tv::media

namespace tv::platform {
class GpuCommandQueue;
}

namespace tv::compositor {

using model::ActiveBuffer;

class GpuImageEvaluator;

class Compositor final {
public:
    // The picture, or none when the pass failed.
    using Completion = std::function<void(std::shared_ptr<media::PixelBuffer>)>;

    // Outputs are never smaller than this (pixels).
    static constexpr std::int64_t kMinimumWidth = 320;
    static constexpr std::int64_t kMinimumHeight = 240;
    // Pools kept at once; a change of output size or format makes a new
    // one and the least recently used goes.
    static constexpr std::int64_t kMaxPoolCapacity = 16;

    struct Inputs {
        std::shared_ptr<media::PixelBuffer> sourceBuffer;  // shown when neither A nor B can be
        std::shared_ptr<media::PixelBuffer> bufferA;
        std::shared_ptr<media::PixelBuffer> bufferB;
        double opacityA = 0.0;  // nominally 0...1
        double opacityB = 0.0;
        std::int64_t targetW = 0;  // pixels
        std::int64_t targetH = 0;
        bool blackout = false;
        bool ftb = false;  // fade to black
        // "stretch", "fill", "custom", anything else fits; compared lower-cased.
        QString gravity;
        double customScaleX = 1.0;
        double customScaleY = 1.0;
        bool showPattern = false;
        bool isRandomPatternTransition = false;
        double randomTransitionProgress = 0.0;  // 0...1
        std::optional<ImageGraph> previousPatternImage;
        std::optional<ImageGraph> currentPatternImage;
        std::optional<ImageGraph> fallbackImage;
        // Drawn over everything except blackout and fade to black.
        std::optional<ImageGraph> textOverlayImage;
        // "dipBlack"/"fadeBlack", "dipWhite"/"fadeWhite", "wipe"; anything
        // else dissolves. Compared exactly.
        QString transitionStyle;
        ActiveBuffer transitionSrc = ActiveBuffer::a;
        float itemABrightness = 0.0f;
        float itemAContrast = 1.0f;
        float itemASaturation = 1.0f;
        float itemBBrightness = 0.0f;
        float itemBContrast = 1.0f;
        float itemBSaturation = 1.0f;
    };

    // How a mixer reaches the GPU; without an evaluator or a queue every
    // pass renders on the CPU.
    struct Gpu {
        std::shared_ptr<platform::GpuCommandQueue> queue;
        std::shared_ptr<GpuImageEvaluator> evaluator;
    };

    // The process's mixer on the frame bus's GPU, made on first use.
    [[nodiscard]] static Compositor& shared();
    // The bus's queue and an evaluator of its own on the bus's device.
    [[nodiscard]] static Gpu gpuOf(const media::FrameBus& bus);

    explicit Compositor(Gpu gpu = {}, CpuImageEvaluator::Options cpu = {});
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Renders one output picture of max(targetW, 320) x max(targetH, 240),
    // half-float RGBA when any input buffer is, else BGRA; calls
    // `completion` exactly once.
    void compose(const Inputs& inputs, Completion completion);

    // The frame compose() renders, over (0, 0, W, H); none when the pass
    // fails (test-pattern mode without a pattern).
    [[nodiscard]] static std::optional<ImageGraph> frame(const Inputs& inputs);
    // The format compose() renders into.
    [[nodiscard]] static media::PixelFormat outputFormat(const Inputs& inputs);

    // The pool of that size and format, made on a miss; none for sides
    // below 1 or above media::PixelBuffer::kMaximumSide.
    [[nodiscard]] std::shared_ptr<media::PixelBufferPool> pixelBufferPool(std::int64_t width, std::int64_t height,
                                                                          media::PixelFormat format);
    // A buffer from that pool; none without a pool or memory.
    [[nodiscard]] std::shared_ptr<media::PixelBuffer> outputPixelBuffer(std::int64_t width, std::int64_t height,
                                                                        media::PixelFormat format);

    // Brightness, contrast and saturation; the image itself when all three
    // are neutral (0, 1, 1, compared exactly).
    [[nodiscard]] static ImageGraph applyColorControls(const ImageGraph& image, float brightness, float contrast,
                                                       float saturation);
    // The picture scaled by the gravity and centred in (0, 0, width,
    // height), over opaque black; the picture unchanged when its extent has
    // no area or is infinite.
    [[nodiscard]] static ImageGraph gravityScale(const ImageGraph& image, double width, double height,
                                                 const QString& gravity, double customScaleX, double customScaleY);

    // Renders the pixels (0, 0, target width, target height) of `picture`
    // into `target` as compose() does: on the GPU when it takes
    // the pass (never waiting for it), else on the CPU on this thread;
    // `completion` is called exactly once, with the target or with none
    // (also for no target).
    // For callers that draw their own pictures with the mixer's pools (a
    // single output's frame).
    void render(const ImageGraph& picture, std::shared_ptr<media::PixelBuffer> target, Completion completion);

private:
    Gpu gpu_;
    CpuImageEvaluator cpu_;
    PixelBufferPoolTable pools_{kMaxPoolCapacity};
};

}  // namespace tv::compositor
