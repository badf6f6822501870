/*
 * These tests drive PixelBuffer, PixelBufferPool and VideoSample through their public calls. The
 * PixelBuffer tests cover size limits, 64-byte row alignment and zero fill, allocator growth after
 * frames made on short-lived threads, process-wide counters, the generation counter, and QImage
 * views that share the pixels and keep them alive. The pool tests cover reuse of returned buffers,
 * the idle cap, idle expiry driven by an injected clock, buffers outliving their pool and
 * concurrent acquire. The last test checks that marking a VideoSample for immediate display
 * changes only that flag.
 */
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "media/VideoSample.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QPainter>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace tv::media {
namespace {

TEST(PixelBuffer, RefusesSidesOutsideTheLimits)
{
    struct Case {
        int width;
        int height;
        bool made;
    };
    // Each side must lie in 1..32768 inclusive, so zero, negative and 32769 are refused for both
    // formats.
    const Case cases[] = {
        {0, 1, false},  {1, 0, false},     {-4, 4, false},     {32769, 1, false},
        {1, 32769, false}, {1, 1, true},   {32768, 1, true},   {1, 32768, true},
    };
    for (const Case& c : cases)
        for (PixelFormat format : {PixelFormat::bgra8, PixelFormat::rgba16f})
            EXPECT_EQ(PixelBuffer::create(c.width, c.height, format) != nullptr, c.made) << c.width << "x" << c.height;
}

TEST(PixelBuffer, RowsAreAlignedAndPaddedTo64Bytes)
{
    struct Case {
        int width;
        PixelFormat format;
        std::size_t bytesPerRow;
    };
    // bgra8 uses 4 bytes per pixel and rgba16f uses 8, rounded up to a multiple of 64. So 17 bgra8
    // pixels give 68 bytes, padded to 128, and 1920 give 7680, already a multiple. 9 rgba16f
    // pixels give 72 bytes, padded to 128.
    const Case cases[] = {
        {1, PixelFormat::bgra8, 64},    {16, PixelFormat::bgra8, 64},    {17, PixelFormat::bgra8, 128},
        {1920, PixelFormat::bgra8, 7680}, {1, PixelFormat::rgba16f, 64}, {9, PixelFormat::rgba16f, 128},
    };
    for (const Case& c : cases) {
        auto buffer = PixelBuffer::create(c.width, 3, c.format);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->bytesPerRow(), c.bytesPerRow) << c.width;
        EXPECT_EQ(buffer->sizeInBytes(), c.bytesPerRow * 3);
        // The base pointer is 64-aligned and every stride is a multiple of 64, so every row start
        // is aligned too.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer->data()) % 64, 0u);
        EXPECT_EQ(buffer->row(2), buffer->data() + 2 * c.bytesPerRow);
        EXPECT_EQ(buffer->format(), c.format);
        // The padding bytes past each row's pixels must be zero as well.
        for (std::size_t i = 0; i < buffer->sizeInBytes(); ++i)
            ASSERT_EQ(buffer->data()[i], 0) << "new buffers are zero-filled";
    }
}

