// The stage-sync bridge on the hub: the state this machine reports, the
// backup's mirror of the master cue by cue, the takeover and the start of
// the link. Wait cues keep these tests free of media players but where a
// real player has to pause and resume; every GO broadcasts the state once,
// which is how the tests count GOs.

#include "PlayoutFixture.h"

#include "media/MediaEnginePlayer.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutStateMachine.h"

namespace tv::playout::test {
namespace {

using model::MediaType;
using model::StageSyncState;
using model::SyncRedundancyRole;

StageSyncState masterState(std::optional<QUuid> cue, bool playing)
{
    StageSyncState state;
    state.machineID = QStringLiteral("master");
    state.activeCueID = cue;
    state.isPlaying = playing;
    return state;
}

class StageSyncBridge : public PlayoutFixture {
protected:
    void SetUp() override
    {
        stageSync.currentRole = SyncRedundancyRole::backup;
        (void)hub();  // start-up connects the bridge
        show({x, y, z});
        gos();
    }
    [[nodiscard]] std::optional<QUuid> onAir() const
    {
        const auto item = hub_().activeProgramItem();
        return item ? std::optional<QUuid>(item->id) : std::nullopt;
    }
    [[nodiscard]] std::optional<QUuid> selected() const
    {
        const auto& item = hub_().selectedItem();
        return item ? std::optional<QUuid>(item->id) : std::nullopt;
    }
    const PlaylistManager& hub_() const { return const_cast<StageSyncBridge*>(this)->hub(); }
    // GOs since the last call.
    int gos()
    {
        const int fired = stageSync.broadcasts - counted_;
        counted_ = stageSync.broadcasts;
        return fired;
    }

