/*
 * Tests HAPDecoder on synthetic frames: random block bytes are wrapped in section headers,
 * optionally Snappy-compressed or split into chunks by the test::hap helpers, and then decoded.
 * The expected picture always comes from running HAPBlockDecoder directly on the same blocks.
 * These tests therefore check the framing, decompression, chunk joining, buffer pooling and
 * GPU-route fallback around the block decoders, not the block decoders themselves. Error cases
 * check both the HAPError code and its exact description text. Most tests build their own
 * single-threaded decoder without a route, so pools and route state stay within one test.
 */
#include "media/HAPDecoder.h"

#include "media/HAPBlockDecoder.h"
#include "media/HAPGpuRoute.h"

#include "HapTestMedia.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/packet.h>
}

#include <cstring>
#include <memory>

namespace tv::media {
namespace {

using test::hap::Bytes;
using test::hap::concat;
using test::hap::section;
using test::hap::sectionHeader;
using test::hap::snappyCompress;

// The low nibble 0xB picks DXT1, and the high nibble picks how the payload is stored: plain,
// Snappy or chunked, as the names say. DecodesEveryKind and the compression-nibble test vary the
// two halves separately.
constexpr std::uint8_t kPlainDXT1 = 0xAB;
constexpr std::uint8_t kSnappyDXT1 = 0xBB;
constexpr std::uint8_t kComplexDXT1 = 0xCB;

// Errors are compared against these exact strings, so changing a message in the decoder breaks
// these tests.
const char* const kInvalidDataLength = "HAP frame data length is invalid or truncated.";
const char* const kDecompressionFailed = "HAP texture block decompression failed.";

// Counts 4x4 blocks, rounding each side up: 13x9 gives 4 x 3 = 12 blocks.
std::size_t blocksHAPDecoderFor(int width, int height)
{
    return static_cast<std::size_t>((width + 3) / 4) * static_cast<std::size_t>((height + 3) / 4);
}

// Random blocks: any 8 or 16 bytes are a valid DXT/BC4/YCoCg block.
Bytes texture(int width, int height, std::size_t bytesPerBlock, std::uint32_t seed)
{
    return test::hap::randomBytes(blocksHAPDecoderFor(width, height) * bytesPerBlock, seed);
}

// The picture the block decoders make from `blocks`, rows packed.
Bytes expectedPicture(HAPBlockDecoder::Format format, const Bytes& blocks, const std::uint8_t* alpha, int width, int height)
{
    // The output is packed at width * 4 bytes per row, the same layout picture() produces, and the
    // call covers block rows 0 up to blocksDown(height), which is the whole picture.
    Bytes pixels(static_cast<std::size_t>(width * height) * 4, 0);
    HAPBlockDecoder::decodeBlockRows(format, blocks.data(), blocks.size(), alpha,
                                     {pixels.data(), width, height, static_cast<std::size_t>(width) * 4}, 0,
                                     HAPBlockDecoder::blocksDown(height));
    return pixels;
}

// Copies only width * 4 bytes of each row, so any bytes past that in a pooled buffer's row are
// left out and the result compares directly with expectedPicture.
Bytes picture(const PixelBuffer& buffer)
{
    Bytes pixels;
    for (int y = 0; y < buffer.height(); ++y)
        pixels.insert(pixels.end(), buffer.row(y), buffer.row(y) + static_cast<std::size_t>(buffer.width()) * 4);
    return pixels;
}

// Records a non-fatal failure and returns null when decoding fails; callers then ASSERT on the
// pointer to stop before dereferencing it.
std::shared_ptr<PixelBuffer> decodeHAPOk(HAPDecoder& decoder, const Bytes& frame, HAPCodecType codec, int width, int height)
{
    auto decoded = decoder.decodeFrameData(frame.data(), frame.size(), codec, width, height);
    EXPECT_TRUE(decoded.ok()) << (decoded.ok() ? "" : decoded.error().errorDescription().toStdString());
    return decoded.ok() ? *decoded : nullptr;
}

// On an unexpected success this returns a default HAPError after recording the failure, so the
// caller's code checks still have a value to compare.
HAPError decodeHAPError(HAPDecoder& decoder, const Bytes& frame, HAPCodecType codec, int width, int height)
{
    auto decoded = decoder.decodeFrameData(frame.data(), frame.size(), codec, width, height);
    EXPECT_FALSE(decoded.ok());
    return decoded.ok() ? HAPError{} : decoded.error();
}

HAPDecoder::Options singleThread()
{
    return HAPDecoder::Options{1, nullptr};
}

TEST(HAPDecoder, RefusesFramesTooShortOrWithoutSize)
{
    HAPDecoder decoder(singleThread());
    const Bytes three = {0x01, 0x00, 0x00};
    const Bytes frame = section(kPlainDXT1, texture(4, 4, 8, 1));
    struct Case {
        const Bytes* bytes;
        int width;
        int height;
    };
    // Three bytes cannot hold even a 4-byte section header. A zero or negative width or height is
    // refused with the same length error as a truncated frame.
    for (const Case& c : {Case{&three, 4, 4}, Case{&frame, 0, 4}, Case{&frame, 4, 0}, Case{&frame, -3, 4}}) {
        const HAPError error = decodeHAPError(decoder, *c.bytes, HAPCodecType::hap1, c.width, c.height);
        EXPECT_EQ(error.code, HAPError::Code::invalidDataLength);
        EXPECT_EQ(error.errorDescription(), kInvalidDataLength);
    }
}

TEST(HAPDecoder, PacketsWithoutDataOrTooShortAreRefused)
{
    HAPDecoder decoder(singleThread());
    // A null packet has its own code and its own text, separate from the length error.
    auto missing = decoder.decodePacket(nullptr, HAPCodecType::hap1, 4, 4);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, HAPError::Code::emptyBlockBuffer);
    EXPECT_EQ(missing.error().errorDescription(), "CMSampleBuffer contains empty CMBlockBuffer.");

