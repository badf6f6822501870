// The GL evaluator on a real OpenGL device: every kind of node and filter,
// and pictures made of many, come out as the CPU evaluator makes them
// (within the rounding of half-float intermediates), into BGRA8 and
// half-float targets, at any place in the target; and every render calls
// its completion exactly once, with none when the GPU work failed. Needs a
// display with OpenGL 3.3 core (scripts/test-env.sh); skipped otherwise.

#include "compositor/CpuImageEvaluator.h"
#include "compositor/GpuImageEvaluator.h"
#include "compositor/ImageGraph.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/TextureCache.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuDevice.h"

#include "GpuTestEvaluator.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <numbers>

namespace tv::compositor {
namespace {

using namespace test::pictures;
using media::PixelFormat;
using test::gpu::CompletionProbe;

// Levels of 255 the GL and CPU pictures may differ by: the GL passes keep
// their intermediates in half floats (11 significant bits).
constexpr double kGpuImageEvaluatorTolerance = 2.0;

// Declares `name` as the shared GL evaluator and skips the test when none could be made. Because
// it is a macro, the GTEST_SKIP returns from the test body that uses it, not from a helper.
#define TV_REQUIRE_EVALUATOR(name)                                         \
    const std::shared_ptr<GpuImageEvaluator> name = test::gpu::sharedEvaluator(); \
    if (!name)                                                             \
        GTEST_SKIP() << "no GPU device (run under scripts/test-env.sh)";

// Renders `image` over `bounds` into a new buffer of the bounds' size, placed at the target's
// corner by the value-initialised origin, and waits on the probe. The result is the probe's
// picture, which is null when the render failed. A completion that never comes is a test failure
// and also gives null. The probe goes by std::ref so that the evaluator calls this probe and not a
// copy.
std::shared_ptr<media::PixelBuffer> renderOnGpu(GpuImageEvaluator& evaluator, const ImageGraph& image,
                                                const ImageRect& bounds, PixelFormat format)
{
    auto target = media::PixelBuffer::create(static_cast<int>(bounds.width()), static_cast<int>(bounds.height()), format);
    CompletionProbe probe;
    evaluator.render(image, bounds, target, {}, std::ref(probe));
    if (!probe.waitForCall()) {
        ADD_FAILURE() << "the GL render never completed";
        return nullptr;
    }
    return probe.picture();
}

// The shared test card as a source node, at its own size and in the given format.
ImageGraph card(int width, int height, PixelFormat format = PixelFormat::bgra8)
{
    return ImageGraph::fromPixelBuffer(testCard(width, height, format));
}

// A green-screen cube: clear where green stands out, premultiplied.
QByteArray greenKeyCube(int n)
{
    QByteArray bytes;
    // Red changes fastest, then green, then blue. Each entry is four floats (RGBA), n^3 entries in
    // all.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // n must be at least 2, or the step divides by zero.
                const float step = 1.0f / static_cast<float>(n - 1);
                // How far green exceeds the larger of red and blue. Alpha is 1 at a dominance of
                // 0.1 or less and 0 at 0.3 or more, linear in between. With n=16, pure green
                // (g=15, r=b=0) has dominance 1 and turns clear, while any grey has dominance 0
                // and stays opaque.
                const float dominance = g * step - std::max(r, b) * step;
                const float alpha = std::clamp(1.0f - (dominance - 0.1f) / 0.2f, 0.0f, 1.0f);
                // Green is cut to the larger of red and blue, which takes green spill out of kept
                // colours. Every channel is multiplied by alpha, since the cube's output is
                // premultiplied.
                const std::array<float, 4> entry{r * step * alpha, std::min(g, std::max(r, b)) * step * alpha,
                                                 b * step * alpha, alpha};
                // The floats' bytes go in host byte order.
                bytes.append(reinterpret_cast<const char*>(entry.data()), sizeof(entry));
            }
    return bytes;
}

// One picture to compare. The name is used for test names and printing, the maker is called afresh
// in each test, and bounds give the rectangle rendered on both evaluators.
struct GoldenCase {
    const char* name;
    std::function<ImageGraph()> make;
    ImageRect bounds;
};

// Lets gtest print a failing case by its name instead of dumping its bytes.
void PrintTo(const GoldenCase& c, std::ostream* out)
{
    *out << c.name;
}

// Each golden case is paired with a target pixel format, so every picture is checked into BGRA8
// and into half float.
class GpuImageEvaluatorGolden : public testing::TestWithParam<std::tuple<GoldenCase, PixelFormat>> {};

TEST_P(GpuImageEvaluatorGolden, MatchesTheCpuEvaluator)
{
    TV_REQUIRE_EVALUATOR(evaluator);
    const auto& [golden, format] = GetParam();
    const ImageGraph image = golden.make();
    // The CPU evaluator's picture is the reference. Both renders use the same graph and bounds.
    const auto expected = renderOnCpu(image, golden.bounds, format);
    const auto rendered = renderOnGpu(*evaluator, image, golden.bounds, format);
    ASSERT_TRUE(expected);
    ASSERT_TRUE(rendered) << "the GL render failed";
    // The largest channel difference, in levels of 255, must stay within the half-float rounding
    // allowance.
    EXPECT_LE(largestDifference(*rendered, *expected), kGpuImageEvaluatorTolerance);
}

// The card's own rectangle, used as the bounds of most cases.
const ImageRect kCardBounds = ImageRect::make(0, 0, 40, 30);

ImageGraph layer()
{
    // The card scaled to 20x15 and moved to (5,4), so it covers only part of the 40x30 card it is
    // blended over and leaves a border of the lower picture on every side.
    return card(40, 30).transformed(AffineTransform::scale(0.5, 0.5).then(AffineTransform::translation(5, 4)));
}

// A card over a colour, both cut to `area`, dissolved into a card of the
// whole frame, over black: the program mixer's pass with one input short of
// the frame.
ImageGraph shortByOnePixel(const ImageRect& area)
{
    const ImageGraph tint = ImageGraph::constantColor({0.1, 0.6, 0.3, 1});
    const ImageGraph black = ImageGraph::constantColor({0, 0, 0, 1});
    // Inside `area` the card sits over the tint. In the one-pixel strip outside it, only the
    // inverted card, dissolved at 0.4, and then black reach the pixels.
    return card(40, 30)
        .cropped(area)
        .composited(tint.cropped(area))
        .dissolve(card(40, 30).colorInvert(), 0.4)
        .composited(black.cropped(kCardBounds));
}

// See the golden cases named dimPictures.
ImageGraph dimPicturesDissolved(float time)
{
    const ImageRect frame = ImageRect::make(0, 0, 40, 30);
    // Builds a 40x30 BGRA8 picture. Alphas cycle through kLevels along x, and each colour channel
    // cycles along y, four levels apart per channel. `seed` shifts both, so the edge levels meet
    // one another in neighbouring pixels.
    const auto dim = [](int seed) {
        static constexpr std::uint8_t kLevels[] = {0, 1, 2, 3, 127, 128, 253, 254, 255};
        constexpr int kCount = static_cast<int>(sizeof kLevels);
        auto buffer = media::PixelBuffer::create(40, 30, PixelFormat::bgra8);
        for (int y = 0; y < 30; ++y) {
            std::uint8_t* row = buffer->row(y);
            for (int x = 0; x < 40; ++x) {
                // With seed 5, x=0 takes kLevels[5], which is 128.
                const std::uint8_t alpha = kLevels[(x + seed) % kCount];
                for (int c = 0; c < 3; ++c)
                    row[4 * x + c] = std::min(alpha, kLevels[(y + c * 4 + seed) % kCount]);
                row[4 * x + 3] = alpha;
            }
        }
        buffer->markModified();
        return ImageGraph::fromPixelBuffer(std::move(buffer));
    };
    const ImageGraph white = ImageGraph::constantColor({1, 1, 1, 1}).cropped(frame);
    const ImageGraph black = ImageGraph::constantColor({0, 0, 0, 1}).cropped(frame);
    return dim(0).composited(white).dissolve(dim(5).composited(black), time).composited(black);
}

ImageGraph layersOverADrawnCanvas()
{
    const ImageRect canvas = ImageRect::make(0, 0, 40, 30);
    const ImageGraph black = ImageGraph::constantColor({0, 0, 0, 1}).cropped(canvas);
    // The base layer is the card at 80% over opaque black, filling the 40x30 canvas.
    ImageGraph drawn = card(40, 30).multipliedBy(0.8).composited(black);
    const auto small = [](int seed) { return ImageGraph::fromPixelBuffer(testCard(12 + seed, 9 + seed)); };
    // The 12x9 card at (33,4) reaches x=45, past the canvas's right edge. The crop after the
    // screen blend drops that overhang.
    drawn = small(0).transformed(AffineTransform::translation(33, 4)).screenBlend(drawn).cropped(canvas);
    // The 13x10 card is moved so that (6,5) sits at the origin, turned about it, then placed at
    // (8,27). Either way it is turned, its lower corner lands below y=30, so it crosses the bottom
    // edge.
    drawn = small(1)
                .transformed(AffineTransform::translation(-6, -5).then(AffineTransform::rotation(0.5)).then(
                    AffineTransform::translation(8, 27)))
                .multiplyBlend(drawn)
                .cropped(canvas);
    // The 14x11 card is clamped to its extent before the blur, so the blur reads its edge colours
    // rather than clear beyond them. It is cut back to its own rectangle, then moved to (-4,10),
    // past the left edge.
    drawn = small(2).clampedToExtent().gaussianBlur(1.7).cropped(ImageRect::make(0, 0, 14, 11)).transformed(
        AffineTransform::translation(-4, 10)).overlayBlend(drawn);
    // A move by a quarter and half pixel, then a motion blur. The layer falls between pixels and
    // crosses the top edge.
    drawn = small(3).transformed(AffineTransform::translation(18.5, -2.25)).motionBlur(3, 0.4).composited(drawn);
    // A half-float card added at (30,20). Only its top-left 10x10 falls on the 40x30 canvas.
    drawn = card(40, 30, PixelFormat::rgba16f).transformed(AffineTransform::translation(30, 20)).additionCompositing(drawn);
    // No crop follows this source-over. The 13x10 card at (14,9) reaches only (27,19), inside the
    // canvas.
    return small(1).transformed(AffineTransform::translation(14, 9)).composited(drawn);
}

// The graphs are built anew for each test run. Several bounds reach past the picture (constant,
// blur, motion blur, sourceInLargerBounds), so edges and the clear around them are compared as
// well.
const GoldenCase kGoldenCases[] = {
    {"source", [] { return card(40, 30); }, kCardBounds},
    {"halfFloatSource", [] { return card(40, 30, PixelFormat::rgba16f); }, kCardBounds},
    // The picture does not fill the bounds: written through a copy pass.
    {"sourceInLargerBounds", [] { return card(40, 30); }, ImageRect::make(-5, -3, 50, 40)},
    {"constant", [] { return ImageGraph::constantColor({0.2, 0.5, 0.9, 0.7}); }, ImageRect::make(-9, 4, 16, 8)},
    {"crop", [] { return card(40, 30).cropped(ImageRect::make(3.5, 2, 20, 17.2)); }, kCardBounds},
    {"fractionalTranslation",
     [] { return card(40, 30).transformed(AffineTransform::translation(2.25, -1.6)); }, kCardBounds},
    {"rotationAndScale",
     [] {
         // Turns and scales about the card's centre (20,15): moved to the origin, turned, scaled,
         // then moved back.
         return card(40, 30).transformed(AffineTransform::translation(-20, -15)
                                             .then(AffineTransform::rotation(0.6))
                                             .then(AffineTransform::scale(1.3, 0.8))
                                             .then(AffineTransform::translation(20, 15)));
     },
     kCardBounds},
    {"perspective",
     [] {
         return card(40, 30).perspectiveTransformed(*PerspectiveTransform::mapping(
             ImageRect::make(0, 0, 40, 30), {6, 28}, {37, 24}, {40, 2}, {0, 0}));
     },
     kCardBounds},
    {"clampedBlurCroppedBack",
     [] { return card(40, 30).clampedToExtent().gaussianBlur(2.3).cropped(ImageRect::make(0, 0, 40, 30)); },
     kCardBounds},
    {"clampOfAShiftedCard",
     [] {
         // A half- and quarter-pixel shift comes before the clamp, so the clamped edge is a
         // resampled one. The crop reaches 4 and 3 pixels past the card on every side so the
         // stretched edges are compared.
         return card(40, 30)
             .transformed(AffineTransform::translation(0.5, 0.25))
             .clampedToExtent()
             .cropped(ImageRect::make(-4, -3, 48, 36));
     },
     ImageRect::make(-4, -3, 48, 36)},
    {"blurGrowsBeyondTheCard", [] { return card(40, 30).gaussianBlur(1.5); }, ImageRect::make(-6, -6, 52, 42)},
    {"motionBlur", [] { return card(40, 30).motionBlur(4.5, 0.7); }, ImageRect::make(-6, -6, 52, 42)},
    {"sourceOver", [] { return layer().composited(card(40, 30)); }, kCardBounds},
    {"dissolve", [] { return layer().dissolve(card(40, 30), 0.35); }, kCardBounds},
    {"addition", [] { return layer().additionCompositing(card(40, 30)); }, kCardBounds},
    {"screen", [] { return layer().screenBlend(card(40, 30)); }, kCardBounds},
    {"multiply", [] { return layer().multiplyBlend(card(40, 30)); }, kCardBounds},
    {"overlay", [] { return layer().overlayBlend(card(40, 30)); }, kCardBounds},
    {"colourControls", [] { return card(40, 30).colorControls(0.1, 1.3, 0.4); }, kCardBounds},
    {"colourMatrix",
     [] { return card(40, 30).colorMatrix({{{0.5, 0.2, 0, 0}, {0, 0.8, 0.1, 0}, {0.3, 0, 0.6, 0}, {0, 0, 0, 0.9}}}, {0.05, 0, 0, 0}); },
     kCardBounds},
    {"hue", [] { return card(40, 30).hueAdjust(1.2); }, kCardBounds},
    {"temperature", [] { return card(40, 30).temperatureAndTint({6500, 0}, {8300, 20}); }, kCardBounds},
    {"vignette", [] { return card(40, 30).vignette(0.8, 25); }, kCardBounds},
    {"colourInvert", [] { return card(40, 30).colorInvert(); }, kCardBounds},
    {"radialGradient",
     [] { return ImageGraph::radialGradient({12.5, 20}, 3, 14, {1, 0.5, 0, 1}, {0, 0, 1, 0.3}); }, kCardBounds},
    {"roundedRectangle",
     [] { return ImageGraph::roundedRectangle(ImageRect::make(4.5, 3, 30, 21.5), 6, {0.2, 0.9, 0.4, 0.8}); },
     kCardBounds},
    {"ellipseMask",
     [] {
         // A gradient from white at (20,15) to clear at radius 15, squashed vertically to 0.6
         // about the centre. This makes a mask 30 wide and 18 tall, cut to the card.
         const ImageGraph ellipse =
             ImageGraph::radialGradient({20, 15}, 0, 15, {1, 1, 1, 1}, {0, 0, 0, 0})
                 .transformed(AffineTransform::translation(-20, -15)
                                  .then(AffineTransform::scale(1, 0.6))
                                  .then(AffineTransform::translation(20, 15)))
                 .cropped(ImageRect::make(0, 0, 40, 30));
         // The card is blended with a clear background through the ellipse mask.
         return card(40, 30).blendWithMask(ImageGraph::constantColor({0, 0, 0, 0}).cropped(ImageRect::make(0, 0, 40, 30)),
                                           ellipse);
     },
     kCardBounds},
    {"featheredInvertedMask",
     [] {
         const ImageRect extent = ImageRect::make(0, 0, 40, 30);
         // A white 20x15 box centred on the 40x30 extent, over clear. It is clamped and blurred by
         // 3 to feather its edge, then cut back to the extent.
         const ImageGraph mask = ImageGraph::constantColor({1, 1, 1, 1})
                                     .cropped(ImageRect::make(10, 7.5, 20, 15))
                                     .composited(ImageGraph::constantColor({0, 0, 0, 0}).cropped(extent))
                                     .clampedToExtent()
                                     .gaussianBlur(3)
                                     .cropped(extent);
         return card(40, 30).blendWithMask(ImageGraph(), mask, ImageGraph::MaskMode::inverted).cropped(extent);
     },
     kCardBounds},
    {"colourCube", [] { return card(40, 30).colorCube(16, greenKeyCube(16)); }, kCardBounds},
    {"composition",
     [] {
         // A 64x48 black frame, larger than the card, so that the layers moved to (20,15) and
         // centred at (40,20) still fall on it.
         const ImageGraph black = ImageGraph::constantColor({0, 0, 0, 1}).cropped(ImageRect::make(0, 0, 64, 48));
         // A coarser 8-step key than the 16-step one in the colourCube case.
         const ImageGraph keyed = card(40, 30).colorCube(8, greenKeyCube(8));
         // A half-float card turned about its own centre, recentred at (40,20), and dimmed to 70%.
         const ImageGraph rotated = card(40, 30, PixelFormat::rgba16f)
                                        .transformed(AffineTransform::translation(-20, -15)
                                                         .then(AffineTransform::rotation(-0.4))
                                                         .then(AffineTransform::translation(40, 20)))
                                        .multipliedBy(0.7);
         const ImageGraph blurred =
             card(40, 30).clampedToExtent().gaussianBlur(2).cropped(ImageRect::make(0, 0, 40, 30)).transformed(
                 AffineTransform::translation(20, 15));
         // The layers stack from the inside out. The keyed card goes over black, the blurred card
         // is screened over that, and the rotated card is overlaid on top. Everything is cut to
         // the frame.
         return rotated.overlayBlend(blurred.screenBlend(keyed.composited(black)))
             .cropped(ImageRect::make(0, 0, 64, 48));
     },
     ImageRect::make(0, 0, 64, 48)},
    // What the program mixer draws: two pictures (one with alpha) fitted
    // over black, dissolved, over black again.
    {"programDissolve",
     [] {
         const ImageRect frame = ImageRect::make(0, 0, 40, 30);
         const ImageGraph black = ImageGraph::constantColor({0, 0, 0, 1});
         const ImageGraph from = card(40, 30).composited(black.cropped(frame));
         // The half-size layer is dimmed to 60%, so it carries alpha. Scaling by 2 gives a 40x30
         // rectangle at (10,8) that hangs past the frame; the uncovered part of the frame shows
         // black.
         const ImageGraph to = layer().multipliedBy(0.6).transformed(AffineTransform::scale(2, 2)).composited(
             black.cropped(frame));
         return from.dissolve(to, 0.4).composited(black.cropped(frame));
     },
     kCardBounds},
    // 8-bit pictures whose alphas and colours run through the lowest and
    // highest levels (clear, 1/255, 254/255, opaque), over white and over
    // black, dissolved, over black again: the sums stay clear of the values
    // half floats hold coarsely, and so does the dissolve unless its time
    // gives one side less than 1/16.
    {"dimPicturesOverWhiteAndBlack", [] { return dimPicturesDissolved(0.3f); }, kCardBounds},
    {"dimPicturesDissolvedBySixteenths", [] { return dimPicturesDissolved(1.0f / 16.0f); }, kCardBounds},
    {"dimPicturesAtTheEndOfADissolve", [] { return dimPicturesDissolved(0.999f); }, kCardBounds},
    // Pictures over colours that cover part of them, and colours over
    // colours, read through crops.
    {"partlyCoveringColours",
     [] {
         const ImageGraph tint = ImageGraph::constantColor({0.3, 0.2, 0.1, 0.6});
         // The dimmed layer (20x15 at (5,4)) goes over a tint at (8,-2), 25x20, which covers only
         // part of it.
         const ImageGraph shifted = layer().multipliedBy(0.5).composited(tint.cropped(ImageRect::make(8, -2, 25, 20)));
         // That result is cut to a window that crosses both, then laid over a tinted 12-pixel
         // strip, which itself lies over a near-opaque colour filling the card's bounds.
         return shifted.cropped(ImageRect::make(2, 3, 30, 22))
             .composited(tint.cropped(ImageRect::make(0, 0, 12, 30)).composited(
                 ImageGraph::constantColor({0.1, 0.4, 0.7, 0.9}).cropped(kCardBounds)));
     },
     kCardBounds},
    // Values half floats hold only coarsely (below 2^-14), not at all
    // (above 65504) or exactly halfway between two of theirs, rounded
    // through crops and source-overs.
    {"valuesAtTheEdgesOfHalfFloats",
     [] {
         // Green is scaled by 0.00003, plus 0.00001, which always lands below 2^-14 (about
         // 6.1e-5). Red is scaled by 0.0004, which lands below it only for levels under about 39
         // of 255. Blue grows to as much as 3000.
         const ImageGraph tiny = card(40, 30).colorMatrix(
             {{{0.0004f, 0, 0, 0}, {0, 0.00003f, 0, 0}, {0, 0, 3000.0f, 0}, {0, 0, 0, 0.5f}}}, {0, 0.00001f, 0.0f, 0});
         // 0.5 + 1/4096 sits exactly halfway between two half floats, which lie 1/2048 apart near
         // 0.5. The final matrix scales blue by 0.001, bringing values of up to 3000 back to at
         // most 3.
         return tiny.cropped(ImageRect::make(1, 1, 38, 28))
             .composited(ImageGraph::constantColor({0.000123f, 0.5f + 1.0f / 4096.0f, 0.25f, 0.5f})
                             .cropped(kCardBounds))
             .colorMatrix({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.001f, 0}, {0, 0, 0, 1}}}, {0, 0, 0, 0});
     },
     kCardBounds},
    // Small layers blended over a drawn canvas (each drawn over its own
    // pixels only), some past the canvas's edges, some moved by whole
    // pixels; the last one is the picture itself.
    {"layersOverADrawnCanvas", [] { return layersOverADrawnCanvas(); }, kCardBounds},
    {"layersOverADrawnCanvasInAWindow", [] { return layersOverADrawnCanvas(); }, ImageRect::make(3, 2, 30, 21)},
    {"blurOverAColour",
     [] {
         // The blur spreads past the card. The colour under it is cut to the same 2-pixel margin
         // as the bounds.
         return card(40, 30).gaussianBlur(1.5).composited(
             ImageGraph::constantColor({0.2, 0.3, 0.4, 1}).cropped(ImageRect::make(-2, -2, 44, 34)));
     },
     ImageRect::make(-2, -2, 44, 34)},
    // A pass leaves out the tests that hold over all it draws: here the
    // picture over a colour falls one pixel short of the pass on one side,
    // and its last column or row must stay clear.
    {"dissolveOfAPictureOnePixelShortOnTheLeft", [] { return shortByOnePixel(ImageRect::make(1, 0, 39, 30)); },
     kCardBounds},
    {"dissolveOfAPictureOnePixelShortAtTheBottom", [] { return shortByOnePixel(ImageRect::make(0, 1, 40, 29)); },
     kCardBounds},
    {"dissolveOfAPictureOnePixelShortOnTheRight", [] { return shortByOnePixel(ImageRect::make(0, 0, 39, 30)); },
     kCardBounds},
    {"dissolveOfAPictureOnePixelShortAtTheTop", [] { return shortByOnePixel(ImageRect::make(0, 0, 40, 29)); },
     kCardBounds},
};

