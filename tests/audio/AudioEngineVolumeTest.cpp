// The master volume and the program volume ramps (crossfades and END ALL),
// driven step by step on a manual clock.

#include "AudioEngineTestDoubles.h"

#include <QSignalSpy>

#include <chrono>
#include <limits>

using namespace tv::audio;
using namespace tv::audio::test;
using namespace std::chrono_literals;

namespace {

class AudioEngineVolume : public AudioEngineFixture {
protected:
    // The step interval of every ramp.
    static constexpr std::chrono::milliseconds kStep{50};
};

}  // namespace

TEST_F(AudioEngineVolume, SetMasterVolumeLimitsPersistsAndAppliesToTheCuesOnAir)
{
    struct Case {
        float requested;
        float stored;
    };
    // A plays its cue at 80, so its expected level is 0.8 × master. B's cue carries true in its
    // second field, and its player is expected to stay at 0 for every master value.
    host->cueA = OnAirCueAudio{80.0, false};
    host->cueB = OnAirCueAudio{100.0, true};
    AudioEngine& e = makeEngine();
    QSignalSpy changed(&e, &AudioEngine::masterVolumeChanged);
    // Out-of-range requests are clamped into [0, 1], infinity included: 1.7 is stored as 1 and
    // -0.2 as 0. The stored value, not the request, goes to the defaults and the players.
    for (const Case c : {Case{1.7F, 1.0F}, Case{-0.2F, 0.0F}, Case{0.5F, 0.5F},
                         Case{std::numeric_limits<float>::infinity(), 1.0F}}) {
        e.setMasterVolume(c.requested);
        EXPECT_FLOAT_EQ(e.masterVolume(), c.stored);
        EXPECT_EQ(defaults->doubleValue(QStringLiteral("masterVolume")), double(c.stored));
        EXPECT_FLOAT_EQ(playerA.volume(), 0.8F * c.stored);
        EXPECT_FLOAT_EQ(playerB.volume(), 0.0F);
    }
    // One signal per call; each case stores a value that differs from the one before it.
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(AudioEngineVolume, SetMasterVolumeLeavesABufferWithoutACueAlone)
{
    // Only A has a cue, so only A is rescaled: 50/100 × 0.8 = 0.4.
    host->cueA = OnAirCueAudio{50.0, false};
    playerB.setVolume(0.3F);
    // Reset after the test's own write, so the count below holds only writes made by the engine.
    playerB.volumeSets = 0;
    AudioEngine& e = makeEngine();
    e.setMasterVolume(0.8F);
    EXPECT_FLOAT_EQ(playerA.volume(), 0.4F);
    EXPECT_EQ(playerB.volumeSets, 0);
}

TEST_F(AudioEngineVolume, AssigningMasterVolumeDirectlyChangesNoPlayer)
{
    host->cueA = OnAirCueAudio{100.0, false};
    host->cueB = OnAirCueAudio{100.0, false};
    AudioEngine& e = makeEngine();
    // assignMasterVolume stores and persists the value without clamping and without touching any
    // player. Later tests use it to set the master before a ramp.
    e.assignMasterVolume(1.4F);  // taken as it comes
    EXPECT_FLOAT_EQ(e.masterVolume(), 1.4F);
    EXPECT_EQ(defaults->doubleValue(QStringLiteral("masterVolume")), double(1.4F));
    EXPECT_EQ(playerA.volumeSets, 0);
    EXPECT_EQ(playerB.volumeSets, 0);
}

TEST_F(AudioEngineVolume, CrossfadeShorterThanOneStepCutsAtOnce)
{
    host->cueA = OnAirCueAudio{100.0, false};
    host->cueB = OnAirCueAudio{60.0, false};
    AudioEngine& e = makeEngine();
    e.assignMasterVolume(0.5F);
    // The arguments (false, true) take A out and bring B in. 0.04 s is under one 50 ms step, so
    // this is a cut: A is zeroed and paused, and B is set at once to 60/100 × 0.5 = 0.3.
    e.crossfadeProgramVolumes(false, true, 0.04);
    EXPECT_FLOAT_EQ(playerA.volume(), 0.0F);
    EXPECT_TRUE(playerA.isPaused());
    EXPECT_FLOAT_EQ(playerB.volume(), 0.3F);
    EXPECT_FALSE(playerB.isPaused());
}

TEST_F(AudioEngineVolume, DurationsThatAreNotFiniteOrNegativeCutAtOnce)
{
    host->cueB = OnAirCueAudio{100.0, false};
    AudioEngine& e = makeEngine();
    // NaN, both infinities, a negative value and zero all count as a cut, for a crossfade and for
    // END ALL alike.
    for (const double d : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), -1.0, 0.0}) {
        // Fresh players each round so the pause counts start at zero; the host still points at
        // these same fixture objects.
        playerA = FakePlayer(1.0F);
        playerB = FakePlayer(0.0F);
        e.crossfadeProgramVolumes(false, true, d);
        EXPECT_TRUE(playerA.isPaused()) << d;
        EXPECT_FLOAT_EQ(playerA.volume(), 0.0F) << d;
        // B ramps to its cue of 100 times the master, and the expected 1.0 shows the master starts
        // at 1 here.
        EXPECT_FLOAT_EQ(playerB.volume(), 1.0F) << d;

        playerA = FakePlayer(0.7F);
        playerB = FakePlayer(0.4F);
        e.fadeOutProgram(d);
        EXPECT_TRUE(playerA.isPaused() && playerB.isPaused()) << d;
        EXPECT_FLOAT_EQ(playerA.volume(), 0.0F) << d;
        EXPECT_FLOAT_EQ(playerB.volume(), 0.0F) << d;
    }
    // Had any call left a ramp scheduled, its final pause would hit the last-assigned players
    // again and make a count of 2.
    clock.advance(10s);  // and nothing was left running
    EXPECT_EQ(playerA.pauses, 1);
    EXPECT_EQ(playerB.pauses, 1);
}

