#pragma once
// ImageRect: a rectangle of an image graph's plane (y up, units of output
// pixels), held as its four edges so that infinite and half-infinite
// rectangles stay exact under intersection and union (an infinite image
// stays infinite until cropped). An empty rectangle (no area, or NaN edges)
// is the "null" extent of an image that shows nothing. Plain value; any
// thread.

#include <limits>

namespace tv::compositor {

struct ImagePoint {
    double x = 0.0;
    double y = 0.0;

    friend constexpr bool operator==(const ImagePoint&, const ImagePoint&) = default;
};

struct ImageRect {
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;

    // The rectangle with its lower-left corner at (x, y); a negative width
    // or height is taken from the other side.
    [[nodiscard]] static ImageRect make(double x, double y, double width, double height);
    [[nodiscard]] static constexpr ImageRect infinite()
    {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return {-inf, -inf, inf, inf};
    }
    [[nodiscard]] static constexpr ImageRect null() { return {}; }

    [[nodiscard]] double width() const { return maxX - minX; }
    [[nodiscard]] double height() const { return maxY - minY; }
    [[nodiscard]] ImagePoint center() const { return {(minX + maxX) / 2, (minY + maxY) / 2}; }
    // No area (also for NaN edges).
    [[nodiscard]] bool isEmpty() const { return !(maxX > minX && maxY > minY); }
    // Some edge is unbounded.
    [[nodiscard]] bool isInfinite() const;
    // Every edge is finite and a whole number.
    [[nodiscard]] bool isIntegral() const;
    // Half-open: the lower and left edges belong to the rectangle, the upper
    // and right ones do not, so that neighbouring rectangles share no pixel.
    [[nodiscard]] bool contains(ImagePoint point) const;

    // Empty when either is empty; the canonical null() then.
    [[nodiscard]] ImageRect intersected(const ImageRect& other) const;
    // The other when one is empty.
    [[nodiscard]] ImageRect united(const ImageRect& other) const;
    // Grown by dx on the left and right and dy below and above (shrunk for
    // negative values); an empty rectangle stays empty.
    [[nodiscard]] ImageRect outset(double dx, double dy) const;

    // Equal edges, or both empty.
    [[nodiscard]] bool sameAs(const ImageRect& other) const;
    friend constexpr bool operator==(const ImageRect&, const ImageRect&) = default;
};

}  // namespace tv::compositor
