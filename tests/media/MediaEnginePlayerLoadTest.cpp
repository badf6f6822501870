// Loading and repositioning a player: prepare of files, sequences and
// nothing, overlapping loads, display layers, and seeks with their
// completions, including targets that are no finite number or lie beyond
// the 64-bit range of media time values.

#include "media/MediaDemuxer.h"
#include "media/MediaEnginePlayer.h"
#include "media/MediaPlayerHarness.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using tv::media::MediaEnginePlayer;
using tv::media::SampleTime;
using tv::test::EndCounter;
using tv::test::millis;
using tv::test::PlaybackLog;
using tv::test::PlayerHarness;
using tv::test::playerFixture;
using tv::test::RecordingLayer;
using tv::test::blackSequence;
using tv::test::waitUntil;

// The largest 64-bit value, used both as a seek target and as the clamped time an observer should
// report; the negative case seeks to minus this value, one above the 64-bit minimum, yet expects
// the minimum itself.
constexpr std::int64_t kMaxValue = std::numeric_limits<std::int64_t>::max();

// Gives -1.0 when no frame is shown, so the exact comparisons in the waits below, such as against
// 0.0 or 0.5, stay false until a picture exists instead of reading an empty frame.
double shownTime(const MediaEnginePlayer& player)
{
    const auto frame = player.currentVideoFrame();
    return frame ? frame->presentationTime.seconds() : -1.0;
}

TEST(MediaEnginePlayerLoad, NewPlayerIsPausedAndEmpty)
{
    // A player made by the harness starts with rate 0, full volume, no mute, zero duration and no
    // picture, yet already owns an audio node and an audio ID that is not playing.
    PlayerHarness h;
    auto player = h.makePlayer();
    EXPECT_EQ(player->rate(), 0.0F);
    EXPECT_EQ(player->volume(), 1.0F);
    EXPECT_FALSE(player->isMuted());
    EXPECT_EQ(player->duration(), 0.0);
    EXPECT_FALSE(player->currentVideoFrame());
    ASSERT_TRUE(player->audioNode());
    ASSERT_TRUE(player->audioID());
    EXPECT_FALSE(player->audioNode()->isPlaying());
    // Pins the end notification's name to its literal text, so a change to the constant shows up
    // here.
    EXPECT_EQ(MediaEnginePlayer::kDidPlayToEndTimeNotification, QStringLiteral("MediaEnginePlayerDidPlayToEndTime"));
}

TEST(MediaEnginePlayerLoad, FileLoadShowsItsFirstFrameAndLearnsItsDuration)
{
    PlaybackLog log;
    PlayerHarness h;
    auto player = h.makePlayer();
    auto layer = std::make_shared<RecordingLayer>();
    player->addDisplayLayer(layer);
    // Nothing is shown before the load: the layer's single sample must come from the load itself
    // and ask to be displayed immediately.
    player->prepare(playerFixture("video_only_10fps.mp4"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame() && player->duration() > 0.0; }));
    EXPECT_NEAR(player->duration(), 1.0, 0.01);
    ASSERT_EQ(layer->samples().size(), 1U);
    EXPECT_TRUE(layer->samples()[0].displayImmediately);
    // The log line is matched in full, including the six-decimal PTS, and must appear exactly
    // once.
    EXPECT_EQ(log.count(QStringLiteral("MediaEnginePlayer: Successfully read first frame! PTS: 0.000000"), QtInfoMsg),
              1);
    EXPECT_EQ(player->rate(), 0.0F);  // loading leaves the rate alone
}

// A load opened and probed its file twice: once for the decoder and once
// more, on the pool, only for the duration the container states.
TEST(MediaEnginePlayerLoad, FileLoadOpensItsFileOnce)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    // The counter is process-wide, so only the difference across this one load is checked; other
    // tests in the same process do not disturb it.
    const std::int64_t before = tv::media::MediaDemuxer::processStatistics().filesOpened;
    player->prepare(playerFixture("video_only_10fps.mp4"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame() && player->duration() > 0.0; }));
    EXPECT_NEAR(player->duration(), 1.0, 0.01);
    EXPECT_EQ(tv::media::MediaDemuxer::processStatistics().filesOpened - before, 1);
}

