/*
 * Checks DPXDecoder against DPX files that makeDPX builds in memory from DPXTestImage
 * descriptions, covering header parsing, where the pixels start, unpacking to bgra8 and rgba16f,
 * and every refusal code. The anonymous-namespace helpers read one 8-bit pixel (bgraAt), test
 * half-float rounding (isNearestHalf), set a test image's depth, packing, descriptor and byte
 * order in one call (layout), and wrap decode with a success or failure expectation. Expected
 * 8-bit values come from ditheredTo8Bits at each pixel's position. Expected half values are the
 * sample times a single-precision reciprocal of full scale, rounded once to half. Later tests go
 * through the file system, a concurrently truncating shell process, ffmpeg fixture files and a
 * PixelBufferPool.
 */
#include "DPXTestFile.h"
#include "PixelProbe.h"
#include "media/DPXDecoder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFloat16>
#include <QProcess>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

using tv::media::DPXDecoder;
using tv::media::DPXError;
using tv::media::PixelBuffer;
using tv::media::PixelFormat;
using tv::test::DPXTestImage;
using tv::test::halfAt;
using tv::test::ditheredTo8Bits;
using tv::test::makeDPX;
using Target = DPXDecoder::TargetPixelFormat;
using Code = DPXError::Code;

namespace {

// B, G, R, A bytes of one pixel of a bgra8 buffer.
std::array<int, 4> bgraAt(const PixelBuffer& buffer, int x, int y)
{
    // Each bgra8 pixel takes 4 bytes, so pixel x starts 4 * x bytes into the row that row(y)
    // returns; the stride between rows is left to the buffer.
    const std::uint8_t* p = buffer.row(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// Whether `actual` is `exact` rounded to the nearest half float.
bool isNearestHalf(float actual, double exact)
{
    // A half float has 11 significant bits. Below the smallest normal, 2^-14, its spacing is a
    // constant 2^-24. Above it, frexp gives exact in [2^(e-1), 2^e), where the spacing is
    // 2^(e-1-10) = 2^(e-11). Example: 700/1023 ≈ 0.684 gives e = 0, a spacing of 2^-11 and a
    // tolerance of 2^-12. The 1e-12 slack absorbs the double rounding of `exact` itself.
    double ulp = std::ldexp(1.0, -24);  // subnormal spacing
    if (exact >= std::ldexp(1.0, -14)) {
        int exponent = 0;
        std::frexp(exact, &exponent);    // exact = m * 2^exponent, m in [0.5, 1)
        ulp = std::ldexp(1.0, exponent - 11);
    }
    return std::abs(double(actual) - exact) <= ulp / 2 + 1e-12;
}

// Takes the image by value and returns the changed copy, so a ramp or flat image can be given its
// layout in a single expression.
DPXTestImage layout(DPXTestImage image, int bits, int packing, int descriptor, bool little)
{
    image.bitsPerSample = bits;
    image.packing = packing;
    image.descriptor = descriptor;
    image.littleEndian = little;
    return image;
}

// GoogleTest evaluates the streamed description only when the expectation fails, so error() is
// never asked of a successful result. A failure returns null, which callers stop on with
// ASSERT_TRUE.
std::shared_ptr<PixelBuffer> decodeDPXOk(const QByteArray& file, Target target)
{
    auto result = DPXDecoder::decode(QByteArrayView(file), target);
    EXPECT_TRUE(result.ok()) << result.error().errorDescription().toStdString();
    return result.ok() ? *result : nullptr;
}

// An unexpected success returns a default DPXError, so the caller's code comparison fails rather
// than reading an error that is not there.
DPXError decodeDPXError(const QByteArray& file, Target target = Target::autoFormat)
{
    auto result = DPXDecoder::decode(QByteArrayView(file), target);
    EXPECT_FALSE(result.ok());
    return result.ok() ? DPXError{} : result.error();
}

}  // namespace

// Every depth, packing, descriptor and byte order decodes every sample of a
// ramp exactly, to both targets.
TEST(DPXDecoder, DecodesEveryLayoutToBothTargets)
{
    // Only 10 and 12 bits are tried with packings 1 and 2; 8 and 16 bits use packing 0 alone.
    struct Layout {
        int bits;
        int packing;
    };
    const Layout layouts[] = {{8, 0}, {10, 0}, {10, 1}, {10, 2}, {12, 0}, {12, 1}, {12, 2}, {16, 0}};
    constexpr std::uint32_t kWidth = 13;  // odd, and not a multiple of the dither period
    constexpr std::uint32_t kHeight = 11;
    // Eight layouts, three descriptors and two byte orders give 48 files. Each is decoded to both
    // targets.
    for (const Layout& l : layouts) {
        for (const int descriptor : {50, 51, 52}) {
            for (const bool little : {false, true}) {
                SCOPED_TRACE(testing::Message() << l.bits << "-bit packing " << l.packing << " descriptor "
                                                << descriptor << (little ? " LE" : " BE"));
                const DPXTestImage image = layout(DPXTestImage::ramp(kWidth, kHeight, l.bits), l.bits, l.packing,
                                                  descriptor, little);
                const QByteArray file = makeDPX(image);
                // Alpha is decoded only from 8- and 16-bit files with descriptor 51 or 52. In
                // every other case the expectation is opaque: 255 in bgra8, 1.0 in half.
                const bool alphaRead = descriptor != 50 && (l.bits == 8 || l.bits == 16);
                // Full-scale reciprocal and product in single precision, as specified
                // for the half-float path, then one rounding to half.
                const float scale = 1.0f / float((1 << l.bits) - 1);
                // Example at 10 bits: v = 512 gives float(512) * float(1/1023) ≈ 0.5005, and the
                // decoded half must be the nearest half to that.
                const auto exact = [scale](std::uint16_t v) { return double(float(v) * scale); };

                auto bgra = decodeDPXOk(file, Target::bgra8);
                auto half = decodeDPXOk(file, Target::rgba16Float);
                ASSERT_TRUE(bgra && half);
                ASSERT_EQ(bgra->format(), PixelFormat::bgra8);
                ASSERT_EQ(half->format(), PixelFormat::rgba16f);
                ASSERT_EQ(bgra->width(), int(kWidth));
                ASSERT_EQ(half->height(), int(kHeight));
                // Mismatches are counted, not asserted per sample, so a wrong layout reports once
                // per file rather than once for each of 143 pixels.
                int mismatches = 0;
                for (int y = 0; y < int(kHeight); ++y) {
                    for (int x = 0; x < int(kWidth); ++x) {
                        // Pixels are stored row-major. Each holds R, G, B, A at indices 0 to 3,
                        // which is why the bgra8 expectation lists p[2], p[1], p[0].
                        const auto& p = image.pixels[std::size_t(y) * kWidth + std::size_t(x)];
                        const std::array<int, 4> b = bgraAt(*bgra, x, y);
                        // The dither depends on x and y, so the expected byte is computed at the
                        // same position as the decoded one.
                        const int alpha8 = alphaRead ? ditheredTo8Bits(p[3], l.bits, x, y) : 255;
                        const std::array<int, 4> expected{ditheredTo8Bits(p[2], l.bits, x, y),
                                                          ditheredTo8Bits(p[1], l.bits, x, y),
                                                          ditheredTo8Bits(p[0], l.bits, x, y), alpha8};
                        if (b != expected)
                            ++mismatches;
                        const std::array<float, 4> h = halfAt(*half, x, y);
                        for (int c = 0; c < 3; ++c)
                            if (!isNearestHalf(h[std::size_t(c)], exact(p[std::size_t(c)])))
                                ++mismatches;
                        // Alpha is checked with the same nearest-half rule as the colour channels,
                        // against 1.0 when the file's alpha is not read.
                        const double alpha = alphaRead ? exact(p[3]) : 1.0;
                        if (!isNearestHalf(h[3], alpha))
                            ++mismatches;
                    }
                }
                EXPECT_EQ(mismatches, 0);
            }
        }
    }
}

// The automatic target picks bgra8 only for 8-bit files. Deeper files decode to rgba16f so that no
// precision is dithered away.
TEST(DPXDecoder, AutomaticTargetFollowsBitDepth)
{
    for (const int bits : {8, 10, 12, 16}) {
        auto buffer = decodeDPXOk(makeDPX(layout(DPXTestImage::ramp(4, 2, bits), bits, 1, 50, false)), Target::autoFormat);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->format(), bits == 8 ? PixelFormat::bgra8 : PixelFormat::rgba16f) << bits;
    }
}

TEST(DPXDecoder, TenBitMethodARedIsTopTenBits)
{
    // The default layout of DPXTestImage is used here. The rgba16f check below confirms the file
    // was decoded as deeper than 8 bits.
    DPXTestImage image = DPXTestImage::flat(3, 2, {700, 20, 1000, 0});
    const auto buffer = decodeDPXOk(makeDPX(image), Target::autoFormat);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->format(), PixelFormat::rgba16f);
    // The expected value repeats the decoder's arithmetic, a float reciprocal and product rounded
    // once to qfloat16. The next line cross-checks it against the double-precision ratio.
    EXPECT_FLOAT_EQ(halfAt(*buffer, 2, 1)[0], float(qfloat16(700.0f * (1.0f / 1023.0f))));
    EXPECT_TRUE(isNearestHalf(halfAt(*buffer, 2, 1)[0], 700.0 / 1023.0));
    // The alpha sample is 0 but reads as 1.0, because alpha is not taken from this layout.
    EXPECT_EQ(halfAt(*buffer, 0, 0)[3], 1.0f);
}

