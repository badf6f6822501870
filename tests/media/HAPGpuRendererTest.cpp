// The HAP decoder's GPU route on a real OpenGL device: every kind comes out
// as the CPU block decoders make it (within the rounding of the GPU's own
// block decoding), frames it cannot take are declined, and a GPU failure is
// logged once and leaves the frame to the CPU route. Needs a display with
// OpenGL 3.3 core (scripts/test-env.sh); skipped otherwise.

#include "media/HAPGpuRenderer.h"

#include "diagnostics/AppLogger.h"
#include "media/FrameBus.h"
#include "media/HAPBlockDecoder.h"
#include "media/HAPDecoder.h"
#include "media/PixelBuffer.h"
#include "platform/GpuDevice.h"

#include "GpuTestDevice.h"
#include "HapTestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tv::media {
namespace {

using test::hap::Bytes;

// Builds one renderer on the shared test device the first time any test asks and hands that same
// renderer to every later test. A null result means there is no device, and TV_REQUIRE_RENDERER
// turns that into a skip. The function-local static is initialised once, so a missing device is
// never looked for again in the same run.
std::shared_ptr<HAPGpuRenderer> renderer()
{
    static const std::shared_ptr<HAPGpuRenderer> made =
        test::gpu::sharedTestDevice() ? HAPGpuRenderer::create(FrameBus::shared()) : nullptr;
    return made;
}

// Binds the shared renderer to the given name and skips the test when it is null. GTEST_SKIP
// returns from the enclosing function, so this must be written directly in a TEST body rather than
// in a helper.
#define TV_REQUIRE_RENDERER(name)                                  \
    const std::shared_ptr<HAPGpuRenderer> name = renderer();      \
    if (!name)                                                     \
        GTEST_SKIP() << "no GPU device (run under scripts/test-env.sh)";

// Multiplies the block counts across and down in std::size_t. Every buffer size built from it
// (count times bytes per block) therefore stays out of int arithmetic.
std::size_t blocksHAPGpuRendererFor(int width, int height)
{
    return static_cast<std::size_t>(HAPBlockDecoder::blocksAcross(width))
           * static_cast<std::size_t>(HAPBlockDecoder::blocksDown(height));
}

// Picks the CPU block format each kind's colour blocks are decoded with. HAP Q and HAP Q Alpha
// share scaled YCoCg, and the Q Alpha plane is passed to the decoder separately. The last return
// is reached only by values outside the enum.
HAPBlockDecoder::Format cpuFormat(HAPCodecType kind)
{
    switch (kind) {
    case HAPCodecType::hap1: return HAPBlockDecoder::Format::dxt1;
    case HAPCodecType::hapAlpha: return HAPBlockDecoder::Format::dxt5;
    case HAPCodecType::hapQ:
    case HAPCodecType::hapQAlpha: return HAPBlockDecoder::Format::scaledYCoCg;
    case HAPCodecType::hapAlphaOnly: return HAPBlockDecoder::Format::bc4;
    case HAPCodecType::hap7: return HAPBlockDecoder::Format::bc7;
    }
    return HAPBlockDecoder::Format::dxt1;
}

// Reference picture: decodes every block row, from 0 up to blocksDown, into a fresh BGRA buffer
// the size of the frame. The alpha blocks go in only when given; otherwise null is passed.
std::shared_ptr<PixelBuffer> cpuPicture(HAPCodecType kind, const Bytes& blocks, const Bytes* alpha, int width,
                                        int height)
{
    auto pixels = PixelBuffer::create(width, height, PixelFormat::bgra8);
    HAPBlockDecoder::decodeBlockRows(cpuFormat(kind), blocks.data(), blocks.size(), alpha ? alpha->data() : nullptr,
                                     {pixels->data(), width, height, pixels->bytesPerRow()}, 0,
                                     HAPBlockDecoder::blocksDown(height));
    return pixels;
}

// Scans width*4 bytes of each row, so any padding beyond the visible pixels is ignored. b must be
// at least as large as a. The result is the largest absolute difference over all channels.
int largestHAPGpuRendererDifference(const PixelBuffer& a, const PixelBuffer& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 4; ++x)
            largest = std::max(largest, std::abs(int(a.row(y)[x]) - int(b.row(y)[x])));
    return largest;
}

