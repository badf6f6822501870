/*
 * Tests a composition playback controller's transport through the CompositionPlaybackTest fixture.
 * `host.store` sets the host clock, `made` lists players in creation order, and `tick` steps a
 * player at a host time. Each test calls start, previewSeek, syncToTime, pauseAll or stopAll, then
 * reads which players run (rate 1) or rest (rate 0), where they sit, and whether the controller's
 * time follows the host clock or stays at a seeked value. Later checks depend on earlier calls in
 * the same test, so the order of steps matters.
 */
#include "CompositionPlaybackTestSupport.h"
#include "diagnostics/KnownErrorCategory.h"
#include "media/PixelBuffer.h"

namespace tv::compositor {
namespace {

using test::sequenceLayer;
using test::timelineOf;

// Sequence players stand on 10 ms frames: positions compare to that.
constexpr double kFrame = 0.01;  // seconds

class CompositionTransport : public test::CompositionPlaybackTest {};

// The preview seek makes made[0]. start then makes one player per layer, track by track. spans and
// even the zero-length instant are on air at 0, so both ends of a range count. later and past are
// not.
TEST_F(CompositionTransport, StartOfANewTimelineRunsTheFreeClockAndTheLayersOnAirAtZero)
{
    const auto spans = sequenceLayer(-1.0, 5.0);
    const auto instant = sequenceLayer(0.0, 0.0);
    const auto later = sequenceLayer(1.0, 5.0);
    const auto past = sequenceLayer(-5.0, -1.0);
    const auto timeline = timelineOf({{spans, instant}, {later, past}});
    controller->previewSeek(timelineOf({{sequenceLayer(0.0, 30.0)}}), false, 12.0);
    host.store(1000.0);
    controller->start(timeline);
    EXPECT_EQ(controller->currentTime(), 0.0);
    // Started at host 1000, the clock reads 1002.5 − 1000 = 2.5.
    host.store(1002.5);
    EXPECT_DOUBLE_EQ(controller->currentTime(), 2.5) << "free-running";
    ASSERT_EQ(made.size(), 5U);
    EXPECT_EQ(made[1]->rate(), 1.0F);
    EXPECT_EQ(made[2]->rate(), 1.0F);
    EXPECT_EQ(made[3]->rate(), 0.0F);
    EXPECT_EQ(made[4]->rate(), 0.0F);
    EXPECT_NEAR(made[3]->currentTime(), 0.0, kFrame) << "start does not position players";
}

TEST_F(CompositionTransport, StartOfTheActiveTimelineKeepsTheDrivenClock)
{
    const auto onAtZero = sequenceLayer(0.0, 5.0);
    const auto onAtTwelve = sequenceLayer(10.0, 20.0);
    const auto timeline = timelineOf({{onAtZero, onAtTwelve}});
    // This preview seek makes the only two players. At 12 only onAtTwelve is in range.
    controller->previewSeek(timeline, true, 12.0);
    ASSERT_EQ(made.size(), 2U);
    EXPECT_EQ(made[0]->rate(), 0.0F);
    EXPECT_EQ(made[1]->rate(), 1.0F);
    controller->start(timeline);
    // The host clock moves 3 seconds, but the controller's time stays at the seeked 12. Rates are
    // nevertheless reset for time 0.
    host.store(host.load() + 3.0);
    EXPECT_EQ(controller->currentTime(), 12.0) << "still driven";
    EXPECT_EQ(made[0]->rate(), 1.0F) << "rates follow the range at time 0";
    EXPECT_EQ(made[1]->rate(), 0.0F);
}

TEST_F(CompositionTransport, PreviewSeekPositionsEveryLayerAndRunsThoseInRange)
{
    struct Case {
        const char* name;
        double in;
        double out;
        double inPoint;
        bool looping;
        double t;
        double position;
        bool running;
    };
    // The position is t − in + inPoint, floored at 0, and running means in ≤ t ≤ out. Inside: 3.5
    // − 2 + 1 = 2.5. Before start: 4.5 − 5 + 1 = 0.5, and 2 − 5 + 1 = −2 becomes 0. After the end,
    // the player is still positioned at 3. Looping wraps over duration − inPoint = 3.
    const Case cases[] = {
        {"inside", 2.0, 8.0, 1.0, false, 3.5, 2.5, true},
        {"before start, within the in-point", 5.0, 8.0, 1.0, false, 4.5, 0.5, false},
        {"before start, clamped to 0", 5.0, 8.0, 1.0, false, 2.0, 0.0, false},
        {"after the end", 0.0, 2.0, 0.0, false, 3.0, 3.0, false},
        {"looping", 5.0, 20.0, 1.0, true, 9.5, 2.5, true},  // 1 + fmod(4.5, 3)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = sequenceLayer(c.in, c.out, c.inPoint);
        if (c.looping)
            layer.source.duration = 4.0;
        layer.isLooping = c.looping;
        controller->previewSeek(timelineOf({{layer}}), true, c.t);
        const auto& player = made.back();
        EXPECT_NEAR(player->currentTime(), c.position, kFrame);
        EXPECT_EQ(player->rate() > 0.0F, c.running);
        EXPECT_EQ(controller->currentTime(), c.t);
    }
}

TEST_F(CompositionTransport, SyncToTimeStartsLayersEnteringTheirRangeAndStopsThoseLeaving)
{
    const auto layer = sequenceLayer(5.0, 8.0, 1.0);
    // The layer runs from 5 to 8 with in-point 1, so at 4.5 it waits.
    const auto timeline = timelineOf({{layer}});
    controller->previewSeek(timeline, true, 4.5);
    const auto& player = made.at(0);
    EXPECT_EQ(player->rate(), 0.0F);

    // Entering at 5.5 seeks to 5.5 − 5 + 1 = 1.5 and starts it.
    controller->syncToTime(timeline, 5.5);
    EXPECT_EQ(player->rate(), 1.0F);
    EXPECT_NEAR(player->currentTime(), 1.5, kFrame) << "positioned afresh on entering";

    // A running player keeps its own clock: sync never re-seeks it.
    ASSERT_TRUE(tick(0, 2000.0));
    ASSERT_TRUE(tick(0, 2000.2));
    const double running = player->currentTime();
    controller->syncToTime(timeline, 7.9);
    EXPECT_EQ(player->currentTime(), running);
    EXPECT_EQ(controller->currentTime(), 7.9);

    // 8.5 is past the out point of 8, so the player stops.
    controller->syncToTime(timeline, 8.5);
    EXPECT_EQ(player->rate(), 0.0F);
}

TEST_F(CompositionTransport, SyncToTimeFollowsLevelsBeyondTheTolerance)
{
    auto layer = sequenceLayer(0.0, 10.0);
    layer.volume = 0.5;
    auto timeline = timelineOf({{layer}});
    controller->previewSeek(timeline, false, 1.0);
    const auto& player = made.at(0);
    EXPECT_FLOAT_EQ(player->volume(), 0.5F);
    EXPECT_FALSE(player->isMuted());

    struct Step {
        double volume;
        bool trackMuted;
        float expectedVolume;
        bool expectedMuted;
    };
    // The tolerance is 0.005: 0.504 differs from 0.5 by 0.004 and is ignored, while 0.506 differs
    // by 0.006 and is applied. Unmuting the track restores the stored level. A level of 0 reports
    // muted.
    const Step steps[] = {
        {0.504, false, 0.5F, false},   // within 0.005: left alone
        {0.506, false, 0.506F, false},
        {0.506, true, 0.0F, true},     // track audio mute
        {0.506, false, 0.506F, false},
        {0.0, false, 0.0F, true},      // silent level
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.volume);
        timeline.tracks[0].layers[0].volume = step.volume;
        timeline.tracks[0].isAudioMuted = step.trackMuted;
        controller->syncToTime(timeline, 1.0);
        EXPECT_FLOAT_EQ(player->volume(), step.expectedVolume);
        EXPECT_EQ(player->isMuted(), step.expectedMuted);
    }
}

// Two host seconds pass around the pause, and the clock reads 2.0, so pausing leaves the clock
// running.
TEST_F(CompositionTransport, PauseAllStopsPlayersButNotTheClock)
{
    const auto timeline = timelineOf({{sequenceLayer(0.0, 10.0)}});
    controller->start(timeline);
    host.store(host.load() + 1.0);
    controller->pauseAll();
    EXPECT_EQ(made.at(0)->rate(), 0.0F);
    host.store(host.load() + 1.0);
    EXPECT_DOUBLE_EQ(controller->currentTime(), 2.0);
}

TEST_F(CompositionTransport, StopAllForgetsEverythingButTheWarnings)
{
    // 17 sequence layers plus one NDI input. The checks expect exactly one decodeLoadWarning for
    // this timeline.
    std::vector<model::Layer> layers;
    for (int i = 0; i < 17; ++i)
        layers.push_back(sequenceLayer(0.0, 10.0));
    auto ndi = test::layerOf(model::MediaType::ndiInput);
    ndi.source.liveSourceName = QStringLiteral("CAM");
    layers.push_back(ndi);
    const auto timeline = timelineOf({layers});
    controller->start(timeline);
    test::pumpEvents();
    EXPECT_EQ(harness.entriesOf(diagnostics::KnownErrorCategory::decodeLoadWarning), 1);
    EXPECT_TRUE(controller->clockReading().timeline);

    controller->stopAll();
    EXPECT_EQ(controller->currentTime(), 0.0);
    EXPECT_TRUE(controller->latestFrames().empty());
    EXPECT_FALSE(controller->clockReading().timeline);
    // The NDI input is disconnected once, with false.
    EXPECT_EQ(inputs->ndi.at(0)->disconnects, std::vector<bool>{false});
    for (const auto& player : made)
        EXPECT_EQ(player->rate(), 0.0F);

    // A dropped player's frames no longer reach the controller.
    made[0]->seek(test::millis(300));
    EXPECT_TRUE(controller->latestFrames().empty());

    controller->start(timeline);
    test::pumpEvents();
    EXPECT_EQ(harness.entriesOf(diagnostics::KnownErrorCategory::decodeLoadWarning), 1)
        << "the same decoder count is not warned again after stopAll";
    // 17 players before and 17 new ones after. The NDI layer adds none to `made`.
    EXPECT_EQ(made.size(), 34U) << "new players after stopAll";
}

// A composition played from media files: players load them, the render
// side sees their frames, the clock moves layers on and off.
TEST_F(CompositionTransport, CompositionPlaysFromFixtureFiles)
{
    // The first layer is on from 0, and the second from 5, so only the first runs at 0. Frame
    // widths 64 and 320 tell the two files apart.
    const auto first = test::fileLayer("video_only_10fps.mp4", 0.0, 10.0);
    const auto second = test::fileLayer("video_full.mp4", 5.0, 10.0);
    const auto timeline = timelineOf({{first}, {second}});
    controller->previewSeek(timeline, true, 0.0);
    ASSERT_EQ(made.size(), 2U);
    EXPECT_EQ(made[0]->rate(), 1.0F);
    EXPECT_EQ(made[1]->rate(), 0.0F);
    ASSERT_TRUE(test::waitUntil([&] {
        const auto frames = controller->latestFrames();
        return frames.contains(first.id) && frames.contains(second.id);
    }));
    EXPECT_EQ(controller->latestFrames().at(first.id)->width(), 64);
    EXPECT_EQ(controller->latestFrames().at(second.id)->width(), 320);

    // Played frames reach the render side.
    const auto shown = controller->latestFrames().at(first.id);
    ASSERT_TRUE(test::waitUntil([&] { return made[0]->currentVideoFrame().has_value(); }));
    // Ticks 0.35 s apart in host time move player 0 to 0.35.
    ASSERT_TRUE(tick(0, 3000.0));
    ASSERT_TRUE(tick(0, 3000.35));
    EXPECT_NEAR(made[0]->currentTime(), 0.35, 1e-9);
    // The decoder may still be catching up: tick on at the same host time
    // until the frame due at 0.35 s is handed out.
    EXPECT_TRUE(test::waitUntil([&] {
        (void)tick(0, 3000.35);
        return controller->latestFrames().at(first.id) != shown;
    }));
    EXPECT_NEAR(made[0]->currentTime(), 0.35, 1e-9);

    // At 6 the second layer has been on for 1 s, so it is expected near 1.0. At 11 both are past
    // their out point of 10 and stop.
    controller->syncToTime(timeline, 6.0);
    EXPECT_EQ(made[1]->rate(), 1.0F);
    ASSERT_TRUE(test::waitUntil([&] { return std::abs(made[1]->currentTime() - 1.0) < 0.05; }))
        << made[1]->currentTime();
    controller->syncToTime(timeline, 11.0);
    EXPECT_EQ(made[0]->rate(), 0.0F);
    EXPECT_EQ(made[1]->rate(), 0.0F);
}

}  // namespace
}  // namespace tv::compositor