TEST_F(AudioEngineVolume, OneSecondCrossfadeRuns21StepsThenPausesTheOutgoingPlayer)
{
    host->cueA = OnAirCueAudio{80.0, false};
    host->cueB = OnAirCueAudio{50.0, false};
    AudioEngine& e = makeEngine();
    e.assignMasterVolume(0.5F);
    // Targets are cue × master: A is 80/100 × 0.5 = 0.4 and B is 50/100 × 0.5 = 0.25.
    const float from = 0.4F;
    const float to = 0.25F;
    e.crossfadeProgramVolumes(false, true, 1.0);
    // Nothing is written during the call itself; step 0 runs at the next advance, even an advance
    // of zero.
    EXPECT_EQ(playerA.volumeSets, 0);  // the ramp runs as a task of its own

    struct Expected {
        int step;
        float outgoing;
        float incoming;
    };
    int done = -1;
    // Step k of 20 sets A to from × (1 − k/20) and B to to × k/20, so step 10 gives 0.2 and 0.125.
    for (const Expected x : {Expected{0, from, 0.0F}, Expected{10, from / 2, to / 2}, Expected{20, 0.0F, to}}) {
        // Moves the clock to step x.step's time. The first round advances 0 ms to run step 0;
        // later rounds advance 50 ms per step, reaching 500 ms and then 1000 ms.
        clock.advance(kStep * (x.step - done) - (done < 0 ? kStep : 0ms));
        done = x.step;
        EXPECT_NEAR(playerA.volume(), x.outgoing, 1e-6F) << x.step;
        EXPECT_NEAR(playerB.volume(), x.incoming, 1e-6F) << x.step;
    }
    // 1.0 s / 50 ms is 20 intervals, so there are 21 steps, 0 through 20.
    EXPECT_EQ(playerA.volumeSets, 21);
    EXPECT_EQ(playerB.volumeSets, 21);
    EXPECT_FALSE(playerA.isPaused());

    // The pause comes one step after the last ramp step, at 1.05 s, and not a nanosecond before.
    clock.advance(kStep - 1ns);  // 1.05 s after the start, less a nanosecond
    EXPECT_FALSE(playerA.isPaused());
    clock.advance(1ns);
    EXPECT_TRUE(playerA.isPaused());
    EXPECT_FLOAT_EQ(playerA.volume(), 0.0F);
    EXPECT_FALSE(playerB.isPaused());
    EXPECT_NEAR(playerB.volume(), to, 1e-6F);
}

