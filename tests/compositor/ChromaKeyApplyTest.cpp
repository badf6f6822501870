// The chroma key applied to pictures: off leaves the picture's graph alone,
// on keys through the cached cube (shared, not copied), trilinear on the
// straight colour times the source alpha, and settings beyond the key's
// limits key like their clamped values.

#include "compositor/ChromaKeyFilter.h"
#include "compositor/ImageGraph.h"
#include "model/LayerFX.h"

#include "TestPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

namespace tv::compositor {
namespace {

using namespace test::pictures;
using model::ChromaKeyColor;
using model::LayerFX;

LayerFX keyed(ChromaKeyColor colour = ChromaKeyColor::green())
{
    LayerFX fx;
    fx.isChromaKeyEnabled = true;
    fx.chromaKeyColor = colour;
    return fx;
}

const graph::ColorCube* cubeNodeOf(const ImageGraph& image)
{
    return std::get_if<graph::ColorCube>(&image.node().operation);
}

TEST(ChromaKeyApply, OffReturnsThePictureAndBuildsNothing)
{
    ChromaKeyFilter filter(2);
    const ImageGraph image = ImageGraph::fromPixelBuffer(row({kGreen, kRed}));
    LayerFX fx = keyed();
    fx.isChromaKeyEnabled = false;
    const ImageGraph result = filter.apply(image, fx);
    EXPECT_EQ(result.root(), image.root());
}

TEST(ChromaKeyApply, KeysThroughTheCachedCubeWithoutCopyingIt)
{
    ChromaKeyFilter filter(2);
    const ImageGraph image = ImageGraph::fromPixelBuffer(row({kGreen, kRed}));
    const LayerFX fx = keyed();
    const ImageGraph result = filter.apply(image, fx);
    const graph::ColorCube* node = cubeNodeOf(result);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->dimension, ChromaKeyFilter::kCubeDimension);
    const ChromaKeyFilter::CubeData cube =
        filter.cubeData(fx.chromaKeyColor, fx.chromaTolerance, fx.chromaSoftness, fx.spillSuppression);
    // The same bytes: a frame keys without a 4 MiB copy, and the GL
    // evaluator finds the cube's texture by them.
    EXPECT_EQ(node->entries.constData(), cube->bytes.constData());
    EXPECT_EQ(cubeNodeOf(filter.apply(image, fx))->entries.constData(), cube->bytes.constData());
}

TEST(ChromaKeyApply, KeyedPixels)
{
    // Green key, tolerance 0.28, softness 0.12, spill 0.5 (the defaults).
    struct Case {
        const char* what;
        Pixel given;
        Pixel expected;
    };
    const Case cases[] = {
        {"pure green is keyed out", kGreen, kClear},
        {"pure red is kept", kRed, kRed},
        {"half-transparent red keeps its alpha (cube entry times source alpha)", {128, 0, 0, 128}, {128, 0, 0, 128}},
        // (0.2, 0.25, 0.2): dom 0.05 stays opaque, spill 0.5 takes green to
        // 0.225; off the cube's grid, so trilinear between entries.
        {"spill is pulled out between grid points", {51, 64, 51, 255}, {51, 57, 51, 255}},
    };
    ChromaKeyFilter filter(2);
    for (const Case& c : cases) {
        const ImageGraph image = ImageGraph::fromPixelBuffer(row({c.given}));
        const auto out = renderOnCpu(filter.apply(image, keyed()), ImageRect::make(0, 0, 1, 1));
        ASSERT_TRUE(out) << c.what;
        const Pixel got = pixelAt(*out, 0, 0);
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], c.expected[k], 1) << c.what << " channel " << k;
    }
}

// A half-transparent pixel keys as its straight colour does, at half the
// alpha: (0.1, 0.2, 0.1) premultiplied would sit below the threshold and
// stay opaque.
TEST(ChromaKeyApply, LooksUpTheStraightColourTimesTheSourceAlpha)
{
    ChromaKeyFilter filter(2);
    const auto render = [&](Pixel pixel) {
        const ImageGraph image = ImageGraph::fromPixelBuffer(row({pixel}));
        const auto out = renderOnCpu(filter.apply(image, keyed()), ImageRect::make(0, 0, 1, 1));
        return out ? pixelAt(*out, 0, 0) : Pixel{-1, -1, -1, -1};
    };
    const Pixel opaque = render({52, 102, 52, 255});
    const Pixel half = render({26, 51, 26, 128});
    // Half way up the ramp (dom 0.2 of 0.14...0.26).
    EXPECT_GT(opaque[3], 100);
    EXPECT_LT(opaque[3], 160);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(half[k], opaque[k] / 2.0, 2) << "channel " << k;
}

TEST(ChromaKeyApply, SettingsBeyondTheKeyKeyLikeTheirClampedValues)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    ChromaKeyFilter filter(4);
    const ImageGraph image = ImageGraph::fromPixelBuffer(row({kGreen}));
    const LayerFX defaults;

    LayerFX notFinite = keyed();
    notFinite.chromaTolerance = kNaN;
    notFinite.chromaSoftness = std::numeric_limits<double>::infinity();
    const ImageGraph keyedImage = filter.apply(image, notFinite);
    const graph::ColorCube* node = cubeNodeOf(keyedImage);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->entries.constData(),
              filter.cubeData(notFinite.chromaKeyColor, defaults.chromaTolerance, defaults.chromaSoftness,
                              notFinite.spillSuppression)
                  ->bytes.constData());

    // A custom key with a tolerance beyond any distance keys everything.
    LayerFX huge = keyed(ChromaKeyColor::custom(0.5, 0.5, 0.5));
    huge.chromaTolerance = 1e300;
    const auto out = renderOnCpu(filter.apply(image, huge), ImageRect::make(0, 0, 1, 1));
    ASSERT_TRUE(out);
    EXPECT_EQ(pixelAt(*out, 0, 0), kClear);
}

}  // namespace
}  // namespace tv::compositor