TEST(DPXDecoder, TenBitFlatValueDithersInBayerPattern)
{
    // 514 / 4 = 128.5 in 8 bits, so the dither must split a flat 10-bit value between 128 and 129,
    // alternating along a row and swapped on the next row.
    const auto mid = decodeDPXOk(makeDPX(DPXTestImage::flat(8, 2, {514, 514, 514, 0})), Target::bgra8);
    ASSERT_TRUE(mid);
    const int evenRow[] = {128, 129, 128, 129};
    const int oddRow[] = {129, 128, 129, 128};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(bgraAt(*mid, x, 0), (std::array<int, 4>{evenRow[x], evenRow[x], evenRow[x], 255})) << x;
        EXPECT_EQ(bgraAt(*mid, x, 1), (std::array<int, 4>{oddRow[x], oddRow[x], oddRow[x], 255})) << x;
    }
    // (1023 + 3) div 4 = 256 is clamped.
    const auto full = decodeDPXOk(makeDPX(DPXTestImage::flat(8, 8, {1023, 1023, 1023, 0})), Target::bgra8);
    // Every pixel of the 8 x 8 frame must saturate at 255, whichever dither offset its position
    // gets.
    ASSERT_TRUE(full);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(bgraAt(*full, x, y), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST(DPXDecoder, LittleEndianTwinDecodesTheSameImage)
{
    for (const int bits : {8, 10, 12, 16}) {
        // The two images differ only in byte order. The ASSERT_NE confirms the flag really changed
        // the bytes written, before the decoded buffers are required to match byte for byte.
        DPXTestImage big = layout(DPXTestImage::ramp(9, 7, bits), bits, 1, 51, false);
        DPXTestImage little = big;
        little.littleEndian = true;
        const QByteArray bigFile = makeDPX(big);
        const QByteArray littleFile = makeDPX(little);
        ASSERT_NE(bigFile, littleFile);
        for (const Target target : {Target::bgra8, Target::rgba16Float}) {
            auto a = decodeDPXOk(bigFile, target);
            auto b = decodeDPXOk(littleFile, target);
            ASSERT_TRUE(a && b);
            EXPECT_EQ(std::memcmp(a->data(), b->data(), a->sizeInBytes()), 0) << bits;
        }
    }
}

TEST(DPXDecoder, DataOffsetsUpTo2048ReadFrom2048WhenThePictureEndsThere)
{
    // The stated offsets run from zero and 1000, which lie inside the header, through 1664, the
    // end of the generic header, to 2048. The picture sits at 2048 in every case and ends with the
    // file.
    for (const std::uint32_t stated : {0u, 1000u, 1664u, 2048u}) {
        DPXTestImage image = DPXTestImage::flat(2, 2, {100, 200, 300, 0});
        image.statedDataOffset = stated;
        const QByteArray file = makeDPX(image);
        const auto buffer = decodeDPXOk(file, Target::bgra8);
        ASSERT_TRUE(buffer) << stated;
        // The 10-bit samples are multiples of 4, so the dither cannot move them: 300 / 4 = 75 (R),
        // 200 / 4 = 50 (G), 100 / 4 = 25 (B).
        EXPECT_EQ(bgraAt(*buffer, 0, 0), (std::array<int, 4>{75, 50, 25, 255})) << stated;
        const auto header = DPXDecoder::parseHeader(file);
        ASSERT_TRUE(header.ok());
        // The header reports the stated offset as written, even when locateImageData does not use
        // it.
        EXPECT_EQ(header->statedDataOffset, stated);
        const auto layout = DPXDecoder::locateImageData(*header, file.size());
        ASSERT_TRUE(layout.ok());
        // Eight bytes per line for two pixels: this default layout takes 4 bytes per pixel.
        EXPECT_EQ(*layout, (tv::media::DPXImageLayout{2048, 8})) << stated;
    }
}

// Where a stated offset between the generic header's end (1664) and 2048
// leaves the picture: the header and the file's length decide, and what they
// cannot decide is refused so that another reader can try. A writer that
// pads its lines (FFmpeg: offset 1664, lines padded to 32 bits) used to be
// read from 2048 with unpadded lines as soon as the padding made room.
TEST(DPXDecoder, OffsetsBelow2048AreReadWhereTheHeaderPoints)
{
    struct Case {
        const char* name;
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t start;  // where the pixels are; the header states 1664
        bool padded;
        std::uint32_t element;   // image element data offset field
        std::uint32_t generic;   // generic header length field
        std::uint32_t industry;  // industry header length field
        // Whether the header states the file's total length, as a further hint to where the
        // picture ends.
        bool fileSize;
        // Bytes appended after the picture, which stop "the picture ends with the file" from
        // deciding the offset.
        std::uint32_t trailing;
        std::int64_t expectedOffset;  // 0: refused with `code`
        Code code;
    };
    // 8-bit R, G, B: one pixel per line takes 3 bytes, 4 padded. 400 lines
    // of padding give 2048 room; at 384 lines both offsets end with the file.
    const Case cases[] = {
        {"FFmpeg's layout", 1, 400, 1664, true, 1664, 1664, 0, true, 0, 1664, {}},
        {"only the file's end points at 1664", 1, 400, 1664, true, 0, 0, 0, false, 0, 1664, {}},
        {"the element offset decides a tie of lengths", 1, 384, 1664, true, 1664, 0, 0, false, 0, 1664, {}},
        {"the header lengths decide a tie of lengths", 1, 384, 1664, true, 0, 1664, 0, false, 0, 1664, {}},
        {"nothing decides a tie of lengths", 1, 384, 1664, true, 0, 0, 0, false, 0, 0, Code::ambiguousDataOffset},
        {"unpadded at 2048 behind a stated 1664", 1, 100, 2048, false, 0, 0, 0, false, 0, 2048, {}},
        {"the header lengths point past the industry headers", 5, 3, 2048, true, 0, 1664, 384, false, 64, 2048, {}},
        {"the element offset names 2048", 5, 3, 2048, true, 2048, 0, 0, false, 64, 2048, {}},
        {"bytes after the picture and nothing else", 5, 3, 1664, true, 0, 0, 0, false, 500, 0,
         Code::ambiguousDataOffset},
        {"bytes after the picture, the element offset decides", 5, 3, 1664, true, 1664, 0, 0, false, 500, 1664, {}},
        {"the stated file size marks the end", 5, 3, 1664, true, 0, 0, 0, true, 500, 1664, {}},
        {"the header and the file's end disagree", 5, 3, 2048, false, 1664, 0, 0, false, 0, 0,
         Code::ambiguousDataOffset},
    };
    // Worked numbers for one-pixel lines: 3 bytes each, 4 when padded. With 400 lines, padded data
    // at 1664 ends at 1664 + 1600 = 3264, and unpadded data would also fit from 2048 (2048 + 1200
    // = 3248). With 384 lines, 1664 + 1536 and 2048 + 1152 both end at 3200, so the file's length
    // alone cannot choose between them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An 8-bit R, G, B picture without alpha or dither, so each decoded byte must equal its
        // sample.
        DPXTestImage image = layout(DPXTestImage::ramp(c.width, c.height, 8), 8, 0, 50, true);
        // Every case states 1664, while dataStart, padding and the other header fields decide
        // where the bytes really are.
        image.statedDataOffset = 1664;
        image.dataStart = c.start;
        image.padLines = c.padded;
        image.elementDataOffset = c.element;
        image.genericHeaderSize = c.generic;
        image.industryHeaderSize = c.industry;
        image.statesFileSize = c.fileSize;
        image.trailingBytes = c.trailing;
        const QByteArray file = makeDPX(image);
        const auto header = DPXDecoder::parseHeader(file);
        ASSERT_TRUE(header.ok());
        const auto located = DPXDecoder::locateImageData(*header, file.size());
        // A refusal must come from locateImageData and from decode alike, with the same code.
        if (c.expectedOffset == 0) {
            ASSERT_FALSE(located.ok());
            EXPECT_EQ(located.error().code, c.code);
            EXPECT_EQ(decodeDPXError(file).code, c.code);
            continue;
        }
        ASSERT_TRUE(located.ok()) << located.error().errorDescription().toStdString();
        // A padded line rounds 3 * width up to whole 32-bit words: width 5 gives 15 → 16 bytes,
        // width 1 gives 3 → 4.
        const std::int64_t line = c.padded ? (3 * c.width + 3) / 4 * 4 : 3 * c.width;
        EXPECT_EQ(*located, (tv::media::DPXImageLayout{c.expectedOffset, line}));
        const auto buffer = decodeDPXOk(file, Target::bgra8);
        ASSERT_TRUE(buffer);
        int mismatches = 0;
        for (std::uint32_t y = 0; y < c.height; ++y)
            for (std::uint32_t x = 0; x < c.width; ++x) {
                const auto& p = image.pixels[y * c.width + x];
                if (bgraAt(*buffer, int(x), int(y)) != std::array<int, 4>{p[2], p[1], p[0], 255})
                    ++mismatches;
            }
        EXPECT_EQ(mismatches, 0);
    }
}

