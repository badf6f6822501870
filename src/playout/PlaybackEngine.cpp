/*
 * Holds the playback engine's published state and runs its shutdown. Each setter stores its value
 * and emits that property's signal; setters that change what the program shows also call
 * syncRenderer, and those touching player, cue or freeze call armPlayerLoops first. The
 * ProgramAudioHost overrides translate audio::ProgramBuffer to the model's buffer and read the
 * matching slot or the manager's EQ processors. The helpers fall back to built-in defaults (own
 * scheduler, MediaEnginePlayer::create, steady_clock, cut transition, unit master volume) when a
 * service or the manager is absent.
 */
#include "playout/PlaybackEngine.h"

#include "audio/AudioEQProcessor.h"
#include "audio/AudioEngine.h"
#include "audio/MasterAudioLimiter.h"
#include "audio/ToneGeneratorControl.h"
#include "media/MediaEnginePlayer.h"
#include "media/ReleaseOnMainThread.h"
#include "platform/QTimerStepScheduler.h"
#include "playout/IndependentRoutingState.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutSettings.h"
#include "playout/PlayoutTime.h"
#include "playout/ProgramPlayerControl.h"
#include "playout/ProgramRenderer.h"

#include <QMetaObject>

#include <chrono>
#include <utility>

namespace tv::playout {

namespace {

// Any value other than ProgramBuffer::a maps to buffer b.
model::ActiveBuffer fromAudio(audio::ProgramBuffer buffer)
{
    return buffer == audio::ProgramBuffer::a ? model::ActiveBuffer::a : model::ActiveBuffer::b;
}

}  // namespace

// services_ binds to the manager's own services object, so fields the manager fills later are seen
// here too.
PlaybackEngine::PlaybackEngine(PlaylistManager& manager)
    : services_(manager.services()),
      // A frame thread may hold the last reference for a moment; the state
      // and its pools still go on the main thread.
      independentRoutingState_(new IndependentRoutingState(services_.singleOutputRenderer, services_.frameBus),
                               media::ReleaseOnMainThread<IndependentRoutingState>())
{
    // With no shared scheduler a private QTimer-based one is made; schedule() prefers
    // services_.scheduler whenever it is set.
    if (!services_.scheduler)
        ownScheduler_ = std::make_unique<platform::QTimerStepScheduler>();
    manager_ = &manager;
    // Runs after manager_ is set: each subscription delivers its current value at once, so its
    // handlers run during construction.
    subscribeTimecode();
}

PlaybackEngine::~PlaybackEngine()
{
    // Scheduled steps are cancelled by destroying their context objects, so the task, transition
    // and timer contexts go first, before observers, subscriptions and the routing state.
    delayTask_.reset();
    transitionTask_.reset();
    imagePreviewTimer_.reset();
    for (BufferSlot& s : buffers_) {
        s.imageTimer.reset();
        s.timeObserver.reset();
        s.endObserver.reset();
    }
    previewTimeObserver_.reset();
    specificOutputObservers_.clear();
    for (Subscription& subscription : timecodeSubscriptions_)
        subscription.reset();
    independentRoutingState_->close();
}

// ---- published state ----

void PlaybackEngine::emitBufferSignal(ActiveBuffer buffer, void (PlaybackEngine::*a)(), void (PlaybackEngine::*b)())
{
    // Chooses the A or B signal by member pointer and emits it, so each per-buffer setter needs
    // one call for both sides.
    Q_EMIT(this->*(buffer == ActiveBuffer::a ? a : b))();
}

void PlaybackEngine::setPreviewPlayer(Player player)
{
    previewPlayer_ = std::move(player);
    // The control follows the player; a null player leaves previewPlayer() returning null to the
    // audio host.
    previewControl_ = previewPlayer_ ? std::make_unique<ProgramPlayerControl>(previewPlayer_) : nullptr;
    Q_EMIT previewPlayerChanged();
}

void PlaybackEngine::setPreviewDuration(double seconds)
{
    previewDuration_ = seconds;
    Q_EMIT previewDurationChanged();
}

void PlaybackEngine::setIsPreviewPlaying(bool playing)
{
    isPreviewPlaying_ = playing;
    Q_EMIT isPreviewPlayingChanged();
}

void PlaybackEngine::setProgramPlayer(ActiveBuffer buffer, Player player)
{
    BufferSlot& s = slot(buffer);
    s.player = std::move(player);
    s.control = s.player ? std::make_unique<ProgramPlayerControl>(s.player) : nullptr;
    // Loop arming depends on each slot's player and cue, the active buffer and the freeze flag, so
    // every setter of these re-evaluates it.
    armPlayerLoops();
    emitBufferSignal(buffer, &PlaybackEngine::programPlayerAChanged, &PlaybackEngine::programPlayerBChanged);
}

void PlaybackEngine::setActiveBuffer(ActiveBuffer buffer)
{
    activeBuffer_ = buffer;
    armPlayerLoops();
    Q_EMIT activeBufferChanged();
    syncRenderer();
}

void PlaybackEngine::setProgramOpacity(ActiveBuffer buffer, double opacity)
{
    slot(buffer).opacity = opacity;
    emitBufferSignal(buffer, &PlaybackEngine::programOpacityAChanged, &PlaybackEngine::programOpacityBChanged);
    syncRenderer();
}

void PlaybackEngine::setCurrentProgramItem(ActiveBuffer buffer, std::optional<PlaylistItem> cue)
{
    slot(buffer).cue = std::move(cue);
    armPlayerLoops();
    emitBufferSignal(buffer, &PlaybackEngine::currentProgramItemAChanged,
                     &PlaybackEngine::currentProgramItemBChanged);
    syncRenderer();
}

void PlaybackEngine::setProgramDuration(double seconds)
{
    programDuration_ = seconds;
    Q_EMIT programDurationChanged();
}

void PlaybackEngine::setIsBlackout(bool blackout)
{
    isBlackout_ = blackout;
    Q_EMIT isBlackoutChanged();
    syncRenderer();
}

void PlaybackEngine::setIsFTB(bool ftb)
{
    isFTB_ = ftb;
    Q_EMIT isFTBChanged();
    syncRenderer();
}

void PlaybackEngine::setIsAutoPlay(bool autoPlay)
{
    isAutoPlay_ = autoPlay;
    Q_EMIT isAutoPlayChanged();
}

void PlaybackEngine::setIsFrozen(bool frozen)
{
    isFrozen_ = frozen;
    // Freezing counts as a transport command, so transportCommandCount readings taken before and
    // after differ.
    ++transportCommands_;
    armPlayerLoops();
    Q_EMIT isFrozenChanged();
}

void PlaybackEngine::setIsMuted(bool muted)
{
    isMuted_ = muted;
    Q_EMIT isMutedChanged();
}

void PlaybackEngine::setIsTransitioning(bool transitioning)
{
    isTransitioning_ = transitioning;
    Q_EMIT isTransitioningChanged();
}

void PlaybackEngine::setIsPreviewMuted(bool muted)
{
    isPreviewMuted_ = muted;
    Q_EMIT isPreviewMutedChanged();
}

void PlaybackEngine::setBufferState(ActiveBuffer buffer, model::BufferPlaybackState state)
{
    slot(buffer).state = state;
    emitBufferSignal(buffer, &PlaybackEngine::bufferStateAChanged, &PlaybackEngine::bufferStateBChanged);
}

bool PlaybackEngine::isProgramPaused() const
{
    const BufferSlot& s = slot(activeBuffer_);
    if (!s.player || !s.cue)
        return false;
    // Only an exact rate of 0 counts as paused; a slowed or reversed player does not.
    return s.player->rate() == 0.0F;
}

// ---- audio::ProgramAudioHost ----

audio::AudioPlayerControl* PlaybackEngine::previewPlayer() { return previewControl_.get(); }

audio::AudioPlayerControl* PlaybackEngine::programPlayer(audio::ProgramBuffer buffer)
{
    return slot(fromAudio(buffer)).control.get();
}

std::optional<audio::OnAirCueAudio> PlaybackEngine::programCue(audio::ProgramBuffer buffer)
{
    const auto& cue = slot(fromAudio(buffer)).cue;
    if (!cue)
        return std::nullopt;
    // Only the cue's volume and mute flag reach the audio engine; a missing cue yields nullopt.
    return audio::OnAirCueAudio{cue->volume, cue->isMuted};
}

audio::AudioEQProcessor* PlaybackEngine::programEQProcessor(audio::ProgramBuffer buffer)
{
    // Once the manager is gone there are no EQ processors to hand out.
    if (!manager_)
        return nullptr;
    return buffer == audio::ProgramBuffer::a ? manager_->programAEQProcessor().get()
                                             : manager_->programBEQProcessor().get();
}

audio::ProgramBuffer PlaybackEngine::activeBuffer()
{
    return activeBuffer_ == ActiveBuffer::a ? audio::ProgramBuffer::a : audio::ProgramBuffer::b;
}

bool PlaybackEngine::isProgramPlaying() { return manager_ && manager_->isProgramPlaying(); }

bool PlaybackEngine::isPreviewMuted() { return isPreviewMuted_; }

// ---- helpers ----

void PlaybackEngine::syncRenderer()
{
    // A no-op once the manager is gone or when no renderer service exists.
    if (manager_ && services_.renderer)
        services_.renderer->syncRenderState();
}

void PlaybackEngine::schedule(std::chrono::nanoseconds delay, QObject* context, std::function<void()> step)
{
    platform::StepScheduler* scheduler = services_.scheduler ? services_.scheduler : ownScheduler_.get();
    scheduler->schedule(delay, context, std::move(step));
}

PlaybackEngine::Player PlaybackEngine::makePlayer() const
{
    // Players come from the services' factory when one is set, otherwise from
    // MediaEnginePlayer::create.
    return services_.makePlayer ? services_.makePlayer() : media::MediaEnginePlayer::create();
}

PlaybackEngine::Player PlaybackEngine::makePreviewPlayer(const PlaylistItem& cue) const
{
    Player player = makePlayer();
    // An empty device UID counts as none, so the tone generator's current device is used instead.
    if (cue.audioDeviceUID && !cue.audioDeviceUID->isEmpty())
        player->audioOutputDeviceUniqueID = cue.audioDeviceUID;
    else if (services_.audio.toneGenerator)
        player->audioOutputDeviceUniqueID = services_.audio.toneGenerator->currentOutputDeviceUID();
    return player;
}

std::shared_ptr<audio::AudioEQProcessor> PlaybackEngine::makeEQProcessor(const PlaylistItem& cue,
                                                                         bool isProgramOutput) const
{
    auto processor = std::make_shared<audio::AudioEQProcessor>();
    processor->setIsProgramOutput(isProgramOutput);
    processor->setAudioRoutingMatrix(cue.audioRoutingMatrix);
    processor->setAudioChannelMatrix(cue.audioChannelMatrix);
    processor->updateBands(cue.resolvedParametricEQBands());
    if (manager_) {
        const audio::AudioEngine& audioEngine = manager_->audioEngine();
        // The limiter's enabled flag and threshold are read from the audio engine once, when the
        // processor is made.
        processor->setLimiter(audio::MasterAudioLimiter{audioEngine.isMasterLimiterEnabled(),
                                                        float(audioEngine.masterLimiterThresholdDB())});
    }
    return processor;
}

void PlaybackEngine::unload(const Player& player)
{
    // Preparing with no URL and no image sequence at time 0 unloads the player's media; a null
    // player is ignored.
    if (player)
        player->prepare(std::nullopt, std::nullopt, media::SampleTime{0, 1000});
}

double PlaybackEngine::hostTime() const
{
    if (services_.hostClock)
        return services_.hostClock();
    // Without a host clock, steady_clock seconds since its epoch are used; only differences
    // between readings carry meaning.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double PlaybackEngine::masterVolume() const
{
    // With no manager the master volume is 1.0, so cue volumes pass through unscaled.
    return manager_ ? double(manager_->audioEngine().masterVolume()) : 1.0;
}

QString PlaybackEngine::transitionType() const
{
    if (!services_.settings)
        return QString::fromLatin1(PlayoutSettings::kCutTransitionType);
    return services_.settings->transitionType();
}

double PlaybackEngine::transitionLength() const
{
    // A cut, or missing settings, gives 0; otherwise the configured duration is converted to
    // seconds, for example a dissolve whose duration converts to 1.0 returns 1.0.
    if (!services_.settings || transitionType() == QLatin1String(PlayoutSettings::kCutTransitionType))
        return 0.0;
    return documentSeconds(services_.settings->transitionDuration());
}

// ---- shutdown ----

void PlaybackEngine::stopAll()
{
    // Tasks, timers and observers are cancelled before the players are unloaded, so no queued step
    // or observer tick acts on a slot being emptied.
    delayTask_.reset();
    transitionTask_.reset();
    imagePreviewTimer_.reset();
    slot(ActiveBuffer::a).imageTimer.reset();
    slot(ActiveBuffer::b).imageTimer.reset();
    previewTimeObserver_.reset();
    slot(ActiveBuffer::a).timeObserver.reset();
    slot(ActiveBuffer::b).timeObserver.reset();
    slot(ActiveBuffer::a).endObserver.reset();
    slot(ActiveBuffer::b).endObserver.reset();
    specificOutputObservers_.clear();
    for (const ActiveBuffer buffer : {ActiveBuffer::a, ActiveBuffer::b}) {
        if (const Player player = slot(buffer).player) {
            // The rate is set to 0 before unloading so the player stops advancing before its media
            // is dropped.
            player->setRate(0.0F);
            unload(player);
        }
        // These setters emit their A/B signals, re-arm loops and resync the renderer with the slot
        // now empty.
        setProgramPlayer(buffer, nullptr);
        setCurrentProgramItem(buffer, std::nullopt);
        slot(buffer).awaitsStill = false;  // a still decoding now is not shown
        // The setters above synced while awaitsStill was still set; this sync follows its
        // clearing.
        syncRenderer();
    }
}

}  // namespace tv::playout
