// The render side of NDIOutputManager: the tick, one render pass (source
// choice, transition clock, pass-through / compose / reuse), the finish
// step and the render-engine rate. Everything here runs on the render
// queue; completions from other threads only post back to it.

#include "devices/CompositionFrameSource.h"
#include "devices/MasterComposer.h"
#include "devices/MasterPathDecision.h"
#include "devices/NDIOutputManager.h"
#include "devices/ProgramPictureSource.h"
#include "devices/ProgramRendererHost.h"
#include "devices/TransitionClock.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/ProgramLayerID.h"
#include "media/StillImageDecoder.h"

#include <QMetaObject>

#include <algorithm>
#include <limits>
#include <utility>

namespace tv::devices {

using model::ActiveBuffer;

// What a pass hands on to its finish step, read at the start of the pass.
struct NDIOutputManager::FinishContext {
    std::shared_ptr<const SenderHook> senderHook;
    std::shared_ptr<media::PixelBuffer> source;   // the pass's program source
    std::shared_ptr<media::PixelBuffer> lastBuf;
    bool isCpuBufferDirty = false;
    int lastProcessedW = 0;
    int lastProcessedH = 0;
    double passTime = 0.0;
    QString cueTimesText;
    QString subtitlesText;
    QString monoscopeText;
    bool globalPatternOverlay = false;
    bool animateTestPattern = false;
    QString selectedTestPattern;
    double randomPatternTransitionStartTime = 0.0;
};

// Everything one pass decided on, for the compose step.
struct NDIOutputManager::PassInputs {
    FinishContext context;
    RenderSnapshot snapshot;  // as the transition clock left it
    std::shared_ptr<media::PixelBuffer> source;
    std::shared_ptr<media::PixelBuffer> bufferA;
    std::shared_ptr<media::PixelBuffer> bufferB;
    bool sourceChanged = false;
    bool bothVisible = false;
    bool partial = false;
    RenderSize renderSize;
    QString lastCueText;
    QString lastSubText;
    QString lastMonoscopeText;
};

namespace {

bool isRandomInProgress(const QString& pattern, double startTime, double now)
{
    return pattern == QLatin1String(NDIOutputManager::kRandomPattern) &&
           now - startTime < NDIOutputManager::kRandomPatternDissolve;
}

}  // namespace

void NDIOutputManager::renderTick()
{
    ticks_.fetch_add(1, std::memory_order_relaxed);
    std::shared_ptr<CompositionFrameSource> source;
    RenderSize canvas;
    {
        const std::lock_guard guard(lock_);
        if (isCompositionInFlight_ || isCompositingInFlight_) {
            ticksSkippedInFlight_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        canvas.width = stageCanvas_.width < 1 ? target_.width : stageCanvas_.width;
        canvas.height = stageCanvas_.height < 1 ? target_.height : stageCanvas_.height;
        source = compositionSource_.lock();
    }
    if (source && canvas.width > 0 && canvas.height > 0 && source->hasActiveTimeline()) {
        std::uint64_t generation = 0;
        {
            const std::lock_guard guard(lock_);
            if (isCompositionInFlight_ || isCompositingInFlight_)
                return;
            isCompositionInFlight_ = true;
            generation = passGeneration_;
        }
        auto post = renderQueuePoster();
        const bool started = source->renderActiveTimeline(
            canvas.width, canvas.height, [post, generation](std::shared_ptr<media::PixelBuffer> frame) {
                post([frame = std::move(frame), generation](NDIOutputManager& owner) mutable {
                    owner.submitCompositionFrame(std::move(frame), generation);
                });
            });
        if (started)
            return;
        // The composition stopped between the two questions.
        const std::lock_guard guard(lock_);
        if (generation == passGeneration_)
            isCompositionInFlight_ = false;
        return;
    }
    renderFrame(nullptr, false);
}

void NDIOutputManager::submitCompositionFrame(std::shared_ptr<media::PixelBuffer> frame, std::uint64_t generation)
{
    std::shared_ptr<CompositionFrameSource> source;
    {
        const std::lock_guard guard(lock_);
        if (generation != passGeneration_)
            return;  // the timer was stopped or the idle frame sent meanwhile
        isCompositionInFlight_ = false;
        source = compositionSource_.lock();
    }
    if (!source || !source->hasActiveTimeline())
        return;
    if (frame) {
        const std::lock_guard guard(lock_);
        const TransitionState& transition = snapshot_.transition;
        const ActiveBuffer slot = compositionFrameSlot(transition.src, transition.dest, transition.programOpacityA);
        (slot == ActiveBuffer::a ? activePixelBufferA_ : activePixelBufferB_) = frame;
    }
    renderFrame(frame, true);
}

void NDIOutputManager::renderFrame(const std::shared_ptr<media::PixelBuffer>& compositionFrame,
                                   bool hasCompositionFrame)
{
    PassInputs pass;
    FinishContext& context = pass.context;
    std::shared_ptr<media::PixelBuffer> lastSource;
    RenderSize target;
    RenderSize canvas;
    std::shared_ptr<CompositionFrameSource> compositionSource;
    const double passStart = now();
    {
        const std::lock_guard guard(lock_);
        if (!hasCompositionFrame && cutHold_) {
            const TransitionState& transition = snapshot_.transition;
            // END ALL puts both opacities to 0 at once.
            const bool onAir = transition.programOpacityA > 0.0 || transition.programOpacityB > 0.0;
            const bool stillCut = passStart - cutHold_->since < kCutHoldLimit && !snapshot_.isBlackout &&
                                  !snapshot_.isFTB && onAir;
            if (stillCut)
                return;  // the held picture stays on air
            cutHold_.reset();
            isCpuBufferDirty_ = true;
        }
        context.senderHook = senderHook_;
        target = target_;
        canvas.width = stageCanvas_.width < 1 ? target_.width : stageCanvas_.width;
        canvas.height = stageCanvas_.height < 1 ? target_.height : stageCanvas_.height;
        if (hasCompositionFrame) {
            pass.source = compositionFrame;
        } else {
            const TransitionState& transition = snapshot_.transition;
            const bool preferB = transition.programOpacityB > transition.programOpacityA;
            const auto& first = preferB ? activePixelBufferB_ : activePixelBufferA_;
            const auto& second = preferB ? activePixelBufferA_ : activePixelBufferB_;
            pass.source = first ? first : second ? second : activePixelBuffer_;
        }
        context.isCpuBufferDirty = isCpuBufferDirty_;
        context.lastBuf = lastProcessedBuffer_;
        lastSource = lastSourceBuffer_;
        context.lastProcessedW = lastProcessedW_;
        context.lastProcessedH = lastProcessedH_;
        pass.lastCueText = lastProcessedCueText_;
        pass.lastSubText = lastProcessedSubText_;
        pass.lastMonoscopeText = lastProcessedMonoscopeText_;
        compositionSource = compositionSource_.lock();
    }
    const double time = now();
    context.passTime = time;
    context.source = pass.source;
    pass.sourceChanged = pass.source != lastSource;

    {
        const std::lock_guard guard(lock_);
        const TransitionClockStep step =
            advanceTransitionClock(snapshot_.transition, time, activePixelBufferA_ != nullptr,
                                   activePixelBufferB_ != nullptr);
        if (step == TransitionClockStep::ended)
            activePixelBuffer_ =
                snapshot_.transition.dest == ActiveBuffer::a ? activePixelBufferA_ : activePixelBufferB_;
        pass.snapshot = snapshot_;
        pass.bufferA = activePixelBufferA_;
        pass.bufferB = activePixelBufferB_;
    }
    const RenderSnapshot& snapshot = pass.snapshot;
    context.cueTimesText = snapshot.cueTimesText;
    context.subtitlesText = snapshot.subtitlesText;
    context.monoscopeText = snapshot.monoscopeCustomText;
    context.globalPatternOverlay = snapshot.globalPatternOverlay;
    context.animateTestPattern = snapshot.animateTestPattern;
    context.selectedTestPattern = snapshot.selectedTestPattern;
    context.randomPatternTransitionStartTime = snapshot.randomPatternTransitionStartTime;

    const bool canvasMode = hasCompositionFrame || (compositionSource && compositionSource->hasActiveTimeline());
    pass.renderSize = canvasMode ? canvas : target;
    const double opacityA = snapshot.transition.programOpacityA;
    const double opacityB = snapshot.transition.programOpacityB;
    const bool hasA = pass.bufferA != nullptr;
    const bool hasB = pass.bufferB != nullptr;
    if (!canvasMode) {
        pass.bothVisible = hasA && hasB && (opacityA > 0.0 || opacityB > 0.0);
        pass.partial = isPartial(hasA, hasB, opacityA, opacityB);
    }

    MasterPathFacts facts;
    facts.canvasMode = canvasMode;
    facts.isBlackout = snapshot.isBlackout;
    facts.isFTB = snapshot.isFTB;
    facts.overlayFlags = snapshot.showCueTimesOverlay || snapshot.showSubtitlesOverlay;
    facts.globalPatternOverlay = snapshot.globalPatternOverlay;
    facts.hasActiveImage = snapshot.activeImageURL.has_value();
    facts.isTransitionActive = snapshot.transition.isActive;
    facts.isFit = snapshot.gravity.compare(QLatin1String("fit"), Qt::CaseInsensitive) == 0;
    facts.bothVisible = pass.bothVisible;
    facts.partial = pass.partial;
    facts.sizeMismatch =
        pass.source && (pass.source->width() != target.width || pass.source->height() != target.height);
    facts.colourActive = snapshot.itemABrightness != 0.0 || snapshot.itemAContrast != 1.0 ||
                         snapshot.itemASaturation != 1.0 || snapshot.itemBBrightness != 0.0 ||
                         snapshot.itemBContrast != 1.0 || snapshot.itemBSaturation != 1.0;
    facts.customScale = snapshot.customScaleX != 1.0 || snapshot.customScaleY != 1.0;

    if (decideMasterPath(facts) == MasterPath::compose) {
        compose(pass);
        return;
    }
    std::shared_ptr<media::PixelBuffer> frame =
        pass.source ? pass.source : standbyPixelBuffer(pass.renderSize.width, pass.renderSize.height);
    if (!frame)
        return;
    const bool changed = pass.source ? (pass.sourceChanged || context.isCpuBufferDirty) : true;
    finishProcessing(frame, changed, context);
}

void NDIOutputManager::compose(const PassInputs& pass)
{
    const RenderSnapshot& snapshot = pass.snapshot;
    const double time = pass.context.passTime;
    const bool textChanged = snapshot.cueTimesText != pass.lastCueText ||
                             snapshot.subtitlesText != pass.lastSubText ||
                             snapshot.monoscopeCustomText != pass.lastMonoscopeText;
    const bool randomInProgress =
        isRandomInProgress(snapshot.selectedTestPattern, snapshot.randomPatternTransitionStartTime, time);

    ComposeReuseFacts reuse;
    reuse.sourceChanged = pass.sourceChanged;
    reuse.isCpuBufferDirty = pass.context.isCpuBufferDirty;
    reuse.isTransitionActive = snapshot.transition.isActive;
    reuse.bothVisible = pass.bothVisible;
    reuse.textChanged = textChanged;
    reuse.partial = pass.partial;
    reuse.globalPatternOverlay = snapshot.globalPatternOverlay;
    reuse.randomInProgress = randomInProgress;
    reuse.animateTestPattern = snapshot.animateTestPattern;
    reuse.hasLastFrame = pass.context.lastBuf != nullptr;
    reuse.renderSize = pass.renderSize;
    reuse.lastFrameSize = {pass.context.lastProcessedW, pass.context.lastProcessedH};

    std::uint64_t generation = 0;
    {
        const std::lock_guard guard(lock_);
        if (isCompositingInFlight_)
            return;
        if (needsNewComposition(reuse)) {
            isCompositingInFlight_ = true;
            generation = passGeneration_;
        } else {
            generation = std::numeric_limits<std::uint64_t>::max();
        }
    }
    if (generation == std::numeric_limits<std::uint64_t>::max()) {
        finishProcessing(pass.context.lastBuf, false, pass.context);
        return;
    }
    composes_.fetch_add(1, std::memory_order_relaxed);

    compositor::Compositor::Inputs inputs;
    const int width = pass.renderSize.width;
    const int height = pass.renderSize.height;
    if (!snapshot.isBlackout && !snapshot.isFTB && pictures_) {
        if (snapshot.globalPatternOverlay) {
            auto pattern = [&](const QString& name) {
                return pictures_->testPatternImage(name, width, height, snapshot.animateTestPattern,
                                                   snapshot.monoscopeCustomText, time);
            };
            if (snapshot.selectedTestPattern == QLatin1String(kRandomPattern)) {
                const double progress = std::clamp(time - snapshot.randomPatternTransitionStartTime, 0.0, 1.0);
                if (progress < 1.0) {
                    inputs.previousPatternImage = pattern(snapshot.previousRandomPattern);
                    inputs.isRandomPatternTransition = true;
                    inputs.randomTransitionProgress = progress;
                }
                inputs.currentPatternImage = pattern(snapshot.currentRandomPattern);
            } else {
                inputs.currentPatternImage = pattern(snapshot.selectedTestPattern);
            }
        }
        const bool cueBand = snapshot.showCueTimesOverlay && !snapshot.cueTimesText.isEmpty();
        const bool subtitleBand = snapshot.showSubtitlesOverlay && !snapshot.subtitlesText.isEmpty();
        if (cueBand || subtitleBand) {
            TextOverlayRequest request;
            request.width = width;
            request.height = height;
            request.showCueTimes = snapshot.showCueTimesOverlay;
            request.cueTimesText = snapshot.cueTimesText;
            request.showSubtitles = snapshot.showSubtitlesOverlay;
            request.subtitlesText = snapshot.subtitlesText;
            inputs.textOverlayImage = pictures_->renderTextOverlay(request);
        }
    }

    std::shared_ptr<media::PixelBuffer> fallback;
    if (!pass.source && snapshot.activeImageURL && !snapshot.isBlackout && !snapshot.isFTB &&
        !snapshot.globalPatternOverlay)
        fallback = stillImage(*snapshot.activeImageURL);
    if (!fallback)
        fallback = standbyPixelBuffer(width, height);
    if (fallback)
        inputs.fallbackImage = compositor::ImageGraph::fromPixelBuffer(std::move(fallback));

    inputs.sourceBuffer = pass.source;
    inputs.bufferA = pass.bufferA;
    inputs.bufferB = pass.bufferB;
    inputs.opacityA = snapshot.transition.programOpacityA;
    inputs.opacityB = snapshot.transition.programOpacityB;
    inputs.targetW = width;
    inputs.targetH = height;
    inputs.blackout = snapshot.isBlackout;
    inputs.ftb = snapshot.isFTB;
    inputs.gravity = snapshot.gravity;
    inputs.customScaleX = snapshot.customScaleX;
    inputs.customScaleY = snapshot.customScaleY;
    inputs.showPattern = snapshot.globalPatternOverlay;
    inputs.transitionStyle = snapshot.transition.style;
    inputs.transitionSrc = snapshot.transition.src;
    inputs.itemABrightness = static_cast<float>(snapshot.itemABrightness);
    inputs.itemAContrast = static_cast<float>(snapshot.itemAContrast);
    inputs.itemASaturation = static_cast<float>(snapshot.itemASaturation);
    inputs.itemBBrightness = static_cast<float>(snapshot.itemBBrightness);
    inputs.itemBContrast = static_cast<float>(snapshot.itemBContrast);
    inputs.itemBSaturation = static_cast<float>(snapshot.itemBSaturation);

    auto post = renderQueuePoster();
    composer_->compose(inputs, pass.source, pass.sourceChanged,
                       [post, context = pass.context, generation](std::shared_ptr<media::PixelBuffer> frame,
                                                                  bool changed) {
                           post([frame = std::move(frame), changed, context, generation](NDIOutputManager& owner) {
                               owner.finishCompose(frame, changed, context, generation);
                           });
                       });
}

void NDIOutputManager::finishCompose(std::shared_ptr<media::PixelBuffer> frame, bool changed,
                                     const FinishContext& context, std::uint64_t generation)
{
    {
        const std::lock_guard guard(lock_);
        if (generation != passGeneration_)
            return;  // the timer was stopped or the idle frame sent meanwhile
    }
    if (frame)
        finishProcessing(frame, changed, context);
    // Cleared only now, after the finish step: a later pass cannot publish
    // ahead of this frame.
    const std::lock_guard guard(lock_);
    if (generation == passGeneration_)
        isCompositingInFlight_ = false;
}

void NDIOutputManager::finishProcessing(const std::shared_ptr<media::PixelBuffer>& frame, bool changed,
                                        const FinishContext& context)
{
    const bool isNew = changed || context.isCpuBufferDirty || !context.lastBuf || frame != context.lastBuf ||
                       frame->width() != context.lastProcessedW || frame->height() != context.lastProcessedH;
    if (isNew) {
        if (context.senderHook)
            (*context.senderHook)(frame, context.passTime);
        {
            const std::lock_guard guard(lock_);
            lastProcessedBuffer_ = frame;
            lastSourceBuffer_ = context.source;
            lastProcessedW_ = frame->width();
            lastProcessedH_ = frame->height();
        }
        frameBus_->publish(media::ProgramLayerID::masterCanvas(), frame, context.passTime);
        published_.fetch_add(1, std::memory_order_relaxed);
        recordEngineFrame();
        const std::lock_guard guard(lock_);
        lastProcessedCueText_ = context.cueTimesText;
        lastProcessedSubText_ = context.subtitlesText;
        lastProcessedMonoscopeText_ = context.monoscopeText;
        isCpuBufferDirty_ = false;
        return;
    }
    // A pattern that moves by itself is re-sent to NDI though the master
    // frame was reused.
    const bool movingPattern =
        context.animateTestPattern || context.selectedTestPattern == QLatin1String(kMonoscopePattern) ||
        isRandomInProgress(context.selectedTestPattern, context.randomPatternTransitionStartTime, context.passTime);
    if (context.globalPatternOverlay && movingPattern && context.senderHook)
        (*context.senderHook)(frame, context.passTime);
}

void NDIOutputManager::recordEngineFrame()
{
    const double time = now();
    double rate = -1.0;
    {
        const std::lock_guard guard(lock_);
        ++engineFrameCount_;
        const double elapsed = time - engineFpsWindowStart_;
        if (elapsed >= kFrameRateWindow) {
            rate = static_cast<double>(engineFrameCount_) / elapsed;
            engineFrameCount_ = 0;
            engineFpsWindowStart_ = time;
        }
    }
    if (rate < 0.0)
        return;
    // Queued to the main thread; the render queue never waits for it.
    QMetaObject::invokeMethod(
        this,
        [this, rate] {
            if (const std::shared_ptr<ProgramRendererHost> host = host_.lock())
                host->setRenderEngineFPS(rate);
        },
        Qt::QueuedConnection);
}

std::shared_ptr<media::PixelBuffer> NDIOutputManager::standbyPixelBuffer(int width, int height)
{
    {
        const std::lock_guard guard(lock_);
        if (standbyBuffer_ && standbyBuffer_->width() == width && standbyBuffer_->height() == height)
            return standbyBuffer_;
    }
    std::shared_ptr<media::PixelBuffer> buffer = media::PixelBuffer::create(width, height, media::PixelFormat::bgra8);
    if (!buffer)
        return nullptr;
    const std::lock_guard guard(lock_);
    standbyBuffer_ = buffer;
    return buffer;
}

std::shared_ptr<media::PixelBuffer> NDIOutputManager::stillImage(const QUrl& url)
{
    {
        const std::lock_guard guard(lock_);
        if (cachedImageURL_ == url)
            return cachedImage_;
    }
    auto decoded = media::StillImageDecoder::decodeFile(url.toLocalFile(), media::StillImageDecoder::Options{});
    // A file that cannot be read falls back to black, and is not retried
    // on every pass.
    std::shared_ptr<media::PixelBuffer> image = decoded ? *decoded : nullptr;
    const std::lock_guard guard(lock_);
    cachedImageURL_ = url;
    cachedImage_ = image;
    return image;
}

}  // namespace tv::devices
