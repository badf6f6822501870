#include "devices/TestPatternImages.h"
#include "media/PixelBuffer.h"

#include <gtest/gtest.h>

using namespace tv;
using devices::PatternSelection;
using devices::TestPatternImages;

namespace {

TestPatternImages fixedClockImages()
{
    return TestPatternImages([] { return 12.5; });
}

}  // namespace

TEST(TestPatternImages, StaticPatternIsDrawnOnceThenServedFromTheCache)
{
    TestPatternImages images = fixedClockImages();
    EXPECT_EQ(TestPatternImages::cacheKey(QStringLiteral("ColorBars"), 1920, 1080), QStringLiteral("ColorBars_1920_1080"));
    const auto first = images.image(QStringLiteral("ColorBars"), 1920, 1080, false, QString());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 1920);
    EXPECT_EQ(first->height(), 1080);
    EXPECT_EQ(first->format(), media::PixelFormat::bgra8);
    EXPECT_EQ(images.image(QStringLiteral("ColorBars"), 1920, 1080, false, QString()), first);
    EXPECT_EQ(images.cachedCount(), 1);
}

TEST(TestPatternImages, AnimatedPatternIsDrawnOnEveryCallAndNeverKept)
{
    TestPatternImages images = fixedClockImages();
    const auto first = images.image(QStringLiteral("ColorBars"), 64, 36, true, QString());
    const auto second = images.image(QStringLiteral("ColorBars"), 64, 36, true, QString());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(images.cachedCount(), 0);
}

TEST(TestPatternImages, SeventeenthStaticKeyEmptiesTheCacheBeforeItIsStored)
{
    TestPatternImages images = fixedClockImages();
    const auto firstImage = images.image(QStringLiteral("ColorBars"), 8, 8, false, QString());
    for (int side = 9; side < 8 + TestPatternImages::kCacheCapacity; ++side)
        ASSERT_TRUE(images.image(QStringLiteral("ColorBars"), side, 8, false, QString()));
    EXPECT_EQ(images.cachedCount(), 16);
    ASSERT_TRUE(images.image(QStringLiteral("ColorBars"), 100, 8, false, QString()));
    EXPECT_EQ(images.cachedCount(), 1);
    EXPECT_NE(images.image(QStringLiteral("ColorBars"), 8, 8, false, QString()), firstImage);
}

TEST(TestPatternImages, MonoscopeIsTheCardWithItsCaptionAndStaysStaticWhenAnimated)
{
    TestPatternImages images = fixedClockImages();
    const auto card = images.image(QStringLiteral("Monoscope"), 320, 180, true, QStringLiteral("CAM 1"));
    ASSERT_TRUE(card);
    EXPECT_EQ(images.image(QStringLiteral("Monoscope"), 320, 180, true, QStringLiteral("CAM 1")), card);
    EXPECT_NE(images.image(QStringLiteral("Monoscope"), 320, 180, true, QStringLiteral("CAM 2")), card);
    // The card has its own cache, not one of the pattern slots.
    EXPECT_EQ(images.cachedCount(), 0);
}

TEST(TestPatternImages, SidesBelowOneGiveNoPicture)
{
    TestPatternImages images = fixedClockImages();
    EXPECT_FALSE(images.image(QStringLiteral("ColorBars"), 0, 1080, false, QString()));
    EXPECT_FALSE(images.image(QStringLiteral("Monoscope"), 1920, 0, false, QString()));
}

TEST(TestPatternImages, RandomRotationDissolvesForOneSecondThenShowsOnlyTheCurrentPattern)
{
    TestPatternImages images = fixedClockImages();
    PatternSelection selection;
    selection.selected = QStringLiteral("Random");
    selection.previousRandom = QStringLiteral("ColorBars");
    selection.currentRandom = QStringLiteral("Monoscope");
    selection.randomSwitchTime = 100.0;

    struct Row {
        double now;
        bool dissolving;
        double progress;
    };
    for (const Row row : {Row{100.0, true, 0.0}, Row{100.4, true, 0.4}, Row{100.999, true, 0.999},
                          Row{101.0, false, 0.0}, Row{130.0, false, 0.0}}) {
        const devices::PatternPassImages pass = images.forPass(selection, 64, 36, row.now);
        EXPECT_EQ(pass.isRandomTransition, row.dissolving) << row.now;
        EXPECT_NEAR(pass.progress, row.progress, 1e-9) << row.now;
        EXPECT_EQ(bool(pass.previous), row.dissolving) << row.now;
        ASSERT_TRUE(pass.current) << row.now;
        EXPECT_EQ(TestPatternImages::randomDissolveInProgress(selection, row.now), row.dissolving) << row.now;
    }
    // Both pictures of the pair are the ones asked for directly.
    const devices::PatternPassImages pass = images.forPass(selection, 64, 36, 100.5);
    EXPECT_EQ(pass.current, images.image(QStringLiteral("Monoscope"), 64, 36, false, QString()));
    EXPECT_EQ(pass.previous, images.image(QStringLiteral("ColorBars"), 64, 36, false, QString()));
}

TEST(TestPatternImages, NamedPatternGivesOnlyTheCurrentPicture)
{
    TestPatternImages images = fixedClockImages();
    PatternSelection selection;
    selection.selected = QStringLiteral("ColorBars");
    selection.previousRandom = QStringLiteral("Monoscope");
    selection.randomSwitchTime = 100.0;
    const devices::PatternPassImages pass = images.forPass(selection, 64, 36, 100.2);
    EXPECT_TRUE(pass.current);
    EXPECT_FALSE(pass.previous);
    EXPECT_FALSE(pass.isRandomTransition);
    EXPECT_FALSE(TestPatternImages::randomDissolveInProgress(selection, 100.2));
}
