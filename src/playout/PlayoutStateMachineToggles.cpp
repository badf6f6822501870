// The show-wide commands beside GO and END ALL: stopping one cue, freeze,
// the program and preview mutes, blackout, fade to black and auto-play.
// External control and the transport controls call them on the main
// thread; each does nothing once the hub is gone.

#include "playout/PlayoutStateMachine.h"

#include "audio/AudioEngine.h"
#include "media/MediaEnginePlayer.h"
#include "model/ActiveBuffer.h"
#include "model/CompositionTimeline.h"
#include "model/PlaybackTimeTracker.h"
#include "playout/CompositionPlayback.h"
#include "playout/CueSelection.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutSettings.h"

namespace tv::playout {

void PlayoutStateMachine::stopCue(const model::PlaylistItem& cue)
{
    if (!manager_)
        return;
    PlaylistManager& manager = *manager_;
    PlaybackEngine& engine = manager.playbackEngine();
    if (const auto& selected = manager.selectedItem(); selected && selected->id == cue.id) {
        if (cue.mediaType == model::MediaType::image) {
            engine.setIsPreviewPlaying(false);
            engine.cancelImagePreviewTimer();
        } else {
            if (const auto& player = engine.previewMediaPlayer())
                player->setRate(0.0F);
            engine.setIsPreviewPlaying(false);
        }
    }
    for (const model::ActiveBuffer buffer : {model::ActiveBuffer::a, model::ActiveBuffer::b}) {
        const auto& onBuffer = engine.currentProgramItem(buffer);
        if (!onBuffer || onBuffer->id != cue.id)
            continue;
        engine.cancelImageProgramTimer(buffer);
        if (const auto& player = engine.programMediaPlayer(buffer))
            player->setRate(0.0F);
        engine.stopBuffer(buffer);
    }
    if (!engine.currentProgramItem(model::ActiveBuffer::a) && !engine.currentProgramItem(model::ActiveBuffer::b)) {
        manager.timeTracker().setProgramTime(0.0);
        engine.setProgramDuration(0.0);
    }
}

void PlayoutStateMachine::toggleFreeze()
{
    if (!manager_)
        return;
    PlaylistManager& manager = *manager_;
    PlaybackEngine& engine = manager.playbackEngine();
    CompositionPlayback* composition = manager.services().compositionPlayback;
    engine.setIsFrozen(!engine.isFrozen());
    const auto onAir = manager.activeProgramItem();
    const bool isComposition = onAir && onAir->mediaType == model::MediaType::composition;
    if (engine.isFrozen()) {
        for (const model::ActiveBuffer buffer : {model::ActiveBuffer::a, model::ActiveBuffer::b}) {
            if (const auto& player = engine.programMediaPlayer(buffer))
                player->setRate(0.0F);
        }
        engine.setSingleOutputRates(0.0F);
        if (isComposition && composition)
            composition->pauseAll();
    } else {
        // The rate of the on-air buffer's cue also restarts the single-output
        // players, a composition on air included: frozen with the program,
        // they would otherwise stay paused until a GO ends them.
        const auto& buffered = engine.currentProgramItem(engine.activeBufferSide());
        const float rate = buffered ? float(buffered->playbackSpeed) : 1.0F;
        if (isComposition && onAir->compositionTimeline) {
            if (composition)
                composition->previewSeek(*onAir->compositionTimeline, true, manager.timeTracker().programTime());
        } else if (const auto& player = engine.programMediaPlayer(engine.activeBufferSide())) {
            player->setRate(rate);
        }
        engine.setSingleOutputRates(rate);
    }
    manager.audioEngine().applyPreviewMute();
}

void PlayoutStateMachine::toggleMute()
{
    if (!manager_)
        return;
    PlaybackEngine& engine = manager_->playbackEngine();
    engine.setIsMuted(!engine.isMuted());
    // Single-output players keep their flag; a new one takes the engine's.
    for (const model::ActiveBuffer buffer : {model::ActiveBuffer::a, model::ActiveBuffer::b}) {
        if (const auto& player = engine.programMediaPlayer(buffer))
            player->setMuted(engine.isMuted());
    }
}

void PlayoutStateMachine::togglePreviewMute()
{
    if (!manager_)
        return;
    PlaylistManager& manager = *manager_;
    // While a program plays the preview is muted anyway and the switch locked.
    if (manager.isProgramPlaying())
        return;
    PlaybackEngine& engine = manager.playbackEngine();
    engine.setIsPreviewMuted(!engine.isPreviewMutedFlag());
    manager.audioEngine().applyPreviewMute();
}

void PlayoutStateMachine::toggleBlackout() { applyOutputBlanking(Blanking::blackout); }

void PlayoutStateMachine::toggleFadeToBlack() { applyOutputBlanking(Blanking::fadeToBlack); }

void PlayoutStateMachine::applyOutputBlanking(Blanking which)
{
    if (!manager_)
        return;
    // The engine's setters resynchronise the master renderer's state once.
    PlaybackEngine& engine = manager_->playbackEngine();
    if (which == Blanking::blackout)
        engine.setIsBlackout(!engine.isBlackout());
    else
        engine.setIsFTB(!engine.isFTB());
}

void PlayoutStateMachine::toggleAutoPlay()
{
    if (!manager_)
        return;
    PlaylistManager& manager = *manager_;
    PlaybackEngine& engine = manager.playbackEngine();
    engine.setIsAutoPlay(!engine.isAutoPlay());
    if (!engine.isAutoPlay() || manager.isProgramPlaying())
        return;
    PlayoutSettings* settings = manager.services().settings;
    const bool firesImmediately = settings && settings->defaultAutoPlayFiresImmediately();
    if (manager.selectedItem()) {
        if (firesImmediately)
            engine.take();
        return;
    }
    if (manager.items().empty())
        return;
    if (firesImmediately) {
        autoFollowFirst(std::nullopt);
        return;
    }
    const auto start = groupStartIndex(std::nullopt);
    if (!start)
        return;
    if (CueSelection* selection = manager.services().cueSelection)
        selection->selectItem(manager.items()[size_t(*start)]);
}

}  // namespace tv::playout