// Each case runs once per target format. The lambda names each run after the case plus IntoBGRA or
// IntoHalfFloat, as in sourceIntoHalfFloat.
INSTANTIATE_TEST_SUITE_P(Pictures, GpuImageEvaluatorGolden,
                         testing::Combine(testing::ValuesIn(kGoldenCases),
                                          testing::Values(PixelFormat::bgra8, PixelFormat::rgba16f)),
                         [](const testing::TestParamInfo<std::tuple<GoldenCase, PixelFormat>>& info) {
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) == PixelFormat::bgra8 ? "IntoBGRA" : "IntoHalfFloat");
                         });

// Steps folded into their readers' passes (crops, colours, pictures over
// colours) give exactly the bytes of a pass per step, half-float rounding
// included.
TEST_P(GpuImageEvaluatorGolden, FoldedStepsGiveThePixelsOfAPassEach)
{
    TV_REQUIRE_EVALUATOR(folding);
    // A second evaluator on the shared frame bus, with folding turned off, gives the reference of
    // one pass per step.
    const std::shared_ptr<GpuImageEvaluator> passPerStep = GpuImageEvaluator::create(media::FrameBus::shared());
    ASSERT_TRUE(passPerStep);
    passPerStep->setStepFolding(false);
    // When the shared evaluator does not fold, both evaluators run the same passes and there is
    // nothing to compare.
    if (!folding->foldsSteps())
        GTEST_SKIP() << "steps are folded on software rasterisers only";
    const auto& [golden, format] = GetParam();
    const ImageGraph image = golden.make();
    const auto expected = renderOnGpu(*passPerStep, image, golden.bounds, format);
    const auto rendered = renderOnGpu(*folding, image, golden.bounds, format);
    ASSERT_TRUE(expected && rendered);
    // The sizes are checked first so that memcmp stays within both buffers. Any differing byte
    // fails, and the message reports the largest difference.
    ASSERT_EQ(expected->sizeInBytes(), rendered->sizeInBytes());
    EXPECT_EQ(std::memcmp(expected->data(), rendered->data(), expected->sizeInBytes()), 0)
        << "largest difference " << largestDifference(*rendered, *expected);
}

