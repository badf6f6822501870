// The switch between the program buffers (a cut, or a timed transition the
// master renderer mixes while a main-thread step waits for its end) and
// the emptying of a buffer afterwards.

#include "playout/PlaybackEngine.h"

#include "audio/AudioEQProcessor.h"
#include "audio/AudioEngine.h"
#include "media/MediaEnginePlayer.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutTime.h"
#include "playout/ProgramRenderer.h"

#include <algorithm>
#include <utility>

namespace tv::playout {

namespace {

// Image, wait and composition cues give the renderer no first player frame; performTransition
// passes this, unless the incoming slot awaits a still, as the last argument of beginTransition.
bool deliversNoFirstFrame(model::MediaType type)
{
    return type == model::MediaType::image || type == model::MediaType::wait ||
           type == model::MediaType::composition;
}

}  // namespace

// What one timed transition's waiting step knows.
struct PlaybackEngine::TransitionRun {
    double length = 0.0;     // D: the larger of the transition and the fade-in, seconds
    // With length, this gives the point transitionCheck measures elapsed time from.
    double startTime = 0.0;  // host seconds
    // Both defaults are overwritten by performTransition before the run is scheduled.
    ActiveBuffer outgoing = ActiveBuffer::a;
    ActiveBuffer incoming = ActiveBuffer::b;
};

void PlaybackEngine::performTransition(ActiveBuffer to, ActiveBuffer from, const PlaylistItem& cue,
                                       std::function<void()> startAction)
{
    const double d = transitionLength();
    const double f = documentSeconds(cue.fadeInDuration);
    // Drops the QObject an earlier transition's checks were scheduled against, before either path
    // sets up new state.
    transitionTask_.reset();

    if (d <= 0.0 && f <= 0.0) {
        // A cut is frame-exact: the picture on air stays until the incoming
        // player's first frame is in its slot, then both change in one
        // rendered frame. The state below changes now all the same.
        if (manager_ && services_.renderer && (slot(to).player || slot(to).awaitsStill))
            services_.renderer->holdPictureForCut(to);
        if (manager_ && services_.renderer)
            services_.renderer->completeTransition();
        setProgramOpacity(to, 1.0);
        setProgramOpacity(from, 0.0);
        setActiveBuffer(to);
        syncRenderer();
        if (const Player& outgoing = slot(from).player)
            outgoing->setRate(0.0F);
        stopBuffer(from);
        setIsTransitioning(false);
        if (startAction)
            startAction();
        return;
    }

    const auto& outgoingCue = slot(from).cue;
    // A fresh random id stands in when the outgoing buffer holds no cue, so transitionOut always
    // carries one.
    const QUuid outgoingID = outgoingCue ? outgoingCue->id : QUuid::createUuid();
    setBufferState(from, model::BufferPlaybackState::transitionOut(outgoingID));
    setIsTransitioning(true);
    setActiveBuffer(to);
    syncRenderer();
    if (manager_ && services_.renderer)
        services_.renderer->beginTransition(from, to, d, f, transitionType(), deliversNoFirstFrame(cue.mediaType) && !slot(to).awaitsStill);
    // Fade-in only: the outgoing buffer is not mixed out but stopped now.
    if (d <= 0.0) {
        if (const Player& outgoing = slot(from).player)
            outgoing->setRate(0.0F);
        stopBuffer(from);
    }
    // On both paths startAction runs after the active buffer has switched.
    if (startAction)
        startAction();

    auto run = std::make_shared<TransitionRun>();
    run->length = std::max(d, f);
    run->startTime = hostTime();
    run->outgoing = from;
    run->incoming = to;
    transitionTask_ = std::make_unique<QObject>();
    // The run is shared into the callback, so it outlives this call; the first check comes only
    // after the full length.
    schedule(delayOf(run->length), transitionTask_.get(), [this, run] { transitionCheck(run); });
}

// Completes when the renderer reports no active transition (or there is none), or once elapsed
// time reaches length plus the grace; otherwise polls again. Example: length 2.5 s started at host
// time 100.0, renderer still active at 102.5: polls repeat until 102.5 plus the grace.
void PlaybackEngine::transitionCheck(const std::shared_ptr<TransitionRun>& run)
{
    // Without a manager nothing is completed or rescheduled.
    if (!manager_)
        return;
    const bool active = services_.renderer && services_.renderer->isTransitionActive();
    if (!active || hostTime() - run->startTime >= run->length + kTransitionCompletionGrace) {
        completeTransition(*run);
        return;
    }
    schedule(kTransitionPollInterval, transitionTask_.get(), [this, run] { transitionCheck(run); });
}

void PlaybackEngine::completeTransition(const TransitionRun& run)
{
    if (services_.renderer)
        services_.renderer->completeTransition();
    setProgramOpacity(run.outgoing, 0.0);
    setProgramOpacity(run.incoming, 1.0);
    if (const Player& outgoing = slot(run.outgoing).player)
        outgoing->setRate(0.0F);
    stopBuffer(run.outgoing);
    setIsTransitioning(false);
    transitionTask_.reset();
}

// Each stop also empties every single-output player, unloading them, whichever buffer is stopped.
void PlaybackEngine::stopBuffer(ActiveBuffer buffer)
{
    ++transportCommands_;
    cancelImageProgramTimer(buffer);
    emptySingleOutputs(true);

    BufferSlot& s = slot(buffer);
    s.endObserver.reset();
    // Kept in a local before setProgramPlayer clears the slot, so it can still be paused and
    // unloaded below.
    const Player noted = s.player;
    s.timeObserver.reset();
    setProgramPlayer(buffer, nullptr);
    setCurrentProgramItem(buffer, std::nullopt);
    setProgramOpacity(buffer, 0.0);
    setBufferState(buffer, model::BufferPlaybackState::idle());
    if (manager_) {
        const auto& processor =
            buffer == ActiveBuffer::a ? manager_->programAEQProcessor() : manager_->programBEQProcessor();
        if (processor)
            processor->setIsProgramOutput(false);
    }
    if (noted) {
        noted->setRate(0.0F);
        unload(noted);
    }
    // Each stop gives the slot a new generation, which is handed to clearProgramFrame.
    ++s.generation;
    s.awaitsStill = false;
    if (manager_) {
        if (services_.renderer)
            services_.renderer->clearProgramFrame(buffer, s.generation);
        manager_->audioEngine().applyPreviewMute();
    }
}

// With unloadPlayers every player is paused and unloaded; without, only players running above rate
// 0 are paused. The maps are cleared and both signals emitted in either case, even when they were
// empty.
void PlaybackEngine::emptySingleOutputs(bool unloadPlayers)
{
    for (const auto& [index, player] : playersByOutput_) {
        if (!player)
            continue;
        if (unloadPlayers || player->rate() > 0.0F)
            player->setRate(0.0F);
        if (unloadPlayers)
            unload(player);
    }
    playersByOutput_.clear();
    activeItemsByOutput_.clear();
    Q_EMIT playersByOutputChanged();
    Q_EMIT activeItemsByOutputChanged();
}

}  // namespace tv::playout
