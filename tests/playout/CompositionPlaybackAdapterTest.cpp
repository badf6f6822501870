/*
 * Drives the adapter's start, stopAll, previewSeek, syncToTime and pauseAll calls against the
 * fixture's real controller, then reads back the clock reading, the controller's current time, and
 * the rate and position of the made players. The fixture's host value acts as the free clock.
 * After start, moving it moves the controller's time. After previewSeek or syncToTime, the time
 * stays pinned even when host advances. Players are collected in made in the order they are
 * created, and the tests read them by index or from the back.
 */
#include "compositor/CompositionPlaybackTestSupport.h"
#include "playout/CompositionPlaybackAdapter.h"

namespace tv::playout {
namespace {

using tv::test::sequenceLayer;
using tv::test::timelineOf;

// Sequence players stand on 10 ms frames: positions compare to that.
constexpr double kFrame = 0.01;  // seconds

// The engine's calls through the adapter, checked on a real controller.
class CompositionPlaybackAdapterTest : public tv::test::CompositionPlaybackTest {
protected:
    // Every call under test goes through this adapter; results are read only from controller,
    // never from the adapter.
    CompositionPlaybackAdapter adapter{controller};
};

TEST_F(CompositionPlaybackAdapterTest, StartMakesTheTimelineActiveOnTheFreeClock)
{
    // Each layer's first argument is the time it enters, so the first layer is on air at 0 s and
    // the second waits until 2 s.
    const auto timeline = timelineOf({{sequenceLayer(0.0, 10.0), sequenceLayer(2.0, 10.0)}});
    adapter.start(timeline);
    const auto reading = controller->clockReading();
    ASSERT_TRUE(reading.timeline);
    EXPECT_EQ(reading.timeline->id, timeline.id);
    EXPECT_EQ(reading.time, 0.0);
    // Advancing host by 1.5 s must move the controller's time by exactly that amount, which shows
    // start left the clock free-running.
    host.store(host.load() + 1.5);
    EXPECT_DOUBLE_EQ(controller->currentTime(), 1.5);
    ASSERT_EQ(made.size(), 2U);
    EXPECT_EQ(made[0]->rate(), 1.0F) << "on air at 0";
    EXPECT_EQ(made[1]->rate(), 0.0F) << "enters at 2 s";
}

TEST_F(CompositionPlaybackAdapterTest, StopAllClearsTheActiveTimelineAndThePlayers)
{
    adapter.start(timelineOf({{sequenceLayer(0.0, 10.0)}}));
    ASSERT_EQ(made.size(), 1U);
    // A weak_ptr keeps no ownership. Once made is cleared, the player can expire only if the
    // controller has also dropped its reference.
    const std::weak_ptr<media::MediaEnginePlayer> player = made[0];
    made.clear();
    adapter.stopAll();
    const auto reading = controller->clockReading();
    EXPECT_FALSE(reading.timeline);
    EXPECT_EQ(reading.time, 0.0);
    EXPECT_TRUE(controller->latestFrames().empty());
    // The expiry is polled rather than checked at once, so a release that lands on a later turn
    // still passes.
    EXPECT_TRUE(tv::test::waitUntil([&] { return player.expired(); })) << "the controller let its player go";
}

TEST_F(CompositionPlaybackAdapterTest, PreviewSeekDrivesTheClockAndPositionsTheLayers)
{
    struct Case {
        bool playing;
        double seconds;
        double position;  // of the layer's player
        bool running;
    };
    // The layer enters at 1 s, so seeking to 4 s puts its player at 4 − 1 = 3 s. At 0.5 s the
    // layer is not yet in range, so its player sits at 0 and is stopped even while the timeline
    // plays.
    const Case cases[] = {
        {true, 4.0, 3.0, true},    // in range, playing
        {false, 4.0, 3.0, false},  // in range, paused
        {true, 0.5, 0.0, false},   // before the layer's in point
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << (c.playing ? " playing" : " paused"));
        const auto timeline = timelineOf({{sequenceLayer(1.0, 8.0)}});
        adapter.previewSeek(timeline, c.playing, c.seconds);
        EXPECT_EQ(controller->currentTime(), c.seconds);
        // Two seconds of host time pass, yet a driven clock must still read the seeked time.
        host.store(host.load() + 2.0);
        EXPECT_EQ(controller->currentTime(), c.seconds) << "driven, not free-running";
        // Each iteration builds a fresh timeline, so the newest player is taken as this
        // iteration's layer player.
        const auto& player = made.back();
        EXPECT_NEAR(player->currentTime(), c.position, kFrame);
        EXPECT_EQ(player->rate() > 0.0F, c.running);
    }
}

TEST_F(CompositionPlaybackAdapterTest, SyncToTimeMovesTheClockAndStartsLayersEnteringTheirRange)
{
    // The layer enters at 5 s. The seek to 4 s plays, but before the layer's range, so its player
    // starts stopped.
    const auto timeline = timelineOf({{sequenceLayer(5.0, 8.0)}});
    adapter.previewSeek(timeline, true, 4.0);
    const auto& player = made.at(0);
    ASSERT_EQ(player->rate(), 0.0F);
    // Syncing to 6 s crosses the in point: the player starts at rate 1 and is positioned at 6 − 5
    // = 1 s.
    adapter.syncToTime(timeline, 6.0);
    EXPECT_EQ(controller->currentTime(), 6.0);
    EXPECT_EQ(player->rate(), 1.0F);
    EXPECT_NEAR(player->currentTime(), 1.0, kFrame);
}

TEST_F(CompositionPlaybackAdapterTest, PauseAllStopsThePlayersButKeepsTheTimeline)
{
    const auto timeline = timelineOf({{sequenceLayer(0.0, 10.0)}});
    adapter.start(timeline);
    // Pausing stops each player, but the timeline stays active on the clock.
    adapter.pauseAll();
    EXPECT_EQ(made.at(0)->rate(), 0.0F);
    const auto reading = controller->clockReading();
    ASSERT_TRUE(reading.timeline);
    EXPECT_EQ(reading.timeline->id, timeline.id);
}

}  // namespace
}  // namespace tv::playout
