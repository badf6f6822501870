/*
 * Tests the two canvas layout strategies that layoutStrategyFor picks by distribution mode:
 * sliceRect gives the normalized rectangle of a grid cell, and applyLayout writes a slice into
 * each listed display and, for a blended video wall, returns the strip's pixel size. The matrix
 * gives listed displays the whole canvas; the wall splits the width into columns, equal without
 * blending and, with it, sized by each display's width less its right overlap.
 */
#include "model/CanvasDisplayConfig.h"
#include "output/CanvasLayoutStrategy.h"
#include "output/IndependentMatrixLayoutStrategy.h"
#include "output/VideoWallLayoutStrategy.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tv;
using output::CanvasLayoutSize;
using output::CanvasSlice;

namespace {

// Builds a display with a resolution text and, when given, a right blend overlap and a custom
// width.
model::CanvasDisplayConfig displayCanvasLayoutStrategy(const QString& resolution, std::optional<qint64> overlapRight = std::nullopt,
                                   std::optional<qint64> customWidth = std::nullopt)
{
    model::CanvasDisplayConfig d;
    d.resolution = resolution;
    d.blendOverlapRight = overlapRight;
    d.customWidth = customWidth;
    return d;
}

// Lists every position, so the layout covers all displays.
QList<qsizetype> allIndices(const QList<model::CanvasDisplayConfig>& displays)
{
    QList<qsizetype> indices;
    for (qsizetype i = 0; i < displays.size(); ++i)
        indices.append(i);
    return indices;
}

// Checks a full-height slice with the given left edge and width; 1e-4 suits the four-decimal
// values the strip test expects.
void expectSlice(const model::CanvasDisplayConfig& d, double x, double width)
{
    EXPECT_NEAR(*d.sliceOriginX, x, 1e-4);
    EXPECT_EQ(*d.sliceOriginY, 0.0);
    EXPECT_NEAR(*d.sliceWidth, width, 1e-4);
    EXPECT_EQ(*d.sliceHeight, 1.0);
}

}  // namespace

