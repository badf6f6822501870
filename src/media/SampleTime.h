#pragma once
// SampleTime: a media timestamp as a rational number of seconds,
// value / timescale, kept exactly as the container states it (FFmpeg's pts
// with its stream time base). A timescale of 0 marks an invalid time.
// Plain value; any thread.

#include <cstdint>

namespace tv::media {

struct SampleTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;  // units per second; 0 = invalid

    [[nodiscard]] static constexpr SampleTime invalid() { return {}; }
    [[nodiscard]] constexpr bool isValid() const { return timescale > 0; }
    [[nodiscard]] constexpr double seconds() const
    {
        return isValid() ? static_cast<double>(value) / static_cast<double>(timescale) : 0.0;
    }

    friend constexpr bool operator==(const SampleTime&, const SampleTime&) = default;
};

}  // namespace tv::media