// Lines end on 32-bit words where the file holds the padding; unpadded
// lines are read only when the picture then ends with the file, so a padded
// file cut short is refused rather than read askew.
TEST(DPXDecoder, LinePaddingFollowsTheFile)
{
    // Unpadded lengths: 8-bit R, G, B at width 5 is 15 bytes, descriptor 52 at width 3 is 12, 12-
    // and 16-bit R, G, B at width 3 are 18 (16-bit words), 16-bit R, G, B, A at width 1 is 8, and
    // 10-bit at width 3 is three words. Some are already word-aligned, so for them padded and
    // unpadded coincide.
    struct Layout {
        int bits;
        int descriptor;
        std::uint32_t width;
        std::int64_t unpadded;  // bytes of one line without padding
    };
    const Layout layouts[] = {{8, 50, 5, 15}, {8, 52, 3, 12}, {12, 50, 3, 18}, {16, 50, 3, 18}, {16, 51, 1, 8},
                              {10, 50, 3, 12}};
    enum class Variant { padded, unpadded, paddedWithBytesAfter, paddedCutShort };
    constexpr std::uint32_t kHeight = 7;
    for (const Layout& l : layouts) {
        // Rounded up to a whole word, for example 15 → 16 and 18 → 20.
        const std::int64_t padded = (l.unpadded + 3) / 4 * 4;
        for (const Variant v : {Variant::padded, Variant::unpadded, Variant::paddedWithBytesAfter,
                                Variant::paddedCutShort}) {
            SCOPED_TRACE(testing::Message() << l.bits << "-bit descriptor " << l.descriptor << " width " << l.width
                                            << " variant " << int(v));
            DPXTestImage image = layout(DPXTestImage::ramp(l.width, kHeight, l.bits), l.bits, 1, l.descriptor, false);
            image.padLines = v != Variant::unpadded;
            // Five extra bytes after a padded picture must not make the decoder fall back to
            // unpadded lines.
            image.trailingBytes = v == Variant::paddedWithBytesAfter ? 5 : 0;
            QByteArray file = makeDPX(image);
            // Dropping one byte leaves a padded picture one byte short, which must be refused
            // rather than read with the shorter unpadded lines.
            if (v == Variant::paddedCutShort)
                file.chop(1);
            const auto located = DPXDecoder::locateImageData(*DPXDecoder::parseHeader(file), file.size());
            if (v == Variant::paddedCutShort) {
                ASSERT_FALSE(located.ok());
                EXPECT_EQ(located.error().code, Code::invalidFileSize);
                continue;
            }
            ASSERT_TRUE(located.ok()) << located.error().errorDescription().toStdString();
            // Only the unpadded variant expects unpadded lines; the padded one, with or without
            // bytes after it, expects padded lines.
            EXPECT_EQ(*located, (tv::media::DPXImageLayout{2048, v == Variant::unpadded ? l.unpadded : padded}));
            const auto half = decodeDPXOk(file, Target::rgba16Float);
            ASSERT_TRUE(half);
            // The same single-precision full-scale reciprocal as in the first test.
            const float scale = 1.0f / float((1 << l.bits) - 1);
            int mismatches = 0;
            for (std::uint32_t y = 0; y < kHeight; ++y) {
                for (std::uint32_t x = 0; x < l.width; ++x) {
                    const auto& p = image.pixels[y * l.width + x];
                    for (std::size_t k = 0; k < 3; ++k)
                        if (!isNearestHalf(halfAt(*half, int(x), int(y))[k], double(float(p[k]) * scale)))
                            ++mismatches;
                }
            }
            EXPECT_EQ(mismatches, 0);
        }
    }
}