    struct PacketFreer {
        void operator()(AVPacket* p) const { av_packet_free(&p); }
    };
    std::unique_ptr<AVPacket, PacketFreer> owned(av_packet_alloc());
    AVPacket* packet = owned.get();
    ASSERT_NE(packet, nullptr);
    // Four zero bytes form only a header with nothing after it, which the decoder rejects with the
    // length error.
    ASSERT_EQ(av_new_packet(packet, 4), 0);
    std::memset(packet->data, 0, 4);
    auto tooShort = decoder.decodePacket(packet, HAPCodecType::hap1, 4, 4);
    ASSERT_FALSE(tooShort.ok());
    EXPECT_EQ(tooShort.error().errorDescription(), kInvalidDataLength);

    const Bytes frame = section(kPlainDXT1, texture(4, 4, 8, 2));
    // The same packet is grown to the frame's size and overwritten, so the final call shows that a
    // packet of adequate length decodes.
    ASSERT_EQ(av_grow_packet(packet, static_cast<int>(frame.size()) - 4), 0);
    std::memcpy(packet->data, frame.data(), frame.size());
    auto decoded = decoder.decodePacket(packet, HAPCodecType::hap1, 4, 4);
    EXPECT_TRUE(decoded.ok());
}

TEST(HAPDecoder, ParsesShortAndLongSectionHeaders)
{
    struct Case {
        Bytes bytes;
        std::uint64_t length;
        std::uint8_t type;
        std::size_t headerLength;
    };
    // A short header is a little-endian 24-bit length followed by the type byte. A zero 24-bit
    // length means an 8-byte header whose last four bytes are a little-endian 32-bit length, so 78
    // 56 34 12 reads as 0x12345678. Bytes after those eight are not counted in the header.
    const Case cases[] = {
        {{0x10, 0x20, 0x03, 0xAB}, 0x032010, 0xAB, 4},
        {{0x00, 0x00, 0x00, 0xBB, 0x78, 0x56, 0x34, 0x12}, 0x12345678, 0xBB, 8},
        {{0x00, 0x00, 0x00, 0xBB, 0x01, 0x02, 0x03, 0x04, 0x05}, 0x04030201, 0xBB, 8},
        // Under 8 bytes with a zero 24-bit length: the rest of the frame.
        {{0x00, 0x00, 0x00, 0xAB, 0x01, 0x02}, 2, 0xAB, 4},
        {{0x00, 0x00, 0x00, 0xAB}, 0, 0xAB, 4},
    };
    for (const Case& c : cases) {
        const auto header = HAPDecoder::parseSectionHeader(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(header.length, c.length);
        EXPECT_EQ(header.type, c.type);
        EXPECT_EQ(header.headerLength, c.headerLength);
    }
}

TEST(HAPDecoder, DecodesPlainFramesWhateverTheUnknownCompressionNibble)
{
    const int width = 13;
    const int height = 9;
    const Bytes blocks = texture(width, height, 8, 3);
    const Bytes expected = expectedPicture(HAPBlockDecoder::Format::dxt1, blocks, nullptr, width, height);
    HAPDecoder decoder(singleThread());
    // Only 0xA is the named plain value; high nibbles 0x0, 0xF and 0x1 with DXT1 must decode as
    // plain bytes too, under both header lengths.
    for (std::uint8_t compression : {0xA, 0x0, 0xF, 0x1}) {
        for (bool longHeader : {false, true}) {
            const Bytes frame = section(static_cast<std::uint8_t>(compression << 4 | 0xB), blocks, longHeader);
            auto buffer = decodeHAPOk(decoder, frame, HAPCodecType::hap1, width, height);
            ASSERT_TRUE(buffer);
            EXPECT_EQ(picture(*buffer), expected) << "compression " << int(compression) << " long " << longHeader;
        }
    }
}

TEST(HAPDecoder, CutsASectionLengthToTheBytesPresent)
{
    // 8x4 is two DXT1 blocks, 16 bytes, while the header claims 0xFFFFFF bytes. The decoder must
    // use just the 16 that follow and still decode the picture.
    const Bytes blocks = texture(8, 4, 8, 4);
    Bytes frame = concat({sectionHeader(kPlainDXT1, 0xFFFFFF), blocks});
    HAPDecoder decoder(singleThread());
    auto buffer = decodeHAPOk(decoder, frame, HAPCodecType::hap1, 8, 4);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(picture(*buffer), expectedPicture(HAPBlockDecoder::Format::dxt1, blocks, nullptr, 8, 4));
}

TEST(HAPDecoder, DecodesSnappyFrames)
{
    const int width = 37;
    const int height = 21;
    const Bytes blocks = texture(width, height, 16, 5);
    HAPDecoder decoder(singleThread());
    for (bool longHeader : {false, true}) {
        // Under 0xBE the low nibble is the DXT5 value used in DecodesEveryKind, so the texture is
        // 16 bytes per block and is Snappy-compressed whole.
        const Bytes frame = section(0xBE, snappyCompress(blocks), longHeader);
        auto buffer = decodeHAPOk(decoder, frame, HAPCodecType::hapAlpha, width, height);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(picture(*buffer), expectedPicture(HAPBlockDecoder::Format::dxt5, blocks, nullptr, width, height));
    }
}

TEST(HAPDecoder, SnappyFrameDeclaringNothingFails)
{
    HAPDecoder decoder(singleThread());
    // A Snappy stream declaring zero output bytes gets the general decompression error, not the
    // Snappy-specific one.
    const HAPError error = decodeHAPError(decoder, section(kSnappyDXT1, Bytes{0x00, 0x00}), HAPCodecType::hap1, 4, 4);
    EXPECT_EQ(error.code, HAPError::Code::decompressionFailed);
    EXPECT_EQ(error.errorDescription(), kDecompressionFailed);
}

TEST(HAPDecoder, SnappyFailuresCarryTheDecoderText)
{
    HAPDecoder decoder(singleThread());
    // Declares 8 bytes, then a 4-byte literal with only 1 byte behind it.
    const HAPError error =
        decodeHAPError(decoder, section(kSnappyDXT1, Bytes{0x08, 0x0C, 'a'}), HAPCodecType::hap1, 4, 4);
    EXPECT_EQ(error.code, HAPError::Code::snappyDecompressionFailed);
    // The description carries the Snappy decoder's own message after a fixed prefix.
    EXPECT_EQ(error.errorDescription(), "Snappy decompression failed: Literal read overflow");
}

// Regression: a preamble could declare up to 32 GiB, and a zero-filled
// buffer of that size was made before anything was checked.
TEST(HAPDecoder, DeclaredLengthsAboveTheTextureSizeFail)
{
    HAPDecoder decoder(singleThread());
    const Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 'a'};  // 32 GiB - 1
    const std::size_t expected = HAPDecoder::expectedTextureSize(HAPCodecType::hap1, 64, 64);
    // 64x64 is 16 x 16 blocks of 8 bytes, 2048 bytes, which is the most any frame of this size may
    // decompress to.
    ASSERT_EQ(expected, 16u * 16u * 8u);
    // Writes expected + 1 = 2049 as a two-byte Snappy length varint: 2049 & 0x7F = 0x01 with the
    // continuation bit gives 0x81, then 2049 >> 7 gives 0x10.
    Bytes oneTooMany = {static_cast<std::uint8_t>(((expected + 1) & 0x7F) | 0x80),
                        static_cast<std::uint8_t>((expected + 1) >> 7), 0x00, 'a'};
    // In the two-chunk case the chunks decompress to 1032 and 1024 bytes, 2056 in all, eight above
    // the 2048-byte limit.
    const std::vector<Bytes> frames = {
        section(kSnappyDXT1, huge),
        section(kSnappyDXT1, oneTooMany),
        // Chunked: one chunk declaring 32 GiB.
        section(kComplexDXT1, test::hap::complexPayload({{huge, 0x0B}})),
        // Chunked: each chunk fits, their total does not.
        section(kComplexDXT1, test::hap::complexPayload({{snappyCompress(Bytes(expected / 2 + 8, 1)), 0x0B},
                                                         {snappyCompress(Bytes(expected / 2, 2)), 0x0B}})),
        // Chunked without a size table: one stream declaring 32 GiB.
        section(kComplexDXT1, concat({section(0x01, section(0x02, Bytes{0x0B})), huge})),
    };
    // Each oversized declaration reports decompressionFailed, whether it comes from a whole-frame
    // Snappy stream, one chunk, the sum of chunks, or a stream without a size table.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const HAPError error = decodeHAPError(decoder, frames[i], HAPCodecType::hap1, 64, 64);
        EXPECT_EQ(error.code, HAPError::Code::decompressionFailed) << "frame " << i;
    }
    // Exactly the texture size is fine.
    const Bytes full = snappyCompress(Bytes(expected, 0));
    EXPECT_TRUE(decodeHAPOk(decoder, section(kSnappyDXT1, full), HAPCodecType::hap1, 64, 64));
}