// A load decoded the H.264 file's first frame twice: once in FFmpeg's
// stream information, with a throwaway decoder, and once for the picture.
TEST(MediaEnginePlayerLoad, FileLoadDecodesItsFirstFrameOnce)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    // Both counters are snapshotted together so the open count and the stream-information reads
    // are compared across the same load.
    const auto before = tv::media::MediaDemuxer::processStatistics();
    player->prepare(playerFixture("video_only_10fps.mp4"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame() && player->duration() > 0.0; }));
    const auto after = tv::media::MediaDemuxer::processStatistics();
    EXPECT_EQ(after.filesOpened - before.filesOpened, 1);
    EXPECT_EQ(after.streamInfoReads - before.streamInfoReads, 0);
}

TEST(MediaEnginePlayerLoad, FileLoadStartsTheClockAtItsFirstFrame)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    // 450 ms lies midway between the 0.4 s and 0.5 s frames of the 10 fps clip, so the 0.051
    // tolerance below admits whichever frame the decoder yields first.
    player->prepare(playerFixture("video_only_10fps.mp4"), std::nullopt, millis(450));
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.45);  // the requested time until the decoder is in
    ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame().has_value(); }));
    // The first frame the decoder gives from there sets the clock.
    EXPECT_NEAR(shownTime(*player), 0.45, 0.051);
    EXPECT_DOUBLE_EQ(player->currentTime(), shownTime(*player));
}

TEST(MediaEnginePlayerLoad, TimeThatIsNoFiniteNumberStartsAtZero)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    // An invalid time puts the clock at zero, and the sequence's first frame is shown at once
    // without waiting for any event.
    player->prepare(std::nullopt, blackSequence(25, 25.0), SampleTime::invalid());
    EXPECT_EQ(player->currentTime(), 0.0);
    EXPECT_EQ(player->currentVideoFrame()->presentationTime, (SampleTime{0, 60000}));
}

TEST(MediaEnginePlayerLoad, UnloadingAPlayingPlayerClearsEverything)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    player->prepare(playerFixture("av_h264_aac.mp4"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame() && player->duration() > 0.0; }));
    player->setRate(1.0F);
    EXPECT_TRUE(player->audioNode()->isPlaying());
    // Preparing with neither URL nor sequence unloads: picture, duration, rate and audio all go
    // back to their new-player values.
    player->prepare(std::nullopt, std::nullopt, millis(0));
    EXPECT_FALSE(player->currentVideoFrame());
    EXPECT_EQ(player->duration(), 0.0);
    EXPECT_EQ(player->rate(), 0.0F);
    EXPECT_FALSE(player->audioNode()->isPlaying());
    EXPECT_FALSE(h.tick(5.0));  // the link is paused
}

TEST(MediaEnginePlayerLoad, NewerLoadWinsAndKeepsThePreviousPictureUntilItsOwnArrives)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    player->prepare(playerFixture("av_h264_aac.mp4"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame() && player->duration() > 0.0; }));
    const auto first = player->currentVideoFrame();
    // Two loads in one turn with no event between them, so the first (A) is still open when the
    // second (B) replaces it.
    player->prepare(playerFixture("video_full.mp4"), std::nullopt, millis(0));  // A, 4 s
    player->prepare(playerFixture("video_only_10fps.mp4"), std::nullopt, millis(0));  // B, 1 s
    EXPECT_EQ(player->currentVideoFrame()->buffer, first->buffer);  // still the old picture
    EXPECT_NEAR(player->duration(), 1.0, 0.05);                        // and the old duration
    // Waits for any picture other than the first file's; the checks after the pump then show it is
    // B's 64-pixel picture and 1 s duration, not A's 4 s.
    ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame()->buffer != first->buffer; }));
    tv::test::pumpEvents(std::chrono::milliseconds(100));  // A's results arrive and are ignored
    EXPECT_EQ(player->currentVideoFrame()->buffer->width(), 64);
    EXPECT_NEAR(player->duration(), 1.0, 0.01);
    EXPECT_EQ(player->currentURL(), playerFixture("video_only_10fps.mp4"));
}

