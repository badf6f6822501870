#include "output/DisplayOutputRenderer.h"

#include "compositor/RegionRenderer.h"
#include "compositor/StageRegionRenderer.h"
#include "compositor/StageRegionUniforms.h"
#include "media/FrameBus.h"
#include "media/MasterVideoFrame.h"
#include "media/ProgramLayerID.h"
#include "media/TextureCacheEntry.h"
#include "output/DisplayOutputContext.h"
#include "output/DisplaySurface.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/SerialQueue.h"
#include "platform/SteadySeconds.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>

namespace tv::output {

namespace {

// The edge-blend curve's shape as displays draw it (EdgeBlendCurve).
constexpr float kBlendLift = 0.0f;
constexpr float kBlendGamma = 1.0f;
constexpr float kBlendExponent = 1.0f;

}  // namespace

struct DisplayOutputRenderer::Shared : std::enable_shared_from_this<Shared> {
    explicit Shared(Options o)
        : options(std::move(o)),
          tracker(QString::fromLatin1(kTrackerSinkName), kFallbackFailureThreshold, options.errorManager)
    {
        if (!options.now)
            options.now = platform::steadySeconds;
        if (!options.frameBus)
            options.frameBus = &media::FrameBus::shared();
        if (!options.regionRenderer)
            options.regionRenderer = &compositor::StageRegionRenderer::shared();
        fpsWindowStart = options.now();
    }

    Options options;

    mutable std::mutex settingsLock;  // guards screenIndex and context
    std::optional<qint64> screenIndex;
    std::weak_ptr<DisplayOutputContext> context;

    mutable std::mutex renderLock;  // guards isRenderScheduled only
    bool isRenderScheduled = false;

    // A tick waits on the queue and has not started yet.
    std::atomic<bool> tickQueued{false};
    std::atomic<qint64> ticksCoalesced{0};
    std::atomic<qint64> ticks{0};
    std::atomic<qint64> ticksDropped{0};
    std::atomic<qint64> rendersPresented{0};
    std::atomic<qint64> rendersUnpresented{0};

    // The renderer's queue while the renderer lives; region answers reach
    // the queue through it.
    std::mutex queueLock;
    platform::SerialQueue* queue = nullptr;  // non-owning; guarded by queueLock

    DestinationFallbackTracker<compositor::RegionOutput> tracker;

    // Touched only by draws, which never overlap (one render at a time).
    qint64 presentedFrameCount = 0;
    double fpsWindowStart = 0.0;

    [[nodiscard]] std::optional<qint64> index() const
    {
        std::lock_guard guard(settingsLock);
        return screenIndex;
    }
    [[nodiscard]] std::shared_ptr<DisplayOutputContext> currentContext() const
    {
        std::lock_guard guard(settingsLock);
        return context.lock();
    }
    void finishRender(bool presented)
    {
        (presented ? rendersPresented : rendersUnpresented).fetch_add(1, std::memory_order_relaxed);
        std::lock_guard guard(renderLock);
        isRenderScheduled = false;
    }
    // Runs `task` on the queue; drops it once the renderer is gone.
    void onQueue(std::function<void()> task)
    {
        std::lock_guard guard(queueLock);
        if (queue)
            queue->async(std::move(task));
    }

    bool present(const std::shared_ptr<media::PixelBuffer>& picture)
    {
        if (!picture || !options.surface || !options.surface->present(picture))
            return false;
        countPresentedFrame();
        return true;
    }

    void countPresentedFrame()
    {
        if (index() != 0)
            return;
        ++presentedFrameCount;
        const double now = options.now();
        const double elapsed = now - fpsWindowStart;
        if (elapsed < kFpsWindow)
            return;
        const double rate = static_cast<double>(presentedFrameCount) / elapsed;
        presentedFrameCount = 0;
        fpsWindowStart = now;
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        QMetaObject::invokeMethod(
            application,
            [context = std::weak_ptr<DisplayOutputContext>(currentContext()), rate] {
                if (const std::shared_ptr<DisplayOutputContext> target = context.lock())
                    target->setMainOutputFPS(rate);
            },
            Qt::QueuedConnection);
    }

    // On the queue: a region answer, or the output's last good region.
    void presentRegionOutput(std::optional<compositor::RegionOutput> output, const model::CanvasDisplayConfig& display)
    {
        bool presented = false;
        if (output && output->pixelBuffer) {
            std::shared_ptr<media::PixelBuffer> picture = output->pixelBuffer;
            tracker.recordSuccess(display, std::move(*output));
            presented = present(picture);
        } else if (const std::optional<compositor::RegionOutput> good = tracker.fallbackValue(display)) {
            presented = present(good->pixelBuffer);
        }
        finishRender(presented);
    }