// Regression: a long show grew by the frames glibc kept, freed but resident,
// in the arenas of the decoder and renderer threads that had made them.
// Frames made and dropped on short-lived threads, as decoders make them,
// leave the allocator holding no more memory than before.
TEST(PixelBuffer, FramesLeaveNothingBehindInTheAllocator)
{
    constexpr int kThreads = 8;
    constexpr int kFramesPerThread = 4;
    // Sums glibc's mallinfo2 counters for heap arena bytes (arena) and mmapped bytes (hblkhd), so
    // memory held by either path shows up.
    const auto heldByAllocator = [] {
        const struct mallinfo2 info = mallinfo2();
        return static_cast<std::int64_t>(info.arena + info.hblkhd);
    };
    // One frame made and dropped first, as the process's first frame is.
    std::int64_t frameBytes = 0;
    {
        // The baseline is read after this frame is gone, so one-time growth from the first frame
        // is not counted. frameBytes is 7680 * 1080 = 8,294,400.
        auto first = PixelBuffer::create(1920, 1080, PixelFormat::bgra8);
        ASSERT_TRUE(first);
        frameBytes = static_cast<std::int64_t>(first->sizeInBytes());
    }
    const std::int64_t before = heldByAllocator();
    std::atomic<int> failures{0};
    // Four rounds of eight fresh threads, so 32 frames are made and dropped, each on its own
    // thread.
    for (int round = 0; round < kFramesPerThread; ++round) {
        std::vector<std::thread> decoders;
        for (int t = 0; t < kThreads; ++t) {
            decoders.emplace_back([&] {
                auto frame = PixelBuffer::create(1920, 1080, PixelFormat::bgra8);
                // Earlier threads fill their frames with 0x7f, so a frame handed out on recycled
                // memory without zeroing fails the last-byte check.
                if (!frame || reinterpret_cast<std::uintptr_t>(frame->data()) % PixelBuffer::kAlignment != 0 ||
                    frame->data()[frame->sizeInBytes() - 1] != 0)
                    ++failures;
                else
                    std::memset(frame->data(), 0x7f, frame->sizeInBytes());
            });
        }
        for (std::thread& decoder : decoders)
            decoder.join();
    }
    EXPECT_EQ(failures.load(), 0) << "frames are made aligned and zero-filled";
    // Growth must stay under one frame, about 8.3 MB. The message reports the growth in whole
    // frames.
    EXPECT_LT(heldByAllocator() - before, frameBytes)
        << "the allocator kept " << (heldByAllocator() - before) / frameBytes << " frames' worth of memory";
}

TEST(PixelBuffer, CountsTheBuffersOfTheProcess)
{
    const PixelBuffer::ProcessStatistics before = PixelBuffer::processStatistics();
    auto pool = PixelBufferPool::create(640, 360, PixelFormat::bgra8);
    ASSERT_TRUE(pool);
    auto a = pool->acquire();
    auto b = PixelBuffer::create(8, 8, PixelFormat::rgba16f);
    PixelBuffer::ProcessStatistics now = PixelBuffer::processStatistics();
    // Both the pool's first acquire and the direct create count as made.
    EXPECT_EQ(now.live - before.live, 2);
    EXPECT_EQ(now.made - before.made, 2);
    EXPECT_EQ(now.liveBytes - before.liveBytes, static_cast<std::int64_t>(a->sizeInBytes() + b->sizeInBytes()));
    // Dropping a sends its buffer back to the pool, and the next acquire takes that same buffer,
    // so made stays at 2 while dropping b brings live down to 1.
    a.reset();
    a = pool->acquire();  // the pool's own again: nothing made
    b.reset();
    now = PixelBuffer::processStatistics();
    EXPECT_EQ(now.live - before.live, 1);
    EXPECT_EQ(now.made - before.made, 2);
}

TEST(PixelBuffer, GenerationCountsModifications)
{
    auto buffer = PixelBuffer::create(4, 4, PixelFormat::bgra8);
    const auto start = buffer->generation();
    // Each markModified call adds exactly one to the generation.
    buffer->markModified();
    buffer->markModified();
    EXPECT_EQ(buffer->generation(), start + 2);
}

TEST(PixelBuffer, ImageViewDrawsIntoThePixelsAsBGRA)
{
    auto buffer = PixelBuffer::create(5, 3, PixelFormat::bgra8);
    {
        // The scope ends the painter and image before the bytes are read.
        QImage image = buffer->imageView();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(image.constBits(), buffer->data());
        EXPECT_EQ(static_cast<std::size_t>(image.bytesPerLine()), buffer->bytesPerRow());
        QPainter painter(&image);
        // QColor's alpha defaults to 255, so premultiplying leaves the channels as given. In
        // memory, Format_ARGB32_Premultiplied on a little-endian host stores a pixel's bytes as B,
        // G, R, A, matching bgra8.
        painter.fillRect(2, 1, 1, 1, QColor(10, 20, 30));
    }
    // The pixel at (2, 1) starts 2 * 4 = 8 bytes into row 1.
    const std::uint8_t* pixel = buffer->row(1) + 2 * 4;
    EXPECT_EQ(pixel[0], 30);  // B
    EXPECT_EQ(pixel[1], 20);  // G
    EXPECT_EQ(pixel[2], 10);  // R
    EXPECT_EQ(pixel[3], 255);
    // The pixel at x = 0 in the same row stays zero, so the fill was confined to its one-pixel
    // rect.
    EXPECT_EQ(buffer->row(1)[0], 0);
}

