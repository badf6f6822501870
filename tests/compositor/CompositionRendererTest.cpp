// The composition renderer on the CPU: placement by scaling mode with the
// layer's y at the top of the picture (asymmetric pictures), a layer of no
// size, rotation, motion-blur thresholds, opacity, blend modes, the chroma
// key, the output format and size, layers without pictures, warps (the
// fallback, unusable counts, a warp renderer), the pools, and a completion
// called exactly once on every path.

#include "compositor/CompositionRenderer.h"
#include "compositor/ImageGraph.h"
#include "compositor/LayerWarpRenderer.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "model/CompositionTimeline.h"
#include "model/Layer.h"

#include "TestPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

namespace tv::compositor {
namespace {

using namespace test::pictures;
using media::PixelBuffer;
using media::PixelFormat;
using model::KeyframeProperty;
using model::Layer;
using model::LayerBlendMode;
using model::LayerScalingMode;

Layer makeCompositionRendererLayer(double x = 0, double y = 0, double width = 1, double height = 1)
{
    Layer layer;
    layer.id = QUuid::createUuid();
    layer.x = x;
    layer.y = y;
    layer.width = width;
    layer.height = height;
    layer.timelineIn = 0;
    layer.timelineOut = 100;
    layer.fx.isMotionBlurEnabled = false;
    return layer;
}

// All layers go on one track in the order given. BlendModes passes the top layer first, so
// stacking in these tests comes from zIndex and not from list position.
model::CompositionTimeline timelineCompositionRendererOf(std::vector<Layer> layers)
{
    model::CompositionTimeline timeline;
    model::CompositionTrack track;
    track.layers = std::move(layers);
    timeline.tracks.push_back(std::move(track));
    return timeline;
}

// Builds `height` rows of `width` pixels, all one colour. The format defaults to 8-bit BGRA;
// FormatSizeAndMissingPictures passes rgba16f.
std::shared_ptr<PixelBuffer> solidCompositionRenderer(int width, int height, Pixel colour, PixelFormat format = PixelFormat::bgra8)
{
    return picture(Rows(static_cast<std::size_t>(height), std::vector<Pixel>(static_cast<std::size_t>(width), colour)),
                   format);
}

// Records how often a completion ran and what it got.
struct Outcome {
    int calls = 0;
    std::shared_ptr<PixelBuffer> picture;
};

// The checks read the outcome as soon as render returns. The CPU path is therefore expected to
// have run the completion by then. A second call would show up as calls above 1.
Outcome renderOn(CompositionRenderer& renderer, const model::CompositionTimeline& timeline, std::int64_t width,
                 std::int64_t height, const CompositionRenderer::LayerPictures& pictures, double time = 1.0)
{
    Outcome outcome;
    renderer.render(timeline, width, height, pictures, time, [&outcome](std::shared_ptr<PixelBuffer> picture) {
        ++outcome.calls;
        outcome.picture = std::move(picture);
    });
    return outcome;
}

// One frame on the CPU; fails the test unless it completed once with a
// picture.
std::shared_ptr<PixelBuffer> frameOf(const std::vector<Layer>& layers, const CompositionRenderer::LayerPictures& pictures,
                                     std::int64_t width, std::int64_t height, double time = 1.0)
{
    CompositionRenderer renderer;
    const Outcome outcome = renderOn(renderer, timelineCompositionRendererOf(layers), width, height, pictures, time);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.picture);
    return outcome.picture;
}

// A pixel position to read and the colour expected there.
struct CompositionRendererProbe {
    int x, y;  // buffer column and row, top down
    Pixel expected;
};

// Each of the four channels may differ by `tolerance` steps out of 255. The default of 1 lets a
// half step round either way, as with 0.5 × 255 = 127.5 read as 128.
void expectCompositionRendererPixels(const std::shared_ptr<PixelBuffer>& buffer, const std::vector<CompositionRendererProbe>& probes, const char* what,
                  int tolerance = 1)
{
    ASSERT_TRUE(buffer) << what;
    for (const CompositionRendererProbe& p : probes) {
        const Pixel got = pixelAt(*buffer, p.x, p.y);
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], p.expected[k], tolerance)
                << what << " at " << p.x << ", " << p.y << " channel " << k;
    }
}

