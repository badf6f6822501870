// Timecode chase: the on-air player of a chasing cue follows the LTC and
// MTC positions the external-control manager publishes; on a long-GOP file
// whose seeks land late, steady timecode makes one seek and no more.

#include "PlayoutFixture.h"

#include "media/MediaEnginePlayer.h"
#include "model/PlaybackTimeTracker.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutTime.h"
#include "support/GlobalPoolBlocker.h"
#include "support/TestSupport.h"

#include <atomic>
#include <thread>

namespace tv::playout::test {
namespace {

using model::LTCFrameRate;
using model::MediaType;
using model::SMPTETimecode;

SMPTETimecode tc(qint64 h, qint64 m, qint64 s, qint64 f, LTCFrameRate rate = LTCFrameRate::fps25)
{
    return SMPTETimecode{h, m, s, f, rate};
}

class TimecodeChase : public PlayoutFixture {
protected:
    // A chasing video cue on air with its player paused at its in point.
    const media::MediaEnginePlayer& chaseOnAir(model::PlaylistItem c)
    {
        c.url = QUrl::fromLocalFile(tv::test::fixtureFolder() + QStringLiteral("/chase/picture_25fps_11min.mp4"));
        show({c});
        engine().take();
        player_ = engine().programMediaPlayer(engine().activeBufferSide());
        EXPECT_TRUE(player_);
        player_->setRate(0.0F);
        return *player_;
    }
    static model::PlaylistItem chasing(const char* trigger = "01:00:00:00", double inPoint = 5.0)
    {
        auto c = cue("chase", MediaType::video, 600.0);
        c.timecodeChaseEnabled = true;
        c.timecodeTrigger = QString::fromLatin1(trigger);
        c.inPoint = inPoint;
        return c;
    }

