#include "compositor/QuadHomography.h"

#include <cmath>

namespace tv::compositor {

QuadHomography QuadHomography::fromCorners(QPointF topLeft, QPointF topRight, QPointF bottomLeft, QPointF bottomRight)
{
    const double x0 = topLeft.x(), y0 = topLeft.y();
    const double x1 = topRight.x(), y1 = topRight.y();
    const double x2 = bottomLeft.x(), y2 = bottomLeft.y();
    const double x3 = bottomRight.x(), y3 = bottomRight.y();
    const double sumX = x0 - x1 - x2 + x3;
    const double sumY = y0 - y1 - y2 + y3;
    QuadHomography m;
    if (std::abs(sumX) < kDegenerateTolerance && std::abs(sumY) < kDegenerateTolerance) {
        m.a = x1 - x0;
        m.d = y1 - y0;
        m.b = x2 - x0;
        m.e = y2 - y0;
        m.c = x0;
        m.f = y0;
        return m;
    }
    const double det = (x1 - x3) * (y2 - y3) - (x2 - x3) * (y1 - y3);
    // Also catches a NaN determinant: no map is better than a garbage one.
    if (!(std::abs(det) > kDegenerateTolerance))
        return QuadHomography{};
    m.g = (sumX * (y2 - y3) - (x2 - x3) * sumY) / det;
    m.h = ((x1 - x3) * sumY - sumX * (y1 - y3)) / det;
    m.a = x1 - x0 + m.g * x1;
    m.d = y1 - y0 + m.g * y1;
    m.b = x2 - x0 + m.h * x2;
    m.e = y2 - y0 + m.h * y2;
    m.c = x0;
    m.f = y0;
    return m;
}

QPointF QuadHomography::map(double s, double t) const
{
    const double w = divisor(s, t);
    return {(a * s + b * t + c) / w, (d * s + e * t + f) / w};
}

std::optional<QPointF> QuadHomography::inverseMap(QPointF point) const
{
    // The adjugate of the matrix [[a, b, c], [d, e, f], [g, h, 1]].
    const double x = point.x();
    const double y = point.y();
    const double m00 = e - f * h, m01 = c * h - b, m02 = b * f - c * e;
    const double m10 = f * g - d, m11 = a - c * g, m12 = c * d - a * f;
    const double m20 = d * h - e * g, m21 = b * g - a * h, m22 = a * e - b * d;
    const double sw = m00 * x + m01 * y + m02;
    const double tw = m10 * x + m11 * y + m12;
    const double w = m20 * x + m21 * y + m22;
    if (w == 0.0 || !std::isfinite(w))
        return std::nullopt;
    const double s = sw / w;
    const double t = tw / w;
    // The preimage must lie on the side of the horizon the quad is drawn on.
    if (!(divisor(s, t) > 0.0))
        return std::nullopt;
    return QPointF(s, t);
}

}  // namespace tv::compositor
