#include "devices/TransitionClock.h"

#include <gtest/gtest.h>

namespace tv::devices {
namespace {

using model::ActiveBuffer;

TransitionState begun(double at, double duration, double fadeIn, bool hasFirstFrame)
{
    TransitionState transition;
    transition.isActive = true;
    transition.initiatedTime = at;
    transition.startTime = at;
    transition.duration = duration;
    transition.fadeInDuration = fadeIn;
    transition.src = ActiveBuffer::a;
    transition.dest = ActiveBuffer::b;
    transition.programOpacityA = 1.0;
    transition.programOpacityB = 0.0;
    transition.hasReceivedFirstDestFrame = hasFirstFrame;
    return transition;
}

TEST(TransitionClock, RampTable)
{
    // Outgoing over D, incoming over M = max(D, F), started at t = 10.
    struct Case {
        double duration, fadeIn, elapsed;
        double opacityA, opacityB;
        TransitionClockStep step;
    };
    const Case cases[] = {
        {1.0, 0.0, 0.0, 1.0, 0.0, TransitionClockStep::ramping},
        {1.0, 0.0, 0.25, 0.75, 0.25, TransitionClockStep::ramping},
        {1.0, 2.0, 0.5, 0.5, 0.25, TransitionClockStep::ramping},  // M = F
        {1.0, 2.0, 1.5, 0.0, 0.75, TransitionClockStep::ramping},
        {2.0, 1.0, 1.0, 0.5, 0.5, TransitionClockStep::ramping},  // M = D
        {0.0, 0.5, 0.25, 0.0, 0.5, TransitionClockStep::ramping},  // cut with fade-in
        {0.0, 0.5, 0.5, 0.0, 1.0, TransitionClockStep::ended},
        {1.0, 0.0, 1.0, 0.0, 1.0, TransitionClockStep::ended},
        {1.0, 0.0, 3.0, 0.0, 1.0, TransitionClockStep::ended},
    };
    for (const Case& c : cases) {
        TransitionState transition = begun(10.0, c.duration, c.fadeIn, true);
        const TransitionClockStep step = advanceTransitionClock(transition, 10.0 + c.elapsed, true, true);
        EXPECT_EQ(step, c.step) << c.duration << " " << c.fadeIn << " " << c.elapsed;
        EXPECT_DOUBLE_EQ(transition.programOpacityA, c.opacityA) << c.duration << " " << c.fadeIn << " " << c.elapsed;
        EXPECT_DOUBLE_EQ(transition.programOpacityB, c.opacityB) << c.duration << " " << c.fadeIn << " " << c.elapsed;
        EXPECT_EQ(transition.isActive, step != TransitionClockStep::ended);
    }
}

TEST(TransitionClock, HoldsTheOutgoingSlotForAQuarterSecondWithoutADestinationFrame)
{
    TransitionState transition = begun(10.0, 1.0, 0.0, false);
    EXPECT_EQ(advanceTransitionClock(transition, 10.2, true, false), TransitionClockStep::holding);
    EXPECT_EQ(transition.programOpacityA, 1.0);
    EXPECT_EQ(transition.programOpacityB, 0.0);
    EXPECT_EQ(transition.startTime, 10.2);

    // The hold ends at 0.25 s even though no frame came; the ramp starts then.
    EXPECT_EQ(advanceTransitionClock(transition, 10.25, true, false), TransitionClockStep::ramping);
    EXPECT_TRUE(transition.hasReceivedFirstDestFrame);
    EXPECT_EQ(transition.startTime, 10.25);
    EXPECT_EQ(advanceTransitionClock(transition, 10.75, true, false), TransitionClockStep::ramping);
    EXPECT_DOUBLE_EQ(transition.programOpacityA, 0.5);
}

TEST(TransitionClock, ADestinationFrameStartsTheRampAtOnce)
{
    TransitionState transition = begun(10.0, 1.0, 0.0, false);
    EXPECT_EQ(advanceTransitionClock(transition, 10.1, true, true), TransitionClockStep::ramping);
    EXPECT_EQ(transition.startTime, 10.1);
    EXPECT_EQ(transition.programOpacityA, 1.0);
}

TEST(TransitionClock, OutgoingSlotWithoutAFrameIsAtZero)
{
    TransitionState transition = begun(10.0, 1.0, 0.0, true);
    (void)advanceTransitionClock(transition, 10.5, false, true);
    EXPECT_EQ(transition.programOpacityA, 0.0);
    EXPECT_DOUBLE_EQ(transition.programOpacityB, 0.5);
}

TEST(TransitionClock, FromBToAMirrorsTheSlots)
{
    TransitionState transition = begun(10.0, 1.0, 0.0, true);
    transition.src = ActiveBuffer::b;
    transition.dest = ActiveBuffer::a;
    (void)advanceTransitionClock(transition, 10.25, true, true);
    EXPECT_DOUBLE_EQ(transition.programOpacityB, 0.75);
    EXPECT_DOUBLE_EQ(transition.programOpacityA, 0.25);
    EXPECT_EQ(advanceTransitionClock(transition, 11.0, true, true), TransitionClockStep::ended);
    EXPECT_EQ(transition.programOpacityA, 1.0);
    EXPECT_EQ(transition.programOpacityB, 0.0);
}

TEST(TransitionClock, InactiveTransitionIsLeftAlone)
{
    TransitionState transition;
    transition.programOpacityA = 0.4;
    EXPECT_EQ(advanceTransitionClock(transition, 99.0, true, true), TransitionClockStep::idle);
    EXPECT_EQ(transition.programOpacityA, 0.4);
}

}  // namespace
}  // namespace tv::devices