// One chunked-frame layout for DecodesChunkedFramesInEveryLayout: how many chunks, whether each is
// Snappy-compressed, and the options passed to complexPayload, which the case names describe.
struct ComplexCase {
    const char* name;
    int chunks;
    bool snappy;
    test::hap::ComplexOptions options;
};

TEST(HAPDecoder, DecodesChunkedFramesInEveryLayout)
{
    const int width = 64;
    const int height = 36;
    const Bytes blocks = texture(width, height, 8, 6);
    const Bytes expected = expectedPicture(HAPBlockDecoder::Format::dxt1, blocks, nullptr, width, height);
    const ComplexCase cases[] = {
        {"one snappy chunk", 1, true, {}},
        {"four snappy chunks", 4, true, {}},
        {"four plain chunks", 4, false, {}},
        {"no compressor table means Snappy", 3, true, {false, false, false, false}},
        {"offsets, stored in reverse", 5, true, {true, true, true, false}},
        {"8-byte headers", 4, true, {true, true, false, true}},
        {"plain, offsets, 8-byte headers", 7, false, {true, true, true, true}},
    };
    // Every layout runs with one and four threads and with short and long outer headers, so
    // neither chunk boundaries nor threading may change the picture.
    for (int threads : {1, 4}) {
        HAPDecoder decoder(HAPDecoder::Options{threads, nullptr});
        for (const ComplexCase& c : cases) {
            const auto chunks = test::hap::splitIntoChunks(blocks, c.chunks, c.snappy);
            for (bool longFrameHeader : {false, true}) {
                const Bytes frame = section(kComplexDXT1, test::hap::complexPayload(chunks, c.options), longFrameHeader);
                auto buffer = decodeHAPOk(decoder, frame, HAPCodecType::hap1, width, height);
                ASSERT_TRUE(buffer) << c.name;
                EXPECT_EQ(picture(*buffer), expected) << c.name << " threads " << threads;
            }
        }
    }
}