TEST(PixelBuffer, ImageViewKeepsTheBufferAlive)
{
    std::weak_ptr<PixelBuffer> watch;
    QImage image;
    {
        auto buffer = PixelBuffer::create(2, 2, PixelFormat::rgba16f);
        watch = buffer;
        // The view holds a reference to the buffer, which is released only when the last QImage
        // sharing that data goes.
        image = buffer->imageView();
        EXPECT_EQ(image.format(), QImage::Format_RGBA16FPx4_Premultiplied);
    }
    EXPECT_FALSE(watch.expired());
    image = QImage();
    EXPECT_TRUE(watch.expired());
}

TEST(PixelBufferPool, ReusesReturnedBuffers)
{
    auto pool = PixelBufferPool::create(64, 32, PixelFormat::bgra8);
    ASSERT_TRUE(pool);
    auto first = pool->acquire();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 64);
    EXPECT_EQ(first->height(), 32);
    const std::uint8_t* pixels = first->data();
    const auto generation = first->generation();
    first.reset();
    EXPECT_EQ(pool->idleCount(), 1u);
    auto again = pool->acquire();
    // With one buffer idle, the next acquire must hand back that same memory.
    EXPECT_EQ(again->data(), pixels);
    EXPECT_GT(again->generation(), generation) << "a recycled buffer must not look unchanged to the texture cache";
    auto other = pool->acquire();
    // The idle list is empty now, so this acquire must make a fresh buffer.
    EXPECT_NE(other->data(), pixels);
    EXPECT_EQ(pool->idleCount(), 0u);
}

TEST(PixelBufferPool, RefusesImpossibleSizes)
{
    EXPECT_FALSE(PixelBufferPool::create(0, 10, PixelFormat::bgra8));
    // 40000 exceeds the 32768 side limit.
    EXPECT_FALSE(PixelBufferPool::create(10, 40000, PixelFormat::rgba16f));
}

TEST(PixelBufferPool, BuffersOutliveTheirPool)
{
    auto pool = PixelBufferPool::create(8, 8, PixelFormat::rgba16f);
    auto buffer = pool->acquire();
    std::weak_ptr<PixelBufferPool> watch = pool;
    // The outstanding buffer does not keep the pool alive.
    pool.reset();
    EXPECT_TRUE(watch.expired());
    buffer->data()[0] = 1;  // still valid memory
    buffer.reset();         // simply freed
}

TEST(PixelBufferPool, KeepsAtMostItsRetainedCount)
{
    auto pool = PixelBufferPool::create(4, 4, PixelFormat::bgra8, 2);
    std::vector<std::shared_ptr<PixelBuffer>> held;
    // All of these are held at once, then released together, so returns beyond the cap are freed
    // rather than kept idle.
    for (int i = 0; i < PixelBufferPool::kDefaultRetainedBuffers + 5; ++i)
        held.push_back(pool->acquire());
    held.clear();
    EXPECT_EQ(pool->idleCount(), static_cast<std::size_t>(PixelBufferPool::kDefaultRetainedBuffers));
}

