#pragma once
// CompositionPlaybackController: plays one stage composition. For every
// layer it holds what delivers the layer's pictures and sound (a media
// player, a live input shared by every layer that names the same source,
// or a picture made once), keeps the composition clock, starts, stops and
// levels the layer players as the clock passes their in and out points,
// and hands the latest picture of every layer to the render tick.
//
// Threads: main thread for everything but currentTime(), clockReading()
// and latestFrames(), which any thread may call (the render tick does, 60
// times a second). Players call back on their display-link threads.
//
// Locking: lock_ guards every map, the active timeline and the clock. It is
// held only for map and clock reads and writes, never around a call into a
// player or a live input: a live input is registered under the lock and
// connected after it is released, so a connection that searches the
// network for seconds never stalls the render tick; NDI inputs connect on
// a worker thread, so their search never stalls the main thread either.
// Live inputs take their own locks only after the controller's has been
// released.
//
// Clock: free-running (now - startedAt) after start() of a new timeline;
// driven (previewTime) after previewSeek(), moved by syncToTime(); 0 when
// stopped. "Now" is the host clock of the options, in seconds.

#include "compositor/CompositionLoadWarnings.h"
#include "compositor/CompositionPreview.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace tv::audio {
class MasterAudioEngine;
}
namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::media {
class MediaEnginePlayer;
class PixelBuffer;
struct VideoSample;
}  // namespace tv::media
namespace tv::model {
struct CompositionTimeline;
struct Layer;
}  // namespace tv::model