// A seek made while the file's duration was being read dropped the duration
// for good (and with it the opening ahead of every loop point).
TEST(MediaEnginePlayerLoad, SeekWhileTheDurationIsReadKeepsTheDuration)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    player->prepare(playerFixture("video_only_10fps.mp4"), std::nullopt, millis(0));
    // No event runs in between: the read's answer arrives after the seek's load began.
    player->seek(millis(500), {});
    // At 10 fps 0.5 s is exactly frame 5's time, so the exact comparison holds once the seek's
    // frame is shown.
    ASSERT_TRUE(waitUntil([&] { return shownTime(*player) == 0.5; }));
    ASSERT_TRUE(waitUntil([&] { return player->duration() > 0.0; }));
    EXPECT_NEAR(player->duration(), 1.0, 0.01);
}

TEST(MediaEnginePlayerLoad, PreparingTheSameFileAgainReloadsIt)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    player->prepare(playerFixture("video_only_10fps.mp4"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return shownTime(*player) == 0.0; }));
    // The same URL with a new start time must be loaded again; were it skipped as unchanged, the
    // shown time would stay 0.0 and the wait would time out.
    player->prepare(playerFixture("video_only_10fps.mp4"), std::nullopt, millis(500));
    ASSERT_TRUE(waitUntil([&] { return shownTime(*player) == 0.5; }));
}

TEST(MediaEnginePlayerLoad, LayersGetTheCurrentPictureAndAreHeldWeakly)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    // 200 ms into a 25 fps black sequence lands on frame 5's time, which the late layer must
    // receive as soon as it is added.
    player->prepare(std::nullopt, blackSequence(25, 25.0), millis(200));
    auto late = std::make_shared<RecordingLayer>();
    player->addDisplayLayer(late);
    ASSERT_EQ(late->samples().size(), 1U);
    EXPECT_EQ(late->samples()[0].presentationTime, (SampleTime{200, 1000}));

    auto gone = std::make_shared<RecordingLayer>();
    player->addDisplayLayer(gone);
    // The player keeps only a weak reference, so the later tick must skip this destroyed layer
    // without touching it.
    gone.reset();  // released elsewhere: it simply leaves the set
    player->removeDisplayLayer(late);
    player->setRate(1.0F);
    ASSERT_TRUE(h.tick(1.0));
    // After removal a full tick at rate 1 hands the removed layer nothing more; it keeps only its
    // first sample.
    EXPECT_EQ(late->samples().size(), 1U);
}

// ---- seeks ----

TEST(MediaEnginePlayerSeek, SequenceSeekShowsTheTargetAndCompletesAtOnce)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    auto layer = std::make_shared<RecordingLayer>();
    player->addDisplayLayer(layer);
    player->prepare(std::nullopt, blackSequence(25, 25.0), millis(0));
    std::vector<bool> completions;
    // For a sequence the completion runs inside seek itself, so it has already been recorded, with
    // true, when the check below runs.
    player->seek(millis(600), [&](bool finished) { completions.push_back(finished); });
    EXPECT_EQ(completions, std::vector<bool>{true});
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.6);
    EXPECT_EQ(layer->samples().back().presentationTime, (SampleTime{600, 1000}));
}

