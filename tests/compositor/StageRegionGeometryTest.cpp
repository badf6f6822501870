// The arithmetic of a region pass, without a GPU: the output size of a
// configuration, the keystone homography, the fit of the slice, the
// edge-blend curve and the 26 numbers handed to the shaders.

#include "compositor/EdgeBlendCurve.h"
#include "compositor/QuadHomography.h"
#include "compositor/SliceFit.h"
#include "compositor/StageRegionRenderer.h"
#include "compositor/StageRegionUniforms.h"
#include "model/CanvasDisplayConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

namespace tv::compositor {
namespace {

using model::CanvasDisplayConfig;
using model::ResolutionSize;

// For values that should come out exact up to rounding.
constexpr double kExact = 1e-12;

// ---- output size ----

struct SizeCase {
    const char* what;
    std::function<void(CanvasDisplayConfig&)> edit;
    ResolutionSize expected;
};

// From these cases, the rules run in this order. First, a forced resolution when the override is
// on and its text parses. Otherwise, the custom width and height when both are set. Otherwise, the
// resolution text, which may have spaces around the x. Otherwise, 1920x1080. Width and height are
// 64-bit, so 5000000000 survives.
TEST(StageRegionSize, TakesTheFirstRuleThatApplies)
{
    const std::vector<SizeCase> cases{
        {"nothing parses", [](CanvasDisplayConfig& d) { d.resolution = QStringLiteral("wide"); }, {1920, 1080}},
        {"the resolution text", [](CanvasDisplayConfig& d) { d.resolution = QStringLiteral("1280 x 720"); }, {1280, 720}},
        {"forced over custom",
         [](CanvasDisplayConfig& d) {
             d.isForceOverrideEnabled = true;
             d.forcedResolution = QStringLiteral("1280x720");
             d.customWidth = 3840;
             d.customHeight = 2160;
         },
         {1280, 720}},
        {"override off: custom",
         [](CanvasDisplayConfig& d) {
             d.isForceOverrideEnabled = false;
             d.forcedResolution = QStringLiteral("1280x720");
             d.customWidth = 3840;
             d.customHeight = 2160;
         },
         {3840, 2160}},
        {"override on but unparsable: custom",
         [](CanvasDisplayConfig& d) {
             d.isForceOverrideEnabled = true;
             d.forcedResolution = QStringLiteral("auto");
             d.customWidth = 3840;
             d.customHeight = 2160;
         },
         {3840, 2160}},
        {"custom width 0: the resolution decides",
         [](CanvasDisplayConfig& d) {
             d.customWidth = 0;
             d.customHeight = 2160;
             d.resolution = QStringLiteral("1024x768");
         },
         {1024, 768}},
        {"custom height alone: the resolution decides",
         [](CanvasDisplayConfig& d) {
             d.customHeight = 2160;
             d.resolution = QStringLiteral("1024x768");
         },
         {1024, 768}},
        {"sizes stay 64-bit",
         [](CanvasDisplayConfig& d) { d.resolution = QStringLiteral("5000000000x2"); },
         {5000000000LL, 2}},
    };
    for (const SizeCase& c : cases) {
        CanvasDisplayConfig display;
        c.edit(display);
        const ResolutionSize size = StageRegionRenderer::regionSize(display);
        EXPECT_EQ(size.width, c.expected.width) << c.what;
        EXPECT_EQ(size.height, c.expected.height) << c.what;
    }
}

// ---- keystone ----

struct Corners {
    // The corners of the quad the output is drawn into, as fractions of the output.
    QPointF tl, tr, bl, br;
};

// The unit square's corners map as (0,0) to tl, (1,0) to tr, (0,1) to bl and (1,1) to br, each
// within 1e-9.
void expectMapsCorners(const QuadHomography& m, const Corners& corners, const char* what)
{
    const struct {
        double s, t;
        QPointF expected;
    } points[] = {{0, 0, corners.tl}, {1, 0, corners.tr}, {0, 1, corners.bl}, {1, 1, corners.br}};
    for (const auto& p : points) {
        const QPointF mapped = m.map(p.s, p.t);
        EXPECT_NEAR(mapped.x(), p.expected.x(), 1e-9) << what << " at " << p.s << "," << p.t;
        EXPECT_NEAR(mapped.y(), p.expected.y(), 1e-9) << what << " at " << p.s << "," << p.t;
    }
}

TEST(QuadHomography, MapsTheUnitSquareOntoTheCorners)
{
    const struct {
        const char* what;
        Corners corners;
    } cases[] = {
        {"default corners", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"narrowed top", {{0.1, 0}, {0.9, 0}, {0, 1}, {1, 1}}},
        {"every corner moved", {{0.05, 0.1}, {0.97, 0.02}, {0.1, 0.9}, {0.85, 1.0}}},
        {"mirrored", {{1, 0}, {0, 0}, {1, 1}, {0, 1}}},
        {"parallelogram", {{0.2, 0}, {1, 0.1}, {0, 0.9}, {0.8, 1.0}}},
    };
    for (const auto& c : cases)
        expectMapsCorners(QuadHomography::fromCorners(c.corners.tl, c.corners.tr, c.corners.bl, c.corners.br),
                          c.corners, c.what);
}

// A default QuadHomography equals the map of the unit corners. A parallelogram needs no
// perspective, so g and h are 0. Collinear corners and NaN both fall back to the default.
TEST(QuadHomography, SpecialCornersGiveTheirKnownMaps)
{
    EXPECT_EQ(QuadHomography::fromCorners({0, 0}, {1, 0}, {0, 1}, {1, 1}), QuadHomography{});
    const QuadHomography parallelogram = QuadHomography::fromCorners({0.2, 0}, {1, 0.1}, {0, 0.9}, {0.8, 1.0});
    EXPECT_EQ(parallelogram.g, 0.0);
    EXPECT_EQ(parallelogram.h, 0.0);
    // Top-right, bottom-left and bottom-right on one line: no map, so none
    // is drawn askew.
    EXPECT_EQ(QuadHomography::fromCorners({0, 0}, {1, 0}, {0, 1}, {-1, 2}), QuadHomography{});
    // Not a number anywhere: the identity, not a poisoned matrix.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(QuadHomography::fromCorners({0, 0}, {1, 0}, {0, 1}, {nan, 1}), QuadHomography{});
}

TEST(QuadHomography, NarrowedTopDrawsTheTopEdgeFromTenToNinetyPercent)
{
    const QuadHomography m = QuadHomography::fromCorners({0.1, 0}, {0.9, 0}, {0, 1}, {1, 1});
    EXPECT_NEAR(m.map(0, 0).x(), 0.1, kExact);
    EXPECT_NEAR(m.map(1, 0).x(), 0.9, kExact);
    // Perspective: the middle of the square is not the middle of the quad's
    // height (the farther, narrower top is compressed).
    EXPECT_EQ(m.g, 0.0);
    // h carries the narrowed top's perspective. With it, the square's middle lands above half the
    // quad's height.
    EXPECT_NEAR(m.h, -0.2, kExact);
    EXPECT_LT(m.map(0.5, 0.5).y(), 0.5);
}

TEST(QuadHomography, InverseMapUndoesMap)
{
    const QuadHomography m = QuadHomography::fromCorners({0.05, 0.1}, {0.97, 0.02}, {0.1, 0.9}, {0.85, 1.0});
    for (double s : {0.0, 0.25, 0.5, 0.9, 1.0}) {
        for (double t : {0.0, 0.3, 0.75, 1.0}) {
            // inverseMap returns an optional. For this general quad, every sampled (s, t) must
            // come back within 1e-9.
            const std::optional<QPointF> back = m.inverseMap(m.map(s, t));
            ASSERT_TRUE(back) << s << "," << t;
            EXPECT_NEAR(back->x(), s, 1e-9);
            EXPECT_NEAR(back->y(), t, 1e-9);
        }
    }
}

// ---- fit ----

struct FitCase {
    const char* what;
    std::optional<QString> mode;
    std::optional<double> customX;
    std::optional<double> customY;
    // The slice's pixels and the output's.
    std::int64_t sliceW, sliceH, outputW, outputH;
    // The expected scale and offset per axis map an output position x to a slice position u =
    // scale × x + offset. For fit 4:3 on 16:9, u = 4/3 x − 1/6 is 0 at x 0.125 and 1 at x 0.875,
    // so the picture takes the middle 0.75 with bars on either side. Fill instead samples slice
    // rows 0.125 to 0.875.
    SliceFit expected;
};

// The mode text is matched exactly, so "Fit" acts as stretch. Custom 2 gives scale 0.5 and offset
// 0.25, keeping the centre at 0.5. Custom −2 mirrors, with scale −0.5 and offset 0.75. Tiny or
// infinite factors count as 1. A zero-height slice is taken as aspect 1 and, on a 2:1 output, gets
// scale 2 and offset −0.5.
TEST(SliceFit, FitsTheSliceByItsMode)
{
    const std::vector<FitCase> cases{
        {"absent", std::nullopt, {}, {}, 4, 3, 16, 9, {1, 0, 1, 0}},
        {"stretch", QStringLiteral("stretch"), {}, {}, 4, 3, 16, 9, {1, 0, 1, 0}},
        {"unknown text", QStringLiteral("Fit"), {}, {}, 4, 3, 16, 9, {1, 0, 1, 0}},
        {"fit 4:3 on 16:9: pillarbox", QStringLiteral("fit"), {}, {}, 1440, 1080, 1920, 1080,
         {4.0 / 3.0, -1.0 / 6.0, 1, 0}},
        {"fill 4:3 on 16:9: crop top and bottom", QStringLiteral("fill"), {}, {}, 1440, 1080, 1920, 1080,
         {1, 0, 0.75, 0.125}},
        {"fit 21:9 on 16:9: letterbox", QStringLiteral("fit"), {}, {}, 2520, 1080, 1920, 1080,
         {1, 0, 21.0 / 16.0, (1.0 - 21.0 / 16.0) / 2.0}},
        {"fill 21:9 on 16:9: crop the sides", QStringLiteral("fill"), {}, {}, 2520, 1080, 1920, 1080,
         {16.0 / 21.0, (1.0 - 16.0 / 21.0) / 2.0, 1, 0}},
        {"fit of equal aspects", QStringLiteral("fit"), {}, {}, 1920, 1080, 1280, 720, {1, 0, 1, 0}},
        {"custom 2x: zoom about the centre", QStringLiteral("custom"), 2.0, std::nullopt, 4, 3, 16, 9,
         {0.5, 0.25, 1, 0}},
        {"custom 0.5 and -2", QStringLiteral("custom"), 0.5, -2.0, 4, 3, 16, 9, {2, -0.5, -0.5, 0.75}},
        {"custom factors too small count as 1", QStringLiteral("custom"), 1e-4, -1e-5, 4, 3, 16, 9, {1, 0, 1, 0}},
        {"custom infinite factor counts as 1", QStringLiteral("custom"), std::numeric_limits<double>::infinity(),
         std::nullopt, 4, 3, 16, 9, {1, 0, 1, 0}},
        {"fit with an empty slice: aspect 1", QStringLiteral("fit"), {}, {}, 4, 0, 200, 100, {2, -0.5, 1, 0}},
    };
    for (const FitCase& c : cases) {
        CanvasDisplayConfig display;
        display.screenFitMode = c.mode;
        display.screenFitCustomScaleX = c.customX;
        display.screenFitCustomScaleY = c.customY;
        // The slice is half the canvas each way: the canvas is twice the
        // slice's pixels.
        display.sliceWidth = 0.5;
        display.sliceHeight = 0.5;
        // Doubling the canvas makes the half-canvas slice exactly c.sliceW by c.sliceH pixels.
        const SliceFit fit = SliceFit::of(display, 2 * c.sliceW, 2 * c.sliceH, c.outputW, c.outputH);
        EXPECT_NEAR(fit.scaleX, c.expected.scaleX, kExact) << c.what;
        EXPECT_NEAR(fit.offsetX, c.expected.offsetX, kExact) << c.what;
        EXPECT_NEAR(fit.scaleY, c.expected.scaleY, kExact) << c.what;
        EXPECT_NEAR(fit.offsetY, c.expected.offsetY, kExact) << c.what;
    }
}

// ---- edge blend ----

TEST(EdgeBlendCurve, TheCallersCurveIsTheStraightRamp)
{
    // A default-constructed curve is clamp(x, 0, 1).
    const EdgeBlendCurve curve;
    for (double x : {-0.5, 0.0, 0.1, 0.25, 0.5, 0.6, 0.99, 1.0, 3.0})
        EXPECT_NEAR(curve.weight(x), std::clamp(x, 0.0, 1.0), kExact) << x;
}

TEST(EdgeBlendCurve, TwoOverlapsAddUpToOneForAnyExponent)
{
    for (float exponent : {0.5f, 1.0f, 2.0f, 3.7f}) {
        // With the midpoint at kMidpoint, lift 0 and gamma 1, weight(x) + weight(1 − x) is 1 for
        // any exponent. Stepping by 1/64 lands exactly on both ends.
        const EdgeBlendCurve curve{EdgeBlendCurve::kMidpoint, 0.0f, 1.0f, exponent};
        for (double x = 0.0; x <= 1.0; x += 1.0 / 64.0)
            EXPECT_NEAR(curve.weight(x) + curve.weight(1.0 - x), 1.0, 1e-12) << exponent << " at " << x;
    }
}

TEST(EdgeBlendCurve, ShapesByExponentGammaAndLift)
{
    // Curves are given as midpoint, lift, gamma and exponent. Worked with exponent 2: 0.5 ×
    // (0.25/0.5)² = 0.125 below the midpoint, mirrored to 1 − 0.125 above it. Gamma 2.2 raises the
    // weight to 1/2.2. A lift L maps a weight w to L + (1 − L)w. Gamma 0 and negative exponents
    // count as 1, and NaN is treated as the edge.
    const struct {
        const char* what;
        EdgeBlendCurve curve;
        double x;
        double expected;
    } cases[] = {
        {"midpoint", {0.5f, 0.0f, 1.0f, 2.0f}, 0.5, 0.5},
        {"exponent 2, lower half", {0.5f, 0.0f, 1.0f, 2.0f}, 0.25, 0.5 * 0.25},
        {"exponent 2, upper half", {0.5f, 0.0f, 1.0f, 2.0f}, 0.75, 1.0 - 0.5 * 0.25},
        {"gamma 2.2 encodes", {0.5f, 0.0f, 2.2f, 1.0f}, 0.25, std::pow(0.25, 1.0 / 2.2)},
        {"lift raises the edge", {0.5f, 0.1f, 1.0f, 1.0f}, 0.0, 0.1},
        {"lift keeps the inner end", {0.5f, 0.1f, 1.0f, 1.0f}, 1.0, 1.0},
        {"lift halfway", {0.5f, 0.2f, 1.0f, 1.0f}, 0.5, 0.2 + 0.8 * 0.5},
        {"gamma 0 counts as 1", {0.5f, 0.0f, 0.0f, 1.0f}, 0.3, 0.3},
        {"negative exponent counts as 1", {0.5f, 0.0f, 1.0f, -2.0f}, 0.3, 0.3},
        {"NaN position is the edge", {0.5f, 0.0f, 1.0f, 1.0f}, std::numeric_limits<double>::quiet_NaN(), 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.curve.weight(c.x), c.expected, 1e-6) << c.what;
}

// Two outputs side by side sharing `overlap` pixels: in the shared columns
// the left output's right zone and the right output's left zone add up to
// exactly the picture, pixel centre by pixel centre.
TEST(EdgeBlendCurve, OverlappingOutputsSumToTheFullPictureAtEveryPixel)
{
    constexpr int kWidth = 1920;
    constexpr int kOverlap = 192;
    const EdgeBlendCurve curve;
    // A 192-pixel overlap on a 1920-pixel output is a zone of 0.1.
    const double zone = double(kOverlap) / kWidth;
    for (int i = 0; i < kOverlap; ++i) {
        // For column 0, the left output samples at 1728.5/1920, 191.5 pixels into its right zone.
        // The right output samples 0.5 pixels into its left zone. The ramp weighs these 191.5/192
        // and 0.5/192, which sum to 1.
        const double leftOutputS = (kWidth - kOverlap + i + 0.5) / kWidth;
        const double rightOutputS = (i + 0.5) / kWidth;
        const double sum = curve.weightAt(leftOutputS, 0.5, 0.0, zone, 0.0, 0.0)
                           + curve.weightAt(rightOutputS, 0.5, zone, 0.0, 0.0, 0.0);
        EXPECT_NEAR(sum, 1.0, 1e-9) << "shared column " << i;
    }
    // Outside the zones the picture is whole.
    EXPECT_EQ(curve.weightAt(0.5, 0.5, zone, zone, zone, zone), 1.0);
}

// ---- the shaders' numbers ----

TEST(StageRegionUniforms, HoldTheConfigurationInTheirFixedOrder)
{
    CanvasDisplayConfig display;
    display.sliceOriginX = 0.25;
    display.sliceOriginY = 0.5;
    display.sliceWidth = 0.5;
    display.sliceHeight = 0.5;
    display.blendOverlapLeft = 192;
    display.blendOverlapRight = 96;
    display.blendOverlapTop = 108;
    display.orientationDegrees = 90.0;
    display.screenFitMode = QStringLiteral("custom");
    display.screenFitCustomScaleX = 2.0;
    display.keystoneTLX = 0.1;
    display.keystoneTRX = 0.9;
    // The canvas is 3840x2160 and the output 1920x1080. The last three arguments, 0, 1, 1, match
    // the curve group after its 0.5 midpoint.
    const StageRegionUniforms u = StageRegionUniforms::make(display, 3840, 2160, 1920, 1080, 0.0f, 1.0f, 1.0f);
    const QuadHomography m = QuadHomography::fromCorners({0.1, 0}, {0.9, 0}, {0, 1}, {1, 1});
    // The homography terms come first, in the order a, d, g, b, e, h, c, f. Blend widths are
    // pixels over the output size. The slice, 0.5 × 3840 by 0.5 × 2160, matches the output's
    // aspect, so custom 2x on X alone gives scale 0.5 and offset 0.25. The last two are the cosine
    // and sine of 90°.
    const std::array<float, StageRegionUniforms::kCount> expected{
        float(m.a), float(m.d), float(m.g), float(m.b), float(m.e), float(m.h), float(m.c), float(m.f),
        0.25f,      0.5f,       0.5f,       0.5f,
        0.1f,       0.05f,      0.1f,       0.0f,  // 192 / 1920, 96 / 1920, 108 / 1080, none
        0.5f,       0.0f,       1.0f,       1.0f,
        0.5f,       0.25f,      1.0f,       0.0f,
        float(std::cos(std::numbers::pi / 2)), 1.0f};
    const std::array<float, StageRegionUniforms::kCount> values = u.values();
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_FLOAT_EQ(values[i], expected[i]) << StageRegionUniforms::kNames[i];
    // The struct is exactly kCount floats with nothing else, so values() and the layout agree.
    static_assert(sizeof(StageRegionUniforms) == StageRegionUniforms::kCount * sizeof(float));
}

TEST(StageRegionUniforms, AbsentFieldsTakeTheirDefaults)
{
    const StageRegionUniforms u = StageRegionUniforms::make(CanvasDisplayConfig{}, 1920, 1080, 1920, 1080,
                                                            0.0f, 1.0f, 1.0f);
    // With nothing set: the identity homography, the whole canvas as slice, no blend zones, a
    // straight ramp, no fit scaling and the cosine and sine of 0°.
    const std::array<float, StageRegionUniforms::kCount> identity{1, 0, 0, 0, 1, 0, 0, 0,  // homography
                                                                  0, 0, 1, 1,              // slice
                                                                  0, 0, 0, 0,              // blend widths
                                                                  0.5f, 0, 1, 1,           // curve
                                                                  1, 0, 1, 0,              // fit
                                                                  1, 0};                   // orientation
    EXPECT_EQ(u.values(), identity);
}

}  // namespace
}  // namespace tv::compositor