namespace tv::compositor {

class CaptureInput;
class LiveInputFactory;
class NDIInput;
class SyphonInput;

struct CompositionPlaybackOptions {
    // Makes a layer's player (paused, on the master audio engine);
    // MediaEnginePlayer::create() when empty. Main thread.
    std::function<std::shared_ptr<media::MediaEnginePlayer>()> makePlayer;
    // The host's monotonic clock in seconds, never 0 while running;
    // steady_clock when empty. Any thread.
    std::function<double()> hostClock;
    // Where live inputs come from; LiveInputFactory::unavailable() when null.
    std::shared_ptr<LiveInputFactory> liveInputs;
    // Whose output channel count the audio matrices are checked against
    // when prepare() is given none; the shared engine when null. Not owned.
    audio::MasterAudioEngine* audioEngine = nullptr;
    // Where warnings and connection failures go; the shared one when null.
    // Not owned.
    diagnostics::ErrorManager* errorManager = nullptr;
};

class CompositionPlaybackController final : public CompositionPreview,
                                            public std::enable_shared_from_this<CompositionPlaybackController> {
public:
    using Options = CompositionPlaybackOptions;
    using FrameMap = std::map<QUuid, std::shared_ptr<media::PixelBuffer>>;

    // What the render tick reads in one hold of the lock.
    struct ClockReading {
        std::shared_ptr<const model::CompositionTimeline> timeline;  // none when stopped
        double time = 0.0;                                            // seconds
    };

    // The name NDI receivers of composition layers show on the network.
    static constexpr char kNDIReceiverName[] = "Tessaro Vanta";
    // The shared key of capture layers that name no device.
    static constexpr char kDefaultCaptureDevice[] = "default";
    // Generated patterns and track-router fallbacks are made at this size.
    static constexpr int kPatternWidth = 1920;   // pixels
    static constexpr int kPatternHeight = 1080;  // pixels
    // syncToTime leaves a player's volume alone while it is this close to
    // the layer's level.
    static constexpr double kVolumeTolerance = 0.005;

    [[nodiscard]] static std::shared_ptr<CompositionPlaybackController> create(Options options = {});
    ~CompositionPlaybackController() override;

    CompositionPlaybackController(const CompositionPlaybackController&) = delete;
    CompositionPlaybackController& operator=(const CompositionPlaybackController&) = delete;

    // ---- transport (main thread) ----
    // Prepares `timeline` and plays it from 0 on the free clock, unless it is
    // the active timeline already (then the clock is left as it is). Layers
    // whose range holds time 0 play; players are not positioned.
    void start(const model::CompositionTimeline& timeline);
    // Stops and forgets every player, input and picture; the clock reads 0.
    // The warnings' memory is kept.
    void stopAll();
    // Prepares `timeline`, drives the clock at `t`, positions every layer
    // player at `t` and, when `playing`, runs those in range.
    void previewSeek(const model::CompositionTimeline& timeline, bool playing, double t) override;
    // Moves the driven clock to `t`: starts the players that entered their
    // range (positioned afresh), pauses those that left it, follows levels.
    // Runs on every tick of its caller; a running player is never re-seeked.
    void syncToTime(const model::CompositionTimeline& timeline, double t) override;
    // Rate 0 on every layer player; the clock keeps going.
    void pauseAll() override;

    // ---- sources (main thread) ----
    // Makes sure every layer of `timeline` has its source and releases the
    // sources of layers that left it; warns about decoder load and audio
    // channel overflow first. `deviceOutputChannels`: the audio device's
    // output channels, the engine's count when none.
    void prepare(const model::CompositionTimeline& timeline, std::optional<qint64> deviceOutputChannels);
    void prepare(const model::CompositionTimeline& timeline) override { prepare(timeline, std::nullopt); }

    // ---- any thread ----
    [[nodiscard]] double currentTime() const;
    // The active timeline and the composition time, read together.
    [[nodiscard]] ClockReading clockReading() const;
    // The newest picture of every layer by layer id: a player's frame (else
    // its poster), a live input's frame, a picture made once; track routers
    // show the picture of the layer on air on their routed track.
    [[nodiscard]] FrameMap latestFrames() const override;

private:
    explicit CompositionPlaybackController(Options options);

    // What one prepare or stopAll takes out of the maps, released after the
    // lock: players are silenced and live inputs disconnected.
    struct Released;
    void release(Released released);

    // ---- per-layer source making (main thread, outside the lock) ----
    void prepareNDILayer(const model::Layer& layer);
    void prepareCaptureLayer(const model::CompositionTimeline& timeline, const model::Layer& layer);
    void prepareSyphonLayer(const model::Layer& layer);
    void preparePictureLayer(const model::Layer& layer);
    void preparePlayerLayer(const model::CompositionTimeline& timeline, const model::Layer& layer);
    [[nodiscard]] bool hasStaticFrame(const QUuid& layerID) const;
    void storeStaticFrame(const QUuid& layerID, std::shared_ptr<media::PixelBuffer> picture);

    // Player audio at `t`: the layer's matrix, then volume and mute.
    static void applyPlayerAudio(media::MediaEnginePlayer& player, const model::CompositionTimeline& timeline,
                                 const model::Layer& layer, double t);
    // A capture layer's sound at `t`; `playing` false silences it.
    static void applyCaptureAudio(CaptureInput& input, const model::CompositionTimeline& timeline,
                                  const model::Layer& layer, double t, bool playing);

    // Players' display-link threads and the main thread.
    void frameRendered(const QUuid& layerID, const media::MediaEnginePlayer* source, const media::VideoSample& sample);

    [[nodiscard]] double now() const;
    [[nodiscard]] double timeLocked() const;  // under lock_
    void reportConnectionFailure(const QString& logLine, const QString& message, bool capture) const;
    [[nodiscard]] audio::MasterAudioEngine& audioEngine() const;
    [[nodiscard]] diagnostics::ErrorManager& errors() const;

    const Options options_;
    std::shared_ptr<LiveInputFactory> liveInputs_;

    mutable std::mutex lock_;
    std::map<QUuid, std::shared_ptr<media::MediaEnginePlayer>> players_;          // lock_ for writes
    std::map<QUuid, std::shared_ptr<NDIInput>> ndiInputs_;                        // lock_
    std::map<QUuid, std::shared_ptr<CaptureInput>> captureInputs_;                // lock_ for writes
    std::map<QUuid, std::shared_ptr<SyphonInput>> syphonInputs_;                  // lock_
    std::map<QString, std::shared_ptr<NDIInput>> sharedNDIInputs_;                // lock_; by source name
    std::map<QString, std::shared_ptr<CaptureInput>> sharedCaptureInputs_;        // lock_; by device id
    std::map<QString, std::shared_ptr<SyphonInput>> sharedSyphonInputs_;          // lock_; by server name
    FrameMap frames_;                                                             // lock_; players' newest
    std::shared_ptr<const model::CompositionTimeline> activeTimeline_;           // lock_
    double startedAt_ = 0.0;    // lock_; host seconds at composition time 0; 0 = not running
    FrameMap staticFrames_;     // lock_; pictures made once
    bool isManualPreview_ = false;  // lock_
    double previewTime_ = 0.0;      // lock_; seconds

    CompositionLoadWarnings warnings_;  // main thread
};

}  // namespace tv::compositor
