#include "media/HAPBlockDecoder.h"

#include "HapTestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tv::media {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kSentinel = 0xDEADBEEF;

// A width x height BGRA image filled with the sentinel, one padding word per
// row so that writes past the row end show.
struct Image {
    Image(int width, int height) : width(width), height(height), pixels(static_cast<std::size_t>((width + 1) * height), kSentinel) {}
    std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(pixels.data()); }
    std::size_t bytesPerRow() const { return static_cast<std::size_t>(width + 1) * 4; }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * (width + 1) + x)]; }
    int width;
    int height;
    std::vector<std::uint32_t> pixels;
};

std::uint32_t bgra(int r, int g, int b, int a)
{
    return static_cast<std::uint32_t>(b) | (static_cast<std::uint32_t>(g) << 8) | (static_cast<std::uint32_t>(r) << 16)
           | (static_cast<std::uint32_t>(a) << 24);
}

// BC4 / alpha block whose texel n takes palette index n % 8.
Bytes paletteWalkBlock(std::uint8_t a0, std::uint8_t a1)
{
    std::uint64_t indices = 0;
    for (int n = 0; n < 16; ++n)
        indices |= static_cast<std::uint64_t>(n % 8) << (3 * n);
    Bytes block = {a0, a1};
    for (int i = 0; i < 6; ++i)
        block.push_back(static_cast<std::uint8_t>(indices >> (8 * i)));
    return block;
}

Bytes colourBlock(std::uint16_t c0, std::uint16_t c1, std::uint32_t indices)
{
    return {static_cast<std::uint8_t>(c0), static_cast<std::uint8_t>(c0 >> 8), static_cast<std::uint8_t>(c1),
            static_cast<std::uint8_t>(c1 >> 8), static_cast<std::uint8_t>(indices),
            static_cast<std::uint8_t>(indices >> 8), static_cast<std::uint8_t>(indices >> 16),
            static_cast<std::uint8_t>(indices >> 24)};
}

// Texel n takes colour index n % 4.
constexpr std::uint32_t kIndicesCycling = 0b11100100'11100100'11100100'11100100;

