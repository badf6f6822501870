/*
 * Checks frameStill and refreshedStills with the CPU evaluator. An 8-bit BGRA frame becomes a
 * QImage over the frame's own pixels, while a half-float frame is drawn into a new premultiplied
 * ARGB32 image. A null frame gives no still at all. A refresh replaces, keeps or drops each
 * layer's still according to the frames given and the list of layers that remain.
 */
#include "compositor/CpuImageEvaluator.h"
#include "compositor/FrameStill.h"
#include "media/PixelBuffer.h"

#include <QFloat16>

#include <gtest/gtest.h>

namespace tv::compositor {
namespace frame_still_test {

std::shared_ptr<media::PixelBuffer> filledBgra(int width, int height, QRgb colour)
{
    auto buffer = media::PixelBuffer::create(width, height, media::PixelFormat::bgra8);
    buffer->imageView().fill(colour);
    buffer->markModified();
    return buffer;
}

// Writes four qfloat16 per pixel in RGBA order, reaching each row through row(y), so the loop
// never assumes where one row ends and the next begins.
std::shared_ptr<media::PixelBuffer> filledHalfFloat(int width, int height, std::array<float, 4> rgba)
{
    auto buffer = media::PixelBuffer::create(width, height, media::PixelFormat::rgba16f);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<qfloat16*>(buffer->row(y));
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c)
                row[x * 4 + c] = qfloat16(rgba[static_cast<std::size_t>(c)]);
        }
    }
    buffer->markModified();
    return buffer;
}

TEST(FrameStill, AnEightBitFrameIsShownInPlace)
{
    const auto frame = filledBgra(8, 4, qRgb(10, 200, 30));
    const std::optional<QImage> still = frameStill(frame, CpuImageEvaluator());
    ASSERT_TRUE(still);
    // Equal pointers show that the still wraps the buffer's bytes rather than copying them.
    EXPECT_EQ(still->constBits(), frame->data()) << "no copy of the pixels";
    EXPECT_EQ(still->size(), QSize(8, 4));
    EXPECT_EQ(still->pixel(3, 2), qRgb(10, 200, 30));
}

TEST(FrameStill, AHalfFloatFrameIsDrawnToEightBits)
{
    const auto frame = filledHalfFloat(6, 3, {1.0f, 0.5f, 0.0f, 1.0f});
    const std::optional<QImage> still = frameStill(frame, CpuImageEvaluator());
    ASSERT_TRUE(still);
    EXPECT_EQ(still->format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(still->size(), QSize(6, 3));
    for (const QPoint at : {QPoint(0, 0), QPoint(5, 2)}) {
        const QRgb pixel = still->pixel(at);
        EXPECT_EQ(qRed(pixel), 255);
        // Green 0.5 comes to 127.5 of 255, so either 127 or 128 is accepted.
        EXPECT_NEAR(qGreen(pixel), 128, 1);
        EXPECT_EQ(qBlue(pixel), 0);
        EXPECT_EQ(qAlpha(pixel), 255);
    }
    EXPECT_FALSE(frameStill(nullptr, CpuImageEvaluator()));
}

TEST(FrameStill, RefreshKeepsOldStillsAndDropsThoseOfGoneLayers)
{
    const QUuid refreshed = QUuid::createUuid();
    const QUuid withoutFrame = QUuid::createUuid();
    const QUuid nullFrame = QUuid::createUuid();
    const QUuid gone = QUuid::createUuid();
    QImage old(2, 2, QImage::Format_ARGB32_Premultiplied);
    old.fill(Qt::black);
    // The four layers cover each case. refreshed has a 4x4 frame. withoutFrame has no entry in
    // frames. nullFrame's entry is null. gone has a frame but is missing from the list of layers,
    // so its still must go.
    const QHash<QUuid, QImage> current{{refreshed, old}, {withoutFrame, old}, {nullFrame, old}, {gone, old}};
    const std::map<QUuid, std::shared_ptr<media::PixelBuffer>> frames{
        {refreshed, filledBgra(4, 4, qRgb(255, 255, 255))}, {nullFrame, nullptr},
        {gone, filledBgra(4, 4, qRgb(255, 255, 255))}};
    const QHash<QUuid, QImage> stills =
        refreshedStills(current, frames, {refreshed, withoutFrame, nullFrame}, CpuImageEvaluator());
    ASSERT_EQ(stills.size(), 3);
    EXPECT_EQ(stills.value(refreshed).size(), QSize(4, 4));
    EXPECT_EQ(stills.value(withoutFrame).size(), QSize(2, 2));
    EXPECT_EQ(stills.value(nullFrame).size(), QSize(2, 2)) << "a frame that cannot be converted keeps the old still";
    EXPECT_FALSE(stills.contains(gone));
}

}  // namespace frame_still_test
}  // namespace tv::compositor
