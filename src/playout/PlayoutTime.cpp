/*
 * Clamps times from documents to 0..kLongestDocumentTime, then turns them into millisecond media
 * times and nanosecond timer delays.
 */
#include "playout/PlayoutTime.h"

#include <algorithm>
#include <cmath>

namespace tv::playout {

namespace {
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr double kNanosecondsPerSecond = 1e9;
}  // namespace

double documentSeconds(double seconds)
{
    // NaN, both infinities and negatives all give 0; +inf is not finite, so it gives 0, not the
    // cap.
    if (!std::isfinite(seconds) || seconds < 0.0)
        return 0.0;
    return std::min(seconds, kLongestDocumentTime);
}

media::SampleTime mediaTimeOf(double seconds)
{
    // Rounds to the nearest millisecond, e.g. 2.0004 s gives 2000/1000.
    const auto millis = std::llround(documentSeconds(seconds) * kMillisecondsPerSecond);
    return media::SampleTime{static_cast<std::int64_t>(millis), 1000};
}

std::chrono::nanoseconds delayOf(double seconds)
{
    return std::chrono::nanoseconds(std::llround(documentSeconds(seconds) * kNanosecondsPerSecond));
}

}  // namespace tv::playout