TEST(GpuImageEvaluator, KeepsTheRowsOfAnAsymmetricPicture)
{
    TV_REQUIRE_EVALUATOR(evaluator);
    const Rows rows{{kRed, kGreen, kBlue}, {kWhite, kClear, kBlack}};
    // Turning the hue by a full circle must leave every colour as it was. The picture differs
    // between its rows and between its columns, so a flipped or reordered render shows at once,
    // and clear and black must also stay apart.
    const auto rendered =
        renderOnGpu(*evaluator, ImageGraph::fromPixelBuffer(picture(rows)).hueAdjust(2 * std::numbers::pi),
                    ImageRect::make(0, 0, 3, 2), PixelFormat::bgra8);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(pixels(*rendered), rows);
}

TEST(GpuImageEvaluator, WritesOnlyItsRectangleOfTheTarget)
{
    TV_REQUIRE_EVALUATOR(evaluator);
    auto target = picture({{kGreen, kGreen, kGreen, kGreen}, {kGreen, kGreen, kGreen, kGreen},
                           {kGreen, kGreen, kGreen, kGreen}});
    const ImageGraph image = ImageGraph::fromPixelBuffer(picture({{kRed, kBlue}, {kWhite, kClear}})).colorInvert();
    CompletionProbe probe;
    // The bounds start at the picture's column 1 (blue over clear) and run one column past its
    // 2-pixel width. They are written at (2,1) in the target.
    evaluator->render(image, ImageRect::make(1, 0, 2, 2), target, {2, 1}, std::ref(probe));
    ASSERT_TRUE(probe.waitForCall());
    // The completion hands back the caller's own buffer, not a copy.
    ASSERT_EQ(probe.picture(), target);
    const Pixel yellow{255, 255, 0, 255};
    // Inverted blue is yellow, inverted clear stays clear, and the column past the picture is
    // clear. Everything outside the 2x2 window at (2,1) keeps its green.
    EXPECT_EQ(pixels(*target), (Rows{{kGreen, kGreen, kGreen, kGreen},
                                     {kGreen, kGreen, yellow, kClear},
                                     {kGreen, kGreen, kClear, kClear}}));
}