TEST(HAPBlockDecoder, AlphaPaletteFollowsEndpointOrder)
{
    struct Case {
        std::uint8_t a0;
        std::uint8_t a1;
        std::array<int, 8> palette;
    };
    const Case cases[] = {
        {255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
        {100, 100, {100, 100, 100, 100, 100, 100, 0, 255}},
    };
    for (const Case& c : cases) {
        const Bytes block = paletteWalkBlock(c.a0, c.a1);
        Image image(4, 4);
        HAPBlockDecoder::decodeBC4Alpha(block.data(), block.size(), image.data(), 4, 4, image.bytesPerRow());
        for (int n = 0; n < 16; ++n) {
            const int v = c.palette[static_cast<std::size_t>(n % 8)];
            EXPECT_EQ(image.at(n % 4, n / 4), bgra(v, v, v, v)) << "a0 " << int(c.a0) << " texel " << n;
        }
    }
}

TEST(HAPBlockDecoder, DXT1PicksPaletteByEndpointOrder)
{
    // Pure red 0xF800 and pure blue 0x001F expand to 255.
    struct Case {
        std::uint16_t c0;
        std::uint16_t c1;
        std::array<std::uint32_t, 4> palette;
    };
    const Case cases[] = {
        {0xF800, 0x001F, {bgra(255, 0, 0, 255), bgra(0, 0, 255, 255), bgra(170, 0, 85, 255), bgra(85, 0, 170, 255)}},
        {0x001F, 0xF800, {bgra(0, 0, 255, 255), bgra(255, 0, 0, 255), bgra(127, 0, 127, 255), bgra(0, 0, 0, 255)}},
        // Equal endpoints use the three-colour palette; entry 3 is opaque black.
        {0x8410, 0x8410, {bgra(132, 130, 132, 255), bgra(132, 130, 132, 255), bgra(132, 130, 132, 255), bgra(0, 0, 0, 255)}},
    };
    for (const Case& c : cases) {
        const Bytes block = colourBlock(c.c0, c.c1, kIndicesCycling);
        Image image(4, 4);
        HAPBlockDecoder::decodeDXT1(block.data(), block.size(), image.data(), 4, 4, image.bytesPerRow());
        for (int n = 0; n < 16; ++n)
            EXPECT_EQ(image.at(n % 4, n / 4), c.palette[static_cast<std::size_t>(n % 4)]) << std::hex << c.c0 << " texel " << n;
    }
}

TEST(HAPBlockDecoder, DXT5UsesFourColoursWhateverTheEndpointOrder)
{
    Bytes block = paletteWalkBlock(255, 0);
    const Bytes colour = colourBlock(0x001F, 0xF800, kIndicesCycling);
    block.insert(block.end(), colour.begin(), colour.end());
    Image image(4, 4);
    HAPBlockDecoder::decodeDXT5(block.data(), block.size(), image.data(), 4, 4, image.bytesPerRow());
    const std::array<std::uint32_t, 4> rgb = {bgra(0, 0, 255, 0), bgra(255, 0, 0, 0), bgra(85, 0, 170, 0), bgra(170, 0, 85, 0)};
    const std::array<int, 8> alphas = {255, 0, 219, 182, 146, 109, 73, 36};
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(image.at(n % 4, n / 4), rgb[static_cast<std::size_t>(n % 4)] | (static_cast<std::uint32_t>(alphas[static_cast<std::size_t>(n % 8)]) << 24)) << n;
}

// The conversion written out as stated for HAP Q: double arithmetic per
// texel, clamp, truncate.
std::uint32_t referenceYCoCg(int y, int r, int g, int b, int a)
{
    const double scale = b / 8.0 + 1.0;
    const double co = (r - 128) / scale;
    const double cg = (g - 128) / scale;
    auto channel = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0)); };
    return bgra(channel(y + co - cg), channel(y + cg), channel(y - co - cg), a);
}

TEST(HAPBlockDecoder, ScaledYCoCgMatchesTheConversionAndClamps)
{
    struct Case {
        std::uint8_t y0, y1;
        std::uint16_t c0, c1;
    };
    const Case cases[] = {
        {255, 0, 0x8410, 0x7BEF},    // near-neutral chroma: greys around Y
        {255, 250, 0xFFE0, 0x0000},  // strong Co and Cg, bright Y: clamps at 255
        {5, 0, 0xF81F, 0x07E0},      // dark Y with strong chroma: clamps at 0
        {128, 64, 0x1234, 0xABCD},
    };
    for (const Case& c : cases) {
        Bytes block = paletteWalkBlock(c.y0, c.y1);
        const Bytes colour = colourBlock(c.c0, c.c1, kIndicesCycling);
        block.insert(block.end(), colour.begin(), colour.end());
        Image image(4, 4);
        HAPBlockDecoder::decodeYCoCgDXT5(block.data(), block.size(), image.data(), 4, 4, image.bytesPerRow(), nullptr);

        // Palettes by the published rules, for the reference.
        auto e5 = [](int v) { return (v * 527 + 23) >> 6; };
        auto e6 = [](int v) { return (v * 259 + 33) >> 6; };
        const int r0 = e5(c.c0 >> 11), g0 = e6((c.c0 >> 5) & 63), b0 = e5(c.c0 & 31);
        const int r1 = e5(c.c1 >> 11), g1 = e6((c.c1 >> 5) & 63), b1 = e5(c.c1 & 31);
        const int rs[4] = {r0, r1, (2 * r0 + r1 + 1) / 3, (r0 + 2 * r1 + 1) / 3};
        const int gs[4] = {g0, g1, (2 * g0 + g1 + 1) / 3, (g0 + 2 * g1 + 1) / 3};
        const int bs[4] = {b0, b1, (2 * b0 + b1 + 1) / 3, (b0 + 2 * b1 + 1) / 3};
        int ys[8] = {c.y0, c.y1};
        for (int k = 1; k <= 6; ++k)
            ys[k + 1] = c.y0 > c.y1 ? ((7 - k) * c.y0 + k * c.y1 + 3) / 7 : 0;
        if (c.y0 <= c.y1) {
            for (int k = 1; k <= 4; ++k)
                ys[k + 1] = ((5 - k) * c.y0 + k * c.y1 + 2) / 5;
            ys[6] = 0;
            ys[7] = 255;
        }
        for (int n = 0; n < 16; ++n)
            EXPECT_EQ(image.at(n % 4, n / 4), referenceYCoCg(ys[n % 8], rs[n % 4], gs[n % 4], bs[n % 4], 255)) << n;
    }
}

