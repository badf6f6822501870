/*
 * Tests TextOverlayImage by checking fonts and band geometry, which are derived from the frame's
 * height, and by sampling drawn pixels with pixelAt. Other tests check that a flag with empty text
 * gives no band, that overlong lines stay centred, the per-key image cache, and that drawing
 * happens on the caller's thread. The helpers build a request with a single band switched on and
 * count yellow or non-transparent pixels.
 */
#include "devices/overlay/TextOverlayImage.h"
#include "media/PixelBuffer.h"
#include "devices/PixelAt.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace tv;
using devices::TextOverlayImage;
using devices::TextOverlayRequest;
using test::pixelAt;

namespace {

// The band is black at 85% opacity, so its alpha is 216.75 on the 0–255 scale. Checks allow a
// difference of 1.0.
constexpr double kBandAlpha = 0.85 * 255.0;

// Sets only the cue-times flag, text and size. Every other field keeps its default.
TextOverlayRequest cueTimes(const QString& text, int width, int height)
{
    TextOverlayRequest r;
    r.showCueTimes = true;
    r.cueTimesText = text;
    r.width = width;
    r.height = height;
    return r;
}

// Sets only the subtitles flag, text and size. Every other field keeps its default.
TextOverlayRequest subtitles(const QString& text, int width, int height)
{
    TextOverlayRequest r;
    r.showSubtitles = true;
    r.subtitlesText = text;
    r.width = width;
    r.height = height;
    return r;
}

// Pixels of the rectangle that are (nearly) pure yellow.
int yellowPixels(const media::PixelBuffer& image, const QRectF& rect)
{
    int count = 0;
    // Rows start one below the top and stop before the bottom, which leaves out edge rows. Columns
    // are clamped to the image, so bands that run off the sides are never read outside it.
    for (int y = static_cast<int>(rect.top()) + 1; y < static_cast<int>(rect.bottom()); ++y)
        for (int x = std::max(0, static_cast<int>(rect.left())); x < std::min(image.width(), int(rect.right())); ++x) {
            const test::Rgba p = pixelAt(image, x, y);
            if (p.r > 240 && p.g > 240 && p.b < 20 && p.a > 250)
                ++count;
        }
    return count;
}

// Any pixel with non-zero alpha makes the image count as not clear.
bool clearEverywhere(const media::PixelBuffer& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (pixelAt(image, x, y).a != 0)
                return false;
    return true;
}

}  // namespace

TEST(TextOverlayImage, CueTimesBandIsYellowOnBlackWithItsTopAMarginBelowTheTopEdge)
{
    const TextOverlayRequest request = cueTimes(QStringLiteral("00:00:05"), 1920, 1080);
    const QFont font = TextOverlayImage::cueTimesFont(1080);
    // The size is 0.05 × 1080 = 54, which is above the floor of 24.
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 54.0);
    EXPECT_EQ(font.weight(), QFont::Bold);
    const std::optional<QRectF> band = TextOverlayImage::cueTimesBand(request);
    ASSERT_TRUE(band);
    // The top is 0.08 × 1080 = 86.4, which is above the margin floor of 30.
    EXPECT_DOUBLE_EQ(band->top(), 86.4);
    // The band is centred on half of 1920.
    EXPECT_NEAR(band->center().x(), 960.0, 1e-9);

    const auto image = TextOverlayImage::draw(request);
    ASSERT_TRUE(image);
    // Inside the padding (two spaces) the band is only its black background.
    const int x = static_cast<int>(band->left()) + 3;
    // Row 85 lies above the top at 86.4, so it is transparent, while row 88 is inside the band.
    EXPECT_EQ(pixelAt(*image, x, 85).a, 0);
    EXPECT_TRUE(pixelAt(*image, x, 88).near({0, 0, 0, kBandAlpha}, 1.0)) << pixelAt(*image, x, 88);
    EXPECT_TRUE(pixelAt(*image, x, static_cast<int>(band->bottom()) - 2).near({0, 0, 0, kBandAlpha}, 1.0));
    EXPECT_EQ(pixelAt(*image, x, static_cast<int>(band->bottom()) + 2).a, 0);
    EXPECT_EQ(pixelAt(*image, static_cast<int>(band->left()) - 2, 100).a, 0);
    EXPECT_GT(yellowPixels(*image, *band), 100);
}

TEST(TextOverlayImage, SubtitleBandSitsAMarginAboveTheBottomEdge)
{
    const TextOverlayRequest request = subtitles(QStringLiteral("Hello there"), 1280, 720);
    const QFont font = TextOverlayImage::subtitlesFont(720);
    // The size is 0.045 × 720 = 32.4.
    EXPECT_NEAR(font.pointSizeF(), 32.4, 1e-9);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    const std::optional<QRectF> band = TextOverlayImage::subtitlesBand(request);
    ASSERT_TRUE(band);
    // The bottom margin is 0.08 × 720 = 57.6, which puts the bottom at 662.4. Row 661 is therefore
    // inside the band and row 663 below it.
    EXPECT_NEAR(720.0 - band->bottom(), 57.6, 1e-9);

    const auto image = TextOverlayImage::draw(request);
    ASSERT_TRUE(image);
    const int x = static_cast<int>(band->left()) + 3;
    EXPECT_TRUE(pixelAt(*image, x, 661).near({0, 0, 0, kBandAlpha}, 1.0)) << pixelAt(*image, x, 661);
    EXPECT_EQ(pixelAt(*image, x, 663).a, 0);
    EXPECT_GT(yellowPixels(*image, *band), 50);
}