// The last layer over a drawn canvas is drawn over its own pixels straight
// into the target: at the target's place, not at the buffer's corner.
TEST(GpuImageEvaluator, LayersOverADrawnCanvasLandAtTheirPlaceInTheTarget)
{
    TV_REQUIRE_EVALUATOR(evaluator);
    const ImageGraph image = layersOverADrawnCanvas();
    const ImageRect bounds = ImageRect::make(3, 2, 30, 21);
    // The picture rendered alone into its own buffer is the reference for the window.
    const auto alone = renderOnGpu(*evaluator, image, bounds, PixelFormat::bgra8);
    ASSERT_TRUE(alone);
    auto target = picture(Rows(30, std::vector<Pixel>(40, kGreen)));
    CompletionProbe probe;
    // The 30x21 bounds are placed at (6,5) in a 40x30 green target.
    evaluator->render(image, bounds, target, {6, 5}, std::ref(probe));
    ASSERT_TRUE(probe.waitForCall());
    ASSERT_EQ(probe.picture(), target);
    const Rows written = pixels(*target);
    const Rows expected = pixels(*alone);
    for (std::size_t y = 0; y < written.size(); ++y)
        for (std::size_t x = 0; x < written[y].size(); ++x) {
            // The window spans x 6..35 and y 5..25. Pixel (x,y) inside it must equal pixel (x-6,
            // y-5) of the render made alone.
            const bool inside = x >= 6 && x < 36 && y >= 5 && y < 26;
            EXPECT_EQ(written[y][x], inside ? expected[y - 5][x - 6] : kGreen) << x << ", " << y;
        }
}