    model::PlaylistItem x = cue("x", MediaType::wait, 30.0);
    model::PlaylistItem y = cue("y", MediaType::wait, 30.0);
    model::PlaylistItem z = cue("z", MediaType::wait, 30.0);

private:
    int counted_ = 0;
};

TEST_F(StageSyncBridge, LinkStartsOnlyForAMasterOrBackupRole)
{
    for (const SyncRedundancyRole role : model::kAllSyncRedundancyRoles) {
        RecordingStageSync link;
        link.currentRole = role;
        adjustServices = [&link](PlayoutServices& s) { s.stageSync = &link; };
        // Start-up connects the bridge once.
        PlaylistManager manager(services());

        EXPECT_EQ(link.starts, role == SyncRedundancyRole::standalone ? 0 : 1) << toString(role).toStdString();
        EXPECT_TRUE(link.stateProvider && link.onTakeover && link.onPeerState);
    }
}

TEST_F(StageSyncBridge, HooksOutliveTheHubHarmlessly)
{
    RecordingStageSync link;
    link.currentRole = SyncRedundancyRole::backup;
    adjustServices = [&link](PlayoutServices& s) { s.stageSync = &link; };
    auto manager = std::make_unique<PlaylistManager>(services());
    manager.reset();

    EXPECT_EQ(link.stateProvider(), PlaylistManager::placeholderStageSyncState());
    EXPECT_EQ(link.stateProvider().machineID, "Tessaro-Node");
    link.receive(masterState(x.id, true));
    link.onTakeover();
}

TEST_F(StageSyncBridge, SameCuePlayingTwiceFiresOnceAndSelectsItAgain)
{
    stageSync.receive(masterState(x.id, true));
    EXPECT_EQ(gos(), 1);
    EXPECT_EQ(onAir(), x.id);
    // After the GO the preview moved on to the next cue.
    EXPECT_EQ(selected(), y.id);

    stageSync.receive(masterState(x.id, true));

    EXPECT_EQ(gos(), 0);
    EXPECT_EQ(selected(), x.id);
    EXPECT_EQ(onAir(), x.id);
}

TEST_F(StageSyncBridge, PauseAndResumeOfTheSameCueFireNoSecondGo)
{
    stageSync.receive(masterState(x.id, true));
    stageSync.receive(masterState(x.id, false));
    stageSync.receive(masterState(x.id, true));

    EXPECT_EQ(gos(), 1);
    EXPECT_EQ(onAir(), x.id);
}

TEST_F(StageSyncBridge, ANewMasterCueIsSelectedAndFired)
{
    stageSync.receive(masterState(x.id, true));
    stageSync.receive(masterState(z.id, true));

    EXPECT_EQ(gos(), 2);
    EXPECT_EQ(onAir(), z.id);
}

TEST_F(StageSyncBridge, ANewCueNotPlayingIsSelectedButNotFired)
{
    stageSync.receive(masterState(z.id, false));

    EXPECT_EQ(gos(), 0);
    EXPECT_EQ(selected(), z.id);
    EXPECT_EQ(onAir(), std::nullopt);
}

TEST_F(StageSyncBridge, MasterShowingNothingEndsAllOnceWhileMirroring)
{
    stageSync.receive(masterState(x.id, true));
    stageSync.receive(masterState(std::nullopt, false));
    EXPECT_TRUE(machine().isEndingAll());
    advance(2.0);
    ASSERT_FALSE(machine().isEndingAll());
    EXPECT_EQ(onAir(), std::nullopt);

    stageSync.receive(masterState(std::nullopt, false));

    EXPECT_FALSE(machine().isEndingAll());
}

TEST_F(StageSyncBridge, AMasterCueTheBackupLacksIsNotSelectedButStillFires)
{
    selection.selectItem(y);
    stageSync.receive(masterState(QUuid::createUuid(), true));

    EXPECT_EQ(gos(), 1);
    EXPECT_EQ(onAir(), y.id);
}

TEST_F(StageSyncBridge, MasterAndStandaloneMachinesIgnoreThePeersCue)
{
    for (const SyncRedundancyRole role : {SyncRedundancyRole::master, SyncRedundancyRole::standalone}) {
        stageSync.currentRole = role;
        stageSync.receive(masterState(z.id, true));
        stageSync.receive(masterState(std::nullopt, false));

        EXPECT_EQ(gos(), 0) << toString(role).toStdString();
        EXPECT_EQ(selected(), x.id) << toString(role).toStdString();
        EXPECT_FALSE(machine().isEndingAll());
    }
}

TEST_F(StageSyncBridge, TakeoverSelectsAndFiresThePeersPlayingCue)
{
    stageSync.peer = masterState(z.id, true);
    stageSync.onTakeover();

    EXPECT_EQ(gos(), 1);
    EXPECT_EQ(onAir(), z.id);
}

// Takeover fired GO again on the cue the mirror already had on air,
// restarting it.
TEST_F(StageSyncBridge, TakeoverKeepsTheMirroredCueOnAirWithoutAnotherGo)
{
    stageSync.receive(masterState(x.id, true));
    ASSERT_EQ(gos(), 1);
    stageSync.peer = masterState(x.id, true);

    stageSync.onTakeover();

    EXPECT_EQ(gos(), 0);
    EXPECT_EQ(onAir(), x.id);
}

// Takeover left the mirrored cue paused where the master had it playing: the
// show stood still just as this machine became it.
TEST_F(StageSyncBridge, TakeoverResumesTheMirroredCueWhereItStandsPaused)
{
    auto clip = cue("clip", MediaType::video, 600.0);
    clip.url = playerFixture("av_h264_aac.mp4");
    show({clip, y});
    stageSync.receive(masterState(clip.id, true));
    ASSERT_EQ(gos(), 1);
    const auto player = engine().programMediaPlayer(engine().activeBufferSide());
    ASSERT_TRUE(player);
    stageSync.receive(masterState(clip.id, false));
    ASSERT_TRUE(engine().isProgramPaused());
    stageSync.peer = masterState(clip.id, true);

    stageSync.onTakeover();

    EXPECT_EQ(gos(), 0);
    EXPECT_EQ(onAir(), clip.id);
    EXPECT_EQ(engine().programMediaPlayer(engine().activeBufferSide()), player) << "the cue was loaded again";
    EXPECT_FALSE(engine().isProgramPaused());
    EXPECT_EQ(player->rate(), 1.0F);
}

TEST_F(StageSyncBridge, TakeoverWithAPausedPeerCueOnlySelectsIt)
{
    stageSync.peer = masterState(z.id, false);
    stageSync.onTakeover();

    EXPECT_EQ(gos(), 0);
    EXPECT_EQ(selected(), z.id);
}

TEST_F(StageSyncBridge, TakeoverWithACueNotInTheListOrNoPeerDoesNothing)
{
    for (const std::optional<StageSyncState>& peer :
         {std::optional<StageSyncState>(), std::optional(masterState(std::nullopt, true)),
          std::optional(masterState(QUuid::createUuid(), true))}) {
        stageSync.peer = peer;
        stageSync.onTakeover();
        EXPECT_EQ(gos(), 0);
        EXPECT_EQ(selected(), x.id);
    }
}

TEST_F(StageSyncBridge, ReportedStateFollowsTheProgram)
{
    engine().take();
    engine().setIsBlackout(true);
    // The selection's preview player (a wait cue has one) gives the playhead
    // while it exists, not the program.
    ASSERT_TRUE(engine().previewMediaPlayer());
    EXPECT_DOUBLE_EQ(stageSync.stateProvider().playheadTime, engine().previewMediaPlayer()->currentTime());
    engine().setPreviewPlayer(nullptr);

    const StageSyncState state = stageSync.stateProvider();

    EXPECT_FALSE(state.machineID.isEmpty());
    EXPECT_DOUBLE_EQ(state.timestamp, kHostStart);
    EXPECT_EQ(state.activeCueID, x.id);
    EXPECT_DOUBLE_EQ(state.playheadTime, 30.0) << "no preview player: the program's duration";
    EXPECT_TRUE(state.isBlackout);
    EXPECT_FALSE(state.isMuted);
    EXPECT_FALSE(state.isAck);
    EXPECT_EQ(state.epoch, 1u);
    EXPECT_TRUE(state.senderInstanceID.isEmpty());
}

TEST_F(StageSyncBridge, DuringEndAllTheStateShowsNoCueAndNoPlay)
{
    engine().take();
    compositorEditing.scrubbing = true;
    machine().endAll();

    const StageSyncState state = stageSync.stateProvider();

    EXPECT_EQ(state.activeCueID, std::nullopt);
    EXPECT_FALSE(state.isPlaying);
}

TEST_F(StageSyncBridge, WithoutPlayerOrProgramThePlayheadIsTheCompositorsScrubTime)
{
    compositorEditing.scrubSeconds = 4.25;
    compositorEditing.scrubbing = true;
    engine().setPreviewPlayer(nullptr);

    const StageSyncState state = stageSync.stateProvider();

    EXPECT_DOUBLE_EQ(state.playheadTime, 4.25);
    EXPECT_TRUE(state.isPlaying);
}

}  // namespace
}  // namespace tv::playout::test