TEST(HAPDecoder, ComplexPayloadJoinsPlainAndSnappyChunks)
{
    HAPDecoder decoder(singleThread());
    const Bytes a = {1, 2, 3, 4, 5};
    const Bytes b = {6, 7, 8};
    // The second value of each pair is the chunk's compressor byte. The expected join shows 0x0A
    // and 0x07 chunks copied as stored and the 0x0B chunk Snappy-decoded, in chunk order.
    const Bytes payload = test::hap::complexPayload({{a, 0x0A}, {snappyCompress(b), 0x0B}, {a, 0x07}});
    auto joined = decoder.decodeComplexPayload(payload.data(), payload.size(), 1000);
    ASSERT_TRUE(joined.ok());
    EXPECT_EQ(*joined, concat({a, b, a}));
}

TEST(HAPDecoder, ComplexPayloadWithoutSizeTableIsOneSnappyStream)
{
    HAPDecoder decoder(singleThread());
    const Bytes data = test::hap::randomBytes(300, 9);
    // The outer 0x01 section holds only a 0x02 compressor section and no size table, so everything
    // after it is read as a single Snappy stream.
    const Bytes payload = concat({section(0x01, section(0x02, Bytes{0x0B})), snappyCompress(data)});
    auto joined = decoder.decodeComplexPayload(payload.data(), payload.size(), 1000);
    ASSERT_TRUE(joined.ok());
    EXPECT_EQ(*joined, data);
}

TEST(HAPDecoder, ChunkRunningPastThePayloadEndsTheChunks)
{
    HAPDecoder decoder(singleThread());
    const Bytes a = {1, 2, 3, 4};
    Bytes payload = test::hap::complexPayload({{a, 0x0A}, {a, 0x0A}, {a, 0x0A}});
    // Dropping the last byte cuts the third chunk short. The first two chunks are kept and the
    // call still succeeds.
    payload.resize(payload.size() - 1);
    auto joined = decoder.decodeComplexPayload(payload.data(), payload.size(), 1000);
    ASSERT_TRUE(joined.ok());
    EXPECT_EQ(*joined, concat({a, a}));
}

