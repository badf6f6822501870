// The composition renderer on a real OpenGL device: its frames match the
// CPU evaluator's (golden pictures of an eight-layer composition, BGRA and
// half float); render() returns before the GPU has run; a failed job list
// (the device gone, or a layer warp's job failing) completes once with
// none; the CPU path waits for the pass's job list before it reads the
// warped layers; the warp buffers go back once on every path. Needs a
// display (scripts/test-env.sh); skipped otherwise.

#include "compositor/CompositionRenderer.h"
#include "compositor/GpuImageEvaluator.h"
#include "compositor/ImageGraph.h"
#include "compositor/LayerWarpRenderer.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/TextureCache.h"
#include "model/CompositionTimeline.h"
#include "model/Keyframe.h"
#include "model/Layer.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuDevice.h"

#include "GpuTestEvaluator.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

namespace tv::compositor {
namespace {

using namespace test::pictures;
using media::PixelBuffer;
using media::PixelFormat;
using model::Layer;
using model::LayerBlendMode;
using model::LayerScalingMode;
using test::gpu::CompletionProbe;

// Levels of 255 the GL and CPU frames may differ by (half-float
// intermediates on the GPU).
constexpr double kCompositionRendererGpuTolerance = 2.0;

#define TV_REQUIRE_GPU()                 \
    if (!test::gpu::sharedEvaluator())   \
        GTEST_SKIP() << "no GPU device (run under scripts/test-env.sh)";

CompositionRenderer::Gpu sharedGpu()
{
    return {media::FrameBus::shared().commandQueue(), test::gpu::sharedEvaluator()};
}

Layer makeCompositionRendererGpuLayer(double x, double y, double width, double height, qint64 z)
{
    Layer layer;
    layer.id = QUuid::createUuid();
    layer.x = x;
    layer.y = y;
    layer.width = width;
    layer.height = height;
    layer.timelineIn = 0;
    layer.timelineOut = 100;
    layer.zIndex = z;
    layer.fx.isMotionBlurEnabled = false;
    return layer;
}

model::CompositionTimeline timelineCompositionRendererGpuOf(std::vector<Layer> layers)
{
    model::CompositionTimeline timeline;
    model::CompositionTrack track;
    track.layers = std::move(layers);
    timeline.tracks.push_back(std::move(track));
    return timeline;
}

// A green screen with an asymmetric subject: a red block top-left and a
// soft blue edge.
std::shared_ptr<PixelBuffer> greenScreen(int width, int height)
{
    Rows rows(static_cast<std::size_t>(height), std::vector<Pixel>(static_cast<std::size_t>(width), {20, 230, 30, 255}));
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 3; ++x)
            rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = {220, 40, 30, 255};
    for (int y = 0; y < height; ++y)
        rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(width - 1)] = {40, 120, 200, 255};
    return picture(rows);
}

struct Composition {
    model::CompositionTimeline timeline;
    CompositionRenderer::LayerPictures pictures;
};

// Eight layers: the blend modes, a chroma key, a blur, a rotation, a mask,
// part opacity, every scaling mode; optionally one half-float picture.
Composition eightLayers(PixelFormat deepFormat)
{
    std::vector<Layer> layers;
    CompositionRenderer::LayerPictures pictures;
    const auto add = [&](Layer layer, std::shared_ptr<PixelBuffer> picture) {
        pictures.insert(layer.id, std::move(picture));
        layers.push_back(std::move(layer));
    };
    Layer base = makeCompositionRendererGpuLayer(0, 0, 1, 1, 0);
    base.scalingMode = LayerScalingMode::fill;
    add(base, testCard(64, 48));
    Layer added = makeCompositionRendererGpuLayer(0.1, 0.1, 0.4, 0.4, 1);
    added.blendMode = LayerBlendMode::add;
    add(added, testCard(30, 20, deepFormat));
    Layer screened = makeCompositionRendererGpuLayer(0.5, 0.05, 0.45, 0.5, 2);
    screened.blendMode = LayerBlendMode::screen;
    screened.scalingMode = LayerScalingMode::stretch;
    add(screened, testCard(17, 23));
    Layer multiplied = makeCompositionRendererGpuLayer(0.3, 0.5, 0.5, 0.45, 3);
    multiplied.blendMode = LayerBlendMode::multiply;
    add(multiplied, testCard(40, 15));
    Layer overlaid = makeCompositionRendererGpuLayer(0.05, 0.55, 0.4, 0.4, 4);
    overlaid.blendMode = LayerBlendMode::overlay;
    overlaid.opacity = 0.6;
    add(overlaid, testCard(25, 25));
    Layer keyed = makeCompositionRendererGpuLayer(0.55, 0.5, 0.4, 0.45, 5);
    keyed.fx.isChromaKeyEnabled = true;
    add(keyed, greenScreen(36, 24));
    Layer blurred = makeCompositionRendererGpuLayer(0.2, 0.2, 0.3, 0.3, 6);
    blurred.fx.blurRadius = 2.5;
    blurred.fx.saturation = 0.5;
    add(blurred, testCard(20, 20));
    Layer rotated = makeCompositionRendererGpuLayer(0.6, 0.15, 0.25, 0.3, 7);
    rotated.rotation = 30;
    rotated.fx.isMaskEnabled = true;
    rotated.fx.maskShape = model::MaskShape::ellipse;
    rotated.fx.maskFeather = 3;
    add(rotated, testCard(24, 18));
    return {timelineCompositionRendererGpuOf(std::move(layers)), std::move(pictures)};
}

