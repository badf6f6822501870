/*
 * Checks the pure functions that place a layer on the canvas, where a frame is x, y, width and
 * height as fractions of the canvas. They cover fitting and filling an aspect ratio, the default
 * size, native size, changing the aspect ratio, picture-in-picture slots, centring, aligning and
 * distributing several frames, aspect ratio texts and the cleaning of canvas sizes. Most tests are
 * tables of named cases compared field by field within 1e-9. Ratios are turned into pixels on the
 * given canvas before the result is turned back into fractions.
 */
#include "compositor/LayerGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace tv::compositor {
namespace layer_geometry_test {

// Loose enough for sums such as 0.1 + (0.2 - 0.2625) / 2, yet tight enough to catch any real
// difference in placement.
constexpr double kGeometryTolerance = 1e-9;
const CanvasSize kLandscape = CanvasSize::of(1920, 1080);
const CanvasSize kPortrait = CanvasSize::of(1080, 1920);

// Compares each of the four fields on its own, so a failure names the field and the case.
void expectFrame(const LayerFrame& actual, const LayerFrame& expected, const char* name)
{
    EXPECT_NEAR(actual.x, expected.x, kGeometryTolerance) << name;
    EXPECT_NEAR(actual.y, expected.y, kGeometryTolerance) << name;
    EXPECT_NEAR(actual.width, expected.width, kGeometryTolerance) << name;
    EXPECT_NEAR(actual.height, expected.height, kGeometryTolerance) << name;
}

struct AspectCase {
    const char* name;
    CanvasSize canvas;
    double aspect;
    LayerFrame expected;
};

TEST(LayerGeometry, FitSpansOneSideAndCentresTheOther)
{
    // Sizes are worked out in pixels. 4:3 at the full 1080 height is 1440 wide, which is 0.75 of
    // 1920, centred at 0.125. 9:16 is 607.5 wide, which is 0.31640625, centred at 0.341796875. An
    // aspect of 0.001 would be about a pixel wide, so the width is held at 0.02 and x is 0.49. An
    // aspect of 0 is handled as 16:9.
    const AspectCase cases[] = {
        {"4:3 on landscape", kLandscape, 4.0 / 3.0, {0.125, 0.0, 0.75, 1.0}},
        {"9:16 on landscape", kLandscape, 9.0 / 16.0, {0.341796875, 0.0, 0.31640625, 1.0}},
        {"16:9 on landscape", kLandscape, 16.0 / 9.0, {0.0, 0.0, 1.0, 1.0}},
        {"21:9 on landscape", kLandscape, 21.0 / 9.0, {0.0, (1.0 - 1920.0 * 9.0 / 21.0 / 1080.0) / 2, 1.0,
                                                        1920.0 * 9.0 / 21.0 / 1080.0}},
        {"16:9 on portrait", kPortrait, 16.0 / 9.0, {0.0, 0.341796875, 1.0, 0.31640625}},
        {"9:16 on portrait", kPortrait, 9.0 / 16.0, {0.0, 0.0, 1.0, 1.0}},
        {"4:3 on portrait", kPortrait, 4.0 / 3.0, {0.0, 0.2890625, 1.0, 0.421875}},
        {"a sliver is held at the smallest size", kLandscape, 0.001, {0.49, 0.0, 0.02, 1.0}},
        {"no aspect counts as 16:9", kLandscape, 0.0, {0.0, 0.0, 1.0, 1.0}},
    };
    for (const AspectCase& c : cases)
        expectFrame(fitFrame(c.aspect, c.canvas), c.expected, c.name);
}

TEST(LayerGeometry, FillCoversTheCanvasAndOverflowsUpToFourTimes)
{
    // Fill spans the side that needs it and lets the other side overflow, centred. 4:3 on
    // landscape is 1920 / (4/3) = 1440 high, which is 4/3 of the canvas, so y is -1/6. At 0.1 the
    // height would be about 17.8 canvases, so it stops at 4 and y is (1 - 4) / 2 = -1.5.
    const AspectCase cases[] = {
        {"4:3 on landscape", kLandscape, 4.0 / 3.0, {0.0, -1.0 / 6.0, 1.0, 4.0 / 3.0}},
        {"21:9 on landscape", kLandscape, 21.0 / 9.0, {-0.15625, 0.0, 1.3125, 1.0}},
        {"9:16 on landscape", kLandscape, 9.0 / 16.0, {0.0, (1.0 - 1920.0 / (0.5625 * 1080.0)) / 2, 1.0,
                                                        1920.0 / (0.5625 * 1080.0)}},
        {"a sliver stops at 4", kLandscape, 0.1, {0.0, -1.5, 1.0, 4.0}},
        {"16:9 on portrait", kPortrait, 16.0 / 9.0, {(1.0 - 1920.0 * 16.0 / 9.0 / 1080.0) / 2, 0.0,
                                                      1920.0 * 16.0 / 9.0 / 1080.0, 1.0}},
        {"4:3 on portrait", kPortrait, 4.0 / 3.0, {(1.0 - 1920.0 * 4.0 / 3.0 / 1080.0) / 2, 0.0,
                                                    1920.0 * 4.0 / 3.0 / 1080.0, 1.0}},
        {"9:16 on portrait", kPortrait, 9.0 / 16.0, {0.0, 0.0, 1.0, 1.0}},
    };
    for (const AspectCase& c : cases)
        expectFrame(fillFrame(c.aspect, c.canvas), c.expected, c.name);
}

TEST(LayerGeometry, DefaultFrameIsHalfTheHeightWithinTheMargins)
{
    // The target is half the canvas height, with the width limited to 0.85 (a 0.075 margin on each
    // side). 4:1 at 540 high would be 2160 wide, which is more than 0.85 x 1920 = 1632, so the
    // width becomes 0.85 and the height 1632 / 4 = 408 pixels. On portrait, 16:9 at 960 high would
    // be about 1707 wide, so the width is 918 and the height 516.375.
    const AspectCase cases[] = {
        {"16:9 on landscape", kLandscape, 16.0 / 9.0, {0.25, 0.25, 0.5, 0.5}},
        {"4:1 is limited by the width", kLandscape, 4.0, {0.075, (1.0 - 408.0 / 1080.0) / 2, 0.85, 408.0 / 1080.0}},
        {"9:16 on landscape", kLandscape, 9.0 / 16.0, {0.4208984375, 0.25, 0.158203125, 0.5}},
        {"16:9 on portrait", kPortrait, 16.0 / 9.0, {0.075, (1.0 - 516.375 / 1920.0) / 2, 0.85, 516.375 / 1920.0}},
        {"9:16 on portrait", kPortrait, 9.0 / 16.0, {0.25, 0.25, 0.5, 0.5}},
    };
    for (const AspectCase& c : cases)
        expectFrame(defaultLayerFrame(c.aspect, c.canvas), c.expected, c.name);
}

TEST(LayerGeometry, NativeResolutionKeepsTheCornerWhereTheSizeFits)
{
    struct Case {
        const char* name;
        CanvasSize canvas;
        LayerFrame current;
        double nativeWidth;
        double nativeHeight;
        LayerFrame expected;
    };
    // 960 by 540 on 1920 by 1080 is 0.5 by 0.5. At x 0.8 it would run past the right edge, so x
    // moves to 0.5 while y 0.1 stays. Each side is limited on its own: 1920 on a 1080 wide canvas
    // becomes 1, while the height stays 1080/1920 = 0.5625. A 10 pixel source is held at 0.02.
    const Case cases[] = {
        {"half size pulled in", kLandscape, {0.8, 0.1, 0.3, 0.3}, 960, 540, {0.5, 0.1, 0.5, 0.5}},
        {"larger than the canvas", kLandscape, {0.4, 0.4, 0.3, 0.3}, 3840, 2160, {0.0, 0.0, 1.0, 1.0}},
        {"tiny source held at the smallest size", kLandscape, {0.2, 0.2, 0.3, 0.3}, 10, 10, {0.2, 0.2, 0.02, 0.02}},
        {"landscape source on portrait", kPortrait, {0.3, 0.3, 0.3, 0.3}, 1920, 1080, {0.0, 0.3, 1.0, 0.5625}},
        {"a corner off the canvas comes back", kLandscape, {-0.5, -0.2, 0.3, 0.3}, 960, 540, {0.0, 0.0, 0.5, 0.5}},
    };
    for (const Case& c : cases)
        expectFrame(nativeResolutionFrame(c.current, c.nativeWidth, c.nativeHeight, c.canvas), c.expected, c.name);
}

TEST(LayerGeometry, AspectRatioKeepsTheCentreWhereTheCanvasAllows)
{
    struct Case {
        const char* name;
        CanvasSize canvas;
        LayerFrame current;
        StandardAspectRatio ratio;
        LayerFrame expected;
    };
    // The height is kept, the width follows the ratio, and the centre is kept. 1:1 of a full
    // landscape layer is 1080 wide, which is 0.5625, at 0.21875. 21:9 at 216 high is 504 wide,
    // which is 0.2625, centred on 0.2. 4:3 centred on 0.95 would run past the edge, so it ends at
    // 1 with x = 0.25. On portrait, 16:9 at full height is too wide, so the width becomes 1 and
    // the height shrinks.
    const Case cases[] = {
        {"1:1 of a full layer", kLandscape, {0, 0, 1, 1}, StandardAspectRatio::ratio1_1, {0.21875, 0.0, 0.5625, 1.0}},
        {"21:9 of a small layer", kLandscape, {0.1, 0.1, 0.2, 0.2}, StandardAspectRatio::ratio21_9,
         {0.1 + (0.2 - 0.2625) / 2, 0.1, 0.2625, 0.2}},
        {"4:3 at the right edge is pulled in", kLandscape, {0.9, 0.0, 0.1, 1.0}, StandardAspectRatio::ratio4_3,
         {0.25, 0.0, 0.75, 1.0}},
        {"16:9 of a full portrait layer", kPortrait, {0, 0, 1, 1}, StandardAspectRatio::ratio16_9,
         {0.0, 0.341796875, 1.0, 0.31640625}},
        {"9:16 of a full portrait layer", kPortrait, {0, 0, 1, 1}, StandardAspectRatio::ratio9_16, {0, 0, 1, 1}},
    };
    for (const Case& c : cases)
        expectFrame(aspectRatioFrame(c.current, aspectValue(c.ratio), c.canvas), c.expected, c.name);
}

TEST(LayerGeometry, PictureInPicturePositions)
{
    const double pw = 0.96;
    // The portrait slot spans the width inside 0.02 margins: 0.96 of 1080 is 1036.8 pixels, which
    // at 16:9 is 583.2 high, 0.30375 of 1920.
    const double ph = 1080.0 * 0.96 / (16.0 / 9.0) / 1920.0;  // 0.30375
    struct Case {
        PIPPosition position;
        LayerFrame landscape;
        LayerFrame portrait;
    };
    // Landscape slots are 0.35 squares 0.02 from the edges, so the right and bottom ones sit at 1
    // - 0.35 - 0.02 = 0.63. Portrait slots all span the width, so the left and right slots share x
    // and differ only where the vertical position differs.
    const Case cases[] = {
        {PIPPosition::topLeft, {0.02, 0.02, 0.35, 0.35}, {0.02, 0.02, pw, ph}},
        {PIPPosition::topRight, {0.63, 0.02, 0.35, 0.35}, {0.02, 0.02, pw, ph}},
        {PIPPosition::bottomLeft, {0.02, 0.63, 0.35, 0.35}, {0.02, 1.0 - ph - 0.02, pw, ph}},
        {PIPPosition::bottomRight, {0.63, 0.63, 0.35, 0.35}, {0.02, 1.0 - ph - 0.02, pw, ph}},
        {PIPPosition::center, {0.325, 0.325, 0.35, 0.35}, {0.02, (1.0 - ph) / 2, pw, ph}},
        {PIPPosition::splitLeft, {0.0, 0.0, 0.5, 1.0}, {0.0, 0.0, 0.5, 1.0}},
        {PIPPosition::splitRight, {0.5, 0.0, 0.5, 1.0}, {0.5, 0.0, 0.5, 1.0}},
    };
    EXPECT_NEAR(ph, 0.30375, kGeometryTolerance);
    for (const Case& c : cases) {
        expectFrame(pipFrame(c.position, kLandscape), c.landscape, "landscape");
        expectFrame(pipFrame(c.position, kPortrait), c.portrait, "portrait");
    }
}

TEST(LayerGeometry, CentringNeverPutsTheCornerOffTheCanvas)
{
    EXPECT_EQ(centeredPosition(0.5, 0.2), (CanvasPoint{0.25, 0.4}));
    // A width of 1.3 would put x at -0.15, which is held at 0.
    EXPECT_EQ(centeredPosition(1.3, 1.0), (CanvasPoint{0.0, 0.0}));
}

TEST(LayerGeometry, AlignmentToTheCommonBounds)
{
    const std::vector<LayerFrame> frames{{0.1, 0.0, 0.2, 0.1}, {0.3, 0.4, 0.2, 0.2}, {0.5, 0.2, 0.3, 0.3}};
    const std::optional<AlignmentBounds> bounds = alignmentBounds(frames);
    ASSERT_TRUE(bounds);
    struct Case {
        LayerAlignment alignment;
        AlignedCoordinate::Axis axis;
        std::array<double, 3> expected;
    };
    using Axis = AlignedCoordinate::Axis;
    // The common bounds run from x 0.1 to 0.8 and from y 0 to 0.6. Centring subtracts half of each
    // size from 0.45: 0.45 - 0.1 = 0.35 for the first frame and 0.45 - 0.15 = 0.3 for the third.
    // Bottom subtracts each height from 0.6, giving 0.5, 0.4 and 0.3.
    const Case cases[] = {
        {LayerAlignment::left, Axis::x, {0.1, 0.1, 0.1}},
        {LayerAlignment::center, Axis::x, {0.35, 0.35, 0.3}},
        {LayerAlignment::right, Axis::x, {0.6, 0.6, 0.5}},
        {LayerAlignment::top, Axis::y, {0.0, 0.0, 0.0}},
        {LayerAlignment::middle, Axis::y, {0.25, 0.2, 0.15}},
        {LayerAlignment::bottom, Axis::y, {0.5, 0.4, 0.3}},
    };
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const AlignedCoordinate aligned = alignedCoordinate(c.alignment, *bounds, frames[i]);
            EXPECT_EQ(aligned.axis, c.axis) << helpText(c.alignment).toStdString();
            EXPECT_NEAR(aligned.value, c.expected[i], kGeometryTolerance) << helpText(c.alignment).toStdString();
        }
    }
    // One frame gives no bounds, so alignment needs at least two.
    EXPECT_FALSE(alignmentBounds({frames.front()}));
}