TEST(DPXDecoder, LargerDataOffsetIsHonoured)
{
    DPXTestImage image = DPXTestImage::flat(2, 1, {400, 0, 0, 0});
    // An offset beyond 2048 is taken as stated, with the pixels really written there.
    image.statedDataOffset = 4096;
    image.dataStart = 4096;
    const auto buffer = decodeDPXOk(makeDPX(image), Target::bgra8);
    ASSERT_TRUE(buffer);
    // Index 2 is R in bgra8: the 10-bit sample 400 becomes 400 / 4 = 100, a multiple of 4 that the
    // dither leaves alone.
    EXPECT_EQ(bgraAt(*buffer, 0, 0)[2], 100);
}

TEST(DPXDecoder, HeaderFieldsAreRead)
{
    for (const bool little : {false, true}) {
        // Twelve bits, packing 2 and descriptor 52, so hasAlpha and isAbgr both apply. It is
        // written in both byte orders, since every field must be swapped in the little-endian
        // file.
        DPXTestImage image = layout(DPXTestImage::ramp(5, 3, 12), 12, 2, 52, little);
        image.statedDataOffset = 1664;
        image.dataStart = 1664;
        // The element offset and generic length deliberately differ from where the data lies, to
        // show the header reports each field as written.
        image.elementDataOffset = 1700;
        image.genericHeaderSize = 1600;
        image.industryHeaderSize = 0xFFFFFFFFu;  // "undefined"
        image.statesFileSize = true;
        const QByteArray file = makeDPX(image);
        const auto header = DPXDecoder::parseHeader(file);
        ASSERT_TRUE(header.ok());
        EXPECT_EQ(header->width, 5);
        EXPECT_EQ(header->height, 3);
        EXPECT_EQ(header->bitsPerSample, 12);
        EXPECT_EQ(header->descriptor, 52);
        EXPECT_EQ(header->packing, 2);
        EXPECT_EQ(header->isLittleEndian, little);
        EXPECT_TRUE(header->hasAlpha());
        EXPECT_TRUE(header->isAbgr());
        EXPECT_EQ(header->statedDataOffset, 1664);
        EXPECT_EQ(header->elementDataOffset, 1700);
        EXPECT_EQ(header->genericHeaderSize, 1600);
        // The all-ones "undefined" length is reported as 0.
        EXPECT_EQ(header->industryHeaderSize, 0);
        // statedFileSize equals the real length because statesFileSize asks makeDPX to write it.
        EXPECT_EQ(header->statedFileSize, file.size());
    }
}

