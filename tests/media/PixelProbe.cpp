#include "PixelProbe.h"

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

QString fixturePath(const QString& relativePath)
{
    return QStringLiteral(TV_FIXTURE_DIR "/") + relativePath;
}

}  // namespace tv::test
