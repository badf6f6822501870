/*
 * Tests the pure text and geometry helpers behind an output overlay: the target-screen size row,
 * the scale-mode label, the canvas, colour-profile and frame-rate rows, and the line list of a
 * calibration grid. Each helper takes plain values or display configs and returns a string or
 * lines, so each test only compares return values and needs no other setup.
 */
#include "model/CanvasDisplayConfig.h"
#include "output/OutputOverlayText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tv;
using output::HudScreen;

namespace {

// Builds a display config in which only the fit mode, the two custom scales and the colour space
// are set, leaving every other field at its default, so each case differs only in what the row
// under test reads.
model::CanvasDisplayConfig fitted(std::optional<QString> mode, std::optional<double> scaleX = std::nullopt,
                                  std::optional<double> scaleY = std::nullopt, const QString& colorSpace = {})
{
    model::CanvasDisplayConfig d;
    d.screenFitMode = std::move(mode);
    d.screenFitCustomScaleX = scaleX;
    d.screenFitCustomScaleY = scaleY;
    d.colorSpace = colorSpace;
    return d;
}

}  // namespace

TEST(OutputOverlayText, TargetScreenRow)
{
    // With a ratio of 2 the row shows points and then pixels, each side multiplied by the ratio:
    // 1512 * 2 = 3024 and 982 * 2 = 1964.
    EXPECT_EQ(output::hdmiTargetText(HudScreen{QSizeF(1512, 982), 2.0}), QStringLiteral("1512 x 982 pt (3024 x 1964 px)"));
    EXPECT_EQ(output::hdmiTargetText(HudScreen{QSizeF(1920, 1080), 1.0}),
              QStringLiteral("1920 x 1080 px (Max: 1920 x 1080)"));
    // Fractional sizes are cut down, not rounded: 1920.7 reads as 1920 and 1080.2 as 1080.
    EXPECT_EQ(output::hdmiTargetText(HudScreen{QSizeF(1920.7, 1080.2), 1.0}),
              QStringLiteral("1920 x 1080 px (Max: 1920 x 1080)"));
    // Scale above 1 that changes nothing after truncation still reads as pixels.
    EXPECT_EQ(output::hdmiTargetText(HudScreen{QSizeF(0, 0), 2.0}), QStringLiteral("0 x 0 px (Max: 0 x 0)"));

    // An index inside the list picks that screen. An index past the end (3) or a negative one
    // falls back to the first screen. An empty list yields a zero-size screen that prints as 0 x
    // 0.
    const QList<HudScreen> screens{HudScreen{QSizeF(1920, 1080), 1.0}, HudScreen{QSizeF(1280, 720), 1.0}};
    EXPECT_EQ(output::hudTargetScreen(screens, 1), screens[1]);
    EXPECT_EQ(output::hudTargetScreen(screens, 3), screens[0]);
    EXPECT_EQ(output::hudTargetScreen(screens, -1), screens[0]);
    EXPECT_EQ(output::hdmiTargetText(output::hudTargetScreen({}, 0)), QStringLiteral("0 x 0 px (Max: 0 x 0)"));
}

TEST(OutputOverlayText, ScaleModeRow)
{
    const QList<model::CanvasDisplayConfig> displays{
        fitted(QStringLiteral("fill")),          fitted(QStringLiteral("custom"), 1.25),
        fitted(QStringLiteral("Fit")),           fitted(std::nullopt),
        fitted(QStringLiteral("fit")),           fitted(QStringLiteral("custom"), 0.5, 2.125),
    };
    struct Case {
        std::optional<qint64> index;
        const char* expected;
    };
    // Mode matching is case-sensitive, so "Fit" at index 2 reads as STRETCH, like a missing mode.
    // A custom mode without a Y scale shows 1.00x, and 2.125 prints with two decimals as 2.12x. A
    // missing index, index 6 past the end and -1 all read as STRETCH.
    const Case cases[] = {
        {0, "FILL"},  {1, "CUSTOM (1.25x, 1.00x)"}, {2, "STRETCH"},      {3, "STRETCH"},
        {4, "FIT"},   {5, "CUSTOM (0.50x, 2.12x)"}, {std::nullopt, "STRETCH"}, {6, "STRETCH"},
        {-1, "STRETCH"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(output::scaleModeText(displays, c.index), QString::fromLatin1(c.expected))
            << (c.index ? *c.index : -99);
    EXPECT_EQ(output::scaleModeText({}, 0), QStringLiteral("STRETCH"));
}

TEST(OutputOverlayText, CanvasColorAndFrameRateRows)
{
    EXPECT_EQ(output::canvasPushText(3840, 1080), QStringLiteral("3840 x 1080 px"));
    // With no displays the profile falls back to "Display P3". With several, the first display's
    // colour space is the one shown.
    EXPECT_EQ(output::colorProfileText({}), QStringLiteral("Display P3"));
    EXPECT_EQ(output::colorProfileText({fitted(std::nullopt, {}, {}, QStringLiteral("sRGB")),
                                        fitted(std::nullopt, {}, {}, QStringLiteral("Rec. 709"))}),
              QStringLiteral("sRGB"));
    // Both rates are rounded: 59.6 and 60.2 give 60. A refresh of 0 or below shows "--", a NaN
    // engine rate shows 0, and -0.5 rounds away from zero to -1.
    EXPECT_EQ(output::frameRateText(59.6, 60, 60.2), QStringLiteral("60 Out (60Hz) / 60 Engine"));
    EXPECT_EQ(output::frameRateText(29.5, 0, 0.4), QStringLiteral("30 Out (--) / 0 Engine"));
    EXPECT_EQ(output::frameRateText(-0.5, -3, std::numeric_limits<double>::quiet_NaN()),
              QStringLiteral("-1 Out (--) / 0 Engine"));
}

TEST(OutputOverlayText, CalibrationGridLines)
{
    const QList<QLineF> lines = output::gridPath(1920, 1080);
    ASSERT_EQ(lines.size(), 14);
    for (int k = 1; k <= 7; ++k)
        EXPECT_EQ(lines[k - 1], QLineF(240.0 * k, 0, 240.0 * k, 1080)) << k;
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(lines[7 + k - 1], QLineF(0, 180.0 * k, 1920, 180.0 * k)) << k;
    EXPECT_EQ(lines[12], QLineF(0, 0, 1920, 1080));
    EXPECT_EQ(lines[13], QLineF(1920, 0, 0, 1080));
}