// Every 5:6:5 colour as the first endpoint, beside random second endpoints,
// lumas and indices: all 32 scales and the interpolated entries between them.
// The decoder works in whole numbers; its bytes must be the defining
// formula's in doubles, also where that formula's rounding lands just below a
// whole number. Every path the processor runs decodes the same blocks, into a
// whole image and into one whose last block row and column hang over its
// edges.
TEST(HAPBlockDecoder, ScaledYCoCgGivesTheFormulasBytesForEveryScale)
{
    constexpr int kBlocksAcross = 256;  // 65,536 blocks
    constexpr std::size_t kBlocks = std::size_t(kBlocksAcross) * kBlocksAcross;
    Bytes blocks = test::hap::randomBytes(kBlocks * 16, 7);
    const Bytes alphas = test::hap::randomBytes(kBlocks * 8, 11);
    for (std::size_t i = 0; i < kBlocks; ++i) {
        blocks[16 * i + 8] = static_cast<std::uint8_t>(i);
        blocks[16 * i + 9] = static_cast<std::uint8_t>(i >> 8);
    }
    using Path = HAPBlockDecoder::YCoCgPath;
    ASSERT_TRUE(HAPBlockDecoder::runs(Path::portable));
    for (const int side : {kBlocksAcross * 4, kBlocksAcross * 4 - 3}) {
        for (const std::uint8_t* alpha : {static_cast<const std::uint8_t*>(nullptr), alphas.data()}) {
            const Bytes expected = test::hap::referenceYCoCgDecode(blocks.data(), alpha, side, side);
            for (const Path path : {Path::portable, Path::ssse3}) {
                if (!HAPBlockDecoder::runs(path))
                    continue;
                Image image(side, side);
                HAPBlockDecoder::decodeYCoCgBlockRows(path, blocks.data(), blocks.size(), alpha,
                                                      {image.data(), side, side, image.bytesPerRow()}, 0,
                                                      kBlocksAcross);
                int differing = 0;
                for (int y = 0; y < side; ++y) {
                    for (int x = 0; x < side; ++x) {
                        std::uint32_t want = 0;
                        std::memcpy(&want, expected.data() + (std::size_t(y) * side + x) * 4, 4);
                        if (image.at(x, y) != want && ++differing <= 5)
                            ADD_FAILURE() << "path " << int(path) << ", texel " << x << "," << y << ": " << std::hex
                                          << image.at(x, y) << " against " << want;
                    }
                    ASSERT_EQ(image.at(side, y), kSentinel) << "padding of row " << y;
                }
                EXPECT_EQ(differing, 0) << "path " << int(path) << ", side " << side
                                        << (alpha != nullptr ? ", with alpha" : ", opaque");
            }
        }
    }
}

