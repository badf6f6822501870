#pragma once
// PlaybackEngine: everything that plays. The preview player, program
// buffers A and B (player, cue, opacity, life-cycle state, observers,
// still-image timer), the players of cues that play on one output by
// themselves, the show-wide flags, and the operations between the
// operator's GO and the end of a cue: take, the program load, the switch
// between the buffers (cut or timed transition handed to the master
// renderer), cue timing, fades and cue end.
//
// Made and owned by the playlist manager (held in a shared_ptr, since the
// audio engine holds it weakly as its ProgramAudioHost); it keeps the
// manager weakly and does nothing further once the manager is gone. It
// reads the manager's own services, not a copy: the manager fills some of
// them (the project files) at start-up steps after the engine is made.
//
// Threads: main thread only, except the frame callbacks installed on
// players, which run on each player's display-link thread and touch only
// the renderer, the single-output snapshots (under their lock) and the
// frame bus. Tasks (the GO delay, the transition wait, still-image timers)
// are main-thread steps of the StepScheduler, each tied to a context object
// whose destruction cancels it.
//
// Published state: every property has one ...Changed signal, emitted on
// every assignment. The setters of activeBuffer, the program opacities,
// the buffer cues, isBlackout and isFTB also resynchronise the master
// renderer each time, changed or not.

#include "audio/ProgramAudioHost.h"
#include "model/ActiveBuffer.h"
#include "model/BufferPlaybackState.h"
#include "model/PlaylistItem.h"
#include "model/SMPTETimecode.h"
#include "playout/PlayoutServices.h"
#include "playout/Subscription.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tv::audio {
class AudioEQProcessor;
}
namespace tv::compositor {
struct IndependentOutputSnapshot;
}
namespace tv::media {
class MediaEnginePlayer;
class PixelBuffer;
struct VideoSample;
}  // namespace tv::media

