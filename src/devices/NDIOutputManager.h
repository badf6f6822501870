#pragma once
// NDIOutputManager: the master program renderer. Sixty times a second, on
// its serial render queue, it mixes program slots A and B with the current
// transition (or takes the composition frame in compositor mode) into the
// master canvas and publishes it on the frame bus as masterCanvas, whether
// NDI output is on or off. Frames that need no mixing go out untouched;
// an unchanged frame is reused.
//
// Threads:
// - main: the published settings, syncRenderState, the transition calls,
//   clearProgramFrame, the stage size and preset calls, the hooks;
// - any thread: submitProgramFrame;
// - render queue ("com.tessaro.ndi.renderQueue"): the tick, every render
//   pass and every finish step. Completions of composition renders and
//   composes (GPU threads) only hand their result back to the render queue.
//   The render queue never waits for the main thread.
// `lock_` guards the render side; it is held only to copy values in or out,
// never across a call into another subsystem, a buffer creation or a render.
//
// Every asynchronous step carries the pass generation; the idle frame and a
// stop of the render timer raise it, so a completion that arrives later
// changes nothing.
//
// NDI output: the sender's lifecycle is an NDISender (main thread), the
// video send an NDIVideoSender called from the finish step on the render
// queue, and the program audio an NDIAudioSender fed by the mixer tap
// (audioReceiver()). Lock order: platform::ndiSenderLock() before `lock_`.

#include "devices/ndi/NDISender.h"
#include "devices/ndi/NDIVideoSender.h"
#include "devices/RenderResolution.h"
#include "devices/RenderSnapshot.h"
#include "devices/SliceOutputSink.h"
#include "devices/RenderStateSources.h"
#include "model/ActiveBuffer.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tv::media {
class FrameBus;
class PixelBuffer;
}  // namespace tv::media

namespace tv::audio {
class MixerTapReceiver;
}

namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::platform {
class DisplayLink;
class DisplayLinkTickSource;
class SerialQueue;
class StepScheduler;
class UserDefaults;
}  // namespace tv::platform

namespace tv::devices {

class CompositionFrameSource;
class MasterComposer;
class NDIAudioSender;
class NDIRoutedOutput;
class RoutingSnapshotSource;
class ProgramPictureSource;
class ProgramRendererHost;

class NDIOutputManager final : public QObject {
    Q_OBJECT

public:
    // Host-clock seconds, monotonic. Any thread.
    using HostClock = std::function<double()>;
    // Hands one master frame (with the pass's host time) to the NDI send.
    // Render queue only.
    using SenderHook = std::function<void(const std::shared_ptr<media::PixelBuffer>& frame, double hostTime)>;

    struct Options {
        // Paces the render timer; null: a SteadyClockTickSource at kRenderRate.
        std::shared_ptr<platform::DisplayLinkTickSource> tickSource;
        HostClock hostClock;                        // null: steady clock seconds
        media::FrameBus* frameBus = nullptr;        // non-owning; null: FrameBus::shared()
        std::shared_ptr<MasterComposer> composer;   // null: over Compositor::shared()
        std::shared_ptr<ProgramPictureSource> pictures;  // null: no patterns or bands are drawn
        platform::UserDefaults* defaults = nullptr;  // non-owning; null: UserDefaults::standard()
        // NDI output. The runtime's table; null: NDILibrary::shared.
        NDISender::LibraryProvider ndiLibrary;
        // Heartbeat and reconnection delays; non-owning; null: main-thread QTimers.
        platform::StepScheduler* scheduler = nullptr;
        // Operator reports; non-owning; null: ErrorManager::shared().
        diagnostics::ErrorManager* errors = nullptr;
        // Frame conversion of the video send; null: swscale letterboxing.
        NDIVideoSender::Converter ndiConverter;
        // How the slice bound to NDI is cut (region renderer, splitter,
        // textures, reports); each null member takes the shared one, and
        // textures come from `frameBus`.
        SliceOutputSink::Dependencies ndiRouting;
    };

    // Render passes run at most this often (Hz).
    static constexpr double kRenderRate = 60.0;
    // The random-pattern dissolve lasts this long (seconds).
    static constexpr double kRandomPatternDissolve = 1.0;
    // A cut holds the picture on air at most this long for the first frame
    // of its destination (seconds); a file that opens slower shows black.
    static constexpr double kCutHoldLimit = 1.0;
    // The render-engine rate is reported once per window (seconds).
    static constexpr double kFrameRateWindow = 1.0;

