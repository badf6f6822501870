#include "media/SnappyDecompressor.h"

#include "HapTestMedia.h"

#include <gtest/gtest.h>

#include <snappy.h>

#include <cstring>
#include <limits>
#include <string>

namespace tv::media {
namespace {

using test::hap::Bytes;
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

QString snappyText(const HAPError& error)
{
    EXPECT_EQ(error.code, HAPError::Code::snappyDecompressionFailed);
    return error.message;
}

TEST(SnappyDecompressor, ReadsVarintPreambles)
{
    struct Case {
        Bytes bytes;
        std::uint64_t value;
        std::size_t length;
    };
    const Case cases[] = {
        {{0x00}, 0, 1},
        {{0x7F}, 127, 1},
        {{0x80, 0x01}, 128, 2},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, (std::uint64_t{1} << 35) - 1, 5},
        {{0x05, 0xFF}, 5, 1},
    };
    for (const Case& c : cases) {
        auto varint = SnappyDecompressor::readVarint(c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(varint.ok());
        EXPECT_EQ(varint->value, c.value);
        EXPECT_EQ(varint->length, c.length);
    }
}

TEST(SnappyDecompressor, RefusesBadVarints)
{
    struct Case {
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {{}, "Unexpected end of stream while reading varint length"},
        {{0x80, 0x80}, "Unexpected end of stream while reading varint length"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "Varint length exceeds 35 bits"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x01}, "Varint length exceeds 35 bits"},
    };
    for (const Case& c : cases) {
        auto varint = SnappyDecompressor::readVarint(c.bytes.data(), c.bytes.size());
        ASSERT_FALSE(varint.ok());
        EXPECT_EQ(snappyText(varint.error()), QString::fromLatin1(c.message));
        EXPECT_EQ(varint.error().errorDescription(), "Snappy decompression failed: " + QString::fromLatin1(c.message));
    }
}

// Each malformed stream and the exact text its failure carries.
TEST(SnappyDecompressor, ReportsEachMalformedElement)
{
    struct Case {
        const char* name;
        Bytes stream;
        std::size_t capacity;
        const char* message;
    };
    const Case cases[] = {
        {"declared length above capacity", {11, 0x00, 'a'}, 10, "Expected length 11 exceeds destination capacity 10"},
        {"copy at output position 0", {8, 0x01 | (0 << 2), 0x01}, 8, "Invalid copy offset 1 at destination position 0"},
        {"1-byte copy offset byte missing", {8, 0x00, 'a', 0x01}, 8, "Truncated copy offset"},
        {"1-byte copy offset 0", {8, 0x00, 'a', 0x01, 0x00}, 8, "Invalid copy offset 0 at destination position 1"},
        {"1-byte copy past declared length", {5, 0x00, 'a', 0x01 | (3 << 2), 0x01}, 8,
         "Invalid copy offset 1 at destination position 1"},
        {"1-byte copy offset beyond output", {8, 0x00, 'a', 0x01, 0x02}, 8,
         "Invalid copy offset 2 at destination position 1"},
        {"2-byte copy offset missing", {8, 0x00, 'a', 0x02, 0x01}, 8, "Truncated 2-byte copy offset"},
        {"2-byte copy offset beyond output", {8, 0x00, 'a', 0x02, 0x02, 0x00}, 8,
         "Invalid 2-byte copy offset 2 at dest 1"},
        {"4-byte copy offset missing", {8, 0x00, 'a', 0x03, 0x01, 0x00, 0x00}, 8, "Truncated 4-byte copy offset"},
        {"4-byte copy offset 0", {8, 0x00, 'a', 0x03, 0x00, 0x00, 0x00, 0x00}, 8,
         "Invalid 4-byte copy offset 0 at dest 1"},
        {"extended literal length missing", {8, 60 << 2}, 8, "Truncated literal length"},
        {"two-byte literal length cut", {8, 61 << 2, 0x01}, 8, "Truncated literal length"},
        {"literal beyond input", {8, 0x04, 'a'}, 8, "Literal read overflow"},
        {"literal beyond declared length", {1, 0x04, 'a', 'b'}, 8, "Literal read overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes destination(c.capacity);
        auto written = SnappyDecompressor::decompressRaw(c.stream.data(), c.stream.size(), destination.data(),
                                                         destination.size());
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(snappyText(written.error()), QString::fromLatin1(c.message));
    }
}

TEST(SnappyDecompressor, AcceptsElementsEndingExactlyAtTheInputEnd)
{
    // A 2-byte-offset copy whose second offset byte is the last input byte.
    const Bytes copy2 = {4, 0x00, 'a', 0x02 | (2 << 2), 0x01, 0x00};
    Bytes out(4);
    auto written = SnappyDecompressor::decompressRaw(copy2.data(), copy2.size(), out.data(), out.size());
    ASSERT_TRUE(written.ok()) << written.error().message.toStdString();
    EXPECT_EQ(*written, 4u);
    EXPECT_EQ(out, (Bytes{'a', 'a', 'a', 'a'}));

    // A literal that ends exactly at the input end.
    const Bytes literal = {3, 0x08, 'x', 'y', 'z'};
    Bytes three(3);
    written = SnappyDecompressor::decompressRaw(literal.data(), literal.size(), three.data(), three.size());
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(three, (Bytes{'x', 'y', 'z'}));
}

TEST(SnappyDecompressor, OverlappingCopyRepeatsItsPattern)
{
    const Bytes stream = {9, 0x00, 'q', 0x01 | (4 << 2), 0x01};
    Bytes out(9);
    auto written = SnappyDecompressor::decompressRaw(stream.data(), stream.size(), out.data(), out.size());
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, 9u);
    EXPECT_EQ(out, Bytes(9, 'q'));
}

TEST(SnappyDecompressor, EmptyAndPreambleOnlyStreams)
{
    const Bytes zero = {0x00, 0x00, 'a'};
    Bytes out(4, 0xEE);
    auto written = SnappyDecompressor::decompressRaw(zero.data(), zero.size(), out.data(), out.size());
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, 0u);
    EXPECT_EQ(out, Bytes(4, 0xEE));

