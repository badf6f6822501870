/*
 * Each edit takes the cue by value, changes its points and returns the changed copy.
 */
#include "app/CuePointEdits.h"

#include <algorithm>

namespace tv::app {

model::PlaylistItem withInPointAt(model::PlaylistItem cue, double time)
{
    cue.inPoint = time;
    if (cue.outPoint && *cue.outPoint <= time) {
        const double pushed = time + kMinimumCueRange;
        // Example: with an out point of 5, moving the in point to 6 pushes the out point to 6.1;
        // with a duration of 6.05 it stops at 6.05 instead.
        cue.outPoint = cue.duration ? std::min(pushed, *cue.duration) : pushed;
    }
    return cue;
}

model::PlaylistItem withOutPointAt(model::PlaylistItem cue, double time)
{
    cue.outPoint = time;
    if (time <= cue.inPoint)
        cue.inPoint = std::max(time - kMinimumCueRange, 0.0);
    return cue;
}

model::PlaylistItem withInOutReset(model::PlaylistItem cue)
{
    cue.inPoint = 0;
    cue.outPoint = cue.duration;
    return cue;
}

}  // namespace tv::app