// Regression: payloads shorter than a section header, and tables that do
// not fit, were read past their end; offsets near 4 GiB wrapped in 32 bits.
TEST(HAPDecoder, MalformedComplexPayloadsDecodeToNothing)
{
    HAPDecoder decoder(singleThread());
    // The size table holds one chunk of 0x10 bytes, and the offset table places it at 0xFFFFFFF8.
    // Their sum, 0x100000008, does not fit in 32 bits.
    Bytes wrappingOffset = concat({section(0x01, concat({section(0x03, Bytes{0x10, 0, 0, 0}),
                                                         section(0x04, Bytes{0xF8, 0xFF, 0xFF, 0xFF})})),
                                   Bytes(16, 0xAA)});
    // Eight payloads, indexed 0 to 7 in order: empty, one byte, three bytes, an oversized table,
    // the same inside an oversized container, a short size table, the wrapping offset, and a
    // stream declaring nothing.
    const std::vector<Bytes> payloads = {
        {},
        {0x01},
        {0x04, 0x00, 0x00},
        // A size table claiming 64 entries in 2 bytes.
        concat({sectionHeader(0x01, 6), sectionHeader(0x03, 256), Bytes{1, 0}}),
        // The same inside a container that claims more than the payload.
        concat({sectionHeader(0x01, 200), sectionHeader(0x03, 256), Bytes{1, 0}}),
        // Size table of fewer than 4 bytes holds no entry: one Snappy stream, empty here.
        concat({section(0x01, section(0x03, Bytes{1, 2, 3}))}),
        wrappingOffset,
        // Regression: no size table and a stream declaring nothing copied from a null buffer.
        concat({section(0x01, section(0x02, Bytes{0x0B})), Bytes{0x00}}),
    };
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        const Bytes frame = section(kComplexDXT1, payloads[i]);
        auto decoded = decoder.decodeFrameData(frame.data(), frame.size(), HAPCodecType::hap1, 8, 8);
        ASSERT_FALSE(decoded.ok()) << "payload " << i;
        // Only payload 5 reaches Snappy itself: its three-byte size table holds no entry, so the
        // empty remainder is handed to Snappy and fails with Snappy's own code.
        if (i == 5)
            EXPECT_EQ(decoded.error().code, HAPError::Code::snappyDecompressionFailed);
        else
            EXPECT_EQ(decoded.error().errorDescription(), kDecompressionFailed) << "payload " << i;
    }
}

// Regression: with short texture data the rest of a pooled buffer still
// showed the previous frame.
TEST(HAPDecoder, ShortTextureClearsTheRestOfAReusedBuffer)
{
    const int width = 16;
    const int height = 12;
    HAPDecoder decoder(singleThread());
    // White DXT1 blocks: c0 = 0xFFFF, c1 = 0, every index 0.
    Bytes white;
    for (std::size_t k = 0; k < blocksHAPDecoderFor(width, height); ++k)
        white.insert(white.end(), {0xFF, 0xFF, 0, 0, 0, 0, 0, 0});
    // Only the address is kept. The first buffer is released when this block ends, so the pool can
    // hand the same memory to the second decode.
    const std::uint8_t* firstPixels = nullptr;
    {
        auto first = decodeHAPOk(decoder, section(kPlainDXT1, white), HAPCodecType::hap1, width, height);
        ASSERT_TRUE(first);
        firstPixels = first->data();
    }
    // 5.5 blocks: blocks 0-4 decode; block 5 on (second block row's second block) is cleared.
    const Bytes shortTexture(white.begin(), white.begin() + 44);
    // 44 bytes are five full 8-byte blocks plus four bytes of a sixth; the partial block is not
    // decoded.
    auto second = decodeHAPOk(decoder, section(kPlainDXT1, shortTexture), HAPCodecType::hap1, width, height);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->data(), firstPixels) << "the pool should hand out the same buffer again";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A 16-wide picture has four blocks per block row, so pixel (4, 4) falls in block (4 /
            // 4) * 4 + 4 / 4 = 5, the first cleared one.
            const int block = (y / 4) * 4 + x / 4;
            // Decoded white pixels are 0xFF in all four bytes, and cleared ones are zero in all
            // four, alpha included.
            const std::uint32_t expected = block < 5 ? 0xFFFFFFFFu : 0u;
            std::uint32_t pixel;
            std::memcpy(&pixel, second->row(y) + 4 * x, 4);
            ASSERT_EQ(pixel, expected) << x << "," << y;
        }
    }
}

TEST(HAPDecoder, TextureFormatDecidesTheDecoder)
{
    struct Case {
        std::uint8_t format;
        HAPCodecType codec;
        HAPCodecType kind;
    };
    // The low nibble overrides the track's codec: 0xB gives hap1, 0xC gives hap7, 0xE gives
    // hapAlpha, 0x1 gives hapAlphaOnly and 0xF gives hapQ. The exception is a hapQAlpha track,
    // which keeps hapQAlpha for 0xF, and unlisted nibbles such as 0x7 and 0x0 leave the track's
    // codec unchanged.
    const Case cases[] = {
        {0xC, HAPCodecType::hap1, HAPCodecType::hap7},
        {0xC, HAPCodecType::hapQ, HAPCodecType::hap7},
        {0xB, HAPCodecType::hap7, HAPCodecType::hap1},
        {0xE, HAPCodecType::hap1, HAPCodecType::hapAlpha},
        {0x1, HAPCodecType::hap1, HAPCodecType::hapAlphaOnly},
        {0xF, HAPCodecType::hapQ, HAPCodecType::hapQ},
        {0xF, HAPCodecType::hap1, HAPCodecType::hapQ},
        {0xF, HAPCodecType::hapQAlpha, HAPCodecType::hapQAlpha},
        {0x7, HAPCodecType::hap7, HAPCodecType::hap7},
        {0x0, HAPCodecType::hapAlphaOnly, HAPCodecType::hapAlphaOnly},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HAPDecoder::effectiveCodec(c.format, c.codec), c.kind) << int(c.format);
}