TEST_F(AudioEngineVolume, BufferWithoutACueRampsToFullLevelTimesMaster)
{
    host->cueA = OnAirCueAudio{100.0, false};
    AudioEngine& e = makeEngine();
    e.assignMasterVolume(0.6F);
    // B has no cue, so it ramps to full level × master = 0.6, unlike setMasterVolume, which leaves
    // a cueless buffer alone.
    e.crossfadeProgramVolumes(false, true, 0.5);
    clock.advance(1s);
    EXPECT_FLOAT_EQ(playerB.volume(), 0.6F);
    EXPECT_TRUE(playerA.isPaused());
}

TEST_F(AudioEngineVolume, RampLooksThePlayersUpAfreshAtEveryStep)
{
    host->cueB = OnAirCueAudio{100.0, false};
    AudioEngine& e = makeEngine();
    FakePlayer replacement(0.0F);
    e.crossfadeProgramVolumes(false, true, 1.0);
    // Runs step 0 at time 0 with the original playerB.
    clock.advance(0ms);
    host->playerB = nullptr;  // absent players are skipped
    // Steps 1 through 5 find no B player and skip it.
    clock.advance(kStep * 5);
    host->playerB = &replacement;
    clock.advance(kStep * 5);
    // Steps 6 to 10 reach the replacement, and step 10 of 20 gives 0.5. The first playerB kept its
    // step-0 value.
    EXPECT_FLOAT_EQ(replacement.volume(), 0.5F);
    EXPECT_FLOAT_EQ(playerB.volume(), 0.0F);
}

// A later crossfade replaces the earlier one, and the earlier one must not
// pause the player that the later one brings in, however late it is cancelled.
TEST_F(AudioEngineVolume, SecondCrossfadeCancelsTheFirstEvenInItsLastSleep)
{
    struct Case {
        const char* name;
        std::chrono::nanoseconds secondStartsAt;
        double secondDuration;
    };
    // 1025 ms falls after the last ramp step at 1000 ms and before the pause due at 1050 ms.
    for (const Case c : {Case{"midway", 500ms, 1.0}, Case{"in the last sleep", 1000ms + 25ms, 1.0},
                         Case{"cut in the last sleep", 1000ms + 25ms, 0.0}}) {
        SCOPED_TRACE(c.name);
        host->cueA = OnAirCueAudio{100.0, false};
        host->cueB = OnAirCueAudio{100.0, false};
        playerA = FakePlayer(1.0F);
        playerB = FakePlayer(0.0F);
        // A fresh engine each round; the previous round's engine is destroyed when makeEngine
        // replaces it.
        AudioEngine& e = makeEngine();

        e.crossfadeProgramVolumes(false, true, 1.0);  // A out, B in
        clock.advance(c.secondStartsAt);
        e.crossfadeProgramVolumes(true, false, c.secondDuration);  // B out, A back in
        clock.advance(5s);

        // A must come back to its cue level of 1 and never be paused. B is paused once, by the
        // second crossfade alone.
        EXPECT_EQ(playerA.pauses, 0);
        EXPECT_FLOAT_EQ(playerA.volume(), 1.0F);
        EXPECT_EQ(playerB.pauses, 1);
        EXPECT_FLOAT_EQ(playerB.volume(), 0.0F);
    }
}