TEST(GpuImageEvaluator, CompletesOnceWithThePicture)
{
    TV_REQUIRE_EVALUATOR(evaluator);
    auto target = media::PixelBuffer::create(8, 8, PixelFormat::bgra8);
    CompletionProbe probe;
    evaluator->render(ImageGraph::constantColor({1, 0, 0, 1}), ImageRect::make(0, 0, 8, 8), target, {},
                      std::ref(probe));
    ASSERT_TRUE(probe.waitForCall());
    // Whatever ran after the render has run once this returns.
    test::gpu::drain(*test::gpu::sharedDevice());
    EXPECT_EQ(probe.calls(), 1);
    EXPECT_EQ(probe.picture(), target);
    // The constant red must fill the target out to its far corner (7,7).
    EXPECT_EQ(pixelAt(*target, 7, 7), kRed);
}

TEST(GpuImageEvaluator, ReturnsBeforeTheGpuHasRun)
{
    TV_REQUIRE_EVALUATOR(evaluator);
    const std::shared_ptr<platform::GpuDevice> device = test::gpu::sharedDevice();
    // The GPU thread waits in a job of its own until the render has returned.
    std::promise<void> release;
    // A job on its own command buffer, committed before the render, holds the GPU thread until
    // release is set. Until then the render's GPU work cannot finish.
    auto blocker = device->makeCommandQueue()->makeCommandBuffer();
    blocker->encode(QStringLiteral("hold the GPU thread"), [waited = release.get_future().share()](platform::GpuContext&) {
        waited.wait();
        return model::Result<void>();
    });
    blocker->commit();
    auto target = media::PixelBuffer::create(4, 4, PixelFormat::bgra8);
    CompletionProbe probe;
    evaluator->render(ImageGraph::constantColor({0, 0, 1, 1}), ImageRect::make(0, 0, 4, 4), target, {},
                      std::ref(probe));
    // render has returned while the GPU thread is still held, so its completion cannot have run
    // yet.
    EXPECT_EQ(probe.calls(), 0);
    // Releasing the blocker lets the render run. Had render waited for the GPU, the test would
    // never reach this line.
    release.set_value();
    ASSERT_TRUE(probe.waitForCall());
    EXPECT_EQ(probe.picture(), target);
}