// 32 x 18 (16:9): the top half red, the bottom half blue, the left quarter
// green over both.
std::shared_ptr<PixelBuffer> wideCard()
{
    // Rows 0 to 8 are red, rows 9 to 17 blue, and columns 0 to 7 green, so green covers a quarter
    // of the 32 columns.
    Rows rows(18, std::vector<Pixel>(32, kRed));
    for (std::size_t y = 9; y < 18; ++y)
        rows[y] = std::vector<Pixel>(32, kBlue);
    for (auto& row : rows)
        for (std::size_t x = 0; x < 8; ++x)
            row[x] = kGreen;
    return picture(rows);
}

TEST(CompositionRenderer, ScalingModesOnAFourByThreeCanvas)
{
    struct Case {
        LayerScalingMode mode;
        std::vector<CompositionRendererProbe> probes;
    };
    const Case cases[] = {
        // Scale 1.25: 40 x 22.5 from row 3.75; the green quarter is columns 0...9.
        {LayerScalingMode::fit,
         {{20, 1, kBlack}, {20, 6, kRed}, {20, 24, kBlue}, {20, 28, kBlack}, {5, 10, kGreen}, {12, 10, kRed}}},
        // Scale 5/3: 53.3 x 30 from column -6.7, the sides cut. (Edge
        // pixels mix with the clear beyond the picture, so probes keep off
        // them.)
        {LayerScalingMode::fill,
         {{20, 2, kRed}, {20, 13, kRed}, {20, 16, kBlue}, {20, 27, kBlue}, {3, 10, kGreen}, {9, 10, kRed}}},
        // 1.25 across, 5/3 down.
        {LayerScalingMode::stretch,
         {{20, 2, kRed}, {20, 13, kRed}, {20, 16, kBlue}, {20, 27, kBlue}, {5, 10, kGreen}, {12, 10, kRed}}},
    };
    // A fresh layer for each mode, so only the scaling mode changes between cases.
    for (const Case& c : cases) {
        Layer layer = makeCompositionRendererLayer();
        layer.scalingMode = c.mode;
        expectCompositionRendererPixels(frameOf({layer}, {{layer.id, wideCard()}}, 40, 30), c.probes, qPrintable(toString(c.mode)));
    }
}

// On 40 × 30 the frame covers columns 20 to 39 and rows 0 to 14. Stretching 32 × 18 to 20 × 15
// makes green 8 × 20/32 = 5 columns wide (20 to 24). The red/blue edge falls at row 7.5, between
// probes 3 and 11.
TEST(CompositionRenderer, LayerFieldsRunFromTheTopLeft)
{
    // y 0, half the height: the top half of the picture; x 0.5: the right half.
    Layer layer = makeCompositionRendererLayer(0.5, 0, 0.5, 0.5);
    layer.scalingMode = LayerScalingMode::stretch;
    expectCompositionRendererPixels(frameOf({layer}, {{layer.id, wideCard()}}, 40, 30),
                 {{21, 0, kGreen}, {30, 3, kRed}, {30, 11, kBlue}, {30, 16, kBlack}, {10, 3, kBlack}},
                 "top-right quarter");
}

// A width of 0 at x 0.5 still draws exactly column 20 with the columns either side black. Height 1
// keeps the full height, so row 10 is inside.
TEST(CompositionRenderer, ALayerOfNoSizeStillCoversAPixel)
{
    Layer layer = makeCompositionRendererLayer(0.5, 0, 0, 1);
    layer.scalingMode = LayerScalingMode::stretch;
    expectCompositionRendererPixels(frameOf({layer}, {{layer.id, solidCompositionRenderer(4, 4, kRed)}}, 40, 30),
                 {{20, 10, kRed}, {19, 10, kBlack}, {21, 10, kBlack}}, "one column");
    // Zero, negative and NaN sizes all give the same one-pixel frame at the layer's position.
    for (double size : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
        layer.width = size;
        layer.height = size;
        const ImageRect frame = CompositionRenderer::layerFrame(layer, 1.0, 40, 30);
        // Origin 29 on a 30-high canvas is the last row counted up from the bottom. For layer y 0
        // that is the top row, so the rect's y counts from the bottom.
        EXPECT_EQ(frame, ImageRect::make(20, 29, 1, 1)) << size;
    }
}