TEST(HAPDecoder, DecodesEveryKind)
{
    const int width = 21;
    const int height = 10;
    const std::size_t blocks = blocksHAPDecoderFor(width, height);
    struct Case {
        const char* name;
        std::uint8_t format;
        HAPCodecType codec;
        HAPBlockDecoder::Format blockFormat;
        std::size_t bytesPerBlock;
    };
    const Case cases[] = {
        {"DXT1", 0xB, HAPCodecType::hap1, HAPBlockDecoder::Format::dxt1, 8},
        {"DXT5", 0xE, HAPCodecType::hapAlpha, HAPBlockDecoder::Format::dxt5, 16},
        {"YCoCg", 0xF, HAPCodecType::hapQ, HAPBlockDecoder::Format::scaledYCoCg, 16},
        {"BC4", 0x1, HAPCodecType::hapAlphaOnly, HAPBlockDecoder::Format::bc4, 8},
        {"BC7", 0xC, HAPCodecType::hap7, HAPBlockDecoder::Format::bc7, 16},
        {"BC7 in an unknown format nibble", 0x7, HAPCodecType::hap7, HAPBlockDecoder::Format::bc7, 16},
    };
    HAPDecoder decoder(singleThread());
    for (const Case& c : cases) {
        // The random bytes are seeded with the format nibble so each case gets different blocks.
        // Every case is Snappy-compressed under 0xB0 plus that nibble.
        const Bytes blockBytes = test::hap::randomBytes(blocks * c.bytesPerBlock, c.format);
        const Bytes frame = section(static_cast<std::uint8_t>(0xB0 | c.format), snappyCompress(blockBytes));
        auto buffer = decodeHAPOk(decoder, frame, c.codec, width, height);
        ASSERT_TRUE(buffer) << c.name;
        EXPECT_EQ(picture(*buffer), expectedPicture(c.blockFormat, blockBytes, nullptr, width, height)) << c.name;
    }
}

TEST(HAPDecoder, HapQAlphaRunCarriesAlphaOnlyWhenComplete)
{
    const int width = 12;
    const int height = 8;
    const std::size_t blocks = blocksHAPDecoderFor(width, height);
    const Bytes colour = test::hap::randomBytes(blocks * 16, 11);
    const Bytes alpha = test::hap::randomBytes(blocks * 8, 12);
    HAPDecoder decoder(singleThread());

    // A single run with 24 bytes per block: all 16-byte YCoCg colour blocks, then all 8-byte BC4
    // alpha blocks, stored plain under 0xAF.
    const Bytes full = concat({colour, alpha});
    auto withAlpha = decodeHAPOk(decoder, section(0xAF, full), HAPCodecType::hapQAlpha, width, height);
    ASSERT_TRUE(withAlpha);
    EXPECT_EQ(picture(*withAlpha), expectedPicture(HAPBlockDecoder::Format::scaledYCoCg, colour, alpha.data(), width, height));

    // One byte short of 24 per block: opaque.
    const Bytes cut(full.begin(), full.end() - 1);
    auto opaque = decodeHAPOk(decoder, section(0xAF, cut), HAPCodecType::hapQAlpha, width, height);
    ASSERT_TRUE(opaque);
    EXPECT_EQ(picture(*opaque), expectedPicture(HAPBlockDecoder::Format::scaledYCoCg, colour, nullptr, width, height));

    // The same run in a HAP Q track ignores the alpha blocks.
    auto plainQ = decodeHAPOk(decoder, section(0xAF, full), HAPCodecType::hapQ, width, height);
    ASSERT_TRUE(plainQ);
    EXPECT_EQ(picture(*plainQ), expectedPicture(HAPBlockDecoder::Format::scaledYCoCg, colour, nullptr, width, height));
}