// Each path stops at the first block the data does not hold and leaves the
// rest of the image as it was.
TEST(HAPBlockDecoder, EveryScaledYCoCgPathStopsAtTheFirstBlockTheDataDoesNotHold)
{
    // 16 x 4 pixels = 4 blocks; 3.5 blocks of data decode three.
    Bytes data = test::hap::randomBytes(4 * 16, 5);
    data.resize(56);
    for (const auto path : {HAPBlockDecoder::YCoCgPath::portable, HAPBlockDecoder::YCoCgPath::ssse3}) {
        if (!HAPBlockDecoder::runs(path))
            continue;
        Image image(16, 4);
        HAPBlockDecoder::decodeYCoCgBlockRows(path, data.data(), data.size(), nullptr,
                                              {image.data(), 16, 4, image.bytesPerRow()}, 0, 1);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(image.at(x, y) == kSentinel, x >= 12) << "path " << int(path) << " at " << x << "," << y;
    }
}

TEST(HAPBlockDecoder, ScaledYCoCgTakesAlphaFromSeparateBC4Blocks)
{
    Bytes block = paletteWalkBlock(200, 10);
    const Bytes colour = colourBlock(0x8410, 0x8410, 0);
    block.insert(block.end(), colour.begin(), colour.end());
    const Bytes alpha = paletteWalkBlock(0, 255);
    Image image(4, 4);
    HAPBlockDecoder::decodeYCoCgDXT5(block.data(), block.size(), image.data(), 4, 4, image.bytesPerRow(), alpha.data());
    const std::array<int, 8> alphas = {0, 255, 51, 102, 153, 204, 0, 255};
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(image.at(n % 4, n / 4) >> 24, static_cast<std::uint32_t>(alphas[static_cast<std::size_t>(n % 8)]));
}

TEST(HAPBlockDecoder, WritesOnlyPixelsInsideTheImage)
{
    struct Case {
        int width;
        int height;
    };
    for (const Case c : {Case{1, 1}, Case{5, 5}, Case{4, 4}, Case{7, 3}}) {
        const int blocks = ((c.width + 3) / 4) * ((c.height + 3) / 4);
        Bytes data;
        for (int k = 0; k < blocks; ++k) {
            const Bytes block = colourBlock(0xFFFF, 0xFFFF, 0);
            data.insert(data.end(), block.begin(), block.end());
        }
        Image image(c.width, c.height);
        HAPBlockDecoder::decodeDXT1(data.data(), data.size(), image.data(), c.width, c.height, image.bytesPerRow());
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(image.at(x, y), 0xFFFFFFFFu) << c.width << "x" << c.height << " at " << x << "," << y;
            ASSERT_EQ(image.at(c.width, y), kSentinel) << "padding of row " << y;
        }
    }
}

TEST(HAPBlockDecoder, StopsAtTheFirstBlockTheDataDoesNotHold)
{
    // 16 x 4 pixels = 4 blocks; 3.5 blocks of data decode three.
    Bytes data;
    for (int k = 0; k < 4; ++k) {
        const Bytes block = colourBlock(0xFFFF, 0xFFFF, 0);
        data.insert(data.end(), block.begin(), block.end());
    }
    data.resize(28);
    Image image(16, 4);
    HAPBlockDecoder::decodeDXT1(data.data(), data.size(), image.data(), 16, 4, image.bytesPerRow());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(image.at(x, y), x < 12 ? 0xFFFFFFFFu : kSentinel) << x << "," << y;

    Image untouched(4, 4);
    HAPBlockDecoder::decodeDXT1(data.data(), data.size(), untouched.data(), 4, 0, untouched.bytesPerRow());
    EXPECT_EQ(untouched.at(0, 0), kSentinel);
}

// --- BC7 -------------------------------------------------------------------

// Writes BC7 fields least significant bit first.
class BitWriter {
public:
    void put(std::uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i, ++position_)
            if ((value >> i) & 1)
                block_[static_cast<std::size_t>(position_ / 8)] |= static_cast<std::uint8_t>(1 << (position_ % 8));
    }
    int position() const { return position_; }
    std::array<std::uint8_t, 16> block() const { return block_; }

private:
    std::array<std::uint8_t, 16> block_{};
    int position_ = 0;
};

