// The preview: loading the selected cue paused, playing and clearing it,
// the cue finders and the advance after GO.

#include "PlayoutFixture.h"

#include "media/MediaEnginePlayer.h"
#include "model/PlaybackTimeTracker.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutStateMachine.h"

#include <chrono>

namespace tv::playout::test {
namespace {

using model::MediaType;

class Preview : public PlayoutFixture {};

// An image cue gets no preview player, so its preview duration is the image default of ten
// seconds. Its preview clock starts at its in point, 12.5 here. Selecting the video, which has no
// duration set, creates a player that is loaded paused at rate 0 and reports a duration of 0.
TEST_F(Preview, AnImageHasNoPlayerAndTenSecondsAVideoWithoutDurationZero)
{
    auto image = cue("i", MediaType::image);
    image.inPoint = 12.5;
    show({image, cue("v", MediaType::video)});
    EXPECT_FALSE(engine().previewMediaPlayer());
    EXPECT_EQ(engine().previewDuration(), 10.0);
    EXPECT_EQ(hub().timeTracker().previewTime(), 12.5);
    selection.selectItem(hub().items()[1]);
    ASSERT_TRUE(engine().previewMediaPlayer());
    EXPECT_EQ(engine().previewDuration(), 0.0);
    EXPECT_EQ(engine().previewMediaPlayer()->rate(), 0.0F);
}

TEST_F(Preview, IsMutedWhileTheProgramPlaysAndUnmutedWhenPlayedWithNothingOnAir)
{
    // The preview is unmuted first, so the mute checked after the GO comes from the program
    // playing and not from this setting.
    engine().setIsPreviewMuted(false);
    auto v = cue("v", MediaType::video);
    v.url = playerFixture("video_only_10fps.mp4");
    v.playbackSpeed = 0.5;
    show({cue("w", MediaType::wait, 30.0), v});
    // The wait cue goes on air and the preview moves on to v, so v's player is the one checked for
    // the mute.
    engine().take();
    ASSERT_TRUE(engine().previewMediaPlayer());
    EXPECT_TRUE(engine().previewMediaPlayer()->isMuted());
    engine().stopAll();
    hub().startPreviewPlayback();
    EXPECT_FALSE(engine().previewMediaPlayer()->isMuted());
    // A playback speed of 0.5 reaches the preview player as its rate once the preview plays with
    // nothing on air.
    EXPECT_EQ(engine().previewMediaPlayer()->rate(), 0.5F);
    EXPECT_TRUE(engine().isPreviewPlaying());
}

TEST_F(Preview, FindersSkipGroupCues)
{
    show({cue("g", MediaType::group), cue("v1", MediaType::wait), cue("v2", MediaType::wait),
          cue("g2", MediaType::group), cue("v3", MediaType::wait)},
         std::nullopt);
    // Index 0 is the group g, so the next playable cue is v1 at 1. Stepping back from v3 at 4
    // skips g2 at 3 and lands on v2 at 2.
    EXPECT_EQ(machine().nextPlayableIndex(0), 1);
    EXPECT_EQ(machine().previousPlayableIndex(4), 2);
    // v2's group starts at v1, the first cue after g. v3's group starts at v3 itself, since it
    // directly follows g2.
    EXPECT_EQ(machine().groupStartIndex(hub().items()[2]), 1);
    EXPECT_EQ(machine().groupStartIndex(hub().items()[4]), 4);
    EXPECT_EQ(machine().nextPlayableIndex(4), std::nullopt);
    // With no group cues in the list, every cue's group starts at index 0.
    hub().setItems({cue("a", MediaType::wait), cue("b", MediaType::wait)});
    EXPECT_EQ(machine().groupStartIndex(hub().items()[1]), 0);
}

TEST_F(Preview, AfterGoThePreviewMovesOnOnlyFromTheTakenCue)
{
    const auto a = cue("a", MediaType::wait, 30.0);
    const auto b = cue("b", MediaType::wait, 30.0);
    show({a, b});
    engine().take();
    EXPECT_EQ(hub().selectedItem()->id, b.id);
    // b is the last playable cue, so taking it leaves nothing to move the preview on to.
    engine().take();
    EXPECT_EQ(hub().selectedItem()->id, b.id) << "the last playable cue stays selected";
}

TEST_F(Preview, ClearingKeepsTheMultiSelection)
{
    const auto a = cue("a", MediaType::wait, 30.0);
    show({a});
    hub().timeTracker().setPreviewTime(4.0);
    // The single selected item and the preview clock are cleared, so the time goes from 4.0 to 0
    // and the duration to 0. The multi-selection is kept.
    machine().clearPreview();
    EXPECT_FALSE(hub().selectedItem());
    EXPECT_TRUE(hub().selectedItemIds().contains(a.id));
    EXPECT_EQ(hub().timeTracker().previewTime(), 0.0);
    EXPECT_EQ(engine().previewDuration(), 0.0);
}

TEST_F(Preview, ACueWithoutALocalFileFailsQuietlyAndNeverEnds)
{
    auto live = cue("ndi", MediaType::ndiInput);
    live.url = QUrl(QStringLiteral("ndi://studio/camera1"));
    show({live});
    ASSERT_TRUE(engine().previewMediaPlayer());
    machine().playPreview();
    for (int i = 0; i < 10; ++i)
        farm.tickAll();
    tv::test::pumpEvents();
    // After ten farm ticks and an event pump the preview still plays. The selection has not
    // advanced, since the cue never ends.
    EXPECT_TRUE(engine().isPreviewPlaying());
    EXPECT_EQ(hub().selectedItem()->id, live.id);
}

TEST_F(Preview, APlayingPreviewLoopsAtItsOutPointWhetherOrNotTheCueLoops)
{
    auto v = cue("v", MediaType::video, 1.0);
    v.url = playerFixture("video_only_10fps.mp4");
    v.inPoint = 0.1;
    // The cue is one second long and is not set to loop, but its out point of 0.5 bounds the
    // preview playback.
    v.outPoint = 0.5;
    show({v});
    const auto player = engine().previewMediaPlayer();
    // Playback starts only after the first frame is decoded, so the loop watch below does not
    // include the load.
    ASSERT_TRUE(tv::test::waitUntil([&] { return player->currentVideoFrame().has_value(); }));
    machine().playPreview();
    double latest = 0.0;
    bool looped = false;
    // The clock is the test's, but the player decodes on its own thread:
    // step until the loop shows, however long a loaded machine makes the
    // decoder take, rather than for a fixed number of steps.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!looped && std::chrono::steady_clock::now() < deadline) {
        advance(1.0 / 60.0);
        farm.tickAll();
        tv::test::pumpEvents(std::chrono::milliseconds(1));
        const double t = hub().timeTracker().previewTime();
        // A wrap is seen when the highest time so far has reached the 0.5 out point and the
        // current time is below 0.3. For example, 0.5 then 0.12 counts, while 0.48 then 0.49 does
        // not. latest is updated only afterwards, so the check compares against the earlier
        // maximum.
        looped = latest >= 0.5 && t < 0.3;
        latest = std::max(latest, t);
    }
    EXPECT_TRUE(looped);
    // After the wrap the player still runs instead of stopping at the out point.
    EXPECT_GT(player->rate(), 0.0F);
}

}  // namespace
}  // namespace tv::playout::test