std::shared_ptr<PixelBuffer> renderedBy(CompositionRenderer& renderer, const Composition& composition,
                                        std::int64_t width, std::int64_t height)
{
    CompletionProbe probe;
    renderer.render(composition.timeline, width, height, composition.pictures, 1.0, std::ref(probe));
    if (!probe.waitForCall()) {
        ADD_FAILURE() << "render never completed";
        return nullptr;
    }
    EXPECT_EQ(probe.calls(), 1);
    return probe.picture();
}

TEST(CompositionRendererGpu, MatchesTheCpuEvaluator)
{
    TV_REQUIRE_GPU();
    CompositionRenderer gpu(sharedGpu());
    CompositionRenderer cpu;
    for (PixelFormat format : {PixelFormat::bgra8, PixelFormat::rgba16f}) {
        const Composition composition = eightLayers(format);
        const auto expected = renderedBy(cpu, composition, 160, 90);
        const auto actual = renderedBy(gpu, composition, 160, 90);
        ASSERT_TRUE(expected);
        ASSERT_TRUE(actual);
        EXPECT_EQ(actual->format(), format);
        EXPECT_EQ(expected->format(), format);
        EXPECT_LE(largestDifference(*actual, *expected), kCompositionRendererGpuTolerance) << static_cast<int>(format);
    }
}

// Layers that cover part of the canvas, most of them partly beyond its
// edges: turned, blurred, moving (motion blur), masked, in every blend mode,
// at native size on whole pixels, one wholly outside; optionally one
// half-float picture.
Composition layersAcrossTheEdges(PixelFormat deepFormat)
{
    std::vector<Layer> layers;
    CompositionRenderer::LayerPictures pictures;
    const auto add = [&](Layer layer, std::shared_ptr<PixelBuffer> picture) {
        pictures.insert(layer.id, std::move(picture));
        layers.push_back(std::move(layer));
    };
    Layer base = makeCompositionRendererGpuLayer(-0.1, -0.05, 1.2, 1.1, 0);
    base.opacity = 0.9;
    add(base, testCard(64, 48));
    Layer screened = makeCompositionRendererGpuLayer(0.8, 0.1, 0.4, 0.3, 1);
    screened.blendMode = LayerBlendMode::screen;
    add(screened, testCard(17, 23));
    Layer turned = makeCompositionRendererGpuLayer(0.3, 0.75, 0.3, 0.4, 2);
    turned.blendMode = LayerBlendMode::multiply;
    turned.rotation = 35;
    add(turned, testCard(24, 18));
    Layer blurred = makeCompositionRendererGpuLayer(-0.1, 0.3, 0.3, 0.3, 3);
    blurred.blendMode = LayerBlendMode::overlay;
    blurred.fx.blurRadius = 2.5;
    add(blurred, testCard(20, 20));
    Layer moving = makeCompositionRendererGpuLayer(0.5, -0.1, 0.25, 0.3, 4);
    moving.fx.isMotionBlurEnabled = true;
    moving.keyframes = {model::Keyframe(QUuid::createUuid(), model::KeyframeProperty::positionX, 0.0, -0.5),
                        model::Keyframe(QUuid::createUuid(), model::KeyframeProperty::positionX, 2.0, 1.5)};
    add(moving, testCard(30, 20));
    // 32 x 18 pixels on a 160 x 90 canvas: drawn at its own size, moved by
    // whole pixels.
    Layer native = makeCompositionRendererGpuLayer(0.25, 0.2, 0.2, 0.2, 5);
    add(native, testCard(32, 18));
    Layer added = makeCompositionRendererGpuLayer(0.6, 0.6, 0.5, 0.5, 6);
    added.blendMode = LayerBlendMode::add;
    add(added, testCard(30, 20, deepFormat));
    Layer outside = makeCompositionRendererGpuLayer(1.2, 0.2, 0.3, 0.3, 7);
    add(outside, testCard(10, 10));
    Layer masked = makeCompositionRendererGpuLayer(0.85, -0.2, 0.3, 0.5, 8);
    masked.opacity = 0.7;
    masked.fx.isMaskEnabled = true;
    masked.fx.maskShape = model::MaskShape::ellipse;
    masked.fx.maskFeather = 3;
    add(masked, testCard(24, 18));
    return {timelineCompositionRendererGpuOf(std::move(layers)), std::move(pictures)};
}

