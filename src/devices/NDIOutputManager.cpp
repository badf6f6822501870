/*
 * Sets up the master program renderer and handles its state calls. The constructor fills each null
 * option with a shared or default service and reads the stored settings. It starts a display-link
 * timer whose ticks are posted onto a high-priority serial render queue, with late ticks
 * coalesced, and builds the NDI sender, video sender, audio sender and routed output. Main-thread
 * calls and submitProgramFrame change the slot frames, transition, cut hold and target size under
 * lock_, and mark the snapshot dirty for the next pass. Render-queue tasks reach the manager
 * through a shared Anchor that the destructor clears on the queue, so a late task finds no owner.
 * Setting changes are saved to the user defaults and announced by signals.
 */
#include "devices/NDIOutputManager.h"

#include "devices/CompositorMasterComposer.h"
#include "devices/ndi/NDIAudioSender.h"
#include "devices/ndi/NDILibrary.h"
#include "devices/ndi/NDIRoutedOutput.h"
#include "devices/ProgramRendererHost.h"
#include "diagnostics/ErrorManager.h"
#include "media/FrameBus.h"
#include "media/MasterVideoFrame.h"
#include "media/PixelBuffer.h"
#include "media/ProgramLayerID.h"
#include "platform/DisplayLink.h"
#include "platform/SerialQueue.h"
#include "platform/SteadyClockTickSource.h"
#include "platform/SteadySeconds.h"
#include "platform/UserDefaults.h"

#include <QMetaObject>
#include <QPointer>

#include <chrono>
#include <limits>
#include <utility>

