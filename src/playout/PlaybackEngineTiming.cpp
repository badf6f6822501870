// Cue timing and cue end: the preview and program playheads, fades, the
// end fire point, and what an ending cue does (loop, follow on, hold, stop).

#include "playout/PlaybackEngine.h"

#include "audio/AudioEngine.h"
#include "media/MediaEnginePlayer.h"
#include "model/CompositionTimeline.h"
#include "model/PlaybackTimeTracker.h"
#include "playout/CompositionPlayback.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutSettings.h"
#include "playout/PlayoutStateMachine.h"
#include "playout/PlayoutTime.h"
#include "playout/ProgramPlayerControl.h"

#include <algorithm>
#include <utility>

namespace tv::playout {

namespace {

// 50/1000 of a second, so observers tick about 20 times per second.
constexpr media::SampleTime kObserverInterval{50, 1000};

// True when the cue chains to another at its end. followOn checks these fields in the same order,
// with the jump target first.
bool followsOn(const model::PlaylistItem& cue)
{
    return cue.jumpTargetID.has_value() || cue.isLinked || cue.isLinkedUp || cue.isLinkedToFirst;
}

// E of a cue played by a player: its out point, else its duration, else 0.
double playerEnd(const model::PlaylistItem& cue)
{
    // A result of 0 means no end is known, and callers skip end handling when the end is not above
    // 0.
    return documentSeconds(cue.outPoint.value_or(cue.duration.value_or(0.0)));
}

}  // namespace

// Prefers the cue now held in the buffer's slot. Otherwise it looks up, by id, the copy captured
// when the observer or timer was set up, and returns nullopt without a manager.
std::optional<model::PlaylistItem> PlaybackEngine::cueFor(ActiveBuffer buffer, const PlaylistItem& copied) const
{
    if (const auto& cue = slot(buffer).cue)
        return cue;
    if (manager_)
        return manager_->itemWithID(copied.id);
    return std::nullopt;
}

// When the cue follows on or auto-play is on, the end fires one transition length early so the
// transition overlaps the cue's tail, but never before the in point. For example, end 30,
// transition 2 and in point 5 give 28, while end 6 with the same values gives 5.
double PlaybackEngine::endFirePoint(const PlaylistItem& cue, double end) const
{
    if (!manager_)
        return end;
    const bool follows = followsOn(cue) || isAutoPlay_;
    const double d = transitionLength();
    if (d <= 0.0 || !follows)
        return end;
    return std::max(end - d, documentSeconds(cue.inPoint));
}

// Writes through the slot's program player control. If the slot has no control, nothing is
// changed.
void PlaybackEngine::setVolumes(ActiveBuffer buffer, double volume)
{
    if (ProgramPlayerControl* control = slot(buffer).control.get())
        control->setVolume(float(volume));
}

// ---- preview ----

void PlaybackEngine::observePreviewTime(const Player& player, const PlaylistItem& cue)
{
    // The old observer is dropped first, so only one preview observer runs at a time.
    previewTimeObserver_.reset();
    previewCue_ = cue;
    std::weak_ptr<media::MediaEnginePlayer> weakPlayer = player;
    QPointer<PlaybackEngine> self(this);
    const QUuid token =
        player->addPeriodicTimeObserver(kObserverInterval, [self, weakPlayer, cue](media::SampleTime time) {
            if (self)
                self->previewObserverTick(cue, weakPlayer, time.seconds());
        });
    // Removing the observer needs the player, so if the player is already gone there is nothing to
    // remove.
    previewTimeObserver_ = Subscription([weakPlayer, token] {
        if (const auto p = weakPlayer.lock())
            p->removeTimeObserver(token);
    });
}

void PlaybackEngine::previewObserverTick(const PlaylistItem& cue, const std::weak_ptr<media::MediaEnginePlayer>& weak,
                                         double t)
{
    const Player player = weak.lock();
    if (!player)
        return;
    if (manager_)
        manager_->timeTracker().setPreviewTime(t);
    const double end = playerEnd(cue);
    // When the preview reaches the end, a playing preview loops back to the in point at the cue's
    // speed. A paused one is held at the end instead.
    if (end > 0.0 && t >= end) {
        if (isPreviewPlaying_) {
            player->seek(mediaTimeOf(cue.inPoint));
            player->setRate(float(cue.playbackSpeed));
        } else {
            player->seek(mediaTimeOf(end));
        }
    }
    if (manager_)
        manager_->audioEngine().applyPreviewMute();
}

void PlaybackEngine::startImagePreviewTimer()
{
    // The QObject serves as the timer's context. Resetting or replacing it ends the chain, because
    // the scheduled lambda re-arms only while context is alive.
    imagePreviewTimer_ = std::make_unique<QObject>();
    armImagePreviewTimer();
}

void PlaybackEngine::cancelImagePreviewTimer() { imagePreviewTimer_.reset(); }

void PlaybackEngine::armImagePreviewTimer()
{
    QPointer<QObject> context = imagePreviewTimer_.get();
    // Re-arms itself after each tick, so the playhead keeps advancing until imagePreviewTimer_ is
    // reset.
    schedule(delayOf(kPlayheadInterval), context, [this, context] {
        imagePreviewTick();
        if (context)
            armImagePreviewTimer();
    });
}

void PlaybackEngine::imagePreviewTick()
{
    if (!manager_)
        return;
    const auto& selected = manager_->selectedItem();
    // Only image, wait and composition items are timed here; items played by a player are timed by
    // observePreviewTime.
    if (!selected || (selected->mediaType != model::MediaType::image && selected->mediaType != model::MediaType::wait &&
                      selected->mediaType != model::MediaType::composition))
        return;
    const double end = documentSeconds(selected->outPoint.value_or(selected->duration.value_or(kDefaultStillEnd)));
    model::PlaybackTimeTracker& tracker = manager_->timeTracker();
    const double next = tracker.previewTime() + kPlayheadInterval;
    // Advances the preview playhead one interval and wraps to the in point once it reaches the end
    // (out point, else duration, else kDefaultStillEnd).
    tracker.setPreviewTime(next >= end ? documentSeconds(selected->inPoint) : next);
}

// ---- program, with a player ----

void PlaybackEngine::observeProgram(const Player& player, const PlaylistItem& cue, ActiveBuffer buffer)
{
    // Marks the buffer playing, then replaces both its end connection and its time observer with
    // ones for this player and cue.
    setBufferState(buffer, model::BufferPlaybackState::playing(cue.id));
    BufferSlot& s = slot(buffer);
    s.endObserver.reset();
    const QMetaObject::Connection ended = connect(
        player.get(), &media::MediaEnginePlayer::didPlayToEndTime, this,
        [this, buffer](media::MediaEnginePlayer*) { handleProgramEnd(buffer); }, Qt::QueuedConnection);
    s.endObserver = Subscription([ended] { QObject::disconnect(ended); });

    s.timeObserver.reset();
    // Cleared so a new cue does not inherit the previous cue's pending restore of its fade level.
    s.fadeLevelWritten = false;
    std::weak_ptr<media::MediaEnginePlayer> weakPlayer = player;
    QPointer<PlaybackEngine> self(this);
    const QUuid token =
        player->addPeriodicTimeObserver(kObserverInterval, [self, weakPlayer, buffer, cue](media::SampleTime time) {
            if (self && weakPlayer.lock())
                self->programObserverTick(buffer, cue, time.seconds());
        });
    s.timeObserver = Subscription([weakPlayer, token] {
        if (const auto p = weakPlayer.lock())
            p->removeTimeObserver(token);
    });
}

// Runs on each observer tick. It drives the program clock for the active buffer, applies fades,
// restores the cue's level after a fade, and fires the end once the fire point is reached.
void PlaybackEngine::programObserverTick(ActiveBuffer buffer, const PlaylistItem& copied, double t)
{
    BufferSlot& s = slot(buffer);
    // A buffer that is transitioning out is left alone, so its level and end are not touched.
    if (s.state.kind == model::BufferPlaybackState::Kind::transitionOut)
        return;
    const auto cue = cueFor(buffer, copied);
    if (!cue)
        return;
    // Only the active buffer moves the program time and duration; the other buffer still gets
    // fades and end checks below.
    if (buffer == activeBuffer_ && manager_) {
        manager_->timeTracker().setProgramTime(t);
        syncRenderer();
        const double duration = cue->duration.value_or(0.0);
        if (programDuration_ != duration)
            setProgramDuration(duration);
    }

    // Transition settings and auto-play move the fire point without a
    // notice of their own.
    armPlayerLoops();
    const double end = playerEnd(*cue);
    // For example, volume 50 with master 0.8 gives a gain of 0.4.
    const double gain = (cue->isMuted ? 0.0 : cue->volume / 100.0) * masterVolume();
    const double fadeOut = documentSeconds(cue->fadeOutDuration);
    const double fadeIn = documentSeconds(cue->fadeInDuration);
    const double inPoint = documentSeconds(cue->inPoint);
    // Fades scale linearly within their windows. For example, end 30, fade-out 3 and t 28.5 give
    // 1.5/3, which is half the gain. If a fade-in and a fade-out window overlap, the fade-in is
    // written second and wins.
    const bool inFadeOut = fadeOut > 0.0 && end - t > 0.0 && end - t <= fadeOut;
    const bool inFadeIn = fadeIn > 0.0 && t - inPoint > 0.0 && t - inPoint <= fadeIn;
    if (inFadeOut)
        setVolumes(buffer, (end - t) / fadeOut * gain);
    if (inFadeIn)
        setVolumes(buffer, (t - inPoint) / fadeIn * gain);
    if (inFadeOut || inFadeIn) {
        s.fadeLevelWritten = true;
    } else if (s.fadeLevelWritten && restoresCueLevel(buffer, *cue, t, end)) {
        // Fades write levels only inside their windows: back in the cue's
        // body (after a loop, or when the fade-in's last tick fell short)
        // the cue's own level returns.
        setVolumes(buffer, gain);
        s.fadeLevelWritten = false;
    }

    if (end > 0.0 && t >= endFirePoint(*cue, end))
        handleProgramEnd(buffer);
    if (manager_)
        manager_->audioEngine().applyPreviewMute();
}

// The cue's level is put back only while the buffer is still playing this cue, no transition is
// running, the end has not been reached, the fade-in window is over, and neither an end-all nor an
// audio engine volume fade owns the level.
bool PlaybackEngine::restoresCueLevel(ActiveBuffer buffer, const PlaylistItem& cue, double t, double end) const
{
    const BufferSlot& s = slot(buffer);
    if (!s.state.isPlaying(cue.id) || isTransitioning_ || !manager_)
        return false;
    if (end > 0.0 && t >= end)
        return false;
    const double inPoint = documentSeconds(cue.inPoint);
    if (t - inPoint <= documentSeconds(cue.fadeInDuration) && documentSeconds(cue.fadeInDuration) > 0.0)
        return false;
    return !manager_->playoutStateMachine().isEndingAll() && !manager_->audioEngine().isVolumeFadeRunning();
}

// Only acts on the active buffer while it plays its cue. Setting the state to ended straight away
// makes a second call from the other trigger (end notice or observer tick) return early.
void PlaybackEngine::handleProgramEnd(ActiveBuffer buffer)
{
    if (!manager_ || buffer != activeBuffer_)
        return;
    BufferSlot& s = slot(buffer);
    if (!s.player || !s.cue || !s.state.isPlaying(s.cue->id))
        return;
    // The cue and player are copied because setBufferState, followOn and stopBuffer may change the
    // slot.
    const PlaylistItem cue = *s.cue;
    const Player player = s.player;
    ++transportCommands_;
    setBufferState(buffer, model::BufferPlaybackState::ended(cue.id));

    // For a looping cue, once the seek back to the in point completes, the buffer is marked
    // playing again only if the same cue is still in the slot. The player resumes at the cue's
    // speed unless the engine is frozen.
    if (cue.isLooping) {
        std::weak_ptr<media::MediaEnginePlayer> weakPlayer = player;
        QPointer<PlaybackEngine> self(this);
        player->seek(mediaTimeOf(cue.inPoint), [self, weakPlayer, buffer, id = cue.id,
                                                speed = cue.playbackSpeed](bool) {
            if (!self)
                return;
            const auto& current = self->slot(buffer).cue;
            if (current && current->id == id)
                self->setBufferState(buffer, model::BufferPlaybackState::playing(id));
            if (!self->isFrozen_) {
                if (const auto p = weakPlayer.lock())
                    p->setRate(float(speed));
            }
        });
        return;
    }

    // With no transition the ending player pauses before the next cue takes over. With a
    // transition it keeps running through the transition.
    const bool pauses = transitionLength() <= 0.0;
    if (followsOn(cue) || isAutoPlay_) {
        if (pauses)
            player->setRate(0.0F);
        followOn(cue, buffer);
        return;
    }
    // Without follow-on, the player pauses. holdLastFrame leaves the last frame showing; otherwise
    // the buffer is stopped and the program time and duration are reset to 0.
    player->setRate(0.0F);
    if (cue.holdLastFrame)
        return;
    stopBuffer(buffer);
    if (buffer == activeBuffer_) {
        manager_->timeTracker().setProgramTime(0.0);
        setProgramDuration(0.0);
    }
}

// Only the active buffer's looping cue gets a loop, and only when the engine is not frozen. Every
// other buffer's player gets nullopt.
void PlaybackEngine::armPlayerLoops()
{
    for (const ActiveBuffer buffer : {ActiveBuffer::a, ActiveBuffer::b}) {
        const BufferSlot& s = slot(buffer);
        if (!s.player)
            continue;
        std::optional<media::MediaEnginePlayer::Loop> loop;
        if (s.cue && s.cue->isLooping && !isFrozen_ && buffer == activeBuffer_) {
            // Where the observer would loop it: the fire point of its end,
            // else (no end known) where the file's video ends.
            const double end = playerEnd(*s.cue);
            // The loop end stays nullopt when the cue has no known end.
            loop = media::MediaEnginePlayer::Loop{mediaTimeOf(s.cue->inPoint), std::nullopt};
            if (end > 0.0)
                loop->end = endFirePoint(*s.cue, end);
        }
        s.player->setLoop(loop);
    }
}

// The order sets precedence: jump target, then linked next, then previous, then first, then
// auto-play. Auto-play wraps to the first item when the ending cue is the last one; for example,
// with five items, ending the fifth goes to the first.
void PlaybackEngine::followOn(const PlaylistItem& cue, ActiveBuffer)
{
    if (!manager_)
        return;
    PlayoutStateMachine& stateMachine = manager_->playoutStateMachine();
    if (cue.jumpTargetID) {
        stateMachine.autoFollowJump(*cue.jumpTargetID);
    } else if (cue.isLinked) {
        stateMachine.autoFollowNext();
    } else if (cue.isLinkedUp) {
        stateMachine.autoFollowPrevious();
    } else if (cue.isLinkedToFirst) {
        stateMachine.autoFollowFirst(cue);
    } else if (isAutoPlay_) {
        const auto& items = manager_->items();
        if (!items.empty() && items.back().id == cue.id)
            stateMachine.autoFollowFirst(cue);
        else
            stateMachine.autoFollowNext();
    }
}

// ---- program, still, wait and composition cues ----

void PlaybackEngine::startImageProgramTimer(ActiveBuffer buffer, const PlaylistItem& cue)
{
    // Still, wait and composition cues have no player, so a rearming timer advances the program
    // playhead instead.
    setBufferState(buffer, model::BufferPlaybackState::playing(cue.id));
    slot(buffer).imageTimer = std::make_unique<QObject>();
    armImageProgramTimer(buffer, cue);
}

void PlaybackEngine::armImageProgramTimer(ActiveBuffer buffer, const PlaylistItem& cue)
{
    QPointer<QObject> context = slot(buffer).imageTimer.get();
    schedule(delayOf(kPlayheadInterval), context, [this, context, buffer, cue] {
        imageProgramTick(buffer, cue);
        if (context)
            armImageProgramTimer(buffer, cue);
    });
}

// Resetting the context object stops the chain, because the pending callback will not re-arm.
void PlaybackEngine::cancelImageProgramTimer(ActiveBuffer buffer) { slot(buffer).imageTimer.reset(); }

// Drives the program playhead for cues without a player. It returns without advancing while the
// engine is frozen, the buffer is transitioning out, or the buffer is not active.
void PlaybackEngine::imageProgramTick(ActiveBuffer buffer, const PlaylistItem& copied)
{
    if (!manager_ || isFrozen_ || slot(buffer).state.kind == model::BufferPlaybackState::Kind::transitionOut)
        return;
    const auto cue = cueFor(buffer, copied);
    if (!cue || buffer != activeBuffer_)
        return;
    PlaylistManager& manager = *manager_;
    model::PlaybackTimeTracker& tracker = manager.timeTracker();
    const auto& timeline = cue->compositionTimeline;
    const bool isComposition = cue->mediaType == model::MediaType::composition;
    // The end is the out point, else the composition timeline's duration, else the cue's duration,
    // else kDefaultStillEnd.
    double end = kDefaultStillEnd;
    if (cue->outPoint)
        end = *cue->outPoint;
    else if (isComposition && timeline)
        end = timeline->duration();
    else if (cue->duration)
        end = *cue->duration;
    end = documentSeconds(end);
    const double fire = endFirePoint(*cue, end);
    const double next = tracker.programTime() + kPlayheadInterval;
    CompositionPlayback* composition = services_.compositionPlayback;

    // The end is handled on the tick where the next step would reach the fire point, so the
    // playhead never steps past it. For example, fire point 10 and program time 9.97 trigger now
    // if the interval takes it to 10 or beyond.
    if (fire <= next) {
        // Looping rewinds both the program time and, for a composition, its timeline to the in
        // point. The timer keeps running.
        if (cue->isLooping) {
            tracker.setProgramTime(documentSeconds(cue->inPoint));
            if (isComposition && timeline && composition)
                composition->previewSeek(*timeline, true, documentSeconds(cue->inPoint));
        } else if (followsOn(*cue) || isAutoPlay_) {
            cancelImageProgramTimer(buffer);
            followOn(*cue, buffer);
        } else if (cue->holdLastFrame) {
            if (isComposition && composition)
                composition->pauseAll();
        } else {
            cancelImageProgramTimer(buffer);
            stopBuffer(buffer);
            tracker.setProgramTime(0.0);
            setProgramDuration(0.0);
            if (isComposition && composition)
                composition->stopAll();
        }
        return;
    }
    // Below the fire point, the playhead advances one interval and a composition is synced to the
    // new time.
    tracker.setProgramTime(next);
    if (isComposition && timeline) {
        setProgramDuration(timeline->duration());
        if (composition)
            composition->syncToTime(*timeline, next);
    } else {
        setProgramDuration(cue->duration.value_or(kDefaultStillEnd));
    }
}

}  // namespace tv::playout