// Each layer is drawn over its own pixels of the canvas (and steps are
// folded into their readers): the frame must be, byte for byte, that of a
// pass per step over the whole canvas.
TEST(CompositionRendererGpu, LayersDrawnOverTheirOwnPixelsGiveTheBytesOfAPassPerStep)
{
    TV_REQUIRE_GPU();
    const std::shared_ptr<GpuImageEvaluator> passPerStep = GpuImageEvaluator::create(media::FrameBus::shared());
    ASSERT_TRUE(passPerStep);
    passPerStep->setStepFolding(false);
    if (!test::gpu::sharedEvaluator()->foldsSteps())
        GTEST_SKIP() << "steps are folded on software rasterisers only";
    CompositionRenderer folding(sharedGpu());
    CompositionRenderer reference({media::FrameBus::shared().commandQueue(), passPerStep});
    CompositionRenderer cpu;
    for (PixelFormat format : {PixelFormat::bgra8, PixelFormat::rgba16f}) {
        const Composition composition = layersAcrossTheEdges(format);
        const auto expected = renderedBy(reference, composition, 160, 90);
        const auto actual = renderedBy(folding, composition, 160, 90);
        const auto onCpu = renderedBy(cpu, composition, 160, 90);
        ASSERT_TRUE(expected && actual && onCpu);
        ASSERT_EQ(expected->sizeInBytes(), actual->sizeInBytes());
        EXPECT_EQ(std::memcmp(expected->data(), actual->data(), expected->sizeInBytes()), 0)
            << "format " << static_cast<int>(format) << ", largest difference "
            << largestDifference(*actual, *expected);
        EXPECT_LE(largestDifference(*actual, *onCpu), kCompositionRendererGpuTolerance) << static_cast<int>(format);
    }
}

TEST(CompositionRendererGpu, KeepsTheTopRowOnTop)
{
    TV_REQUIRE_GPU();
    CompositionRenderer gpu(sharedGpu());
    Rows rows(24, std::vector<Pixel>(32, kBlue));
    for (std::size_t y = 0; y < 8; ++y)
        rows[y] = std::vector<Pixel>(32, kRed);
    Layer layer = makeCompositionRendererGpuLayer(0, 0, 1, 0.5, 0);
    layer.scalingMode = LayerScalingMode::stretch;
    const auto out = renderedBy(gpu, {timelineCompositionRendererGpuOf({layer}), {{layer.id, picture(rows)}}}, 64, 48);
    ASSERT_TRUE(out);
    EXPECT_EQ(pixelAt(*out, 30, 2), kRed);
    EXPECT_EQ(pixelAt(*out, 30, 20), kBlue);
    EXPECT_EQ(pixelAt(*out, 30, 40), kBlack);
}

TEST(CompositionRendererGpu, CompletesOnceWithTheFrameAfterReturning)
{
    TV_REQUIRE_GPU();
    CompositionRenderer gpu(sharedGpu());
    const std::shared_ptr<platform::GpuDevice> device = test::gpu::sharedDevice();
    // The GPU thread waits in a job of its own until render() has returned.
    std::promise<void> release;
    auto blocker = device->makeCommandQueue()->makeCommandBuffer();
    blocker->encode(QStringLiteral("hold the GPU thread"), [waited = release.get_future().share()](platform::GpuContext&) {
        waited.wait();
        return model::Result<void>();
    });
    blocker->commit();
    const Composition composition = eightLayers(PixelFormat::bgra8);
    CompletionProbe probe;
    gpu.render(composition.timeline, 96, 54, composition.pictures, 1.0, std::ref(probe));
    EXPECT_EQ(probe.calls(), 0);
    release.set_value();
    ASSERT_TRUE(probe.waitForCall());
    test::gpu::drain(*device);
    EXPECT_EQ(probe.calls(), 1);
    ASSERT_TRUE(probe.picture());
    EXPECT_EQ(probe.picture()->width(), 96);
}

