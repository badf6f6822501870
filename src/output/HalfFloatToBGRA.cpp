#include "output/HalfFloatToBGRA.h"

#include "media/ParallelFor.h"
#include "media/PixelBuffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tv::output {

namespace {

float halfToFloat(std::uint16_t half)
{
    const std::uint32_t sign = (half >> 15) & 0x1u;
    const std::uint32_t exponent = (half >> 10) & 0x1Fu;
    const std::uint32_t mantissa = half & 0x3FFu;
    float magnitude = 0.0f;
    if (exponent == 0)
        magnitude = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        magnitude = mantissa == 0 ? INFINITY : NAN;
    else
        magnitude = std::ldexp(static_cast<float>(mantissa | 0x400u), static_cast<int>(exponent) - 25);
    return sign != 0 ? -magnitude : magnitude;
}

std::uint8_t toByte(float value)
{
    if (!(value > 0.0f))  // also NaN
        return 0;
    if (value >= 1.0f)
        return 255;
    return static_cast<std::uint8_t>(std::lround(value * 255.0f));
}

// Every half-float bit pattern's byte: 64 KiB, built once.
const std::array<std::uint8_t, 65536>& byteTable()
{
    static const std::array<std::uint8_t, 65536> table = [] {
        std::array<std::uint8_t, 65536> t{};
        for (std::uint32_t bits = 0; bits < t.size(); ++bits)
            t[bits] = toByte(halfToFloat(static_cast<std::uint16_t>(bits)));
        return t;
    }();
    return table;
}

// Rows per parallel task: large enough that handing out a band costs
// little against converting it (64 rows of 2160p is about 1 MiB in).
constexpr int kRowsPerBand = 64;

void convertRows(const media::PixelBuffer& source, media::PixelBuffer& destination, int firstRow, int endRow)
{
    const std::array<std::uint8_t, 65536>& table = byteTable();
    const int width = source.width();
    for (int y = firstRow; y < endRow; ++y) {
        const std::uint8_t* in = source.row(y);
        std::uint8_t* out = destination.row(y);
        for (int x = 0; x < width; ++x) {
            std::uint16_t rgba[4];
            std::memcpy(rgba, in + static_cast<std::ptrdiff_t>(x) * 8, sizeof rgba);
            std::uint8_t* pixel = out + static_cast<std::ptrdiff_t>(x) * 4;
            pixel[0] = table[rgba[2]];
            pixel[1] = table[rgba[1]];
            pixel[2] = table[rgba[0]];
            pixel[3] = table[rgba[3]];
        }
    }
}

}  // namespace

bool convertHalfFloatRGBAToBGRA8(const media::PixelBuffer& source, media::PixelBuffer& destination, QThreadPool* pool,
                                 int helpers)
{
    if (source.format() != media::PixelFormat::rgba16f || destination.format() != media::PixelFormat::bgra8
        || source.width() != destination.width() || source.height() != destination.height())
        return false;
    const int height = source.height();
    if (pool == nullptr || helpers <= 0) {
        convertRows(source, destination, 0, height);
    } else {
        (void)byteTable();  // built here, so helpers do not queue on its one-time set-up
        const int bands = (height + kRowsPerBand - 1) / kRowsPerBand;
        media::parallelFor(pool, helpers, bands, [&](int band) {
            const int first = band * kRowsPerBand;
            convertRows(source, destination, first, std::min(first + kRowsPerBand, height));
        });
    }
    destination.markModified();
    return true;
}

}  // namespace tv::output
