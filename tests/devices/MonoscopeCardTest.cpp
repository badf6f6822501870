/*
 * Checks the monoscope test card: the geometry computed for a size, the clock-face labels, the
 * pixels of a drawn card and the cache that keeps drawn cards. Geometry tests compare radius,
 * panel positions and line widths with fixed numbers. Drawing tests probe chosen pixels against
 * expected colours within a small tolerance, or compare two cards over a rectangle to see whether
 * a caption changed anything. The cache tests expect one image per size-and-caption key, and a
 * redraw once the key changes.
 */
#include "devices/MonoscopeCard.h"
#include "media/PixelBuffer.h"
#include "PixelAt.h"

#include <gtest/gtest.h>

using namespace tv;
using devices::MonoscopeCard;
using devices::MonoscopeGeometry;
using test::pixelAt;
using test::Rgba;

namespace {

constexpr double kTolerance = 2.0;  // 8-bit rounding and edge antialiasing

// Colours are in r, g, b, a order, as the red bar probe {255, 0, 0, 255} shows.
const Rgba kBackground{64, 64, 64, 255};
const Rgba kCircle{13, 20, 31, 255};
const Rgba kWhite{255, 255, 255, 255};
const Rgba kBlack{0, 0, 0, 255};

struct Probe {
    const char* what;
    int x;
    int y;
    Rgba expected;
};

// Uses EXPECT rather than ASSERT, so one run reports every wrong probe, each with its label,
// position and both colours.
void expectProbes(const media::PixelBuffer& card, std::initializer_list<Probe> probes)
{
    for (const Probe& probe : probes) {
        const Rgba got = pixelAt(card, probe.x, probe.y);
        EXPECT_TRUE(got.near(probe.expected, kTolerance))
            << probe.what << " at (" << probe.x << ", " << probe.y << "): " << got << " expected " << probe.expected;
    }
}

// Whether two cards differ anywhere inside the rectangle.
bool differIn(const media::PixelBuffer& a, const media::PixelBuffer& b, int x0, int y0, int x1, int y1)
{
    // The rectangle is half-open, from x0 to x1 - 1 and y0 to y1 - 1. A tolerance of 0 demands
    // identical pixels, and the loop stops at the first difference.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (!pixelAt(a, x, y).near(pixelAt(b, x, y), 0.0))
                return true;
    return false;
}

}  // namespace

TEST(MonoscopeGeometry, LandscapeHdPlacesCircleAndPanels)
{
    // The numbers are fractions of the 1080 height. The radius is 0.42 × 1080 = 453.6 around
    // centre 960, the corner arm is 0.09 × 1080 and the line width 0.005 × 1080. The left panel
    // runs from 48.6 to 494.4, ending 12 short of the circle at 506.4. The right panel starts 12
    // past the circle at 1425.6.
    const MonoscopeGeometry g = MonoscopeGeometry::of(1920, 1080);
    EXPECT_DOUBLE_EQ(g.radius, 453.6);
    EXPECT_DOUBLE_EQ(g.centreX - g.radius, 506.4);
    EXPECT_DOUBLE_EQ(g.centreX + g.radius, 1413.6);
    EXPECT_DOUBLE_EQ(g.leftPanelX, 48.6);
    EXPECT_DOUBLE_EQ(g.rightPanelX, 1425.6);
    EXPECT_NEAR(g.leftPanelWidth, 445.8, 1e-9);
    EXPECT_NEAR(g.rightPanelWidth, 445.8, 1e-9);
    EXPECT_DOUBLE_EQ(g.cornerArm, 97.2);
    EXPECT_DOUBLE_EQ(g.cornerLineWidth, 5.4);
    EXPECT_TRUE(g.drawsLeftPanel());
    EXPECT_TRUE(g.drawsRightPanel());
}

TEST(MonoscopeGeometry, PortraitLeavesBothPanelsOut)
{
    // In portrait, 0.42 × 1920 = 806.4 gives a circle wider than the 1080 width. Both panel widths
    // come out at 10.0, and a panel that narrow is not drawn.
    const MonoscopeGeometry g = MonoscopeGeometry::of(1080, 1920);
    EXPECT_DOUBLE_EQ(g.radius, 806.4);
    EXPECT_DOUBLE_EQ(g.leftPanelWidth, 10.0);
    EXPECT_DOUBLE_EQ(g.rightPanelWidth, 10.0);
    EXPECT_FALSE(g.drawsLeftPanel());
    EXPECT_FALSE(g.drawsRightPanel());
}

TEST(MonoscopeGeometry, SmallCardUsesTheMinimumWidthsAndFontSize)
{
    // At 640x360 the corner width, circle width and label size sit at the floors of 2.0, 3.0 and
    // 10.0 that the test name refers to.
    const MonoscopeGeometry g = MonoscopeGeometry::of(640, 360);
    EXPECT_DOUBLE_EQ(g.cornerLineWidth, 2.0);
    EXPECT_DOUBLE_EQ(g.circleLineWidth, 3.0);
    EXPECT_DOUBLE_EQ(g.labelPointSize, 10.0);
}

TEST(MonoscopeCard, ClockLabelsRunLikeAClockFace)
{
    struct Row {
        int tick;
        int label;
    };
    // Tick 0 is labelled 12, and every fifth tick is an hour (5 → 1, 55 → 11). Ticks between
    // hours, such as 7 and 59, give 0.
    for (const Row row : {Row{0, 12}, Row{5, 1}, Row{15, 3}, Row{30, 6}, Row{55, 11}, Row{7, 0}, Row{59, 0}})
        EXPECT_EQ(MonoscopeCard::clockLabel(row.tick), row.label) << "tick " << row.tick;
}