// Luminance, colour-difference and the other layouts the standard defines
// with components other than R, G, B (, A) are refused, so that a reader
// that knows them gets the file; read as R, G, B they would show garbage (a
// one-pixel-wide grey line, padded to a word, fits an R, G, B line exactly).
TEST(DPXDecoder, DescriptorsOfOtherComponentsAreRefused)
{
    // Every refusal carries the descriptor itself as its value.
    for (const int descriptor : {1, 2, 3, 4, 6, 7, 8, 9, 100, 101, 102, 103, 150, 156}) {
        DPXTestImage image = layout(DPXTestImage::flat(1, 3, {10, 20, 30, 40}), 8, 0, descriptor, false);
        // Padding lets the file length fit an R, G, B reading too, so the refusal can only come
        // from the descriptor.
        image.padLines = true;
        const DPXError error = decodeDPXError(makeDPX(image));
        EXPECT_EQ(error.code, Code::unsupportedDescriptor) << descriptor;
        EXPECT_EQ(error.value, descriptor);
    }
    // User-defined (0) and reserved values are read as R, G, B.
    for (const int descriptor : {0, 5, 53, 157}) {
        const auto buffer =
            decodeDPXOk(makeDPX(layout(DPXTestImage::flat(1, 3, {10, 20, 30, 40}), 8, 0, descriptor, false)),
                     Target::bgra8);
        ASSERT_TRUE(buffer) << descriptor;
        // The bottom row (y = 2) holds B, G, R = 30, 20, 10. The alpha sample 40 is ignored,
        // because these descriptors give no alpha.
        EXPECT_EQ(bgraAt(*buffer, 0, 2), (std::array<int, 4>{30, 20, 10, 255})) << descriptor;
    }
}

TEST(DPXDecoder, RefusalsCarryTheirDescriptions)
{
    struct Case {
        const char* name;
        QByteArray file;
        Code code;
        std::int64_t value;
        const char* description;
    };
    const QByteArray valid = makeDPX(DPXTestImage::flat(4, 4, {1, 2, 3, 0}));

    QByteArray badMagic = valid;
    // Overwrites the four magic bytes with a value that matches neither accepted byte order.
    badMagic.replace(0, 4, QByteArrayView("SDPY", 4));
    DPXTestImage encoded = DPXTestImage::flat(4, 4, {1, 2, 3, 0});
    encoded.encoding = 1;
    DPXTestImage oneBit = DPXTestImage::flat(4, 4, {1, 2, 3, 0});
    oneBit.bitsPerSample = 1;
    DPXTestImage thirtyTwo = DPXTestImage::flat(4, 4, {1, 2, 3, 0});
    thirtyTwo.bitsPerSample = 32;
    DPXTestImage zeroWidth = DPXTestImage::flat(4, 4, {1, 2, 3, 0});
    zeroWidth.width = 0;
    DPXTestImage zeroHeight = DPXTestImage::flat(4, 4, {1, 2, 3, 0});
    zeroHeight.height = 0;

    DPXTestImage grey = DPXTestImage::flat(4, 4, {1, 2, 3, 0});
    grey.descriptor = 6;
    DPXTestImage undecided = layout(DPXTestImage::flat(5, 3, {1, 2, 3, 0}), 8, 0, 50, false);
    undecided.statedDataOffset = 1664;
    undecided.dataStart = 1664;
    undecided.trailingBytes = 500;

    // One text covers every size failure, including zero sides and a file of only the 2048-byte
    // header, which cannot hold even one pixel.
    const char* tooSmall = "DPX file size is too small to contain a valid SMPTE 268M header.";
    const Case cases[] = {
        {"empty", QByteArray(), Code::invalidFileSize, 0, tooSmall},
        {"1023 bytes", valid.left(1023), Code::invalidFileSize, 0, tooSmall},
        {"bad magic", badMagic, Code::invalidMagicNumber, 0, "Invalid DPX magic number. Expected 'SDPX' or 'XPDS'."},
        {"encoded", makeDPX(encoded), Code::unsupportedEncoding, 0, "Compressed or unsupported DPX encoding format."},
        {"1 bit", makeDPX(oneBit), Code::unsupportedBitDepth, 1, "Unsupported DPX bit depth: 1 bits."},
        {"32 bits", makeDPX(thirtyTwo), Code::unsupportedBitDepth, 32, "Unsupported DPX bit depth: 32 bits."},
        {"zero width", makeDPX(zeroWidth), Code::invalidFileSize, 0, tooSmall},
        {"zero height", makeDPX(zeroHeight), Code::invalidFileSize, 0, tooSmall},
        {"one byte short", valid.left(valid.size() - 1), Code::invalidFileSize, 0, tooSmall},
        {"header only", valid.left(2048), Code::invalidFileSize, 0, tooSmall},
        {"luminance", makeDPX(grey), Code::unsupportedDescriptor, 6, "Unsupported DPX image descriptor: 6."},
        {"offset undecided", makeDPX(undecided), Code::ambiguousDataOffset, 0,
         "The DPX header does not tell where the image data starts."},
    };
    // Checks the code, the numeric value and the exact English description, so a change to any
    // message text is caught here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DPXError error = decodeDPXError(c.file);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.value, c.value);
        EXPECT_EQ(error.errorDescription().toStdString(), c.description);
    }
}