// Exact equality of the visible bytes, used where both pictures come from the same route.
bool samePicture(const PixelBuffer& a, const PixelBuffer& b)
{
    return largestHAPGpuRendererDifference(a, b) == 0;
}

// One kind under test. bytesPerBlock sizes its random colour data: 8 for the 64-bit block kinds,
// 16 for the rest.
struct KindCase {
    HAPCodecType kind;
    std::size_t bytesPerBlock;
    // Largest difference per channel allowed against the CPU decoders. The
    // GPU's own DXT and BC4 decoding rounds interpolated palette entries up
    // to two levels away from ours (see BlockDecoderGLOracleTest); HAP Q
    // feeds such entries through the YCoCg conversion, where luma and both
    // chroma errors add up (and Co, Cg are divided by at least 1). BC7 is
    // exact.
    int tolerance;
};

// Each kind's tolerance follows the rule above: 2 for the DXT and BC4 kinds, 6 where HAP Q sends
// palette errors through YCoCg, and 0 for BC7.
const KindCase kKinds[] = {
    {HAPCodecType::hap1, 8, 2},      {HAPCodecType::hapAlpha, 16, 2}, {HAPCodecType::hapQ, 16, 6},
    {HAPCodecType::hapQAlpha, 16, 6}, {HAPCodecType::hapAlphaOnly, 8, 2}, {HAPCodecType::hap7, 16, 0},
};

// Random bytes are still decodable block data, so every kind gets a full picture to compare.
TEST(HAPGpuRenderer, EveryKindMatchesTheCpuDecoders)
{
    TV_REQUIRE_RENDERER(gpu);
    // 64x48 is whole blocks only, 13x7 leaves partial blocks on the right and bottom edges, and
    // 1x1 uses a single pixel of one block.
    const int sizes[][2] = {{64, 48}, {13, 7}, {1, 1}};
    for (const KindCase& c : kKinds) {
        ASSERT_TRUE(gpu->supports(c.kind)) << toString(c.kind).toStdString();
        for (const auto& size : sizes) {
            const int width = size[0];
            const int height = size[1];
            SCOPED_TRACE(toString(c.kind).toStdString() + " " + std::to_string(width) + "x" + std::to_string(height));
            const std::size_t blocks = blocksHAPGpuRendererFor(width, height);
            // Seeds depend on width, so each size gets different data. The alpha plane is
            // generated for every kind but only handed over for HAP Q Alpha.
            const Bytes colour = test::hap::randomBytes(blocks * c.bytesPerBlock, 0x6E0 + width);
            const Bytes alpha = test::hap::randomBytes(blocks * 8, 0xA1F + width);
            const bool withAlpha = c.kind == HAPCodecType::hapQAlpha;
            const HAPTextureView view{c.kind, colour.data(), colour.size(),
                                      withAlpha ? alpha.data() : nullptr, withAlpha ? alpha.size() : 0,
                                      width, height};
            auto output = PixelBuffer::create(width, height, PixelFormat::bgra8);
            // Prefilling with 0x5A makes any pixel the conversion skips show up as a difference.
            std::fill(output->data(), output->data() + output->sizeInBytes(), std::uint8_t{0x5A});
            const std::uint64_t generation = output->generation();
            ASSERT_TRUE(gpu->convert(view, *output));
            // A successful convert must bump the generation, so readers of the buffer can see it
            // changed.
            EXPECT_GT(output->generation(), generation);
            const auto expected = cpuPicture(c.kind, colour, withAlpha ? &alpha : nullptr, width, height);
            const int difference = largestHAPGpuRendererDifference(*output, *expected);
            EXPECT_LE(difference, c.tolerance);
            // Records each difference in the test's XML output, so how close the GPU comes can be
            // seen even when within tolerance.
            RecordProperty("maxDifference" + toString(c.kind).toStdString() + "_" + std::to_string(width) + "x"
                               + std::to_string(height),
                           difference);
        }
    }
}

