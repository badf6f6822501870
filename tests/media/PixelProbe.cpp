#include "PixelProbe.h"

#include "support/TestSupport.h"

#include <QFloat16>

#include <cstring>

namespace tv::test {

ProbedPixel probePixel(const media::PixelBuffer& buffer, int x, int y)
{
    const std::uint8_t* row = buffer.row(y);
    if (buffer.format() == media::PixelFormat::bgra8) {
        const std::uint8_t* p = row + 4 * x;
        return {double(p[2]), double(p[1]), double(p[0]), double(p[3])};
    }
    std::array<qfloat16, 4> half{};
    std::memcpy(half.data(), row + 8 * x, sizeof(half));
    return {255.0 * float(half[0]), 255.0 * float(half[1]), 255.0 * float(half[2]), 255.0 * float(half[3])};
}

std::array<float, 4> halfAt(const media::PixelBuffer& buffer, int x, int y)
{
    std::array<qfloat16, 4> h;
    std::memcpy(h.data(), buffer.row(y) + 8 * x, sizeof h);
    return {float(h[0]), float(h[1]), float(h[2]), float(h[3])};
}

QString fixturePath(const QString& relativePath)
{
    return tv::test::fixtureFolder() + QStringLiteral("/") + relativePath;
}

}  // namespace tv::test