    std::shared_ptr<media::MediaEnginePlayer> player_;
};

TEST_F(TimecodeChase, SeeksStartsOrPausesThePlayerByTheOffsetFromTheTrigger)
{
    struct Case {
        SMPTETimecode timecode;
        double time;  // player clock afterwards
        float rate;
    };
    const Case cases[] = {
        {tc(1, 0, 10, 0), 15.0, 1.0F},
        {tc(0, 59, 59, 0), 4.0, 1.0F},
        {tc(0, 59, 54, 0), 5.0, 0.0F},  // target -1 s: paused, not moved
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timecode.text().toStdString());
        const auto& player = chaseOnAir(chasing());
        externalControl.receiveLTC(c.timecode);
        EXPECT_DOUBLE_EQ(player.currentTime(), c.time);
        EXPECT_EQ(player.rate(), c.rate);
    }
}

TEST_F(TimecodeChase, AChaseSeekIsTheProgramTimeAtOnce)
{
    // External control's own chase follows a cue with both timecode flags
    // too and seeks when the program time is off: it reads the time right
    // after this chase, before any tick.
    const auto& player = chaseOnAir(chasing());
    externalControl.receiveLTC(tc(1, 0, 10, 0));
    EXPECT_DOUBLE_EQ(player.currentTime(), 15.0);
    EXPECT_DOUBLE_EQ(hub().timeTracker().programTime(), 15.0) << "a second seek would follow";
}

TEST_F(TimecodeChase, BeforeTheStartAPlayingPlayerIsPaused)
{
    const auto& player = chaseOnAir(chasing());
    player_->setRate(1.0F);
    externalControl.receiveLTC(tc(0, 59, 54, 0));
    EXPECT_EQ(player.rate(), 0.0F);
}

// The trigger is read at the incoming timecode's rate, so its frames count
// 1/24, 1/25, 1/29.97 or 1/30 s.
TEST_F(TimecodeChase, OffsetsCountFramesAtTheIncomingRate)
{
    constexpr double kSeekResolution = 0.0005;  // seconds: seeks go at timescale 1000
    const std::pair<LTCFrameRate, double> rates[] = {
        {LTCFrameRate::fps24, 24.0}, {LTCFrameRate::fps25, 25.0}, {LTCFrameRate::fps2997, 29.97}, {LTCFrameRate::fps30, 30.0}};
    for (const auto& [rate, fps] : rates) {
        SCOPED_TRACE(fps);
        const auto& player = chaseOnAir(chasing("01:00:00:10", 5.0));
        externalControl.receiveLTC(tc(1, 0, 10, 22, rate));
        EXPECT_NEAR(player.currentTime(), 5.0 + 10.0 + 12.0 / fps, kSeekResolution);
        externalControl.receiveMTC(tc(1, 2, 0, 0, rate));
        EXPECT_NEAR(player.currentTime(), 5.0 + 120.0 - 10.0 / fps, kSeekResolution) << "MIDI timecode chases the same way";
    }
}

TEST_F(TimecodeChase, APlayerWithinATenthOfASecondIsOnlyStarted)
{
    const auto& player = chaseOnAir(chasing());
    player_->seek(mediaTimeOf(15.08));
    externalControl.receiveLTC(tc(1, 0, 10, 0));
    EXPECT_DOUBLE_EQ(player.currentTime(), 15.08);
    EXPECT_EQ(player.rate(), 1.0F);
}

TEST_F(TimecodeChase, RunsAtNormalSpeedWhateverTheCuesSpeed)
{
    auto c = chasing();
    c.playbackSpeed = 0.5;
    const auto& player = chaseOnAir(c);
    externalControl.receiveLTC(tc(1, 0, 10, 0));
    EXPECT_EQ(player.rate(), 1.0F);
}

TEST_F(TimecodeChase, LeavesThePlayerAloneBeyondTheEndWithoutChasingOrWhileFrozen)
{
    struct Case {
        const char* name;
        std::function<void(model::PlaylistItem&)> edit;
        bool freeze;
        SMPTETimecode timecode;
    };
    const Case cases[] = {
        {"beyond the out point", [](model::PlaylistItem& c) { c.outPoint = 20.0; }, false, tc(1, 0, 20, 1)},
        {"beyond the duration", [](model::PlaylistItem& c) { c.duration = 20.0; }, false, tc(1, 0, 20, 1)},
        {"chasing off", [](model::PlaylistItem& c) { c.timecodeChaseEnabled = false; }, false, tc(1, 0, 10, 0)},
        {"trigger unreadable", [](model::PlaylistItem& c) { c.timecodeTrigger = QStringLiteral("1:00"); }, false,
         tc(1, 0, 10, 0)},
        {"frozen", [](model::PlaylistItem&) {}, true, tc(1, 0, 10, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = chasing();
        c.edit(item);
        const auto& player = chaseOnAir(item);
        if (c.freeze)
            engine().setIsFrozen(true);
        externalControl.receiveLTC(c.timecode);
        EXPECT_DOUBLE_EQ(player.currentTime(), 5.0);
        EXPECT_EQ(player.rate(), 0.0F);
        engine().setIsFrozen(false);
    }
}

TEST_F(TimecodeChase, PausesOnlyWhenBothSignalsAreLost)
{
    const auto& player = chaseOnAir(chasing());
    externalControl.receiveLTC(tc(1, 0, 10, 0));
    externalControl.receiveMTC(tc(1, 0, 10, 0));
    externalControl.loseLTC();
    EXPECT_EQ(player.rate(), 1.0F) << "MIDI timecode still runs";
    externalControl.loseMTC();
    EXPECT_EQ(player.rate(), 0.0F);
    externalControl.receiveMTC(tc(1, 0, 11, 0));
    EXPECT_EQ(player.rate(), 1.0F) << "the next position starts it again";
}

// Steady 25 fps timecode, in virtual time, into the real player of a 720p
// clip with a keyframe every 2 s (scripts/fixtures.d/chase.sh). A seek opens
// the file and decodes up to 49 frames before its picture: the pool that
// opens files is kept busy for kSeekLag of virtual time after each seek, as
// long as such a seek takes on a loaded machine, while ticks and timecode
// run on; then the test waits, in real time, for the picture. Only virtual
// time reaches the chase, so what it does is the same on an idle machine
// and on one whose every core is busy.
class LongGopChase : public TimecodeChase {
protected:
    static constexpr double kSeekLag = 0.3;  // seconds of virtual time
    static constexpr int kStepsPerSecond = 300;  // holds 60 Hz ticks and 25 fps timecode
    static constexpr int kTickEvery = kStepsPerSecond / 60;
    static constexpr int kFrameEvery = kStepsPerSecond / 25;

    struct Run {
        std::optional<int> lockFrame;  // the first timecode frame found within the tolerance
        int seeksBeforeLock = 0;
        int seeksAfterLock = 0;
        double largestDriftAfterLock = 0.0;
    };

    // `frames` of timecode from `first` (a frame count at 25 fps from
    // midnight); at `jumpFrame` the timecode jumps by `jumpSeconds`.
    Run run(qint64 first, int frames, std::optional<int> jumpFrame = std::nullopt, double jumpSeconds = 0.0)
    {
        model::PlaylistItem c = chasing();
        c.url = QUrl::fromLocalFile(tv::test::fixtureFolder() + QStringLiteral("/chase/gop2s_720p_30s.mp4"));
        c.duration = 30.0;
        show({c});
        engine().take();
        const auto player = engine().programMediaPlayer(engine().activeBufferSide());
        EXPECT_TRUE(player);
        Run result;
        if (!player)
            return result;
        EXPECT_TRUE(pictureArrives(*player)) << "the cue's first picture";
        auto pool = std::make_unique<tv::test::GlobalPoolBlocker>();
        int stepsSinceSeek = -1;  // -1: no seek waiting
        qint64 frame = first;
        for (int n = 0; n < frames; ++n) {
            if (jumpFrame && n == *jumpFrame)
                frame += qint64(std::llround(jumpSeconds * 25.0));
            const SMPTETimecode timecode{frame / 90000, frame / 1500 % 60, frame / 25 % 60, frame % 25,
                                         LTCFrameRate::fps25};
            const double target = 5.0 + (timecode.totalSeconds() - 3600.0);
            const double before = player->currentTime();
            const double drift = std::abs(target - before);
            externalControl.receiveLTC(timecode);
            const bool seeked = player->currentTime() != before;
            if (seeked) {
                (result.lockFrame ? result.seeksAfterLock : result.seeksBeforeLock) += 1;
                stepsSinceSeek = 0;
            } else if (!result.lockFrame && stepsSinceSeek < 0 && drift <= PlaybackEngine::kChaseTolerance) {
                result.lockFrame = n;
            } else if (result.lockFrame && stepsSinceSeek < 0) {
                result.largestDriftAfterLock = std::max(result.largestDriftAfterLock, drift);
            }
            ++frame;
            for (int step = 0; step < kFrameEvery; ++step) {
                advance(1.0 / kStepsPerSecond);
                if (step % kTickEvery == 0) {
                    farm.tickAll();
                    tv::test::pumpEvents();
                }
                if (stepsSinceSeek >= 0 && ++stepsSinceSeek >= int(kSeekLag * kStepsPerSecond)) {
                    pool.reset();  // the seek's open may run now
                    EXPECT_TRUE(pictureArrives(*player)) << "the picture of a seek at frame " << n;
                    pool = std::make_unique<tv::test::GlobalPoolBlocker>();
                    stepsSinceSeek = -1;
                }
            }
        }
        pool.reset();
        return result;
    }

    // Waits, in real time, for the player's picture at its clock.
    static bool pictureArrives(const media::MediaEnginePlayer& player)
    {
        return tv::test::waitUntil(
            [&] {
                const auto frame = player.currentVideoFrame();
                return frame && std::abs(frame->presentationTime.seconds() - player.currentTime()) < 0.04;
            },
            std::chrono::seconds(30));
    }
};

// The chase seeked again each time a seek landed late: 65 seeks in 8 s of
// steady timecode into such a clip, on an idle machine as on a loaded one.
TEST_F(LongGopChase, SteadyTimecodeSeeksOnceToTakeUpAndNeverOnceLockedIdleOrLoaded)
{
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "every core busy" : "idle");
        std::atomic<bool> stop{false};
        std::vector<std::thread> load;
        if (loaded) {
            for (unsigned i = 0; i < std::max(1U, std::thread::hardware_concurrency()); ++i)
                load.emplace_back([&stop] {
                    volatile std::uint64_t spin = 0;
                    while (!stop.load(std::memory_order_relaxed))
                        spin = spin + 1;
                });
        }
        // 8 s from 10 s past the trigger: the player, at its in point, is 10 s off.
        const Run r = run(3610 * 25, 8 * 25);
        stop = true;
        for (std::thread& t : load)
            t.join();
        ASSERT_TRUE(r.lockFrame.has_value()) << "never within the tolerance";
        EXPECT_EQ(r.seeksBeforeLock, 1) << "one seek takes the clip up";
        EXPECT_EQ(r.seeksAfterLock, 0);
        EXPECT_LE(*r.lockFrame, 2 * 25) << "the lag of the seek is made up within 2 s";
        EXPECT_LE(r.largestDriftAfterLock, PlaybackEngine::kChaseTolerance + 0.04);
        destroyHub();
    }
}

// A jump of the timecode is followed by one seek, aimed ahead by the last
// seek's lag, and nothing after it.
TEST_F(LongGopChase, AJumpOfTheTimecodeIsOneSeek)
{
    const Run r = run(3610 * 25, 10 * 25, 5 * 25, 6.0);
    ASSERT_TRUE(r.lockFrame.has_value());
    EXPECT_EQ(r.seeksBeforeLock, 1);
    EXPECT_EQ(r.seeksAfterLock, 1) << "the jump, once";
}

TEST_F(TimecodeChase, TheEngineHearsBothReadersForItsLifetimeOnly)
{
    externalControl.ltc.set(tc(1, 0, 0, 0));
    externalControl.ltcSignal.set(true);
    (void)hub();
    EXPECT_EQ(externalControl.ltc.subscribers(), 1);
    EXPECT_EQ(externalControl.ltcSignal.subscribers(), 1);
    EXPECT_EQ(externalControl.mtc.subscribers(), 1);
    EXPECT_EQ(externalControl.mtcSignal.subscribers(), 1);
    destroyHub();
    EXPECT_EQ(externalControl.ltc.subscribers() + externalControl.ltcSignal.subscribers() +
                  externalControl.mtc.subscribers() + externalControl.mtcSignal.subscribers(),
              0);
}

}  // namespace
}  // namespace tv::playout::test