// The refusal already comes from parseHeader, before any data location or unpacking runs.
TEST(DPXDecoder, EncodingIsRefusedEvenWhenEverythingElseIsValid)
{
    DPXTestImage image = DPXTestImage::flat(4, 4, {1, 2, 3, 0});
    image.encoding = 1;
    const auto header = DPXDecoder::parseHeader(makeDPX(image));
    ASSERT_FALSE(header.ok());
    EXPECT_EQ(header.error().code, Code::unsupportedEncoding);
}

TEST(DPXDecoder, DescriptorAndAllocationErrorsHaveTheirTexts)
{
    // make builds an error directly; the value is substituted into the descriptor text.
    EXPECT_EQ(DPXError::make(Code::unsupportedDescriptor, 100).errorDescription(),
              QStringLiteral("Unsupported DPX image descriptor: 100."));
    EXPECT_EQ(DPXError::make(Code::pixelBufferCreationFailed).errorDescription(),
              QStringLiteral("Failed to allocate destination pixel buffer for DPX frame."));
}

TEST(DPXDecoder, EveryShortFileIsRefusedWithoutReadingPastTheEnd)
{
    // Under the address sanitizer a read past the end would abort.
    for (const int bits : {8, 10, 12, 16}) {
        // Seven-pixel lines at each depth, cut by 1, 2, 5 or 28 bytes, so a line is cut in several
        // places rather than only at its end.
        const QByteArray file = makeDPX(layout(DPXTestImage::ramp(7, 3, bits), bits, 1, 51, true));
        for (const qsizetype cut : {qsizetype(1), qsizetype(2), qsizetype(5), qsizetype(7 * 4)}) {
            // A copy of exactly the shortened length, so the view ends where memory ends.
            const QByteArray shortened(file.constData(), file.size() - cut);
            // Every cut must be refused as invalidFileSize, whichever depth it hits.
            EXPECT_EQ(decodeDPXError(shortened).code, Code::invalidFileSize) << bits << " cut " << cut;
        }
    }
}

TEST(DPXDecoder, SixteenBitAlphaIsKeptAndTenBitAlphaIsOpaque)
{
    DPXTestImage sixteen = layout(DPXTestImage::flat(2, 2, {65535, 0, 32768, 12345}), 16, 0, 51, false);
    const QByteArray sixteenFile = makeDPX(sixteen);
    // Sixteen-bit R, G, B, A takes 8 bytes per pixel: 2048 + 4 × 8.
    EXPECT_EQ(sixteenFile.size(), 2048 + 2 * 2 * 8);
    const auto half = decodeDPXOk(sixteenFile, Target::rgba16Float);
    ASSERT_TRUE(half);
    EXPECT_TRUE(isNearestHalf(halfAt(*half, 1, 1)[3], 12345.0 / 65535.0));
    const auto bgra = decodeDPXOk(sixteenFile, Target::bgra8);
    ASSERT_TRUE(bgra);
    // At 8 bits the alpha keeps its top byte, 12345 / 256 = 48.
    EXPECT_EQ(bgraAt(*bgra, 0, 0)[3], 12345 / 256);

    DPXTestImage ten = layout(DPXTestImage::flat(2, 2, {1023, 0, 512, 0}), 10, 1, 51, false);
    const QByteArray tenFile = makeDPX(ten);
    // Ten-bit R, G, B, A takes one 32-bit word per pixel here, 2048 + 4 × 4, so there is no room
    // for the alpha sample and it decodes as opaque.
    EXPECT_EQ(tenFile.size(), 2048 + 2 * 2 * 4);
    const auto tenHalf = decodeDPXOk(tenFile, Target::rgba16Float);
    ASSERT_TRUE(tenHalf);
    // Blue is taken from the buffer itself, so only R (1023 → 1.0), G (0 → 0.0) and the opaque
    // alpha are compared.
    EXPECT_EQ(halfAt(*tenHalf, 1, 0), (std::array<float, 4>{1.0f, 0.0f, halfAt(*tenHalf, 1, 0)[2], 1.0f}));
    const auto tenBgra = decodeDPXOk(tenFile, Target::bgra8);
    ASSERT_TRUE(tenBgra);
    EXPECT_EQ(bgraAt(*tenBgra, 0, 0)[3], 255);
}

TEST(DPXDecoder, TwelveBitPackingSelectsTheBitsOfEachWord)
{
    // Words holding 0xFFF0: method A reads the top twelve bits (4095), the
    // other packings the low twelve (0xFF0).
    for (const int packing : {1, 2}) {
        DPXTestImage image = layout(DPXTestImage::flat(1, 1, {0, 0, 0, 0}), 12, packing, 50, false);
        // The flat image is written first and then its three 16-bit sample words at 2048 are
        // overwritten big-endian with 0xFF, 0xF0.
        QByteArray file = makeDPX(image);
        for (int c = 0; c < 3; ++c) {
            file[2048 + 2 * c] = char(0xFF);
            file[2048 + 2 * c + 1] = char(0xF0);
        }
        const auto buffer = decodeDPXOk(file, Target::autoFormat);
        ASSERT_TRUE(buffer);
        // Packing 1 reads the top twelve bits, 0xFFF = 4095, which is full scale 1.0. Packing 2
        // reads 0xFF0 = 4080, giving 4080 / 4095 rounded to half.
        const float expected = packing == 1 ? 1.0f : float(qfloat16(float(0xFF0) / 4095.0f));
        EXPECT_EQ(halfAt(*buffer, 0, 0)[0], expected) << packing;
        EXPECT_TRUE(isNearestHalf(halfAt(*buffer, 0, 0)[1], packing == 1 ? 1.0 : 0xFF0 / 4095.0));
    }
}