TEST(HAPGpuRenderer, FixtureMoviesDecodeAlikeOnBothRoutes)
{
    TV_REQUIRE_RENDERER(gpu);
    const struct {
        const char* file;
        HAPCodecType codec;
        int tolerance;
    } movies[] = {{"hap_snappy_4_40x24.mov", HAPCodecType::hap1, 2},
                  {"hap_alpha_none_1_40x24.mov", HAPCodecType::hapAlpha, 2},
                  {"hap_q_snappy_1_64x48.mov", HAPCodecType::hapQ, 6}};
    // The two decoders differ only in the renderer they are given; the one with nullptr serves as
    // the CPU reference.
    HAPDecoder cpuDecoder(HAPDecoder::Options{1, nullptr});
    HAPDecoder gpuDecoder(HAPDecoder::Options{1, gpu});
    for (const auto& movie : movies) {
        SCOPED_TRACE(movie.file);
        const auto read = test::hap::readMovie(test::hap::fixturePath(movie.file));
        // readMovie returns nothing when the fixture cannot be opened, so the message points to
        // the script that makes the fixtures.
        ASSERT_TRUE(read) << "run scripts/fixtures.sh";
        ASSERT_FALSE(read->frames.empty());
        for (const Bytes& frame : read->frames) {
            auto onCpu = cpuDecoder.decodeFrameData(frame.data(), frame.size(), movie.codec, read->width, read->height);
            auto onGpu = gpuDecoder.decodeFrameData(frame.data(), frame.size(), movie.codec, read->width, read->height);
            // Both results are checked before either is dereferenced below.
            ASSERT_TRUE(onCpu.ok() && onGpu.ok());
            EXPECT_LE(largestHAPGpuRendererDifference(**onGpu, **onCpu), movie.tolerance);
        }
    }
}