namespace tv::playout {

class IndependentRoutingState;
class PlaylistManager;
class ProgramPlayerControl;

class PlaybackEngine final : public QObject,
                             public audio::ProgramAudioHost,
                             public std::enable_shared_from_this<PlaybackEngine> {
    Q_OBJECT

public:
    using Player = std::shared_ptr<media::MediaEnginePlayer>;
    using ActiveBuffer = model::ActiveBuffer;
    using PlaylistItem = model::PlaylistItem;

    // The longest GO delay; longer delays wait this long.
    static constexpr double kMaximumTakeDelay = 5.0;  // seconds
    // How often a transition asks the renderer whether it has finished, once
    // its nominal length has passed.
    static constexpr std::chrono::milliseconds kTransitionPollInterval{16};
    // A transition the renderer never finishes is completed this long after
    // its nominal end.
    static constexpr double kTransitionCompletionGrace = 2.0;  // seconds
    // Playhead step of still, wait and composition cues, and the interval of
    // the player time observers.
    static constexpr double kPlayheadInterval = 0.05;  // seconds
    // Lengths of cues that name none.
    static constexpr double kDefaultImageDuration = 10.0;        // seconds
    static constexpr double kDefaultWaitDuration = 2.0;          // seconds
    static constexpr double kDefaultCompositionDuration = 5.0;   // seconds
    static constexpr double kDefaultStillEnd = 10.0;             // seconds

    explicit PlaybackEngine(PlaylistManager& manager);
    ~PlaybackEngine() override;

    PlaybackEngine(const PlaybackEngine&) = delete;
    PlaybackEngine& operator=(const PlaybackEngine&) = delete;

    // A new paused player from the services' factory (program buffers and
    // single outputs).
    [[nodiscard]] Player makePlayer() const;
    // The preview's player for `cue`: it plays through the cue's own audio
    // device, else through the one the tone generator uses now.
    [[nodiscard]] Player makePreviewPlayer(const PlaylistItem& cue) const;
    // A new audio processor for a player of `cue`: its routing, its channel
    // matrix, its equaliser bands and the master limiter as the audio engine
    // has it now. The preview's is made as the program buffers' are, so the
    // preview sounds as the cue will on air.
    [[nodiscard]] std::shared_ptr<audio::AudioEQProcessor> makeEQProcessor(const PlaylistItem& cue,
                                                                           bool isProgramOutput) const;

    // ---- published state ----
    [[nodiscard]] const Player& previewMediaPlayer() const { return previewPlayer_; }
    void setPreviewPlayer(Player player);
    [[nodiscard]] double previewDuration() const { return previewDuration_; }
    void setPreviewDuration(double seconds);
    [[nodiscard]] bool isPreviewPlaying() const { return isPreviewPlaying_; }
    void setIsPreviewPlaying(bool playing);
    [[nodiscard]] const Player& programMediaPlayer(ActiveBuffer buffer) const { return slot(buffer).player; }
    void setProgramPlayer(ActiveBuffer buffer, Player player);
    [[nodiscard]] ActiveBuffer activeBufferSide() const { return activeBuffer_; }
    void setActiveBuffer(ActiveBuffer buffer);
    [[nodiscard]] double programOpacity(ActiveBuffer buffer) const { return slot(buffer).opacity; }
    void setProgramOpacity(ActiveBuffer buffer, double opacity);
    [[nodiscard]] const std::optional<PlaylistItem>& currentProgramItem(ActiveBuffer buffer) const
    {
        return slot(buffer).cue;
    }
    void setCurrentProgramItem(ActiveBuffer buffer, std::optional<PlaylistItem> cue);
    [[nodiscard]] const std::map<qint64, PlaylistItem>& activeItemsByOutput() const { return activeItemsByOutput_; }
    [[nodiscard]] const std::map<qint64, Player>& playersByOutput() const { return playersByOutput_; }
    [[nodiscard]] double programDuration() const { return programDuration_; }
    void setProgramDuration(double seconds);
    [[nodiscard]] bool isBlackout() const { return isBlackout_; }
    void setIsBlackout(bool blackout);
    [[nodiscard]] bool isFTB() const { return isFTB_; }
    void setIsFTB(bool ftb);
    [[nodiscard]] bool isAutoPlay() const { return isAutoPlay_; }
    void setIsAutoPlay(bool autoPlay);
    [[nodiscard]] bool isFrozen() const { return isFrozen_; }
    void setIsFrozen(bool frozen);
    [[nodiscard]] bool isMuted() const { return isMuted_; }
    void setIsMuted(bool muted);
    [[nodiscard]] bool isTransitioning() const { return isTransitioning_; }
    void setIsTransitioning(bool transitioning);
    [[nodiscard]] bool isPreviewMutedFlag() const { return isPreviewMuted_; }
    void setIsPreviewMuted(bool muted);
    [[nodiscard]] const model::BufferPlaybackState& bufferState(ActiveBuffer buffer) const
    {
        return slot(buffer).state;
    }
    void setBufferState(ActiveBuffer buffer, model::BufferPlaybackState state);

    // The on-air buffer's player has rate 0 (false without player or cue).
    [[nodiscard]] bool isProgramPaused() const;
    // A delayed GO is waiting.
    [[nodiscard]] bool hasPendingTake() const { return delayTask_ != nullptr; }
    [[nodiscard]] bool hasTransitionTask() const { return transitionTask_ != nullptr; }
    // The load generation of a slot: raised each time the slot is emptied.
    [[nodiscard]] std::uint64_t slotGeneration(ActiveBuffer buffer) const { return slot(buffer).generation; }
    // Raised by every transport command that reaches the program (GO, pause,
    // resume, seek, stop, freeze, END ALL, a timecode chase moving the rate)
    // and by every cue end: two equal readings mean nothing but the players
    // themselves changed the program in between. Main thread.
    [[nodiscard]] std::uint64_t transportCommandCount() const { return transportCommands_; }
    void countTransportCommand() { ++transportCommands_; }

    // ---- audio::ProgramAudioHost ----
    audio::AudioPlayerControl* previewPlayer() override;
    audio::AudioPlayerControl* programPlayer(audio::ProgramBuffer buffer) override;
    std::optional<audio::OnAirCueAudio> programCue(audio::ProgramBuffer buffer) override;
    audio::AudioEQProcessor* programEQProcessor(audio::ProgramBuffer buffer) override;
    audio::ProgramBuffer activeBuffer() override;
    bool isProgramPlaying() override;
    bool isPreviewMuted() override;

    // ---- operations (main thread) ----
    // Shutdown: cancels the tasks, timers and observers and unloads both
    // program buffers; the preview and single-output players stay.
    void stopAll();
    // GO: the edited cue in compositor mode, else the selection; a group
    // stands for the first cue after it; after the cue's delay, loads it.
    void take();
    void loadProgramCue(const PlaylistItem& cue);
    [[nodiscard]] bool checkMediaReachable(const PlaylistItem& cue);
    void loadStaticProgramCue(ActiveBuffer target, const PlaylistItem& cue);
    // Pauses and empties program slot `target` (its generation moves on).
    void vacateProgramSlot(ActiveBuffer target);
    // Puts `player` on the vacated slot `target` and starts the transition.
    void attachProgramPlayer(ActiveBuffer target, const PlaylistItem& cue, Player player);
    void performTransition(ActiveBuffer to, ActiveBuffer from, const PlaylistItem& cue,
                           std::function<void()> startAction);
    void stopBuffer(ActiveBuffer buffer);

    void observePreviewTime(const Player& player, const PlaylistItem& cue);
    // Before the preview player is torn down: keeps the frame it decoded at
    // its cue's in point for the rest of this main-thread turn, so that a GO
    // of that cue in the same turn (auto-follow reselects its target, which
    // reloads the preview, then takes it) still shows it at once.
    void notePreviewPicture();
    void cancelPreviewTimeObserver() { previewTimeObserver_.reset(); }
    void startImagePreviewTimer();
    void cancelImagePreviewTimer();
    void observeProgram(const Player& player, const PlaylistItem& cue, ActiveBuffer buffer);
    void startImageProgramTimer(ActiveBuffer buffer, const PlaylistItem& cue);
    void imageProgramTick(ActiveBuffer buffer, const PlaylistItem& cue);
    void cancelImageProgramTimer(ActiveBuffer buffer);
    [[nodiscard]] double endFirePoint(const PlaylistItem& cue, double end) const;
    void handleProgramEnd(ActiveBuffer buffer);

    void startIndependentOutput(const PlaylistItem& cue, qint64 outputIndex);
    [[nodiscard]] std::optional<compositor::IndependentOutputSnapshot> independentSnapshot(qint64 outputIndex) const;

    // ---- program transport (main thread) ----
    // Seeks take effect on the player's clock at once; a file's picture
    // follows when its decoder has reopened.
    void seekPreview(double seconds);
    // The on-air player and every single-output player, or the composition.
    void seekProgram(double seconds);
    // To the cue's end less `secondsBeforeEnd`, never before its in point.
    void seekProgramToEnd(double secondsBeforeEnd);
    void pauseProgram();
    // Rate-0 players back to their own cue's speed; the single-output
    // players whatever the on-air buffer holds.
    void resumeProgram();
    // Every single-output player to `rate` (freeze and unfreeze).
    void setSingleOutputRates(float rate);

    // ---- timecode chase (main thread) ----
    // A chasing player further than this from the timecode's position is
    // seeked when the chase takes it up (the cue came on air, the timecode
    // jumped); closer, it is left to run.
    static constexpr double kChaseTolerance = 0.1;  // seconds
    // Once taken up, a steady timecode never makes the player seek: a seek
    // lands as late as its file takes to decode (a long GOP under load, a
    // few tenths of a second), and seeking again for that lag only starts
    // the next one. Drift is followed by rate instead, and only a distance
    // beyond this one is a jump of the timecode, which seeks.
    static constexpr double kChaseJump = 1.0;  // seconds
    // The following rate: normal speed plus or minus the offset, from a
    // drift beyond the tolerance until the player is within the settle
    // distance again. One rate for the whole correction: the player's clock
    // anchors again at each change of rate, which costs it up to a tick.
    static constexpr double kChaseRateOffset = 0.2;  // of normal speed
    static constexpr double kChaseSettle = 0.02;     // seconds, half a frame
    // (Re)subscribes to the external control's LTC and MTC values and signal
    // flags; each delivers its current value at once.
    void subscribeTimecode();
    // Slaves the on-air player of a cue with chasing on to `timecode`.
    void chaseTimecode(const model::SMPTETimecode& timecode);
    // Pauses a chasing on-air player when neither signal is present.
    void timecodeSignalLost();
    // Seeks the player for the chase to `aimed` (the timecode's place plus
    // the last seek's lag).
    void chaseSeek(const Player& player, double aimed);
    // Follows `drift` (timecode minus player, seconds) by rate.
    void followChaseDrift(const Player& player, double drift);
    void setChaseRate(const Player& player, float rate);

    // Host-clock seconds.
    [[nodiscard]] double hostTime() const;

Q_SIGNALS:
    void previewPlayerChanged();
    void previewDurationChanged();
    void isPreviewPlayingChanged();
    void programPlayerAChanged();
    void programPlayerBChanged();
    void activeBufferChanged();
    void programOpacityAChanged();
    void programOpacityBChanged();
    void currentProgramItemAChanged();
    void currentProgramItemBChanged();
    void activeItemsByOutputChanged();
    void playersByOutputChanged();
    void programDurationChanged();
    void isBlackoutChanged();
    void isFTBChanged();
    void isAutoPlayChanged();
    void isFrozenChanged();
    void isMutedChanged();
    void isTransitioningChanged();
    void isPreviewMutedChanged();
    void bufferStateAChanged();
    void bufferStateBChanged();

private:
    struct BufferSlot {
        Player player;
        std::unique_ptr<ProgramPlayerControl> control;
        std::optional<PlaylistItem> cue;
        double opacity = 0.0;
        model::BufferPlaybackState state;
        Subscription timeObserver;
        Subscription endObserver;
        std::unique_ptr<QObject> imageTimer;  // context of the re-armed 50 ms step
        std::uint64_t generation = 0;
        bool awaitsStill = false;  // a still's decode for this load is still running
        bool fadeLevelWritten = false;  // a fade wrote the volume since the cue level was last set
    };
    struct TransitionRun;
    struct NotedPreviewPicture;

    [[nodiscard]] BufferSlot& slot(ActiveBuffer buffer) { return buffers_[index(buffer)]; }
    [[nodiscard]] const BufferSlot& slot(ActiveBuffer buffer) const { return buffers_[index(buffer)]; }
    [[nodiscard]] static std::size_t index(ActiveBuffer buffer) { return buffer == ActiveBuffer::a ? 0 : 1; }
    [[nodiscard]] static ActiveBuffer other(ActiveBuffer buffer)
    {
        return buffer == ActiveBuffer::a ? ActiveBuffer::b : ActiveBuffer::a;
    }
    [[nodiscard]] const std::optional<PlaylistItem>& onAirCue() const { return slot(activeBuffer_).cue; }
    // The frame the preview decoded at `cue`'s in point, when it has one.
    [[nodiscard]] std::optional<media::VideoSample> prerolledFrame(const PlaylistItem& cue) const;

    void syncRenderer();
    void schedule(std::chrono::nanoseconds delay, QObject* context, std::function<void()> step);
    // Decodes the still at `path` off the main thread; its picture goes to
    // `target` only while the slot holds the load it was started for.
    void decodeStillFor(ActiveBuffer target, const QString& path);
    void stillDecoded(ActiveBuffer target, std::uint64_t generation, std::shared_ptr<media::PixelBuffer> picture);
    static void unload(const Player& player);
    [[nodiscard]] double masterVolume() const;
    [[nodiscard]] double transitionLength() const;  // 0 for a cut
    [[nodiscard]] QString transitionType() const;
    void emitBufferSignal(ActiveBuffer buffer, void (PlaybackEngine::*a)(), void (PlaybackEngine::*b)());

    void fireDelayedTake(const PlaylistItem& cue);
    void transitionCheck(const std::shared_ptr<TransitionRun>& run);
    void completeTransition(const TransitionRun& run);
    void programObserverTick(ActiveBuffer buffer, const PlaylistItem& copied, double t);
    void previewObserverTick(const PlaylistItem& cue, const std::weak_ptr<media::MediaEnginePlayer>& player, double t);
    void armImageProgramTimer(ActiveBuffer buffer, const PlaylistItem& cue);
    void armImagePreviewTimer();
    void imagePreviewTick();
    void followOn(const PlaylistItem& cue, ActiveBuffer buffer);
    // Lets the player of each program buffer take the loop of its cue by
    // itself while that cue loops on air, unfrozen, and the player would
    // otherwise end where handleProgramEnd loops it.
    void armPlayerLoops();
    [[nodiscard]] bool restoresCueLevel(ActiveBuffer buffer, const PlaylistItem& cue, double t, double end) const;
    void setVolumes(ActiveBuffer buffer, double volume);
    [[nodiscard]] std::optional<PlaylistItem> cueFor(ActiveBuffer buffer, const PlaylistItem& copied) const;

    void emptySingleOutputs(bool unloadPlayers);
    void resumeSingleOutputsAtOwnSpeed();
    void updateIndependentSnapshot(qint64 outputIndex, const PlaylistItem& cue);
    void handleIndependentOutputEnd(qint64 outputIndex, const Player& player, const PlaylistItem& started);

    QPointer<PlaylistManager> manager_;
    const PlayoutServices& services_;  // the manager's, which owns and outlives this engine
    std::unique_ptr<platform::StepScheduler> ownScheduler_;
    std::shared_ptr<IndependentRoutingState> independentRoutingState_;

    Player previewPlayer_;
    std::unique_ptr<ProgramPlayerControl> previewControl_;
    double previewDuration_ = 0.0;
    bool isPreviewPlaying_ = false;
    std::array<BufferSlot, 2> buffers_;
    ActiveBuffer activeBuffer_ = ActiveBuffer::a;
    std::map<qint64, PlaylistItem> activeItemsByOutput_;
    std::map<qint64, Player> playersByOutput_;
    double programDuration_ = 0.0;
    bool isBlackout_ = false;
    bool isFTB_ = false;
    bool isAutoPlay_ = false;
    bool isFrozen_ = false;
    bool isMuted_ = false;
    bool isTransitioning_ = false;
    bool isPreviewMuted_ = true;
    std::uint64_t transportCommands_ = 0;
    Subscription previewTimeObserver_;
    std::optional<PlaylistItem> previewCue_;  // the cue the preview player was loaded with
    std::shared_ptr<const NotedPreviewPicture> notedPreviewPicture_;
    std::map<qint64, Subscription> specificOutputObservers_;
    // LTC value, LTC signal, MTC value, MTC signal.
    std::array<Subscription, 4> timecodeSubscriptions_;
    // The chase of the on-air player; begins anew with another player.
    struct ChaseState {
        std::weak_ptr<media::MediaEnginePlayer> player;
        bool following = false;   // taken up: drift is followed by rate
        bool correcting = false;  // a following rate other than 1 is set
        quint64 seek = 0;         // the chase's last seek; 0 once it has landed
        double seekTarget = 0.0;  // where it went, and when (host time)
        double seekHostTime = 0.0;
        // How late the last seek's picture came (seconds): the next seek
        // aims that far ahead, so that it lands where the timecode is then.
        double seekLag = 0.0;
    };
    ChaseState chase_;
    quint64 chaseSeeks_ = 0;
    std::unique_ptr<QObject> imagePreviewTimer_;
    std::unique_ptr<QObject> delayTask_;
    std::unique_ptr<QObject> transitionTask_;
};

}  // namespace tv::playout
