// The decoder against FFmpeg's own hap decoder on movies written by ffmpeg.
#include "media/HAPDecoder.h"

#include "HapTestMedia.h"
#include "media/HAPGpuRoute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

namespace tv::media {
namespace {

struct FixtureCase {
    std::string file;
    HAPCodecType codec;
    // Largest difference per channel allowed against FFmpeg: both follow the
    // published formats, but FFmpeg rounds the interpolated DXT colours and
    // the YCoCg conversion its own way.
    int tolerance;

    // Makes gtest print only the file name when it reports a failing parameter.
    friend void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }
};

// Builds 18 cases: three formats crossed with six variants, giving file names such as
// hap_q_snappy_4_40x24.mov. Each format carries its own tolerance and codec into all six of its
// variants.
std::vector<FixtureCase> fixtureCases()
{
    std::vector<FixtureCase> cases;
    const struct {
        const char* format;
        HAPCodecType codec;
        int tolerance;
    } formats[] = {{"hap", HAPCodecType::hap1, 1}, {"hap_alpha", HAPCodecType::hapAlpha, 1}, {"hap_q", HAPCodecType::hapQ, 3}};
    for (const auto& format : formats) {
        for (const char* variant : {"none_1_40x24", "none_4_40x24", "snappy_1_40x24", "snappy_4_40x24", "snappy_1_64x48", "snappy_4_4x4"})
            cases.push_back({std::string(format.format) + "_" + variant + ".mov", format.codec, format.tolerance});
    }
    return cases;
}

class HAPDecoderFixture : public ::testing::TestWithParam<FixtureCase> {};

// Returns the largest absolute per-channel difference over the top-left width x height pixels.
// Reference rows are referenceWidth pixels of 4 bytes each, so a cropped decode can be compared
// against a full-size reference. Alpha is skipped unless compareAlpha is set.
int largestHAPDecoderFixtureDifference(const PixelBuffer& ours, const test::hap::Bytes& reference, int referenceWidth, int width, int height,
                      bool compareAlpha)
{
    int largest = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = ours.row(y);
        const std::uint8_t* expected = reference.data() + static_cast<std::size_t>(y * referenceWidth) * 4;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < (compareAlpha ? 4 : 3); ++c)
                largest = std::max(largest, std::abs(int(row[4 * x + c]) - int(expected[4 * x + c])));
    }
    return largest;
}

TEST_P(HAPDecoderFixture, MatchesFFmpegDecoding)
{
    const FixtureCase& c = GetParam();
    const std::string path = test::hap::fixturePath(c.file);
    auto movie = test::hap::readMovie(path);
    ASSERT_TRUE(movie.has_value()) << path;
    ASSERT_EQ(hapCodecTypeFromFourCC(movie->codecTag), c.codec);
    const auto reference = test::hap::decodeWithFFmpeg(path);
    ASSERT_EQ(reference.size(), movie->frames.size());
    ASSERT_FALSE(reference.empty());

    // Every frame is decoded once with one worker and once with three, so spreading the work
    // across threads must not change any pixel.
    for (int threads : {1, 3}) {
        HAPDecoder decoder(HAPDecoder::Options{threads, nullptr});
        for (std::size_t i = 0; i < movie->frames.size(); ++i) {
            const auto& frame = movie->frames[i];
            auto decoded = decoder.decodeFrameData(frame.data(), frame.size(), c.codec, movie->width, movie->height);
            ASSERT_TRUE(decoded.ok()) << decoded.error().errorDescription().toStdString();
            const PixelBuffer& buffer = **decoded;
            // Width and format are asserted before the comparison because the difference loop
            // reads width * 4 bytes from each of our rows as BGRA.
            ASSERT_EQ(buffer.width(), movie->width);
            ASSERT_EQ(buffer.format(), PixelFormat::bgra8);
            EXPECT_LE(largestHAPDecoderFixtureDifference(buffer, reference[i], movie->width, movie->width, movie->height, true), c.tolerance)
                << c.file << " frame " << i << " threads " << threads;
            // Codecs without alpha must write fully opaque pixels, checked exactly rather than
            // within the tolerance.
            if (!hasAlpha(c.codec)) {
                for (int y = 0; y < movie->height; ++y) {
                    for (int x = 0; x < movie->width; ++x) {
                        ASSERT_EQ(buffer.row(y)[4 * x + 3], 255);
                    }
                }
            }
        }
    }
}

