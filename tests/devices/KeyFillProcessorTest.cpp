/*
 * Exercises the GPU key/fill splitter against a CPU reference and at its edges. The fixture takes
 * the shared test device and skips when none exists; knownPicture builds a premultiplied picture
 * in bgra8 or rgba16f, and firstDifference compares a result with the reference pixel by pixel.
 * The tests cover the blocking and callback forms, process handing the source straight back when
 * no split is named or a split fails, the size-keyed pool cache capped at sixteen with
 * least-recently-used eviction, and what a failed GPU pass, a missing program, a null device or a
 * null picture give.
 */
#include "devices/KeyFillProcessor.h"
#include "devices/KeyFillReference.h"
#include "media/GpuTestDevice.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "platform/GpuContext.h"
#include "PixelAt.h"

#include <QFloat16>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

using namespace tv;
using devices::KeyFillProcessor;
using Split = KeyFillProcessor::Split;

namespace {

// A picture whose every pixel differs (so a flip or shift shows), with
// premultiplied colour under alphas from clear to opaque.
std::shared_ptr<media::PixelBuffer> knownPicture(int width, int height, media::PixelFormat format)
{
    auto buffer = media::PixelBuffer::create(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Each channel is alpha times a value of at most 255, divided by 255, so it never
            // exceeds alpha. At (0, 0): alpha 5, r 0, g 5*90/255 = 1, b 5*200/255 = 3; at (1, 0):
            // alpha 72, r 72*13/255 = 3.
            const int alpha = (x * 67 + y * 29 + 5) % 256;
            const int r = alpha * ((x * 13 + y * 7) % 256) / 255;
            const int g = alpha * ((x * 5 + y * 31 + 90) % 256) / 255;
            const int b = alpha * ((x * 41 + y * 3 + 200) % 256) / 255;
            std::uint8_t* row = buffer->row(y);
            if (format == media::PixelFormat::bgra8) {
                std::uint8_t* p = row + x * 4;
                p[0] = std::uint8_t(b);
                p[1] = std::uint8_t(g);
                p[2] = std::uint8_t(r);
                p[3] = std::uint8_t(alpha);
            } else {
                // Any format other than bgra8 is written as four half floats in RGBA order, 8
                // bytes a pixel, where bgra8 takes 4 bytes in BGRA order.
                const qfloat16 p[4]{qfloat16(r / 255.0f), qfloat16(g / 255.0f), qfloat16(b / 255.0f),
                                    qfloat16(alpha / 255.0f)};
                std::memcpy(row + x * 8, p, sizeof p);
            }
        }
    buffer->markModified();
    return buffer;
}

// The first pixel where the two differ by more than `tolerance`, as text;
// empty when none does.
std::string firstDifference(const media::PixelBuffer& got, const media::PixelBuffer& want, double tolerance)
{
    // Walks want's size, so got must be at least as large; the callers check width and height
    // first.
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x) {
            const test::Rgba a = test::pixelAt(got, x, y);
            const test::Rgba b = test::pixelAt(want, x, y);
            if (!a.near(b, tolerance)) {
                std::ostringstream out;
                out << "(" << x << ", " << y << "): got " << a << ", want " << b;
                return out.str();
            }
        }
    return {};
}

class KeyFillProcessorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shared device is null without a display, and every fixture test is then skipped.
        device_ = test::gpu::sharedTestDevice();
        if (!device_)
            GTEST_SKIP() << "no GPU device (no display)";
    }

    std::shared_ptr<platform::GpuDevice> device_;
};

}  // namespace

TEST_F(KeyFillProcessorTest, KeyAndFillMatchTheCpuReference)
{
    KeyFillProcessor processor(device_);
    struct Row {
        media::PixelFormat format;
        int width;
        int height;
    };
    // A single pixel and an odd 17x17 beside 4x4, each in both formats.
    for (const Row row : {Row{media::PixelFormat::bgra8, 4, 4}, Row{media::PixelFormat::rgba16f, 4, 4},
                          Row{media::PixelFormat::bgra8, 1, 1}, Row{media::PixelFormat::rgba16f, 1, 1},
                          Row{media::PixelFormat::bgra8, 17, 17}, Row{media::PixelFormat::rgba16f, 17, 17}}) {
        const auto source = knownPicture(row.width, row.height, row.format);
        for (const Split split : {Split::key, Split::fill}) {
            SCOPED_TRACE(::testing::Message() << row.width << "x" << row.height << " format "
                                              << int(row.format) << (split == Split::key ? " key" : " fill"));
            const auto made = processor.extractBlocking(split, source);
            ASSERT_TRUE(made);
            // The result is a new buffer, never the source handed back.
            EXPECT_NE(made, source);
            EXPECT_EQ(made->width(), row.width);
            EXPECT_EQ(made->height(), row.height);
            EXPECT_EQ(made->format(), row.format);
            const auto want = devices::keyFillReference(*source, split);
            // Both formats hold every value of the picture exactly.
            EXPECT_EQ(firstDifference(*made, *want, 0.0), "");
        }
    }
}

TEST_F(KeyFillProcessorTest, AsynchronousFormCompletesOnceWithTheSplit)
{
    KeyFillProcessor processor(device_);
    const auto source = knownPicture(4, 4, media::PixelFormat::bgra8);
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::shared_ptr<media::PixelBuffer>> results;
    // The callback may run on another thread, so the result is passed under the mutex and waited
    // for on the condition variable.
    processor.extractFill(source, [&](std::shared_ptr<media::PixelBuffer> made) {
        std::lock_guard guard(lock);
        results.push_back(std::move(made));
        changed.notify_all();
    });
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return !results.empty(); }));
    // Counts the calls that came in the wait: exactly one, and with a picture.
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results.front());
    EXPECT_EQ(firstDifference(*results.front(), *devices::keyFillReference(*source, Split::fill), 0.0), "");
}

