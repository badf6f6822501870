#include "DPXTestFile.h"
#include "media/DPXDecoder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>

using tv::media::DPXDecoder;
using tv::media::PixelBuffer;
using tv::test::DPXTestImage;
using tv::test::makeDPX;

namespace {

// The float-to-half conversion the unpacker used before it took Qt's
// qfloat16, kept here as the reference: round to nearest, ties to even,
// subnormals included (after F. Giesen's float_to_half_fast3_rtne).
std::uint16_t referenceFloatToHalf(float value)
{
    constexpr std::uint32_t kFloatInfinity = 255u << 23;
    constexpr std::uint32_t kHalfOverflow = (127u + 16u) << 23;
    constexpr std::uint32_t kSubnormalMagic = ((127u - 15u) + (23u - 10u) + 1u) << 23;
    std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t sign = bits & 0x80000000u;
    bits ^= sign;
    std::uint32_t half = 0;
    if (bits >= kHalfOverflow) {
        half = bits > kFloatInfinity ? 0x7E00u : 0x7C00u;
    } else if (bits < (113u << 23)) {
        const float shifted = std::bit_cast<float>(bits) + std::bit_cast<float>(kSubnormalMagic);
        half = std::bit_cast<std::uint32_t>(shifted) - kSubnormalMagic;
    } else {
        const std::uint32_t mantissaOdd = (bits >> 13) & 1u;
        bits += ((15u - 127u) << 23) + 0xFFFu;
        bits += mantissaOdd;
        half = bits >> 13;
    }
    return static_cast<std::uint16_t>(half | (sign >> 16));
}

// The half-float bits of component `c` of pixel (x, y) of an rgba16f buffer.
std::uint16_t halfBitsAt(const PixelBuffer& buffer, int x, int y, int c)
{
    std::uint16_t bits = 0;
    std::memcpy(&bits, buffer.row(y) + 8 * x + 2 * c, sizeof bits);
    return bits;
}

}  // namespace

// Every code value of every depth comes out of the half-float path as the
// same bits as the reference conversion gives for value x (1 / full scale).
TEST(DPXHalfConversion, EveryCodeValueMatchesTheReferenceBitForBit)
{
    struct Depth {
        int bits;
        int packing;
        int descriptor;  // with alpha where the depth reads it, so that every sample is a code value
        int components;  // samples per pixel that reach the output
    };
    const Depth depths[] = {{8, 0, 51, 4}, {10, 1, 50, 3}, {12, 1, 50, 3}, {16, 0, 51, 4}};
    constexpr std::uint32_t kWidth = 64;
    for (const Depth& depth : depths) {
        SCOPED_TRACE(testing::Message() << depth.bits << "-bit");
        const std::uint32_t codes = 1u << depth.bits;
        const std::uint32_t perRow = kWidth * std::uint32_t(depth.components);
        DPXTestImage image = DPXTestImage::flat(kWidth, (codes + perRow - 1) / perRow, {0, 0, 0, 0});
        image.bitsPerSample = depth.bits;
        image.packing = depth.packing;
        image.descriptor = depth.descriptor;
        for (std::uint32_t code = 0; code < codes; ++code)
            image.pixels[code / std::uint32_t(depth.components)][code % std::uint32_t(depth.components)] =
                static_cast<std::uint16_t>(code);

        auto decoded = DPXDecoder::decode(QByteArrayView(makeDPX(image)), DPXDecoder::TargetPixelFormat::rgba16Float);
        ASSERT_TRUE(decoded.ok()) << decoded.error().errorDescription().toStdString();
        const PixelBuffer& buffer = **decoded;
        const float scale = 1.0f / static_cast<float>(codes - 1u);
        int mismatches = 0;
        for (std::uint32_t code = 0; code < codes; ++code) {
            const std::uint32_t pixel = code / std::uint32_t(depth.components);
            const int x = static_cast<int>(pixel % kWidth);
            const int y = static_cast<int>(pixel / kWidth);
            const int c = static_cast<int>(code % std::uint32_t(depth.components));
            const std::uint16_t expected = referenceFloatToHalf(static_cast<float>(code) * scale);
            const std::uint16_t actual = halfBitsAt(buffer, x, y, c);
            if (actual != expected && ++mismatches <= 5)
                ADD_FAILURE() << "code " << code << ": 0x" << std::hex << actual << ", expected 0x" << expected;
        }
        EXPECT_EQ(mismatches, 0);
    }
}
