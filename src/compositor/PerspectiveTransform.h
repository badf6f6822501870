#pragma once
// PerspectiveTransform: a projective map (homography) of the image plane,
// y up: (x', y', w') = m (x, y, 1), and the point is (x'/w', y'/w'). Points
// that land at or behind the horizon (w' <= 0) have no image. Plain value;
// any thread.

#include "compositor/AffineTransform.h"
#include "compositor/ImageRect.h"

#include <array>
#include <optional>

namespace tv::compositor {

struct PerspectiveTransform {
    // Row-major 3 x 3.
    std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};

    [[nodiscard]] static PerspectiveTransform fromAffine(const AffineTransform& affine);
    // The map that takes the corners of `rect` to the four points (the
    // corners named as the picture shows them, y up: top-left is (minX,
    // maxY)); none when the rectangle is empty or infinite, or the corners
    // are degenerate (three in a line).
    [[nodiscard]] static std::optional<PerspectiveTransform> mapping(const ImageRect& rect, ImagePoint topLeft,
                                                                     ImagePoint topRight, ImagePoint bottomRight,
                                                                     ImagePoint bottomLeft);

    // This map followed by `next`.
    [[nodiscard]] PerspectiveTransform then(const PerspectiveTransform& next) const;
    // None when singular or not finite.
    [[nodiscard]] std::optional<PerspectiveTransform> inverted() const;
    [[nodiscard]] bool isFinite() const;

    // None at or behind the horizon.
    [[nodiscard]] std::optional<ImagePoint> map(ImagePoint point) const;
    // The bounding box of the mapped rectangle: infinite when the rectangle
    // is infinite or any corner has no image (the picture then reaches the
    // horizon).
    [[nodiscard]] ImageRect mapBounds(const ImageRect& rect) const;

    friend bool operator==(const PerspectiveTransform&, const PerspectiveTransform&) = default;
};

}  // namespace tv::compositor