// HAP Q Alpha as written by encoders: a multiple-images section holding the
// YCoCg image and the BC4 alpha image, each with its own compression.
TEST(HAPDecoder, DecodesHapQAlphaFromMultipleImages)
{
    const int width = 37;
    const int height = 21;
    const std::size_t blocks = blocksHAPDecoderFor(width, height);
    const Bytes colour = test::hap::randomBytes(blocks * 16, 21);
    const Bytes alpha = test::hap::randomBytes(blocks * 8, 22);
    const Bytes expected = expectedPicture(HAPBlockDecoder::Format::scaledYCoCg, colour, alpha.data(), width, height);
    const auto colourChunks = test::hap::splitIntoChunks(colour, 3, true);
    struct Case {
        const char* name;
        Bytes images;
    };
    // Each image is its own section with its own storage nibble, and the whole list is wrapped in
    // a 0x0D section. The third case shows that image order and header length do not matter.
    const Case cases[] = {
        {"plain", concat({section(0xAF, colour), section(0xA1, alpha)})},
        {"snappy", concat({section(0xBF, snappyCompress(colour)), section(0xB1, snappyCompress(alpha))})},
        {"alpha first, long headers", concat({section(0xB1, snappyCompress(alpha), true), section(0xBF, snappyCompress(colour), true)})},
        {"chunked colour", concat({section(0xCF, test::hap::complexPayload(colourChunks)), section(0xA1, alpha)})},
    };
    HAPDecoder decoder(singleThread());
    for (const Case& c : cases) {
        for (bool longHeader : {false, true}) {
            auto buffer = decodeHAPOk(decoder, section(0x0D, c.images, longHeader), HAPCodecType::hapQAlpha, width, height);
            ASSERT_TRUE(buffer) << c.name;
            EXPECT_EQ(picture(*buffer), expected) << c.name;
        }
    }

    // An alpha image short of one block leaves the frame opaque.
    const Bytes shortAlpha(alpha.begin(), alpha.end() - 8);
    auto opaque = decodeHAPOk(decoder, section(0x0D, concat({section(0xAF, colour), section(0xA1, shortAlpha)})),
                           HAPCodecType::hapQAlpha, width, height);
    ASSERT_TRUE(opaque);
    EXPECT_EQ(picture(*opaque), expectedPicture(HAPBlockDecoder::Format::scaledYCoCg, colour, nullptr, width, height));

    // Failures inside an image pass on; an empty container decodes nothing.
    const HAPError error = decodeHAPError(decoder, section(0x0D, concat({section(0xBF, Bytes{0x00}), section(0xA1, alpha)})),
                                       HAPCodecType::hapQAlpha, width, height);
    // The colour image is a Snappy stream declaring zero bytes, so the whole frame fails with
    // decompressionFailed even though the alpha image is valid.
    EXPECT_EQ(error.code, HAPError::Code::decompressionFailed);
    EXPECT_EQ(decodeHAPError(decoder, section(0x0D, Bytes{}), HAPCodecType::hapQAlpha, width, height).code,
              HAPError::Code::decompressionFailed);
}

TEST(HAPDecoder, SeveralThreadsGiveTheSamePicture)
{
    // 300x170 is 75 x 43 blocks of 16 bytes, split into eight Snappy chunks. A six-thread decoder
    // must match both a single-threaded one and the direct block decode.
    const int width = 300;
    const int height = 170;
    const Bytes blocks = texture(width, height, 16, 31);
    const Bytes frame = section(0xCF, test::hap::complexPayload(test::hap::splitIntoChunks(blocks, 8, true)));
    HAPDecoder one(singleThread());
    HAPDecoder many(HAPDecoder::Options{6, nullptr});
    auto a = decodeHAPOk(one, frame, HAPCodecType::hapQ, width, height);
    auto b = decodeHAPOk(many, frame, HAPCodecType::hapQ, width, height);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(picture(*a), picture(*b));
    EXPECT_EQ(picture(*a), expectedPicture(HAPBlockDecoder::Format::scaledYCoCg, blocks, nullptr, width, height));
}

TEST(HAPDecoder, KeepsPoolsForTheSixteenLatestSizes)
{
    HAPDecoder decoder(singleThread());
    auto first = decoder.pool(10, 10);
    ASSERT_TRUE(first);
    // Asking twice for the same size returns the same pool object.
    EXPECT_EQ(decoder.pool(10, 10), first);
    auto second = decoder.pool(11, 10);
    // Adds sizes 20x8 through 34x8, which with 10x10 and 11x10 makes one more distinct size than
    // the sixteen kept.
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(decoder.pool(20 + i, 8));
    // 17 sizes seen, the first one is the least recently used.
    EXPECT_NE(decoder.pool(10, 10), first);
    // Taking 10 x 10 again dropped 11 x 10 in turn.
    EXPECT_NE(decoder.pool(11, 10), second);
    // A zero dimension yields no pool.
    EXPECT_FALSE(decoder.pool(0, 10));
}