// A header may state sides whose pixel count overflows 64 bits once
// multiplied by the bytes per pixel; the size check must not wrap round and
// nothing may be allocated for a frame the data cannot hold.
TEST(DPXDecoder, HugeStatedSidesAreRefusedBeforeAllocating)
{
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        int bits;
        int descriptor;
        Code code;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 0xFFFFFFFFu, 16, 51, Code::invalidFileSize},  // 2^64 * 8 wraps in unchecked arithmetic
        {0x80000000u, 0x80000000u, 10, 50, Code::invalidFileSize},  // 2^62 * 4 == 0 mod 2^64
        {0x40000000u, 0x40000000u, 16, 50, Code::invalidFileSize},
        {100000u, 100000u, 8, 50, Code::invalidFileSize},
    };
    for (const Case& c : cases) {
        // A valid 2 x 2 file is built first. Its first 2048 bytes are then swapped for the header
        // of an image with huge sides and no pixels, so the stated frame far exceeds the data
        // present.
        DPXTestImage image = layout(DPXTestImage::flat(2, 2, {1, 1, 1, 1}), c.bits, 1, c.descriptor, false);
        QByteArray file = makeDPX(image);
        image.width = c.width;
        image.height = c.height;
        image.pixels.clear();
        // The header of the huge frame, followed by the 2 x 2 frame's data.
        file.replace(0, 2048, makeDPX(image).left(2048));
        // Every case must fail the size check, never reaching allocation, which would report
        // pixelBufferCreationFailed instead.
        EXPECT_EQ(decodeDPXError(file).code, c.code) << c.width << " x " << c.height;
    }
}

TEST(DPXDecoder, SidesAboveTheCapAreRefusedEvenWithTheirData)
{
    for (const bool tall : {false, true}) {
        DPXTestImage image = layout(DPXTestImage::flat(1, 1, {1, 1, 1, 1}), 8, 0, 50, false);
        // One side of 32769 with the other at 1; the file carries all 32769 pixels, so size is not
        // what refuses it.
        image.width = tall ? 1 : 32769;
        image.height = tall ? 32769 : 1;
        image.pixels.assign(32769, {1, 2, 3, 0});
        // The refusal is pixelBufferCreationFailed, not a size error, because the data is
        // complete.
        EXPECT_EQ(decodeDPXError(makeDPX(image)).code, Code::pixelBufferCreationFailed) << tall;
    }
    DPXTestImage atCap = layout(DPXTestImage::flat(1, 1, {1, 1, 1, 1}), 8, 0, 50, false);
    // A side of exactly 32768 is accepted.
    atCap.width = 32768;
    atCap.pixels.assign(32768, {9, 8, 7, 0});
    const auto buffer = decodeDPXOk(makeDPX(atCap), Target::bgra8);
    ASSERT_TRUE(buffer);
    // The last pixel, x = 32767, holds samples 9, 8, 7, read back in B, G, R order as 7, 8, 9.
    EXPECT_EQ(bgraAt(*buffer, 32767, 0), (std::array<int, 4>{7, 8, 9, 255}));
}

TEST(DPXDecoder, UnpackWritesIntoCallerMemory)
{
    // Five pixels at 4 bytes give 20-byte bgra8 rows. A 24-byte stride leaves 4 spare bytes per
    // row, filled with 0xEE to detect stray writes.
    const DPXTestImage image = layout(DPXTestImage::ramp(5, 3, 10), 10, 2, 50, true);
    const QByteArray file = makeDPX(image);
    const auto header = DPXDecoder::parseHeader(file);
    ASSERT_TRUE(header.ok());
    std::vector<std::uint8_t> memory(3 * 24, 0xEE);
    // unpack returns an empty optional on success and an error otherwise.
    EXPECT_FALSE(DPXDecoder::unpack(*header, file, PixelFormat::bgra8, memory.data(), 24).has_value());
    // Byte 20 is the first spare byte after row 0's pixels, which unpack must not touch.
    EXPECT_EQ(memory[20], 0xEE);  // row padding untouched
    // Alpha of the first pixel of row 1 is 255, since descriptor 50 has no alpha.
    EXPECT_EQ(memory[24 + 3], 255);
    // A stride narrower than a row is refused.
    const auto narrow = DPXDecoder::unpack(*header, file, PixelFormat::bgra8, memory.data(), 16);
    ASSERT_TRUE(narrow.has_value());
    EXPECT_EQ(narrow->code, Code::pixelBufferCreationFailed);
}

TEST(DPXDecoder, ReadsFilesFromDisk)
{
    tv::test::TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("frame.dpx"));
    const DPXTestImage image = layout(DPXTestImage::ramp(6, 4, 16), 16, 0, 50, true);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(makeDPX(image));
    }
    // readHeader parses from a path, and decode from a path must give the same bytes as decoding
    // the same file from memory.
    const auto header = DPXDecoder::readHeader(path);
    ASSERT_TRUE(header.ok());
    EXPECT_EQ(header->width, 6);
    const auto fromDisk = DPXDecoder::decode(path, Target::autoFormat);
    ASSERT_TRUE(fromDisk.ok());
    const auto fromMemory = decodeDPXOk(makeDPX(image), Target::autoFormat);
    ASSERT_TRUE(fromMemory);
    EXPECT_EQ(std::memcmp((*fromDisk)->data(), fromMemory->data(), fromMemory->sizeInBytes()), 0);

    const QString small = folder.filePath(QStringLiteral("small.dpx"));
    {
        QFile file(small);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(makeDPX(image).left(1000));
    }
    // Fewer than 1024 bytes is refused as too small both by readHeader and by decode.
    EXPECT_EQ(DPXDecoder::readHeader(small).error().code, Code::invalidFileSize);
    EXPECT_EQ(DPXDecoder::decode(small, Target::autoFormat).error().code, Code::invalidFileSize);

    const QString missing = folder.filePath(QStringLiteral("missing.dpx"));
    // A path that does not exist gives fileUnreadable with a non-empty description, from
    // readHeader and from decode.
    const auto unread = DPXDecoder::readHeader(missing);
    ASSERT_FALSE(unread.ok());
    EXPECT_EQ(unread.error().code, Code::fileUnreadable);
    EXPECT_FALSE(unread.error().errorDescription().isEmpty());
    EXPECT_EQ(DPXDecoder::decode(missing, Target::bgra8).error().code, Code::fileUnreadable);
}