TEST(CanvasLayoutStrategy, SliceRectOfEachStrategy)
{
    const output::VideoWallLayoutStrategy wall;
    // Arguments read as column, row, columns, rows: column 2 of 3 starts at 2/3, row 1 of 2 at
    // 0.5.
    const CanvasSlice cell = wall.sliceRect(2, 1, 3, 2);
    EXPECT_DOUBLE_EQ(cell.x, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(cell.y, 0.5);
    EXPECT_DOUBLE_EQ(cell.width, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(cell.height, 0.5);

    const output::IndependentMatrixLayoutStrategy matrix;
    EXPECT_EQ(matrix.sliceRect(2, 1, 3, 2), (CanvasSlice{0, 0, 1, 1}));
    // Both calls, even the out-of-range one, give the whole canvas.
    EXPECT_EQ(matrix.sliceRect(7, -3, 0, 0), (CanvasSlice{0, 0, 1, 1}));
}

TEST(CanvasLayoutStrategy, ChosenByDistributionMode)
{
    // dynamic_cast on the returned reference's address checks which strategy it is.
    EXPECT_NE(dynamic_cast<const output::VideoWallLayoutStrategy*>(
                  &output::layoutStrategyFor(model::CanvasDistributionMode::videoWall)),
              nullptr);
    EXPECT_NE(dynamic_cast<const output::IndependentMatrixLayoutStrategy*>(
                  &output::layoutStrategyFor(model::CanvasDistributionMode::independentMatrix)),
              nullptr);
}

TEST(CanvasLayoutStrategy, EmptyIndexListChangesNothingInEitherStrategy)
{
    const QList<model::CanvasDisplayConfig> before{displayCanvasLayoutStrategy(QStringLiteral("1920x1080"))};
    for (bool blending : {false, true}) {
        for (auto mode : {model::CanvasDistributionMode::videoWall, model::CanvasDistributionMode::independentMatrix}) {
            QList<model::CanvasDisplayConfig> displays = before;
            // With no indices neither strategy reports a size or touches a display, blending on or
            // off.
            EXPECT_EQ(output::layoutStrategyFor(mode).applyLayout({}, displays, blending), std::nullopt);
            EXPECT_EQ(displays, before);
        }
    }
}

TEST(CanvasLayoutStrategy, IndependentMatrixGivesEveryListedDisplayTheWholeCanvas)
{
    QList<model::CanvasDisplayConfig> displays{displayCanvasLayoutStrategy(QStringLiteral("1920x1080")),
                                               displayCanvasLayoutStrategy(QStringLiteral("1280x720")),
                                               displayCanvasLayoutStrategy(QStringLiteral("800x600"))};
    displays[2].sliceOriginX = 0.25;
    const output::IndependentMatrixLayoutStrategy matrix;
    EXPECT_EQ(matrix.applyLayout({0, 1}, displays, true), std::nullopt);
    for (qsizetype i : {0, 1}) {
        EXPECT_EQ(displays[i].sliceOriginX, 0.0);
        EXPECT_EQ(displays[i].sliceOriginY, 0.0);
        EXPECT_EQ(displays[i].sliceWidth, 1.0);
        EXPECT_EQ(displays[i].sliceHeight, 1.0);
    }
    // Display 2 is not listed, so its earlier origin stays and its width stays unset.
    EXPECT_EQ(displays[2].sliceOriginX, 0.25);
    EXPECT_FALSE(displays[2].sliceWidth);
}

TEST(CanvasLayoutStrategy, VideoWallWithoutBlendingSplitsIntoEqualColumns)
{
    QList<model::CanvasDisplayConfig> displays{displayCanvasLayoutStrategy(QStringLiteral("1920x1080"), 200),
                                               displayCanvasLayoutStrategy(QStringLiteral("800x600")), displayCanvasLayoutStrategy(QStringLiteral("junk"))};
    const output::VideoWallLayoutStrategy wall;
    // Without blending, resolutions and overlaps, even unreadable text, are ignored and no size is
    // reported: each display gets a third.
    EXPECT_EQ(wall.applyLayout(allIndices(displays), displays, false), std::nullopt);
    expectSlice(displays[0], 0.0, 1.0 / 3.0);
    expectSlice(displays[1], 1.0 / 3.0, 1.0 / 3.0);
    expectSlice(displays[2], 2.0 / 3.0, 1.0 / 3.0);
}

TEST(CanvasLayoutStrategy, VideoWallStripWithBlendOverlaps)
{
    QList<model::CanvasDisplayConfig> displays{displayCanvasLayoutStrategy(QStringLiteral("1920x1080"), 120),
                                               displayCanvasLayoutStrategy(QStringLiteral("1920x1080"), 120),
                                               displayCanvasLayoutStrategy(QStringLiteral("1920x1080"))};
    const output::VideoWallLayoutStrategy wall;
    // 3 × 1920 less two 120 overlaps is 5520; the third overlap is unset. Each slice is 1920 /
    // 5520 ≈ 0.3478 wide and starts where the one before ends, less its overlap: 1800 / 5520 ≈
    // 0.3261, then 3600 / 5520 ≈ 0.6522.
    EXPECT_EQ(wall.applyLayout(allIndices(displays), displays, true), (CanvasLayoutSize{5520, 1080}));
    expectSlice(displays[0], 0.0, 0.3478);
    expectSlice(displays[1], 0.3261, 0.3478);
    expectSlice(displays[2], 0.6522, 0.3478);
}

TEST(CanvasLayoutStrategy, VideoWallStripWidthAndHeightReadings)
{
    struct Case {
        const char* what;
        QList<model::CanvasDisplayConfig> displays;
        QList<qsizetype> indices;
        std::optional<CanvasLayoutSize> expected;
    };
    // A width comes from customWidth, else from the text before a lower-case x, else 1920; the
    // height reads from every display, listed or not, as 2160 beside a listed 720 shows. Two
    // widths capped at 32768 sum to 65536.
    const QList<Case> cases{
        {"custom width wins, height still from the text",
         {displayCanvasLayoutStrategy(QStringLiteral("1920x1080"), std::nullopt, 2560)},
         {0},
         CanvasLayoutSize{2560, 1080}},
        {"\"Custom\" reads 1920 wide and no height",
         {displayCanvasLayoutStrategy(QStringLiteral("Custom")), displayCanvasLayoutStrategy(QStringLiteral("Custom"))},
         {0, 1},
         CanvasLayoutSize{3840, std::nullopt}},
        {"the height comes from unlisted displays too",
         {displayCanvasLayoutStrategy(QStringLiteral("1280x720")), displayCanvasLayoutStrategy(QStringLiteral("1920 x 2160"))},
         {0},
         CanvasLayoutSize{1280, 2160}},
        {"the last overlap does not shorten the strip",
         {displayCanvasLayoutStrategy(QStringLiteral("1000x500"), 300)},
         {0},
         CanvasLayoutSize{1000, 500}},
        {"decimal pieces read and truncate", {displayCanvasLayoutStrategy(QStringLiteral("1000.9x500.5"))}, {0}, CanvasLayoutSize{1000, 500}},
        {"an upper-case X does not split",
         {displayCanvasLayoutStrategy(QStringLiteral("1000X500"))},
         {0},
         CanvasLayoutSize{1920, std::nullopt}},
        {"an infinite width is unreadable",
         {displayCanvasLayoutStrategy(QStringLiteral("1e999x1080"))},
         {0},
         CanvasLayoutSize{1920, 1080}},
        {"a NaN height is unreadable", {displayCanvasLayoutStrategy(QStringLiteral("800xnan"))}, {0}, CanvasLayoutSize{800, std::nullopt}},
        {"a width beyond the integer range is unreadable",
         {displayCanvasLayoutStrategy(QStringLiteral("1e19x1080"))},
         {0},
         CanvasLayoutSize{1920, 1080}},
        {"large readable sizes are held to the largest canvas side",
         {displayCanvasLayoutStrategy(QStringLiteral("1e15x1e15")), displayCanvasLayoutStrategy(QStringLiteral("1x1"), std::nullopt, 9'000'000'000'000)},
         {0, 1},
         CanvasLayoutSize{65536, 32768}},
        {"a strip that sums to nothing is 1 wide",
         {displayCanvasLayoutStrategy(QStringLiteral("0x0"))},
         {0},
         CanvasLayoutSize{1, 0}},
    };
    const output::VideoWallLayoutStrategy wall;
    for (const Case& c : cases) {
        // applyLayout writes slices into the list, so each case works on its own copy.
        QList<model::CanvasDisplayConfig> displays = c.displays;
        EXPECT_EQ(wall.applyLayout(c.indices, displays, true), c.expected) << c.what;
    }
}

// Regression: huge negative overlaps drove the strip past 64 bits and the
// width's conversion to an integer was undefined.
TEST(CanvasLayoutStrategy, VideoWallStripWithHugeNegativeOverlapsStaysDefined)
{
    QList<model::CanvasDisplayConfig> displays;
    for (int i = 0; i < 4; ++i)
        displays.append(displayCanvasLayoutStrategy(QStringLiteral("1920x1080"), std::numeric_limits<qint64>::min()));
    const output::VideoWallLayoutStrategy wall;
    // The first three overlaps are each the qint64 minimum, so the width saturates at the qint64
    // maximum while the height still reads 1080.
    const std::optional<CanvasLayoutSize> size = wall.applyLayout(allIndices(displays), displays, true);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, std::numeric_limits<qint64>::max());
    EXPECT_EQ(size->height, 1080);
}
