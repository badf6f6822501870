/*
 * Clamps the time, then splits it into whole seconds and truncated hundredths. The whole seconds
 * are then split into hours, minutes and seconds for a fixed-width printf.
 */
#include "model/TimecodeString.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace tv::model {

namespace {

constexpr qint64 kTimecodeStringSecondsPerMinute = 60;
constexpr qint64 kSecondsPerHour = 3600;
constexpr double kHundredthsPerSecond = 100.0;
// 2^63: the first double beyond qint64's whole seconds.
constexpr double kWholeSecondsLimit = 9223372036854775808.0;

}  // namespace

QString timecodeString(double seconds)
{
    // NaN, the infinities and negative times all become zero, which prints "00:00:00.00".
    if (!std::isfinite(seconds) || seconds < 0.0)
        seconds = 0.0;
    // Starting at the largest qint64 covers times at or beyond 2^63, where the cast would not fit;
    // their hundredths stay 0.
    qint64 whole = std::numeric_limits<qint64>::max();
    qint64 hundredths = 0;
    if (seconds < kWholeSecondsLimit) {
        whole = static_cast<qint64>(seconds);
        // 0 <= fraction < 1, so hundredths stays within 0 ... 99.
        hundredths = static_cast<qint64>((seconds - static_cast<double>(whole)) * kHundredthsPerSecond);
    }
    const qint64 hours = whole / kSecondsPerHour;
    // For whole = 3725: hours = 1, minutes = 62 - 60 = 2, and secs = 5.
    const qint64 minutes = whole / kTimecodeStringSecondsPerMinute - hours * kTimecodeStringSecondsPerMinute;
    const qint64 secs = whole % kTimecodeStringSecondsPerMinute;
    return QString::asprintf("%02lld:%02lld:%02lld.%02lld", static_cast<long long>(hours),
                             static_cast<long long>(minutes), static_cast<long long>(secs),
                             static_cast<long long>(hundredths));
}

}  // namespace tv::model
