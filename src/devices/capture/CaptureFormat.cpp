/*
 * Ranks the formats a capture device offers and picks one format and one frame-rate range.
 * isPreferredFormat orders by full HD at 60 first, then area, then top rate. The two pickers sort
 * copies stably, so ties keep the device's order and the inputs are not changed.
 */
#include "devices/capture/CaptureFormat.h"

#include <algorithm>
#include <numeric>

namespace tv::devices {

double CaptureFormat::topFrameRate() const
{
    // Starting at 0 makes a format with no ranges report 0, which never passes the 59 fps check.
    double top = 0.0;
    for (const auto& range : frameRateRanges)
        top = std::max(top, range.maxFrameRate);
    return top;
}

namespace {

bool isFullHD60(const CaptureFormat& format)
{
    return format.width == kFullHDWidth && format.height == kFullHDHeight &&
           format.topFrameRate() >= kFullHD60MinimumRate;
}

long long area(const CaptureFormat& format)
{
    // Widening before multiplying keeps large sizes from overflowing int.
    return static_cast<long long>(format.width) * static_cast<long long>(format.height);
}

}  // namespace

bool isPreferredFormat(const CaptureFormat& a, const CaptureFormat& b)
{
    const bool aFullHD60 = isFullHD60(a);
    // Example: 1920x1080 at 60 beats 3840x2160 at 30, because this check runs before area.
    if (aFullHD60 != isFullHD60(b))
        return aFullHD60;
    if (area(a) != area(b))
        return area(a) > area(b);
    return a.topFrameRate() > b.topFrameRate();
}

std::optional<std::size_t> preferredFormatIndex(const std::vector<CaptureFormat>& formats)
{
    if (formats.empty())
        return std::nullopt;
    std::vector<std::size_t> order(formats.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return isPreferredFormat(formats[a], formats[b]); });
    // order.front() is safe because the empty case returned above.
    return order.front();
}

std::optional<CaptureFrameRateRange> preferredFrameRateRange(const CaptureFormat& format)
{
    if (format.frameRateRanges.empty())
        return std::nullopt;
    std::vector<CaptureFrameRateRange> ranges = format.frameRateRanges;
    // Example: ranges 30, 60a, 60b give 60a, the first of the equal maxima.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const auto& a, const auto& b) { return a.maxFrameRate > b.maxFrameRate; });
    return ranges.front();
}

}  // namespace tv::devices
