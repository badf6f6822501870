#pragma once
// Conversions between the media clock (seconds as a double) and media time
// values (SampleTime). The clock may hold any double (a rate of 1e30, a
// target read from a bad document); the integer side never overflows:
// not-a-number becomes 0 and values beyond the 64-bit range are clamped.
// Plain functions; any thread.

#include "media/SampleTime.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace tv::media {

// `seconds` as a count of 1/`timescale` units, rounded half away from zero, clamped
// to the 64-bit range. A timescale below 1 gives the invalid time.
[[nodiscard]] inline SampleTime sampleTimeFromSeconds(double seconds, std::int32_t timescale)
{
    if (timescale < 1)
        return SampleTime::invalid();
    if (std::isnan(seconds))
        return SampleTime{0, timescale};
    const double units = seconds * static_cast<double>(timescale);
    // 2^63 as a double; every double below it converts exactly.
    constexpr double kLimit = 9223372036854775808.0;
    if (units >= kLimit)
        return SampleTime{std::numeric_limits<std::int64_t>::max(), timescale};
    if (units <= -kLimit)
        return SampleTime{std::numeric_limits<std::int64_t>::min(), timescale};
    return SampleTime{static_cast<std::int64_t>(std::round(units)), timescale};
}

// The seconds of a valid time; none for the invalid time, which stands for
// a time that is not a finite number.
[[nodiscard]] inline std::optional<double> finiteSeconds(SampleTime time)
{
    if (!time.isValid())
        return std::nullopt;
    return time.seconds();
}

}  // namespace tv::media
