/*
 * Moves an A/B transition forward by one pass and writes both slots' opacities in place. Until the
 * incoming slot shows its first frame, the source is held fully on and startTime is moved to now
 * on each pass. This lasts at most kFirstFrameHold after initiatedTime, so the ramp's elapsed time
 * counts from the pass that ends the hold.
 */
#include "devices/TransitionClock.h"

#include <algorithm>

namespace tv::devices {

namespace {

using model::ActiveBuffer;

double& opacityOf(TransitionState& transition, ActiveBuffer slot)
{
    return slot == ActiveBuffer::a ? transition.programOpacityA : transition.programOpacityB;
}

double& otherOpacity(TransitionState& transition, ActiveBuffer slot)
{
    return slot == ActiveBuffer::a ? transition.programOpacityB : transition.programOpacityA;
}

}  // namespace

TransitionClockStep advanceTransitionClock(TransitionState& transition, double now, bool hasSlotA, bool hasSlotB)
{
    if (!transition.isActive)
        return TransitionClockStep::idle;

    const bool destinationHasFrame = transition.dest == ActiveBuffer::a ? hasSlotA : hasSlotB;
    if (!transition.hasReceivedFirstDestFrame) {
        // Either a destination frame or 0.25 s since initiation ends the hold, even when no frame
        // has come.
        if (!destinationHasFrame && now - transition.initiatedTime < kFirstFrameHold) {
            transition.startTime = now;
            opacityOf(transition, transition.src) = 1.0;
            otherOpacity(transition, transition.src) = 0.0;
            return TransitionClockStep::holding;
        }
        transition.hasReceivedFirstDestFrame = true;
        transition.startTime = now;
    }

    const double elapsed = now - transition.startTime;
    const double d = transition.duration;
    const double f = transition.fadeInDuration;
    // Example: D 0.5, F 1.0 gives m 1.0; at elapsed 0.25 the outgoing slot is 0.5 and the incoming
    // one 0.25.
    const double m = d <= f ? f : d;
    const bool sourceHasFrame = transition.src == ActiveBuffer::a ? hasSlotA : hasSlotB;

    double outgoing = 0.0;
    // A source slot with no frame, or a zero duration, drops the outgoing opacity to 0 at once.
    if (sourceHasFrame && d > 0.0) {
        const double progress = elapsed / d;
        outgoing = progress < 0.0 ? 1.0 : 1.0 - std::min(progress, 1.0);
    }
    opacityOf(transition, transition.src) = outgoing;
    otherOpacity(transition, transition.src) = m <= 0.0 ? 1.0 : std::clamp(elapsed / m, 0.0, 1.0);

    // On ending, the destination is forced to 1 and the other slot to 0, whatever the ramp wrote
    // just before.
    if (elapsed >= m) {
        transition.isActive = false;
        opacityOf(transition, transition.dest) = 1.0;
        otherOpacity(transition, transition.dest) = 0.0;
        return TransitionClockStep::ended;
    }
    return TransitionClockStep::ramping;
}

}  // namespace tv::devices