int interpolate(int e0, int e1, int weight)
{
    return ((64 - weight) * e0 + weight * e1 + 32) >> 6;
}

constexpr int kWeights2[4] = {0, 21, 43, 64};
constexpr int kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr int kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

std::array<std::uint32_t, 16> decodeBC7(const BitWriter& writer)
{
    EXPECT_EQ(writer.position(), 128);
    std::array<std::uint32_t, 16> texels{};
    const auto block = writer.block();
    HAPBlockDecoder::decodeBC7Block(block.data(), texels);
    return texels;
}

TEST(HAPBlockDecoderBC7, ZeroBlockIsTransparentBlack)
{
    const std::array<std::uint8_t, 16> zero{};
    std::array<std::uint32_t, 16> texels;
    texels.fill(kSentinel);
    HAPBlockDecoder::decodeBC7Block(zero.data(), texels);
    for (std::uint32_t texel : texels)
        EXPECT_EQ(texel, 0u);
}

TEST(HAPBlockDecoderBC7, Mode6SingleSubsetWithEndpointPBits)
{
    BitWriter w;
    w.put(1 << 6, 7);
    // 7-bit endpoints R0 R1 G0 G1 B0 B1 A0 A1, then P0 P1: with the P-bit
    // each becomes an 8-bit value (v << 1 | p).
    const int e0[4] = {10, 20, 30, 40};   // with P0 = 0: 20, 40, 60, 80
    const int e1[4] = {127, 100, 64, 90}; // with P1 = 1: 255, 201, 129, 181
    for (int channel = 0; channel < 4; ++channel) {
        w.put(static_cast<std::uint32_t>(e0[channel]), 7);
        w.put(static_cast<std::uint32_t>(e1[channel]), 7);
    }
    w.put(0, 1);
    w.put(1, 1);
    for (int n = 0; n < 16; ++n)
        w.put(static_cast<std::uint32_t>(n == 0 ? 0 : n), n == 0 ? 3 : 4);
    const auto texels = decodeBC7(w);
    const int lo[4] = {20, 40, 60, 80};
    const int hi[4] = {255, 201, 129, 181};
    for (int n = 0; n < 16; ++n) {
        const int weight = kWeights4[n];
        EXPECT_EQ(texels[static_cast<std::size_t>(n)],
                  bgra(interpolate(lo[0], hi[0], weight), interpolate(lo[1], hi[1], weight),
                       interpolate(lo[2], hi[2], weight), interpolate(lo[3], hi[3], weight)))
            << n;
    }
}

TEST(HAPBlockDecoderBC7, Mode5RotationSwapsAlphaWithRed)
{
    BitWriter w;
    w.put(1 << 5, 6);
    w.put(1, 2);  // rotation 1: alpha <-> red
    const int colour0[3] = {0, 64, 127};  // 7-bit, widened: v << 1 | v >> 6
    const int colour1[3] = {127, 0, 1};
    for (int channel = 0; channel < 3; ++channel) {
        w.put(static_cast<std::uint32_t>(colour0[channel]), 7);
        w.put(static_cast<std::uint32_t>(colour1[channel]), 7);
    }
    w.put(16, 8);
    w.put(240, 8);
    for (int n = 0; n < 16; ++n)
        w.put(static_cast<std::uint32_t>(n % 2), n == 0 ? 1 : 2);  // colour indices
    for (int n = 0; n < 16; ++n)
        w.put(static_cast<std::uint32_t>(n == 0 ? 1 : 3), n == 0 ? 1 : 2);  // alpha indices
    const auto texels = decodeBC7(w);
    auto widen7 = [](int v) { return (v << 1) | (v >> 6); };
    for (int n = 0; n < 16; ++n) {
        const int cw = kWeights2[n % 2];
        const int aw = kWeights2[n == 0 ? 1 : 3];
        const int r = interpolate(widen7(colour0[0]), widen7(colour1[0]), cw);
        const int g = interpolate(widen7(colour0[1]), widen7(colour1[1]), cw);
        const int b = interpolate(widen7(colour0[2]), widen7(colour1[2]), cw);
        const int a = interpolate(16, 240, aw);
        EXPECT_EQ(texels[static_cast<std::size_t>(n)], bgra(a, g, b, r)) << n;
    }
}

