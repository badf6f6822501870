/*
 * Checks where a source size is placed inside a target rectangle for each video wall gravity, and
 * how screen fit texts map to gravities. Fit letterboxes or pillarboxes, fill covers and crops,
 * stretch takes the whole target, and custom scales the target about its centre. A NaN custom
 * scale, a pair of 1e-4 and -1e-4, a missing gravity and a non-positive source all give the whole
 * target.
 */
#include "output/GravityFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tv;
using model::VideoWallGravity;

TEST(GravityFit, SixteenByNineIntoFourByThree)
{
    // The gravity is optional so that a missing gravity can be a case of its own.
    struct Case {
        std::optional<VideoWallGravity> gravity;
        double scaleX;
        double scaleY;
        QRectF expected;
    };
    // Target 400 x 300 (4:3), source 1600 x 900 (16:9): r = 4/3.
    const Case cases[] = {
        {VideoWallGravity::fit, 1, 1, QRectF(0, 37.5, 400, 225)},
        {VideoWallGravity::fill, 1, 1, QRectF(-200.0 / 3.0, 0, 1600.0 / 3.0, 300)},
        {VideoWallGravity::stretch, 1, 1, QRectF(0, 0, 400, 300)},
        {VideoWallGravity::custom, 0.5, 1, QRectF(100, 0, 200, 300)},
        {VideoWallGravity::custom, 2, 0.5, QRectF(-200, 75, 800, 150)},
        {VideoWallGravity::custom, 1e-4, -1e-4, QRectF(0, 0, 400, 300)},
        {VideoWallGravity::custom, std::numeric_limits<double>::quiet_NaN(), 1, QRectF(0, 0, 400, 300)},
        {std::nullopt, 0.5, 0.5, QRectF(0, 0, 400, 300)},
    };
    for (const Case& c : cases) {
        // For fit, r = 4/3 > 1 keeps width 400 and makes height 400 × 9/16 = 225, centred at y =
        // (300 - 225) / 2 = 37.5; fill keeps height 300, width 300 × 16/9 ≈ 533.3, centred at x ≈
        // -66.7.
        const QRectF r = output::fitSourceIntoTarget(c.gravity, QSizeF(1600, 900), QSizeF(400, 300), c.scaleX, c.scaleY);
        // The 1e-9 tolerance absorbs rounding in the thirds that fill produces.
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-9);
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-9);
    }
}

// For fit, the height stays 900 and the width is 900 × 900/1600 = 506.25, centred at x = 800 -
// 253.125 = 546.875.
TEST(GravityFit, TallSourceAndEqualAspects)
{
    // r = (9/16) / (16/9) < 1: fit pillarboxes, fill crops top and bottom.
    EXPECT_EQ(output::fitSourceIntoTarget(VideoWallGravity::fit, QSizeF(900, 1600), QSizeF(1600, 900)),
              QRectF(800 - 900 * 900.0 / 1600 / 2, 0, 900 * 900.0 / 1600, 900));
    // For fill, the width is fixed at 1600, the height is 1600 × 16/9 ≈ 2844.4, and the result
    // stays centred on the target's y of 450.
    const QRectF fill = output::fitSourceIntoTarget(VideoWallGravity::fill, QSizeF(900, 1600), QSizeF(1600, 900));
    EXPECT_DOUBLE_EQ(fill.width(), 1600);
    EXPECT_DOUBLE_EQ(fill.height(), 900 * (1600.0 / 900) * (1600.0 / 900));
    EXPECT_DOUBLE_EQ(fill.center().y(), 450);
    // r = 1 exactly: fit and fill both cover the target.
    for (auto gravity : {VideoWallGravity::fit, VideoWallGravity::fill})
        EXPECT_EQ(output::fitSourceIntoTarget(gravity, QSizeF(32, 18), QSizeF(1920, 1080)), QRectF(0, 0, 1920, 1080));
}

TEST(GravityFit, AspectThatIsNotPositiveStretches)
{
    // Zero, negative and both-zero dimensions, each tried as the source and as the target.
    const QSizeF badSizes[] = {QSizeF(0, 1080), QSizeF(1920, 0), QSizeF(-4, 3), QSizeF(0, 0)};
    for (QSizeF bad : badSizes) {
        EXPECT_EQ(output::fitSourceIntoTarget(VideoWallGravity::fit, bad, QSizeF(400, 300)), QRectF(0, 0, 400, 300));
        // With a bad target, fill returns a rectangle at the origin with the bad target's own
        // size.
        EXPECT_EQ(output::fitSourceIntoTarget(VideoWallGravity::fill, QSizeF(400, 300), bad), QRectF(QPointF(0, 0), bad));
    }
}

TEST(GravityFit, ScreenFitTextsNamingNoCaseStretch)
{
    // "fill" and "custom" match as written, while "Fit" with a capital letter, an empty string and
    // no text at all fall back to stretch.
    EXPECT_EQ(output::screenFitGravity(QStringLiteral("fill")), VideoWallGravity::fill);
    EXPECT_EQ(output::screenFitGravity(QStringLiteral("custom")), VideoWallGravity::custom);
    EXPECT_EQ(output::screenFitGravity(QStringLiteral("Fit")), VideoWallGravity::stretch);
    EXPECT_EQ(output::screenFitGravity(QString()), VideoWallGravity::stretch);
    EXPECT_EQ(output::screenFitGravity(std::nullopt), VideoWallGravity::stretch);
}