    static constexpr char kRenderQueueLabel[] = "com.tessaro.ndi.renderQueue";
    static constexpr char kRenderTimerLabel[] = "com.tessaro.ndi.renderTimer";
    // OS thread names of the render queue and the render timer.
    static constexpr char kRenderQueueThreadName[] = "programRender";
    static constexpr char kRenderTimerThreadName[] = "programTick";
    static constexpr char kEnabledKey[] = "ndiOutputEnabled";
    static constexpr char kNameKey[] = "ndiOutputName";
    static constexpr char kResolutionPresetKey[] = "ndiResolutionPreset";
    static constexpr char kCustomWidthKey[] = "customNDIWidth";
    static constexpr char kCustomHeightKey[] = "customNDIHeight";
    static constexpr char kDefaultName[] = "Tessaro Vanta";
    static constexpr char kRandomPattern[] = "Random";
    static constexpr char kMonoscopePattern[] = "Monoscope";

    // What the render side has done so far, for diagnostics and benchmarks.
    struct Counters {
        std::uint64_t ticks = 0;              // render ticks run on the queue
        std::uint64_t ticksCoalesced = 0;     // timer ticks dropped while one was queued
        std::uint64_t ticksSkippedInFlight = 0;  // ticks that found a render outstanding
        std::uint64_t composes = 0;           // compose requests started
        std::uint64_t published = 0;          // master frames published by passes
    };

    // Main thread. Starts the render timer.
    explicit NDIOutputManager(Options options, QObject* parent = nullptr);
    // With every option at its default.
    NDIOutputManager();
    // Main thread. Stops the timer and waits for the pass in progress.
    ~NDIOutputManager() override;

    NDIOutputManager(const NDIOutputManager&) = delete;
    NDIOutputManager& operator=(const NDIOutputManager&) = delete;

    // ---- main thread: playout, routing and interface state ----
    // Copies the sources into the render snapshot; the next pass renders
    // anew only when a copied value really changed.
    void syncRenderState(const RenderStateSources& sources);
    // With `destinationNeedsNoFirstFrame` false the ramp waits for the first
    // frame of the destination slot (at most kFirstFrameHold).
    void beginTransition(model::ActiveBuffer source, model::ActiveBuffer destination, double durationSeconds,
                         double fadeInSeconds, const QString& style, bool destinationNeedsNoFirstFrame);
    void completeTransition();
    // A cut to `destination`: until the slot's first frame is stored, passes
    // publish nothing and the last master frame stays on air, and emptying
    // the other slot sends no idle frame. The hold ends with that frame, when
    // the slot is emptied, releaseHeldPicture(destination), a new transition,
    // both opacities at 0, blackout, fade to black, or kCutHoldLimit. Nothing
    // is held when the slot has a frame or nothing has been published.
    void holdPictureForCut(model::ActiveBuffer destination);
    void releaseHeldPicture(model::ActiveBuffer destination);
    [[nodiscard]] bool isTransitionActive() const;
    // Empties the slot and refuses its frames of generations below
    // `generation` from now on; publishes the idle black frame when both
    // slots are empty.
    void clearProgramFrame(model::ActiveBuffer slot, std::uint64_t generation);
    // The routing's effective canvas size.
    void setStageCanvasSize(int width, int height);
    // Stores the stage size and applies the resolution preset to it.
    void resolutionForPreset(int stageWidth, int stageHeight);
    // Sets the target render size (see normalizedTargetSize); a size with a
    // side below 1 is ignored.
    void setTargetResolution(int width, int height);
    // Held weakly; compositor-mode frames come from it while it plays.
    void setCompositionSource(const std::shared_ptr<CompositionFrameSource>& source);
    // Held weakly; told the render-engine rate on the main thread.
    void setProgramRendererHost(const std::shared_ptr<ProgramRendererHost>& host);
    // The NDI send of finished frames; null: no sender.
    void setSenderHook(SenderHook hook);
    // At application exit: drops the sender hook and stops the timer
    // without waiting for a pass in flight (whose frame is then dropped),
    // waits for a video send in progress, frees the NDI send buffers,
    // destroys the sender and, once every live NDI input is disconnected
    // and joined, ends the NDI runtime.
    void shutdown();