TEST(HAPBlockDecoderBC7, Mode4IndexSelectionSwapsIndexSets)
{
    for (int selection = 0; selection < 2; ++selection) {
        BitWriter w;
        w.put(1 << 4, 5);
        w.put(0, 2);  // no rotation
        w.put(static_cast<std::uint32_t>(selection), 1);
        const int c0[3] = {0, 31, 8};  // 5-bit, widened v << 3 | v >> 2
        const int c1[3] = {31, 0, 24};
        for (int channel = 0; channel < 3; ++channel) {
            w.put(static_cast<std::uint32_t>(c0[channel]), 5);
            w.put(static_cast<std::uint32_t>(c1[channel]), 5);
        }
        w.put(0, 6);   // alpha 6-bit, widened v << 2 | v >> 4
        w.put(63, 6);
        for (int n = 0; n < 16; ++n)
            w.put(static_cast<std::uint32_t>(n % 2), n == 0 ? 1 : 2);  // 2-bit primary
        for (int n = 0; n < 16; ++n)
            w.put(static_cast<std::uint32_t>(n % 4), n == 0 ? 2 : 3);  // 3-bit secondary
        const auto texels = decodeBC7(w);
        auto widen5 = [](int v) { return (v << 3) | (v >> 2); };
        for (int n = 0; n < 16; ++n) {
            const int primary = kWeights2[n % 2];
            const int secondary = kWeights3[n % 4];
            const int cw = selection == 0 ? primary : secondary;
            const int aw = selection == 0 ? secondary : primary;
            EXPECT_EQ(texels[static_cast<std::size_t>(n)],
                      bgra(interpolate(widen5(c0[0]), widen5(c1[0]), cw), interpolate(widen5(c0[1]), widen5(c1[1]), cw),
                           interpolate(widen5(c0[2]), widen5(c1[2]), cw), interpolate(0, 255, aw)))
                << "selection " << selection << " texel " << n;
        }
    }
}

// Mode 1, partition 13 (top half subset 0, bottom half subset 1), shared
// P-bits; the second subset's anchor is texel 15.
TEST(HAPBlockDecoderBC7, Mode1TwoSubsetsWithSharedPBits)
{
    BitWriter w;
    w.put(1 << 1, 2);
    w.put(13, 6);
    // 6-bit endpoints per channel: subset 0 (e0, e1), subset 1 (e2, e3).
    const int ends[4][3] = {{0, 0, 0}, {63, 63, 63}, {63, 0, 0}, {0, 0, 63}};
    for (int channel = 0; channel < 3; ++channel)
        for (const auto& end : ends)
            w.put(static_cast<std::uint32_t>(end[channel]), 6);
    w.put(1, 1);  // shared P-bit of subset 0
    w.put(0, 1);  // shared P-bit of subset 1
    for (int n = 0; n < 16; ++n) {
        const bool anchor = n == 0 || n == 15;
        w.put(static_cast<std::uint32_t>(n % 4), anchor ? 2 : 3);
    }
    const auto texels = decodeBC7(w);
    auto widen7 = [](int v) { return (v << 1) | (v >> 6); };
    for (int n = 0; n < 16; ++n) {
        const int subset = n < 8 ? 0 : 1;
        const int p = subset == 0 ? 1 : 0;
        int rgb[3];
        for (int channel = 0; channel < 3; ++channel) {
            const int a = widen7((ends[2 * subset][channel] << 1) | p);
            const int b = widen7((ends[2 * subset + 1][channel] << 1) | p);
            rgb[channel] = interpolate(a, b, kWeights3[n % 4]);
        }
        EXPECT_EQ(texels[static_cast<std::size_t>(n)], bgra(rgb[0], rgb[1], rgb[2], 255)) << n;
    }
}