TEST(GpuImageEvaluator, RefusalsCompleteOnceWithNone)
{
    TV_REQUIRE_EVALUATOR(evaluator);
    auto target = media::PixelBuffer::create(4, 4, PixelFormat::bgra8);
    // A graph that reads the target itself, for the case where a source and the target are the
    // same buffer.
    const ImageGraph reading = ImageGraph::fromPixelBuffer(target).colorInvert();
    const struct {
        const char* what;
        ImageGraph image;
        ImageRect bounds;
        std::shared_ptr<media::PixelBuffer> target;
    } refused[] = {
        {"no target", ImageGraph::constantColor({1, 0, 0, 1}), ImageRect::make(0, 0, 4, 4), nullptr},
        {"bounds larger than the target", ImageGraph::constantColor({1, 0, 0, 1}), ImageRect::make(0, 0, 5, 4), target},
        {"fractional bounds", ImageGraph::constantColor({1, 0, 0, 1}), ImageRect::make(0, 0, 3.5, 4), target},
        {"the target is a source", reading, ImageRect::make(0, 0, 4, 4), target},
        {"a step too large",
         ImageGraph::constantColor({1, 0, 0, 1}).transformed(AffineTransform::scale(1e-4, 1e-4)),
         ImageRect::make(0, 0, 4, 4), target},
    };
    for (const auto& c : refused) {
        CompletionProbe probe;
        evaluator->render(c.image, c.bounds, c.target, {}, std::ref(probe));
        // Refused before anything was committed: answered on this thread.
        EXPECT_EQ(probe.calls(), 1) << c.what;
        // Every refusal completes exactly once, with no picture.
        EXPECT_EQ(probe.picture(), nullptr) << c.what;
    }
}

