// The player's clock and video tick, driven by manual ticks and a host
// clock set by the test: wall and audio clocks, the late-frame rule, the
// end of the video, image-sequence ticks and time observers.

#include "media/MediaEnginePlayer.h"
#include "media/MediaPlayerHarness.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

using tv::media::MediaEnginePlayer;
using tv::media::SampleTime;
using tv::media::VideoSample;
using tv::test::EndCounter;
using tv::test::millis;
using tv::test::PlaybackLog;
using tv::test::PlayerHarness;
using tv::test::playerFixture;
using tv::test::blackSequence;
using tv::test::waitUntil;

// The presentation times of the frames handed to onFrameRendered.
struct FrameLog {
    void attach(MediaEnginePlayer& player)
    {
        player.setOnFrameRendered([this](const VideoSample& sample) {
            const std::lock_guard lock(mutex);
            times.push_back(sample.presentationTime.seconds());
        });
    }
    std::vector<double> get()
    {
        const std::lock_guard lock(mutex);
        return times;
    }
    std::mutex mutex;
    std::vector<double> times;
};

// Loads the 10 fps video-only fixture (frames at 0, 0.1, ... 0.9 s) and
// waits for its first frame.
void loadTenFrames(MediaEnginePlayer& player)
{
    player.prepare(playerFixture("video_only_10fps.mp4"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player.currentVideoFrame().has_value(); }));
}

TEST(MediaEnginePlayerClock, PausedPlayerIgnoresTicks)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    loadTenFrames(*player);
    EXPECT_FALSE(h.tick(2.0));  // the link is paused at rate 0
    player->renderTick();       // and a tick that fires anyway does nothing
    EXPECT_EQ(player->currentTime(), 0.0);
    player->setRate(-1.0F);  // a negative rate pauses like 0
    EXPECT_FALSE(h.tick(3.0));
}

TEST(MediaEnginePlayerClock, WallClockAdvancesByHostTimeTimesRate)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    loadTenFrames(*player);
    player->setRate(2.0F);
    ASSERT_TRUE(h.tick(0.25));  // anchors, does not advance
    EXPECT_EQ(player->currentTime(), 0.0);
    ASSERT_TRUE(h.tick(0.375));
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.25);
    player->setRate(2.0F);  // the same rate keeps the anchors
    ASSERT_TRUE(h.tick(0.5));
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.5);
    player->setRate(1.0F);  // a new rate resets them: the next tick anchors again
    ASSERT_TRUE(h.tick(4.0));
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.5);
    ASSERT_TRUE(h.tick(4.125));
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.625);
}

TEST(MediaEnginePlayerClock, AudioClockFollowsTheNodeRenderPosition)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    player->prepare(playerFixture("av_h264_aac.mp4"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame().has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return player->audioNode()->outstandingBuffers() > 0; }));
    player->setRate(1.0F);
    // The render time is where the last block began; pumps of one length
    // keep the blocks in the same places.
    h.pump(4800);
    const double start = player->currentTime();
    ASSERT_TRUE(h.tick(10.0));  // anchors on the sample time
    EXPECT_DOUBLE_EQ(player->currentTime(), start);
    h.pump(4800);
    ASSERT_TRUE(h.tick(50.0));  // the host clock is ignored while audio renders
    EXPECT_NEAR(player->currentTime(), start + 0.1, 1e-9);
    ASSERT_TRUE(h.tick(60.0));  // no new samples: the clock holds
    EXPECT_NEAR(player->currentTime(), start + 0.1, 1e-9);
}

struct LateCase {
    const char* name;
    double hostStep;  // seconds between the two ticks
    std::vector<double> shown;
    std::int64_t dropped;
};

void PrintTo(const LateCase& c, std::ostream* out) { *out << c.name; }

class MediaEnginePlayerLateFrames : public testing::TestWithParam<LateCase> {};

TEST_P(MediaEnginePlayerLateFrames, FramesMoreThanATenthLateAreDropped)
{
    const LateCase& c = GetParam();
    PlayerHarness h;
    auto player = h.makePlayer();
    FrameLog frames;
    frames.attach(*player);
    loadTenFrames(*player);
    player->setRate(1.0F);
    ASSERT_TRUE(h.tick(0.25));
    ASSERT_TRUE(h.tick(0.25 + c.hostStep));
    EXPECT_EQ(frames.get(), c.shown);
    EXPECT_EQ(player->statistics().framesDroppedLate, c.dropped);
}

// The first frame (0 s) is delivered by the load and again by the first
// tick; the second tick's clock is the host step.
INSTANTIATE_TEST_SUITE_P(Threshold, MediaEnginePlayerLateFrames,
                         testing::Values(LateCase{"exactlyATenthLateIsShown", 0.2, {0.0, 0.0, 0.1}, 0},
                                         LateCase{"aTenthAndABitLateIsDropped", 0.2001, {0.0, 0.0, 0.2}, 1},
                                         LateCase{"aheadOfTheClockIsHeld", 0.05, {0.0, 0.0}, 0}),
                         [](const testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });

