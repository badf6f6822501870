#pragma once
// Reads one pixel of a BGRA8 or RGBA16F pixel buffer as R, G, B, A on a
// 0-255 scale, for probing pictures in this suite's tests.

#include "media/PixelBuffer.h"

#include <QFloat16>

#include <cmath>
#include <cstring>
#include <ostream>

namespace tv::test {

struct Rgba {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;

    // Every channel within `tolerance` of the other's.
    [[nodiscard]] bool near(const Rgba& other, double tolerance) const
    {
        return std::abs(r - other.r) <= tolerance && std::abs(g - other.g) <= tolerance
               && std::abs(b - other.b) <= tolerance && std::abs(a - other.a) <= tolerance;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Rgba& p)
{
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

inline Rgba pixelAt(const media::PixelBuffer& buffer, int x, int y)
{
    const std::uint8_t* row = buffer.row(y);
    if (buffer.format() == media::PixelFormat::bgra8) {
        const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
        return {double(p[2]), double(p[1]), double(p[0]), double(p[3])};
    }
    qfloat16 h[4];
    std::memcpy(h, row + static_cast<std::size_t>(x) * 8, sizeof h);
    return {255.0 * float(h[0]), 255.0 * float(h[1]), 255.0 * float(h[2]), 255.0 * float(h[3])};
}

}  // namespace tv::test
