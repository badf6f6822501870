#pragma once
// MediaEnginePlayer: plays one media file or one image sequence against its
// own clock. Video: a display-link thread per player advances the clock
// (from the audio node's render time while the file's audio plays, from the
// host clock otherwise, 1/60 s x rate per tick for sequences), drops frames
// more than 0.1 s late and hands each due frame to the registered display
// layers and to onFrameRendered. Audio: a feed pulls the decoder's buffers,
// passes them through the equaliser processor and the channel matrix, and
// keeps up to four scheduled on the player's node of the master audio
// engine. When the item has played out the player sets its rate to 0 and
// emits didPlayToEndTime ("MediaEnginePlayerDidPlayToEndTime") on the main
// thread; an item whose file could not be opened or whose decoder failed
// stops without ending.
//
// Made by create() on the main thread and released on the main thread
// wherever its last reference goes. The operations are main thread unless
// marked otherwise; rate(), currentTime(), currentVideoFrame(), duration()
// and statistics() may be read from any thread.
//
// Locks: stateLock_ guards the clock, the decoders, the frames, the layer
// set and the time observers; audioQueueLock_ guards loadSequence_ and
// queuedBuffersCount_. The two are never held together, and no callback,
// layer or engine call runs under either.

#include "audio/AudioEQProcessor.h"
#include "audio/AudioPlayerNode.h"
#include "media/MediaDecoder.h"
#include "media/SampleBufferDisplayLayer.h"
#include "media/SampleTime.h"
#include "media/VideoSample.h"
#include "model/AudioChannelMatrix.h"
#include "model/ImageSequenceDescriptor.h"
#include "model/PlanarAudioBuffer.h"
#include "platform/DisplayLinkTickSource.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tv::audio {
class MasterAudioEngine;
}
namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::media {

class PixelBufferPool;
class ImageSequenceDecoder;
class MediaDisplayLinkDriver;

struct MediaEnginePlayerOptions {
    // The engine the player's node lives on; the shared one when null.
    // Not owned. It may go first: a player whose last reference a worker
    // dropped is destroyed on the main thread's next turn, whenever that is.
    audio::MasterAudioEngine* audioEngine = nullptr;
    // What paces the display link; the main screen's refresh when null.
    std::shared_ptr<platform::DisplayLinkTickSource> tickSource;
    // The host's monotonic clock in seconds; steady_clock when empty.
    // Called on the display-link thread, and on the main thread by seek and setRate.
    std::function<double()> hostClock;
    // Where the player reports; the shared manager when null.
    diagnostics::ErrorManager* errorManager = nullptr;
    // A player opens its files for playing: the first frame decodes once.
    MediaDecoder::Options decoderOptions = [] {
        MediaDecoder::Options options;
        options.opensForPlayback = true;
        return options;
    }();
};

class MediaEnginePlayer final : public QObject, public std::enable_shared_from_this<MediaEnginePlayer> {
    Q_OBJECT

public:
    static const QString kDidPlayToEndTimeNotification;  // "MediaEnginePlayerDidPlayToEndTime"

    // A frame whose time stamp lies more than this behind the clock is dropped.
    static constexpr double kLateFrameThreshold = 0.1;  // seconds
    // Late frames dropped in one tick at most; the next waits for the next tick.
    static constexpr int kMaxDroppedFramesPerTick = 2;
    // How long before the end of a pass (the loop's end, else the end of the
    // file) the player opens a second decoder at the loop's start (else the
    // item's) and reads its first frame, so that the loop goes back there at
    // once. A loop whose pass starts closer to its end than this has it
    // opened as soon as the loop is set, or, while the file is loading, once
    // the load has handed on its first frame. One spare decoder and one
    // frame at most.
    static constexpr double kLoopPrerollLead = 2.0;  // seconds
    // An image sequence advances this far x rate per tick, whatever the refresh.
    static constexpr double kSequenceTickStep = 1.0 / 60.0;  // seconds
    static constexpr std::int32_t kSequenceFrameTimescale = 60000;
    static constexpr std::int32_t kObserverTimescale = 1000;
    // Audio buffers kept scheduled on the node at most.
    static constexpr std::int64_t targetBufferQueueDepth = 4;

    using FrameCallback = std::function<void(const VideoSample&)>;
    using SeekCompletion = std::function<void(bool finished)>;
    using TimeObserverBlock = std::function<void(SampleTime time)>;

    using Options = MediaEnginePlayerOptions;

    // A region the player plays over and over (see setLoop).
    struct Loop {
        SampleTime start;  // where each pass begins, as seek takes it
        // Clock seconds at which a pass ends; none: where the file's video ends.
        std::optional<double> end;
        friend bool operator==(const Loop&, const Loop&) = default;
    };

    // What the tick has done so far, for playback statistics.
    struct PlaybackStatistics {
        std::int64_t framesShown = 0;        // file and sequence frames handed on
        std::int64_t framesDroppedLate = 0;  // file frames dropped as late
    };

    // A paused player with its node on the engine and its tick thread running.
    [[nodiscard]] static std::shared_ptr<MediaEnginePlayer> create(Options options = {});
    ~MediaEnginePlayer() override;

    MediaEnginePlayer(const MediaEnginePlayer&) = delete;
    MediaEnginePlayer& operator=(const MediaEnginePlayer&) = delete;

    // Loads `sequence` when given, else the file `url`, else unloads (then the
    // picture is cleared, duration and rate become 0). The clock starts at
    // `time` (0 when invalid). A file completes asynchronously; the previous
    // picture stays current until the new file's first frame, the one on
    // screen at `time`, arrives. The rate is left as it is.
    void prepare(const std::optional<QUrl>& url, const std::optional<model::ImageSequenceDescriptor>& sequence,
                 SampleTime time);

    // The picture on show when it is the frame of file `url` on screen at
    // `time`: the file's load or seek to `time` has put it in place and the
    // clock has not shown another frame since (no load or seek pending).
    // None otherwise. Another player of the same file starting at `time`
    // shows this very frame first.
    [[nodiscard]] std::optional<VideoSample> frameStandingAt(const QUrl& url, SampleTime time) const;
    // While a file's load is in progress: shows `frame`, the frame its load
    // will give first (decoded by another player, see frameStandingAt), to
    // the layers and the frame callback at once; the load's own first frame
    // replaces it. Ignored once the load has finished or without one.
    void showPrerolledFrame(const VideoSample& frame);

    // Greater than 0 plays, anything else pauses (node and display link).
    [[nodiscard]] float rate() const;
    void setRate(float rate);

    // Linear gain of the node, applied whatever isMuted says (callers that
    // keep a player muted set isMuted again after changing the volume).
    [[nodiscard]] float volume() const { return volume_; }
    void setVolume(float volume);
    [[nodiscard]] bool isMuted() const { return isMuted_; }
    void setMuted(bool muted);

    [[nodiscard]] std::optional<model::AudioChannelMatrix> audioMatrix() const;
    void setAudioMatrix(std::optional<model::AudioChannelMatrix> matrix);

    // Main thread, before playing. The processor is used by one feed pass at
    // a time; the callback is called on the display-link thread (and on the
    // main thread for first frames) for every frame handed to the layers.
    void setEqProcessor(std::shared_ptr<audio::AudioEQProcessor> processor);
    [[nodiscard]] std::shared_ptr<audio::AudioEQProcessor> eqProcessor() const;
    void setOnFrameRendered(FrameCallback callback);

    // Stored for callers; no operation of the player reads them.
    std::optional<QString> audioOutputDeviceUniqueID;
    bool allowsExternalPlayback = false;

    [[nodiscard]] double currentTime() const;               // any thread, seconds
    [[nodiscard]] std::optional<VideoSample> currentVideoFrame() const;  // any thread
    [[nodiscard]] double duration() const { return duration_.load(std::memory_order_acquire); }
    [[nodiscard]] const std::optional<QUrl>& currentURL() const { return currentURL_; }
    [[nodiscard]] PlaybackStatistics statistics() const;  // any thread
    // The same summed over every player of the process since its start.
    [[nodiscard]] static PlaybackStatistics processStatistics();  // any thread
    // Main thread: the start of the next pass is decoded ahead
    // (kLoopPrerollLead before the end), ready for the loop.
    [[nodiscard]] bool isItemStartPrerolled() const;

    // Main thread. While a loop is set, the file plays it by itself: its
    // start is decoded ahead of its end, and the tick at which the clock
    // reaches the end shows the start's frame and runs the clock on from
    // there (what the last frame overran carries into the new pass), with
    // no pause: each frame once, at its time, whatever the main thread is
    // doing. The end notice of the pass still comes, but with the rate left
    // playing; the first seek to the loop's start after it finds the pass
    // already begun and completes (later, on the main thread) without
    // moving anything. Without a start decoded in time, or for a file
    // without video, the pass ends as any item does. prepare() clears the
    // loop; image sequences ignore it.
    void setLoop(std::optional<Loop> loop);

    // The player's node (for fades that write its volume directly) and its
    // key in the engine.
    [[nodiscard]] const std::shared_ptr<audio::AudioPlayerNode>& audioNode() const { return audioNode_; }
    [[nodiscard]] const std::optional<QUuid>& audioID() const { return audioID_; }

    // Held weakly. A new layer gets the current picture at once.
    void addDisplayLayer(const std::shared_ptr<SampleBufferDisplayLayer>& layer);
    void removeDisplayLayer(const std::shared_ptr<SampleBufferDisplayLayer>& layer);

    // Moves the clock to `target` (0 when invalid). An image sequence shows
    // the target's frame and completes before returning, as does a player
    // without media; a file reopens its decoder at the target (exactly, as
    // the rational it is) and completes later on the main thread: true once
    // in place, false when a newer load or seek superseded it. The picture
    // is then the frame on screen at the target, and the clock that frame's
    // time. A player released before the reopening begins never completes.
    //
    // A seek back to where the item started (where prepare or the last seek
    // put it) near the end of the file finds that start decoded ahead and
    // installs it at once; it still completes later on the main thread.
    // When such a seek joins the item's end (it comes within the late-frame
    // threshold of the tick that played the item out, or of the last tick
    // while playing), the clock runs on from that tick rather than anchoring
    // anew, and the time the last frame overran carries into the new pass: a
    // loop shows each frame once, at its time, across the loop point.
    void seek(SampleTime target, SeekCompletion completion = {});

    // `block` runs on the main thread, with the clock at timescale 1000, on
    // the first tick and then whenever the clock has moved by `interval` or
    // more (either way) since it last ran. Returns the token for
    // removeTimeObserver.
    QUuid addPeriodicTimeObserver(SampleTime interval, TimeObserverBlock block);
    // Unknown tokens are ignored. A removed observer does not run again,
    // even for a tick that collected it before the removal.
    void removeTimeObserver(const QUuid& token);

    // Display-link thread: one tick of the clock and the video.
    void renderTick();

Q_SIGNALS:
    // "MediaEnginePlayerDidPlayToEndTime", on the main thread; rate is already
    // 0, except at the end of a pass of a loop the player took itself (setLoop).
    void didPlayToEndTime(tv::media::MediaEnginePlayer* player);
    // A file's load has finished, on the main thread: its first picture has
    // been handed on (hasPicture), or there is none to come (the file could
    // not be opened or has no video). Not for unloads and image sequences,
    // whose prepare() finishes before it returns.
    void didFinishLoading(tv::media::MediaEnginePlayer* player, bool hasPicture);

private:
    struct TimeObserver {
        QUuid token;
        double interval = 0.0;  // seconds
        double lastFired = 0.0;  // seconds; written by the tick under stateLock_
        TimeObserverBlock block;
    };
    using Layers = std::vector<std::shared_ptr<SampleBufferDisplayLayer>>;
    using FrameCallbackHandle = std::shared_ptr<const FrameCallback>;

    explicit MediaEnginePlayer(Options options);
    void start();

    // ---- loading (main thread) ----
    [[nodiscard]] std::int64_t beginNewLoad();  // loadSequence_ + 1, queue emptied
    // The decoder is opened at `time` exactly (an invalid time reads from the start).
    void startFileLoad(const QUrl& url, SampleTime time, std::int64_t n);
    // A decoder with its first frame (none for a file without video), both
    // made on the pool.
    struct OpenedFile {
        std::shared_ptr<MediaDecoder> decoder;
        std::optional<VideoSample> firstFrame;
    };
    using OpenInstall = std::function<void(MediaEnginePlayer&, OpenedFile)>;
    // Opens `url` at `time` on the pool for load or seek `n`, reads the
    // first frame there and hands both to `install` on the main thread,
    // unless a newer load or seek came first. One open runs at a time.
    void openOnPool(const QUrl& url, SampleTime time, std::int64_t n, OpenInstall install);
    // Main thread: the open in flight ended (with nothing when it was
    // replaced before it finished); the one waiting, if any, starts.
    void finishOpen(OpenInstall install, std::optional<OpenedFile> opened);
    void installDecoder(std::int64_t n, OpenedFile opened);
    void installSeekDecoder(std::int64_t n, OpenedFile opened, bool wasPlaying);
    // Any thread: whether `n` is still the newest load or seek.
    [[nodiscard]] bool isCurrentLoad(std::int64_t n);
    // Main thread: holds the frame pool of `decoder`'s video size and the
    // memory its frames were decoded into.
    void keepFramePool(const MediaDecoder* decoder);
    // A file seek in flight reports false as soon as a load or seek
    // supersedes it, so completions keep the order of the seeks.
    void failPendingSeek();
    void prepareSequence(const model::ImageSequenceDescriptor& sequence, SampleTime time);
    // Takes the duration `decoder`'s file states, read when it was opened;
    // kept while its file is the current file.
    void noteStatedDuration(const MediaDecoder& decoder);
    // ---- the loop point ----
    // A decoder opened at the item's start ahead of the item's end, with its
    // first frame read (none for a file without video).
    struct Preroll {
        QUrl url;
        SampleTime start;
        std::shared_ptr<MediaDecoder> decoder;
        std::optional<VideoSample> firstFrame;
    };
    // Where the clock anchors stood when an item played out (or at the last
    // tick of a playing item), and how far past the end of its last frame.
    struct ClockJoin {
        double hostAnchor = 0.0;        // host seconds
        std::int64_t nodeAnchor = 0;    // node sample frames, 0 = unset
        double overshoot = 0.0;         // clock seconds past the item's end
    };
    struct PrerollRequest {
        QUrl url;
        SampleTime start;
        std::uint64_t item = 0;
    };
    // Under stateLock_: the preroll the current item (of file `url`) needs
    // now, with the clock at `t` (once per item): the next pass's start when
    // the end is no further than kLoopPrerollLead ahead.
    [[nodiscard]] std::optional<PrerollRequest> prerollRequestLocked(const QUrl& url, double t);
    // Main thread: asks for that preroll, for a loop, with the clock where
    // it stands.
    void prerollIfNearEnd();
    // Any thread: opens the preroll for `item` on the pool.
    void startPreroll(const PrerollRequest& request);
    void adoptPreroll(std::uint64_t item, Preroll preroll);  // any thread
    // Under stateLock_, on the tick that reaches the end of a pass of the
    // loop, with the preroll of its start ready: installs that decoder,
    // makes its first frame the picture and begins the next pass with the
    // clock `overshoot` past its start. Returns the frame.
    [[nodiscard]] VideoSample takeLoopLocked(double overshoot);
    // Main thread: the audio of the pass the tick began with `decoder`, and
    // the end notice of the pass before.
    void finishLoopPass(std::uint64_t item, std::shared_ptr<MediaDecoder> decoder);
    // Main thread: installs the preroll as a seek's decoder at once; with
    // `join`, its first frame is the one due at the loop point.
    void installPrerolled(Preroll preroll, const std::optional<ClockJoin>& join, SeekCompletion completion);
    // Under stateLock_: a new item state; its end has not been claimed.
    void beginItemLocked();
    // Under stateLock_: the layers as they are now (main thread copies).
    [[nodiscard]] Layers copyLayersLocked() const;
    // Where a frame goes once stateLock_ is released.
    struct FrameDelivery {
        Layers layers;
        FrameCallbackHandle callback;
    };
    // Under stateLock_: `decoder` becomes the one of load or seek `n`; its
    // first frame, when it gave one, becomes the picture on show and, with a
    // usable time stamp, the clock's position.
    [[nodiscard]] FrameDelivery adoptDecoderLocked(std::int64_t n, std::shared_ptr<MediaDecoder> decoder,
                                                   std::optional<VideoSample>& frame);
    void deliver(const VideoSample& frame, const Layers& layers, const FrameCallbackHandle& callback) const;

    // ---- tick (display-link thread) ----
    void sequenceTick();
    void fileTick();
    [[nodiscard]] double advanceFileClockLocked(const std::optional<model::AudioFormat>& audioFormat, float rate);
    // Under stateLock_: claims the end (or failure) of the current item;
    // false when it was claimed before. Each item ends once.
    [[nodiscard]] bool claimItemEndLocked();
    void queueFinishPlayback(std::uint64_t item);
    void queueLoopPass(std::uint64_t item, std::shared_ptr<MediaDecoder> decoder);
    void queueDecodeFailure(std::shared_ptr<MediaDecoder> decoder, std::uint64_t item);
    void fireTimeObservers(double t);

    // ---- main-thread steps of the tick and the feed ----
    void finishPlayback(std::uint64_t item);
    void handleDecodeFailure(const std::shared_ptr<MediaDecoder>& decoder, std::uint64_t item);
    void runTimeObservers(const std::vector<std::shared_ptr<TimeObserver>>& due, SampleTime time);

    // ---- audio feed ----
    void startAudioFeed(std::int64_t n);  // any thread
    void runAudioFeed();                 // feed thread: passes one after another
    void scheduleAudio(std::int64_t n);  // one pass
    void audioEndCheck(std::int64_t n, const std::shared_ptr<MediaDecoder>& decoder);
    void audioBufferFinished(std::int64_t n);  // the engine's completion thread
    [[nodiscard]] model::PlanarAudioBuffer routeThroughMatrix(model::PlanarAudioBuffer buffer) const;
    void reportChannelMismatch(qint64 nodeChannels, qint64 bufferChannels);
    void ensureAudioNodeFormat(const model::AudioFormat& sourceFormat);  // main thread
    void handleEngineRestart();                                          // main thread

    [[nodiscard]] double hostTime() const;
    void assertMainThread() const;

    // ---- state ----
    float volume_ = 1.0F;  // main thread
    bool isMuted_ = false;  // main thread
    std::optional<model::AudioChannelMatrix> audioMatrix_;  // stateLock_
    float rate_ = 0.0F;                                     // stateLock_
    std::shared_ptr<MediaDecoder> decoder_;                 // stateLock_; written on the main thread only
    std::shared_ptr<ImageSequenceDecoder> sequenceDecoder_;  // stateLock_; main thread writes
    std::optional<model::ImageSequenceDescriptor> currentSequenceDescriptor_;  // stateLock_
    std::shared_ptr<audio::AudioPlayerNode> audioNode_;    // set by create(), then constant
    std::optional<QUuid> audioID_;                         // set by create(), then constant
    std::map<QUuid, std::shared_ptr<TimeObserver>> timeObservers_;  // stateLock_
    std::optional<QUrl> currentURL_;                       // main thread
    double currentTime_ = 0.0;                             // stateLock_; seconds
    std::int64_t lastNodeSampleTime_ = 0;                  // stateLock_; sample frames, 0 = unset
    double lastWallClockTime_ = 0.0;                       // stateLock_; host seconds, 0 = unset
    double lastTickHostTime_ = 0.0;                        // stateLock_; host seconds of the last file tick, 0 = unset
    double tickInterval_ = 0.0;                            // stateLock_; host seconds between the last two file ticks
    std::int64_t loadSequence_ = 0;                        // written under audioQueueLock_ by the main thread
    std::shared_ptr<PixelBufferPool> framePool_;           // main thread
    std::shared_ptr<const void> decodedFrameMemory_;       // main thread
    struct WaitingOpen {
        QUrl url;
        SampleTime time;
        std::int64_t n = 0;
        OpenInstall install;
    };
    bool opening_ = false;                                 // main thread: an open is on the pool
    std::optional<WaitingOpen> waitingOpen_;               // main thread
    mutable std::mutex stateLock_;
    std::vector<std::weak_ptr<SampleBufferDisplayLayer>> displayLayers_;  // stateLock_
    std::atomic<double> duration_{0.0};                    // seconds; written on the main thread
    std::optional<VideoSample> currentVideoFrame_;         // stateLock_
    FrameCallbackHandle onFrameRendered_;                  // stateLock_ (swapped whole)
    std::shared_ptr<audio::AudioEQProcessor> eqProcessor_;  // stateLock_ (swapped whole)
    std::optional<VideoSample> pendingVideoFrame_;          // stateLock_
    QMetaObject::Connection engineRestartObserver_;        // main thread
    std::mutex audioQueueLock_;
    std::int64_t queuedBuffersCount_ = 0;                  // audioQueueLock_
    std::unique_ptr<MediaDisplayLinkDriver> displayLinkDriver_;

    // ---- beyond the table ----
    // The load sequence whose install put decoder_ in place; -1 while no file
    // install belongs to the current state (empty, loading, sequence). A feed
    // pass for any other sequence finds nothing to feed and ends nothing.
    std::int64_t decoderSequence_ = -1;  // stateLock_
    // The item: raised by every prepare and seek; end steps carry it and do
    // nothing once it has moved on. endedItem_ is the last item whose end or
    // failure was claimed.
    std::uint64_t item_ = 1;      // stateLock_
    std::uint64_t endedItem_ = 0;  // stateLock_
    // Where the latest load or seek put the clock (seconds), and, while the
    // picture is the frame that load or seek gave for it, the same value.
    double loadTarget_ = 0.0;               // stateLock_
    std::optional<double> pictureStandsAt_;  // stateLock_

    // Where the current item began: the time given to prepare or seek (the
    // invalid time for the start of the file). A loop returns there.
    SampleTime itemStart_;  // stateLock_
    // The item a preroll has been asked for (0: none yet).
    std::uint64_t prerollItem_ = 0;  // stateLock_
    std::optional<Preroll> preroll_;  // stateLock_ (the tick takes it at a loop's end)
    // The item whose preroll is opening (0: none): a tick at the loop's end
    // waits for it rather than ending the pass.
    std::uint64_t prerollPendingItem_ = 0;  // stateLock_
    std::optional<Loop> loop_;        // stateLock_; written on the main thread
    // The pass the tick began at the end of a loop, until the seek that
    // answers its end notice (or any other seek or prepare).
    struct LoopTaken {
        std::uint64_t item = 0;
        bool noticed = false;  // its end notice has been posted
    };
    std::optional<LoopTaken> loopTaken_;  // stateLock_
    // Clock seconds at which the last frame's period ends, once the
    // decoder has run out of video: the item ends there, not earlier.
    std::optional<double> videoEnd_;  // stateLock_
    // The anchors of the tick that played item endJoinItem_ out.
    std::optional<ClockJoin> endJoin_;  // stateLock_
    std::uint64_t endJoinItem_ = 0;     // stateLock_
    // Set by a seek that joined an ended item's end; the next setRate()
    // that plays takes its anchors instead of anchoring anew.
    std::optional<ClockJoin> resumeJoin_;  // stateLock_
    // pendingVideoFrame_ is on screen already (a joining seek showed it):
    // the tick moves past it when it is due instead of handing it on again.
    bool pendingShown_ = false;  // stateLock_

    struct PendingSeek {
        std::int64_t sequence = 0;
        SeekCompletion completion;
    };
    std::optional<PendingSeek> pendingSeek_;  // main thread

    // Feed passes of this player run one at a time (the decoder's audio
    // reader takes one caller at a time, and buffers must stay in order).
    std::mutex feedLock_;
    bool feedRunning_ = false;          // feedLock_
    bool feedRequested_ = false;        // feedLock_
    std::int64_t feedRequestedSequence_ = 0;  // feedLock_; the highest sequence asked for

    // The tick's own list of layers to hand a frame to, kept so that a tick
    // does not allocate. Display-link thread only.
    Layers tickLayers_;

    std::atomic<std::int64_t> framesShown_{0};
    std::atomic<std::int64_t> framesDroppedLate_{0};
    // Every player's, for processStatistics().
    static inline std::atomic<std::int64_t> processFramesShown_{0};
    static inline std::atomic<std::int64_t> processFramesDroppedLate_{0};

    const Options options_;
    // Main thread. Null once the engine has gone: no node left to remove.
    QPointer<audio::MasterAudioEngine> engine_;
    QPointer<diagnostics::ErrorManager> errorManager_;
};

}  // namespace tv::media