    const Bytes preambleOnly = {6};
    written = SnappyDecompressor::decompressRaw(preambleOnly.data(), preambleOnly.size(), out.data(), 8);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, 0u);
    EXPECT_EQ(out, Bytes(4, 0xEE));

    auto whole = SnappyDecompressor::decompress(preambleOnly.data(), preambleOnly.size(), kNoLimit);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(*whole, Bytes(6, 0));
}

TEST(SnappyDecompressor, StreamEndingEarlyLeavesZeros)
{
    const Bytes stream = {8, 0x10, '1', '2', '3', '4', '5'};
    auto whole = SnappyDecompressor::decompress(stream.data(), stream.size(), kNoLimit);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(*whole, (Bytes{'1', '2', '3', '4', '5', 0, 0, 0}));
}

TEST(SnappyDecompressor, RefusesDeclaredLengthAboveTheLimitBeforeAllocating)
{
    // 0xFF 0xFF 0xFF 0xFF 0x7F declares 32 GiB - 1.
    const Bytes stream = {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 'a'};
    auto whole = SnappyDecompressor::decompress(stream.data(), stream.size(), 1 << 20);
    ASSERT_FALSE(whole.ok());
    EXPECT_EQ(whole.error().code, HAPError::Code::decompressionFailed);
    EXPECT_EQ(whole.error().errorDescription(), "HAP texture block decompression failed.");
}

std::string sampleText(std::size_t size)
{
    std::string text;
    const char* words[] = {"stage ", "cue ", "fade ", "layer ", "output ", "timecode "};
    for (std::size_t i = 0; text.size() < size; ++i)
        text += words[(i * 7 + i / 5) % 6];
    text.resize(size);
    return text;
}

// Block-texture-like data: runs of repeated 8-byte blocks with noise.
Bytes textureLike(std::size_t size, std::uint32_t seed)
{
    Bytes noise = test::hap::randomBytes(size, seed);
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = (noise[i / 64] & 1) ? noise[i] : noise[(i % 8) + (i / 256) * 8 % size];
    return out;
}

TEST(SnappyDecompressor, MatchesLibsnappyOnVariedInputs)
{
    std::vector<Bytes> inputs;
    for (std::size_t size : {1u, 2u, 15u, 16u, 17u, 63u, 64u, 65u, 1000u, 65536u, 70001u, 1u << 20}) {
        const std::string text = sampleText(size);
        inputs.emplace_back(text.begin(), text.end());
        inputs.push_back(test::hap::randomBytes(size, static_cast<std::uint32_t>(size)));
        inputs.push_back(textureLike(size, static_cast<std::uint32_t>(size) + 1));
        inputs.emplace_back(size, static_cast<std::uint8_t>(size));
    }
    // Short repeating patterns exercise every small copy offset.
    for (std::size_t period = 1; period <= 20; ++period) {
        Bytes pattern;
        for (std::size_t i = 0; i < 3000; ++i)
            pattern.push_back(static_cast<std::uint8_t>('a' + (i % period)));
        inputs.push_back(pattern);
    }
    for (const Bytes& input : inputs) {
        const Bytes compressed = test::hap::snappyCompress(input);
        auto whole = SnappyDecompressor::decompress(compressed.data(), compressed.size(), kNoLimit);
        ASSERT_TRUE(whole.ok()) << whole.error().message.toStdString();
        ASSERT_EQ(*whole, input) << "size " << input.size();

        // Into a larger destination: nothing behind the declared length changes.
        Bytes roomy(input.size() + 40, 0xA5);
        auto written = SnappyDecompressor::decompressRaw(compressed.data(), compressed.size(), roomy.data(),
                                                         roomy.size());
        ASSERT_TRUE(written.ok());
        ASSERT_EQ(*written, input.size());
        ASSERT_TRUE(std::equal(input.begin(), input.end(), roomy.begin()));
        ASSERT_EQ(Bytes(roomy.begin() + static_cast<std::ptrdiff_t>(input.size()), roomy.end()), Bytes(40, 0xA5));
    }
}

// Truncated streams that still parse give the bytes produced so far and
// zeros behind them, even though the fast paths write ahead.
TEST(SnappyDecompressor, TruncatedStreamsKeepZerosBehindTheOutput)
{
    Bytes input;
    for (int part = 0; part < 40; ++part) {
        const std::string text = sampleText(37 + static_cast<std::size_t>(part) * 5);
        const Bytes noise = test::hap::randomBytes(static_cast<std::size_t>(part % 9) + 1, static_cast<std::uint32_t>(part));
        input.insert(input.end(), text.begin(), text.end());
        input.insert(input.end(), noise.begin(), noise.end());
    }
    const Bytes compressed = test::hap::snappyCompress(input);
    int accepted = 0;
    for (std::size_t cut = 2; cut < compressed.size(); ++cut) {
        Bytes out(input.size(), 0);
        auto written = SnappyDecompressor::decompressRaw(compressed.data(), cut, out.data(), out.size());
        if (!written.ok())
            continue;
        ++accepted;
        const auto produced = static_cast<std::ptrdiff_t>(*written);
        ASSERT_LT(*written, input.size());
        ASSERT_TRUE(std::equal(input.begin(), input.begin() + produced, out.begin()));
        for (std::size_t i = *written; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0) << "cut " << cut << " index " << i;
    }
    EXPECT_GT(accepted, 10);
}

}  // namespace
}  // namespace tv::media