TEST(CompositionRendererGpu, ACanvasBeyondTheLargestTextureRendersOnTheCpu)
{
    TV_REQUIRE_GPU();
    const int largest = test::gpu::sharedDevice()->maxTextureSize();
    if (largest >= PixelBuffer::kMaximumSide)
        GTEST_SKIP() << "the device's textures are as large as any buffer";
    CompositionRenderer gpu(sharedGpu());
    Layer layer = makeCompositionRendererGpuLayer(0, 0, 1, 1, 0);
    layer.scalingMode = LayerScalingMode::stretch;
    CompletionProbe probe;
    gpu.render(timelineCompositionRendererGpuOf({layer}), largest + 1, 2, {{layer.id, picture(Rows(2, std::vector<Pixel>(8, kRed)))}}, 1.0,
               std::ref(probe));
    ASSERT_TRUE(probe.waitForCall());
    EXPECT_EQ(probe.calls(), 1);
    ASSERT_TRUE(probe.picture());
    EXPECT_EQ(probe.picture()->width(), largest + 1);
    EXPECT_EQ(pixelAt(*probe.picture(), largest / 2, 1), kRed);  // the layer is drawn
}

// Regression: the GPU completion did not look at the job list's status, so
// a failed pass sent an unwritten pool buffer on. Here the device has shut
// down, so the job list completes with an error without running.
TEST(CompositionRendererGpu, AFailedJobListCompletesOnceWithNone)
{
    TV_REQUIRE_GPU();
    model::Result<std::shared_ptr<platform::GpuDevice>> made = platform::GpuDevice::create();
    ASSERT_TRUE(made) << made.error().toStdString();
    const std::shared_ptr<platform::GpuDevice> device = *made;
    test::gpu::pauseLeakChecksOnGpuThread(*device);
    auto evaluator =
        std::make_shared<GpuImageEvaluator>(device->makeCommandQueue(), std::make_shared<media::TextureCache>(device));
    CompositionRenderer renderer(CompositionRenderer::Gpu{device->makeCommandQueue(), evaluator});
    device->shutdown();
    const Composition composition = eightLayers(PixelFormat::bgra8);
    CompletionProbe probe;
    renderer.render(composition.timeline, 64, 36, composition.pictures, 1.0, std::ref(probe));
    ASSERT_TRUE(probe.waitForCall());
    EXPECT_EQ(probe.calls(), 1);
    EXPECT_EQ(probe.picture(), nullptr);
}

// A warp renderer whose warp is a job of the pass's job list: the job
// fills a buffer of the frame's size with `colour` (or fails), and the
// warp's picture reads that buffer.
class JobWarp : public LayerWarpRenderer {
public:
    JobWarp(Pixel colour, bool jobFails) : colour_(colour), jobFails_(jobFails) {}

    std::optional<ImageGraph> render(const ImageGraph&, platform::GpuCommandBuffer* commands,
                                     TexturesInFlight& textures, platform::GpuPixelFormat,
                                     const model::ProjectionWarpMesh&, const ImageRect& frame) override
    {
        if (!commands)
            return std::nullopt;
        auto buffer = PixelBuffer::create(static_cast<int>(frame.width()), static_cast<int>(frame.height()),
                                          PixelFormat::bgra8);
        if (!buffer)
            return std::nullopt;
        textures.push_back(buffer);
        commands->encode(QStringLiteral("test warp"), [buffer, colour = colour_,
                                                        fails = jobFails_](platform::GpuContext&) -> model::Result<void> {
            if (fails)
                return model::fail(QStringLiteral("warp failed"));
            for (int y = 0; y < buffer->height(); ++y)
                for (int x = 0; x < buffer->width(); ++x) {
                    std::uint8_t* p = buffer->row(y) + 4 * x;
                    p[0] = static_cast<std::uint8_t>(colour[2]);
                    p[1] = static_cast<std::uint8_t>(colour[1]);
                    p[2] = static_cast<std::uint8_t>(colour[0]);
                    p[3] = static_cast<std::uint8_t>(colour[3]);
                }
            buffer->markModified();
            return {};
        });
        return ImageGraph::fromPixelBuffer(buffer).transformed(AffineTransform::translation(frame.minX, frame.minY));
    }
    void recycleTextures(TexturesInFlight textures) override
    {
        recycles.fetch_add(1);
        recycled.fetch_add(static_cast<int>(textures.size()));
    }

    std::atomic<int> recycles{0};
    std::atomic<int> recycled{0};

private:
    Pixel colour_;
    bool jobFails_;
};

