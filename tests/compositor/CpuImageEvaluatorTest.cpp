// The CPU evaluator against pixels worked out by hand from each pass's
// formula, on small asymmetric pictures (a flipped or mirrored picture
// never passes); where the picture lands in the target, and what makes a
// render fail.

#include "compositor/CpuImageEvaluator.h"
#include "compositor/ImageGraph.h"

#include "TestPictures.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace tv::compositor {
namespace {

using namespace test::pictures;
using media::PixelFormat;

// A source graph of a picture given top row first.
ImageGraph image(const Rows& rows)
{
    return ImageGraph::fromPixelBuffer(picture(rows));
}

// A cube of `n`^3 entries from a function of the entry's (r, g, b).
QByteArray cube(int n, const std::function<std::array<float, 4>(float, float, float)>& entry)
{
    QByteArray bytes;
    // Entries run with r fastest, then g, then b, each from 0 to 1 in n - 1 steps, so n = 2 lists
    // the eight corners.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const float step = 1.0f / static_cast<float>(n - 1);
                const std::array<float, 4> value = entry(r * step, g * step, b * step);
                // Each entry's four floats are appended as raw bytes in memory order,
                // sizeof(value) bytes per entry.
                bytes.append(reinterpret_cast<const char*>(value.data()), sizeof(value));
            }
    return bytes;
}

// One pixel case. `make` builds the graph when the test runs, `bounds` is the plane rectangle
// rendered (y up), and `expected` is compared exactly.
struct PixelCase {
    const char* name;
    std::function<ImageGraph()> make;
    ImageRect bounds;
    Rows expected;  // top row first
};

// GoogleTest prints a parameter through PrintTo, so failures name the case instead of dumping its
// bytes.
void PrintTo(const PixelCase& c, std::ostream* out)
{
    *out << c.name;
}

class CpuImageEvaluatorPixels : public testing::TestWithParam<PixelCase> {};

TEST_P(CpuImageEvaluatorPixels, MatchTheFormula)
{
    const PixelCase& c = GetParam();
    // renderOnCpu renders just `bounds` into a new buffer. The comparison is exact, so the
    // expected levels are the rounded values.
    const auto rendered = renderOnCpu(c.make(), c.bounds);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(pixels(*rendered), c.expected);
}

const Pixel kGrey102{102, 102, 102, 255};  // 0.4
const Pixel kGrey153{153, 153, 153, 255};  // 0.6
const Pixel kGrey51{51, 51, 51, 255};      // 0.2