TEST(MonoscopeCard, LandscapeCardHasItsPartsWhereTheGeometrySays)
{
    const std::shared_ptr<media::PixelBuffer> card = MonoscopeCard::draw(1920, 1080, QString());
    ASSERT_TRUE(card);
    ASSERT_EQ(card->width(), 1920);
    ASSERT_EQ(card->height(), 1080);
    ASSERT_EQ(card->format(), media::PixelFormat::bgra8);
    // Corner square: white at 0.85 over the grey.
    const Rgba cornerSquare{226, 226, 226, 255};
    // The panel probes lie inside the geometry test's spans. x 60 to 430 fall in the left panel's
    // 48.6 to 494.4, and x 1440 onwards falls in the right panel, which starts at 1425.6.
    expectProbes(*card, {
        {"background", 1000, 70, kBackground},
        {"background past the corner arm", 110, 2, kBackground},
        {"top-left corner arm", 60, 2, kWhite},
        {"bottom-right corner arm", 1917, 1030, kWhite},
        {"corner square", 20, 20, cornerSquare},
        {"corner square bottom right", 1900, 1060, cornerSquare},
        {"left panel red bar", 60, 350, {255, 0, 0, 255}},
        {"left panel green bar", 200, 350, {0, 255, 0, 255}},
        {"left panel blue bar", 320, 350, {0, 0, 255, 255}},
        {"left panel yellow bar", 430, 350, {255, 255, 0, 255}},
        {"left grating black line", 200, 550, kBlack},
        {"left grating white line", 200, 575, kWhite},
        {"right panel cyan bar", 1450, 350, {0, 255, 255, 255}},
        {"right panel magenta bar", 1560, 350, {255, 0, 255, 255}},
        {"right grating black column", 1440, 650, kBlack},
        {"right grating white column", 1490, 650, kWhite},
        {"circle inside", 1096, 608, kCircle},
        {"colour strip yellow", 676, 324, {255, 255, 0, 255}},
        {"colour strip cyan", 790, 324, {0, 255, 255, 255}},
        {"colour strip blue", 1243, 324, {0, 0, 255, 255}},
        {"grey strip 0", 676, 755, kBlack},
        {"grey strip 0.4", 903, 755, {102, 102, 102, 255}},
        {"grey strip 1", 1243, 755, kWhite},
        {"lower caption box", 680, 850, kBlack},
        {"upper caption box", 680, 170, kBlack},
    });
}

TEST(MonoscopeCard, PortraitCardDrawsNoSidePanels)
{
    const std::shared_ptr<media::PixelBuffer> card = MonoscopeCard::draw(1080, 1920, QString());
    ASSERT_TRUE(card);
    const MonoscopeGeometry g = MonoscopeGeometry::of(1080, 1920);
    // Where the left panel's red bar would be, the circle shows.
    const int panelX = static_cast<int>(g.leftPanelX) + 4;
    const int panelY = static_cast<int>(g.panelTop + g.panelRowHeight / 2);
    expectProbes(*card, {
        {"background", 100, 40, kBackground},
        {"no left panel", panelX, panelY, kCircle},
        {"circle inside", 640, 1010, kCircle},
        {"corner square", 40, 40, {226, 226, 226, 255}},
    });
}

TEST(MonoscopeCard, EmptyCaptionWritesTheDefaultAndOtherTextsAreWrittenAsGiven)
{
    const auto empty = MonoscopeCard::draw(1920, 1080, QString());
    const auto named = MonoscopeCard::draw(1920, 1080, QLatin1String(MonoscopeCard::kDefaultCaption));
    const auto other = MonoscopeCard::draw(1920, 1080, QStringLiteral("STUDIO B"));
    ASSERT_TRUE(empty && named && other);
    // The lower caption box spans 665 ... 1255 x 839 ... 921 at this size.
    EXPECT_FALSE(differIn(*empty, *named, 660, 835, 1260, 925));
    EXPECT_TRUE(differIn(*empty, *other, 660, 835, 1260, 925));
    // The title box above does not change with the caption.
    EXPECT_FALSE(differIn(*empty, *other, 660, 155, 1260, 240));
    // And it carries text: the box is not plain black inside.
    EXPECT_TRUE(differIn(*empty, *MonoscopeCard::draw(1920, 1080, QStringLiteral(" ")), 700, 850, 1220, 910));
}

TEST(MonoscopeCard, SidesBelowOneGiveNoCard)
{
    // A side of zero or below gives a null card, both from draw and from the cache.
    EXPECT_FALSE(MonoscopeCard::draw(0, 1080, QString()));
    EXPECT_FALSE(MonoscopeCard::draw(1920, -1, QString()));
    MonoscopeCard cache;
    EXPECT_FALSE(cache.image(0, 0, QString()));
}

TEST(MonoscopeCard, OneImagePerKeyAndACaptionChangeRedraws)
{
    // The key is width, height and caption joined by underscores.
    EXPECT_EQ(MonoscopeCard::cacheKey(1920, 1080, QStringLiteral("MONOSCOPE PM5544")),
              QStringLiteral("1920_1080_MONOSCOPE PM5544"));
    MonoscopeCard cache;
    const auto first = cache.image(640, 360, QString());
    ASSERT_TRUE(first);
    EXPECT_EQ(cache.image(640, 360, QString()), first);
    const auto captioned = cache.image(640, 360, QStringLiteral("LINE 2"));
    ASSERT_TRUE(captioned);
    EXPECT_NE(captioned, first);
    EXPECT_EQ(cache.image(640, 360, QStringLiteral("LINE 2")), captioned);
    // One entry: going back draws the first card again.
    EXPECT_NE(cache.image(640, 360, QString()), first);
}