// Regression: a cut used to leave a running ramp alive, which then ramped
// the newly cut-in cue down and paused it.
TEST_F(AudioEngineVolume, CutDuringARampCancelsTheRamp)
{
    host->cueA = OnAirCueAudio{100.0, false};
    host->cueB = OnAirCueAudio{100.0, false};
    AudioEngine& e = makeEngine();
    e.crossfadeProgramVolumes(false, true, 2.0);  // A out, B in
    clock.advance(1s);
    e.crossfadeProgramVolumes(true, false, 0.0);  // cut back to A
    // Snapshot taken after the cut; any later write to A would show that a ramp is still running.
    const int setsAfterCut = playerA.volumeSets;
    clock.advance(5s);
    EXPECT_EQ(playerA.volumeSets, setsAfterCut);
    EXPECT_FLOAT_EQ(playerA.volume(), 1.0F);
    EXPECT_EQ(playerA.pauses, 0);
    EXPECT_FLOAT_EQ(playerB.volume(), 0.0F);
    EXPECT_EQ(playerB.pauses, 1);
}

// Regression: an immediate END ALL during a crossfade left the crossfade
// running, so the incoming player came back up after being silenced.
TEST_F(AudioEngineVolume, ImmediateFadeOutDuringARampCancelsTheRamp)
{
    host->cueB = OnAirCueAudio{100.0, false};
    AudioEngine& e = makeEngine();
    e.crossfadeProgramVolumes(false, true, 2.0);
    clock.advance(1s);
    // At 1 s of the 2 s crossfade, B is halfway up; a surviving crossfade would carry it back
    // toward 1 after the silence.
    e.fadeOutProgram(0.0);
    clock.advance(5s);
    EXPECT_FLOAT_EQ(playerA.volume(), 0.0F);
    EXPECT_FLOAT_EQ(playerB.volume(), 0.0F);
    EXPECT_EQ(playerA.pauses, 1);
    EXPECT_EQ(playerB.pauses, 1);
}

TEST_F(AudioEngineVolume, EndAllRampsBothPlayersFromTheirPresentVolumesThenPausesBoth)
{
    // No cues: END ALL ramps from the level each player has now, not from a cue level.
    playerA = FakePlayer(0.8F);
    playerB = FakePlayer(0.4F);
    AudioEngine& e = makeEngine();
    e.fadeOutProgram(1.0);
    clock.advance(0ms);
    EXPECT_FLOAT_EQ(playerA.volume(), 0.8F);
    EXPECT_FLOAT_EQ(playerB.volume(), 0.4F);
    // Step 5 of 20 leaves three quarters: 0.8 × 0.75 = 0.6 and 0.4 × 0.75 = 0.3.
    clock.advance(kStep * 5);
    EXPECT_FLOAT_EQ(playerA.volume(), 0.6F);
    EXPECT_FLOAT_EQ(playerB.volume(), 0.3F);
    clock.advance(kStep * 15);
    EXPECT_FLOAT_EQ(playerA.volume(), 0.0F);
    EXPECT_FALSE(playerA.isPaused() || playerB.isPaused());
    // The pause and a final zero write come one step after step 20, at 1.05 s.
    clock.advance(kStep);
    EXPECT_TRUE(playerA.isPaused() && playerB.isPaused());
    EXPECT_EQ(playerA.volumeSets, 22);  // 21 steps and the final silence
}

TEST_F(AudioEngineVolume, EndAllWithoutPlayerBRampsAAlone)
{
    host->playerB = nullptr;
    playerA = FakePlayer(1.0F);
    AudioEngine& e = makeEngine();
    e.fadeOutProgram(0.5);
    clock.advance(1s);
    EXPECT_TRUE(playerA.isPaused());
    // With no B player on the host, the engine cannot reach the fixture's playerB, so its count
    // stays at zero.
    EXPECT_EQ(playerB.volumeSets, 0);
}

TEST_F(AudioEngineVolume, EndAllReplacesARunningCrossfade)
{
    host->cueB = OnAirCueAudio{100.0, false};
    AudioEngine& e = makeEngine();
    e.crossfadeProgramVolumes(false, true, 2.0);
    clock.advance(1s);  // A at 0.5, B at 0.5
    e.fadeOutProgram(1.0);
    clock.advance(5s);
    EXPECT_FLOAT_EQ(playerA.volume(), 0.0F);
    EXPECT_FLOAT_EQ(playerB.volume(), 0.0F);
    EXPECT_EQ(playerA.pauses, 1);  // by END ALL only, not again by the crossfade
    EXPECT_EQ(playerB.pauses, 1);
}