TEST(HAPDecoder, PixelBufferComesFromThePoolOfItsSize)
{
    HAPDecoder decoder(singleThread());
    auto buffer = decoder.pixelBuffer(33, 7);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->width(), 33);
    EXPECT_EQ(buffer->height(), 7);
    EXPECT_EQ(buffer->format(), PixelFormat::bgra8);
    const std::uint8_t* pixels = buffer->data();
    // Releasing the only reference returns the buffer to its pool as idle, and the next request
    // for 33 x 7 gets the same memory back.
    buffer.reset();
    EXPECT_EQ(decoder.pool(33, 7)->idleCount(), 1u);
    EXPECT_EQ(decoder.pixelBuffer(33, 7)->data(), pixels);
    // A 40000-pixel width gets no buffer. The decode below with that width therefore fails with
    // pixelBufferCreationFailed rather than a length or decompression error.
    EXPECT_FALSE(decoder.pixelBuffer(40000, 1));

    const Bytes frame = section(kPlainDXT1, texture(4, 4, 8, 1));
    const HAPError error = decodeHAPError(decoder, frame, HAPCodecType::hap1, 40000, 4);
    EXPECT_EQ(error.code, HAPError::Code::pixelBufferCreationFailed);
    EXPECT_EQ(error.errorDescription(), "Failed to create a pixel buffer for HAP frame.");
}

// Counts convert calls and keeps the last texture view. On success it fills the whole output with
// 0x42, so a route-made picture can be told apart from the CPU one.
class FakeGpuRoute : public HAPGpuRoute {
public:
    bool isAvailable = true;
    bool succeeds = true;
    int conversions = 0;
    HAPTextureView lastTexture;

    bool available() const override { return isAvailable; }
    bool convert(const HAPTextureView& texture, PixelBuffer& output) override
    {
        ++conversions;
        lastTexture = texture;
        if (!succeeds)
            return false;
        std::memset(output.data(), 0x42, output.sizeInBytes());
        return true;
    }
};

TEST(HAPDecoder, GpuRouteTakesFramesAndFallsBackToTheCpu)
{
    const int width = 8;
    const int height = 8;
    const std::size_t blocks = blocksHAPDecoderFor(width, height);
    const Bytes colour = test::hap::randomBytes(blocks * 16, 41);
    const Bytes alpha = test::hap::randomBytes(blocks * 8, 42);
    // HAP Q Alpha as two images: Snappy-compressed YCoCg colour and plain BC4 alpha, so the route
    // must receive both block sets.
    const Bytes frame = section(0x0D, concat({section(0xBF, snappyCompress(colour)), section(0xA1, alpha)}));
    const Bytes cpuPicture = expectedPicture(HAPBlockDecoder::Format::scaledYCoCg, colour, alpha.data(), width, height);

    auto route = std::make_shared<FakeGpuRoute>();
    HAPDecoder decoder(HAPDecoder::Options{1, route});
    auto viaGpu = decodeHAPOk(decoder, frame, HAPCodecType::hapQAlpha, width, height);
    ASSERT_TRUE(viaGpu);
    EXPECT_EQ(route->conversions, 1);
    EXPECT_EQ(picture(*viaGpu), Bytes(static_cast<std::size_t>(width * height) * 4, 0x42));
    EXPECT_EQ(route->lastTexture.kind, HAPCodecType::hapQAlpha);
    EXPECT_EQ(route->lastTexture.blockBytes, colour.size());
    EXPECT_EQ(route->lastTexture.alphaBytes, alpha.size());
    ASSERT_NE(route->lastTexture.alphaBlocks, nullptr);
    EXPECT_EQ(Bytes(route->lastTexture.alphaBlocks, route->lastTexture.alphaBlocks + alpha.size()), alpha);
    viaGpu.reset();

    // A failing convert still counts as a call, and the frame then comes from the CPU decoders.
    route->succeeds = false;
    auto fallback = decodeHAPOk(decoder, frame, HAPCodecType::hapQAlpha, width, height);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(route->conversions, 2);
    EXPECT_EQ(picture(*fallback), cpuPicture);
    fallback.reset();

    // An unavailable route is never called, so the count stays at 2 and the CPU picture is
    // produced.
    route->isAvailable = false;
    auto unavailable = decodeHAPOk(decoder, frame, HAPCodecType::hapQAlpha, width, height);
    ASSERT_TRUE(unavailable);
    EXPECT_EQ(route->conversions, 2);
    EXPECT_EQ(picture(*unavailable), cpuPicture);
}

TEST(HAPDecoder, DecodeDataReadsAByteArray)
{
    const Bytes blocks = texture(4, 4, 8, 51);
    const Bytes frame = section(kPlainDXT1, blocks);
    const QByteArray data(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
    // A CPU-only decoder: the shared one may take the GPU route, whose
    // interpolated DXT colours may differ by a level or two.
    HAPDecoder decoder(singleThread());
    auto decoded = decoder.decodeData(data, HAPCodecType::hap1, 4, 4);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(picture(**decoded), expectedPicture(HAPBlockDecoder::Format::dxt1, blocks, nullptr, 4, 4));
    // shared() hands back the same instance on every call.
    EXPECT_EQ(&HAPDecoder::shared(), &HAPDecoder::shared());
}

}  // namespace
}  // namespace tv::media