    // ---- any thread ----
    // Stores the slot's latest frame unless its load generation is older
    // than the one clearProgramFrame recorded. `hostTime` in seconds.
    void submitProgramFrame(std::shared_ptr<media::PixelBuffer> buffer, model::ActiveBuffer slot, double hostTime,
                            std::uint64_t generation);
    [[nodiscard]] Counters counters() const;
    // Waits until every task queued on the render queue so far has run,
    // and the NDI slices those passes cut on the CPU were sent (never from
    // the render queue's completions' threads).
    void waitForRenderQueue();

    // ---- main thread: the render timer ----
    void startRenderTimer();
    // Stops passes and clears both in-flight flags.
    void stopRenderTimer();

    // ---- NDI output ----
    // The mixer tap's receiver: the program audio sent with the video.
    [[nodiscard]] std::shared_ptr<audio::MixerTapReceiver> audioReceiver() const;
    // Main thread.
    [[nodiscard]] NDISender& ndiSender() { return *sender_; }
    [[nodiscard]] const NDIVideoSender& ndiVideoSender() const { return *videoSender_; }
    [[nodiscard]] bool ndiFailoverActive() const { return sender_->failoverActive(); }
    // Audio time minus the last program frame's time (ms), 0 when there is
    // no usable measurement.
    [[nodiscard]] double measuredAVSyncGapMs() const { return measuredAVSyncGapMs_; }
    // "Restart NDI" and "Retry Now".
    void restartSender();
    void retryNow();
    // The routing whose output bound to NDI is sent (held weakly). Any thread.
    void attachRouting(std::weak_ptr<RoutingSnapshotSource> routing);

    // ---- published settings (main thread) ----
    [[nodiscard]] bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool enabled);
    [[nodiscard]] const QString& ndiName() const { return ndiName_; }
    void setNdiName(const QString& name);
    [[nodiscard]] int targetCanvasWidth() const { return targetCanvasWidth_; }
    [[nodiscard]] int targetCanvasHeight() const { return targetCanvasHeight_; }
    [[nodiscard]] const QString& ndiResolutionPreset() const { return ndiResolutionPreset_; }
    void setNdiResolutionPreset(const QString& preset);
    [[nodiscard]] int customNDIWidth() const { return customNDIWidth_; }
    void setCustomNDIWidth(int width);
    [[nodiscard]] int customNDIHeight() const { return customNDIHeight_; }
    void setCustomNDIHeight(int height);

    // ---- render queue ----
    // A zero-filled BGRA frame of that size, made once per size; none when
    // it cannot be made.
    [[nodiscard]] std::shared_ptr<media::PixelBuffer> standbyPixelBuffer(int width, int height);

signals:
    void isEnabledChanged(bool enabled);
    void ndiNameChanged(const QString& name);
    void targetCanvasWidthChanged(int width);
    void targetCanvasHeightChanged(int height);
    void ndiResolutionPresetChanged(const QString& preset);
    void customNDIWidthChanged(int width);
    void customNDIHeightChanged(int height);
    void ndiFailoverActiveChanged(bool active);
    void measuredAVSyncGapMsChanged(double gapMs);

private:
    struct Anchor;
    struct FinishContext;
    struct PassInputs;

    // Render queue.
    void renderTick();
    void submitCompositionFrame(std::shared_ptr<media::PixelBuffer> frame, std::uint64_t generation);
    void renderFrame(const std::shared_ptr<media::PixelBuffer>& compositionFrame, bool hasCompositionFrame);
    void compose(const PassInputs& pass);
    void finishCompose(std::shared_ptr<media::PixelBuffer> frame, bool changed, const FinishContext& context,
                       std::uint64_t generation);
    void finishProcessing(const std::shared_ptr<media::PixelBuffer>& frame, bool changed,
                          const FinishContext& context);
    void recordEngineFrame();
    [[nodiscard]] std::shared_ptr<media::PixelBuffer> stillImage(const QUrl& url);
    // Any thread: runs `task` on the render queue while this manager lives.
    [[nodiscard]] std::function<void(std::function<void(NDIOutputManager&)>)> renderQueuePoster() const;
    void postRenderTick();

