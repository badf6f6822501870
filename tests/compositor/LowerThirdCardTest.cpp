/*
 * Checks that the lower-third card renderer always gives a 900 x 220 BGRA buffer: clear outside an
 * inset translucent black band, with an accent bar coloured by the optional accent (white when
 * none is given), the title and subtitle sitting on baselines measured from the card's bottom, and
 * the subtitle dimmer than the title. It also checks that pixelBufferFromImage keeps rows top-down
 * and premultiplies alpha.
 */
#include "compositor/LowerThirdCard.h"
#include "compositor/PixelBufferFromImage.h"
#include "media/PixelBuffer.h"
#include "TestPictures.h"

#include <QColor>
#include <QColorSpace>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace tv::compositor {
namespace {

using test::pictures::Pixel;
using test::pictures::pixelAt;

constexpr int kBandAlpha = 184;  // round(0.72 x 255)

// Rows (top-down) holding any bright pixel between columns x0 and x1.
std::optional<std::pair<int, int>> inkRows(const media::PixelBuffer& card, int x0, int x1)
{
    // Stays empty until a row with a pixel whose channel 0 is above 128 is found; after that,
    // first keeps that row and second moves to each later inked row.
    std::optional<std::pair<int, int>> rows;
    for (int y = 0; y < card.height(); ++y) {
        for (int x = x0; x < x1; ++x) {
            if (pixelAt(card, x, y)[0] > 128) {
                if (!rows)
                    rows = std::pair{y, y};
                rows->second = y;
                // One bright pixel marks the whole row, so the scan skips to the next row.
                break;
            }
        }
    }
    return rows;
}

TEST(LowerThirdCard, IsAlways900By220Bgra)
{
    // An empty title and a title too long to fit both give the same fixed size, so overflowing
    // text never grows the card.
    for (const auto& title : {QString(), QStringLiteral("A title far longer than the band could ever hold, "
                                                        "running past the right edge of the card")}) {
        const auto card = makeLowerThirdCard(title, QStringLiteral("Sub"), std::nullopt);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->width(), 900);
        EXPECT_EQ(card->height(), 220);
        EXPECT_EQ(card->format(), media::PixelFormat::bgra8);
    }
}

TEST(LowerThirdCard, EmptyTextsGiveBandAndBarOnly)
{
    const auto card = makeLowerThirdCard({}, {}, model::RgbaColor{1.0, 0.0, 0.0, 1.0});
    ASSERT_NE(card, nullptr);
    // Pixels near the corners are fully clear, so the band is inset from the card's edges.
    EXPECT_EQ(pixelAt(*card, 1, 1), (Pixel{0, 0, 0, 0})) << "outside the inset band the card is clear";
    EXPECT_EQ(pixelAt(*card, 898, 218), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(*card, 450, 110), (Pixel{0, 0, 0, kBandAlpha}));
    EXPECT_EQ(pixelAt(*card, 8, 110), (Pixel{255, 0, 0, 255})) << "the accent bar";
    // Channel 0 never passes 128 between columns 20 and 880, which holds the band's black and
    // leaves out the accent bar at x 8.
    EXPECT_FALSE(inkRows(*card, 20, 880)) << "no text drawn";
}

TEST(LowerThirdCard, BarIsOpaqueWhiteWithoutAccent)
{
    const auto card = makeLowerThirdCard({}, {}, std::nullopt);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(pixelAt(*card, 8, 110), (Pixel{255, 255, 255, 255}));
}

// The line box's lower edge lies at 132 (title) and 92 (subtitle) pixels
// above the card's bottom: the baseline is that edge less the font's descent.
TEST(LowerThirdCard, TextSitsOnItsBaselineMeasuredFromTheBottom)
{
    struct Case {
        const char* name;
        bool title;
        int pixelSize;
        QFont::Weight weight;
        double lineBottomUp;
    };
    for (const Case c : {Case{"title", true, 44, QFont::Bold, 132.0}, Case{"subtitle", false, 26, QFont::Medium, 92.0}}) {
        SCOPED_TRACE(c.name);
        const QString text = QStringLiteral("HHHH");  // no descenders: ink ends on the baseline
        const auto card = makeLowerThirdCard(c.title ? text : QString(), c.title ? QString() : text, std::nullopt);
        ASSERT_NE(card, nullptr);
        const auto rows = inkRows(*card, 30, 600);
        ASSERT_TRUE(rows);
        // The ink is checked against this font's metrics, so the test relies on the card drawing
        // in this face at the same size and weight.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(c.pixelSize);
        font.setWeight(c.weight);
        const QFontMetricsF metrics(font);
        // For the title: 220 - 132 - descent. The row just below the last inked row of "HHHH"
        // should fall on this baseline within 1.5 px.
        const double baseline = 220.0 - c.lineBottomUp - metrics.descent();
        EXPECT_NEAR(rows->second + 1, baseline, 1.5);
        // "H" has no descender, so the height of the ink should match the font's cap height.
        EXPECT_NEAR(rows->second + 1 - rows->first, metrics.capHeight(), 2.0);
    }
}

TEST(LowerThirdCard, SubtitleIsDimmerThanTitle)
{
    const auto card = makeLowerThirdCard(QStringLiteral("IIII"), QStringLiteral("IIII"), std::nullopt);
    ASSERT_NE(card, nullptr);
    int titlePeak = 0;
    int subtitlePeak = 0;
    // Rows 50 to 87 cover the title and rows 100 to 127 cover the subtitle, both within columns 30
    // to 199.
    for (int x = 30; x < 200; ++x) {
        for (int y = 50; y < 88; ++y)
            titlePeak = std::max(titlePeak, pixelAt(*card, x, y)[0]);
        for (int y = 100; y < 128; ++y)
            subtitlePeak = std::max(subtitlePeak, pixelAt(*card, x, y)[0]);
    }
    EXPECT_EQ(titlePeak, 255);
    // White at 0.82 over the 0.72 black band: 0.82 + 0 x (1 - 0.82) = 0.82.
    EXPECT_NEAR(subtitlePeak, 209, 3);
}

TEST(PixelBufferFromImage, NullImageGivesNone)
{
    EXPECT_EQ(pixelBufferFromImage(QImage()), nullptr);
}

TEST(PixelBufferFromImage, KeepsRowsTopDownAndPremultipliesAlpha)
{
    // An unpremultiplied source in sRGB, so the expected bytes are plain 8-bit values.
    QImage image(3, 2, QImage::Format_ARGB32);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    image.fill(Qt::transparent);
    image.setPixelColor(0, 0, QColor(255, 0, 0));
    image.setPixelColor(2, 1, QColor(0, 0, 255));
    image.setPixelColor(1, 0, QColor(255, 255, 255, 128));
    const auto buffer = pixelBufferFromImage(image);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->width(), 3);
    EXPECT_EQ(buffer->height(), 2);
    EXPECT_EQ(pixelAt(*buffer, 0, 0), (Pixel{255, 0, 0, 255}));
    // The blue pixel sits in the bottom row (y 1), which shows the rows are not flipped.
    EXPECT_EQ(pixelAt(*buffer, 2, 1), (Pixel{0, 0, 255, 255}));
    // White at alpha 128 premultiplies to 128 in each colour channel.
    EXPECT_EQ(pixelAt(*buffer, 1, 0), (Pixel{128, 128, 128, 128}));
    EXPECT_EQ(pixelAt(*buffer, 0, 1), (Pixel{0, 0, 0, 0}));
}

}  // namespace
}  // namespace tv::compositor
