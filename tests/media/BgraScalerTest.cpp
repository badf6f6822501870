/*
 * Tests BgraScaler::scale and showOnBlack on small premultiplied images. Each scale case draws the
 * two-colour source into a target prefilled with kUntouched, reads one pixel per colour inside the
 * target rectangle, and checks the diagonal neighbours just outside it. Refused calls must return
 * false and leave the target as it was. showOnBlack cases compare pixels at the corners of the
 * area with pixels just beside it.
 */
#include "media/BgraScaler.h"

#include <gtest/gtest.h>

#include <QColor>

namespace tv::media {
namespace {

constexpr QRgb kLeft = 0xffc82850;      // opaque (200, 40, 80)
constexpr QRgb kRight = 0xff1eb4dc;     // opaque (30, 180, 220)
// Marks pixels that scale must not write; it differs from both source colours, so a stray write
// shows.
constexpr QRgb kUntouched = 0xff102030;

// 64 x 36, the left half one colour and the right half another.
QImage twoColours(QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(64, 36, format);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, x < 32 ? kLeft : kRight);
    return image;
}

// Allows two levels per colour channel for filtering and rounding at the colour edge, but alpha
// must match exactly.
bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
           std::abs(qBlue(a) - qBlue(b)) <= 2 && qAlpha(a) == qAlpha(b);
}

TEST(BgraScaler, ScalesThePartAskedForOntoThePlaceAskedFor)
{
    struct Case {
        const char* what;
        QRect from;
        QRect to;
        QPoint leftProbe;   // in the target; null: the left colour is not shown
        QPoint rightProbe;  // null: the right colour is not shown
    };
    const Case cases[] = {
        {"down, letterboxed", QRect(0, 0, 64, 36), QRect(0, 11, 40, 22), QPoint(5, 20), QPoint(35, 20)},
        {"up, at an odd offset", QRect(0, 0, 64, 36), QRect(3, 5, 37, 21), QPoint(8, 15), QPoint(35, 15)},
        {"the right half only", QRect(32, 0, 32, 36), QRect(0, 0, 40, 40), QPoint(), QPoint(2, 20)},
        {"the left half, cropped at a row", QRect(0, 9, 32, 18), QRect(10, 10, 16, 9), QPoint(12, 12), QPoint()},
    };
    BgraScaler scaler;  // one scaler through every size
    for (const Case& c : cases) {
        QImage target(40, 44, QImage::Format_ARGB32_Premultiplied);
        target.fill(kUntouched);
        ASSERT_TRUE(scaler.scale(twoColours(), c.from, target, c.to)) << c.what;
        // A null probe reads the centre of `to` instead, e.g. for "the right half only" QRect(0,
        // 0, 40, 40).center() is (19, 19), and that pixel must show kRight.
        const QRgb left = c.leftProbe.isNull() ? target.pixel(c.to.center()) : target.pixel(c.leftProbe);
        const QRgb right = c.rightProbe.isNull() ? target.pixel(c.to.center()) : target.pixel(c.rightProbe);
        // A missing probe: the centre shows only the other half's colour.
        EXPECT_TRUE(near(left, c.leftProbe.isNull() ? kRight : kLeft)) << c.what;
        EXPECT_TRUE(near(right, c.rightProbe.isNull() ? kLeft : kRight)) << c.what;
        // A neighbour outside the target image is skipped: in "up, at an odd offset" (2, 4) is
        // checked but (40, 26) is past the 40-wide target.
        for (const QPoint outside : {c.to.topLeft() - QPoint(1, 1), c.to.bottomRight() + QPoint(1, 1)}) {
            if (target.rect().contains(outside)) {
                EXPECT_EQ(target.pixel(outside), kUntouched) << c.what << " wrote outside its rectangle";
            }
        }
    }
}

TEST(BgraScaler, RefusesRectanglesOutsideTheirImagesAndOtherFormats)
{
    struct Case {
        const char* what;
        QImage::Format sourceFormat;
        QRect from;
        QRect to;
    };
    // The "beyond" cases overrun by one pixel or more: x 1..64 in a 64-wide source, x 12..19 in a
    // 16-wide target.
    const Case cases[] = {
        {"empty source part", QImage::Format_ARGB32_Premultiplied, QRect(0, 0, 0, 36), QRect(0, 0, 8, 8)},
        {"empty target part", QImage::Format_ARGB32_Premultiplied, QRect(0, 0, 64, 36), QRect(0, 0, 8, 0)},
        {"source part beyond the image", QImage::Format_ARGB32_Premultiplied, QRect(1, 0, 64, 36), QRect(0, 0, 8, 8)},
        {"target part beyond the image", QImage::Format_ARGB32_Premultiplied, QRect(0, 0, 64, 36), QRect(12, 0, 8, 8)},
        {"three bytes a pixel", QImage::Format_RGB888, QRect(0, 0, 64, 36), QRect(0, 0, 8, 8)},
    };
    BgraScaler scaler;
    for (const Case& c : cases) {
        QImage target(16, 16, QImage::Format_ARGB32_Premultiplied);
        target.fill(kUntouched);
        EXPECT_FALSE(scaler.scale(twoColours(c.sourceFormat), c.from, target, c.to)) << c.what;
        // (4, 4) lies inside the 8 x 8 target parts, so a partial write before refusing would show
        // there.
        EXPECT_EQ(target.pixel(4, 4), kUntouched) << c.what;
    }
}

// A transparent pixel let the picture painted before it show through.
TEST(BgraScaler, ShowingOnBlackMakesTheAreaOpaqueAndKeepsItsColours)
{
    const struct {
        const char* what;
        QRgb pixel;  // premultiplied
        // Over black, a premultiplied pixel's colour values are what shows, so only alpha becomes
        // 255: 0x80800000 becomes 0xff800000.
        QRgb shown;
    } cases[] = {
        {"transparent", 0x00000000, 0xff000000},
        {"half-transparent red", 0x80800000, 0xff800000},
        {"opaque", kLeft, kLeft},
    };
    for (const auto& c : cases) {
        QImage image(8, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(c.pixel);
        // The area covers x 2..5 and y 1..2; (2, 1) and (5, 2) are its corners, while (1, 1) and
        // (6, 2) lie just outside.
        showOnBlack(image, QRect(2, 1, 4, 2));
        EXPECT_EQ(image.pixel(2, 1), c.shown) << c.what;
        EXPECT_EQ(image.pixel(5, 2), c.shown) << c.what;
        EXPECT_EQ(image.pixel(1, 1), c.pixel) << c.what << ": outside the area";
        EXPECT_EQ(image.pixel(6, 2), c.pixel) << c.what << ": outside the area";
    }
}

}  // namespace
}  // namespace tv::media