// The same blocks read as a smaller picture: the last block row and column
// hang over the edge and only their inside texels are written.
TEST_P(HAPDecoderFixture, DecodesOddSizesFromTheSameBlocks)
{
    const FixtureCase& c = GetParam();
    const std::string path = test::hap::fixturePath(c.file);
    auto movie = test::hap::readMovie(path);
    ASSERT_TRUE(movie.has_value());
    const auto reference = test::hap::decodeWithFFmpeg(path);
    ASSERT_FALSE(reference.empty());
    // Taking three pixels off each side keeps the same block grid but cuts into the last block row
    // and column. For example, 40x24 becomes 37x21, which is still 10 x 6 blocks, and 4x4 becomes
    // 1x1, which is still one block.
    const int width = movie->width - 3;
    const int height = movie->height - 3;
    HAPDecoder decoder(HAPDecoder::Options{1, nullptr});
    const auto& frame = movie->frames[0];
    auto decoded = decoder.decodeFrameData(frame.data(), frame.size(), c.codec, width, height);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ((*decoded)->width(), width);
    EXPECT_EQ((*decoded)->height(), height);
    // The reference stays full-size, so its row width is the movie width while only the cropped
    // rectangle is compared.
    EXPECT_LE(largestHAPDecoderFixtureDifference(**decoded, reference[0], movie->width, width, height, true), c.tolerance);
}

// Hands every frame to the processor route after keeping its blocks.
class BlockKeepingRoute : public HAPGpuRoute {
public:
    bool available() const override { return true; }
    // Copies the colour and alpha blocks out of the view, then returns false so the decoder makes
    // the picture itself. One decode call thus yields both the raw blocks and the decoder's
    // pixels.
    bool convert(const HAPTextureView& texture, PixelBuffer&) override
    {
        blocks.assign(texture.blocks, texture.blocks + texture.blockBytes);
        alphaBlocks.assign(texture.alphaBlocks, texture.alphaBlocks + texture.alphaBytes);
        return false;
    }
    test::hap::Bytes blocks;
    test::hap::Bytes alphaBlocks;
};

// The processor's HAP Q pixels are the defining formula's, byte for byte, on
// movies ffmpeg wrote.
TEST_P(HAPDecoderFixture, HapQFramesGiveTheFormulasBytes)
{
    const FixtureCase& c = GetParam();
    // Only HAP Q movies are checked against the YCoCg formula; the other parameters are skipped.
    if (c.codec != HAPCodecType::hapQ)
        GTEST_SKIP() << "not HAP Q";
    auto movie = test::hap::readMovie(test::hap::fixturePath(c.file));
    ASSERT_TRUE(movie.has_value());
    auto route = std::make_shared<BlockKeepingRoute>();
    HAPDecoder decoder(HAPDecoder::Options{1, route});
    for (std::size_t i = 0; i < movie->frames.size(); ++i) {
        const auto& frame = movie->frames[i];
        auto decoded = decoder.decodeFrameData(frame.data(), frame.size(), c.codec, movie->width, movie->height);
        ASSERT_TRUE(decoded.ok()) << decoded.error().errorDescription().toStdString();
        // The kept block bytes must equal the full texture size, which shows the route saw the
        // whole decompressed texture and not just a prefix.
        ASSERT_EQ(route->blocks.size(), HAPDecoder::expectedTextureSize(c.codec, movie->width, movie->height));
        // The alpha pointer is null when the route received no alpha blocks, as happens with a
        // plain HAP Q frame.
        const test::hap::Bytes expected = test::hap::referenceYCoCgDecode(
            route->blocks.data(), route->alphaBlocks.empty() ? nullptr : route->alphaBlocks.data(), movie->width,
            movie->height);
        // Rows are compared byte for byte. The expected picture is packed at width * 4 bytes per
        // row, while the decoded buffer is read through row().
        for (int y = 0; y < movie->height; ++y)
            ASSERT_EQ(std::memcmp((*decoded)->row(y), expected.data() + std::size_t(y) * movie->width * 4,
                                  std::size_t(movie->width) * 4),
                      0)
                << c.file << " frame " << i << " row " << y;
    }
}

// Each test name is the file name without its four-character ".mov" extension. Any remaining dots
// become underscores, because gtest parameter names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Movies, HAPDecoderFixture, ::testing::ValuesIn(fixtureCases()),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                             std::string name = info.param.file.substr(0, info.param.file.size() - 4);
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

}  // namespace
}  // namespace tv::media
