#pragma once
// QuadHomography: the projective map from the unit square onto a keystone
// quad. A point (s, t) of the square (s from the top-left corner towards
// the top-right one, t from the top-left towards the bottom-left) maps to
//   X = (a s + b t + c) / w,  Y = (d s + e t + f) / w,  w = g s + h t + 1,
// in the quad's coordinates (fractions of the output frame, origin top
// left, y down). The 3 x 3 matrix, column by column, is (a, d, g),
// (b, e, h), (c, f, 1). Plain value; any thread.

#include <QPointF>

#include <optional>

namespace tv::compositor {

struct QuadHomography {
    double a = 1.0;
    double b = 0.0;
    double c = 0.0;
    double d = 0.0;
    double e = 1.0;
    double f = 0.0;
    double g = 0.0;
    double h = 0.0;

    // Corners closer to a parallelogram than this (in the sums of their
    // coordinates) take the affine solution; a determinant no larger than
    // this in magnitude means three corners on a line.
    static constexpr double kDegenerateTolerance = 1e-9;

    // The map that takes the unit square's corners (0, 0), (1, 0), (0, 1),
    // (1, 1) to `topLeft`, `topRight`, `bottomLeft`, `bottomRight`; the
    // identity when three corners lie on one line.
    [[nodiscard]] static QuadHomography fromCorners(QPointF topLeft, QPointF topRight, QPointF bottomLeft,
                                                    QPointF bottomRight);

    // The perspective divisor at (s, t).
    [[nodiscard]] double divisor(double s, double t) const { return g * s + h * t + 1.0; }
    // The image of (s, t); meaningless where divisor() is 0.
    [[nodiscard]] QPointF map(double s, double t) const;
    // The point (s, t) whose image is `point`; none where the map is not
    // invertible or the point lies beyond the quad's horizon (w <= 0).
    [[nodiscard]] std::optional<QPointF> inverseMap(QPointF point) const;

    friend bool operator==(const QuadHomography&, const QuadHomography&) = default;
};

}  // namespace tv::compositor