// On 80 × 80 the layer covers 20 to 59 both ways. After a quarter turn clockwise the bottom-left
// blue lands top-left at (30, 30), red moves top-right and green bottom-right. (5, 5) lies outside
// the layer and stays black.
TEST(CompositionRenderer, RotationTurnsClockwiseAboutTheLayersCentre)
{
    // Quadrants: red top-left, green top-right, blue bottom-left, white
    // bottom-right.
    Rows rows(4, std::vector<Pixel>(4));
    for (std::size_t y = 0; y < 4; ++y)
        for (std::size_t x = 0; x < 4; ++x)
            rows[y][x] = y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite);
    Layer layer = makeCompositionRendererLayer(0.25, 0.25, 0.5, 0.5);
    layer.scalingMode = LayerScalingMode::stretch;
    layer.rotation = 90;
    expectCompositionRendererPixels(frameOf({layer}, {{layer.id, picture(rows)}}, 80, 80),
                 {{30, 30, kBlue}, {50, 30, kRed}, {50, 50, kGreen}, {30, 50, kWhite}, {5, 5, kBlack}},
                 "a quarter turn clockwise");
}

// Across the cases the radius is half the per-frame distance: 1 gives 0.5, 10 gives 5, 4 gives 2.
// 200 pixels gives 40 rather than 100, so large motion is held down. 0.75 pixel or less counts as
// still. Motion down the canvas reads as −π/2, so the plane's y runs up.
TEST(CompositionRenderer, MotionBlurThresholds)
{
    // Moving along x by `perFrame` canvas pixels per 1/60 s on a 600-wide canvas.
    struct Case {
        const char* what;
        double perFrameX, perFrameY;
        bool enabled;
        std::optional<double> radius;  // none: inactive
        double angle;
    };
    const Case cases[] = {
        {"1 pixel: radius 0.5", 1, 0, true, 0.5, 0},
        {"200 pixels: radius 40", 200, 0, true, 40, 0},
        {"0.5 pixels: still", 0.5, 0, true, std::nullopt, 0},
        {"0.75 pixels: still", 0.75, 0, true, std::nullopt, 0},
        {"motion blur off", 200, 0, false, std::nullopt, 0},
        {"10 pixels down the canvas: along -y of the plane", 0, 10, true, 5, -std::numbers::pi / 2},
        {"back to the left", -4, 0, true, 2, std::numbers::pi},
    };
    constexpr double kWidth = 600;
    constexpr double kHeight = 300;
    for (const Case& c : cases) {
        Layer layer = makeCompositionRendererLayer();
        layer.fx.isMotionBlurEnabled = c.enabled;
        // Two keyframes ramp the position from 0 at t 0 to perFrame × 600 / size at t 10. That is
        // perFrame × 60 / size canvas fractions per second. For 1 pixel on 600 wide, the end value
        // is 1, which is 60 pixels a second, or 1 per 1/60 s. The other axis gets a ramp too, with
        // 0 giving a flat one.
        const auto ramp = [&](KeyframeProperty property, double perFrame, double size) {
            model::Keyframe start;
            start.property = property;
            start.timeOffset = 0;
            start.value = 0;
            model::Keyframe end = start;
            end.timeOffset = 10;
            end.value = perFrame * 60 * 10 / size;
            layer.keyframes.push_back(start);
            layer.keyframes.push_back(end);
        };
        ramp(KeyframeProperty::positionX, c.perFrameX, kWidth);
        ramp(KeyframeProperty::positionY, c.perFrameY, kHeight);
        // Time 5 sits in the middle of the ramp, so both neighbours of the sampled instant lie on
        // the same slope.
        const LayerMotion motion = CompositionRenderer::layerMotion(layer, 5.0, kWidth, kHeight);
        EXPECT_EQ(motion.isActive, c.radius.has_value()) << c.what;
        if (c.radius) {
            EXPECT_NEAR(motion.radius, *c.radius, 1e-6) << c.what;
            // The direction, whichever way round the angle is written.
            EXPECT_NEAR(std::cos(motion.angle), std::cos(c.angle), 1e-9) << c.what;
            EXPECT_NEAR(std::sin(motion.angle), std::sin(c.angle), 1e-9) << c.what;
        }
    }
}