TEST(TextOverlayImage, SmallFramesUseTheFloorsOfSizeAndMargin)
{
    // At 240 lines: 0.05 H = 12 < 24, 0.08 H = 19.2 < 30 and < 40.
    EXPECT_DOUBLE_EQ(TextOverlayImage::cueTimesFont(240).pointSizeF(), 24.0);
    EXPECT_DOUBLE_EQ(TextOverlayImage::subtitlesFont(240).pointSizeF(), 22.0);
    // Top 30 is the floor. The subtitles band bottom is 240 − 40 = 200.
    EXPECT_DOUBLE_EQ(TextOverlayImage::cueTimesBand(cueTimes(QStringLiteral("1"), 320, 240))->top(), 30.0);
    EXPECT_DOUBLE_EQ(TextOverlayImage::subtitlesBand(subtitles(QStringLiteral("1"), 320, 240))->bottom(), 200.0);
}

TEST(TextOverlayImage, FlagOnWithEmptyTextDrawsNoBand)
{
    TextOverlayRequest request = subtitles(QStringLiteral("Only me"), 640, 360);
    request.showCueTimes = true;  // with no text
    EXPECT_FALSE(TextOverlayImage::cueTimesBand(request));
    const auto image = TextOverlayImage::draw(request);
    ASSERT_TRUE(image);
    // Nothing where a cue-times band would start (30 px down at this size).
    for (int x = 0; x < 640; x += 7)
        ASSERT_EQ(pixelAt(*image, x, 40).a, 0) << x;
    EXPECT_TRUE(TextOverlayImage::subtitlesBand(request));

    // A default request has no text, so even with both flags on there is no band. draw still
    // returns a fully transparent 64×36 image.
    TextOverlayRequest none;
    none.showCueTimes = true;
    none.showSubtitles = true;
    none.width = 64;
    none.height = 36;
    EXPECT_TRUE(clearEverywhere(*TextOverlayImage::draw(none)));
}

TEST(TextOverlayImage, WideLineRunsOffBothEdgesAlike)
{
    const TextOverlayRequest request = cueTimes(QString(200, QLatin1Char('W')), 320, 240);
    const std::optional<QRectF> band = TextOverlayImage::cueTimesBand(request);
    ASSERT_TRUE(band);
    EXPECT_LT(band->left(), 0.0);
    // left + right = 320 puts the centre at 160, so the overflow is split equally between the two
    // edges.
    EXPECT_NEAR(band->left() + band->right(), 320.0, 1e-9);
}

TEST(TextOverlayImage, CacheKeepsOneOverlayPerKey)
{
    TextOverlayRequest request = cueTimes(QStringLiteral("00:12:07"), 1920, 1080);
    request.subtitlesText = QStringLiteral("Subtitles / Closed Captions Preview");
    // The key joins both flags, both texts and the size with underscores. It includes the
    // subtitles text even though showSubtitles is false.
    EXPECT_EQ(TextOverlayImage::cacheKey(request),
              QStringLiteral("true_00:12:07_false_Subtitles / Closed Captions Preview_1920_1080"));
    TextOverlayImage overlay;
    const auto first = overlay.image(request);
    ASSERT_TRUE(first);
    // The same key returns the same cached pointer rather than a new drawing.
    EXPECT_EQ(overlay.image(request), first);
    request.cueTimesText = QStringLiteral("00:12:08");
    const auto second = overlay.image(request);
    EXPECT_NE(second, first);
    EXPECT_EQ(overlay.image(request), second);
    // A width of 0 gives no image.
    EXPECT_FALSE(overlay.image(cueTimes(QStringLiteral("x"), 0, 1080)));
}

// Regression: the overlay was drawn on the main thread while the render
// queue waited, so a busy main thread stalled every output.
TEST(TextOverlayImage, DrawsOnTheCallersThreadWhileTheMainThreadIsBusy)
{
    TextOverlayImage overlay;
    std::promise<std::thread::id> drawnOn;
    std::future<std::thread::id> drawn = drawnOn.get_future();
    std::promise<bool> result;
    std::future<bool> done = result.get_future();
    // The thread id is published before drawing starts, so the check below runs even if the draw
    // is slow.
    std::thread renderQueue([&] {
        drawnOn.set_value(std::this_thread::get_id());
        result.set_value(overlay.image(cueTimes(QStringLiteral("00:00:01"), 640, 360)) != nullptr);
    });
    // The main thread neither runs its event loop nor returns until the
    // overlay is done: an overlay that hopped to it would never finish.
    const bool finished = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!finished)
        QCoreApplication::processEvents();  // let a stuck hop go so the thread can be joined
    renderQueue.join();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(done.get());
    // The image was drawn on the worker thread, not the main one.
    EXPECT_TRUE(drawn.get() != std::this_thread::get_id());
}
