#pragma once
// AffineTransform: a 2D affine map of the image plane (y up), stored as
// a, b, c, d, tx, ty: x' = a x + c y + tx, y' = b x + d y + ty. Positive
// rotation angles turn anticlockwise (y up). Plain value; any thread.

#include "compositor/ImageRect.h"

#include <optional>

namespace tv::compositor {

struct AffineTransform {
    double a = 1.0;
    double b = 0.0;
    double c = 0.0;
    double d = 1.0;
    double tx = 0.0;
    double ty = 0.0;

    [[nodiscard]] static constexpr AffineTransform identity() { return {}; }
    [[nodiscard]] static constexpr AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    [[nodiscard]] static constexpr AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Anticlockwise by `radians` about the origin.
    [[nodiscard]] static AffineTransform rotation(double radians);

    // This map followed by `next`.
    [[nodiscard]] AffineTransform then(const AffineTransform& next) const;
    // None when the map is singular or has a non-finite coefficient.
    [[nodiscard]] std::optional<AffineTransform> inverted() const;
    [[nodiscard]] bool isFinite() const;

    [[nodiscard]] ImagePoint map(ImagePoint point) const;
    // The bounding box of the mapped rectangle; an infinite rectangle stays
    // infinite, an empty one empty.
    [[nodiscard]] ImageRect mapBounds(const ImageRect& rect) const;

    friend constexpr bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

}  // namespace tv::compositor
