// The engine's and the hub's state: initial values, the setters that
// resynchronise the master renderer, the derived show state and the hub's
// list hook.

#include "PlayoutFixture.h"

#include "media/MediaEnginePlayer.h"
#include "playout/PlaybackEngine.h"

#include <QSignalSpy>

namespace tv::playout::test {
namespace {

using model::MediaType;

// Empty subclass that names this group of tests over PlayoutFixture.
class PlaybackEngineState : public PlayoutFixture {};

TEST_F(PlaybackEngineState, NewEngineHasBothBuffersIdleOffAirAndThePreviewMuted)
{
    PlaybackEngine& e = engine();
    EXPECT_EQ(e.activeBufferSide(), ActiveBuffer::a);
    EXPECT_EQ(e.programOpacity(ActiveBuffer::a), 0.0);
    EXPECT_EQ(e.programOpacity(ActiveBuffer::b), 0.0);
    EXPECT_EQ(e.bufferState(ActiveBuffer::a), model::BufferPlaybackState::idle());
    EXPECT_EQ(e.bufferState(ActiveBuffer::b), model::BufferPlaybackState::idle());
    EXPECT_TRUE(e.isPreviewMutedFlag());
    EXPECT_FALSE(e.isProgramPaused());
}

TEST_F(PlaybackEngineState, RendererSettersResynchroniseOnEveryAssignmentEvenUnchanged)
{
    PlaybackEngine& e = engine();
    // The first seven setters each cause exactly one renderer sync even though every call stores
    // the value already held.
    const std::vector<std::pair<const char*, std::function<void()>>> setters = {
        {"activeBuffer", [&] { e.setActiveBuffer(ActiveBuffer::a); }},
        {"opacityA", [&] { e.setProgramOpacity(ActiveBuffer::a, 0.0); }},
        {"opacityB", [&] { e.setProgramOpacity(ActiveBuffer::b, 0.0); }},
        {"cueA", [&] { e.setCurrentProgramItem(ActiveBuffer::a, std::nullopt); }},
        {"cueB", [&] { e.setCurrentProgramItem(ActiveBuffer::b, std::nullopt); }},
        {"blackout", [&] { e.setIsBlackout(false); }},
        {"ftb", [&] { e.setIsFTB(false); }},
    };
    for (const auto& [name, set] : setters) {
        const int before = renderer.syncs;
        set();
        EXPECT_EQ(renderer.syncs, before + 1) << name;
    }
    const int before = renderer.syncs;
    // These three setters only store their value and must leave the renderer's sync count
    // untouched.
    e.setIsFrozen(true);
    e.setIsAutoPlay(true);
    e.setIsMuted(true);
    EXPECT_EQ(renderer.syncs, before) << "plain stores reached the renderer";
}

TEST_F(PlaybackEngineState, EveryAssignmentIsPublishedAlsoWhenUnchanged)
{
    QSignalSpy spy(&engine(), &PlaybackEngine::isAutoPlayChanged);
    // The same value twice still emits the change signal twice, so listeners cannot rely on it
    // meaning an actual change.
    engine().setIsAutoPlay(false);
    engine().setIsAutoPlay(false);
    EXPECT_EQ(spy.count(), 2);
}

struct ShowStateCase {
    const char* name;
    MediaType onAir;  // group: nothing on air
    bool frozen;
    bool blackout;
    bool locked;
    bool scrubbing;
    // programPlaying and showActive are the expected answers of the hub for the arranged flags.
    bool programPlaying;
    bool showActive;
};

TEST_F(PlaybackEngineState, ProgramPlayingAndShowActiveFollowTheOnAirCueAndTheFlags)
{
    // Taken together: playing needs a cue on air and no blackout, while the show is active if any
    // of a cue on air, the lock, freezing or compositor scrubbing holds; an image under blackout
    // is active but not playing.
    const ShowStateCase cases[] = {
        {"nothing", MediaType::group, false, false, false, false, false, false},
        {"nothing, locked", MediaType::group, false, false, true, false, false, true},
        {"nothing, frozen", MediaType::group, true, false, false, false, false, true},
        {"nothing, scrubbing", MediaType::group, false, false, false, true, false, true},
        {"wait on air", MediaType::wait, false, false, false, false, true, true},
        {"image on air", MediaType::image, false, false, false, false, true, true},
        {"image, blackout", MediaType::image, false, true, false, false, false, true},
    };
    for (const ShowStateCase& c : cases) {
        // A fresh manager per case, so flags set in earlier rows do not carry over.
        PlaylistManager manager(services());
        PlaybackEngine& e = manager.playbackEngine();
        if (c.onAir != MediaType::group)
            e.setCurrentProgramItem(ActiveBuffer::a, cue("x", c.onAir, 3.0));
        e.setIsFrozen(c.frozen);
        e.setIsBlackout(c.blackout);
        manager.setIsShowModeLocked(c.locked);
        compositorEditing.scrubbing = c.scrubbing;
        EXPECT_EQ(manager.isProgramPlaying(), c.programPlaying) << c.name;
        EXPECT_EQ(manager.isShowActive(), c.showActive) << c.name;
    }
}

TEST_F(PlaybackEngineState, PausedVideoOnAirIsNotPlayingButKeepsTheShowActive)
{
    auto video = cue("v", MediaType::video, 1.0);
    video.url = playerFixture("av_h264_aac.mp4");
    engine().setCurrentProgramItem(ActiveBuffer::a, video);
    // A video player from the farm starts paused, which makes the program not playing yet the show
    // still active.
    engine().setProgramPlayer(ActiveBuffer::a, farm.make());
    EXPECT_TRUE(engine().isProgramPaused());
    EXPECT_FALSE(hub().isProgramPlaying());
    EXPECT_TRUE(hub().isShowActive());
}

TEST_F(PlaybackEngineState, EveryListAssignmentSchedulesARecoverySnapshot)
{
    hub().setItems({cue("a", MediaType::wait)});
    // Reassigning the identical list still schedules a snapshot, so two calls record two entries,
    // both 1.5.
    hub().setItems(hub().items());
    EXPECT_EQ(projectFiles.snapshots, (std::vector<double>{1.5, 1.5}));
}

TEST_F(PlaybackEngineState, LeavingCompositorModeKeepsAnOnAirCompositionPlaying)
{
    // Leaving compositor mode calls stopAll once when a video is on air and never when a
    // composition is on air; scrubbing is stopped on every leave, hence two stops over both
    // passes.
    for (const MediaType onAir : {MediaType::composition, MediaType::video}) {
        composition.calls.clear();
        hub().setIsCompositorMode(true);
        engine().setCurrentProgramItem(ActiveBuffer::a, cue("x", onAir));
        hub().leaveCompositorMode();
        EXPECT_FALSE(hub().isCompositorMode());
        EXPECT_EQ(composition.calls.count(QStringLiteral("stopAll")), onAir == MediaType::composition ? 0 : 1);
    }
    EXPECT_EQ(compositorEditing.scrubStops, 2);
}

TEST_F(PlaybackEngineState, StopAllUnloadsBothBuffersAndIsHarmlessTwice)
{
    engine().setCurrentProgramItem(ActiveBuffer::a, cue("a", MediaType::wait));
    engine().setCurrentProgramItem(ActiveBuffer::b, cue("b", MediaType::wait));
    // The second stopAll runs with both buffers already empty and must leave them empty.
    engine().stopAll();
    engine().stopAll();
    EXPECT_FALSE(engine().currentProgramItem(ActiveBuffer::a));
    EXPECT_FALSE(engine().currentProgramItem(ActiveBuffer::b));
}

TEST_F(PlaybackEngineState, StopAllLeavesASingleOutputCuePlaying)
{
    auto single = cue("single", MediaType::video, 1.0);
    single.url = playerFixture("video_only_10fps.mp4");
    // Routed to output 1, the cue gets a player in playersByOutput, and stopAll leaves that player
    // at rate 1.
    single.targetOutputIndex = 1;
    show({single});
    engine().take();
    engine().stopAll();
    ASSERT_EQ(engine().playersByOutput().count(1), 1U);
    EXPECT_EQ(engine().playersByOutput().at(1)->rate(), 1.0F);
}

TEST_F(PlaybackEngineState, AStillOnAirIsNeverPaused)
{
    // An image has no player to pause, so after take it counts as unpaused and playing.
    show({cue("still", MediaType::image, 5.0)});
    engine().take();
    EXPECT_FALSE(engine().isProgramPaused());
    EXPECT_TRUE(hub().isProgramPlaying());
}

}  // namespace
}  // namespace tv::playout::test
