/*
 * Checks screen naming, the conversion of a ScreenInfo into a ConnectedScreen, and the live screen
 * list. In the naming rule, manufacturer and model are joined with a space when both are present.
 * Either one alone is used as it is. Blank or whitespace-only parts fall back to the system name.
 * The live test needs at least one screen and checks that its number is non-zero and unchanged
 * across two reads.
 */
#include "output/ScreenProvider.h"

#include <gtest/gtest.h>

using namespace tv;

TEST(ScreenProvider, DisplayNamePrefersManufacturerAndModel)
{
    struct Case {
        const char* manufacturer;
        const char* model;
        const char* system;
        const char* expected;
    };
    const Case cases[] = {
        {"Dell", "U2720Q", "DP-1", "Dell U2720Q"},
        {"", "U2720Q", "DP-1", "U2720Q"},
        {"Dell", "", "DP-1", "Dell"},
        {"", "", "screen", "screen"},
        {" ", "\t", "HDMI-1", "HDMI-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(output::screenDisplayName(QString::fromLatin1(c.manufacturer), QString::fromLatin1(c.model),
                                            QString::fromLatin1(c.system)),
                  QString::fromLatin1(c.expected));
}

TEST(ScreenProvider, ConnectedScreenCarriesNumberNameAndSize)
{
    output::ScreenInfo info;
    info.displayName = QStringLiteral("Retina");
    info.geometry = QRect(0, 0, 1440, 900);
    info.devicePixelRatio = 2.0;
    info.displayNumber = 77;
    // The number, name, point size from the geometry, and pixel ratio carry over; no colour space
    // name is set.
    const output::ConnectedScreen screen = output::connectedScreen(info);
    EXPECT_EQ(screen.displayNumber, 77u);
    EXPECT_EQ(screen.name, QStringLiteral("Retina"));
    EXPECT_EQ(screen.sizeInPoints, QSizeF(1440, 900));
    EXPECT_EQ(screen.devicePixelRatio, 2.0);
    EXPECT_FALSE(screen.colorSpaceName);
}

// Under the test display (Xvfb, one 1920 x 1080 screen).
TEST(ScreenProvider, ReadsTheWindowSystemsScreensWithStableNumbers)
{
    const output::QtScreenProvider provider;
    const QList<output::ScreenInfo> screens = provider.screens();
    ASSERT_FALSE(screens.isEmpty());
    EXPECT_NE(screens.front().displayNumber, 0u);
    EXPECT_FALSE(screens.front().geometry.isEmpty());
    EXPECT_GT(screens.front().devicePixelRatio, 0.0);
    EXPECT_EQ(provider.screens().front().displayNumber, screens.front().displayNumber);
    // Recomputing from the screen's identity with ordinal 1 gives the number the provider
    // reported.
    EXPECT_EQ(screens.front().displayNumber, output::displayNumber(screens.front().identity, 1));
}
