// The program mixer on the CPU: transitions from either side, the single
// source rules, gravity, blackout and fade to black, test patterns,
// overlays, colour controls and opacity, output size and format, the
// completion called exactly once, and the pool table's LRU eviction.

#include "compositor/Compositor.h"
#include "compositor/ImageGraph.h"
#include "compositor/ImageOpacity.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"

#include "GpuTestEvaluator.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tv::compositor {
namespace {

using namespace test::pictures;
using media::PixelBuffer;
using media::PixelFormat;
using test::gpu::CompletionProbe;

// The output size most cases ask for. A smaller request still comes out at 320 x 240 (see
// OutputSizeHasAFloorAndACap), so probes run from x 0 to 319 and from y 0 to 239.
constexpr int kW = 320;
constexpr int kH = 240;

// A picture of one colour, `height` rows of `width` pixels. It is in BGRA unless a half-float case
// passes rgba16f.
std::shared_ptr<PixelBuffer> solidCompositor(int width, int height, Pixel pixel, PixelFormat format = PixelFormat::bgra8)
{
    return picture(Rows(static_cast<std::size_t>(height), std::vector<Pixel>(static_cast<std::size_t>(width), pixel)),
                   format);
}

// Inputs with only the target size set. Every other field keeps its default, so each case changes
// just the fields it tests.
Compositor::Inputs baseInputs()
{
    Compositor::Inputs inputs;
    inputs.targetW = kW;
    inputs.targetH = kH;
    return inputs;
}

// The CPU mixer's picture; none (and a failure) unless the completion ran
// exactly once before compose() returned.
std::shared_ptr<PixelBuffer> composed(Compositor& mixer, const Compositor::Inputs& inputs)
{
    CompletionProbe probe;
    // std::ref makes compose() call this probe itself rather than a copy, so calls() and picture()
    // below report what the completion received.
    mixer.compose(inputs, std::ref(probe));
    // This checks that the CPU mixer has called the completion by the time compose() returns.
    // EXPECT rather than ASSERT still hands back the picture, so the caller's own check names the
    // case.
    EXPECT_EQ(probe.calls(), 1);
    return probe.picture();
}

Compositor& cpuMixer()
{
    // One mixer for every test here that uses it, built on first use. Pools made for one case stay
    // in its table for later ones, so the pool tests build their own mixer instead.
    static Compositor mixer;
    return mixer;
}

// Each of the four channels may differ by `tolerance` levels. This absorbs the rounding of
// fractions such as 0.75 x 255 = 191.25 or 0.5 x 255 = 127.5.
bool near(const Pixel& actual, const Pixel& expected, int tolerance = 1)
{
    for (std::size_t k = 0; k < 4; ++k)
        if (std::abs(actual[k] - expected[k]) > tolerance)
            return false;
    return true;
}

// Prints the four channels in index order for failure messages.
std::string text(const Pixel& pixel)
{
    return "(" + std::to_string(pixel[0]) + ", " + std::to_string(pixel[1]) + ", " + std::to_string(pixel[2]) + ", " +
           std::to_string(pixel[3]) + ")";
}

// A point of the output and the pixel expected there, to within near()'s one level.
struct CompositorProbe {
    int x;
    int y;  // buffer row, from the top
    Pixel expected;
};

// Every probe is checked with EXPECT, so a failing case reports all its wrong points, not just the
// first, each tagged with `what`.
void expectCompositorPixels(const PixelBuffer& buffer, const std::vector<CompositorProbe>& probes, const std::string& what)
{
    for (const CompositorProbe& p : probes) {
        const Pixel actual = pixelAt(buffer, p.x, p.y);
        EXPECT_TRUE(near(actual, p.expected)) << what << " at (" << p.x << ", " << p.y << "): " << text(actual)
                                              << " instead of " << text(p.expected);
    }
}

TEST(Compositor, TransitionsMixFromTheStartingSide)
{
    const auto red = solidCompositor(kW, kH, kRed);
    const auto blue = solidCompositor(kW, kH, kBlue);
    // Red is A and blue is B, both filling the frame. A dissolve weights each picture by its own
    // opacity, whichever side starts: 0.75 and 0.25 give 191.25 red and 63.75 blue. Let p be the
    // opacity of the picture coming in (B's from A, A's from B). A dip shows the starting picture
    // at 1 - 2p over black or white up to p = 0.5, then the other at 2p - 1. At p = 0.25, red is
    // at half, 128. A wipe puts the incoming picture in the left p x 320 columns, here 80.
    const struct {
        const char* what;
        const char* style;
        ActiveBuffer from;
        double opacityA;
        double opacityB;
        std::vector<CompositorProbe> probes;
    } cases[] = {
        {"cut before it", "cut", ActiveBuffer::a, 1, 0, {{10, 120, kRed}, {310, 120, kRed}}},
        {"cut after it", "cut", ActiveBuffer::a, 0, 1, {{10, 120, kBlue}}},
        {"dissolve at 0.25", "dissolve", ActiveBuffer::a, 0.75, 0.25, {{10, 120, {191, 0, 64, 255}}}},
        {"dissolve at 0.5", "dissolve", ActiveBuffer::a, 0.5, 0.5, {{160, 10, {128, 0, 128, 255}}}},
        {"dissolve at 0.25 from B", "dissolve", ActiveBuffer::b, 0.25, 0.75, {{10, 120, {64, 0, 191, 255}}}},
        {"dissolve at 0.8 from B", "fade", ActiveBuffer::b, 0.8, 0.2, {{10, 120, {204, 0, 51, 255}}}},
        {"an unknown style dissolves", "sparkle", ActiveBuffer::a, 0.75, 0.25, {{10, 120, {191, 0, 64, 255}}}},
        {"dip to black at 0.25", "dipBlack", ActiveBuffer::a, 0.75, 0.25, {{10, 120, {128, 0, 0, 255}}}},
        {"dip to black at 0.5", "fadeBlack", ActiveBuffer::a, 0.5, 0.5, {{10, 120, kBlack}}},
        {"dip to black at 0.75", "dipBlack", ActiveBuffer::a, 0.25, 0.75, {{10, 120, {0, 0, 128, 255}}}},
        {"dip to white at 0.25", "dipWhite", ActiveBuffer::a, 0.75, 0.25, {{10, 120, {255, 128, 128, 255}}}},
        {"dip to white at 0.5", "fadeWhite", ActiveBuffer::a, 0.5, 0.5, {{10, 120, kWhite}}},
        {"dip to white at 0.75 from B", "dipWhite", ActiveBuffer::b, 0.75, 0.25, {{10, 120, {255, 128, 128, 255}}}},
        {"wipe from A at 0.25",
         "wipe",
         ActiveBuffer::a,
         0.75,
         0.25,
         {{0, 0, kBlue}, {79, 239, kBlue}, {80, 0, kRed}, {319, 239, kRed}}},
        {"wipe from B at 0.25",
         "wipe",
         ActiveBuffer::b,
         0.25,
         0.75,
         {{0, 0, kRed}, {79, 239, kRed}, {80, 0, kBlue}, {319, 239, kBlue}}},
        {"wipe done", "wipe", ActiveBuffer::a, 0, 1, {{319, 120, kBlue}}},
        {"a sum below 1 dims the mix over black", "dissolve", ActiveBuffer::a, 0.3, 0.2, {{10, 120, {77, 0, 51, 255}}}},
        {"both opacities 0: A at full opacity", "dissolve", ActiveBuffer::b, 0, 0, {{10, 120, kRed}}},
    };
    // Each case starts from fresh inputs; transitionSrc names the side the transition starts from.
    for (const auto& c : cases) {
        Compositor::Inputs inputs = baseInputs();
        inputs.bufferA = red;
        inputs.bufferB = blue;
        inputs.opacityA = c.opacityA;
        inputs.opacityB = c.opacityB;
        // The expected pixels show "sparkle" mixed as a dissolve. They also show "fade",
        // "fadeBlack" and "fadeWhite" acting like "dissolve", "dipBlack" and "dipWhite".
        inputs.transitionStyle = QString::fromLatin1(c.style);
        inputs.transitionSrc = c.from;
        const auto out = composed(cpuMixer(), inputs);
        ASSERT_TRUE(out) << c.what;
        expectCompositorPixels(*out, c.probes, c.what);
    }
}

TEST(Compositor, SingleSourceRulesPickThePictureAndItsOpacity)
{
    const auto red = solidCompositor(8, 6, kRed);
    const auto blue = solidCompositor(8, 6, kBlue);
    const auto green = solidCompositor(8, 6, kGreen);
    // A 4 x 2 picture, red on the left and blue on the right. Fitted into 4:3 it becomes 320 x
    // 160, on rows 40 to 200. So rows 10 and 230 lie in the black bars, and a mirrored picture
    // would swap the probes at x 60 and 260.
    const ImageGraph redBlue = ImageGraph::fromPixelBuffer(picture({{kRed, kRed, kBlue, kBlue}, {kRed, kRed, kBlue, kBlue}}));
    // The opacity used depends on which buffers are present. A alone uses opacityA and goes black
    // when only opacityB is set. B alone goes black under opacityA. The source takes opacityB when
    // it is non-zero, else opacityA: 0.6 gives 153 and 0.4 gives 102. With both at 0, the picture
    // shows in full.
    const struct {
        const char* what;
        std::shared_ptr<PixelBuffer> a;
        std::shared_ptr<PixelBuffer> b;
        std::shared_ptr<PixelBuffer> source;
        double opacityA;
        double opacityB;
        // Set in one case only; there A, B and the source are all absent.
        std::optional<ImageGraph> fallback;
        std::vector<CompositorProbe> probes;
    } cases[] = {
        {"A at half opacity", red, nullptr, nullptr, 0.5, 0, {}, {{160, 120, {128, 0, 0, 255}}}},
        {"A while B is on air but absent", red, nullptr, nullptr, 0, 0.5, {}, {{160, 120, kBlack}}},
        {"A with no opacity anywhere", red, nullptr, nullptr, 0, 0, {}, {{160, 120, kRed}}},
        {"B with A's opacity on air", nullptr, blue, nullptr, 0.4, 0, {}, {{160, 120, kBlack}}},
        {"B alone", nullptr, blue, nullptr, 0, 0, {}, {{160, 120, kBlue}}},
        {"the source at B's opacity", nullptr, nullptr, green, 0.2, 0.6, {}, {{160, 120, {0, 153, 0, 255}}}},
        {"the source at A's opacity", nullptr, nullptr, green, 0.4, 0, {}, {{160, 120, {0, 102, 0, 255}}}},
        {"the source in full", nullptr, nullptr, green, 0, 0, {}, {{160, 120, kGreen}}},
        {"the fallback fitted",
         nullptr,
         nullptr,
         nullptr,
         1,
         1,
         redBlue,
         {{60, 120, kRed}, {260, 120, kBlue}, {160, 10, kBlack}, {160, 230, kBlack}}},
        {"nothing: black", nullptr, nullptr, nullptr, 1, 1, {}, {{160, 120, kBlack}}},
    };
    for (const auto& c : cases) {
        Compositor::Inputs inputs = baseInputs();
        inputs.bufferA = c.a;
        inputs.bufferB = c.b;
        inputs.sourceBuffer = c.source;
        inputs.opacityA = c.opacityA;
        inputs.opacityB = c.opacityB;
        inputs.fallbackImage = c.fallback;
        const auto out = composed(cpuMixer(), inputs);
        ASSERT_TRUE(out) << c.what;
        expectCompositorPixels(*out, c.probes, c.what);
    }
}

TEST(Compositor, GravityFitsThePictureIntoTheOutput)
{
    // 64 x 36 (16:9) into 320 x 240 (4:3): the top twelve buffer rows are
    // green, below them eight white columns on the left, then red, and
    // blue in the right half, so a picture upside down or mirrored shows.
    // Probes keep clear of colour edges, which bilinear scaling blends.
    Rows rows(36, std::vector<Pixel>(64, kRed));
    // Fit scales 64 x 36 by 5 to 320 x 180. The twelve green rows land on output rows 30 to 90 and
    // the eight white columns on x 0 to 40. Fill scales by 240 / 36 = 6.67 to 426.7 wide, pushing
    // 53.3 columns off each side, which is the whole white band.
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < 64; ++x)
            rows[y][x] = y < 12 ? kGreen : x < 8 ? kWhite : x < 32 ? kRed : kBlue;
    const auto wide = picture(rows);
    const struct {
        const char* gravity;
        double customX;
        double customY;
        std::vector<CompositorProbe> probes;
    } cases[] = {
        // 320 x 180 between rows 30 and 210.
        {"fit", 1, 1,
         {{160, 10, kBlack}, {160, 60, kGreen}, {20, 150, kWhite}, {100, 150, kRed}, {260, 150, kBlue},
          {160, 235, kBlack}}},
        {"anything else", 1, 1, {{160, 10, kBlack}, {20, 150, kWhite}, {160, 235, kBlack}}},
        // 426.7 x 240: no bars, the white columns are cut off.
        {"fill", 1, 1, {{160, 20, kGreen}, {20, 160, kRed}, {260, 160, kBlue}}},
        {"FILL", 1, 1, {{160, 20, kGreen}, {20, 160, kRed}}},
        {"Stretch", 1, 1, {{160, 20, kGreen}, {20, 160, kWhite}, {100, 160, kRed}, {260, 160, kBlue}}},
        // 160 x 90 centred: x 80 to 240, rows 75 to 165.
        {"custom", 0.5, 0.5, {{60, 130, kBlack}, {90, 130, kWhite}, {200, 130, kBlue}, {260, 130, kBlack}, {160, 70, kBlack}}},
        // 640 x 90: wider than the output, its sides cut.
        {"custom", 2, 0.5, {{20, 130, kRed}, {200, 130, kBlue}, {160, 70, kBlack}}},
    };
    for (const auto& c : cases) {
        Compositor::Inputs inputs = baseInputs();
        inputs.bufferA = wide;
        inputs.opacityA = 1;
        // Gravity names match whatever their case ("FILL", "Stretch"), and an unknown name gives
        // the fit picture.
        inputs.gravity = QString::fromLatin1(c.gravity);
        // Custom scales multiply the fitted 320 x 180 size. 0.5 gives 160 x 90, and 2 by 0.5 gives
        // 640 x 90, both centred.
        inputs.customScaleX = c.customX;
        inputs.customScaleY = c.customY;
        const auto out = composed(cpuMixer(), inputs);
        ASSERT_TRUE(out) << c.gravity;
        expectCompositorPixels(*out, c.probes, std::string("gravity ") + c.gravity);
    }
}

