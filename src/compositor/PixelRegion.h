#pragma once
// PixelRegion: a block of whole pixels of an image graph's plane (y up):
// the pixels (i, j) with x0 <= i < x1 and y0 <= j < y1, pixel (i, j)
// centred on (i + 0.5, j + 0.5). What evaluators compute per step. Plain
// value; any thread.

#include "compositor/ImageRect.h"

#include <algorithm>
#include <cstdint>

namespace tv::compositor {

struct PixelRegion {
    // Regions stay within this many pixels of the origin, so that their
    // pixel centres (i + 0.5) are exact in single precision (up to 2^23)
    // and their sizes fit an int.
    static constexpr std::int64_t kCoordinateLimit = std::int64_t{1} << 22;

    std::int64_t x0 = 0;
    std::int64_t y0 = 0;
    std::int64_t x1 = 0;
    std::int64_t y1 = 0;

    [[nodiscard]] std::int64_t width() const { return std::max<std::int64_t>(x1 - x0, 0); }
    [[nodiscard]] std::int64_t height() const { return std::max<std::int64_t>(y1 - y0, 0); }
    [[nodiscard]] std::int64_t area() const { return width() * height(); }
    [[nodiscard]] bool isEmpty() const { return x1 <= x0 || y1 <= y0; }
    [[nodiscard]] bool contains(std::int64_t i, std::int64_t j) const { return i >= x0 && i < x1 && j >= y0 && j < y1; }

    [[nodiscard]] PixelRegion intersected(const PixelRegion& other) const
    {
        const PixelRegion both{std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1),
                               std::min(y1, other.y1)};
        return both.isEmpty() ? PixelRegion{} : both;
    }
    [[nodiscard]] PixelRegion grown(std::int64_t dx, std::int64_t dy) const
    {
        return isEmpty() ? PixelRegion{} : PixelRegion{x0 - dx, y0 - dy, x1 + dx, y1 + dy};
    }
    [[nodiscard]] ImageRect rect() const
    {
        return {static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1), static_cast<double>(y1)};
    }

    // The pixels whose centres lie in `rect` (half-open, as
    // ImageRect::contains), unbounded edges cut at the coordinate limit.
    [[nodiscard]] static PixelRegion covering(const ImageRect& rect);
    // The pixels that a bilinear sample anywhere in `rect` reads.
    [[nodiscard]] static PixelRegion sampledBy(const ImageRect& rect);

    friend constexpr bool operator==(const PixelRegion&, const PixelRegion&) = default;
};

}  // namespace tv::compositor
