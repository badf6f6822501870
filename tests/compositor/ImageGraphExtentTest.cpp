// The extent rules of image graphs: sources sit at the origin, crops
// intersect, composites and two-input filters unite, blurs grow by their
// reach, infinite images stay infinite until cropped, and settings that
// cannot make a filter leave the input as it was.

#include "compositor/ImageFilter.h"
#include "compositor/ImageGraph.h"

#include "TestPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

namespace tv::compositor {
namespace {

using test::pictures::kRed;

// A red picture two rows of three pixels, so its extent is (0, 0, 3, 2), as sourceAtOrigin checks;
// most cases below derive their expected numbers from these edges.
ImageGraph picture3x2()
{
    return ImageGraph::fromPixelBuffer(test::pictures::picture({{kRed, kRed, kRed}, {kRed, kRed, kRed}}));
}

// An opaque red constant colour with an infinite extent, the unbounded input for the
// infinite-image rules.
ImageGraph red()
{
    return ImageGraph::constantColor({1, 0, 0, 1});
}

// One parameter: a name for the generated test, a factory so each graph is built inside its own
// test run, and the expected extent; ImageRect::make takes x, y, width and height, while the
// braced form takes the min and max edges.
struct ExtentCase {
    const char* name;
    std::function<ImageGraph()> make;
    ImageRect expected;
};

// Lets gtest print a failing parameter by its name instead of dumping its bytes.
void PrintTo(const ExtentCase& c, std::ostream* out)
{
    *out << c.name;
}

class ImageGraphExtent : public testing::TestWithParam<ExtentCase> {};

// Equal edges within rounding (rotations by pi / 2 are not exact), or both
// empty.
bool nearlySame(const ImageRect& a, const ImageRect& b)
{
    // Any two empty rectangles count as equal whatever edges they hold, so ImageRect::null()
    // matches an empty intersection or a rejected transform.
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty();
    // The exact test catches equal infinite edges: inf - inf is NaN, so the difference check alone
    // would call two infinite edges different.
    const auto close = [](double x, double y) { return x == y || std::abs(x - y) < 1e-9; };
    return close(a.minX, b.minX) && close(a.minY, b.minY) && close(a.maxX, b.maxX) && close(a.maxY, b.maxY);
}

TEST_P(ImageGraphExtent, FollowsTheRule)
{
    // Each case builds its graph freshly here, so no graph is shared between tests.
    const ImageRect extent = GetParam().make().extent();
    const ImageRect& expected = GetParam().expected;
    EXPECT_TRUE(nearlySame(extent, expected)) << testing::PrintToString(extent) << " instead of "
                                              << testing::PrintToString(expected);
}

// kInfinite is the extent expected of unbounded graphs; the infinity and NaN constants build
// half-infinite crops and invalid inputs.
const ImageRect kInfinite = ImageRect::infinite();
const double kImageGraphExtentInf = std::numeric_limits<double>::infinity();
const double kImageGraphExtentNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Rules, ImageGraphExtent,
    testing::Values(
        ExtentCase{"sourceAtOrigin", [] { return picture3x2(); }, ImageRect::make(0, 0, 3, 2)},
        ExtentCase{"noBufferIsEmpty", [] { return ImageGraph::fromPixelBuffer(nullptr); }, ImageRect::null()},
        ExtentCase{"constantIsInfinite", [] { return red(); }, kInfinite},
        ExtentCase{"cropIntersects", [] { return picture3x2().cropped(ImageRect::make(1, -5, 10, 6)); },
                   ImageRect::make(1, 0, 2, 1)},
        ExtentCase{"cropOfInfiniteIsTheRectangle", [] { return red().cropped(ImageRect::make(-2, 3, 4, 5)); },
                   ImageRect::make(-2, 3, 4, 5)},
        ExtentCase{"cropByHalfPlaneStaysHalfInfinite",
                   [] { return red().cropped(ImageRect{-kImageGraphExtentInf, 0, kImageGraphExtentInf, kImageGraphExtentInf}); }, ImageRect{-kImageGraphExtentInf, 0, kImageGraphExtentInf, kImageGraphExtentInf}},
        ExtentCase{"disjointCropIsEmpty", [] { return picture3x2().cropped(ImageRect::make(5, 5, 1, 1)); },
                   ImageRect::null()},
        ExtentCase{"nanCropIsEmpty", [] { return red().cropped(ImageRect{kImageGraphExtentNaN, 0, 1, 1}); }, ImageRect::null()},
        ExtentCase{"translationMovesTheExtent",
                   [] { return picture3x2().transformed(AffineTransform::translation(2.5, -1)); },
                   ImageRect::make(2.5, -1, 3, 2)},
        ExtentCase{"rotationBoundsTheCorners",
                   [] { return picture3x2().transformed(AffineTransform::rotation(std::numbers::pi / 2)); },
                   ImageRect::make(-2, 0, 2, 3)},
        ExtentCase{"transformOfInfiniteIsInfinite",
                   [] { return red().transformed(AffineTransform::scale(0.5, 2)); }, kInfinite},
        ExtentCase{"singularTransformIsEmpty", [] { return picture3x2().transformed(AffineTransform::scale(0, 1)); },
                   ImageRect::null()},
        ExtentCase{"nonFiniteTransformIsEmpty",
                   [] { return picture3x2().transformed(AffineTransform::translation(kImageGraphExtentNaN, 0)); }, ImageRect::null()},
        ExtentCase{"perspectiveBoundsTheQuad",
                   [] {
                       // The quad's corners (1, 4), (5, 3), (4, 1) and (0, 0) span x 0..5 and y
                       // 0..4, hence make(0, 0, 5, 4).
                       const ImageRect from = ImageRect::make(0, 0, 3, 2);
                       return picture3x2().perspectiveTransformed(
                           *PerspectiveTransform::mapping(from, {1, 4}, {5, 3}, {4, 1}, {0, 0}));
                   },
                   ImageRect::make(0, 0, 5, 4)},
        ExtentCase{"clampIsInfinite", [] { return picture3x2().clampedToExtent(); }, kInfinite},
        ExtentCase{"clampThenCropIsTheCrop",
                   [] { return picture3x2().clampedToExtent().cropped(ImageRect::make(-4, -4, 10, 10)); },
                   ImageRect::make(-4, -4, 10, 10)},
        ExtentCase{"compositeUnites",
                   [] {
                       // The moved copy covers x 10..13 and y 10..12; uniting it with 0..3 by 0..2
                       // gives make(0, 0, 13, 12). Likewise the dissolve below unites x -1..2 with
                       // 0..3 into width 4, and the blend unites the picture with the 1 by 9 strip
                       // into make(0, 0, 3, 9).
                       return picture3x2()
                           .transformed(AffineTransform::translation(10, 10))
                           .composited(picture3x2());
                   },
                   ImageRect::make(0, 0, 13, 12)},
        ExtentCase{"dissolveUnites",
                   [] { return picture3x2().dissolve(picture3x2().transformed(AffineTransform::translation(-1, 0)), 0.5); },
                   ImageRect::make(-1, 0, 4, 2)},
        ExtentCase{"blendUnites",
                   [] { return picture3x2().screenBlend(red().cropped(ImageRect::make(0, 0, 1, 9))); },
                   ImageRect::make(0, 0, 3, 9)},
        ExtentCase{"additionOverInfiniteIsInfinite", [] { return picture3x2().additionCompositing(red()); },
                   kInfinite},
        ExtentCase{"blendWithMaskUnitesImageAndBackground",
                   [] {
                       // The result is the picture's 0..3 by 0..2 united with the 1 by 1 crop, so
                       // the empty graph passed first adds nothing to the extent.
                       return picture3x2().blendWithMask(ImageGraph(), red().cropped(ImageRect::make(0, 0, 1, 1)));
                   },
                   ImageRect::make(0, 0, 3, 2)},
        ExtentCase{"gaussianGrowsByThreeSigma", [] { return picture3x2().gaussianBlur(1.2); },
                   ImageRect::make(-4, -4, 11, 10)},
        ExtentCase{"gaussianOfInfiniteIsInfinite", [] { return red().gaussianBlur(4); }, kInfinite},
        ExtentCase{"zeroBlurKeepsTheExtent", [] { return picture3x2().gaussianBlur(0); }, ImageRect::make(0, 0, 3, 2)},
        ExtentCase{"blurIsCappedAtTheMaximumRadius", [] { return picture3x2().gaussianBlur(1e9); },
                   ImageRect::make(-750, -750, 1503, 1502)},
        ExtentCase{"motionBlurGrowsAlongItsLine", [] { return picture3x2().motionBlur(4, 0); },
                   ImageRect::make(-4, 0, 11, 2)},
        ExtentCase{"colourFiltersKeepTheExtent",
                   [] {
                       // Colour filters, the vignette included, change pixels only, so the chain
                       // keeps (0, 0, 3, 2).
                       return picture3x2()
                           .colorControls(0.1, 1.2, 0.5)
                           .hueAdjust(1)
                           .temperatureAndTint({6500, 0}, {8500, 0})
                           .vignette(1, 2)
                           .colorInvert()
                           .multipliedBy(0.5);
                   },
                   ImageRect::make(0, 0, 3, 2)},
        ExtentCase{"radialGradientIsInfinite",
                   [] { return ImageGraph::radialGradient({0, 0}, 0, 5, {1, 1, 1, 1}, {0, 0, 0, 0}); }, kInfinite},
        ExtentCase{"roundedRectangleIsItsRectangle",
                   [] { return ImageGraph::roundedRectangle(ImageRect::make(1.5, 2, 3, 4), 1, {1, 1, 1, 1}); },
                   ImageRect::make(1.5, 2, 3, 4)},
        ExtentCase{"infiniteRoundedRectangleIsEmpty",
                   [] { return ImageGraph::roundedRectangle(kInfinite, 1, {1, 1, 1, 1}); }, ImageRect::null()}),
    [](const testing::TestParamInfo<ExtentCase>& info) { return std::string(info.param.name); });

// Neutral settings (zero hue, equal temperatures, zero intensity or radius), non-finite ones, a
// negative blur, wrongly sized cube data, a dimension-1 cube even with 1 * 1 * 1 * 16 matching
// bytes, an identity transform and a crop enclosing the whole extent must all return the input's
// own root node.
TEST(ImageGraph, SettingsThatCannotMakeAFilterLeaveTheInputAsItWas)
{
    const ImageGraph input = picture3x2();
    const QByteArray wrongSize(7, '\0');
    const ImageGraph unchanged[] = {
        input.colorControls(0, 1, 1),
        input.colorControls(kImageGraphExtentNaN, kImageGraphExtentInf, kImageGraphExtentNaN),
        input.hueAdjust(0),
        input.hueAdjust(kImageGraphExtentNaN),
        input.temperatureAndTint({6500, 0}, {6500, 0}),
        input.temperatureAndTint({6500, 0}, {kImageGraphExtentNaN, 0}),
        input.gaussianBlur(-1),
        input.gaussianBlur(kImageGraphExtentNaN),
        input.vignette(0, 10),
        input.vignette(1, 0),
        input.motionBlur(0, 1),
        input.motionBlur(kImageGraphExtentInf, 1),
        input.colorCube(2, wrongSize),
        input.colorCube(1, QByteArray(16, '\0')),
        input.colorMatrix({{{kImageGraphExtentNaN, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}),
        input.transformed(AffineTransform::identity()),
        input.cropped(ImageRect::make(-1, -1, 9, 9)),
    };
    // Comparing root nodes, not extents, proves no filter node was added at all.
    for (const ImageGraph& image : unchanged)
        EXPECT_EQ(image.root(), input.root());
}

TEST(ImageGraph, EachFilterNodeNamesItsFilter)
{
    const ImageGraph input = picture3x2();
    // 2 * 2 * 2 * 16 = 128 bytes, the size a dimension-2 cube is accepted with; the 7 bytes above
    // are refused.
    const QByteArray cube(2 * 2 * 2 * 16, '\0');
    const std::pair<ImageGraph, Filter> made[] = {
        {input.dissolve(red(), 0.3), Filter::dissolve},
        {input.colorControls(0.2, 1, 1), Filter::colorControls},
        {input.multipliedBy(0.5), Filter::colorMatrix},
        {input.additionCompositing(red()), Filter::additionCompositing},
        {input.screenBlend(red()), Filter::screenBlend},
        {input.multiplyBlend(red()), Filter::multiplyBlend},
        {input.overlayBlend(red()), Filter::overlayBlend},
        {input.hueAdjust(1), Filter::hueAdjust},
        {input.temperatureAndTint({6500, 0}, {7500, 0}), Filter::temperatureAndTint},
        {input.gaussianBlur(2), Filter::gaussianBlur},
        {input.vignette(1, 3), Filter::vignette},
        {input.motionBlur(3, 1), Filter::motionBlur},
        {ImageGraph::radialGradient({0, 0}, 0, 1, {1, 1, 1, 1}, {0, 0, 0, 0}), Filter::radialGradient},
        {ImageGraph::roundedRectangle(ImageRect::make(0, 0, 2, 2), 1, {1, 1, 1, 1}), Filter::roundedRectangle},
        {input.colorInvert(), Filter::colorInvert},
        {input.blendWithMask(red(), red()), Filter::blendWithMask},
        {input.colorCube(2, cube), Filter::colorCube},
    };
    // One row per filter: a new filter without a row here fails this count before any node is
    // checked. multipliedBy is expected to build a colour-matrix node.
    ASSERT_EQ(std::size(made), kAllFilters.size());
    for (const auto& [image, filter] : made)
        EXPECT_EQ(filterOf(image.node().operation), filter) << toString(filter).toStdString();
}

}  // namespace
}  // namespace tv::compositor