struct TargetCase {
    const char* name;
    SampleTime target;
    double expectedClock;
    // Compared exactly, so the timescale of 1000 is part of what is checked.
    SampleTime expectedObserved;  // the first observer call after the seek (rate 1, one tick)
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

class MediaEnginePlayerSeekTargets : public testing::TestWithParam<TargetCase> {};

// Regression: a target that is no finite number, or whose seconds times a
// timescale or a frame rate pass the 64-bit range, reached integer
// conversions that have no defined result.
TEST_P(MediaEnginePlayerSeekTargets, OutlandishTargetsAreClampedNeverConverted)
{
    const TargetCase& c = GetParam();
    PlayerHarness h;
    auto player = h.makePlayer();
    player->prepare(std::nullopt, blackSequence(25, 25.0), millis(0));
    bool done = false;
    // The target is used as given, with no clamping here, so the player has to handle the
    // non-finite and out-of-range values itself.
    player->seek(c.target, [&](bool finished) { done = finished; });
    EXPECT_TRUE(done);
    // Exact comparison on a double: for the huge case the clock must read kMaxValue converted to
    // double, and the negative case its negation.
    EXPECT_EQ(player->currentTime(), c.expectedClock);
    ASSERT_TRUE(player->currentVideoFrame());
    std::vector<SampleTime> observed;
    // Added after the seek, so the first call it records is the one made during the first tick at
    // rate 1.
    player->addPeriodicTimeObserver(millis(50), [&](SampleTime t) { observed.push_back(t); });
    player->setRate(1.0F);
    ASSERT_TRUE(h.tick(1.0));
    ASSERT_TRUE(waitUntil([&] { return !observed.empty(); }));
    EXPECT_EQ(observed.front(), c.expectedObserved);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, MediaEnginePlayerSeekTargets,
    testing::Values(TargetCase{"invalid", SampleTime::invalid(), 0.0, SampleTime{17, 1000}},
                    TargetCase{"huge", SampleTime{kMaxValue, 1}, 9223372036854775807.0, SampleTime{kMaxValue, 1000}},
                    TargetCase{"hugeNegative", SampleTime{-kMaxValue, 1}, -9223372036854775807.0,
                               SampleTime{std::numeric_limits<std::int64_t>::min(), 1000}}),
    [](const testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

TEST(MediaEnginePlayerSeek, HugeRateKeepsTheSequenceTickDefined)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    EndCounter ends(*player);
    std::vector<SampleTime> observed;
    player->prepare(std::nullopt, blackSequence(25, 25.0), millis(0));
    player->addPeriodicTimeObserver(millis(50), [&](SampleTime t) { observed.push_back(t); });
    // An infinite rate makes a single tick run past the sequence's end; the end must be reported
    // once and the observer must see the clamped maximum time rather than an undefined conversion.
    player->setRate(std::numeric_limits<float>::infinity());
    ASSERT_TRUE(h.tick(1.0));
    ASSERT_TRUE(waitUntil([&] { return ends.count == 1 && !observed.empty(); }));
    EXPECT_EQ(observed.front(), (SampleTime{kMaxValue, 1000}));
}

TEST(MediaEnginePlayerSeek, SeekWithoutMediaCompletesAndMovesOnlyTheClock)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    bool done = false;
    // With nothing loaded the seek still completes synchronously with true, and only the clock
    // moves to 2.5 s.
    player->seek(millis(2500), [&](bool finished) { done = finished; });
    EXPECT_TRUE(done);
    EXPECT_DOUBLE_EQ(player->currentTime(), 2.5);
    EXPECT_FALSE(player->currentVideoFrame());
    EXPECT_EQ(player->rate(), 0.0F);
}

TEST(MediaEnginePlayerSeek, SecondSeekSupersedesTheFirst)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    player->prepare(playerFixture("video_only_10fps.mp4"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame().has_value(); }));
    std::vector<int> completions;
    player->seek(millis(300), [&](bool finished) { completions.push_back(finished ? 1 : -1); });
    // Issued before the first seek's file is reopened, so the first must be refused (-1) before
    // the second completes (2).
    player->seek(millis(700), [&](bool finished) { completions.push_back(finished ? 2 : -2); });
    ASSERT_TRUE(waitUntil([&] { return completions.size() == 2; }));
    EXPECT_EQ(completions, (std::vector<int>{-1, 2}));
    // 0.7 s is exactly frame 7 of the 10 fps clip, so both the picture and the clock are compared
    // exactly.
    EXPECT_DOUBLE_EQ(shownTime(*player), 0.7);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.7);
}

TEST(MediaEnginePlayerSeek, ADraggedPlayheadEndsAtItsLastTargetWithEveryEarlierSeekRefusedInOrder)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    player->prepare(playerFixture("video_only_10fps.mp4"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame().has_value(); }));
    // Seeks while an earlier one is still opening, some in the same turn,
    // some a turn later: only the last may finish, and it must be the one shown.
    std::vector<int> completions;
    for (int n = 1; n <= 8; ++n) {
        // n is captured by value so each completion records its own seek number, negated when the
        // seek was refused.
        player->seek(millis(100 * n), [&completions, n](bool finished) { completions.push_back(finished ? n : -n); });
        // After seeks 3 and 6 queued events run, so some seeks are superseded within the same turn
        // and others a turn after they were issued.
        if (n % 3 == 0)
            QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return completions.size() == 8; }));
    // Refusals must arrive in the order the seeks were made, and only the eighth, to 0.8 s, may
    // finish.
    EXPECT_EQ(completions, (std::vector<int>{-1, -2, -3, -4, -5, -6, -7, 8}));
    EXPECT_DOUBLE_EQ(shownTime(*player), 0.8);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.8);
}

