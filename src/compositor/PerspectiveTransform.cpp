/*
 * Builds, composes, inverts and applies 3 x 3 projective maps held row-major in m. mapping scales
 * the rectangle onto the unit square and composes that with the closed-form square-to-quad map,
 * and it accepts the result only when it is finite and invertible. then and mapping both go
 * through multiply, whose product applies its right operand first, and inverted divides the
 * adjugate by the determinant. map divides by w and refuses points with w <= 0, and mapBounds
 * relies on that to report an infinite box whenever a corner has no image.
 */
#include "compositor/PerspectiveTransform.h"

#include <algorithm>
#include <cmath>

namespace tv::compositor {

namespace {

using Matrix = std::array<double, 9>;

// Row-major product left x right; applied to a column vector, right acts first.
Matrix multiply(const Matrix& left, const Matrix& right)
{
    Matrix product{};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            for (int k = 0; k < 3; ++k)
                product[row * 3 + column] += left[row * 3 + k] * right[k * 3 + column];
    return product;
}

std::optional<Matrix> invert(const Matrix& m)
{
    // These are the transposed cofactors (the adjugate), so the inverse is this array divided by
    // the determinant.
    const Matrix cofactors{
        m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
        m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
        m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3],
    };
    // Expands along the first row: each of m[0..2] times its cofactor, which the adjugate holds in
    // its first column.
    const double determinant = m[0] * cofactors[0] + m[1] * cofactors[3] + m[2] * cofactors[6];
    if (determinant == 0 || !std::isfinite(determinant))
        return std::nullopt;
    Matrix inverse{};
    for (int i = 0; i < 9; ++i) {
        inverse[i] = cofactors[i] / determinant;
        // A tiny but nonzero determinant can still overflow an entry, so such a matrix is refused
        // too.
        if (!std::isfinite(inverse[i]))
            return std::nullopt;
    }
    return inverse;
}

// The map of the unit square's corners (0,0), (1,0), (1,1), (0,1) to the
// four points, by Heckbert's closed form; none for degenerate corners.
std::optional<Matrix> squareToQuad(ImagePoint p0, ImagePoint p1, ImagePoint p2, ImagePoint p3)
{
    const double sx = p0.x - p1.x + p2.x - p3.x;
    const double sy = p0.y - p1.y + p2.y - p3.y;
    // Equal opposite sums mean a parallelogram, so the map is affine and needs no division. For
    // example, the unit square onto itself gives sx = sy = 0 and the identity matrix.
    if (sx == 0 && sy == 0)
        return Matrix{p1.x - p0.x, p3.x - p0.x, p0.x, p1.y - p0.y, p3.y - p0.y, p0.y, 0, 0, 1};
    const double dx1 = p1.x - p2.x;
    const double dx2 = p3.x - p2.x;
    const double dy1 = p1.y - p2.y;
    const double dy2 = p3.y - p2.y;
    const double denominator = dx1 * dy2 - dx2 * dy1;
    // Zero when p1 - p2 and p3 - p2 are parallel, that is, when p1, p2 and p3 lie on one line.
    if (denominator == 0 || !std::isfinite(denominator))
        return std::nullopt;
    const double g = (sx * dy2 - dx2 * sy) / denominator;
    const double h = (dx1 * sy - sx * dy1) / denominator;
    return Matrix{p1.x - p0.x + g * p1.x, p3.x - p0.x + h * p3.x, p0.x,
                  p1.y - p0.y + g * p1.y, p3.y - p0.y + h * p3.y, p0.y,
                  g,                      h,                      1};
}

}  // namespace

PerspectiveTransform PerspectiveTransform::fromAffine(const AffineTransform& t)
{
    // Row 0 is (a, c, tx) and row 1 is (b, d, ty), so x' = a x + c y + tx and y' = b x + d y + ty;
    // the bottom row (0, 0, 1) keeps w at 1.
    return {{t.a, t.c, t.tx, t.b, t.d, t.ty, 0, 0, 1}};
}