// Mode 0, partition 0 of the three-subset table
// (0 0 1 1 / 0 0 1 1 / 0 2 2 1 / 2 2 2 2): anchors at texels 0, 3 and 15.
TEST(HAPBlockDecoderBC7, Mode0ThreeSubsetsWithAnchors)
{
    BitWriter w;
    w.put(1, 1);
    w.put(0, 4);
    const int ends[6][3] = {{0, 0, 0}, {15, 15, 15}, {15, 0, 0}, {0, 15, 0}, {0, 0, 15}, {8, 8, 8}};
    for (int channel = 0; channel < 3; ++channel)
        for (const auto& end : ends)
            w.put(static_cast<std::uint32_t>(end[channel]), 4);
    const int pbits[6] = {0, 1, 1, 0, 1, 1};
    for (int p : pbits)
        w.put(static_cast<std::uint32_t>(p), 1);
    const int subsets[16] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2};
    for (int n = 0; n < 16; ++n) {
        const bool anchor = n == 0 || n == 3 || n == 15;
        w.put(static_cast<std::uint32_t>(anchor ? 3 : 7 - n % 8), anchor ? 2 : 3);
    }
    const auto texels = decodeBC7(w);
    auto widen5 = [](int v) { return (v << 3) | (v >> 2); };
    for (int n = 0; n < 16; ++n) {
        const bool anchor = n == 0 || n == 3 || n == 15;
        const int index = anchor ? 3 : 7 - n % 8;
        const int s = subsets[n];
        int rgb[3];
        for (int channel = 0; channel < 3; ++channel) {
            const int a = widen5((ends[2 * s][channel] << 1) | pbits[2 * s]);
            const int b = widen5((ends[2 * s + 1][channel] << 1) | pbits[2 * s + 1]);
            rgb[channel] = interpolate(a, b, kWeights3[index]);
        }
        EXPECT_EQ(texels[static_cast<std::size_t>(n)], bgra(rgb[0], rgb[1], rgb[2], 255)) << n;
    }
}

// Mode 7: two subsets with alpha, endpoint P-bits, 2-bit indices; partition 0
// (columns 0-1 subset 0, columns 2-3 subset 1), second anchor texel 15.
TEST(HAPBlockDecoderBC7, Mode7TwoSubsetsWithAlpha)
{
    BitWriter w;
    w.put(1 << 7, 8);
    w.put(0, 6);
    const int ends[4][4] = {{0, 0, 0, 31}, {31, 31, 31, 0}, {31, 0, 31, 16}, {0, 31, 0, 8}};
    for (int channel = 0; channel < 4; ++channel)
        for (const auto& end : ends)
            w.put(static_cast<std::uint32_t>(end[channel]), 5);
    const int pbits[4] = {1, 0, 0, 1};
    for (int p : pbits)
        w.put(static_cast<std::uint32_t>(p), 1);
    for (int n = 0; n < 16; ++n) {
        const bool anchor = n == 0 || n == 15;
        w.put(static_cast<std::uint32_t>(anchor ? 1 : n % 4), anchor ? 1 : 2);
    }
    const auto texels = decodeBC7(w);
    auto widen6 = [](int v) { return (v << 2) | (v >> 4); };
    for (int n = 0; n < 16; ++n) {
        const bool anchor = n == 0 || n == 15;
        const int weight = kWeights2[anchor ? 1 : n % 4];
        const int s = (n % 4) < 2 ? 0 : 1;
        int rgba[4];
        for (int channel = 0; channel < 4; ++channel) {
            const int a = widen6((ends[2 * s][channel] << 1) | pbits[2 * s]);
            const int b = widen6((ends[2 * s + 1][channel] << 1) | pbits[2 * s + 1]);
            rgba[channel] = interpolate(a, b, weight);
        }
        EXPECT_EQ(texels[static_cast<std::size_t>(n)], bgra(rgba[0], rgba[1], rgba[2], rgba[3])) << n;
    }
}