// A job list that fails hands on no buffer: here the device has shut down,
// so the command buffer completes with an error without running.
TEST(GpuImageEvaluator, AFailedJobListCompletesOnceWithNone)
{
    // The test builds its own device, so that shutting it down leaves the shared one alone, but it
    // still skips where no GPU device can be made.
    if (!test::gpu::sharedDevice())
        GTEST_SKIP() << "no GPU device (run under scripts/test-env.sh)";
    model::Result<std::shared_ptr<platform::GpuDevice>> made = platform::GpuDevice::create();
    ASSERT_TRUE(made) << made.error().toStdString();
    const std::shared_ptr<platform::GpuDevice> device = *made;
    test::gpu::pauseLeakChecksOnGpuThread(*device);
    // The evaluator gets its own queue and texture cache, both on the new device.
    GpuImageEvaluator evaluator(device->makeCommandQueue(), std::make_shared<media::TextureCache>(device));
    device->shutdown();
    auto target = media::PixelBuffer::create(4, 4, PixelFormat::bgra8);
    CompletionProbe probe;
    evaluator.render(ImageGraph::constantColor({1, 0, 0, 1}), ImageRect::make(0, 0, 4, 4), target, {},
                     std::ref(probe));
    // The completion still comes after the shutdown, and the test waits for it.
    ASSERT_TRUE(probe.waitForCall());
    EXPECT_EQ(probe.calls(), 1);
    EXPECT_EQ(probe.picture(), nullptr);
}