TEST(CompositionRenderer, OpacityScalesTheLayer)
{
    struct Case {
        double opacity;
        Pixel expected;  // a red layer over the black canvas
    };
    // 0.5 × 255 = 127.5 reads as 128. 0.9995 rounds to full red. Opacity above 1 acts as 1 and
    // below 0 as 0.
    const Case cases[] = {{0.5, {128, 0, 0, 255}}, {0.9995, kRed}, {0, kBlack}, {1.5, kRed}, {-1, kBlack}};
    for (const Case& c : cases) {
        Layer layer = makeCompositionRendererLayer();
        layer.opacity = c.opacity;
        expectCompositionRendererPixels(frameOf({layer}, {{layer.id, solidCompositionRenderer(4, 4, kRed)}}, 8, 8), {{4, 4, c.expected}},
                     qPrintable(QString::number(c.opacity)));
    }
    // Colour and alpha alike: half a red layer over nothing is half-alpha red.
    Layer layer = makeCompositionRendererLayer();
    layer.opacity = 0.5;
    // Multiply by white leaves every channel below unchanged. The expected pixel is therefore the
    // same 128 red as the 0.5 case above, with full alpha over the black canvas.
    Layer above = makeCompositionRendererLayer();
    above.zIndex = 1;
    above.blendMode = LayerBlendMode::multiply;
    expectCompositionRendererPixels(frameOf({layer, above}, {{layer.id, solidCompositionRenderer(4, 4, kRed)}, {above.id, solidCompositionRenderer(4, 4, kWhite)}}, 8, 8),
                 {{4, 4, {128, 0, 0, 255}}}, "multiplied by white keeps the half");
}

TEST(CompositionRenderer, BlendModes)
{
    const Pixel below{51, 204, 128, 255};
    const Pixel over{153, 102, 26, 255};
    // Works in the unit range, like the formulas, and rounds back to 8 bits with lround. Alpha is
    // expected to be 255 for every mode because both layers are opaque.
    const auto unit = [](int v) { return v / 255.0; };
    // `s` is the upper layer's channel and `b` the one below. Overlay branches on `b`: the green
    // 204 (0.8) and blue 128 (0.502, just over 0.5) take the screen-like branch, and only red 51
    // (0.2) takes 2sb.
    const auto channel = [&](LayerBlendMode mode, int s8, int b8) {
        const double s = unit(s8);
        const double b = unit(b8);
        switch (mode) {
        case LayerBlendMode::normal: return s;
        case LayerBlendMode::add: return std::min(s + b, 1.0);
        case LayerBlendMode::screen: return s + b - s * b;
        case LayerBlendMode::multiply: return s * b;
        case LayerBlendMode::overlay: return b <= 0.5 ? 2 * s * b : 1 - 2 * (1 - s) * (1 - b);
        }
        return 0.0;
    };
    // The list passed is top first, so the result checks that order comes from zIndex.
    for (LayerBlendMode mode : model::kAllLayerBlendModes) {
        Layer bottom = makeCompositionRendererLayer();
        Layer top = makeCompositionRendererLayer();
        top.zIndex = 1;
        top.blendMode = mode;
        Pixel expected{0, 0, 0, 255};
        for (std::size_t k = 0; k < 3; ++k)
            expected[k] = static_cast<int>(std::lround(channel(mode, over[k], below[k]) * 255));
        expectCompositionRendererPixels(frameOf({top, bottom}, {{bottom.id, solidCompositionRenderer(4, 4, below)}, {top.id, solidCompositionRenderer(4, 4, over)}}, 8, 8),
                     {{4, 4, expected}}, qPrintable(toString(mode)));
    }
    // Add adds colours, clamped, and the frame stays the canvas.
    Layer a = makeCompositionRendererLayer();
    // x 0.5 with width 1 covers canvas columns 4 to 11 on an 8-wide canvas, half outside. Column 2
    // shows `a` alone. Column 6 adds 200 + 100 = 300, clamped to 255, then 100 + 100 = 200 and 0 +
    // 50 = 50.
    Layer b = makeCompositionRendererLayer(0.5, 0, 1, 1);  // reaches beyond the canvas
    b.zIndex = 1;
    b.blendMode = LayerBlendMode::add;
    b.scalingMode = LayerScalingMode::stretch;
    const auto added = frameOf({a, b}, {{a.id, solidCompositionRenderer(4, 4, {200, 100, 0, 255})}, {b.id, solidCompositionRenderer(4, 4, {100, 100, 50, 255})}}, 8, 8);
    expectCompositionRendererPixels(added, {{2, 4, {200, 100, 0, 255}}, {6, 4, {255, 200, 50, 255}}}, "add");
    // The layer overhanging the right edge does not widen the output beyond the 8-column canvas.
    EXPECT_EQ(added->width(), 8);
}