TEST(Compositor, GravityLeavesAPictureWithoutAreaAlone)
{
    // An empty graph has no extent and an infinite constant colour has no finite one, so no scale
    // can be worked out. gravityScale hands back the graph's own root, adding no node.
    const ImageGraph empty;
    EXPECT_EQ(Compositor::gravityScale(empty, kW, kH, QStringLiteral("fit"), 1, 1).root(), empty.root());
    const ImageGraph infinite = ImageGraph::constantColor({1, 0, 0, 1});
    EXPECT_EQ(Compositor::gravityScale(infinite, kW, kH, QStringLiteral("fill"), 1, 1).root(), infinite.root());
}

TEST(Compositor, BlackoutAndFadeToBlackShowBlackOverEverything)
{
    // White over the whole frame. Had the overlay been drawn over the black, every probe would
    // read white.
    const ImageGraph overlay = ImageGraph::constantColor({1, 1, 1, 1}).cropped(ImageRect::make(0, 0, kW, kH));
    const struct {
        const char* what;
        bool blackout;
        bool ftb;
        bool pattern;
    } cases[] = {
        {"blackout", true, false, false},
        {"fade to black", false, true, false},
        {"blackout in pattern mode", true, false, true},
        {"fade to black in pattern mode without a pattern", false, true, true},
    };
    for (const auto& c : cases) {
        Compositor::Inputs inputs = baseInputs();
        inputs.bufferA = solidCompositor(4, 4, kRed);
        inputs.opacityA = 1;
        inputs.blackout = c.blackout;
        inputs.ftb = c.ftb;
        // In TestPatterns, pattern mode with no pattern fails the pass. Under blackout or fade to
        // black, a black picture still comes back.
        inputs.showPattern = c.pattern;
        inputs.textOverlayImage = overlay;
        const auto out = composed(cpuMixer(), inputs);
        ASSERT_TRUE(out) << c.what;
        expectCompositorPixels(*out, {{0, 0, kBlack}, {160, 120, kBlack}, {319, 239, kBlack}}, c.what);
    }
}