TEST(LayerGeometry, DistributionLeavesEqualGapsInPositionOrder)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QUuid c = QUuid::createUuid();
    // Given out of order: the distribution sorts by position.
    const std::vector<PlacedFrame> frames{
        {c, {0.8, 0.0, 0.2, 0.1}}, {a, {0.0, 0.6, 0.1, 0.3}}, {b, {0.2, 0.1, 0.1, 0.1}}};
    // Sorted by x, a and c stay at 0 and 0.8 and cover 0 to 1.0. The widths add up to 0.4, which
    // leaves 0.6 for two gaps of 0.3, so b starts at 0.1 + 0.3 = 0.4.
    const std::vector<DistributedPosition> across = distributedPositions(frames, DistributionAxis::horizontal);
    ASSERT_EQ(across.size(), 3u);
    EXPECT_EQ(across[0].id, a);
    EXPECT_NEAR(across[0].value, 0.0, kGeometryTolerance);
    EXPECT_EQ(across[1].id, b);
    EXPECT_NEAR(across[1].value, 0.4, kGeometryTolerance);
    EXPECT_EQ(across[2].id, c);
    EXPECT_NEAR(across[2].value, 0.8, kGeometryTolerance);

    // Down: c at 0 (0.1 high), b at 0.1 (0.1 high), a at 0.6 ending at 0.9; gap 0.2.
    const std::vector<DistributedPosition> down = distributedPositions(frames, DistributionAxis::vertical);
    ASSERT_EQ(down.size(), 3u);
    EXPECT_EQ(down[0].id, c);
    EXPECT_NEAR(down[1].value, 0.3, kGeometryTolerance);
    EXPECT_NEAR(down[2].value, 0.6, kGeometryTolerance);

    // Two frames give no positions, so distribution needs at least three.
    EXPECT_TRUE(distributedPositions({frames[0], frames[1]}, DistributionAxis::horizontal).empty());
}

TEST(LayerGeometry, StandardAspectRatiosByTheirTexts)
{
    for (const StandardAspectRatio ratio : kAllStandardAspectRatios)
        EXPECT_EQ(fromString(toString(ratio), static_cast<StandardAspectRatio*>(nullptr)), ratio);
    EXPECT_EQ(toString(StandardAspectRatio::ratio21_9), QStringLiteral("21:9"));
    EXPECT_DOUBLE_EQ(aspectValue(StandardAspectRatio::ratio9_16), 0.5625);
    EXPECT_FALSE(fromString(u"16x9", static_cast<StandardAspectRatio*>(nullptr)));
}

TEST(LayerGeometry, CanvasSidesAreAtLeastOnePixel)
{
    // A zero width and a NaN height both become one pixel, so later divisions by the canvas size
    // stay finite.
    const CanvasSize canvas = CanvasSize::of(0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(canvas.width, 1.0);
    EXPECT_EQ(canvas.height, 1.0);
}

}  // namespace layer_geometry_test
}  // namespace tv::compositor