    // Render queue: cuts the slice bound to NDI from one finished master
    // frame; the slice is sent back on the render queue.
    void sendNDIFrame(const std::shared_ptr<media::PixelBuffer>& frame, double passTime);
    // Audio tap thread: stores the audio time, answers the last video time.
    [[nodiscard]] std::optional<double> exchangeAVClocks(double audioTime);

    // Main thread.
    void sendIdleFrame();
    void publishMeasuredGap();
    [[nodiscard]] double now() const;

    const HostClock hostClock_;
    media::FrameBus* const frameBus_;
    const std::shared_ptr<MasterComposer> composer_;
    const std::shared_ptr<ProgramPictureSource> pictures_;
    platform::UserDefaults* const defaults_;

    // Published settings (main thread).
    bool isEnabled_ = false;
    QString ndiName_;
    int targetCanvasWidth_ = kDefaultRenderSize.width;
    int targetCanvasHeight_ = kDefaultRenderSize.height;
    QString ndiResolutionPreset_;
    int customNDIWidth_ = kDefaultRenderSize.width;
    int customNDIHeight_ = kDefaultRenderSize.height;
    std::weak_ptr<ProgramRendererHost> host_;  // main thread

    mutable std::mutex lock_;
    // ---- guarded by lock_ ----
    RenderSize target_ = kDefaultRenderSize;
    RenderSize stageCanvas_ = kDefaultRenderSize;
    std::shared_ptr<const SenderHook> senderHook_;
    std::weak_ptr<CompositionFrameSource> compositionSource_;
    bool isCompositingInFlight_ = false;
    bool isCompositionInFlight_ = false;
    std::uint64_t passGeneration_ = 0;
    std::shared_ptr<media::PixelBuffer> activePixelBuffer_;
    std::shared_ptr<media::PixelBuffer> activePixelBufferA_;
    std::shared_ptr<media::PixelBuffer> activePixelBufferB_;
    struct CutHold {
        model::ActiveBuffer destination = model::ActiveBuffer::a;
        double since = 0.0;  // host seconds
    };
    std::optional<CutHold> cutHold_;
    std::uint64_t clearedGenerationA_ = 0;
    std::uint64_t clearedGenerationB_ = 0;
    std::shared_ptr<media::PixelBuffer> standbyBuffer_;
    std::optional<double> lastVideoWallClock_;  // host seconds of the latest slot frame
    double lastAudioWallClock_ = 0.0;  // host seconds of the latest tap block
    std::shared_ptr<media::PixelBuffer> lastProcessedBuffer_;
    // The program source of the pass that made lastProcessedBuffer_: a
    // composed frame is never its own source, so change detection compares
    // sources with sources.
    std::shared_ptr<media::PixelBuffer> lastSourceBuffer_;
    int lastProcessedW_ = 0;
    int lastProcessedH_ = 0;
    QString lastProcessedCueText_;
    QString lastProcessedSubText_;
    QString lastProcessedMonoscopeText_;
    bool isCpuBufferDirty_ = true;
    RenderSnapshot snapshot_;
    std::optional<QUrl> cachedImageURL_;
    std::shared_ptr<media::PixelBuffer> cachedImage_;
    std::int64_t engineFrameCount_ = 0;
    double engineFpsWindowStart_ = 0.0;
    // ---- end of lock_ ----

    std::atomic<bool> renderTickQueued_{false};
    std::atomic<std::uint64_t> ticks_{0};
    std::atomic<std::uint64_t> ticksCoalesced_{0};
    std::atomic<std::uint64_t> ticksSkippedInFlight_{0};
    std::atomic<std::uint64_t> composes_{0};
    std::atomic<std::uint64_t> published_{0};

    double measuredAVSyncGapMs_ = 0.0;  // main thread

    std::unique_ptr<NDISender> sender_;
    std::unique_ptr<NDIVideoSender> videoSender_;
    std::shared_ptr<NDIAudioSender> audioSender_;
    std::shared_ptr<NDIRoutedOutput> routedOutput_;
    // A slice is being cut: the next master frames are not sent (late
    // frames are dropped, never queued). Render queue.
    bool isRoutedSendInFlight_ = false;

    std::shared_ptr<Anchor> anchor_;  // owner cleared on the render queue at destruction
    std::shared_ptr<platform::SerialQueue> renderQueue_;
    std::shared_ptr<platform::DisplayLinkTickSource> tickSource_;
    std::unique_ptr<platform::DisplayLink> renderTimer_;
};

}  // namespace tv::devices