TEST(PixelBufferPool, BuffersIdleLongerThanTheirLifetimeAreFreedWhileTheCycledOnesStay)
{
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // The clock lambda captures now by reference, so the test moves pool time just by assigning to
    // now.
    auto pool = PixelBufferPool::create(32, 16, PixelFormat::bgra8, 4, [&now] { return now; });
    const auto liveBefore = PixelBuffer::processStatistics().live;

    // A burst: six frames in flight at once, all back in the pool after it.
    std::vector<std::shared_ptr<PixelBuffer>> burst;
    for (int i = 0; i < 6; ++i)
        burst.push_back(pool->acquire());
    burst.clear();
    EXPECT_EQ(pool->idleCount(), 6u);

    // Steady playback afterwards cycles two of them, well within the lifetime.
    const auto cycleTwo = [&pool] {
        auto a = pool->acquire();
        auto b = pool->acquire();
    };
    // Each second two buffers are taken and returned, and the four others stay idle through all 60
    // steps. Their removal means kIdleLifetime elapses within this minute.
    for (int second = 1; second <= 60; ++second) {
        now += std::chrono::seconds(1);
        cycleTwo();
    }
    EXPECT_EQ(pool->idleCount(), 2u) << "the four the burst alone needed go once idle for the lifetime";
    // Idle buffers still count as live, and none are held here, so live exceeds the baseline by
    // exactly the two idle ones.
    EXPECT_EQ(PixelBuffer::processStatistics().live, liveBefore + 2);

    // Nothing taken for longer than the lifetime: the next acquire frees both
    // idle buffers and makes a new one.
    now += PixelBufferPool::kIdleLifetime + std::chrono::seconds(1);
    // Both idle buffers have expired, so they are freed and a new one is made. Live is baseline +
    // 1, the held one.
    auto one = pool->acquire();
    EXPECT_EQ(pool->idleCount(), 0u);
    EXPECT_EQ(PixelBuffer::processStatistics().live, liveBefore + 1);
}

TEST(PixelBufferPool, AcquireAndReturnFromManyThreads)
{
    auto pool = PixelBufferPool::create(16, 16, PixelFormat::bgra8);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // Each thread holds at most two buffers at a time, so at most 12 exist at once and idle
        // can never exceed 12.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                auto a = pool->acquire();
                auto b = pool->acquire();
                // Two acquires held at the same time must never share a buffer or its pixels.
                if (!a || !b || a == b || a->data() == b->data())
                    ++failures;
                a->data()[0] = static_cast<std::uint8_t>(t);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_LE(pool->idleCount(), 12u);
    std::set<const std::uint8_t*> distinct;
    std::vector<std::shared_ptr<PixelBuffer>> all;
    // Taking 12 at once must yield 12 distinct pixel blocks, so no buffer was returned to the idle
    // list twice.
    for (std::size_t i = 0; i < 12; ++i) {
        all.push_back(pool->acquire());
        distinct.insert(all.back()->data());
    }
    EXPECT_EQ(distinct.size(), 12u);
}

TEST(VideoSample, DisplayImmediatelyMarksOnlyTheFlag)
{
    VideoSample sample;
    sample.buffer = PixelBuffer::create(2, 2, PixelFormat::bgra8);
    // A SampleTime is a value over a timescale, so 3003 / 30000 = 0.1001 seconds.
    sample.presentationTime = {3003, 30000};
    sample.decodeTime = {3003, 30000};
    sample.duration = {1001, 30000};
    const VideoSample before = sample;
    EXPECT_FALSE(sample.displayImmediately);
    sample.setDisplayImmediately();
    // A second call changes nothing beyond the first.
    sample.setDisplayImmediately();
    EXPECT_TRUE(sample.displayImmediately);
    EXPECT_EQ(sample.buffer, before.buffer);
    EXPECT_EQ(sample.presentationTime, before.presentationTime);
    EXPECT_EQ(sample.decodeTime, before.decodeTime);
    EXPECT_EQ(sample.duration, before.duration);
    EXPECT_DOUBLE_EQ(sample.presentationTime.seconds(), 0.1001);
    EXPECT_FALSE(SampleTime::invalid().isValid());
}

}  // namespace
}  // namespace tv::media