Layer warpedCompositionRendererGpuLayer()
{
    Layer layer = makeCompositionRendererGpuLayer(0.5, 0, 0.5, 1, 0);
    layer.scalingMode = LayerScalingMode::stretch;
    layer.warpMesh = model::ProjectionWarpMesh(true, 3, 3);
    return layer;
}

TEST(CompositionRendererGpu, AFailedWarpJobFailsThePassAndHandsTheBuffersBack)
{
    TV_REQUIRE_GPU();
    const Layer layer = warpedCompositionRendererGpuLayer();
    for (const bool withEvaluator : {true, false}) {
        CompositionRenderer renderer(CompositionRenderer::Gpu{
            media::FrameBus::shared().commandQueue(), withEvaluator ? test::gpu::sharedEvaluator() : nullptr});
        auto warp = std::make_shared<JobWarp>(kRed, true);
        renderer.setLayerWarpRenderer(warp);
        CompletionProbe probe;
        renderer.render(timelineCompositionRendererGpuOf({layer}), 16, 8, {{layer.id, testCard(8, 8)}}, 1.0, std::ref(probe));
        ASSERT_TRUE(probe.waitForCall()) << withEvaluator;
        test::gpu::drain(*test::gpu::sharedDevice());
        EXPECT_EQ(probe.calls(), 1) << withEvaluator;
        EXPECT_EQ(probe.picture(), nullptr) << withEvaluator;
        EXPECT_EQ(warp->recycles.load(), 1) << withEvaluator;
        EXPECT_EQ(warp->recycled.load(), 1) << withEvaluator;
    }
}

TEST(CompositionRendererGpu, TheGpuPathDrawsTheWarpsOfItsJobList)
{
    TV_REQUIRE_GPU();
    CompositionRenderer renderer(sharedGpu());
    auto warp = std::make_shared<JobWarp>(kRed, false);
    renderer.setLayerWarpRenderer(warp);
    const Layer layer = warpedCompositionRendererGpuLayer();
    CompletionProbe probe;
    renderer.render(timelineCompositionRendererGpuOf({layer}), 16, 8, {{layer.id, testCard(8, 8)}}, 1.0, std::ref(probe));
    ASSERT_TRUE(probe.waitForCall());
    ASSERT_TRUE(probe.picture());
    EXPECT_EQ(pixelAt(*probe.picture(), 12, 4), kRed);
    EXPECT_EQ(pixelAt(*probe.picture(), 3, 4), kBlack);
    EXPECT_EQ(warp->recycles.load(), 1);
}

// Regression: the CPU path committed the pass's job list (the layer warps)
// and rendered at once, reading warp buffers not yet written. The GPU
// thread is held here, so a render that does not wait completes with the
// unwritten (clear) warp.
TEST(CompositionRendererGpu, TheCpuPathWaitsForThePassJobList)
{
    TV_REQUIRE_GPU();
    const std::shared_ptr<platform::GpuDevice> device = test::gpu::sharedDevice();
    // A queue but no evaluator: the layer warps run on the GPU, the frame
    // renders on the CPU.
    CompositionRenderer renderer(CompositionRenderer::Gpu{media::FrameBus::shared().commandQueue(), nullptr});
    auto warp = std::make_shared<JobWarp>(kRed, false);
    renderer.setLayerWarpRenderer(warp);
    std::promise<void> release;
    auto blocker = device->makeCommandQueue()->makeCommandBuffer();
    blocker->encode(QStringLiteral("hold the GPU thread"), [waited = release.get_future().share()](platform::GpuContext&) {
        waited.wait();
        return model::Result<void>();
    });
    blocker->commit();
    CompletionProbe probe;
    // Lets the GPU thread go once the render has completed (it must not
    // have) or after a while, whichever comes first; render() blocks the
    // test thread meanwhile when it waits, as it should.
    std::thread releaser([&] {
        (void)probe.waitForCall(std::chrono::seconds(1));
        release.set_value();
    });
    const Layer layer = warpedCompositionRendererGpuLayer();
    renderer.render(timelineCompositionRendererGpuOf({layer}), 16, 8, {{layer.id, testCard(8, 8)}}, 1.0, std::ref(probe));
    releaser.join();
    EXPECT_EQ(probe.calls(), 1);
    ASSERT_TRUE(probe.picture());
    EXPECT_EQ(pixelAt(*probe.picture(), 12, 4), kRed);
    EXPECT_EQ(warp->recycles.load(), 1);
}

}  // namespace
}  // namespace tv::compositor
