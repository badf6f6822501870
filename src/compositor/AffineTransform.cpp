/*
 * Implements the transform's non-constexpr operations on six doubles. `then` composes two maps
 * into one whose effect is this map followed by `next`. `inverted` builds the inverse from the
 * adjugate over the determinant and uses `isFinite` to reject singular inputs and overflowed
 * results. `mapBounds` runs four corners through `map` and boxes them.
 */
#include "compositor/AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace tv::compositor {

AffineTransform AffineTransform::rotation(double radians)
{
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    // (1, 0) maps to (cos, sin); at pi/2 that is (0, 1), a quarter turn anticlockwise with y up.
    return {cosine, sine, -sine, cosine, 0, 0};
}

AffineTransform AffineTransform::then(const AffineTransform& next) const
{
    // This map's translation passes through next's linear part before next's own is added:
    // translation(1, 0).then(scale(2, 1)) gives tx 2.
    return {a * next.a + b * next.c,
            a * next.b + b * next.d,
            c * next.a + d * next.c,
            c * next.b + d * next.d,
            tx * next.a + ty * next.c + next.tx,
            tx * next.b + ty * next.d + next.ty};
}

bool AffineTransform::isFinite() const
{
    for (double value : {a, b, c, d, tx, ty})
        if (!std::isfinite(value))
            return false;
    return true;
}

std::optional<AffineTransform> AffineTransform::inverted() const
{
    const double determinant = a * d - b * c;
    // Finite coefficients can still multiply to an infinite determinant, so that case is rejected
    // with the singular one.
    if (!isFinite() || determinant == 0 || !std::isfinite(determinant))
        return std::nullopt;
    const AffineTransform inverse{d / determinant,
                                  -b / determinant,
                                  -c / determinant,
                                  a / determinant,
                                  (c * ty - d * tx) / determinant,
                                  (b * tx - a * ty) / determinant};
    // A tiny nonzero determinant can make the quotients overflow.
    if (!inverse.isFinite())
        return std::nullopt;
    return inverse;
}

ImagePoint AffineTransform::map(ImagePoint point) const
{
    return {a * point.x + c * point.y + tx, b * point.x + d * point.y + ty};
}

ImageRect AffineTransform::mapBounds(const ImageRect& rect) const
{
    if (rect.isEmpty())
        return ImageRect::null();
    if (rect.isInfinite())
        return ImageRect::infinite();
    // Under rotation or skew any corner can be the extreme one, so all four are mapped.
    const ImagePoint corners[] = {map({rect.minX, rect.minY}), map({rect.maxX, rect.minY}),
                                  map({rect.minX, rect.maxY}), map({rect.maxX, rect.maxY})};
    ImageRect bounds{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const ImagePoint& corner : corners) {
        bounds.minX = std::min(bounds.minX, corner.x);
        bounds.minY = std::min(bounds.minY, corner.y);
        bounds.maxX = std::max(bounds.maxX, corner.x);
        bounds.maxY = std::max(bounds.maxY, corner.y);
    }
    return bounds.isEmpty() ? ImageRect::null() : bounds;
}

}  // namespace tv::compositor