TEST(MediaEnginePlayerClock, AtMostTwoLateFramesAreDroppedPerTick)
{
    PlaybackLog log(true);
    PlayerHarness h;
    auto player = h.makePlayer();
    FrameLog frames;
    frames.attach(*player);
    loadTenFrames(*player);
    player->setRate(1.0F);
    ASSERT_TRUE(h.tick(0.25));
    ASSERT_TRUE(h.tick(0.70));  // clock 0.45: 0.1 and 0.2 dropped, 0.3 waits unexamined
    EXPECT_EQ(frames.get(), (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(log.count(QStringLiteral("MediaEnginePlayer: Dropping frame! PTS: "), QtDebugMsg), 2);
    EXPECT_EQ(log.messages(QtDebugMsg).front(),
              QStringLiteral("MediaEnginePlayer: Dropping frame! PTS: 0.100000, evalTime: 0.450000"));
    ASSERT_TRUE(h.tick(0.70));  // 0.3 is late too; 0.4 is shown
    EXPECT_EQ(frames.get(), (std::vector<double>{0.0, 0.0, 0.4}));
    EXPECT_EQ(player->statistics().framesDroppedLate, 3);
}

TEST(MediaEnginePlayerClock, HeldFrameIsShownWhenTheClockReachesIt)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    auto layer = std::make_shared<tv::test::RecordingLayer>();
    player->addDisplayLayer(layer);
    loadTenFrames(*player);
    player->setRate(1.0F);
    ASSERT_TRUE(h.tick(0.25));
    ASSERT_TRUE(h.tick(0.3125));  // 0.0625: frame 0.1 is ahead
    ASSERT_EQ(layer->samples().size(), 2U);
    ASSERT_TRUE(h.tick(0.375));  // 0.125
    const auto shown = layer->samples();
    ASSERT_EQ(shown.size(), 3U);
    EXPECT_DOUBLE_EQ(shown.back().presentationTime.seconds(), 0.1);
    EXPECT_TRUE(shown.back().displayImmediately);
    EXPECT_DOUBLE_EQ(player->currentVideoFrame()->presentationTime.seconds(), 0.1);
}

// Regression: every tick between the one that found the end and the main
// thread's end step queued the end again, posting it several times.
TEST(MediaEnginePlayerClock, EndOfVideoIsPostedOnceWithRateZero)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    EndCounter ends(*player);
    loadTenFrames(*player);
    player->setRate(1.0F);
    double host = 0.25;
    for (int i = 0; i < 14; ++i, host += 0.1)
        ASSERT_TRUE(h.tick(host));  // several ticks past the end before the main thread runs
    EXPECT_EQ(ends.count, 0);
    ASSERT_TRUE(waitUntil([&] { return ends.count > 0; }));
    tv::test::pumpEvents(std::chrono::milliseconds(20));
    EXPECT_EQ(ends.count, 1);
    EXPECT_EQ(ends.ratesAtEnd, std::vector<float>{0.0F});
    EXPECT_FALSE(h.tick(host));
}

TEST(MediaEnginePlayerClock, EndQueuedBeforeASeekIsDropped)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    EndCounter ends(*player);
    loadTenFrames(*player);
    player->setRate(1.0F);
    double host = 0.25;
    for (int i = 0; i < 12; ++i, host += 0.1)
        ASSERT_TRUE(h.tick(host));  // the end is queued...
    bool done = false;
    player->seek(millis(0), [&](bool finished) { done = finished; });  // ...and a seek comes first
    ASSERT_TRUE(waitUntil([&] { return done; }));
    tv::test::pumpEvents(std::chrono::milliseconds(20));
    EXPECT_EQ(ends.count, 0);
    EXPECT_EQ(player->rate(), 1.0F);
    // The sought item ends in its own right.
    for (int i = 0; i < 12; ++i, host += 0.1)
        ASSERT_TRUE(h.tick(host));
    ASSERT_TRUE(waitUntil([&] { return ends.count == 1; }));
}

TEST(MediaEnginePlayerClock, SequenceAdvancesASixtiethPerTickAndEndsAtItsDuration)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    EndCounter ends(*player);
    FrameLog frames;
    frames.attach(*player);
    player->prepare(std::nullopt, blackSequence(25, 25.0), millis(0));
    EXPECT_DOUBLE_EQ(player->duration(), 1.0);
    player->setRate(1.0F);
    for (int i = 0; i < 59; ++i)
        ASSERT_TRUE(h.tick(100.0));  // the host clock plays no part
    tv::test::pumpEvents(std::chrono::milliseconds(10));
    EXPECT_EQ(ends.count, 0);
    EXPECT_NEAR(player->currentTime(), 59.0 / 60.0, 1e-9);
    EXPECT_EQ(frames.get().size(), 1U + 59U);  // the load's frame, then one per tick
    EXPECT_NEAR(frames.get().back(), 59.0 / 60.0, 1.0 / 60000.0);
    ASSERT_TRUE(h.tick(100.0));
    ASSERT_TRUE(waitUntil([&] { return ends.count == 1; }));
    EXPECT_EQ(ends.ratesAtEnd, std::vector<float>{0.0F});
}

