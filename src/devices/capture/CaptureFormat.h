#pragma once
// One picture format a capture device offers (size, pixel layout, the frame
// rates it can run at) and the fixed preference by which a capture input
// picks one: 1920x1080 at 59 frames per second or more first, then the
// largest picture, then the highest rate. Plain values; any thread.

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace tv::devices {

// Frame rates in frames per second. A device with discrete intervals has
// one range per interval (minimum = maximum).
struct CaptureFrameRateRange {
    double minFrameRate = 0.0;
    double maxFrameRate = 0.0;

    friend bool operator==(const CaptureFrameRateRange&, const CaptureFrameRateRange&) = default;
};

struct CaptureFormat {
    int width = 0;   // pixels
    int height = 0;  // pixels
    // The device's pixel layout as its four-character code ("YUYV", "MJPG").
    QString pixelFormat;
    std::vector<CaptureFrameRateRange> frameRateRanges;  // in the device's order

    // The largest maximum rate of the ranges; 0 when there are none.
    [[nodiscard]] double topFrameRate() const;

    friend bool operator==(const CaptureFormat&, const CaptureFormat&) = default;
};

// A top rate of at least this counts as 60 (59.94 does, 50 does not).
inline constexpr double kFullHD60MinimumRate = 59.0;  // frames per second
inline constexpr int kFullHDWidth = 1920;             // pixels
inline constexpr int kFullHDHeight = 1080;            // pixels

// True when `a` should come before `b`: exactly one of them full HD at 60
// wins; otherwise the larger area, then the higher top rate. Formats it
// cannot tell apart compare false both ways.
[[nodiscard]] bool isPreferredFormat(const CaptureFormat& a, const CaptureFormat& b);

// The index of the format a capture input opens: the first of a stable sort
// by isPreferredFormat, so ties keep the device's order. None when empty.
[[nodiscard]] std::optional<std::size_t> preferredFormatIndex(const std::vector<CaptureFormat>& formats);

// The range a capture runs at: the one with the highest maximum rate, the
// first of equal maxima. None when the format lists no range.
[[nodiscard]] std::optional<CaptureFrameRateRange> preferredFrameRateRange(const CaptureFormat& format);

}  // namespace tv::devices