std::optional<PerspectiveTransform> PerspectiveTransform::mapping(const ImageRect& rect, ImagePoint topLeft,
                                                                  ImagePoint topRight, ImagePoint bottomRight,
                                                                  ImagePoint bottomLeft)
{
    if (rect.isEmpty() || rect.isInfinite())
        return std::nullopt;
    // With y up, (minX, minY) is the bottom-left corner, so the square's (0,0), (1,0), (1,1),
    // (0,1) go to bottomLeft, bottomRight, topRight and topLeft in that order.
    const std::optional<Matrix> square = squareToQuad(bottomLeft, bottomRight, topRight, topLeft);
    if (!square)
        return std::nullopt;
    // The rectangle to the unit square first.
    const Matrix toSquare{1 / rect.width(), 0, -rect.minX / rect.width(), 0, 1 / rect.height(),
                          -rect.minY / rect.height(), 0, 0, 1};
    // multiply applies toSquare before square. For example, the rect (0, 0)-(200, 100) sends (200,
    // 100) to (1, 1), which square then takes to topRight.
    const PerspectiveTransform made{multiply(*square, toSquare)};
    // The map is refused unless invert succeeds on it, so inverted() on the returned map succeeds
    // as well.
    if (!made.isFinite() || !invert(made.m))
        return std::nullopt;
    return made;
}

PerspectiveTransform PerspectiveTransform::then(const PerspectiveTransform& next) const
{
    // The product next.m x m makes this map act on a point first, then next.
    return {multiply(next.m, m)};
}

std::optional<PerspectiveTransform> PerspectiveTransform::inverted() const
{
    if (!isFinite())
        return std::nullopt;
    const std::optional<Matrix> inverse = invert(m);
    if (!inverse)
        return std::nullopt;
    return PerspectiveTransform{*inverse};
}

bool PerspectiveTransform::isFinite() const
{
    return std::all_of(m.begin(), m.end(), [](double value) { return std::isfinite(value); });
}

std::optional<ImagePoint> PerspectiveTransform::map(ImagePoint point) const
{
    const double w = m[6] * point.x + m[7] * point.y + m[8];
    // Written as !(w > 0) so that a NaN w is refused along with w <= 0.
    if (!(w > 0))
        return std::nullopt;
    return ImagePoint{(m[0] * point.x + m[1] * point.y + m[2]) / w, (m[3] * point.x + m[4] * point.y + m[5]) / w};
}

ImageRect PerspectiveTransform::mapBounds(const ImageRect& rect) const
{
    if (rect.isEmpty())
        return ImageRect::null();
    if (rect.isInfinite())
        return ImageRect::infinite();
    ImageRect bounds{0, 0, 0, 0};
    bool first = true;
    for (const ImagePoint corner : {ImagePoint{rect.minX, rect.minY}, ImagePoint{rect.maxX, rect.minY},
                                    ImagePoint{rect.minX, rect.maxY}, ImagePoint{rect.maxX, rect.maxY}}) {
        const std::optional<ImagePoint> mapped = map(corner);
        // A corner past the horizon or mapped to infinity means the picture is unbounded there.
        if (!mapped || !std::isfinite(mapped->x) || !std::isfinite(mapped->y))
            return ImageRect::infinite();
        // The first corner seeds the box, so the box needs no fixed starting value.
        if (first) {
            bounds = {mapped->x, mapped->y, mapped->x, mapped->y};
            first = false;
            continue;
        }
        bounds.minX = std::min(bounds.minX, mapped->x);
        bounds.minY = std::min(bounds.minY, mapped->y);
        bounds.maxX = std::max(bounds.maxX, mapped->x);
        bounds.maxY = std::max(bounds.maxY, mapped->y);
    }
    // If the corners collapse, for example all four mapping to one point, the box is empty and the
    // null rectangle is returned.
    return bounds.isEmpty() ? ImageRect::null() : bounds;
}

}  // namespace tv::compositor