TEST(MediaEnginePlayerClock, SequenceWithoutFrameRateEndsOnItsFirstTick)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    EndCounter ends(*player);
    player->prepare(std::nullopt, blackSequence(25, 0.0), millis(0));
    EXPECT_EQ(player->duration(), 0.0);
    EXPECT_FALSE(player->currentVideoFrame().has_value());
    player->setRate(1.0F);
    ASSERT_TRUE(h.tick(1.0));
    ASSERT_TRUE(h.tick(1.0));
    ASSERT_TRUE(waitUntil([&] { return ends.count > 0; }));
    tv::test::pumpEvents(std::chrono::milliseconds(10));
    EXPECT_EQ(ends.count, 1);
}

// ---- time observers ----

struct ObserverLog {
    std::vector<SampleTime> times;
    QUuid add(MediaEnginePlayer& player, std::int64_t intervalMillis = 50)
    {
        return player.addPeriodicTimeObserver(millis(intervalMillis), [this](SampleTime t) { times.push_back(t); });
    }
};

TEST(MediaEnginePlayerObservers, FireOnTheFirstTickThenEveryInterval)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    loadTenFrames(*player);
    ObserverLog log;
    log.add(*player);
    player->setRate(1.0F);
    ASSERT_TRUE(h.tick(0.25));
    ASSERT_TRUE(waitUntil([&] { return log.times.size() == 1; }));
    EXPECT_EQ(log.times[0], (SampleTime{0, 1000}));
    ASSERT_TRUE(h.tick(0.28125));  // 0.03 s from the last firing
    tv::test::pumpEvents(std::chrono::milliseconds(10));
    EXPECT_EQ(log.times.size(), 1U);
    ASSERT_TRUE(h.tick(0.3125));  // 0.0625 s
    ASSERT_TRUE(waitUntil([&] { return log.times.size() == 2; }));
    EXPECT_EQ(log.times[1], (SampleTime{63, 1000}));  // 0.0625 s at timescale 1000
}

TEST(MediaEnginePlayerObservers, BackwardJumpFiresAndLoadingTicksDoNot)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    loadTenFrames(*player);
    ObserverLog log;
    log.add(*player);
    player->setRate(1.0F);
    ASSERT_TRUE(h.tick(0.25));
    ASSERT_TRUE(h.tick(0.75));  // 0.5
    ASSERT_TRUE(waitUntil([&] { return log.times.size() == 2; }));
    bool done = false;
    // Not back to 0: near its end the player prerolls the item's start, and
    // a seek there takes that preroll at once whenever it is ready, so the
    // tick below met a decoder or not depending on how soon the preroll's
    // open finished.
    player->seek(millis(100), [&](bool finished) { done = finished; });
    ASSERT_TRUE(h.tick(0.8));  // no decoder while the seek reopens the file
    EXPECT_EQ(player->currentTime(), 0.1);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(log.times.size(), 2U);
    ASSERT_TRUE(h.tick(0.85));  // anchors at 0.1 after the seek
    ASSERT_TRUE(waitUntil([&] { return log.times.size() == 3; }));
    EXPECT_EQ(log.times[2], (SampleTime{100, 1000}));
}

TEST(MediaEnginePlayerObservers, RemovedObserverDoesNotRunAgain)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    loadTenFrames(*player);
    ObserverLog kept;
    ObserverLog removed;
    kept.add(*player);
    const QUuid token = removed.add(*player);
    player->setRate(1.0F);
    ASSERT_TRUE(h.tick(0.25));  // collects both...
    player->removeTimeObserver(token);  // ...but one goes before the main thread runs them
    player->removeTimeObserver(QUuid::createUuid());  // unknown: ignored
    ASSERT_TRUE(waitUntil([&] { return kept.times.size() == 1; }));
    tv::test::pumpEvents(std::chrono::milliseconds(10));
    EXPECT_TRUE(removed.times.empty());
}

TEST(MediaEnginePlayerObservers, BlockMayRemoveItsOwnObserver)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    loadTenFrames(*player);
    int calls = 0;
    QUuid token;
    token = player->addPeriodicTimeObserver(millis(0), [&](SampleTime) {
        ++calls;
        player->removeTimeObserver(token);
        EXPECT_GE(player->currentTime(), 0.0);  // reading the player inside a block is fine
    });
    player->setRate(1.0F);
    ASSERT_TRUE(h.tick(0.25));
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    ASSERT_TRUE(h.tick(0.5));
    tv::test::pumpEvents(std::chrono::milliseconds(10));
    EXPECT_EQ(calls, 1);
}

}  // namespace