// A frame file that another process cuts short and lengthens again while we
// read it (a render writing into a sequence's folder, a share going away):
// every read gives a picture or an error. Read through a mapping, the pages
// cut off raised SIGBUS and the process died.
TEST(DPXDecoder, AFileCutShortByAnotherProcessWhileReadGivesAnErrorNeverASignal)
{
    tv::test::TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("changing.dpx"));
    // A 2048 x 1080 frame of several megabytes, so that reads last long enough to overlap the
    // truncations.
    const QByteArray bytes = makeDPX(layout(DPXTestImage::ramp(2048, 1080, 10), 10, 1, 50, false));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // The header stays whole; the pixels come and go.
    QProcess truncater;
    // Inside sh -c the path arrives as $0. The loop alternates between a 4096-byte file, which
    // keeps the header whole, and the full length. Restoring the length zero-fills the pixels, so
    // some decodes succeed with a blank picture.
    truncater.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                           QStringLiteral("while :; do truncate -s 4096 \"$0\"; truncate -s %1 \"$0\"; done")
                                               .arg(bytes.size()),
                                           path});
    ASSERT_TRUE(truncater.waitForStarted());
    int pictures = 0;
    int refusals = 0;
    // 300 rounds at two targets make 600 decodes. Each must end as a picture or as one of the two
    // errors; no minimum is set for either count.
    for (int i = 0; i < 300; ++i) {
        for (const Target target : {Target::bgra8, Target::rgba16Float}) {
            const auto decoded = DPXDecoder::decode(path, target);
            if (decoded.ok()) {
                ++pictures;
                continue;
            }
            ++refusals;
            EXPECT_TRUE(decoded.error().code == Code::fileUnreadable || decoded.error().code == Code::invalidFileSize)
                << decoded.error().errorDescription().toStdString();
        }
    }
    // Kill and then wait, so the looping shell is reaped before the temporary folder goes away.
    truncater.kill();
    truncater.waitForFinished();
    std::printf("%d pictures, %d refusals while the file changed\n", pictures, refusals);
}

// ffmpeg writes DPX with a 1664-byte header, states that offset (in the
// file information and in the image element) and pads lines to 32 bits: its
// R, G, B files are read from 1664, its grey ones refused for another reader.
TEST(DPXDecoder, FfmpegFilesAreReadFromTheOffsetTheyState)
{
    const QDir fixtures(tv::test::fixtureFolder());
    // Fixtures are picked by name pattern and sorted by name. The assertion below makes missing
    // fixtures fail instead of passing with nothing checked.
    const QStringList names = fixtures.entryList({QStringLiteral("ffmpeg_*.dpx")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << "no ffmpeg DPX fixtures in " << tv::test::fixtureFolder().toStdString();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = fixtures.filePath(name);
        const auto header = DPXDecoder::readHeader(path);
        ASSERT_TRUE(header.ok()) << header.error().errorDescription().toStdString();
        EXPECT_EQ(header->statedDataOffset, 1664);
        EXPECT_EQ(header->elementDataOffset, 1664);
        const qint64 size = QFileInfo(path).size();
        EXPECT_EQ(header->statedFileSize, size);
        // The layout is located before the descriptor check but only examined for the R, G, B
        // files.
        const auto located = DPXDecoder::locateImageData(*header, size);
        const auto decoded = DPXDecoder::decode(path, Target::autoFormat);
        if (header->descriptor == 6) {
            ASSERT_FALSE(decoded.ok());
            EXPECT_EQ(decoded.error().code, Code::unsupportedDescriptor);
            continue;
        }
        ASSERT_TRUE(located.ok()) << located.error().errorDescription().toStdString();
        EXPECT_EQ(located->dataOffset, 1664);
        // ffmpeg's lines are padded, so every located line length is a whole number of 32-bit
        // words.
        EXPECT_EQ(located->bytesPerLine % 4, 0);
        EXPECT_TRUE(decoded.ok()) << decoded.error().errorDescription().toStdString();
    }
}

TEST(DPXDecoder, DecodesIntoAMatchingPool)
{
    const QByteArray file = makeDPX(layout(DPXTestImage::ramp(6, 4, 10), 10, 1, 50, false));
    const auto fresh = decodeDPXOk(file, Target::bgra8);
    ASSERT_TRUE(fresh);
    // A pool matching the decoded frame: 6 x 4 and bgra8.
    auto pool = tv::media::PixelBufferPool::create(6, 4, PixelFormat::bgra8, 1);
    ASSERT_TRUE(pool);
    const PixelBuffer* first = nullptr;
    for (int round = 0; round < 2; ++round) {
        // Each round's result is released at the end of the iteration, so the second decode can
        // receive the same buffer again.
        auto pooled = DPXDecoder::decode(QByteArrayView(file), Target::bgra8, *pool);
        ASSERT_TRUE(pooled.ok());
        EXPECT_EQ(std::memcmp((*pooled)->data(), fresh->data(), fresh->sizeInBytes()), 0);
        if (round == 0)
            first = pooled->get();
        else
            EXPECT_EQ(pooled->get(), first);  // the buffer went back to the pool and came out again
    }
    // After both rounds the single pooled buffer is idle again.
    EXPECT_EQ(pool->idleCount(), 1u);
    // A pool of another size or format is not used.
    auto other = tv::media::PixelBufferPool::create(6, 4, PixelFormat::rgba16f, 1);
    ASSERT_TRUE(other);
    // A pool of the wrong format is passed by; decode still returns a freshly allocated bgra8
    // frame.
    auto elsewhere = DPXDecoder::decode(QByteArrayView(file), Target::bgra8, *other);
    ASSERT_TRUE(elsewhere.ok());
    EXPECT_EQ((*elsewhere)->format(), PixelFormat::bgra8);
    // Reassigning releases the first frame. The idle count staying at 0 shows a buffer not taken
    // from this pool does not join it.
    elsewhere = DPXDecoder::decode(QByteArrayView(file), Target::bgra8, *other);
    EXPECT_EQ(other->idleCount(), 0u);
}