TEST_F(KeyFillProcessorTest, ProcessSplitsOnlyForKeyAndFill)
{
    KeyFillProcessor processor(device_);
    const auto source = knownPicture(4, 4, media::PixelFormat::bgra8);
    // No split: the source itself, at once.
    for (const std::optional<QString>& text :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("color")),
          std::optional<QString>(QStringLiteral("Key")), std::optional<QString>(QStringLiteral("matte"))}) {
        std::shared_ptr<media::PixelBuffer> got;
        processor.process(source, text, [&](std::shared_ptr<media::PixelBuffer> made) { got = std::move(made); });
        EXPECT_EQ(got, source) << (text ? text->toStdString() : "absent");
    }
    // Only the exact lowercase names choose a split.
    EXPECT_EQ(KeyFillProcessor::splitFor(QStringLiteral("key")), Split::key);
    EXPECT_EQ(KeyFillProcessor::splitFor(QStringLiteral("fill")), Split::fill);
    EXPECT_EQ(KeyFillProcessor::splitFor(QStringLiteral("color")), std::nullopt);
}

TEST_F(KeyFillProcessorTest, SeventeenSizesKeepSixteenPoolsAndDropTheLeastRecentlyUsed)
{
    KeyFillProcessor processor(device_);
    std::vector<std::weak_ptr<media::PixelBufferPool>> pools;
    // Sixteen pools of sizes 1x8 to 16x8 in bgra8, held here only weakly so an evicted pool shows
    // as expired.
    for (int side = 1; side <= 16; ++side)
        pools.push_back(processor.bufferPool(side, 8, media::PixelFormat::bgra8));
    EXPECT_EQ(processor.poolCount(), 16u);
    for (const auto& pool : pools)
        ASSERT_FALSE(pool.expired());
    // The same size again is the same pool, and now the most recent.
    EXPECT_EQ(processor.bufferPool(1, 8, media::PixelFormat::bgra8), pools[0].lock());
    // The seventeenth: size 2 is the least recently used now.
    const auto seventeenth = processor.bufferPool(17, 8, media::PixelFormat::bgra8);
    EXPECT_EQ(processor.poolCount(), 16u);
    EXPECT_TRUE(pools[1].expired());
    EXPECT_FALSE(pools[0].expired());
    // Another format is another pool: size 3 goes.
    const auto halfFloat = processor.bufferPool(1, 8, media::PixelFormat::rgba16f);
    EXPECT_NE(halfFloat, pools[0].lock());
    EXPECT_TRUE(pools[2].expired());
}

// Regression: a pass that failed on the GPU still handed on its buffer,
// whose contents were undefined, so garbage went on air.
TEST_F(KeyFillProcessorTest, FailedPassCompletesWithNothingAndProcessSendsTheSource)
{
    KeyFillProcessor::Options options;
    options.afterDraw = [](platform::GpuContext& context) {
        // An invalid enum after the draw leaves a GL error, which the pass must treat as failure.
        context.gl.glEnable(0x7FFF);  // GL_INVALID_ENUM
    };
    KeyFillProcessor processor(device_, options);
    const auto source = knownPicture(4, 4, media::PixelFormat::bgra8);
    // The failed key pass gives null rather than its undefined buffer.
    EXPECT_EQ(processor.extractBlocking(Split::key, source), nullptr);

    std::mutex lock;
    std::condition_variable changed;
    std::optional<std::shared_ptr<media::PixelBuffer>> got;
    processor.process(source, QStringLiteral("fill"), [&](std::shared_ptr<media::PixelBuffer> made) {
        std::lock_guard guard(lock);
        got = std::move(made);
        changed.notify_all();
    });
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return got.has_value(); }));
    // process with "fill" sends the source unchanged when its split fails.
    EXPECT_EQ(*got, source);
}

TEST_F(KeyFillProcessorTest, MissingProgramGivesNothingAndLaterCallsCompleteAtOnce)
{
    KeyFillProcessor::Options options;
    // A key program name that cannot be found, so building the pass fails.
    options.keyProgram = QStringLiteral("noSuchKeyProgram");
    KeyFillProcessor processor(device_, options);
    const auto source = knownPicture(4, 4, media::PixelFormat::bgra8);
    EXPECT_EQ(processor.extractBlocking(Split::key, source), nullptr);
    // Known now: the next split cannot run and completes on this thread.
    bool completed = false;
    // Even the fill split completes with null before extractFill returns, so completed is checked
    // with no wait.
    processor.extractFill(source, [&](std::shared_ptr<media::PixelBuffer> made) {
        completed = true;
        EXPECT_EQ(made, nullptr);
    });
    EXPECT_TRUE(completed);
}

TEST(KeyFillProcessor, WithoutADeviceOrPictureTheSplitCannotRun)
{
    // Without a device, or with a null picture, each extract completes at once with null, and
    // process with "key" sends the source; all three calls are counted with no wait.
    KeyFillProcessor processor(nullptr);
    const auto source = media::PixelBuffer::create(4, 4, media::PixelFormat::bgra8);
    int calls = 0;
    processor.extractKey(source, [&](std::shared_ptr<media::PixelBuffer> made) {
        ++calls;
        EXPECT_EQ(made, nullptr);
    });
    processor.extractKey(nullptr, [&](std::shared_ptr<media::PixelBuffer> made) {
        ++calls;
        EXPECT_EQ(made, nullptr);
    });
    std::shared_ptr<media::PixelBuffer> sent;
    processor.process(source, QStringLiteral("key"), [&](std::shared_ptr<media::PixelBuffer> made) {
        ++calls;
        sent = std::move(made);
    });
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(sent, source);
}