// Plane row 0 is the buffer's bottom row, so the rectangle at x 1, y 0 of the 2 x 2 picture picks
// white, not green. A crop from x 0.6 keeps only pixels whose centres, 1.5 and 2.5, fall inside. A
// crop from 0.6 to 1.4 holds no centre, so its clamp is clear. The constant (1, 0, 0, 0.4) fills
// any bounds, even negative ones, as premultiplied 102, 0, 0, 102.
INSTANTIATE_TEST_SUITE_P(
    Structure, CpuImageEvaluatorPixels,
    testing::Values(
        // Rows top down, as in the buffer; the plane is y up.
        PixelCase{"sourceKeepsItsRows", [] { return image({{kRed, kGreen, kBlue}, {kWhite, kClear, kBlack}}); },
                  ImageRect::make(0, 0, 3, 2), {{kRed, kGreen, kBlue}, {kWhite, kClear, kBlack}}},
        PixelCase{"boundsPickPlanePixelsYUp", [] { return image({{kRed, kGreen}, {kBlue, kWhite}}); },
                  ImageRect::make(1, 0, 1, 1), {{kWhite}}},
        PixelCase{"beyondTheExtentIsClear", [] { return image({{kRed}}); }, ImageRect::make(-1, 0, 3, 1),
                  {{kClear, kRed, kClear}}},
        PixelCase{"constantColourFillsTheBounds", [] { return ImageGraph::constantColor({1, 0, 0, 0.4}); },
                  ImageRect::make(-7, 3, 2, 1), {{{102, 0, 0, 102}, {102, 0, 0, 102}}}},
        PixelCase{"cropKeepsCentresInside",
                  [] { return image({{kRed, kGreen, kBlue}, {kWhite, kBlack, kRed}}).cropped(ImageRect::make(0.6, 0, 2.0, 1)); },
                  ImageRect::make(0, 0, 3, 2), {{kClear, kClear, kClear}, {kClear, kBlack, kRed}}},
        PixelCase{"translationByWholePixels",
                  [] { return image({{kRed, kGreen}}).transformed(AffineTransform::translation(1, 1)); },
                  ImageRect::make(0, 0, 3, 2), {{kClear, kRed, kGreen}, {kClear, kClear, kClear}}},
        // Anticlockwise, y up: the left pixel ends at the bottom.
        PixelCase{"rotationTurnsAnticlockwise",
                  [] { return image({{kRed, kGreen}}).transformed(AffineTransform::rotation(std::numbers::pi / 2)); },
                  ImageRect::make(-1, 0, 1, 2), {{kGreen}, {kRed}}},
        // Pixel centres 0.5 ... 3.5 sample 0.25 ... 1.75: bilinear, clear
        // beyond the picture's edge.
        PixelCase{"scaleSamplesBilinearly",
                  [] { return image({{kRed, kBlue}}).transformed(AffineTransform::scale(2, 1)); },
                  ImageRect::make(0, 0, 4, 1), {{{191, 0, 0, 191}, {191, 0, 64, 255}, {64, 0, 191, 255}, {0, 0, 191, 191}}}},
        PixelCase{"perspectiveOfARectangleOntoItselfMovedIsATranslation",
                  [] {
                      // Each corner of the 2 x 1 rectangle moves by (1, 1), so the output matches
                      // the whole-pixel translation case above.
                      return image({{kRed, kGreen}}).perspectiveTransformed(*PerspectiveTransform::mapping(
                          ImageRect::make(0, 0, 2, 1), {1, 2}, {3, 2}, {3, 1}, {1, 1}));
                  },
                  ImageRect::make(0, 0, 3, 2), {{kClear, kRed, kGreen}, {kClear, kClear, kClear}}},
        PixelCase{"clampRepeatsTheEdges",
                  [] { return image({{kRed, kGreen}, {kBlue, kWhite}}).clampedToExtent(); },
                  ImageRect::make(-1, -1, 4, 4),
                  {{kRed, kRed, kGreen, kGreen}, {kRed, kRed, kGreen, kGreen}, {kBlue, kBlue, kWhite, kWhite},
                   {kBlue, kBlue, kWhite, kWhite}}},
        // Regression: a clamp of an extent that holds no pixel centre read
        // with an inverted range.
        PixelCase{"clampOfAnExtentWithoutPixelsIsClear",
                  [] { return image({{kRed, kGreen}}).cropped(ImageRect::make(0.6, 0, 0.8, 1)).clampedToExtent(); },
                  ImageRect::make(0, 0, 2, 1), {{kClear, kClear}}},
        // s + b (1 - s.a): 128 + 0, 0, 0 + 255 (127 / 255).
        PixelCase{"sourceOver",
                  [] { return image({{{128, 0, 0, 128}, kClear}}).composited(image({{kBlue, kBlue}})); },
                  ImageRect::make(0, 0, 2, 1), {{{128, 0, 127, 255}, kBlue}}}),
    [](const testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// multipliedBy(0.4) scales every premultiplied channel: 200, 100, 50, 255 become 80, 40, 20, 102.
// Addition sums and clips, so 100 + 200 and 128 + 255 give 255. colorInvert flips the straight
// colour and keeps alpha: (64, 0, 0, 128) is straight (0.5, 0, 0), which becomes (0.5, 1, 1) x
// 0.5, so 64, 128, 128.
INSTANTIATE_TEST_SUITE_P(
    Filters, CpuImageEvaluatorPixels,
    testing::Values(
        // 0.75 x 255 = 191.25, 0.25 x 255 = 63.75.
        PixelCase{"dissolveMixesLinearly", [] { return image({{kRed}}).dissolve(image({{kBlue}}), 0.25); },
                  ImageRect::make(0, 0, 1, 1), {{{191, 0, 64, 255}}}},
        // Saturation 0 of red: luma 0.2126 -> 54.2.
        PixelCase{"saturationTowardsRec709Luma", [] { return image({{kRed}}).colorControls(0, 1, 0); },
                  ImageRect::make(0, 0, 1, 1), {{{54, 54, 54, 255}}}},
        // Straight (0.5, 0, 0) + 0.25, times alpha 128: 96 and 32 (a
        // premultiplied sum would give 128 and 64).
        PixelCase{"brightnessOnStraightColour", [] { return image({{{64, 0, 0, 128}}}).colorControls(0.25, 1, 1); },
                  ImageRect::make(0, 0, 1, 1), {{{96, 32, 32, 128}}}},
        // (0.6 - 0.5) 1.5 + 0.5 = 0.65 -> 165.75; (0.2 - 0.5) 1.5 + 0.5 =
        // 0.05 -> 12.75.
        PixelCase{"contrastAboutHalf", [] { return image({{kGrey153, kGrey51}}).colorControls(0, 1.5, 1); },
                  ImageRect::make(0, 0, 2, 1), {{{166, 166, 166, 255}, {13, 13, 13, 255}}}},
        PixelCase{"colourMatrixScalesPremultipliedChannels",
                  [] { return image({{{200, 100, 50, 255}}}).multipliedBy(0.4); }, ImageRect::make(0, 0, 1, 1),
                  {{{80, 40, 20, 102}}}},
        PixelCase{"colourMatrixWithBias",
                  [] {
                      // The matrix swaps red and blue, and the bias adds 0.2 to red. Blue 50 / 255
                      // = 0.196, plus 0.2 gives 0.396, so 101 in red. Red 200 moves to blue, and
                      // green 100 stays.
                      return image({{{200, 100, 50, 255}}})
                          .colorMatrix({{{0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}}, {0.2, 0, 0, 0});
                  },
                  ImageRect::make(0, 0, 1, 1), {{{101, 100, 200, 255}}}},
        PixelCase{"additionClampsAtOne",
                  [] { return image({{{100, 50, 0, 128}}}).additionCompositing(image({{{200, 100, 50, 255}}})); },
                  ImageRect::make(0, 0, 1, 1), {{{255, 150, 50, 255}}}},
        // 0.4 + 0.6 - 0.24 = 0.76 -> 193.8; over clear the source shows.
        PixelCase{"screenBlend", [] { return image({{kGrey102, kGrey102}}).screenBlend(image({{kGrey153, kClear}})); },
                  ImageRect::make(0, 0, 2, 1), {{{194, 194, 194, 255}, kGrey102}}},
        // 0.4 x 0.6 = 0.24 -> 61.2; a clear source leaves the backdrop.
        PixelCase{"multiplyBlend",
                  [] { return image({{kGrey102, kClear}}).multiplyBlend(image({{kGrey153, kGrey153}})); },
                  ImageRect::make(0, 0, 2, 1), {{{61, 61, 61, 255}, kGrey153}}},
        // Backdrop 0.6: 1 - 2 (0.6)(0.4) = 0.52 -> 132.6; backdrop 0.2:
        // 2 (0.4)(0.2) = 0.16 -> 40.8.
        PixelCase{"overlayBlendSwitchesOnTheBackdrop",
                  [] { return image({{kGrey102, kGrey102}}).overlayBlend(image({{kGrey153, kGrey51}})); },
                  ImageRect::make(0, 0, 2, 1), {{{133, 133, 133, 255}, {41, 41, 41, 255}}}},
        // 120 degrees about the grey axis cycle red -> green -> blue; grey
        // stays.
        PixelCase{"hueTurnsRedTowardsGreen",
                  [] { return image({{kRed, kGreen, kGrey102}}).hueAdjust(2 * std::numbers::pi / 3); },
                  ImageRect::make(0, 0, 3, 1), {{kGreen, kBlue, kGrey102}}},
        // Sigma 1 reaches 3 pixels; weights exp(-k^2 / 2) / 2.50596:
        // w0 = 0.39905, w1 = 0.24204, w2 = 0.05401. A pixel (dx, dy) from
        // the white one gets w|dx| w|dy| x 255: w0 w0 = 40.6, w0 w1 = 24.6,
        // w1 w1 = 14.9, w0 w2 = 5.49, w1 w2 = 3.3.
        PixelCase{"gaussianRadiusIsSigma",
                  [] { return image({{kWhite}}).gaussianBlur(1); }, ImageRect::make(-2, 0, 3, 2),
                  {{{3, 3, 3, 3}, {15, 15, 15, 15}, {25, 25, 25, 25}},
                   {{5, 5, 5, 5}, {25, 25, 25, 25}, {41, 41, 41, 41}}}},
        // Centre x = 2 of a 4-pixel row, radius 2: d = 0.75 and 0.25 give
        // smoothstep 0.84375 and 0.15625.
        PixelCase{"vignetteDarkensTowardsTheRim",
                  [] { return image({{kWhite, kWhite, kWhite, kWhite}}).vignette(1, 2); },
                  ImageRect::make(0, 0, 4, 1), {{{40, 40, 40, 255}, {215, 215, 215, 255}, {215, 215, 215, 255}, {40, 40, 40, 255}}}},
        // Three samples at -1, 0, 1 along x: a third each.
        PixelCase{"motionBlurAlongX",
                  [] { return image({{kClear, kWhite, kClear, kClear}}).motionBlur(1, 0); },
                  ImageRect::make(-1, 0, 6, 1),
                  {{kClear, {85, 85, 85, 85}, {85, 85, 85, 85}, {85, 85, 85, 85}, kClear, kClear}}},
        PixelCase{"motionBlurAlongYLeavesRowsAlone",
                  [] { return image({{kClear, kWhite, kClear}}).motionBlur(1, std::numbers::pi / 2); },
                  ImageRect::make(0, -1, 3, 3), {{kClear, {85, 85, 85, 85}, kClear},
                                                 {kClear, {85, 85, 85, 85}, kClear},
                                                 {kClear, {85, 85, 85, 85}, kClear}}},
        // d = 0, 2, 4, 6 from (0.5, 0.5): t = d / 4.
        PixelCase{"radialGradientMixesPremultiplied",
                  [] { return ImageGraph::radialGradient({0.5, 0.5}, 0, 4, {1, 1, 1, 1}, {0, 0, 0, 0}); },
                  ImageRect::make(0, 0, 7, 1),
                  {{kWhite, {191, 191, 191, 191}, {128, 128, 128, 128}, {64, 64, 64, 64}, kClear, kClear, kClear}}},
        // Corner circles of radius 2 centred on (2, 2): the corner pixel's
        // centre lies 2.1213 from it (coverage 0.5 - 0.1213 -> 96.6), its
        // neighbours 1.5811 (coverage 0.9189 -> 234.3).
        PixelCase{"roundedRectangleCoversByDistance",
                  [] { return ImageGraph::roundedRectangle(ImageRect::make(0, 0, 4, 4), 2, {1, 0, 0, 1}); },
                  ImageRect::make(0, 0, 4, 4),
                  {{{97, 0, 0, 97}, {234, 0, 0, 234}, {234, 0, 0, 234}, {97, 0, 0, 97}},
                   {{234, 0, 0, 234}, kRed, kRed, {234, 0, 0, 234}},
                   {{234, 0, 0, 234}, kRed, kRed, {234, 0, 0, 234}},
                   {{97, 0, 0, 97}, {234, 0, 0, 234}, {234, 0, 0, 234}, {97, 0, 0, 97}}}},
        PixelCase{"colourInvertKeepsAlpha", [] { return image({{kRed, {64, 0, 0, 128}}}).colorInvert(); },
                  ImageRect::make(0, 0, 2, 1), {{{0, 255, 255, 255}, {64, 128, 128, 128}}}},
        PixelCase{"blendWithMaskByCoverage",
                  [] {
                      // Mask coverage is 1 on pixel 0, 0.4 on pixel 1 and none on pixel 2. Covered
                      // pixels show the receiver (red), uncovered ones the background (blue). So
                      // pixel 1 is 0.4 red + 0.6 blue, giving 102 and 153.
                      const ImageGraph mask = ImageGraph::constantColor({1, 1, 1, 1}).cropped(ImageRect::make(0, 0, 1, 1));
                      return image({{kRed, kRed, kRed}}).blendWithMask(image({{kBlue, kBlue, kBlue}}),
                                                                       mask.composited(ImageGraph::constantColor({1, 1, 1, 0.4}).cropped(ImageRect::make(1, 0, 1, 1))));
                  },
                  ImageRect::make(0, 0, 3, 1), {{kRed, {102, 0, 153, 255}, kBlue}}},
        PixelCase{"invertedMaskKeepsTheUncovered",
                  [] {
                      // The same full mask on pixel 0, inverted: the covered pixel takes blue and
                      // the rest keep red.
                      const ImageGraph mask = ImageGraph::constantColor({1, 1, 1, 1}).cropped(ImageRect::make(0, 0, 1, 1));
                      return image({{kRed, kRed, kRed}})
                          .blendWithMask(image({{kBlue, kBlue, kBlue}}), mask, ImageGraph::MaskMode::inverted);
                  },
                  ImageRect::make(0, 0, 3, 1), {{kBlue, kRed, kRed}}},
        // A layer's mask of half its width and height, inverted over clear:
        // the centre goes, the rest stays.
        PixelCase{"invertedHalfRectangleMaskClearsTheCentre",
                  [] {
                      const ImageGraph layer = ImageGraph::constantColor({1, 0, 0, 1}).cropped(ImageRect::make(0, 0, 4, 4));
                      const ImageGraph mask = ImageGraph::constantColor({1, 1, 1, 1}).cropped(ImageRect::make(1, 1, 2, 2));
                      // An empty ImageGraph as the background gives clear wherever the inverted
                      // mask lets the layer go.
                      return layer.blendWithMask(ImageGraph(), mask, ImageGraph::MaskMode::inverted);
                  },
                  ImageRect::make(0, 0, 4, 4),
                  {{kRed, kRed, kRed, kRed}, {kRed, kClear, kClear, kRed}, {kRed, kClear, kClear, kRed},
                   {kRed, kRed, kRed, kRed}}},
        // Swapping red and blue is linear, so trilinear lookup is exact; a
        // half-covered pixel's entry is scaled by its alpha.
        PixelCase{"colourCubeLooksUpStraightColourTimesAlpha",
                  [] {
                      // Pixel 1 is straight (0.5, 0, 0). Its entry (0, 0, 0.5, 1) times alpha 0.5
                      // gives 0, 0, 64, 128.
                      return image({{{200, 100, 50, 255}, {64, 0, 0, 128}}})
                          .colorCube(2, cube(2, [](float r, float g, float b) { return std::array<float, 4>{b, g, r, 1}; }));
                  },
                  ImageRect::make(0, 0, 2, 1), {{{50, 100, 200, 255}, {0, 0, 64, 128}}}},
        // Alpha 1 - red: red 0.4 lies 0.4 of the way to the clear entry.
        PixelCase{"colourCubeInterpolatesPremultipliedEntries",
                  [] {
                      // Corners with r = 0 hold (0, g, b, 1), and corners with r = 1 are clear. So
                      // grey 0.4 gets 0.6 x (0, 0.4, 0.4, 1), which is 0, 61, 61, 153. The
                      // function itself would also put 61 in red.
                      return image({{kGrey102, {102, 0, 0, 255}}})
                          .colorCube(2, cube(2, [](float r, float g, float b) {
                              const float a = 1 - r;
                              return std::array<float, 4>{r * a, g * a, b * a, a};
                          }));
                  },
                  ImageRect::make(0, 0, 2, 1), {{{0, 61, 61, 153}, {0, 0, 0, 153}}}}),
    [](const testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// A target temperature above the 6500 start tints grey towards red, one below it towards blue. The
// luma check holds the grey's brightness to within 4 levels.
TEST(CpuImageEvaluator, PositiveTemperatureWarmsAndKeepsGreyLevel)
{
    const auto warmed =
        renderOnCpu(image({{{128, 128, 128, 255}}}).temperatureAndTint({6500, 0}, {8500, 0}), ImageRect::make(0, 0, 1, 1));
    const auto cooled =
        renderOnCpu(image({{{128, 128, 128, 255}}}).temperatureAndTint({6500, 0}, {4500, 0}), ImageRect::make(0, 0, 1, 1));
    ASSERT_TRUE(warmed && cooled);
    const Pixel warm = pixelAt(*warmed, 0, 0);
    const Pixel cool = pixelAt(*cooled, 0, 0);
    EXPECT_GT(warm[0], warm[1]);
    EXPECT_GT(warm[1], warm[2]);
    EXPECT_LT(cool[0], cool[1]);
    EXPECT_LT(cool[1], cool[2]);
    // Grey keeps its luminance within a few levels.
    for (const Pixel& p : {warm, cool})
        EXPECT_NEAR(0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2], 128, 4);
    EXPECT_EQ(warm[3], 255);
}

TEST(CpuImageEvaluator, HalfFloatPicturesRoundTrip)
{
    const Rows rows{{kRed, {64, 32, 0, 128}}, {kClear, kBlue}};
    const ImageGraph halfFloat = ImageGraph::fromPixelBuffer(picture(rows, PixelFormat::rgba16f));
    // One half-float source is rendered into each target format. Byte levels that both formats
    // hold come back exactly in each.
    const auto intoHalf = renderOnCpu(halfFloat, ImageRect::make(0, 0, 2, 2), PixelFormat::rgba16f);
    const auto intoBytes = renderOnCpu(halfFloat, ImageRect::make(0, 0, 2, 2), PixelFormat::bgra8);
    ASSERT_TRUE(intoHalf && intoBytes);
    EXPECT_EQ(pixels(*intoHalf), rows);
    EXPECT_EQ(pixels(*intoBytes), rows);
}

TEST(CpuImageEvaluator, HalfFloatTargetsKeepValuesAboveOne)
{
    // Red doubled to 2.0 is kept by a half-float target. pixelAt reads it back as 510, not clipped
    // to 255.
    const auto target = renderOnCpu(image({{kRed}}).colorMatrix({{{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}),
                                    ImageRect::make(0, 0, 1, 1), PixelFormat::rgba16f);
    ASSERT_TRUE(target);
    EXPECT_EQ(pixelAt(*target, 0, 0), (Pixel{510, 0, 0, 255}));
}

TEST(CpuImageEvaluator, WritesOnlyItsRectangleOfTheTarget)
{
    auto target = picture({{kGreen, kGreen, kGreen, kGreen}, {kGreen, kGreen, kGreen, kGreen},
                           {kGreen, kGreen, kGreen, kGreen}});
    // Read before the render, so the comparison below shows the write raised the buffer's
    // generation.
    const std::uint64_t generation = target->generation();
    const ImageGraph picture = image({{kRed, kBlue}, {kWhite, kClear}});
    // Plane pixels x 1...2, y 0...1 (the right column and a clear column).
    ASSERT_TRUE(CpuImageEvaluator().render(picture, ImageRect::make(1, 0, 2, 2), *target, {2, 1}));
    // Plane y 1 to 2 is the picture's top row. Its column 1 gives blue, and x 2 lies beyond the
    // picture, so clear. Plane y 0 to 1 gives clear and clear. The 2 x 2 result lands at buffer
    // column 2, row 1, and every other pixel keeps its green.
    EXPECT_EQ(pixels(*target), (Rows{{kGreen, kGreen, kGreen, kGreen},
                                     {kGreen, kGreen, kBlue, kClear},
                                     {kGreen, kGreen, kClear, kClear}}));
    EXPECT_GT(target->generation(), generation);
}

TEST(CpuImageEvaluator, RefusesWhatItCannotWrite)
{
    auto target = picture({{kGreen, kGreen}, {kGreen, kGreen}});
    const ImageGraph red = ImageGraph::constantColor({1, 0, 0, 1});
    const CpuImageEvaluator evaluator;
    // These bounds and origins are all refused: fractional, empty or infinite bounds, a 2 x 2
    // rectangle at column 1 that would run past the 2-wide buffer, a negative origin, and an x of
    // 10^12. The single check after the loop shows none of them wrote a pixel.
    const struct {
        const char* what;
        ImageRect bounds;
        QPoint at;
    } refused[] = {
        {"fractional bounds", ImageRect::make(0, 0, 1.5, 1), {}},
        {"empty bounds", ImageRect::make(0, 0, 0, 1), {}},
        {"infinite bounds", ImageRect::infinite(), {}},
        {"outside the buffer", ImageRect::make(0, 0, 2, 2), {1, 0}},
        {"negative origin", ImageRect::make(0, 0, 1, 1), {-1, 0}},
        {"beyond the coordinate range", ImageRect::make(1e12, 0, 1, 1), {}},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(evaluator.render(red, c.bounds, *target, c.at)) << c.what;
    EXPECT_EQ(pixels(*target), (Rows{{kGreen, kGreen}, {kGreen, kGreen}}));
}

TEST(CpuImageEvaluator, RefusesAStepTooLargeToHold)
{
    // A downscale by 10^4 of an infinite colour needs 10^4 x 10^4 input
    // pixels per output pixel.
    const ImageGraph huge = ImageGraph::constantColor({1, 0, 0, 1}).transformed(AffineTransform::scale(1e-4, 1e-4));
    auto target = picture({{kGreen, kGreen}});
    // The render fails before writing. Its message names the affine transform or the constant
    // colour step, and the target keeps its green.
    const model::Result<void> rendered = CpuImageEvaluator().render(huge, ImageRect::make(0, 0, 2, 1), *target);
    ASSERT_FALSE(rendered);
    EXPECT_TRUE(rendered.error().contains(QStringLiteral("affine transform")) || rendered.error().contains(QStringLiteral("constant")))
        << rendered.error().toStdString();
    EXPECT_EQ(pixels(*target), (Rows{{kGreen, kGreen}}));
}

TEST(CpuImageEvaluator, LargePicturesComeOutTheSameOnManyThreadsAsOnOne)
{
    // Rows of a gradient, blurred and rotated: every band of rows matters.
    const int width = 160;
    const int height = 120;
    // Red follows x (up to 159) and green follows y (up to 119), while blue wraps as x y mod 256.
    // Rows and bands therefore all differ.
    Rows rows(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows[static_cast<std::size_t>(y)].push_back({x, y, (x * y) % 256, 255});
    const ImageGraph picture = image(rows)
                                   .gaussianBlur(2.5)
                                   .transformed(AffineTransform::rotation(0.3))
                                   .composited(ImageGraph::constantColor({0, 0, 0, 1}));
    // A 200 x 170 rectangle from (-20, -10), which takes in the rotated picture's corners and the
    // black backdrop around them.
    const ImageRect bounds = ImageRect::make(-20, -10, 200, 170);
    auto many = media::PixelBuffer::create(200, 170, PixelFormat::bgra8);
    auto one = media::PixelBuffer::create(200, 170, PixelFormat::bgra8);
    // The two evaluators differ only in the second Options field, 4 against 0. Their pictures must
    // agree to the level.
    ASSERT_TRUE(CpuImageEvaluator(CpuImageEvaluator::Options{nullptr, 4}).render(picture, bounds, *many));
    ASSERT_TRUE(CpuImageEvaluator(CpuImageEvaluator::Options{nullptr, 0}).render(picture, bounds, *one));
    EXPECT_EQ(largestDifference(*many, *one), 0);
}

}  // namespace
}  // namespace tv::compositor
