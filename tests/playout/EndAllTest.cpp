// END ALL: the fade, the clean-up one second later, and a GO or a second
// END ALL within that second.

#include "PlayoutFixture.h"

#include "media/MediaEnginePlayer.h"
#include "model/PlaybackTimeTracker.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutStateMachine.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

namespace tv::playout::test {
namespace {

using model::BufferPlaybackState;
using model::MediaType;

// Each test below runs against the shared playout fixture, driving host time by hand with
// advance() so that END ALL's one-second clean-up fires at an exact moment.
class EndAll : public PlayoutFixture {};

// The first take lands in buffer b, which END ALL fades to opacity 0 at once. It also drops
// auto-play and the selection, while the cue stays on air until the clean-up.
TEST_F(EndAll, EmptiesTheBuffersOneSecondLater)
{
    show({cue("X", MediaType::wait, 30.0), cue("Y", MediaType::wait, 30.0)});
    engine().take();
    hub().setIsAutoPlay(true);
    machine().endAll();
    EXPECT_TRUE(machine().isEndingAll());
    EXPECT_FALSE(hub().isAutoPlay());
    EXPECT_FALSE(hub().selectedItem());
    EXPECT_EQ(engine().programOpacity(ActiveBuffer::b), 0.0);
    // 0.999 then 0.001 brackets the deadline: the program is emptied at exactly one second of host
    // time after END ALL and not before, and the time tracker is reset with it.
    advance(0.999);
    EXPECT_TRUE(hub().activeProgramItem());
    advance(0.001);
    EXPECT_FALSE(hub().activeProgramItem());
    EXPECT_EQ(hub().timeTracker().programTime(), 0.0);
    EXPECT_FALSE(machine().isEndingAll());
    EXPECT_EQ(composition.calls.count(QStringLiteral("stopAll")), 3) << "the GO, END ALL and its clean-up";
}

TEST_F(EndAll, AGoWithinTheSecondWinsAndTheCleanUpLeavesItAlone)
{
    const auto x = cue("X", MediaType::wait, 30.0);
    const auto y = cue("Y", MediaType::wait, 30.0);
    show({x, y});
    engine().take();
    machine().endAll();
    advance(0.5);
    selection.selectItem(y);
    engine().take();
    EXPECT_FALSE(machine().isEndingAll());
    // This takes host time to 1.5 s after END ALL, past its original deadline, so a clean-up still
    // pending would have removed Y.
    advance(1.0);
    ASSERT_TRUE(hub().activeProgramItem());
    EXPECT_EQ(hub().activeProgramItem()->id, y.id);
}

// A GO inside END ALL's second brought the faded cue back: the transition
// showed the outgoing buffer at full opacity and the crossfade raised its
// volume again.
TEST_F(EndAll, AGoWithinTheSecondStopsTheFadedBufferSoTheNewCueComesUpFromBlack)
{
    // A one-second dissolve, with 1.5 s of host time after the take, leaves X fully up in buffer b
    // before END ALL fades it.
    settings.type = QStringLiteral("dissolve");
    settings.duration = 1.0;
    auto x = cue("X", MediaType::video, 1.0);
    x.url = playerFixture("video_only_10fps.mp4");
    const auto y = cue("Y", MediaType::wait, 30.0);
    show({x, y});
    engine().take();
    advance(1.5);
    ASSERT_EQ(hub().activeProgramItem()->id, x.id);
    const auto faded = engine().programMediaPlayer(ActiveBuffer::b);
    machine().endAll();
    advance(0.5);
    selection.selectItem(y);
    // Clearing the log first means any "clear b" found afterwards was sent by the GO itself.
    renderer.clearLog();
    engine().take();

    EXPECT_FALSE(engine().programMediaPlayer(ActiveBuffer::b)) << "the faded player stayed in its buffer";
    EXPECT_FALSE(engine().currentProgramItem(ActiveBuffer::b));
    EXPECT_NE(engine().bufferState(ActiveBuffer::b).cueID, x.id) << "the transition mixes from the faded cue";
    EXPECT_EQ(faded->rate(), 0.0F);
    EXPECT_FALSE(faded->currentURL()) << "the faded player was left loaded";
    EXPECT_TRUE(renderer.callLog().contains(QStringLiteral("clear b")));
    EXPECT_EQ(hub().activeProgramItem()->id, y.id);
}

TEST_F(EndAll, ARefusedGoWithinTheSecondOnlyCancelsTheCleanUp)
{
    const auto x = cue("X", MediaType::wait, 30.0);
    show({x});
    engine().take();
    machine().endAll();
    hub().setIsCompositorMode(true);  // no edited cue: GO fires nothing
    // The refused GO leaves isEndingAll set, and one second after END ALL the program is still
    // emptied.
    engine().take();
    EXPECT_TRUE(machine().isEndingAll());
    advance(1.0);
    EXPECT_FALSE(hub().activeProgramItem());
}

// The second END ALL restarts the second. At 1.2 s after the first one, its deadline has passed
// and the cue is still on air; at 1.0 s after the second, it is gone.
TEST_F(EndAll, TwiceWithinTheSecondRunsOnlyTheSecondCleanUp)
{
    show({cue("X", MediaType::wait, 30.0)});
    engine().take();
    machine().endAll();
    advance(0.6);
    machine().endAll();
    advance(0.6);
    EXPECT_TRUE(hub().activeProgramItem()) << "the first clean-up ran";
    advance(0.4);
    EXPECT_FALSE(hub().activeProgramItem());
}

TEST_F(EndAll, InCompositorModeTheEditedCompositionKeepsPlaying)
{
    show({cue("X", MediaType::wait, 30.0)});
    engine().take();
    hub().setIsCompositorMode(true);
    // Calls logged while entering compositor mode are dropped, so any later entry would come from
    // END ALL or its clean-up.
    composition.calls.clear();
    machine().endAll();
    advance(1.0);
    EXPECT_TRUE(composition.calls.isEmpty());
}

// isEndingAll is published: every assignment signals, and the hub forwards
// each signal as one change of its own on a later turn.
TEST_F(EndAll, EachAssignmentOfIsEndingAllIsSignalledAndForwarded)
{
    show({cue("X", MediaType::wait, 30.0)});
    engine().take();
    // Flushing queued changes from the take keeps them out of the counts that follow.
    tv::test::pumpEvents();
    QList<bool> values;
    QObject::connect(&machine(), &PlayoutStateMachine::isEndingAllChanged, &machine(),
                     [&] { values << machine().isEndingAll(); });
    machine().endAll();
    EXPECT_EQ(values, (QList<bool>{false, true})) << "END ALL cancels a pending one, then starts";
    advance(1.0);
    EXPECT_EQ(values, (QList<bool>{false, true, false})) << "the clean-up ends it";

    tv::test::pumpEvents();
    QSignalSpy willChange(&hub(), &PlaylistManager::objectWillChange);
    // Cancelling with nothing pending still assigns, so each call signals. The hub's two forwarded
    // changes arrive only once events are pumped.
    machine().cancelEndAll();
    machine().cancelEndAll();
    EXPECT_EQ(willChange.count(), 0) << "forwarded synchronously";
    tv::test::pumpEvents();
    EXPECT_EQ(willChange.count(), 2);
}

}  // namespace
}  // namespace tv::playout::test