TEST(CompositionRenderer, ChromaKeyedLayerShowsWhatIsBeneath)
{
    // Only isChromaKeyEnabled is set, yet the pure green of the lower rows is removed and the blue
    // layer below shows. The red upper rows stay.
    Layer background = makeCompositionRendererLayer();
    Layer keyed = makeCompositionRendererLayer();
    keyed.zIndex = 1;
    keyed.fx.isChromaKeyEnabled = true;
    Rows rows(8, std::vector<Pixel>(8, kGreen));
    for (std::size_t y = 0; y < 4; ++y)
        rows[y] = std::vector<Pixel>(8, kRed);
    expectCompositionRendererPixels(frameOf({background, keyed}, {{background.id, solidCompositionRenderer(8, 8, kBlue)}, {keyed.id, picture(rows)}}, 8, 8),
                 {{4, 1, kRed}, {4, 6, kBlue}}, "green keyed out over blue");
}

TEST(CompositionRenderer, FormatSizeAndMissingPictures)
{
    // `shown` fills columns 0 to 9 of 20 × 10. `missing` has no entry in the pictures map.
    // `inactive` starts at 50, so it is off at time 1.
    Layer shown = makeCompositionRendererLayer(0, 0, 0.5, 1);
    shown.scalingMode = LayerScalingMode::stretch;
    Layer missing = makeCompositionRendererLayer(0.5, 0, 0.5, 1);
    Layer inactive = makeCompositionRendererLayer();
    inactive.timelineIn = 50;

    // The missing layer's half stays black, and the output is bgra8 at exactly the canvas size.
    const auto plain = frameOf({shown, missing}, {{shown.id, solidCompositionRenderer(2, 2, kRed)}}, 20, 10);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->format(), PixelFormat::bgra8);
    EXPECT_EQ(plain->width(), 20);
    EXPECT_EQ(plain->height(), 10);
    expectCompositionRendererPixels(plain, {{2, 5, kRed}, {15, 5, kBlack}}, "a layer without a picture is not drawn");

    // A half-float picture of a layer that is not on still makes the output half float.
    const auto deep = frameOf({shown, inactive},
                              {{shown.id, solidCompositionRenderer(2, 2, kRed)}, {inactive.id, solidCompositionRenderer(2, 2, kBlue, PixelFormat::rgba16f)}},
                              20, 10);
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->format(), PixelFormat::rgba16f);
    expectCompositionRendererPixels(deep, {{2, 5, kRed}, {15, 5, kBlack}}, "half float");

    // With no layers and no pictures the frame is still delivered: a black bgra8 canvas, probed at
    // both corners.
    const auto empty = frameOf({}, {}, 20, 10);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->format(), PixelFormat::bgra8);
    expectCompositionRendererPixels(empty, {{0, 0, kBlack}, {19, 9, kBlack}}, "no layers: black");
}