// A shared job list: the render's job runs only if the jobs before it
// succeeded, and the caller reads the outcome from the command buffer.
TEST(GpuImageEvaluator, AnEarlierFailedJobStopsAnEncodedRender)
{
    TV_REQUIRE_EVALUATOR(evaluator);
    const std::shared_ptr<platform::GpuDevice> device = test::gpu::sharedDevice();
    auto target = picture({{kGreen, kGreen}});
    // The target's generation before the render. If it is unchanged afterwards, the render never
    // wrote to the target.
    const std::uint64_t generation = target->generation();
    auto commands = device->makeCommandQueue()->makeCommandBuffer();
    // A job that fails ahead of the render's job in the same command buffer.
    commands->encode(QStringLiteral("warp"), [](platform::GpuContext&) -> model::Result<void> {
        return model::fail(QStringLiteral("no mesh"));
    });
    // encode only adds the render's job to the caller's buffer and reports whether it could.
    // Committing and waiting are left to the caller.
    ASSERT_TRUE(evaluator->encode(*commands, ImageGraph::constantColor({1, 0, 0, 1}), ImageRect::make(0, 0, 2, 1),
                                  target));
    commands->commit();
    commands->waitUntilCompleted();
    // The failure shows in the command buffer as a whole.
    EXPECT_FALSE(commands->succeeded());
    EXPECT_EQ(target->generation(), generation);
    // The green pixels are left untouched.
    EXPECT_EQ(pixels(*target), (Rows{{kGreen, kGreen}}));
}

}  // namespace
}  // namespace tv::compositor