TEST(HAPGpuRenderer, ThreadsConvertingAtOnceGetTheirOwnPictures)
{
    TV_REQUIRE_RENDERER(gpu);
    // The frames share the renderer's input textures on the GPU thread; each
    // command buffer must keep them to itself from upload to read-back.
    constexpr int kThreads = 4;
    constexpr int kFramesPerThread = 8;
    // Threads 0 and 2 share a size but get different seeds. Frames that could be swapped between
    // them would then show as mismatches rather than pass unnoticed.
    const int sizes[kThreads][2] = {{32, 16}, {20, 12}, {32, 16}, {8, 40}};
    std::vector<Bytes> blocks;
    std::vector<std::shared_ptr<PixelBuffer>> expected;
    for (int t = 0; t < kThreads; ++t) {
        const int width = sizes[t][0];
        const int height = sizes[t][1];
        blocks.push_back(test::hap::randomBytes(blocksHAPGpuRendererFor(width, height) * 16, 500 + t));
        auto alone = PixelBuffer::create(width, height, PixelFormat::bgra8);
        // The expected pictures come from converting each frame alone on the same renderer, so the
        // concurrent results must match them exactly.
        ASSERT_TRUE(gpu->convert({HAPCodecType::hap7, blocks.back().data(), blocks.back().size(), nullptr, 0, width,
                                  height},
                                 *alone));
        expected.push_back(alone);
    }
    // Atomic because all threads bump the counters at once. A declined frame is counted apart from
    // a wrong one, so the two failures stay distinguishable.
    std::atomic<int> mismatches{0};
    std::atomic<int> declined{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const int width = sizes[t][0];
            const int height = sizes[t][1];
            for (int i = 0; i < kFramesPerThread; ++i) {
                auto output = PixelBuffer::create(width, height, PixelFormat::bgra8);
                if (!gpu->convert({HAPCodecType::hap7, blocks[t].data(), blocks[t].size(), nullptr, 0, width, height},
                                  *output))
                    ++declined;
                else if (!samePicture(*output, *expected[static_cast<std::size_t>(t)]))
                    ++mismatches;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(declined.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
}

// Each case differs from a valid 8x8 frame in exactly one way. Declining must leave the output
// untouched, so its generation is checked as well as the result.
TEST(HAPGpuRenderer, DeclinesFramesItCannotTakeWhole)
{
    TV_REQUIRE_RENDERER(gpu);
    const int width = 8;
    const int height = 8;
    // Sixteen bytes per block fits HAP Alpha and HAP Q Alpha exactly, so size minus one is one
    // byte short of a whole frame.
    const Bytes colour = test::hap::randomBytes(blocksHAPGpuRendererFor(width, height) * 16, 3);
    const Bytes alpha = test::hap::randomBytes(blocksHAPGpuRendererFor(width, height) * 8, 4);
    auto output = PixelBuffer::create(width, height, PixelFormat::bgra8);
    // Four more rows make the buffer one block row taller than the frame.
    auto wrongSize = PixelBuffer::create(width, height + 4, PixelFormat::bgra8);
    auto wrongFormat = PixelBuffer::create(width, height, PixelFormat::rgba16f);
    struct Case {
        const char* name;
        HAPTextureView view;
        PixelBuffer* output;
    };
    const Case cases[] = {
        {"short colour blocks", {HAPCodecType::hapAlpha, colour.data(), colour.size() - 1, nullptr, 0, width, height},
         output.get()},
        {"HAP Q Alpha without its alpha", {HAPCodecType::hapQAlpha, colour.data(), colour.size(), nullptr, 0, width, height},
         output.get()},
        {"short alpha blocks",
         {HAPCodecType::hapQAlpha, colour.data(), colour.size(), alpha.data(), alpha.size() - 8, width, height},
         output.get()},
        {"output of another size", {HAPCodecType::hapAlpha, colour.data(), colour.size(), nullptr, 0, width, height},
         wrongSize.get()},
        {"output of another format", {HAPCodecType::hapAlpha, colour.data(), colour.size(), nullptr, 0, width, height},
         wrongFormat.get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t generation = c.output->generation();
        EXPECT_FALSE(gpu->convert(c.view, *c.output));
        EXPECT_EQ(c.output->generation(), generation);
    }
}

// Collects the developer log's lines while alive.
class HAPGpuRendererLogCapture {
public:
    // Replaces the logger's sink with one that appends under the mutex, since records can arrive
    // from any thread.
    HAPGpuRendererLogCapture()
    {
        diagnostics::AppLogger::setSink([this](const diagnostics::AppLogger::Record& record) {
            std::lock_guard lock(mutex_);
            lines_.push_back(record.category.toStdString() + ": " + record.message.toStdString());
        });
    }
    // Clearing the sink here keeps the logger from calling into this object after it is destroyed.
    ~HAPGpuRendererLogCapture() { diagnostics::AppLogger::setSink(nullptr); }
    // Returns a copy taken under the lock, so callers never see the vector while a record is being
    // added.
    std::vector<std::string> lines()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Uses a renderer of its own, so whatever outcome the shared renderer last logged cannot hide or
// add a line here.
TEST(HAPGpuRenderer, GpuFailureIsLoggedOnceAndTheCpuRouteDecodes)
{
    TV_REQUIRE_RENDERER(gpu);
    // A frame one pixel wider than the GPU's textures can be: the block
    // upload fails with a GL error, which the pass must catch.
    const int width = FrameBus::shared().device()->maxTextureSize() + 1;
    const int height = 4;
    // A pixel buffer this wide could not be created, so the failure cannot be produced on this
    // device.
    if (width > PixelBuffer::kMaximumSide)
        GTEST_SKIP() << "the GPU takes textures as wide as any pixel buffer";
    const Bytes blocks = test::hap::randomBytes(blocksHAPGpuRendererFor(width, height) * 8, 99);
    // Height 4 is a single block row, and 8 bytes per block matches DXT1.
    const Bytes frame = test::hap::section(0xAB, blocks);  // plain DXT1
    const Bytes small = test::hap::section(0xAB, test::hap::randomBytes(8, 98));
    const auto expected = cpuPicture(HAPCodecType::hap1, blocks, nullptr, width, height);
    // The expected upload width is rounded up to whole blocks. For example, a maximum texture size
    // of 16384 gives a width of 16385 and a reported width of (16385+3)/4*4 = 16388.
    const std::string failure = "Render: HAPDecoder: GPU conversion failed, decoding on the CPU: HAP upload: upload of "
                                "bc1RGBA blocks ("
                                + std::to_string((width + 3) / 4 * 4) + " x 4) failed: GL error 0x0501 (GL_INVALID_VALUE)";

    // A renderer of its own: the log says each change of outcome once.
    auto own = HAPGpuRenderer::create(FrameBus::shared());
    ASSERT_TRUE(own);
    HAPDecoder decoder(HAPDecoder::Options{1, own});
    // The capture starts after the renderer and decoder exist, so only lines from the decodes
    // below are compared.
    HAPGpuRendererLogCapture log;
    // Both attempts fall back and still match the CPU picture exactly, but only the first logs a
    // line.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto decoded = decoder.decodeFrameData(frame.data(), frame.size(), HAPCodecType::hap1, width, height);
        ASSERT_TRUE(decoded.ok());
        EXPECT_TRUE(samePicture(**decoded, *expected));
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{failure});

    // A success in between: the next failure is news again.
    ASSERT_TRUE(decoder.decodeFrameData(small.data(), small.size(), HAPCodecType::hap1, 4, 4).ok());
    ASSERT_TRUE(decoder.decodeFrameData(frame.data(), frame.size(), HAPCodecType::hap1, width, height).ok());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{failure, failure}));
}

// The shared decoder must choose the GPU route on a hardware device and the CPU route on a
// software renderer.
TEST(HAPGpuRenderer, SharedDecoderTakesTheGpuRouteOnlyOnAGpu)
{
    TV_REQUIRE_RENDERER(gpu);
    // Random DXT1 blocks: the GPU rounds some interpolated colours unlike
    // the CPU decoder, so the two routes' pictures tell apart.
    const int width = 64;
    const int height = 48;
    const Bytes blocks = test::hap::randomBytes(blocksHAPGpuRendererFor(width, height) * 8, 7);
    const Bytes frame = test::hap::section(0xAB, blocks);
    auto viaGpu = PixelBuffer::create(width, height, PixelFormat::bgra8);
    ASSERT_TRUE(gpu->convert({HAPCodecType::hap1, blocks.data(), blocks.size(), nullptr, 0, width, height}, *viaGpu));
    const auto viaCpu = cpuPicture(HAPCodecType::hap1, blocks, nullptr, width, height);
    // If the two routes happened to give the same picture, the check below could not tell which
    // route the shared decoder took.
    ASSERT_FALSE(samePicture(*viaGpu, *viaCpu));

    auto decoded = HAPDecoder::shared().decodeFrameData(frame.data(), frame.size(), HAPCodecType::hap1, width, height);
    ASSERT_TRUE(decoded.ok());
    if (FrameBus::shared().device()->isSoftwareRenderer())
        EXPECT_TRUE(samePicture(**decoded, *viaCpu));
    else
        EXPECT_TRUE(samePicture(**decoded, *viaGpu));
}

}  // namespace
}  // namespace tv::media