TEST(Compositor, TextOverlayIsDrawnOverTheFrame)
{
    Compositor::Inputs inputs = baseInputs();
    inputs.bufferA = solidCompositor(kW, kH, kRed);
    inputs.opacityA = 1;
    // The lowest ten rows of the plane (y up) are the buffer's last ten.
    inputs.textOverlayImage = ImageGraph::constantColor({1, 1, 1, 1}).cropped(ImageRect::make(0, 0, kW, 10));
    const auto out = composed(cpuMixer(), inputs);
    ASSERT_TRUE(out);
    // Row 235 lies in the bottom ten buffer rows (230 to 239) under the overlay. Row 225 and the
    // top row keep A's red.
    expectCompositorPixels(*out, {{5, 235, kWhite}, {5, 225, kRed}, {5, 0, kRed}}, "overlay");
}

TEST(Compositor, TestPatterns)
{
    const ImageGraph red = ImageGraph::constantColor({1, 0, 0, 1});
    const ImageGraph blue = ImageGraph::constantColor({0, 0, 1, 1});
    Compositor::Inputs inputs = baseInputs();
    inputs.bufferA = solidCompositor(4, 4, kGreen);
    inputs.opacityA = 1;
    // In pattern mode the pattern takes the place of the green buffer A.
    inputs.showPattern = true;
    {
        CompletionProbe probe;
        cpuMixer().compose(inputs, std::ref(probe));
        EXPECT_EQ(probe.calls(), 1) << "pattern mode without a pattern fails once";
        EXPECT_EQ(probe.picture(), nullptr);
    }
    inputs.currentPatternImage = blue;
    auto out = composed(cpuMixer(), inputs);
    ASSERT_TRUE(out);
    expectCompositorPixels(*out, {{160, 120, kBlue}}, "the current pattern");
    inputs.previousPatternImage = red;
    // A change between patterns mixes the previous one into the current one by the progress. At
    // 0.25 that gives 0.75 x 255 = 191 red and 64 blue.
    inputs.isRandomPatternTransition = true;
    inputs.randomTransitionProgress = 0.25;
    out = composed(cpuMixer(), inputs);
    ASSERT_TRUE(out);
    expectCompositorPixels(*out, {{160, 120, {191, 0, 64, 255}}}, "a change between patterns");
}

