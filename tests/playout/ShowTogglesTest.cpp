// The show-wide commands: stopping one cue, freeze, the mutes, blackout,
// fade to black and auto-play, with cues playing on single outputs.

#include "PlayoutFixture.h"

#include "media/MediaEnginePlayer.h"
#include "model/CompositionTimeline.h"
#include "model/PlaybackTimeTracker.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutStateMachine.h"
#include "support/TestSupport.h"

namespace tv::playout::test {
namespace {

using model::MediaType;
using model::PlaylistItem;

PlaylistItem videoShowToggles(const char* name, double speed = 1.0, qint64 output = -1)
{
    auto c = cue(name, MediaType::video, 600.0);
    c.url = QUrl::fromLocalFile(tv::test::fixtureFolder() + QStringLiteral("/chase/picture_25fps_11min.mp4"));
    c.playbackSpeed = speed;
    c.targetOutputIndex = output;
    return c;
}

class ShowToggles : public PlayoutFixture {
protected:
    void takeAll(const std::vector<PlaylistItem>& cues)
    {
        show(cues);
        for (const PlaylistItem& c : cues) {
            selection.selectItem(c);
            engine().take();
        }
    }
    std::shared_ptr<media::MediaEnginePlayer> onAirPlayer()
    {
        return engine().programMediaPlayer(engine().activeBufferSide());
    }
    std::shared_ptr<media::MediaEnginePlayer> outputPlayer(qint64 output)
    {
        return engine().playersByOutput().at(output);
    }
};

TEST_F(ShowToggles, StoppingTheCueThatIsPreviewedAndOnAirPausesThePreviewAndEmptiesItsBuffer)
{
    const auto x = videoShowToggles("x");
    show({x});
    engine().take();
    ASSERT_EQ(hub().selectedItem()->id, x.id);
    const ActiveBuffer onAir = engine().activeBufferSide();
    machine().playPreview();
    const auto preview = engine().previewMediaPlayer();
    ASSERT_GT(preview->rate(), 0.0F);

    machine().stopCue(x);
    EXPECT_EQ(preview->rate(), 0.0F);
    EXPECT_FALSE(engine().isPreviewPlaying());
    EXPECT_EQ(engine().previewMediaPlayer(), preview) << "the preview stays loaded";
    EXPECT_FALSE(engine().currentProgramItem(onAir));
    EXPECT_FALSE(engine().programMediaPlayer(onAir));
    EXPECT_EQ(hub().timeTracker().programTime(), 0.0);
    EXPECT_EQ(engine().programDuration(), 0.0);
}

TEST_F(ShowToggles, StoppingACueThatPlaysNowhereLeavesTheProgram)
{
    const auto x = videoShowToggles("x");
    const auto y = cue("y", MediaType::wait, 30.0);
    show({x, y});
    engine().take();
    machine().stopCue(y);
    ASSERT_TRUE(hub().activeProgramItem());
    EXPECT_EQ(hub().activeProgramItem()->id, x.id);
    EXPECT_GT(onAirPlayer()->rate(), 0.0F);
}

TEST_F(ShowToggles, UnfreezeRestoresTheOnAirCuesSpeedOnEveryPlayer)
{
    // A single-output cue starts at 1 whatever its own speed; unfreeze gives
    // it the on-air cue's.
    takeAll({videoShowToggles("program", 0.5), videoShowToggles("single", 2.0, 1)});
    machine().toggleFreeze();
    EXPECT_TRUE(engine().isFrozen());
    EXPECT_EQ(onAirPlayer()->rate(), 0.0F);
    EXPECT_EQ(outputPlayer(1)->rate(), 0.0F);
    machine().toggleFreeze();
    EXPECT_FALSE(engine().isFrozen());
    EXPECT_EQ(onAirPlayer()->rate(), 0.5F);
    EXPECT_EQ(outputPlayer(1)->rate(), 0.5F);
}

TEST_F(ShowToggles, UnfreezeLeavesTheOtherBuffersPlayerStopped)
{
    takeAll({videoShowToggles("first"), videoShowToggles("second")});
    const ActiveBuffer offAir = engine().activeBufferSide() == ActiveBuffer::a ? ActiveBuffer::b : ActiveBuffer::a;
    // A cut stops the outgoing player; give the off-air buffer one to check.
    hub().setProgramPlayer(offAir, farm.make());
    machine().toggleFreeze();
    machine().toggleFreeze();
    EXPECT_EQ(engine().programMediaPlayer(offAir)->rate(), 0.0F);
    EXPECT_EQ(onAirPlayer()->rate(), 1.0F);
}

// Unfreeze went straight to the preview mute for a composition, so the
// single-output players frozen with it stayed paused until a GO.
TEST_F(ShowToggles, UnfreezeOfACompositionRestartsItAndTheSingleOutputPlayers)
{
    auto comp = cue("comp", MediaType::composition, 30.0);
    comp.compositionTimeline = std::make_shared<const model::CompositionTimeline>();
    comp.playbackSpeed = 1.25;
    takeAll({comp, videoShowToggles("single", 2.0, 1)});
    composition.calls.clear();
    machine().toggleFreeze();
    EXPECT_EQ(outputPlayer(1)->rate(), 0.0F);
    hub().timeTracker().setProgramTime(8.0);
    machine().toggleFreeze();
    EXPECT_EQ(composition.calls, (QStringList{QStringLiteral("pauseAll"), QStringLiteral("previewSeek 1 8")}));
    EXPECT_EQ(outputPlayer(1)->rate(), 1.25F);
}

TEST_F(ShowToggles, UnfreezeWithNothingOnAirRunsSingleOutputsAtNormalSpeed)
{
    takeAll({videoShowToggles("single", 2.0, 1)});
    machine().toggleFreeze();
    machine().toggleFreeze();
    EXPECT_EQ(outputPlayer(1)->rate(), 1.0F);
}

TEST_F(ShowToggles, MuteReachesTheProgramPlayersAndOnlyNewSingleOutputPlayers)
{
    takeAll({videoShowToggles("program"), videoShowToggles("single", 1.0, 1)});
    machine().toggleMute();
    EXPECT_TRUE(engine().isMuted());
    EXPECT_TRUE(onAirPlayer()->isMuted());
    EXPECT_FALSE(outputPlayer(1)->isMuted()) << "a playing single-output cue stays audible";
    const auto next = videoShowToggles("next single", 1.0, 2);
    hub().setItems({next});
    selection.selectItem(next);
    engine().take();
    EXPECT_TRUE(outputPlayer(2)->isMuted());
    machine().toggleMute();
    EXPECT_FALSE(onAirPlayer()->isMuted());
}

TEST_F(ShowToggles, PreviewMuteIsLockedWhileAProgramPlays)
{
    const bool initial = engine().isPreviewMutedFlag();
    show({cue("w", MediaType::wait, 30.0)});
    machine().togglePreviewMute();
    EXPECT_EQ(engine().isPreviewMutedFlag(), !initial) << "nothing on air: the switch works";
    engine().take();
    ASSERT_TRUE(hub().isProgramPlaying());
    machine().togglePreviewMute();
    EXPECT_EQ(engine().isPreviewMutedFlag(), !initial);
}

TEST_F(ShowToggles, BlackoutAndFadeToBlackAreIndependentAndEachResynchronisesOnce)
{
    (void)hub();
    const int syncs = renderer.syncs;
    machine().toggleBlackout();
    machine().toggleFadeToBlack();
    machine().toggleBlackout();
    EXPECT_FALSE(engine().isBlackout());
    EXPECT_TRUE(engine().isFTB());
    EXPECT_EQ(renderer.syncs - syncs, 3);
}

class AutoPlaySwitch : public ShowToggles {
protected:
    std::vector<PlaylistItem> list()
    {
        return {cue("group", MediaType::group), cue("1", MediaType::wait, 30.0), cue("2", MediaType::wait, 30.0),
                cue("3", MediaType::wait, 30.0)};
    }
};

TEST_F(AutoPlaySwitch, FiresTheSelectionAtOnceOnlyWhenTheSettingSaysSo)
{
    const auto cues = list();
    settings.autoPlayFiresImmediately = true;
    show(cues, 3);
    machine().toggleAutoPlay();
    EXPECT_TRUE(engine().isAutoPlay());
    ASSERT_TRUE(hub().activeProgramItem());
    EXPECT_EQ(hub().activeProgramItem()->id, cues[3].id);
}

TEST_F(AutoPlaySwitch, WithTheSettingOffASelectionWaits)
{
    show(list(), 3);
    machine().toggleAutoPlay();
    EXPECT_TRUE(engine().isAutoPlay());
    EXPECT_FALSE(hub().activeProgramItem());
}

TEST_F(AutoPlaySwitch, WithoutASelectionTheFirstPlayableCueIsFiredOrPreviewed)
{
    for (const bool fires : {true, false}) {
        SCOPED_TRACE(fires ? "fires at once" : "waits");
        const auto cues = list();
        settings.autoPlayFiresImmediately = fires;
        engine().setIsAutoPlay(false);
        show(cues, std::nullopt);
        hub().setSelectedItem(std::nullopt);
        machine().toggleAutoPlay();
        if (fires) {
            ASSERT_TRUE(hub().activeProgramItem());
            EXPECT_EQ(hub().activeProgramItem()->id, cues[1].id);
            machine().stopCue(cues[1]);
        } else {
            EXPECT_FALSE(hub().activeProgramItem());
            ASSERT_TRUE(hub().selectedItem());
            EXPECT_EQ(hub().selectedItem()->id, cues[1].id) << "the first playable cue is selected, not fired";
        }
    }
}

TEST_F(AutoPlaySwitch, WhileAProgramPlaysOnlyTheFlagChanges)
{
    const auto cues = list();
    settings.autoPlayFiresImmediately = true;
    show(cues, 1);
    engine().take();
    selection.selectItem(cues[3]);
    machine().toggleAutoPlay();
    EXPECT_TRUE(engine().isAutoPlay());
    EXPECT_EQ(hub().activeProgramItem()->id, cues[1].id);
}

TEST_F(AutoPlaySwitch, SwitchingOffFiresNothing)
{
    settings.autoPlayFiresImmediately = true;
    show(list(), 3);
    engine().setIsAutoPlay(true);
    machine().toggleAutoPlay();
    EXPECT_FALSE(engine().isAutoPlay());
    EXPECT_FALSE(hub().activeProgramItem());
}

}  // namespace
}  // namespace tv::playout::test