namespace tv::devices {

using model::ActiveBuffer;

// Who render-queue tasks and hand-backs reach. `owner` is read and cleared
// on the render queue only, so a task that runs after the manager began
// its destruction sees null.
struct NDIOutputManager::Anchor {
    // Points at the manager from construction on. The destructor clears it with a sync task, so
    // every task queued before then runs against a live manager and every later one does nothing.
    NDIOutputManager* owner = nullptr;
};

namespace {

// A missing key or a value outside int's range gives `fallback`, so a stored 5000000000 falls back
// to the default. Any value that fits is returned as stored, zero and negatives included.
int storedSide(const platform::UserDefaults& defaults, const char* key, int fallback)
{
    const std::optional<qint64> value = defaults.integerValue(QString::fromLatin1(key));
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(*value);
}

// The value stays in effect either way; the failing settings file is told.
void reportIfUnsaved(const char* key, const model::Result<void>& written)
{
    // A successful write returns at once; a failed one is reported as a general warning that names
    // the key and carries the error text.
    if (written)
        return;
    diagnostics::ErrorManager::shared().report(
        QStringLiteral("The setting %1 could not be saved: %2").arg(QLatin1String(key), written.error()),
        diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::general);
}

// Each side is capped on its own at the pixel buffer limit; smaller values, including zero or
// negatives, pass through. With limit M, (M+100, 720) becomes (M, 720).
RenderSize clampedStage(int width, int height)
{
    return {std::min(width, media::PixelBuffer::kMaximumSide), std::min(height, media::PixelBuffer::kMaximumSide)};
}

}  // namespace

// Members are built in declaration order, so hostClock_, frameBus_, composer_ and defaults_
// already hold their defaults when the body reads them.
NDIOutputManager::NDIOutputManager(Options options, QObject* parent)
    : QObject(parent),
      hostClock_(options.hostClock ? std::move(options.hostClock) : HostClock(&platform::steadySeconds)),
      frameBus_(options.frameBus != nullptr ? options.frameBus : &media::FrameBus::shared()),
      composer_(options.composer ? std::move(options.composer) : std::make_shared<CompositorMasterComposer>()),
      pictures_(std::move(options.pictures)),
      defaults_(options.defaults != nullptr ? options.defaults : &platform::UserDefaults::standard()),
      anchor_(std::make_shared<Anchor>(Anchor{this})),
      renderQueue_(std::make_shared<platform::SerialQueue>(QString::fromLatin1(kRenderQueueLabel),
                                                           platform::SerialQueue::Priority::high,
                                                           QByteArray(kRenderQueueThreadName))),
      tickSource_(options.tickSource ? std::move(options.tickSource)
                                     : std::make_shared<platform::SteadyClockTickSource>(kRenderRate))
{
    // A missing enabled flag means off. A missing name or preset falls back to the default name
    // and the same-as-HDMI preset.
    isEnabled_ = defaults_->boolValue(QString::fromLatin1(kEnabledKey)).value_or(false);
    ndiName_ = defaults_->stringValue(QString::fromLatin1(kNameKey)).value_or(QString::fromLatin1(kDefaultName));
    ndiResolutionPreset_ = defaults_->stringValue(QString::fromLatin1(kResolutionPresetKey))
                               .value_or(QString::fromLatin1(kPresetSameAsHDMIOutput));
    customNDIWidth_ = storedSide(*defaults_, kCustomWidthKey, kDefaultRenderSize.width);
    customNDIHeight_ = storedSide(*defaults_, kCustomHeightKey, kDefaultRenderSize.height);
    // The engine frame-rate window starts at construction time.
    engineFpsWindowStart_ = now();
    // target_ starts from the published size, which is kDefaultRenderSize until a resolution is
    // set.
    target_ = {targetCanvasWidth_, targetCanvasHeight_};

    // The callback ignores the tick time and only posts a render tick to the queue.
    renderTimer_ = std::make_unique<platform::DisplayLink>(
        QString::fromLatin1(kRenderTimerLabel), tickSource_,
        [this](platform::DisplayLink::Clock::time_point) { postRenderTick(); }, QByteArray(kRenderTimerThreadName));
    renderTimer_->start();
    // startRenderTimer pauses first, which raises the pass generation and clears the in-flight
    // flags, then unpauses.
    startRenderTimer();

    NDISender::Options senderOptions;
    senderOptions.library = std::move(options.ndiLibrary);
    senderOptions.scheduler = options.scheduler;
    senderOptions.errors = options.errors;
    sender_ = std::make_unique<NDISender>(std::move(senderOptions));
    sender_->setName(ndiName_);  // off: only stored
    // The sender's failover changes are forwarded unchanged as this object's signal.
    connect(sender_.get(), &NDISender::failoverActiveChanged, this, &NDIOutputManager::ndiFailoverActiveChanged);
    NDIVideoSender::Options videoOptions;
    // The video and audio senders share the host clock, so the times they exchange through
    // exchangeAVClocks compare directly.
    videoOptions.mediaClock = hostClock_;
    videoOptions.converter = std::move(options.ndiConverter);
    videoSender_ = std::make_unique<NDIVideoSender>(*sender_, std::move(videoOptions));
    NDIAudioSender::Options audioOptions;
    audioOptions.hostClock = hostClock_;
    audioOptions.errors = options.errors;
    // Called from the audio tap thread. The destructor stops the audio sender before anything
    // else, so these calls end while the manager is still whole.
    audioOptions.exchangeClocks = [this](double audioTime) { return exchangeAVClocks(audioTime); };
    // The QPointer becomes null once this QObject is destroyed, so a request that arrives
    // afterwards, or whose queued call runs afterwards, does not reach publishMeasuredGap.
    audioOptions.requestPublish = [guard = QPointer<NDIOutputManager>(this)] {
        QMetaObject::invokeMethod(
            guard.data(),
            [guard] {
                if (guard)
                    guard->publishMeasuredGap();
            },
            Qt::QueuedConnection);
    };
    audioSender_ = std::make_shared<NDIAudioSender>(std::move(audioOptions));
    audioSender_->setEnabled(isEnabled_);
    // Only the routing members left null are filled: textures come from this manager's frame bus,
    // and the clock and error reports from the options.
    SliceOutputSink::Dependencies routing = std::move(options.ndiRouting);
    if (!routing.makeTexture)
        routing.makeTexture = [bus = frameBus_](const std::shared_ptr<media::PixelBuffer>& buffer) {
            return bus->makeTexture(buffer);
        };
    if (!routing.clock)
        routing.clock = hostClock_;
    if (!routing.errorManager)
        routing.errorManager = options.errors;
    routedOutput_ = NDIRoutedOutput::create(std::move(routing));
    // The default hook sends through sendNDIFrame; shutdown replaces it with null.
    senderHook_ = std::make_shared<const SenderHook>(
        [this](const std::shared_ptr<media::PixelBuffer>& frame, double passTime) { sendNDIFrame(frame, passTime); });
}

NDIOutputManager::NDIOutputManager() : NDIOutputManager(Options{}) {}

// Order matters. The audio sender stops first because the tap thread reaches this manager through
// it, then the timer so no new tick is posted. Last, the sync task clears the anchor after every
// task already queued, including a pass in progress, has run.
NDIOutputManager::~NDIOutputManager()
{
    // The tap thread may hold the audio sender longer than this manager.
    audioSender_->stop();
    renderTimer_->stop();
    // Completions still on their way find no owner from here on; the queue
    // itself ends when its last holder lets go.
    renderQueue_->sync([anchor = anchor_] { anchor->owner = nullptr; });
}

// Host-clock seconds from the injected clock, or steady-clock seconds by default.
double NDIOutputManager::now() const { return hostClock_(); }

void NDIOutputManager::postRenderTick()
{
    // Late ticks are coalesced: while one waits on the queue no other is
    // queued behind it.
    if (renderTickQueued_.exchange(true)) {
        // exchange returns the old flag: true means a tick already waits on the queue, so this one
        // is only counted.
        ticksCoalesced_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The task clears the flag just before renderTick, so a timer tick during a pass queues
    // exactly one follow-up. If the anchor has no owner, the task does nothing.
    renderQueue_->async([anchor = anchor_] {
        if (NDIOutputManager* owner = anchor->owner) {
            owner->renderTickQueued_.store(false);
            owner->renderTick();
        }
    });
}

// The queue is held weakly and the anchor strongly. Once the queue is freed, posts are dropped,
// and a task that runs after the destructor cleared the anchor is skipped. Tasks get the manager
// only on the render queue.
std::function<void(std::function<void(NDIOutputManager&)>)> NDIOutputManager::renderQueuePoster() const
{
    return [queue = std::weak_ptr<platform::SerialQueue>(renderQueue_),
            anchor = anchor_](std::function<void(NDIOutputManager&)> task) {
        const std::shared_ptr<platform::SerialQueue> strongQueue = queue.lock();
        if (!strongQueue)
            return;
        strongQueue->async([anchor, task = std::move(task)] {
            if (NDIOutputManager* owner = anchor->owner)
                task(*owner);
        });
    };
}

// The first wait drains passes already queued. The second drains the routed output's queue, where
// those passes' slices are cut. The third drains the hand-backs those cuts posted to the render
// queue, where the video send happens.
void NDIOutputManager::waitForRenderQueue()
{
    renderQueue_->sync([] {});
    // Slices cut for those passes come back to the render queue.
    routedOutput_->queue().sync([] {});
    renderQueue_->sync([] {});
}

// Each counter is loaded on its own, so the five values are not taken at one instant.
NDIOutputManager::Counters NDIOutputManager::counters() const
{
    Counters counters;
    counters.ticks = ticks_.load();
    counters.ticksCoalesced = ticksCoalesced_.load();
    counters.ticksSkippedInFlight = ticksSkippedInFlight_.load();
    counters.composes = composes_.load();
    counters.published = published_.load();
    return counters;
}

// Stopping first means every start raises the pass generation, so a completion from before the
// start changes nothing.
void NDIOutputManager::startRenderTimer()
{
    stopRenderTimer();
    renderTimer_->setPaused(false);
}

void NDIOutputManager::stopRenderTimer()
{
    // Raising passGeneration_ makes any completion still on its way stale. Clearing both flags
    // lets the next tick start a pass instead of finding one outstanding.
    renderTimer_->setPaused(true);
    const std::lock_guard guard(lock_);
    isCompositingInFlight_ = false;
    isCompositionInFlight_ = false;
    ++passGeneration_;
}

void NDIOutputManager::shutdown()
{
    // With the hook gone, a pass that finishes now has no NDI send to hand its frame to.
    setSenderHook(nullptr);
    // No new pass starts. A pass already in flight (a GPU pass can take a
    // long time on a software driver) is not waited for: it finishes on its
    // own and its frame goes nowhere. Its NDI send finds no sender, and a
    // slice cut for it reaches a video sender that drops it; the video
    // sender's shutdown waits for a send in progress, and the sender is
    // destroyed under the send lock. The teardown still waits for the
    // queue before this object is freed.
    stopRenderTimer();
    // The audio sender stops before the video sender and the NDI sender shut down; the NDI runtime
    // ends last.
    audioSender_->stop();
    videoSender_->shutdown();
    sender_->shutdown();
    sender_->endRuntime();
}

// The audio sender itself is the tap receiver; the shared pointer lets the tap thread keep it
// alive.
std::shared_ptr<audio::MixerTapReceiver> NDIOutputManager::audioReceiver() const { return audioSender_; }

void NDIOutputManager::restartSender() { sender_->restartSender(); }

void NDIOutputManager::retryNow() { sender_->retryNow(); }

void NDIOutputManager::attachRouting(std::weak_ptr<RoutingSnapshotSource> routing)
{
    routedOutput_->attachRouting(std::move(routing));
}

void NDIOutputManager::sendNDIFrame(const std::shared_ptr<media::PixelBuffer>& frame, double passTime)
{
    // The sender of the pass: a slice cut for it is sent only to it.
    NDISendInstance const instance = sender_->currentSender();
    // Nothing is sent with no current sender, with a null frame, or while the previous slice is
    // still being cut.
    if (!instance || !frame || isRoutedSendInFlight_)
        return;
    // Set and cleared only on the render queue, so it needs no lock.
    isRoutedSendInFlight_ = true;
    const media::MasterVideoFrame master(frame, nullptr, passTime, frame->width(), frame->height());
    // The cut's completion may run on another thread. It only posts back to the render queue,
    // where the manager's fields may be touched, and is skipped once the manager is gone.
    routedOutput_->render(master, [post = renderQueuePoster(), instance](std::shared_ptr<media::PixelBuffer> slice) {
        post([instance, slice = std::move(slice)](NDIOutputManager& owner) {
            // Cleared even for a null slice, so a failed cut does not block later frames.
            owner.isRoutedSendInFlight_ = false;
            if (!slice)
                return;
            bool isStandby = false;
            {
                const std::lock_guard guard(owner.lock_);
                // A slice that is the very standby buffer object is sent flagged as standby.
                isStandby = slice == owner.standbyBuffer_;
            }
            (void)owner.videoSender_->sendFrame(slice, instance, slice->width(), slice->height(), isStandby);
        });
    });
}

// Runs on the tap thread. It stores the audio time and answers the latest slot frame's host time,
// which is empty until a frame has been accepted.
std::optional<double> NDIOutputManager::exchangeAVClocks(double audioTime)
{
    const std::lock_guard guard(lock_);
    lastAudioWallClock_ = audioTime;
    return lastVideoWallClock_;
}

void NDIOutputManager::publishMeasuredGap()
{
    // Runs on the main thread through the queued call. It emits even when the gap is unchanged.
    measuredAVSyncGapMs_ = audioSender_->takeMeasuredGap();
    emit measuredAVSyncGapMsChanged(measuredAVSyncGapMs_);
}

// ---- playout, routing and interface state ----

void NDIOutputManager::syncRenderState(const RenderStateSources& sources)
{
    const std::lock_guard guard(lock_);
    // Only a real change in a copied value marks the CPU buffer dirty.
    if (syncRenderSnapshot(snapshot_, sources))
        isCpuBufferDirty_ = true;
}

void NDIOutputManager::beginTransition(ActiveBuffer source, ActiveBuffer destination, double durationSeconds,
                                       double fadeInSeconds, const QString& style, bool destinationNeedsNoFirstFrame)
{
    // The clock is read before the lock is taken, so the call stays outside it.
    const double time = now();
    const std::lock_guard guard(lock_);
    TransitionState& transition = snapshot_.transition;
    transition.initiatedTime = time;
    transition.startTime = time;
    transition.duration = durationSeconds;
    transition.fadeInDuration = fadeInSeconds;
    transition.src = source;
    transition.dest = destination;
    transition.style = style;
    // Both durations zero make a cut: not active, and the opacities are left as they were.
    // Duration 0 with a 0.5 s fade-in is still active.
    transition.isActive = std::max(durationSeconds, fadeInSeconds) > 0.0;
    // When the destination needs no first frame, the ramp runs from startTime at once; otherwise
    // submitProgramFrame moves startTime to that frame.
    transition.hasReceivedFirstDestFrame = destinationNeedsNoFirstFrame;
    cutHold_.reset();
    if (transition.isActive) {
        // The ramp starts fully on the source: source A gives A opacity 1 and B opacity 0.
        transition.programOpacityA = source == ActiveBuffer::a ? 1.0 : 0.0;
        transition.programOpacityB = source == ActiveBuffer::b ? 1.0 : 0.0;
    }
    isCpuBufferDirty_ = true;
}

void NDIOutputManager::completeTransition()
{
    const std::lock_guard guard(lock_);
    TransitionState& transition = snapshot_.transition;
    transition.isActive = false;
    transition.initiatedTime = 0.0;
    transition.startTime = 0.0;
    transition.duration = 0.0;
    transition.fadeInDuration = 0.0;
    // Opacities snap to the destination, and the on-air buffer becomes that slot's frame, which is
    // null when the slot is empty.
    transition.programOpacityA = transition.dest == ActiveBuffer::a ? 1.0 : 0.0;
    transition.programOpacityB = transition.dest == ActiveBuffer::b ? 1.0 : 0.0;
    activePixelBuffer_ = transition.dest == ActiveBuffer::a ? activePixelBufferA_ : activePixelBufferB_;
    isCpuBufferDirty_ = true;
}

void NDIOutputManager::holdPictureForCut(ActiveBuffer destination)
{
    const double time = now();
    const std::lock_guard guard(lock_);
    // If the destination already holds a frame, the cut shows it at once. If no frame was ever
    // processed, there is no picture to hold. Either way any hold ends.
    const bool prerolled = (destination == ActiveBuffer::a ? activePixelBufferA_ : activePixelBufferB_) != nullptr;
    if (prerolled || !lastProcessedBuffer_) {
        cutHold_.reset();
        return;
    }
    // A cut while holding keeps holding the same picture, from the same time.
    if (cutHold_)
        cutHold_->destination = destination;
    else
        cutHold_ = CutHold{destination, time};
}

void NDIOutputManager::releaseHeldPicture(ActiveBuffer destination)
{
    const std::lock_guard guard(lock_);
    // A release for any slot other than the held destination does nothing.
    if (cutHold_ && cutHold_->destination == destination) {
        cutHold_.reset();
        isCpuBufferDirty_ = true;
    }
}

bool NDIOutputManager::isTransitionActive() const
{
    const std::lock_guard guard(lock_);
    return snapshot_.transition.isActive;
}

void NDIOutputManager::submitProgramFrame(std::shared_ptr<media::PixelBuffer> buffer, ActiveBuffer slot,
                                          double hostTime, std::uint64_t generation)
{
    if (!buffer)
        return;
    const double time = now();
    std::shared_ptr<media::PixelBuffer> replaced;  // released after the lock
    // Declared after `replaced`, so the guard is destroyed first and the old frame is freed
    // outside the lock.
    const std::lock_guard guard(lock_);
    // Frames from a cleared load are dropped. After clearing at generation 5, a generation-5 frame
    // is stored and a generation-4 frame is refused.
    if (generation < (slot == ActiveBuffer::a ? clearedGenerationA_ : clearedGenerationB_))
        return;
    TransitionState& transition = snapshot_.transition;
    // The first destination frame restarts the ramp clock, so a slow-opening source does not lose
    // the start of its transition.
    if (transition.isActive && slot == transition.dest && !transition.hasReceivedFirstDestFrame) {
        transition.hasReceivedFirstDestFrame = true;
        transition.startTime = time;
    }
    // B is on air only when its opacity is strictly greater; at a tie such as 0/0 or 0.5/0.5, A is
    // on air.
    const bool onAir = slot == ActiveBuffer::b ? transition.programOpacityB > transition.programOpacityA
                                               : transition.programOpacityB <= transition.programOpacityA;
    if (onAir)
        activePixelBuffer_ = buffer;
    std::shared_ptr<media::PixelBuffer>& stored = slot == ActiveBuffer::a ? activePixelBufferA_ : activePixelBufferB_;
    replaced = std::exchange(stored, std::move(buffer));
    if (cutHold_ && cutHold_->destination == slot)
        cutHold_.reset();  // the next pass shows it in place of the held picture
    // Every accepted frame updates the video time that exchangeAVClocks answers, whether on air or
    // not.
    lastVideoWallClock_ = hostTime;
}

void NDIOutputManager::clearProgramFrame(ActiveBuffer slot, std::uint64_t generation)
{
    std::shared_ptr<media::PixelBuffer> dropped;
    bool bothEmpty = false;
    {
        const std::lock_guard guard(lock_);
        std::uint64_t& cleared = slot == ActiveBuffer::a ? clearedGenerationA_ : clearedGenerationB_;
        // The cleared generation only grows, so a late clear with an older generation does not
        // lower it.
        cleared = std::max(cleared, generation);
        dropped = std::move(slot == ActiveBuffer::a ? activePixelBufferA_ : activePixelBufferB_);
        // The other slot's frame goes on air, or null when that slot is empty too.
        activePixelBuffer_ = slot == ActiveBuffer::a ? activePixelBufferB_ : activePixelBufferA_;
        isCpuBufferDirty_ = true;
        if (cutHold_ && cutHold_->destination == slot)
            cutHold_.reset();
        // Emptying the outgoing slot of a held cut leaves the picture on air.
        bothEmpty = !activePixelBufferA_ && !activePixelBufferB_ && !cutHold_;
    }
    // Called after the lock is released, because sendIdleFrame takes lock_ itself.
    if (bothEmpty)
        sendIdleFrame();
}

void NDIOutputManager::sendIdleFrame()
{
    RenderSize target;
    {
        const std::lock_guard guard(lock_);
        // Every slot frame, the hold and the last processed frame and source are dropped. The
        // raised generation makes passes in flight change nothing.
        activePixelBufferA_.reset();
        activePixelBufferB_.reset();
        activePixelBuffer_.reset();
        cutHold_.reset();
        lastProcessedBuffer_.reset();
        lastSourceBuffer_.reset();
        isCpuBufferDirty_ = true;
        isCompositingInFlight_ = false;
        isCompositionInFlight_ = false;
        ++passGeneration_;
        target = target_;
    }
    // With a side below 1 no black frame is published, but the state above is still cleared.
    if (target.width < 1 || target.height < 1)
        return;
    // The black frame goes out on the frame bus at once rather than through a pass.
    if (std::shared_ptr<media::PixelBuffer> black = standbyPixelBuffer(target.width, target.height))
        frameBus_->publish(media::ProgramLayerID::masterCanvas(), std::move(black), now());
}

void NDIOutputManager::setStageCanvasSize(int width, int height)
{
    const std::lock_guard guard(lock_);
    stageCanvas_ = clampedStage(width, height);
}

void NDIOutputManager::resolutionForPreset(int stageWidth, int stageHeight)
{
    setStageCanvasSize(stageWidth, stageHeight);
    // The preset is resolved against the custom size and the stage size clamped the same way
    // setStageCanvasSize stored it.
    const RenderSize size = devices::resolutionForPreset(ndiResolutionPreset_, {customNDIWidth_, customNDIHeight_},
                                                         clampedStage(stageWidth, stageHeight));
    setTargetResolution(size.width, size.height);
}

void NDIOutputManager::setTargetResolution(int width, int height)
{
    const std::optional<RenderSize> size = normalizedTargetSize(width, height);
    // A size normalizedTargetSize refuses, or one equal to the current target, returns before
    // anything is changed or emitted.
    if (!size || (size->width == targetCanvasWidth_ && size->height == targetCanvasHeight_))
        return;
    // The published size is a main-thread field written outside the lock; target_ is the copy the
    // render side reads under lock_.
    targetCanvasWidth_ = size->width;
    targetCanvasHeight_ = size->height;
    std::shared_ptr<media::PixelBuffer> droppedStandby;
    {
        const std::lock_guard guard(lock_);
        target_ = *size;
        // The standby frame has the old size. Moving it out frees it after the lock, and
        // standbyPixelBuffer makes one of the new size when next needed.
        droppedStandby = std::move(standbyBuffer_);
        isCpuBufferDirty_ = true;
    }
    emit targetCanvasWidthChanged(targetCanvasWidth_);
    emit targetCanvasHeightChanged(targetCanvasHeight_);
}

void NDIOutputManager::setCompositionSource(const std::shared_ptr<CompositionFrameSource>& source)
{
    const std::lock_guard guard(lock_);
    compositionSource_ = source;
}

// Held weakly and touched only on the main thread, so no lock is taken.
void NDIOutputManager::setProgramRendererHost(const std::shared_ptr<ProgramRendererHost>& host) { host_ = host; }

void NDIOutputManager::setSenderHook(SenderHook hook)
{
    // An empty function stores null, meaning no sender.
    std::shared_ptr<const SenderHook> stored = hook ? std::make_shared<const SenderHook>(std::move(hook)) : nullptr;
    const std::lock_guard guard(lock_);
    // After the swap, `stored` holds the old hook, which is released after the lock.
    senderHook_.swap(stored);
}

// ---- published settings ----

void NDIOutputManager::setEnabled(bool enabled)
{
    // The new value takes effect and is emitted even when saving fails; reportIfUnsaved only
    // reports the failure.
    isEnabled_ = enabled;
    reportIfUnsaved(kEnabledKey, defaults_->setBool(QString::fromLatin1(kEnabledKey), enabled));
    audioSender_->setEnabled(enabled);
    // The audio sender and the NDI sender both follow the flag.
    sender_->setEnabled(enabled);
    emit isEnabledChanged(enabled);
}

void NDIOutputManager::setNdiName(const QString& name)
{
    ndiName_ = name;
    reportIfUnsaved(kNameKey, defaults_->setString(QString::fromLatin1(kNameKey), name));
    sender_->setName(name);
    emit ndiNameChanged(name);
}

void NDIOutputManager::setNdiResolutionPreset(const QString& preset)
{
    // The preset is only stored here; the target size changes at the next resolutionForPreset
    // call.
    ndiResolutionPreset_ = preset;
    reportIfUnsaved(kResolutionPresetKey, defaults_->setString(QString::fromLatin1(kResolutionPresetKey), preset));
    emit ndiResolutionPresetChanged(preset);
}

void NDIOutputManager::setCustomNDIWidth(int width)
{
    // Not checked here. resolutionForPreset reads the custom width and height, and storedSide
    // returns them as saved on the next start.
    customNDIWidth_ = width;
    reportIfUnsaved(kCustomWidthKey, defaults_->setInteger(QString::fromLatin1(kCustomWidthKey), width));
    emit customNDIWidthChanged(width);
}

void NDIOutputManager::setCustomNDIHeight(int height)
{
    customNDIHeight_ = height;
    reportIfUnsaved(kCustomHeightKey, defaults_->setInteger(QString::fromLatin1(kCustomHeightKey), height));
    emit customNDIHeightChanged(height);
}

}  // namespace tv::devices