TEST(MediaEnginePlayerSeek, PrepareDuringAFileSeekFailsTheSeek)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    player->prepare(playerFixture("video_only_10fps.mp4"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame().has_value(); }));
    std::vector<bool> completions;
    player->seek(millis(300), [&](bool finished) { completions.push_back(finished); });
    // A new load while the file seek is still reopening replaces it; the seek then completes once,
    // with false.
    player->prepare(playerFixture("av_h264_aac.mp4"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return !completions.empty(); }));
    EXPECT_EQ(completions, std::vector<bool>{false});
}

TEST(MediaEnginePlayerSeek, PausedFileSeekShowsTheNewFrameAndStaysSilent)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    player->prepare(playerFixture("av_h264_aac.mp4"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame().has_value(); }));
    bool done = false;
    player->seek(millis(520), [&](bool finished) { done = finished; });
    // Unlike a sequence seek, a file seek completes later, never inside the call.
    EXPECT_FALSE(done);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Within 1 ms of 520 ms: the picture shown is the one at the target.
    EXPECT_NEAR(shownTime(*player), 0.52, 0.001);
    EXPECT_EQ(player->rate(), 0.0F);
    EXPECT_FALSE(player->audioNode()->isPlaying());
    // Even while paused, the node is filled again with audio read from the target.
    ASSERT_TRUE(waitUntil([&] { return player->audioNode()->outstandingBuffers() > 0; }));  // read from the target on
}

TEST(MediaEnginePlayerSeek, PlayingFileSeekResumesTheNodeFromTheTarget)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    player->prepare(playerFixture("av_h264_aac.mp4"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame().has_value(); }));
    player->setRate(1.0F);
    bool done = false;
    player->seek(millis(800), [&](bool finished) { done = finished; });
    // The node stops at once when the seek starts and plays again only when the seek completes,
    // with the rate still 1.
    EXPECT_FALSE(player->audioNode()->isPlaying());  // silent until the new decoder is in
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(player->audioNode()->isPlaying());
    EXPECT_NEAR(player->currentTime(), 0.8, 0.001);
    EXPECT_EQ(player->rate(), 1.0F);
}

TEST(MediaEnginePlayerSeek, SeekBackAfterTheEndLetsTheItemEndAgain)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    EndCounter ends(*player);
    // 5 frames at 25 fps make 0.2 s; the results of the ticks are ignored because those after the
    // end may report a paused link.
    player->prepare(std::nullopt, blackSequence(5, 25.0), millis(0));  // 0.2 s
    player->setRate(1.0F);
    for (int i = 0; i < 14; ++i)
        (void)h.tick(1.0);
    ASSERT_TRUE(waitUntil([&] { return ends.count == 1; }));
    bool done = false;
    // The seek back to zero completes synchronously for a sequence; the rate is set again before
    // the second run, which must report a second end.
    player->seek(millis(0), [&](bool finished) { done = finished; });
    EXPECT_TRUE(done);
    player->setRate(1.0F);
    for (int i = 0; i < 14; ++i)
        (void)h.tick(1.0);
    ASSERT_TRUE(waitUntil([&] { return ends.count == 2; }));
}

TEST(MediaEnginePlayerSeek, PlayerReleasedBeforeTheReopeningNeverCompletes)
{
    PlayerHarness h;
    int calls = 0;
    {
        auto player = h.makePlayer();
        player->prepare(playerFixture("video_only_10fps.mp4"), std::nullopt, millis(0));
        ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame().has_value(); }));
        player->seek(millis(300), [&](bool) { ++calls; });
    }
    // 200 ms of events is time enough for the seek's results to arrive, yet its completion must
    // never run, with either result.
    tv::test::pumpEvents(std::chrono::milliseconds(200));
    EXPECT_EQ(calls, 0);
}

}  // namespace
