#pragma once
// The A/B transition clock of the master render pass: holds the outgoing
// slot while the incoming one has not delivered a frame (at most
// kFirstFrameHold), then ramps the outgoing slot down over the transition
// duration D and the incoming one up over M = max(D, fade-in F). Plain
// function; the renderer calls it under its lock once per pass.

#include "devices/RenderSnapshot.h"

namespace tv::devices {

// How long a transition waits for the first frame of the incoming slot
// before ramping anyway (seconds).
inline constexpr double kFirstFrameHold = 0.25;

enum class TransitionClockStep {
    idle,     // no transition active; nothing changed
    holding,  // waiting for the incoming slot's first frame
    ramping,  // opacities set for this pass
    ended,    // the ramp ended in this pass: the destination slot is on air
};

// Advances `transition` to host time `now` (seconds). `hasSlotA`/`hasSlotB`
// say which slots hold a frame.
TransitionClockStep advanceTransitionClock(TransitionState& transition, double now, bool hasSlotA, bool hasSlotB);

}  // namespace tv::devices