// Modes 2 and 3 round out the table: 2 has three subsets of 5-bit colour
// without P-bits, 3 two subsets of 7-bit colour with endpoint P-bits.
TEST(HAPBlockDecoderBC7, Modes2And3)
{
    {
        BitWriter w;
        w.put(1 << 2, 3);
        w.put(0, 6);  // partition 0: anchors 0, 3, 15
        for (int channel = 0; channel < 3; ++channel)
            for (int e = 0; e < 6; ++e)
                w.put(static_cast<std::uint32_t>(e * 6), 5);
        for (int n = 0; n < 16; ++n) {
            const bool anchor = n == 0 || n == 3 || n == 15;
            w.put(static_cast<std::uint32_t>(anchor ? 1 : 2), anchor ? 1 : 2);
        }
        const auto texels = decodeBC7(w);
        const int subsets[16] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2};
        auto widen5 = [](int v) { return (v << 3) | (v >> 2); };
        for (int n = 0; n < 16; ++n) {
            const bool anchor = n == 0 || n == 3 || n == 15;
            const int s = subsets[n];
            const int v = interpolate(widen5(2 * s * 6), widen5((2 * s + 1) * 6), kWeights2[anchor ? 1 : 2]);
            EXPECT_EQ(texels[static_cast<std::size_t>(n)], bgra(v, v, v, 255)) << "mode 2 texel " << n;
        }
    }
    {
        BitWriter w;
        w.put(1 << 3, 4);
        w.put(13, 6);  // top half subset 0, bottom half subset 1; anchors 0 and 15
        for (int channel = 0; channel < 3; ++channel)
            for (int e = 0; e < 4; ++e)
                w.put(static_cast<std::uint32_t>(e * 40 + channel), 7);
        const int pbits[4] = {1, 0, 1, 1};
        for (int p : pbits)
            w.put(static_cast<std::uint32_t>(p), 1);
        for (int n = 0; n < 16; ++n) {
            const bool anchor = n == 0 || n == 15;
            w.put(static_cast<std::uint32_t>(anchor ? 0 : 3), anchor ? 1 : 2);
        }
        const auto texels = decodeBC7(w);
        for (int n = 0; n < 16; ++n) {
            const bool anchor = n == 0 || n == 15;
            const int s = n < 8 ? 0 : 1;
            int rgb[3];
            for (int channel = 0; channel < 3; ++channel) {
                const int a = ((2 * s) * 40 + channel) << 1 | pbits[2 * s];
                const int b = ((2 * s + 1) * 40 + channel) << 1 | pbits[2 * s + 1];
                rgb[channel] = interpolate(a, b, kWeights2[anchor ? 0 : 3]);
            }
            EXPECT_EQ(texels[static_cast<std::size_t>(n)], bgra(rgb[0], rgb[1], rgb[2], 255)) << "mode 3 texel " << n;
        }
    }
}

TEST(HAPBlockDecoderBC7, WholeImageWalksBlocksInOrder)
{
    // 8 x 4 pixels: a mode 6 block of solid white, then a zero block.
    BitWriter w;
    w.put(1 << 6, 7);
    for (int i = 0; i < 8; ++i)
        w.put(127, 7);
    w.put(1, 1);
    w.put(1, 1);
    w.put(0, 3);
    for (int n = 1; n < 16; ++n)
        w.put(0, 4);
    const auto block = w.block();
    Bytes data(block.begin(), block.end());
    data.resize(32, 0);
    Image image(8, 4);
    HAPBlockDecoder::decodeBC7(data.data(), data.size(), image.data(), 8, 4, image.bytesPerRow());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(image.at(x, y), x < 4 ? 0xFFFFFFFFu : 0u) << x << "," << y;
}

}  // namespace
}  // namespace tv::media
