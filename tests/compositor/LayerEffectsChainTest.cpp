// The layer effects chain: neutral settings add nothing, each effect's
// threshold and settings, the fixed order, blurs that keep the extent and
// the edges, and the mask (kept by coverage, inverted over the layer,
// softened by a feather without unmasking the layer, centred on the layer
// wherever it lies).

#include "compositor/ChromaKeyFilter.h"
#include "compositor/ImageFilter.h"
#include "compositor/ImageGraph.h"
#include "compositor/LayerEffectsChain.h"
#include "model/LayerFX.h"

#include "TestPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace tv::compositor {
namespace {

using namespace test::pictures;
using model::LayerFX;

// Every effect off, motion blur switched off too.
LayerFX neutral()
{
    // Default-constructed apart from the motion blur flag, so each case below changes one setting
    // from a known starting point.
    LayerFX fx;
    fx.isMotionBlurEnabled = false;
    return fx;
}

// Builds height rows of width pixels, all of one colour, as a picture graph whose extent starts at
// the origin; the later tests move it with a transform when they need it elsewhere.
ImageGraph solidPicture(int width, int height, Pixel colour = kWhite)
{
    return ImageGraph::fromPixelBuffer(picture(Rows(static_cast<std::size_t>(height),
                                                    std::vector<Pixel>(static_cast<std::size_t>(width), colour))));
}

// Passes the picture's own extent as the frame, so any frame-relative setting is sized from the
// picture itself; SettingsReachTheirFilters passes a different frame to show the difference.
ImageGraph effects(const ImageGraph& image, const LayerFX& fx, LayerMotion motion = {})
{
    // Static, so it is built on the first call and every test in this file reuses the same filter
    // object.
    static ChromaKeyFilter chromaKey(4);
    return applyLayerFX(image, fx, motion, image.extent(), chromaKey);
}

// The node a node reads its picture from (the image, not a background or
// a mask); null for sources and generators.
const graph::Node* primaryInput(const graph::Node& node)
{
    // Compile-time checks pick the member for each alternative of the operation variant: `input`
    // is tried before `image`, so an operation with both is followed through `input`.
    return std::visit(
        [](const auto& op) -> const graph::Node* {
            if constexpr (requires { op.input; })
                return op.input.get();
            else if constexpr (requires { op.image; })
                return op.image.get();
            else
                return nullptr;
        },
        node.operation);
}

// The filters along the picture's own path, first applied first.
std::vector<Filter> filterChain(const ImageGraph& image)
{
    // Walks from the output node back to the source along primary inputs and prepends each filter
    // found. A blur over colour controls is met as blur, then colorControls, and comes out as
    // {colorControls, gaussianBlur}. Nodes without a filter, such as transforms, are passed over,
    // and side branches such as a mask's own graph are never entered.
    std::vector<Filter> chain;
    for (const graph::Node* node = &image.node(); node; node = primaryInput(*node))
        if (const std::optional<Filter> filter = filterOf(node->operation))
            chain.insert(chain.begin(), *filter);
    return chain;
}

// Returns the operation nearest the output that holds a T, searching only the picture's own path,
// or null when none does.
template <typename T>
const T* findOnChain(const ImageGraph& image)
{
    for (const graph::Node* node = &image.node(); node; node = primaryInput(*node))
        if (const auto* found = std::get_if<T>(&node->operation))
            return found;
    return nullptr;
}

TEST(LayerEffectsChain, NeutralSettingsLeaveThePictureAlone)
{
    const ImageGraph image = solidPicture(4, 4);
    struct Case {
        const char* what;
        void (*change)(LayerFX&);
    };
    // Each value sits just under the threshold that the next test crosses: brightness 0.0005
    // against 0.002, hue 0.001 against 0.002, blur radius 0.1 against 0.11, contrast 1.0009 and
    // saturation 0.9995 just off 1.
    const Case cases[] = {
        {"everything neutral", [](LayerFX&) {}},
        {"brightness 0.0005", [](LayerFX& fx) { fx.brightness = 0.0005; }},
        {"contrast 1.0009", [](LayerFX& fx) { fx.contrast = 1.0009; }},
        {"saturation 0.9995", [](LayerFX& fx) { fx.saturation = 0.9995; }},
        {"hue 0.001", [](LayerFX& fx) { fx.hue = 0.001; }},
        {"temperature -0.0008", [](LayerFX& fx) { fx.temperature = -0.0008; }},
        {"blur radius 0.1", [](LayerFX& fx) { fx.blurRadius = 0.1; }},
        {"mask settings with the mask off", [](LayerFX& fx) { fx.maskScaleX = 0.2; fx.maskInvert = true; }},
    };
    for (const Case& c : cases) {
        LayerFX fx = neutral();
        c.change(fx);
        // The roots are compared, not the rendered pixels, so a setting under its threshold must
        // return the input graph itself, not one with a filter that changes nothing.
        EXPECT_EQ(effects(image, fx).root(), image.root()) << c.what;
    }
}

TEST(LayerEffectsChain, EachEffectFromItsThreshold)
{
    const ImageGraph image = solidPicture(4, 4);
    struct Case {
        const char* what;
        void (*change)(LayerFX&);
        std::vector<Filter> expected;
    };
    // Brightness, contrast and saturation share one colorControls filter. The chroma key shows up
    // as a colorCube and the mask as blendWithMask, each as the only filter when nothing else is
    // on.
    const Case cases[] = {
        {"brightness 0.002", [](LayerFX& fx) { fx.brightness = 0.002; }, {Filter::colorControls}},
        {"contrast 0.998", [](LayerFX& fx) { fx.contrast = 0.998; }, {Filter::colorControls}},
        {"saturation 1.002", [](LayerFX& fx) { fx.saturation = 1.002; }, {Filter::colorControls}},
        {"hue 0.002", [](LayerFX& fx) { fx.hue = 0.002; }, {Filter::hueAdjust}},
        {"temperature 0.002", [](LayerFX& fx) { fx.temperature = 0.002; }, {Filter::temperatureAndTint}},
        {"blur radius 0.11", [](LayerFX& fx) { fx.blurRadius = 0.11; }, {Filter::gaussianBlur}},
        {"vignette", [](LayerFX& fx) { fx.isVignetteEnabled = true; }, {Filter::vignette}},
        {"chroma key alone", [](LayerFX& fx) { fx.isChromaKeyEnabled = true; }, {Filter::colorCube}},
        {"mask alone", [](LayerFX& fx) { fx.isMaskEnabled = true; }, {Filter::blendWithMask}},
    };
    for (const Case& c : cases) {
        LayerFX fx = neutral();
        c.change(fx);
        EXPECT_EQ(filterChain(effects(image, fx)), c.expected) << c.what;
    }
}

TEST(LayerEffectsChain, RunsInItsFixedOrderAndKeepsTheExtent)
{
    // Moved away from the origin so that the extent check also shows the blurs and the mask keep
    // the picture's position, not just its size.
    const ImageGraph image = solidPicture(6, 4).transformed(AffineTransform::translation(30, 20));
    LayerFX fx = neutral();
    fx.isChromaKeyEnabled = true;
    fx.brightness = 0.1;
    fx.hue = 30;
    fx.temperature = -0.5;
    fx.blurRadius = 2;
    fx.isVignetteEnabled = true;
    fx.isMaskEnabled = true;
    const ImageGraph out = effects(image, fx, LayerMotion{3, 0.5, true});
    // The chroma key runs first, on the untouched colours, and the mask runs last, so it cuts the
    // picture after every blur.
    const std::vector<Filter> expected = {Filter::colorCube,    Filter::colorControls, Filter::hueAdjust,
                                          Filter::temperatureAndTint, Filter::gaussianBlur, Filter::vignette,
                                          Filter::motionBlur,   Filter::blendWithMask};
    EXPECT_EQ(filterChain(out), expected);
    EXPECT_EQ(out.extent(), image.extent());
}

TEST(LayerEffectsChain, SettingsReachTheirFilters)
{
    const ImageGraph image = solidPicture(4, 4);
    LayerFX fx = neutral();
    fx.temperature = 0.5;
    fx.hue = 180;
    fx.isVignetteEnabled = true;
    fx.vignetteIntensity = 0.7;
    // The frame here is 40 by 100 rather than the 4 by 4 picture, so the vignette radius comes
    // from the frame: 0.75 of 100 gives 75.
    const ImageGraph out = applyLayerFX(image, fx, {}, ImageRect::make(0, 0, 40, 100), ChromaKeyFilter::shared());
    const auto* balance = findOnChain<graph::TemperatureAndTint>(out);
    ASSERT_NE(balance, nullptr);
    EXPECT_FLOAT_EQ(balance->neutral[0], 6500.0f);
    // Temperature 0.5 moves the target 1000 above the 6500 neutral, and hue 180 becomes pi, so the
    // hue is given in degrees and the filter takes radians.
    EXPECT_FLOAT_EQ(balance->targetNeutral[0], 7500.0f);
    const auto* hue = findOnChain<graph::HueAdjust>(out);
    ASSERT_NE(hue, nullptr);
    EXPECT_FLOAT_EQ(hue->angle, static_cast<float>(std::numbers::pi));
    const auto* vignette = findOnChain<graph::Vignette>(out);
    ASSERT_NE(vignette, nullptr);
    EXPECT_FLOAT_EQ(vignette->radius, 75.0f);  // 0.75 of the frame's longer side
    EXPECT_FLOAT_EQ(vignette->intensity, 0.7f);
}

TEST(LayerEffectsChain, BlursKeepTheExtentAndTheEdges)
{
    const ImageGraph image = solidPicture(10, 10, kRed);
    LayerFX blurred = neutral();
    blurred.blurRadius = 3;
    LayerFX still = neutral();
    // Both graphs are built before the loop. The motion case uses `still`, which has no blur
    // radius, so its only blur comes from the LayerMotion argument.
    for (const auto& [what, out] : {std::pair{"gaussian", effects(image, blurred)},
                                    std::pair{"motion", effects(image, still, LayerMotion{6, 0.3, true})}}) {
        EXPECT_EQ(out.extent(), image.extent()) << what;
        // If a blur sampled transparent pixels past the border, the corner (0, 0) and the edge
        // pixel (9, 5) would come out darker or partly transparent instead of pure red.
        const auto rendered = renderOnCpu(out, ImageRect::make(0, 0, 10, 10));
        ASSERT_TRUE(rendered) << what;
        // Edge pixels repeated outward: a uniform picture stays uniform.
        EXPECT_EQ(pixelAt(*rendered, 0, 0), kRed) << what;
        EXPECT_EQ(pixelAt(*rendered, 9, 5), kRed) << what;
    }
}

struct MaskProbe {
    int x, y;  // buffer column and row (top down)
    // Inclusive bounds on the 0 to 255 alpha channel; equal bounds demand an exact value.
    int minimumAlpha, maximumAlpha;
};

void expectAlphas(const ImageGraph& image, const ImageRect& bounds, const std::vector<MaskProbe>& probes,
                  const char* what)
{
    // A failed render ends only this helper, since an ASSERT returns from the function it is in;
    // the calling test goes on to its next check.
    const auto rendered = renderOnCpu(image, bounds);
    ASSERT_TRUE(rendered) << what;
    for (const MaskProbe& p : probes) {
        // Index 3 is the alpha channel of the pixel.
        const int alpha = pixelAt(*rendered, p.x, p.y)[3];
        EXPECT_GE(alpha, p.minimumAlpha) << what << " at " << p.x << ", " << p.y;
        EXPECT_LE(alpha, p.maximumAlpha) << what << " at " << p.x << ", " << p.y;
    }
}

TEST(LayerEffectsChain, Masks)
{
    const ImageGraph image = solidPicture(40, 40);
    const ImageRect bounds = ImageRect::make(0, 0, 40, 40);
    LayerFX half = neutral();
    half.isMaskEnabled = true;
    half.maskScaleX = 0.5;
    half.maskScaleY = 0.5;

    // The centre quarter is columns and rows 10...29.
    expectAlphas(effects(image, half), bounds,
                 {{10, 10, 255, 255}, {29, 29, 255, 255}, {20, 20, 255, 255}, {9, 20, 0, 0}, {20, 30, 0, 0},
                  {0, 0, 0, 0}},
                 "rectangle 0.5 x 0.5 keeps the centre quarter");

    LayerFX inverted = half;
    inverted.maskInvert = true;
    // The same probes flip: inside the quarter is cleared and every border pixel, including (39,
    // 39), stays opaque.
    expectAlphas(effects(image, inverted), bounds,
                 {{10, 10, 0, 0}, {20, 20, 0, 0}, {9, 20, 255, 255}, {0, 0, 255, 255}, {39, 39, 255, 255}},
                 "inverted, it clears the centre quarter");

    LayerFX hard = half;
    hard.maskFeather = 0.5;
    // A feather of 0.5 leaves column 9 fully clear next to the fully kept column 10, so a feather
    // that small does not soften anything.
    expectAlphas(effects(image, hard), bounds, {{10, 10, 255, 255}, {9, 10, 0, 0}}, "feather 0.5 is a hard edge");

    // Regression: the shape's extent was its own rectangle, so the clamp
    // before the blur repeated its white edge over the whole layer.
    LayerFX soft = half;
    soft.maskFeather = 10;
    // With a feather of 10 even the centre (20, 20) is only partly kept (alpha 60 to 200), while
    // the corners stay at or under 20.
    expectAlphas(effects(image, soft), bounds,
                 {{20, 20, 60, 200}, {10, 10, 40, 200}, {9, 10, 20, 200}, {0, 0, 0, 20}, {39, 39, 0, 20}},
                 "feather 10 softens the edge and keeps the outside masked");

    LayerFX softInverted = soft;
    softInverted.maskInvert = true;
    expectAlphas(effects(image, softInverted), bounds, {{0, 0, 235, 255}, {20, 20, 55, 195}},
                 "an inverted feathered mask keeps the outside");

    // No scale is set here, so the mask covers the whole layer; with a feather of 10 even the
    // corners must stay at 255.
    LayerFX whole = neutral();
    whole.isMaskEnabled = true;
    whole.maskFeather = 10;
    expectAlphas(effects(image, whole), bounds, {{0, 0, 255, 255}, {39, 0, 255, 255}, {20, 20, 255, 255}},
                 "a feathered mask of the whole layer keeps it whole");

    LayerFX rounded = half;
    rounded.maskShape = model::MaskShape::roundedRectangle;
    rounded.maskCornerRadius = 6;
    // A radius of 6 clears the corner pixel (10, 10), while the middles of the top edge (20, 10)
    // and the left edge (10, 20) stay opaque.
    expectAlphas(effects(image, rounded), bounds, {{10, 10, 0, 0}, {20, 10, 255, 255}, {10, 20, 255, 255}},
                 "a rounded rectangle cuts its corners");
}

TEST(LayerEffectsChain, AnEllipseMaskStaysCentredOnItsLayer)
{
    // The layer lies away from the origin, wider than tall.
    const ImageGraph image = solidPicture(60, 30).transformed(AffineTransform::translation(100, 50));
    LayerFX fx = neutral();
    fx.isMaskEnabled = true;
    fx.maskShape = model::MaskShape::ellipse;
    // The render bounds match the layer's placement, so buffer pixel (30, 15) is the layer's
    // centre, whatever offset the layer has.
    const ImageRect bounds = ImageRect::make(100, 50, 60, 30);
    const auto rendered = renderOnCpu(effects(image, fx), bounds);
    ASSERT_TRUE(rendered);
    EXPECT_GE(pixelAt(*rendered, 30, 15)[3], 240);  // the layer's centre
    EXPECT_EQ(pixelAt(*rendered, 0, 0)[3], 0);
    EXPECT_EQ(pixelAt(*rendered, 59, 29)[3], 0);
    // Symmetric about the layer's centre, and as wide as the layer.
    EXPECT_EQ(pixelAt(*rendered, 10, 15), pixelAt(*rendered, 49, 14));
    // A circle 30 pixels across would end at column 15; some alpha at column 10 shows the ellipse
    // is stretched to the layer's 60 pixel width.
    EXPECT_GT(pixelAt(*rendered, 10, 15)[3], 0);
    // Alpha rises from row 1 to row 8 down the centre column, so the ellipse's edge fades toward
    // the top of the layer.
    EXPECT_LT(pixelAt(*rendered, 30, 1)[3], pixelAt(*rendered, 30, 8)[3]);
}

}  // namespace
}  // namespace tv::compositor