// One renderer is reused across every case. Each unusable size must still complete exactly once,
// with a null picture.
TEST(CompositionRenderer, CompletesOnceWithNoneWhenNothingCanBeRendered)
{
    CompositionRenderer renderer;
    const Layer layer = makeCompositionRendererLayer();
    const CompositionRenderer::LayerPictures pictures{{layer.id, solidCompositionRenderer(2, 2, kRed)}};
    struct Case {
        const char* what;
        std::int64_t width, height;
    };
    const Case cases[] = {
        {"width 0", 0, 10},
        {"height 0", 10, 0},
        {"negative", -5, 10},
        {"wider than any buffer: no pool", std::int64_t{media::PixelBuffer::kMaximumSide} + 1, 10},
        {"beyond 32 bits", std::int64_t{1} << 40, 10},
    };
    for (const Case& c : cases) {
        const Outcome outcome = renderOn(renderer, timelineCompositionRendererOf({layer}), c.width, c.height, pictures);
        EXPECT_EQ(outcome.calls, 1) << c.what;
        EXPECT_EQ(outcome.picture, nullptr) << c.what;
    }
}

// A warp renderer that records its calls and answers with a fixed picture
// (or none), without a job list.
class RecordingWarp : public LayerWarpRenderer {
public:
    explicit RecordingWarp(std::optional<ImageGraph> answer) : answer_(std::move(answer)) {}

    std::optional<ImageGraph> render(const ImageGraph&, platform::GpuCommandBuffer* commands,
                                     TexturesInFlight& textures, platform::GpuPixelFormat,
                                     const model::ProjectionWarpMesh& mesh, const ImageRect& frame) override
    {
        ++renders;
        sawCommands = commands != nullptr;
        lastFrame = frame;
        lastColumns = mesh.columns;
        textures.push_back(solidCompositionRenderer(1, 1, kClear));
        return answer_;
    }
    void recycleTextures(TexturesInFlight textures) override
    {
        ++recycles;
        recycled += static_cast<int>(textures.size());
    }

    int renders = 0;
    int recycles = 0;
    int recycled = 0;
    // Starts true, so only a render given a null command buffer turns it false.
    bool sawCommands = true;
    ImageRect lastFrame;
    qint64 lastColumns = 0;

private:
    std::optional<ImageGraph> answer_;
};

// Puts the layer on the right half of the canvas, stretched. The mesh is built as 2 × 2 and then
// its counts are overwritten. Its control points therefore stay those of a 2 × 2 mesh, while
// columns and rows can be set to anything, including counts the renderer must refuse.
Layer warpedCompositionRendererLayer(qint64 columns, qint64 rows)
{
    Layer layer = makeCompositionRendererLayer(0.5, 0, 0.5, 1);
    layer.scalingMode = LayerScalingMode::stretch;
    model::ProjectionWarpMesh mesh(true, 2, 2);
    mesh.columns = columns;
    mesh.rows = rows;
    layer.warpMesh = mesh;
    return layer;
}

TEST(CompositionRenderer, WarpsThroughTheWarpRendererAndHandsItsBuffersBack)
{
    CompositionRenderer renderer;
    // The warp renderer's answer is a 4 × 2 blue picture wrapped as an ImageGraph.
    auto warp = std::make_shared<RecordingWarp>(ImageGraph::fromPixelBuffer(solidCompositionRenderer(4, 2, kBlue)));
    renderer.setLayerWarpRenderer(warp);
    const Layer layer = warpedCompositionRendererLayer(2, 2);
    // On 8 × 2 the layer's frame is columns 4 to 7. The answer is drawn as is: its blue covers
    // columns 0 to 3 from the canvas origin, and column 6 of the frame stays black.
    const Outcome outcome = renderOn(renderer, timelineCompositionRendererOf({layer}), 8, 2, {{layer.id, solidCompositionRenderer(2, 2, kRed)}});
    EXPECT_EQ(outcome.calls, 1);
    expectCompositionRendererPixels(outcome.picture, {{1, 0, kBlue}, {6, 0, kBlack}}, "the warp renderer's picture");
    EXPECT_EQ(warp->renders, 1);
    EXPECT_FALSE(warp->sawCommands);  // no GPU: no job list
    EXPECT_EQ(warp->lastFrame, ImageRect::make(4, 0, 4, 2));
    EXPECT_EQ(warp->recycles, 1);
    // The one texture render added comes back in one recycle call.
    EXPECT_EQ(warp->recycled, 1);

    // A pass that fails still hands the buffers back, once.
    const Outcome failed =
        renderOn(renderer, timelineCompositionRendererOf({layer}), std::int64_t{1} << 40, 2, {{layer.id, solidCompositionRenderer(2, 2, kRed)}});
    EXPECT_EQ(failed.calls, 1);
    EXPECT_EQ(failed.picture, nullptr);
    EXPECT_EQ(warp->recycles, 2);
}