TEST(Compositor, ColorControlsActOnTheirOwnCue)
{
    const auto grey = solidCompositor(4, 4, {128, 128, 128, 255});
    // Grey 128 is 0.502. Brightness adds to each channel: +0.2 x 255 = +51 gives 179, and -76.5
    // gives 51.5, so 52. Contrast stretches about 0.5: (0.502 - 0.5) x 2 + 0.5 = 0.504, so 129.
    // Brightness comes before contrast: 0.602 becomes 0.704, so 180, where the other order would
    // give 154.
    const struct {
        const char* what;
        float brightness;
        float contrast;
        float saturation;
        Pixel expected;
    } cases[] = {
        {"neutral", 0, 1, 1, {128, 128, 128, 255}},
        {"brighter", 0.2f, 1, 1, {179, 179, 179, 255}},
        {"darker", -0.3f, 1, 1, {52, 52, 52, 255}},
        {"more contrast", 0, 2, 1, {129, 129, 129, 255}},
        {"brighter and more contrast", 0.1f, 2, 1, {180, 180, 180, 255}},
        {"grey keeps its colour without saturation", 0, 1, 0, {128, 128, 128, 255}},
    };
    for (const auto& c : cases) {
        Compositor::Inputs inputs = baseInputs();
        inputs.bufferA = grey;
        inputs.bufferB = solidCompositor(4, 4, kRed);
        inputs.opacityA = 1;
        inputs.transitionStyle = QStringLiteral("dissolve");
        inputs.itemABrightness = c.brightness;
        inputs.itemAContrast = c.contrast;
        inputs.itemASaturation = c.saturation;
        // B's settings must not reach A's picture.
        inputs.itemBBrightness = 0.5f;
        const auto out = composed(cpuMixer(), inputs);
        ASSERT_TRUE(out) << c.what;
        expectCompositorPixels(*out, {{160, 120, c.expected}}, c.what);
    }
    // Saturation 0 turns red into its Rec. 709 luma.
    Compositor::Inputs inputs = baseInputs();
    inputs.bufferB = solidCompositor(4, 4, kRed);
    // B alone at full opacity, so only B's controls act on the picture.
    inputs.opacityB = 1;
    inputs.itemBSaturation = 0;
    const auto out = composed(cpuMixer(), inputs);
    ASSERT_TRUE(out);
    expectCompositorPixels(*out, {{160, 120, {54, 54, 54, 255}}}, "red without saturation");
}