TEST_F(AudioEngineVolume, VeryLongRampIsCappedAtOneHour)
{
    host->cueB = OnAirCueAudio{100.0, false};
    AudioEngine& e = makeEngine();
    // 1e12 s is capped to one hour, so 30 min is exactly halfway and both players sit at 0.5.
    e.crossfadeProgramVolumes(false, true, 1.0e12);
    clock.advance(30min);
    EXPECT_NEAR(playerA.volume(), 0.5F, 1e-6F);
    EXPECT_NEAR(playerB.volume(), 0.5F, 1e-6F);
    // One hour plus a step reaches the pause that follows the last step.
    clock.advance(30min + kStep);
    EXPECT_TRUE(playerA.isPaused());
    EXPECT_FLOAT_EQ(playerB.volume(), 1.0F);
}

TEST_F(AudioEngineVolume, CancelledRampLeavesTheVolumesWhereTheyAre)
{
    host->cueB = OnAirCueAudio{100.0, false};
    AudioEngine& e = makeEngine();
    e.crossfadeProgramVolumes(false, true, 1.0);
    // Steps 0 to 4 run, since the advance covers 0 to 200 ms, leaving A at 0.8 and B at 0.2.
    clock.advance(kStep * 4);
    e.cancelVolumeFade();
    clock.advance(5s);
    EXPECT_FLOAT_EQ(playerA.volume(), 0.8F);
    EXPECT_FLOAT_EQ(playerB.volume(), 0.2F);
    EXPECT_FALSE(playerA.isPaused());
}

TEST_F(AudioEngineVolume, RampStopsWhenTheManagerGoes)
{
    host->cueB = OnAirCueAudio{100.0, false};
    AudioEngine& e = makeEngine();
    e.crossfadeProgramVolumes(false, true, 1.0);
    clock.advance(kStep * 4);
    // Drops the fixture's shared pointer to the host. No later step may reach the players, so A
    // stays at its step-4 level and is never paused.
    host.reset();
    clock.advance(5s);
    EXPECT_FLOAT_EQ(playerA.volume(), 0.8F);
    EXPECT_FALSE(playerA.isPaused());
}

TEST_F(AudioEngineVolume, RampStepsStopWithTheEngine)
{
    host->cueB = OnAirCueAudio{100.0, false};
    makeEngine().crossfadeProgramVolumes(false, true, 1.0);
    clock.advance(kStep * 4);
    // Destroys the engine while its next step is still pending on the clock, which outlives the
    // engine; that step must not run.
    engine.reset();
    clock.advance(5s);
    EXPECT_FLOAT_EQ(playerA.volume(), 0.8F);
    EXPECT_FALSE(playerA.isPaused());
}

TEST_F(AudioEngineVolume, RealTimersRunTheRampOnTheMainThread)
{
    host->cueB = OnAirCueAudio{100.0, false};
    AudioEngine::Services s = services();
    s.scheduler = nullptr;  // the engine's own QTimer scheduler
    AudioEngine e(host, s);
    e.crossfadeProgramVolumes(false, true, 0.1);
    // Even with real timers the first step is deferred, so nothing is written during the call.
    EXPECT_EQ(playerB.volumeSets, 0);
    // Waits in real time for the pause; 0.1 s is two 50 ms intervals.
    ASSERT_TRUE(tv::test::waitUntil([&] { return playerA.isPaused(); }));
    EXPECT_EQ(playerA.volumeSets, 4);  // steps 0, 1, 2 and the final silence
    EXPECT_FLOAT_EQ(playerA.volume(), 0.0F);
    EXPECT_FLOAT_EQ(playerB.volume(), 1.0F);
}