TEST(CompositionRenderer, WarpsFallBackToThePerspectiveWarp)
{
    CompositionRenderer renderer;
    auto warp = std::make_shared<RecordingWarp>(std::nullopt);
    renderer.setLayerWarpRenderer(warp);
    // The mesh squeezes the layer into the left half of its frame.
    Layer layer = warpedCompositionRendererLayer(2, 2);
    layer.warpMesh->controlPoints = {{0, 0}, {0.5, 0}, {0, 1}, {0.5, 1}};
    // The answer is nullopt, so the CPU perspective warp draws the layer. Its frame is columns 8
    // to 15 of 16 × 4. Control points at 0.5 squeeze it into columns 8 to 11, so 9 is red and 14
    // black.
    const Outcome outcome = renderOn(renderer, timelineCompositionRendererOf({layer}), 16, 4, {{layer.id, solidCompositionRenderer(8, 4, kRed)}});
    EXPECT_EQ(warp->renders, 1);
    expectCompositionRendererPixels(outcome.picture, {{9, 2, kRed}, {14, 2, kBlack}}, "the fallback");
}

// Regression: a document's mesh of 10^9 columns was walked cell by cell on
// the render thread (and c + r x columns overflowed).
TEST(CompositionRenderer, MeshCountsOutsideTwoToSixteenAreNotWarped)
{
    CompositionRenderer renderer;
    auto warp = std::make_shared<RecordingWarp>(std::nullopt);
    renderer.setLayerWarpRenderer(warp);
    // Each pair has a count outside 2 to 16: 10^9, 17 columns, a single row, a negative count, and
    // the largest qint64.
    for (const auto& [columns, rows] : {std::pair<qint64, qint64>{1'000'000'000, 1'000'000'000},
                                        {17, 3}, {3, 1}, {-4, 3}, {std::numeric_limits<qint64>::max(), 2}}) {
        const Layer layer = warpedCompositionRendererLayer(columns, rows);
        const Outcome outcome = renderOn(renderer, timelineCompositionRendererOf({layer}), 16, 4, {{layer.id, solidCompositionRenderer(8, 4, kRed)}});
        EXPECT_EQ(outcome.calls, 1);
        // Unwarped, the layer simply fills its frame, columns 8 to 15, with column 7 left of it
        // black.
        expectCompositionRendererPixels(outcome.picture, {{8, 2, kRed}, {15, 2, kRed}, {7, 2, kBlack}}, "unwarped");
    }
    // No out-of-range mesh ever reaches the warp renderer.
    EXPECT_EQ(warp->renders, 0);
}

TEST(CompositionRenderer, ANewPoolFreesTheOtherPoolsIdleBuffers)
{
    CompositionRenderer renderer;
    // The same size and format returns the same pool rather than a new one.
    const auto first = renderer.makePixelBufferPool(16, 16, PixelFormat::bgra8);
    ASSERT_TRUE(first);
    EXPECT_EQ(renderer.makePixelBufferPool(16, 16, PixelFormat::bgra8), first);
    // Acquiring and dropping the buffer at once leaves it idle in the pool, giving the one idle
    // buffer checked next.
    first->acquire().reset();
    ASSERT_EQ(first->idleCount(), 1u);
    const auto second = renderer.makePixelBufferPool(16, 16, PixelFormat::rgba16f);
    ASSERT_TRUE(second);
    // Making a pool for another format empties the first pool's idle buffers, but the first pool
    // itself survives.
    EXPECT_EQ(first->idleCount(), 0u);
    // The table keeps every pool it made.
    EXPECT_EQ(renderer.makePixelBufferPool(16, 16, PixelFormat::bgra8), first);
    // A zero width gives no pool.
    EXPECT_EQ(renderer.makePixelBufferPool(0, 16, PixelFormat::bgra8), nullptr);
}

}  // namespace
}  // namespace tv::compositor
