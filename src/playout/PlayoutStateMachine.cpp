/*
 * Runs the preview, the cue finders, the advance after GO, auto-follow and END ALL on the hub's
 * PlaybackEngine, time tracker and services, which hold the state; this code reads and writes it
 * there. Loading a preview tears the old player down before it builds the new one. Each
 * auto-follow step looks for a target index, then either selects that cue and takes it, or stops
 * the on-air buffer and zeroes the program clock. END ALL starts a fade on both buffers and
 * records what they hold. A clean-up step scheduled for later stops only the buffers that still
 * hold that, and a generation counter voids an older step after a cancel or a newer END ALL.
 */
#include "playout/PlayoutStateMachine.h"

#include "audio/AudioEngine.h"
#include "media/MediaEnginePlayer.h"
#include "model/PlaybackTimeTracker.h"
#include "platform/StepScheduler.h"
#include "playout/CompositionPlayback.h"
#include "playout/CueSelection.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutTime.h"
#include "playout/StageSyncLink.h"

#include <QUrl>

#include <algorithm>
#include <utility>

namespace tv::playout {

namespace {

// Group rows only mark where a group begins (see groupStartIndex); every other media type counts
// as playable for the finders.
bool isPlayable(const model::PlaylistItem& item) { return item.mediaType != model::MediaType::group; }

// Reduces a cue to its id so END ALL can compare buffer contents by identity; an empty cue gives
// nullopt.
std::optional<QUuid> idOf(const std::optional<model::PlaylistItem>& cue)
{
    return cue ? std::optional<QUuid>(cue->id) : std::nullopt;
}

}  // namespace

// What END ALL's clean-up may stop: the buffers as they were when it began.
struct PlayoutStateMachine::EndAllCapture {
    // The value of endAllGeneration_ when END ALL began; finishEndAll drops the step once a cancel
    // or a newer END ALL has moved the counter on.
    std::int64_t generation = 0;
    // Held by these shared_ptrs until the step runs, and compared by pointer with each buffer's
    // current player.
    std::shared_ptr<media::MediaEnginePlayer> playerA;
    std::shared_ptr<media::MediaEnginePlayer> playerB;
    // Cue ids per buffer: a buffer that kept its player but took a different cue is left playing.
    std::optional<QUuid> cueA;
    std::optional<QUuid> cueB;
};

// manager_ is a QPointer, so it becomes null when the hub is destroyed; that is what the early
// returns below test.
PlayoutStateMachine::PlayoutStateMachine(PlaylistManager& manager) : manager_(&manager) {}

PlayoutStateMachine::~PlayoutStateMachine() = default;

// ---- preview ----

void PlayoutStateMachine::tearDownPreviewPlayer()
{
    // Order matters: the picture is noted and the time observer cancelled while the old player is
    // still attached. Then the old player is emptied by preparing it with no URL at time 0, and
    // only then is it detached along with the preview EQ processor.
    PlaybackEngine& engine = manager_->playbackEngine();
    const auto old = engine.previewMediaPlayer();
    engine.notePreviewPicture();
    engine.cancelPreviewTimeObserver();
    if (old)
        old->prepare(std::nullopt, std::nullopt, media::SampleTime{0, 1000});
    engine.setPreviewPlayer(nullptr);
    manager_->setPreviewEQProcessor(nullptr);
}

void PlayoutStateMachine::loadCue(const model::PlaylistItem& cue)
{
    if (!manager_)
        return;
    PlaylistManager& manager = *manager_;
    PlaybackEngine& engine = manager.playbackEngine();
    // The selection is set before anything can return early, so a cue that turns out unreachable
    // is still selected, with an empty preview.
    manager.setSelectedItem(cue);
    engine.cancelImagePreviewTimer();
    if (const auto& player = engine.previewMediaPlayer())
        player->setRate(0.0F);
    engine.setIsPreviewPlaying(false);
    tearDownPreviewPlayer();

    if (!engine.checkMediaReachable(cue))
        return;
    model::PlaybackTimeTracker& tracker = manager.timeTracker();
    // Stills get no player: the duration falls back to kDefaultImageDuration, and playPreview
    // drives them with a timer instead of a rate.
    if (cue.mediaType == model::MediaType::image) {
        engine.setPreviewPlayer(nullptr);
        engine.setPreviewDuration(cue.duration.value_or(PlaybackEngine::kDefaultImageDuration));
        tracker.setPreviewTime(cue.inPoint);
        return;
    }
    auto player = engine.makePreviewPlayer(cue);
    const auto processor = engine.makeEQProcessor(cue, false);
    player->setEqProcessor(processor);
    manager.setPreviewEQProcessor(processor);
    player->allowsExternalPlayback = false;
    // Muted while the preview mute is on or a program plays, so the preview stays silent under
    // program audio.
    player->setMuted(engine.isPreviewMutedFlag() || manager.isProgramPlaying());
    engine.setPreviewPlayer(player);
    // A missing duration is 0 for media cues, unlike stills.
    engine.setPreviewDuration(cue.duration.value_or(0.0));
    tracker.setPreviewTime(cue.inPoint);
    // Players open local files only. A cue kind without one (wait, group,
    // live inputs, generators) leaves its player empty rather than failing
    // with a decode error on every selection; an empty player never ends.
    const std::optional<QUrl> url = cue.url.isLocalFile() ? std::optional<QUrl>(cue.url) : std::nullopt;
    // mediaTimeOf clamps the in point to 0..one day and rounds to milliseconds, e.g. inPoint 2.5
    // prepares at 2500/1000.
    player->prepare(url, cue.imageSequenceDescriptor, mediaTimeOf(cue.inPoint));
    engine.observePreviewTime(player, cue);
}

void PlayoutStateMachine::playPreview()
{
    if (!manager_)
        return;
    PlaylistManager& manager = *manager_;
    PlaybackEngine& engine = manager.playbackEngine();
    const auto& selected = manager.selectedItem();
    // Stills play by starting the image preview timer rather than setting a rate.
    if (selected && selected->mediaType == model::MediaType::image) {
        engine.setIsPreviewPlaying(true);
        engine.startImagePreviewTimer();
        return;
    }
    if (const auto& player = engine.previewMediaPlayer()) {
        // Mute is worked out again here because a program may have started since loadCue.
        player->setMuted(engine.isPreviewMutedFlag() || manager.isProgramPlaying());
        // The cue's playbackSpeed, or 1 with nothing selected; isPreviewPlaying becomes true even
        // when there is no player.
        player->setRate(selected ? float(selected->playbackSpeed) : 1.0F);
    }
    engine.setIsPreviewPlaying(true);
}

void PlayoutStateMachine::pausePreview()
{
    if (!manager_)
        return;
    PlaybackEngine& engine = manager_->playbackEngine();
    const auto& selected = manager_->selectedItem();
    if (selected && selected->mediaType == model::MediaType::image) {
        engine.setIsPreviewPlaying(false);
        engine.cancelImagePreviewTimer();
        return;
    }
    // Rate 0 pauses without unloading; only loadCue or clearPreview tears the player down.
    if (const auto& player = engine.previewMediaPlayer())
        player->setRate(0.0F);
    engine.setIsPreviewPlaying(false);
}

void PlayoutStateMachine::clearPreview()
{
    if (!manager_)
        return;
    PlaylistManager& manager = *manager_;
    PlaybackEngine& engine = manager.playbackEngine();
    engine.cancelImagePreviewTimer();
    if (const auto& player = engine.previewMediaPlayer())
        player->setRate(0.0F);
    engine.setIsPreviewPlaying(false);
    tearDownPreviewPlayer();
    // Unlike loadCue, this also drops the selection and zeroes the preview time and duration.
    manager.setSelectedItem(std::nullopt);
    manager.timeTracker().setPreviewTime(0.0);
    engine.setPreviewDuration(0.0);
}

// ---- finders ----

std::optional<qsizetype> PlayoutStateMachine::nextPlayableIndex(qsizetype after) const
{
    if (!manager_)
        return std::nullopt;
    const auto& items = manager_->items();
    // Starts at after+1, clamped to 0 so any negative value scans from the top; e.g. [group,
    // video, group, image] with after 1 skips index 2 and gives 3.
    for (qsizetype i = std::max<qsizetype>(after + 1, 0); i < qsizetype(items.size()); ++i) {
        if (isPlayable(items[size_t(i)]))
            return i;
    }
    return std::nullopt;
}

std::optional<qsizetype> PlayoutStateMachine::previousPlayableIndex(qsizetype before) const
{
    if (!manager_)
        return std::nullopt;
    const auto& items = manager_->items();
    // Starts at before-1, clamped to the last index so an out-of-range value scans from the end;
    // nullopt when only groups come before.
    for (qsizetype i = std::min<qsizetype>(before - 1, qsizetype(items.size()) - 1); i >= 0; --i) {
        if (isPlayable(items[size_t(i)]))
            return i;
    }
    return std::nullopt;
}

std::optional<qsizetype> PlayoutStateMachine::groupStartIndex(const std::optional<model::PlaylistItem>& cue) const
{
    if (!manager_)
        return std::nullopt;
    const auto& items = manager_->items();
    if (items.empty())
        return std::nullopt;
    // The reference falls back from the given cue to the on-air item, then to the selection.
    std::optional<model::PlaylistItem> reference = cue;
    if (!reference)
        reference = manager_->activeProgramItem();
    if (!reference)
        reference = manager_->selectedItem();
    if (reference) {
        if (const auto k = manager_->indexOf(reference->id)) {
            // Walks back to the nearest group row above the reference and gives the first playable
            // after it. E.g. [video, group, video, video] with reference 3 gives 2. A group with
            // nothing playable after it, or no group above, falls through to the list's first
            // playable.
            for (qsizetype g = *k - 1; g >= 0; --g) {
                if (items[size_t(g)].mediaType == model::MediaType::group) {
                    if (const auto first = nextPlayableIndex(g))
                        return first;
                    break;
                }
            }
        }
    }
    return nextPlayableIndex(-1);
}

// ---- after GO, auto-follow ----

void PlayoutStateMachine::advanceAfterTake(const model::PlaylistItem& taken)
{
    if (!manager_)
        return;
    const auto& selected = manager_->selectedItem();
    // Advances only if the taken cue is still the selected one, so a selection the operator
    // changed in the meantime is kept; at the end of the list, or with no CueSelection, nothing
    // changes.
    if (!selected || selected->id != taken.id)
        return;
    const auto position = manager_->indexOf(taken.id);
    if (!position)
        return;
    const auto next = nextPlayableIndex(*position);
    if (!next)
        return;
    if (CueSelection* selection = manager_->services().cueSelection)
        selection->selectItem(manager_->items()[size_t(*next)]);
}

void PlayoutStateMachine::fire(qsizetype position)
{
    // Precondition: manager_ is set and position indexes items, as the callers' finder or indexOf
    // result ensures.
    PlaylistManager& manager = *manager_;
    const model::PlaylistItem target = manager.items()[size_t(position)];
    // The cue is selected through CueSelection before take(); without that service take() acts on
    // whatever is already selected.
    if (CueSelection* selection = manager.services().cueSelection)
        selection->selectItem(target);
    manager.playbackEngine().take();
}

void PlayoutStateMachine::stopOnAir()
{
    PlaylistManager& manager = *manager_;
    PlaybackEngine& engine = manager.playbackEngine();
    // Stops only the active buffer side, then zeroes the program clock and duration, so running
    // off the list's end stops playout.
    engine.stopBuffer(engine.activeBufferSide());
    manager.timeTracker().setProgramTime(0.0);
    engine.setProgramDuration(0.0);
}

void PlayoutStateMachine::autoFollowStep(bool forward)
{
    if (!manager_)
        return;
    const auto onAir = manager_->activeProgramItem();
    // With nothing on air, or an on-air cue no longer in the list, nothing happens, not even a
    // stop.
    if (!onAir)
        return;
    const auto position = manager_->indexOf(onAir->id);
    if (!position)
        return;
    // Forward from the last playable cue, or back from the first, finds nothing and stops the
    // on-air buffer.
    const auto target = forward ? nextPlayableIndex(*position) : previousPlayableIndex(*position);
    if (target)
        fire(*target);
    else
        stopOnAir();
}

void PlayoutStateMachine::autoFollowNext() { autoFollowStep(true); }

void PlayoutStateMachine::autoFollowPrevious() { autoFollowStep(false); }

void PlayoutStateMachine::autoFollowFirst(const std::optional<model::PlaylistItem>& finished)
{
    if (!manager_)
        return;
    // groupStartIndex gives nullopt only when no item is playable, which stops the on-air buffer.
    if (const auto target = groupStartIndex(finished))
        fire(*target);
    else
        stopOnAir();
}

void PlayoutStateMachine::autoFollowJump(const QUuid& targetID)
{
    if (!manager_)
        return;
    // A target id no longer in the list stops the on-air buffer.
    if (const auto target = manager_->indexOf(targetID))
        fire(*target);
    else
        stopOnAir();
}

// ---- END ALL ----

void PlayoutStateMachine::cancelEndAll()
{
    // Destroying the context object cancels the scheduled step, and the bump voids one already in
    // flight; isEndingAll is reset and signalled even if no END ALL was running.
    endAllTask_.reset();
    ++endAllGeneration_;
    setIsEndingAll(false);
}

void PlayoutStateMachine::endAll()
{
    if (!manager_)
        return;
    PlaylistManager& manager = *manager_;
    PlaybackEngine& engine = manager.playbackEngine();
    engine.countTransportCommand();
    // Auto-play goes off and the preview is cleared first; cancelEndAll then moves the generation,
    // e.g. from 4 to 5, before 5 is captured.
    engine.setIsAutoPlay(false);
    clearPreview();
    cancelEndAll();
    EndAllCapture capture;
    capture.generation = endAllGeneration_;
    setIsEndingAll(true);
    const PlayoutServices& services = manager.services();
    // Broadcast after isEndingAll is true, so the stage peers see the ending state.
    if (services.stageSync)
        services.stageSync->broadcastState();
    // Zero opacity on both buffers and the audio fade run for kEndAllAnimationDuration; the
    // players keep running until the clean-up step.
    engine.setProgramOpacity(model::ActiveBuffer::a, 0.0);
    engine.setProgramOpacity(model::ActiveBuffer::b, 0.0);
    manager.audioEngine().fadeOutProgram(kEndAllAnimationDuration);
    engine.cancelImageProgramTimer(model::ActiveBuffer::a);
    engine.cancelImageProgramTimer(model::ActiveBuffer::b);
    if (!manager.isCompositorMode() && services.compositionPlayback)
        services.compositionPlayback->stopAll();

    // Captured after the fade has begun: these are the only things the clean-up may stop.
    capture.playerA = engine.programMediaPlayer(model::ActiveBuffer::a);
    capture.playerB = engine.programMediaPlayer(model::ActiveBuffer::b);
    capture.cueA = idOf(engine.currentProgramItem(model::ActiveBuffer::a));
    capture.cueB = idOf(engine.currentProgramItem(model::ActiveBuffer::b));
    endAllTask_ = std::make_unique<QObject>();
    // Guards against the state machine being destroyed before the step runs.
    QPointer<PlayoutStateMachine> self(this);
    auto step = [self, capture = std::move(capture)] {
        if (self)
            self->finishEndAll(capture);
    };
    // Runs after kEndAllCleanupDelay, the same one second as the fade, unless endAllTask_ is reset
    // first.
    services.scheduler->schedule(kEndAllCleanupDelay, endAllTask_.get(), std::move(step));
}

void PlayoutStateMachine::finishEndAll(const EndAllCapture& capture)
{
    // A stale step or a gone hub does nothing.
    if (endAllGeneration_ != capture.generation || !manager_)
        return;
    PlaylistManager& manager = *manager_;
    PlaybackEngine& engine = manager.playbackEngine();
    for (const model::ActiveBuffer buffer : {model::ActiveBuffer::a, model::ActiveBuffer::b}) {
        const auto& player = engine.programMediaPlayer(buffer);
        const auto& captured = buffer == model::ActiveBuffer::a ? capture.playerA : capture.playerB;
        const auto& capturedCue = buffer == model::ActiveBuffer::a ? capture.cueA : capture.cueB;
        // A buffer whose player or cue changed since END ALL began, e.g. through a GO during the
        // fade, is left alone.
        if (player != captured || idOf(engine.currentProgramItem(buffer)) != capturedCue)
            continue;
        if (player)
            player->setRate(0.0F);
        engine.stopBuffer(buffer);
    }
    // The clock, duration and compositions are reset only when both buffers are empty, so a cue
    // taken during the fade keeps its time.
    if (!engine.programMediaPlayer(model::ActiveBuffer::a) && !engine.programMediaPlayer(model::ActiveBuffer::b) &&
        !engine.currentProgramItem(model::ActiveBuffer::a) && !engine.currentProgramItem(model::ActiveBuffer::b)) {
        manager.timeTracker().setProgramTime(0.0);
        engine.setProgramDuration(0.0);
        if (!manager.isCompositorMode() && manager.services().compositionPlayback)
            manager.services().compositionPlayback->stopAll();
    }
    setIsEndingAll(false);
    endAllTask_.reset();
}

void PlayoutStateMachine::setIsEndingAll(bool ending)
{
    isEndingAll_ = ending;
    // Emitted on every call, changed or not.
    Q_EMIT isEndingAllChanged();
}

}  // namespace tv::playout
