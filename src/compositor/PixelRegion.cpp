#include "compositor/PixelRegion.h"

#include <cmath>

namespace tv::compositor {

namespace {

// Edges beyond the limit are cut just outside it; NaN never reaches here.
std::int64_t bounded(double value)
{
    constexpr double limit = static_cast<double>(PixelRegion::kCoordinateLimit + 1);
    return static_cast<std::int64_t>(std::clamp(value, -limit, limit));
}

}  // namespace

PixelRegion PixelRegion::covering(const ImageRect& rect)
{
    if (rect.isEmpty())
        return {};
    // Centre i + 0.5 >= min  <=>  i >= ceil(min - 0.5); centre < max  <=>
    // i < ceil(max - 0.5).
    const PixelRegion region{bounded(std::ceil(rect.minX - 0.5)), bounded(std::ceil(rect.minY - 0.5)),
                             bounded(std::ceil(rect.maxX - 0.5)), bounded(std::ceil(rect.maxY - 0.5))};
    return region.isEmpty() ? PixelRegion{} : region;
}

PixelRegion PixelRegion::sampledBy(const ImageRect& rect)
{
    if (rect.isEmpty())
        return {};
    // A sample at q reads pixels floor(q - 0.5) and the one after it.
    return {bounded(std::floor(rect.minX - 0.5)), bounded(std::floor(rect.minY - 0.5)),
            bounded(std::floor(rect.maxX - 0.5)) + 2, bounded(std::floor(rect.maxY - 0.5)) + 2};
}

}  // namespace tv::compositor