TEST(Compositor, NeutralColorControlsAddNoFilter)
{
    const ImageGraph image = ImageGraph::fromPixelBuffer(solidCompositor(2, 2, kRed));
    // Neutral settings (brightness 0, contrast 1, saturation 1) return the input's own root.
    // Saturation 0.999 already adds a node, so the neutral test is exact.
    EXPECT_EQ(Compositor::applyColorControls(image, 0, 1, 1).root(), image.root());
    EXPECT_NE(Compositor::applyColorControls(image, 0, 1, 0.999f).root(), image.root());
}

TEST(Compositor, ApplyOpacityScalesThePremultipliedChannels)
{
    // One opaque pixel and one half covered, so the scaling shows on alpha too.
    const ImageGraph image = ImageGraph::fromPixelBuffer(row({{200, 100, 50, 255}, {100, 50, 0, 128}}));
    // Opacity 1 and above, 0.999 and NaN return the input unchanged. 0.5 halves all four
    // premultiplied channels (255 becomes 127.5, taken as 128 within a level). 0 or below clears
    // the pixels.
    const struct {
        double opacity;
        std::optional<Rows> expected;  // none: the image itself
    } cases[] = {
        {1.0, std::nullopt},
        {0.999, std::nullopt},
        {2.0, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {0.5, Rows{{{100, 50, 25, 128}, {50, 25, 0, 64}}}},
        {0.0, Rows{{kClear, kClear}}},
        {-1.0, Rows{{kClear, kClear}}},
    };
    for (const auto& c : cases) {
        const ImageGraph result = applyOpacity(image, c.opacity);
        if (!c.expected) {
            EXPECT_EQ(result.root(), image.root()) << c.opacity;
            continue;
        }
        // Rendered over the picture's own 2 x 1 extent at the plane origin.
        const auto out = renderOnCpu(result, ImageRect::make(0, 0, 2, 1));
        ASSERT_TRUE(out);
        const Rows actual = pixels(*out);
        for (std::size_t x = 0; x < 2; ++x)
            EXPECT_TRUE(near(actual[0][x], (*c.expected)[0][x])) << c.opacity << " pixel " << x << ": "
                                                                  << text(actual[0][x]);
    }
}

TEST(Compositor, OutputSizeHasAFloorAndACap)
{
    // Width and height are 64-bit, so requests beyond int's range reach the mixer. Requests below
    // 320 x 240 (100 x 100, or a negative or zero side) come out at 320 x 240, and 640 x 360 is
    // kept. A side above PixelBuffer::kMaximumSide fails the pass, which still completes once.
    const struct {
        std::int64_t width;
        std::int64_t height;
        int expectedWidth;  // 0: the pass fails
        int expectedHeight;
    } cases[] = {
        {100, 100, 320, 240},
        {-5, 0, 320, 240},
        {640, 360, 640, 360},
        {std::int64_t{media::PixelBuffer::kMaximumSide} + 1, 240, 0, 0},
        {320, std::int64_t{1} << 40, 0, 0},
    };
    for (const auto& c : cases) {
        Compositor::Inputs inputs = baseInputs();
        inputs.targetW = c.width;
        inputs.targetH = c.height;
        CompletionProbe probe;
        cpuMixer().compose(inputs, std::ref(probe));
        EXPECT_EQ(probe.calls(), 1) << c.width << " x " << c.height;
        if (c.expectedWidth == 0) {
            EXPECT_EQ(probe.picture(), nullptr) << c.width << " x " << c.height;
            continue;
        }
        ASSERT_TRUE(probe.picture()) << c.width << " x " << c.height;
        EXPECT_EQ(probe.picture()->width(), c.expectedWidth);
        EXPECT_EQ(probe.picture()->height(), c.expectedHeight);
    }
}

TEST(Compositor, OutputIsHalfFloatAsSoonAsAnInputIs)
{
    const auto bgra = solidCompositor(4, 4, kRed);
    const auto half = solidCompositor(4, 4, kBlue, PixelFormat::rgba16f);
    // The output is half float as soon as A, B or the source is, even a source left unused because
    // A is present. With no input at all, the pass still returns a BGRA picture.
    const struct {
        const char* what;
        std::shared_ptr<PixelBuffer> a;
        std::shared_ptr<PixelBuffer> b;
        std::shared_ptr<PixelBuffer> source;
        PixelFormat expected;
    } cases[] = {
        {"all BGRA", bgra, bgra, bgra, PixelFormat::bgra8},
        {"B half-float", bgra, half, nullptr, PixelFormat::rgba16f},
        {"the unused source half-float", bgra, nullptr, half, PixelFormat::rgba16f},
        {"nothing", nullptr, nullptr, nullptr, PixelFormat::bgra8},
    };
    for (const auto& c : cases) {
        Compositor::Inputs inputs = baseInputs();
        inputs.bufferA = c.a;
        inputs.bufferB = c.b;
        inputs.sourceBuffer = c.source;
        inputs.opacityA = 1;
        const auto out = composed(cpuMixer(), inputs);
        ASSERT_TRUE(out) << c.what;
        EXPECT_EQ(out->format(), c.expected) << c.what;
    }
}

TEST(Compositor, PoolsAreSharedByKey)
{
    // A mixer of its own, so no other test's pools are in its table. Pools are keyed by width,
    // height and format. The same key returns the same pool, while swapped sides or another format
    // give a different one. A zero side, or one above kMaximumSide, gives none.
    Compositor mixer;
    const auto pool = mixer.pixelBufferPool(64, 32, PixelFormat::bgra8);
    ASSERT_TRUE(pool);
    EXPECT_EQ(mixer.pixelBufferPool(64, 32, PixelFormat::bgra8), pool);
    EXPECT_NE(mixer.pixelBufferPool(64, 32, PixelFormat::rgba16f), pool);
    EXPECT_NE(mixer.pixelBufferPool(32, 64, PixelFormat::bgra8), pool);
    EXPECT_EQ(mixer.pixelBufferPool(0, 32, PixelFormat::bgra8), nullptr);
    EXPECT_EQ(mixer.pixelBufferPool(media::PixelBuffer::kMaximumSide + std::int64_t{1}, 1, PixelFormat::bgra8), nullptr);
    // outputPixelBuffer hands out a buffer of the requested size and format.
    const auto buffer = mixer.outputPixelBuffer(64, 32, PixelFormat::rgba16f);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->width(), 64);
    EXPECT_EQ(buffer->format(), PixelFormat::rgba16f);
}

