// The bridge between the stage-sync link and playout: the state this
// machine reports, the backup's mirror of the master cue by cue, and the
// takeover. The link calls the hooks on the main thread; each holds the hub
// weakly. Players' rate and time are read through their own locks, since
// their display-link threads write them.

#include "media/MediaEnginePlayer.h"
#include "playout/CompositorEditing.h"
#include "playout/CueSelection.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutStateMachine.h"
#include "playout/StageSyncLink.h"

#include <QPointer>
#include <QSysInfo>

namespace tv::playout {

namespace {

bool runs(const PlaybackEngine::Player& player) { return player && player->rate() > 0.0F; }

}  // namespace

model::StageSyncState PlaylistManager::placeholderStageSyncState()
{
    model::StageSyncState state;
    state.machineID = QString::fromLatin1(kFallbackMachineID);
    return state;
}

void PlaylistManager::connectStageSync()
{
    StageSyncLink* link = services_.stageSync;
    if (!link)
        return;
    QPointer<PlaylistManager> hub(this);
    link->setCurrentStateProvider([hub] { return hub ? hub->makeStageSyncState() : placeholderStageSyncState(); });
    link->setOnTakeoverTriggered([hub] {
        if (hub)
            hub->takeOverFromMaster();
    });
    link->setOnPeerStateReceived([hub](const model::StageSyncState& state) {
        if (hub)
            hub->mirrorMasterState(state);
    });
    if (link->role() != model::SyncRedundancyRole::standalone)
        link->start();
}

model::StageSyncState PlaylistManager::makeStageSyncState() const
{
    const PlaybackEngine& engine = *playbackEngine_;
    const bool endingAll = playoutStateMachine_->isEndingAll();
    CompositorEditing* compositor = services_.compositorEditing;

    model::StageSyncState state;
    state.machineID = QSysInfo::machineHostName();
    if (state.machineID.isEmpty())
        state.machineID = QString::fromLatin1(kFallbackMachineID);
    state.timestamp = engine.hostTime();
    if (!endingAll) {
        if (const std::optional<model::PlaylistItem> onAir = activeProgramItem())
            state.activeCueID = onAir->id;
    }

    // The preview player's time, as the peers expect, not a program player's.
    if (const PlaybackEngine::Player& preview = engine.previewMediaPlayer())
        state.playheadTime = preview->currentTime();
    else if (engine.programDuration() > 0.0)
        state.playheadTime = engine.programDuration();
    else
        state.playheadTime = compositor ? compositor->scrubTime() : 0.0;

    if (!endingAll) {
        state.isPlaying = runs(engine.previewMediaPlayer()) || runs(engine.programMediaPlayer(model::ActiveBuffer::a)) ||
                          runs(engine.programMediaPlayer(model::ActiveBuffer::b)) ||
                          (compositor && compositor->isScrubPlaying());
    }
    state.isBlackout = engine.isBlackout();
    state.isMuted = engine.isMuted();
    return state;
}

void PlaylistManager::takeOverFromMaster()
{
    StageSyncLink* link = services_.stageSync;
    if (!link)
        return;
    const std::optional<model::StageSyncState> peer = link->peerState();
    if (!peer || !peer->activeCueID)
        return;
    const std::optional<model::PlaylistItem> cue = itemWithID(*peer->activeCueID);
    if (!cue)
        return;
    services_.cueSelection->selectItem(*cue);
    if (!peer->isPlaying)
        return;
    // The mirror already plays the master's cue here: GO would restart it
    // just as this machine becomes the show. It only goes on playing.
    if (const std::optional<model::PlaylistItem> onAir = activeProgramItem(); onAir && onAir->id == cue->id) {
        if (playbackEngine_->isProgramPaused())
            playbackEngine_->resumeProgram();
        return;
    }
    playbackEngine_->take();
}

void PlaylistManager::mirrorMasterState(const model::StageSyncState& state)
{
    StageSyncLink* link = services_.stageSync;
    if (!link || link->role() != model::SyncRedundancyRole::backup)
        return;

    if (!state.activeCueID) {
        lastObservedMasterCueID_.reset();
        if (!isMirrorPlaying_ && !lastMirroredCueID_)
            return;
        lastMirroredCueID_.reset();
        isMirrorPlaying_ = false;
        playoutStateMachine_->endAll();
        return;
    }

    const QUuid masterCue = *state.activeCueID;
    const bool changed = lastObservedMasterCueID_ != masterCue;
    lastObservedMasterCueID_ = masterCue;

    if (state.isPlaying || changed) {
        const std::optional<QUuid> selected = selectedItem_ ? std::optional<QUuid>(selectedItem_->id) : std::nullopt;
        // A cue this machine lacks is not selected; what follows acts on
        // whatever is loaded.
        if (selected != masterCue) {
            if (const std::optional<model::PlaylistItem> cue = itemWithID(masterCue))
                services_.cueSelection->selectItem(*cue);
        }
        if (state.isPlaying) {
            if (lastMirroredCueID_ == masterCue) {
                if (!isMirrorPlaying_)
                    playbackEngine_->resumeProgram();
            } else {
                lastMirroredCueID_ = masterCue;
                playbackEngine_->take();
            }
            isMirrorPlaying_ = true;
            return;
        }
    }

    if (isMirrorPlaying_) {
        playbackEngine_->pauseProgram();
        isMirrorPlaying_ = false;
    }
}

}  // namespace tv::playout
