#pragma once
// Times that come from documents (in and out points, durations, fade
// lengths) made safe before they reach integer conversions and timer
// delays: anything not finite or below 0 counts as 0, and nothing exceeds
// a day, far beyond any cue yet small enough for every 1/1000 s and
// nanosecond count. Any thread.

#include "media/SampleTime.h"

#include <chrono>
#include <cstdint>

namespace tv::playout {

// The longest time a document may ask for.
inline constexpr double kLongestDocumentTime = 86'400.0;  // seconds

// Not finite or negative: 0; above kLongestDocumentTime: that.
[[nodiscard]] double documentSeconds(double seconds);

// The media time of a seek or prepare, at timescale 1000 (documentSeconds first).
[[nodiscard]] media::SampleTime mediaTimeOf(double seconds);

// A timer delay (documentSeconds first).
[[nodiscard]] std::chrono::nanoseconds delayOf(double seconds);

}  // namespace tv::playout
