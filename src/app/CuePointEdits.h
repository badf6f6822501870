#pragma once
// The keyboard's cue-point edits at the preview playhead. Where the new
// point would cross the other one, the other moves so that at least
// kMinimumRange remains; nothing else is validated (an in point may lie
// beyond the duration). Pure functions, any thread.

#include "model/PlaylistItem.h"

namespace tv::app {

inline constexpr double kMinimumCueRange = 0.1;  // seconds

// In point at `time`; an out point at or before it moves to time + 0.1,
// or to the duration when that is smaller.
[[nodiscard]] model::PlaylistItem withInPointAt(model::PlaylistItem cue, double time);
// Out point at `time`; an in point at or after it moves to time - 0.1, not below 0.
[[nodiscard]] model::PlaylistItem withOutPointAt(model::PlaylistItem cue, double time);
// In point 0, out point the duration (none without one).
[[nodiscard]] model::PlaylistItem withInOutReset(model::PlaylistItem cue);

}  // namespace tv::app
