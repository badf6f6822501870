#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "media/VideoSample.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QPainter>

#include <atomic>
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
    const Case cases[] = {
        {1, PixelFormat::bgra8, 64},    {16, PixelFormat::bgra8, 64},    {17, PixelFormat::bgra8, 128},
        {1920, PixelFormat::bgra8, 7680}, {1, PixelFormat::rgba16f, 64}, {9, PixelFormat::rgba16f, 128},
    };
    for (const Case& c : cases) {
        auto buffer = PixelBuffer::create(c.width, 3, c.format);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->bytesPerRow(), c.bytesPerRow) << c.width;
        EXPECT_EQ(buffer->sizeInBytes(), c.bytesPerRow * 3);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer->data()) % 64, 0u);
        EXPECT_EQ(buffer->row(2), buffer->data() + 2 * c.bytesPerRow);
        EXPECT_EQ(buffer->format(), c.format);
        for (std::size_t i = 0; i < buffer->sizeInBytes(); ++i)
            ASSERT_EQ(buffer->data()[i], 0) << "new buffers are zero-filled";
    }
}

TEST(PixelBuffer, GenerationCountsModifications)
{
    auto buffer = PixelBuffer::create(4, 4, PixelFormat::bgra8);
    const auto start = buffer->generation();
    buffer->markModified();
    buffer->markModified();
    EXPECT_EQ(buffer->generation(), start + 2);
}

TEST(PixelBuffer, ImageViewDrawsIntoThePixelsAsBGRA)
{
    auto buffer = PixelBuffer::create(5, 3, PixelFormat::bgra8);
    {
        QImage image = buffer->imageView();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(image.constBits(), buffer->data());
        EXPECT_EQ(static_cast<std::size_t>(image.bytesPerLine()), buffer->bytesPerRow());
        QPainter painter(&image);
        painter.fillRect(2, 1, 1, 1, QColor(10, 20, 30));
    }
    const std::uint8_t* pixel = buffer->row(1) + 2 * 4;
    EXPECT_EQ(pixel[0], 30);  // B
    EXPECT_EQ(pixel[1], 20);  // G
    EXPECT_EQ(pixel[2], 10);  // R
    EXPECT_EQ(pixel[3], 255);
    EXPECT_EQ(buffer->row(1)[0], 0);
}

TEST(PixelBuffer, ImageViewKeepsTheBufferAlive)
{
    std::weak_ptr<PixelBuffer> watch;
    QImage image;
    {
        auto buffer = PixelBuffer::create(2, 2, PixelFormat::rgba16f);
        watch = buffer;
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
    EXPECT_EQ(again->data(), pixels);
    EXPECT_GT(again->generation(), generation) << "a recycled buffer must not look unchanged to the texture cache";
    auto other = pool->acquire();
    EXPECT_NE(other->data(), pixels);
    EXPECT_EQ(pool->idleCount(), 0u);
}

TEST(PixelBufferPool, RefusesImpossibleSizes)
{
    EXPECT_FALSE(PixelBufferPool::create(0, 10, PixelFormat::bgra8));
    EXPECT_FALSE(PixelBufferPool::create(10, 40000, PixelFormat::rgba16f));
}

TEST(PixelBufferPool, BuffersOutliveTheirPool)
{
    auto pool = PixelBufferPool::create(8, 8, PixelFormat::rgba16f);
    auto buffer = pool->acquire();
    std::weak_ptr<PixelBufferPool> watch = pool;
    pool.reset();
    EXPECT_TRUE(watch.expired());
    buffer->data()[0] = 1;  // still valid memory
    buffer.reset();         // simply freed
}

TEST(PixelBufferPool, KeepsAtMostItsRetainedCount)
{
    auto pool = PixelBufferPool::create(4, 4, PixelFormat::bgra8, 2);
    std::vector<std::shared_ptr<PixelBuffer>> held;
    for (int i = 0; i < PixelBufferPool::kDefaultRetainedBuffers + 5; ++i)
        held.push_back(pool->acquire());
    held.clear();
    EXPECT_EQ(pool->idleCount(), static_cast<std::size_t>(PixelBufferPool::kDefaultRetainedBuffers));
}

TEST(PixelBufferPool, AcquireAndReturnFromManyThreads)
{
    auto pool = PixelBufferPool::create(16, 16, PixelFormat::bgra8);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                auto a = pool->acquire();
                auto b = pool->acquire();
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
    sample.presentationTime = {3003, 30000};
    sample.decodeTime = {3003, 30000};
    sample.duration = {1001, 30000};
    const VideoSample before = sample;
    EXPECT_FALSE(sample.displayImmediately);
    sample.setDisplayImmediately();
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