    // On the queue: the surface draws the region itself; a failure counts
    // as a failed region render.
    void presentDrawnRegion(const DisplaySurface::RegionDraw& draw, const model::CanvasDisplayConfig& display)
    {
        if (!options.surface || !options.surface->presentRegion(draw)) {
            presentRegionOutput(std::nullopt, display);
            return;
        }
        // The screen now shows a newer picture than the last good region:
        // a later failure leaves it there rather than going back.
        tracker.recordSuccessWithoutValue(display);
        countPresentedFrame();
        finishRender(true);
    }

    // On the queue: when the surface draws `display`'s region of `canvas`
    // itself (no read-back of the region, no upload of it into the
    // surface), starts that draw, after an upload of the canvas on the
    // bus's GPU when its texture is behind its buffer. False when the region
    // renderer has to render it.
    bool startDrawnRegion(const model::CanvasDisplayConfig& display,
                          const std::shared_ptr<media::TextureCacheEntry>& canvas)
    {
        DisplaySurface* surface = options.surface;
        if (!surface || !canvas || !canvas->texture() || !canvas->pixelBuffer())
            return false;
        const model::ResolutionSize size = compositor::StageRegionRenderer::regionSize(display);
        if (!surface->drawsRegion(size.width, size.height, canvas->texture()->pixelFormat()))
            return false;
        const media::PixelBuffer& canvasBuffer = *canvas->pixelBuffer();
        DisplaySurface::RegionDraw draw{canvas,
                                        compositor::StageRegionUniforms::make(
                                            display, canvasBuffer.width(), canvasBuffer.height(), size.width,
                                            size.height, kBlendLift, kBlendGamma, kBlendExponent),
                                        size.width, size.height};
        if (canvas->holdsCurrentPixels()) {
            presentDrawnRegion(draw, display);
            return true;
        }
        const std::shared_ptr<platform::GpuCommandQueue>& gpu = options.frameBus->commandQueue();
        const std::shared_ptr<platform::GpuCommandBuffer> commands = gpu ? gpu->makeCommandBuffer() : nullptr;
        if (!commands)
            return false;
        commands->encode(QStringLiteral("display canvas upload"),
                         [canvas](platform::GpuContext& context) { return canvas->prepareForSampling(context); });
        commands->addCompletedHandler(
            [weak = weak_from_this(), pending = std::make_shared<std::pair<DisplaySurface::RegionDraw,
                                                                           model::CanvasDisplayConfig>>(
                                          std::move(draw), display)](const platform::GpuCommandBuffer& done) {
                const std::shared_ptr<Shared> shared = weak.lock();
                if (!shared)
                    return;
                shared->onQueue([shared, pending, uploaded = done.succeeded()] {
                    if (uploaded)
                        shared->presentDrawnRegion(pending->first, pending->second);
                    else
                        shared->presentRegionOutput(std::nullopt, pending->second);
                });
            });
        commands->commit();
        return true;
    }
};

DisplayOutputRenderer::DisplayOutputRenderer(Options options)
    : shared_(std::make_shared<Shared>(std::move(options))),
      queue_(std::make_unique<platform::SerialQueue>(QString::fromLatin1(kQueueLabel),
                                                     platform::SerialQueue::Priority::high,
                                                     QByteArray(kQueueThreadName)))
{
    std::lock_guard guard(shared_->queueLock);
    shared_->queue = queue_.get();
}

DisplayOutputRenderer::~DisplayOutputRenderer()
{
    {
        std::lock_guard guard(shared_->queueLock);
        shared_->queue = nullptr;
    }
    // Runs the jobs already queued, then stops the thread.
    queue_.reset();
}

void DisplayOutputRenderer::setScreenIndex(std::optional<qint64> index)
{
    std::lock_guard guard(shared_->settingsLock);
    shared_->screenIndex = index;
}

std::optional<qint64> DisplayOutputRenderer::screenIndex() const
{
    return shared_->index();
}

void DisplayOutputRenderer::setContext(std::weak_ptr<DisplayOutputContext> context)
{
    std::lock_guard guard(shared_->settingsLock);
    shared_->context = std::move(context);
}

void DisplayOutputRenderer::publishRefreshRate(int hertz)
{
    if (const std::shared_ptr<DisplayOutputContext> context = shared_->currentContext())
        context->setDisplayRefreshRateHz(hertz);
}

void DisplayOutputRenderer::scheduleRender()
{
    if (shared_->tickQueued.exchange(true, std::memory_order_acq_rel)) {
        shared_->ticksCoalesced.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    shared_->onQueue([shared = shared_, this] {
        shared->tickQueued.store(false, std::memory_order_release);
        shared->ticks.fetch_add(1, std::memory_order_relaxed);
        {
            std::lock_guard guard(shared->renderLock);
            if (shared->isRenderScheduled) {
                // A render is in progress: this tick is dropped.
                shared->ticksDropped.fetch_add(1, std::memory_order_relaxed);
                return;
            }
            shared->isRenderScheduled = true;
        }
        renderCurrentFrame();
    });
}

bool DisplayOutputRenderer::isRenderScheduled() const
{
    std::lock_guard guard(shared_->renderLock);
    return shared_->isRenderScheduled;
}

void DisplayOutputRenderer::drain()
{
    queue_->sync([] {});
}

DisplayOutputRenderer::Counters DisplayOutputRenderer::counters() const
{
    Counters counters;
    counters.ticks = shared_->ticks.load(std::memory_order_relaxed);
    counters.ticksCoalesced = shared_->ticksCoalesced.load(std::memory_order_relaxed);
    counters.ticksDropped = shared_->ticksDropped.load(std::memory_order_relaxed);
    counters.rendersPresented = shared_->rendersPresented.load(std::memory_order_relaxed);
    counters.rendersUnpresented = shared_->rendersUnpresented.load(std::memory_order_relaxed);
    return counters;
}

std::optional<DisplayOutputRenderer::FrameChoice> DisplayOutputRenderer::chooseFrame(
    std::optional<qint64> index, const DisplayOutputContext* context, const media::FrameBus& bus)
{
    // A frame counts only with a texture (its own, or one made for it).
    const auto frameUnder = [&bus](const media::ProgramLayerID& key) -> std::optional<FrameChoice> {
        const std::optional<media::MasterVideoFrame> frame = bus.latestFrame(key);
        if (!frame || !frame->pixelBuffer())
            return std::nullopt;
        std::shared_ptr<media::TextureCacheEntry> texture =
            frame->cvTexture() ? frame->cvTexture() : bus.makeTexture(frame->pixelBuffer());
        if (!texture)
            return std::nullopt;
        return FrameChoice{frame->pixelBuffer(), std::move(texture), std::nullopt};
    };
    if (!index)
        return frameUnder(media::ProgramLayerID::masterCanvas());

    std::optional<model::CanvasDisplayConfig> display;
    if (context) {
        const std::shared_ptr<const OutputRoutingSnapshot> snapshot = context->routingSnapshot();
        if (snapshot && *index >= 0 && *index < snapshot->canvasDisplays.size())
            display = snapshot->canvasDisplays[static_cast<qsizetype>(*index)];
    }
    // In blackout every output shows its region of the master canvas, even
    // one with a cue of its own.
    if (context && !context->isBlackout() && context->hasRoutedCue(*index)) {
        if (std::optional<FrameChoice> independent = frameUnder(media::ProgramLayerID::independent(*index))) {
            independent->display = std::move(display);
            return independent;
        }
    }
    std::optional<FrameChoice> master = frameUnder(media::ProgramLayerID::masterCanvas());
    if (master)
        master->display = std::move(display);
    return master;
}

void DisplayOutputRenderer::renderCurrentFrame()
{
    const std::shared_ptr<DisplayOutputContext> context = shared_->currentContext();
    std::optional<FrameChoice> choice = chooseFrame(shared_->index(), context.get(), *shared_->options.frameBus);
    if (!choice) {
        // Nothing to draw: the screen keeps the picture it last presented.
        shared_->finishRender(false);
        return;
    }
    if (!choice->display) {
        shared_->finishRender(shared_->present(choice->picture));
        return;
    }
    const model::CanvasDisplayConfig display = *choice->display;
    if (shared_->startDrawnRegion(display, choice->texture))
        return;
    // The answer comes on the region renderer's GPU thread (or at once);
    // it is drawn back on this queue.
    shared_->options.regionRenderer->renderRegion(
        display, std::move(choice->texture),
        [weak = std::weak_ptr<Shared>(shared_), display](std::optional<compositor::RegionOutput> output) mutable {
            const std::shared_ptr<Shared> shared = weak.lock();
            if (!shared)
                return;
            shared->onQueue([shared, output = std::move(output), display]() mutable {
                shared->presentRegionOutput(std::move(output), display);
            });
        },
        kBlendLift, kBlendGamma, kBlendExponent, shared_->options.now());
}

}  // namespace tv::output
