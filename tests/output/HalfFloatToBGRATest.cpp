/*
 * Tests converting half-float RGBA pixel buffers to 8-bit BGRA. Each channel is clamped to 0..1,
 * scaled to 255 and rounded, and red and blue swap places. A mismatched size or format makes the
 * conversion return false without touching the destination. Splitting the rows into bands on a
 * thread pool must give the same bytes as the serial path.
 */
#include "media/PixelBuffer.h"
#include "output/HalfFloatToBGRA.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <cstdint>
#include <cstring>

using namespace tv;

namespace {

// Writes four half floats in R, G, B, A order at column x of row y; the caller keeps x and y
// inside the buffer.
void setHalfPixel(media::PixelBuffer& buffer, int x, int y, std::uint16_t r, std::uint16_t g, std::uint16_t b,
                  std::uint16_t a)
{
    const std::uint16_t rgba[4] = {r, g, b, a};
    // Each rgba16f pixel takes 8 bytes, hence x * 8; row(y) supplies the row start, so no stride
    // is assumed.
    std::memcpy(buffer.row(y) + x * 8, rgba, sizeof rgba);
}

}  // namespace

TEST(HalfFloatToBGRA, ChannelsAreSwappedClampedAndRounded)
{
    struct Case {
        std::uint16_t half;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {0x0000, 0},   // 0
        {0x3C00, 255}, // 1
        {0x3800, 128}, // 0.5 -> 127.5 rounds up
        {0x4000, 255}, // 2 clamps
        {0xBC00, 0},   // -1 clamps
        {0x7C00, 255}, // +inf
        {0x7E00, 0},   // NaN
        {0x0001, 0},   // smallest subnormal
        {0x1C04, 1},   // about 0.0039, just above half a step
    };
    for (const Case& c : cases) {
        const auto source = media::PixelBuffer::create(3, 2, media::PixelFormat::rgba16f);
        const auto destination = media::PixelBuffer::create(3, 2, media::PixelFormat::bgra8);
        // Only pixel (2, 1) is written, away from the first row and column, so a row or column
        // offset error would read another pixel; green is 1 and alpha 0.5 in every case, and only
        // red varies.
        setHalfPixel(*source, 2, 1, c.half, 0x3C00, 0x0000, 0x3800);
        ASSERT_TRUE(output::convertHalfFloatRGBAToBGRA8(*source, *destination));
        // In BGRA order byte 0 is blue (written as 0) and byte 2 is red, which carries the case's
        // value.
        const std::uint8_t* pixel = destination->row(1) + 2 * 4;
        EXPECT_EQ(pixel[0], 0) << std::hex << c.half;
        EXPECT_EQ(pixel[1], 255);
        EXPECT_EQ(pixel[2], c.expected) << std::hex << c.half;
        // Alpha 0.5 gives 128, the same half-up rounding as a red of 0.5.
        EXPECT_EQ(pixel[3], 128);
    }
}

TEST(HalfFloatToBGRA, MismatchedBuffersAreLeftAlone)
{
    const auto source = media::PixelBuffer::create(4, 4, media::PixelFormat::rgba16f);
    const auto wrongSize = media::PixelBuffer::create(4, 3, media::PixelFormat::bgra8);
    const auto wrongFormat = media::PixelBuffer::create(4, 4, media::PixelFormat::rgba16f);
    // An unchanged generation afterwards shows that none of the failed calls wrote into this
    // buffer.
    const std::uint64_t generation = wrongSize->generation();
    EXPECT_FALSE(output::convertHalfFloatRGBAToBGRA8(*source, *wrongSize));
    EXPECT_FALSE(output::convertHalfFloatRGBAToBGRA8(*source, *wrongFormat));
    // A bgra8 buffer passed as the source fails too.
    EXPECT_FALSE(output::convertHalfFloatRGBAToBGRA8(*wrongSize, *wrongSize));
    EXPECT_EQ(wrongSize->generation(), generation);
}

TEST(HalfFloatToBGRA, BandsOnAPoolGiveTheSamePicture)
{
    // 130 rows: two full bands and a short one.
    const auto source = media::PixelBuffer::create(67, 130, media::PixelFormat::rgba16f);
    // Fills each channel from a fixed formula of x and y, so the picture can be reproduced and
    // varies across rows and columns.
    for (int y = 0; y < source->height(); ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(source->row(y));
        for (int x = 0; x < source->width() * 4; ++x)
            row[x] = static_cast<std::uint16_t>((x * 2654435761u + y * 40503u) >> 7);
    }
    const auto serial = media::PixelBuffer::create(67, 130, media::PixelFormat::bgra8);
    const auto banded = media::PixelBuffer::create(67, 130, media::PixelFormat::bgra8);
    ASSERT_TRUE(output::convertHalfFloatRGBAToBGRA8(*source, *serial));
    QThreadPool pool;
    // The pooled run with 3 passed must match the serial result byte for byte.
    ASSERT_TRUE(output::convertHalfFloatRGBAToBGRA8(*source, *banded, &pool, 3));
    for (int y = 0; y < serial->height(); ++y)
        ASSERT_EQ(std::memcmp(serial->row(y), banded->row(y), 67 * 4), 0) << "row " << y;
}
