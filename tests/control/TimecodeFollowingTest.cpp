// Timecode following: the trigger window of three frames at each rate, one
// firing per cue until timecode goes back more than 0.5 s, chase spans
// (the later cue wins, open-ended cues), seek only beyond 0.15 s, the pause
// when timecode stops, and the readers' timecode published for the hub.

#include "ControlFixture.h"

namespace tv::control::test {
namespace {

// Feeds timecode to the control manager as text or as reader events and checks the show calls it
// makes, read back through takeCalls. The fixture adds cues with timecode triggers to the show
// list, sets the fixture's ltc reader running at a rate, and feeds strings one by one. Chase tests
// also set the program position and advance the fixture clock to check resume, seek and pause.
model::SMPTETimecode tc(qint64 h, qint64 m, qint64 s, qint64 f, model::LTCFrameRate rate)
{
    return {h, m, s, f, rate};
}

class TimecodeFollowing : public ControlFixture {
protected:
    // Returns the cue as stored in show.list, not the copy, so a caller can change it in place, as
    // the chase test does by clearing a duration.
    model::PlaylistItem& triggerCue(const QString& number, const QString& at)
    {
        auto cue = cueNumbered(number);
        cue.timecodeTriggerEnabled = true;
        cue.timecodeTrigger = at;
        show.list.push_back(cue);
        return show.list.back();
    }
    void ltcAt(model::LTCFrameRate rate)
    {
        (void)manager();
        ltc->running = true;
        ltc->rate = rate;
    }
    // Calls are taken once after the whole batch, so the result holds every call the texts caused,
    // in order.
    QStringList feed(const QStringList& texts)
    {
        for (const QString& text : texts)
            manager().handleTimecode(text);
        return takeCalls();
    }
};

TEST_F(TimecodeFollowing, TriggerFiresOnceWithinThreeFrames)
{
    triggerCue("1", "01:00:00:00");
    ltcAt(model::LTCFrameRate::fps25);
    EXPECT_EQ(feed({"00:59:59:24"}), QStringList{});
    EXPECT_EQ(feed({"01:00:00:02"}), (QStringList{"select 1", "take"}));
    // At 25 fps, 00:59:59:20 is four frames (0.16 s) back, under 0.5 s, so the cue stays fired and
    // 01:00:00:00 does nothing.
    EXPECT_EQ(feed({"01:00:00:03", "00:59:59:20", "01:00:00:00"}), QStringList{});
    // 00:59:59:10 is fourteen frames (0.56 s) back, over 0.5 s, which re-arms the cue for the next
    // 01:00:00:00.
    EXPECT_EQ(feed({"00:59:59:10", "01:00:00:00"}), (QStringList{"select 1", "take"}));
}

TEST_F(TimecodeFollowing, TheWindowIsThreeFramesOfTheIncomingRate)
{
    struct Rate {
        model::LTCFrameRate rate;
        const char* lastInside;
        const char* firstOutside;
    } rates[] = {{model::LTCFrameRate::fps24, "00:00:10:03", "00:00:10:04"},
                 {model::LTCFrameRate::fps25, "00:00:10:03", "00:00:10:04"},
                 {model::LTCFrameRate::fps2997, "00:00:10:03", "00:00:10:04"},
                 {model::LTCFrameRate::fps30, "00:00:10:03", "00:00:10:04"}};
    triggerCue("1", "00:00:10:00");
    triggerCue("2", "00:00:10:00");
    for (const Rate& r : rates) {
        ltcAt(r.rate);
        // Both cues missed, then re-armed by going back a second.
        EXPECT_EQ(feed({r.firstOutside}), QStringList{}) << int(r.rate);
        // The first lastInside fires both cues in list order. The repeat fires nothing, since each
        // cue has fired once since re-arming.
        EXPECT_EQ(feed({"00:00:08:00", r.lastInside, r.lastInside}),
                  (QStringList{"select 1", "take", "select 2", "take"}))
            << int(r.rate);
        (void)feed({"00:00:08:00"});
    }
}

TEST_F(TimecodeFollowing, WithoutReadersTimecodeReadsAtThirtyOrTheMTCRate)
{
    triggerCue("1", "00:00:01:27");
    (void)manager();
    // At 30 fps, 01:29 is two frames past the trigger's 01:27, inside the window.
    EXPECT_EQ(feed({"00:00:01:29"}), (QStringList{"select 1", "take"}));
    (void)feed({"00:00:00:00"});
    midi->lastMTC = tc(0, 0, 0, 0, model::LTCFrameRate::fps24);
    // At 24 fps the trigger's frames clamp to 23 and 29 reads as 23.
    EXPECT_EQ(feed({"00:00:01:29"}), (QStringList{"select 1", "take"}));
    EXPECT_EQ(feed({"25:00:00:00", "10:00:00"}), QStringList{});
}

TEST_F(TimecodeFollowing, ChaseFollowsTheLatestCueWhoseSpanHoldsTheTimecode)
{
    manager().setIsTimecodeChaseEnabled(true);
    triggerCue("1", "00:00:00:00");
    triggerCue("2", "00:00:05:00").duration.reset();
    triggerCue("3", "00:01:00:00");
    EXPECT_EQ(feed({"00:00:07:00"}), (QStringList{"select 2", "take"}));
    EXPECT_EQ(feed({"00:00:30:00"}), (QStringList{"select 2", "take"}));
    EXPECT_EQ(feed({"00:00:03:00"}), (QStringList{"select 1", "take"}));
    show.onProgram = {show.list[1].id};
    show.list[1].inPoint = 1.0;
    show.programSeconds = 1.0 + 2.0 + 0.1;
    // Cue 2 starts at 5 s, so 7 s is 2 s into it and the expected position is inPoint 1.0 + 2.0 =
    // 3.0. The program at 3.1 is 0.1 off, within 0.15, so it only resumes.
    EXPECT_EQ(feed({"00:00:07:00"}), (QStringList{"resume"}));
    show.programSeconds = 1.0 + 2.0 + 0.2;
    // At 3.2 the drift of 0.2 is beyond 0.15, so it seeks to 3 before resuming.
    EXPECT_EQ(feed({"00:00:07:00"}), (QStringList{"seek 3", "resume"}));
}

TEST_F(TimecodeFollowing, ChasePausesWhenTimecodeStops)
{
    manager().setIsTimecodeChaseEnabled(true);
    (void)feed({"00:00:01:00"});
    EXPECT_TRUE(manager().isTimecodeRolling());
    advance(0.15);
    (void)feed({"00:00:01:05"});
    advance(0.15);
    EXPECT_EQ(takeCalls(), QStringList{});
    advance(0.06);
    // The pause comes 0.21 s after the last timecode, not at 0.15 s, so the stop is detected
    // somewhere between the two.
    EXPECT_EQ(takeCalls(), (QStringList{"pause"}));
    EXPECT_FALSE(manager().isTimecodeRolling());
    manager().setIsTimecodeChaseEnabled(false);
    (void)feed({"00:00:02:00"});
    // With chase off, silence after timecode pauses nothing.
    advance(0.3);
    EXPECT_EQ(takeCalls(), QStringList{});
}

TEST_F(TimecodeFollowing, ReadersPublishTheirTimecodeAndSignal)
{
    (void)manager();
    std::vector<std::optional<model::SMPTETimecode>> seen;
    std::vector<bool> signal;
    auto a = manager().subscribeLTCTimecode([&](const auto& t) { seen.push_back(t); });
    auto b = manager().subscribeLTCSignal([&](bool present) { signal.push_back(present); });
    const auto frame = tc(1, 2, 3, 4, model::LTCFrameRate::fps25);
    ltc->events.timecode(frame);
    ltc->events.signal(false);
    // Subscribing first delivers the current values, nullopt and false. The frame then arrives and
    // raises the signal, before signal(false) clears it.
    EXPECT_EQ(seen, (std::vector<std::optional<model::SMPTETimecode>>{std::nullopt, frame}));
    EXPECT_EQ(signal, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(manager().ltcTimecode(), frame);
    EXPECT_FALSE(manager().isMTCSignalPresent());
    midi->events.timecode(frame);
    EXPECT_TRUE(manager().isMTCSignalPresent());
    EXPECT_TRUE(manager().isTimecodeRolling());
}

}  // namespace
}  // namespace tv::control::test