TEST(Compositor, TheSeventeenthPoolEvictsTheLeastRecentlyUsed)
{
    // Fills the table with one pool per width from 8 upward. The weak pointers show a pool as
    // freed once the mixer drops it, unless another strong reference holds it.
    Compositor mixer;
    std::vector<std::weak_ptr<media::PixelBufferPool>> pools;
    for (int k = 0; k < Compositor::kMaxPoolCapacity; ++k)
        pools.push_back(mixer.pixelBufferPool(8 + k, 8, PixelFormat::bgra8));
    // Pools 0 and 1 are used again (1 lends a buffer); pool 2 is the oldest.
    const auto first = mixer.pixelBufferPool(8, 8, PixelFormat::bgra8);
    // Asking for width 9 touches pool 1 and leaves one of its buffers on loan. The buffer is 9 x
    // 8, so row 7 is its last.
    std::shared_ptr<PixelBuffer> inUse = mixer.pixelBufferPool(9, 8, PixelFormat::bgra8)->acquire();
    ASSERT_TRUE(inUse);
    // `first` keeps pool 0 alive on its own, so its survival is checked by identity: getting the
    // same pool back means the table kept it.
    EXPECT_EQ(mixer.pixelBufferPool(8, 8, PixelFormat::bgra8), first);
    // A new key with a full table evicts the least recently touched pool, pool 2.
    const auto extra = mixer.pixelBufferPool(100, 8, PixelFormat::bgra8);
    ASSERT_TRUE(extra);
    EXPECT_TRUE(pools[2].expired()) << "the least recently used pool is dropped";
    EXPECT_FALSE(pools[1].expired());
    EXPECT_EQ(mixer.pixelBufferPool(8, 8, PixelFormat::bgra8), first);
    for (int k = 3; k < Compositor::kMaxPoolCapacity; ++k)
        EXPECT_FALSE(pools[static_cast<std::size_t>(k)].expired()) << k;
    // Asking for the dropped key makes a new pool, evicting the next oldest.
    EXPECT_TRUE(mixer.pixelBufferPool(10, 8, PixelFormat::bgra8));
    // Pool 3 had become the oldest untouched pool, so asking for width 10 again dropped it.
    EXPECT_TRUE(pools[3].expired());
    // A buffer lent by an evicted pool stays usable and is freed on return.
    for (int k = 0; k < Compositor::kMaxPoolCapacity; ++k)
        ASSERT_TRUE(mixer.pixelBufferPool(200 + k, 4, PixelFormat::bgra8));
    // The run of new keys has pushed out pool 1 too, although its buffer is still on loan. A lent
    // buffer therefore keeps its pool neither in the table nor alive.
    EXPECT_TRUE(pools[1].expired());
    // Writing and reading back the last row shows the buffer's memory is still its own after the
    // pool has gone.
    inUse->row(7)[0] = 42;
    EXPECT_EQ(inUse->row(7)[0], 42);
    inUse.reset();
}

}  // namespace
}  // namespace tv::compositor
