// Timecode chase: the on-air player of a chasing cue follows the LTC and
// MTC positions the external-control manager publishes.

#include "PlayoutFixture.h"

#include "media/MediaEnginePlayer.h"
#include "model/PlaybackTimeTracker.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutTime.h"
#include "support/TestSupport.h"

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
