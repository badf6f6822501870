/*
 * Rectangle helpers for the graph's plane; intersection, union and outset treat an empty rectangle
 * as null().
 */
#include "compositor/ImageRect.h"

#include <algorithm>
#include <cmath>

namespace tv::compositor {

ImageRect ImageRect::make(double x, double y, double width, double height)
{
    // A negative size swaps the edges: make(10, 0, -4, 2) spans x 6...10.
    ImageRect rect{x, y, x + width, y + height};
    if (width < 0)
        std::swap(rect.minX, rect.maxX);
    if (height < 0)
        std::swap(rect.minY, rect.maxY);
    return rect;
}

bool ImageRect::isInfinite() const
{
    // A rectangle counts as infinite only when it is non-empty and has at least one edge at an
    // infinity.
    return !isEmpty() && (std::isinf(minX) || std::isinf(minY) || std::isinf(maxX) || std::isinf(maxY));
}

bool ImageRect::isIntegral() const
{
    // NaN and infinite edges fail; the finiteness test is needed because floor returns infinities
    // unchanged.
    for (double edge : {minX, minY, maxX, maxY})
        if (!std::isfinite(edge) || std::floor(edge) != edge)
            return false;
    return true;
}

bool ImageRect::contains(ImagePoint point) const
{
    // The rectangle is half-open, so points on the max edges lie outside.
    return point.x >= minX && point.x < maxX && point.y >= minY && point.y < maxY;
}

ImageRect ImageRect::intersected(const ImageRect& other) const
{
    if (isEmpty() || other.isEmpty())
        return null();
    const ImageRect both{std::max(minX, other.minX), std::max(minY, other.minY), std::min(maxX, other.maxX),
                         std::min(maxY, other.maxY)};
    // Disjoint rectangles yield null() rather than an inverted box.
    return both.isEmpty() ? null() : both;
}

ImageRect ImageRect::united(const ImageRect& other) const
{
    if (isEmpty())
        return other.isEmpty() ? null() : other;
    if (other.isEmpty())
        return *this;
    return {std::min(minX, other.minX), std::min(minY, other.minY), std::max(maxX, other.maxX),
            std::max(maxY, other.maxY)};
}

ImageRect ImageRect::outset(double dx, double dy) const
{
    if (isEmpty())
        return null();
    const ImageRect grown{minX - dx, minY - dy, maxX + dx, maxY + dy};
    // A negative outset that crosses the sides over yields null().
    return grown.isEmpty() ? null() : grown;
}

bool ImageRect::sameAs(const ImageRect& other) const
{
    // All empty rectangles compare the same, whatever their edges.
    if (isEmpty() || other.isEmpty())
        return isEmpty() && other.isEmpty();
    return *this == other;
}

}  // namespace tv::compositor
