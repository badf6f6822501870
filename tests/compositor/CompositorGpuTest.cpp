// The program mixer on a real OpenGL device: its pictures match the CPU
// mixer's for asymmetric inputs (rows top-down, nothing flipped), in BGRA
// and half float; compose() returns before the GPU has run; and every
// pass calls its completion exactly once, with none for a refused pass or
// a failed job list. Needs a display (scripts/test-env.sh); skipped
// otherwise.

#include "compositor/Compositor.h"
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

#include <functional>
#include <future>

namespace tv::compositor {
namespace {

using namespace test::pictures;
using media::PixelBuffer;
using media::PixelFormat;
using test::gpu::CompletionProbe;

// Levels of 255 the GL and CPU pictures may differ by (half-float
// intermediates on the GPU).
constexpr double kCompositorGpuTolerance = 2.0;

// The mixer on the tests' shared device, or nullptr without a display.
Compositor* gpuMixer()
{
    static const std::unique_ptr<Compositor> mixer = []() -> std::unique_ptr<Compositor> {
        if (!test::gpu::sharedEvaluator())
            return nullptr;
        return std::make_unique<Compositor>(
            Compositor::Gpu{media::FrameBus::shared().commandQueue(), test::gpu::sharedEvaluator()});
    }();
    return mixer.get();
}

#define TV_REQUIRE_GPU_MIXER(name)  \
    Compositor* const name = gpuMixer(); \
    if (!name)                      \
        GTEST_SKIP() << "no GPU device (run under scripts/test-env.sh)";

Compositor::Inputs cardInputs(PixelFormat formatB = PixelFormat::bgra8)
{
    Compositor::Inputs inputs;
    inputs.targetW = 320;
    inputs.targetH = 240;
    inputs.bufferA = testCard(48, 20);
    inputs.bufferB = testCard(16, 30, formatB);
    return inputs;
}

std::shared_ptr<PixelBuffer> composedOn(Compositor& mixer, const Compositor::Inputs& inputs)
{
    CompletionProbe probe;
    mixer.compose(inputs, std::ref(probe));
    if (!probe.waitForCall()) {
        ADD_FAILURE() << "compose never completed";
        return nullptr;
    }
    return probe.picture();
}

TEST(CompositorGpu, MatchesTheCpuMixer)
{
    TV_REQUIRE_GPU_MIXER(mixer);
    Compositor cpu;
    const struct {
        const char* what;
        Compositor::Inputs inputs;
    } cases[] = {
        {"dissolve from A, fitted", [] {
             auto i = cardInputs();
             i.opacityA = 0.6;
             i.opacityB = 0.4;
             i.transitionStyle = QStringLiteral("dissolve");
             return i;
         }()},
        {"wipe from B, filled, colour controls", [] {
             auto i = cardInputs();
             i.opacityA = 0.3;
             i.opacityB = 0.7;
             i.transitionStyle = QStringLiteral("wipe");
             i.transitionSrc = ActiveBuffer::b;
             i.gravity = QStringLiteral("fill");
             i.itemABrightness = 0.1f;
             i.itemBSaturation = 0.2f;
             return i;
         }()},
        {"dip to white, stretched, half float", [] {
             auto i = cardInputs(PixelFormat::rgba16f);
             i.opacityA = 0.8;
             i.opacityB = 0.2;
             i.transitionStyle = QStringLiteral("dipWhite");
             i.gravity = QStringLiteral("stretch");
             return i;
         }()},
        {"single source at part opacity with an overlay", [] {
             auto i = cardInputs();
             i.bufferB = nullptr;
             i.opacityA = 0.7;
             i.gravity = QStringLiteral("custom");
             i.customScaleX = 1.5;
             i.customScaleY = 0.5;
             i.textOverlayImage = ImageGraph::fromPixelBuffer(testCard(40, 12));
             return i;
         }()},
    };
    for (const auto& c : cases) {
        const auto expected = composedOn(cpu, c.inputs);
        const auto actual = composedOn(*mixer, c.inputs);
        ASSERT_TRUE(expected) << c.what;
        ASSERT_TRUE(actual) << c.what;
        EXPECT_EQ(actual->format(), expected->format()) << c.what;
        EXPECT_LE(largestDifference(*actual, *expected), kCompositorGpuTolerance) << c.what;
    }
}

TEST(CompositorGpu, KeepsTheTopRowOnTop)
{
    TV_REQUIRE_GPU_MIXER(mixer);
    Compositor::Inputs inputs;
    inputs.targetW = 320;
    inputs.targetH = 240;
    Rows rows(24, std::vector<Pixel>(32, kBlue));
    for (std::size_t y = 0; y < 8; ++y)
        rows[y] = std::vector<Pixel>(32, kRed);
    inputs.bufferA = picture(rows);
    inputs.opacityA = 1;
    inputs.gravity = QStringLiteral("stretch");
    const auto out = composedOn(*mixer, inputs);
    ASSERT_TRUE(out);
    EXPECT_EQ(pixelAt(*out, 160, 20), kRed);
    EXPECT_EQ(pixelAt(*out, 160, 200), kBlue);
}

TEST(CompositorGpu, CompletesOnceWithThePictureAfterReturning)
{
    TV_REQUIRE_GPU_MIXER(mixer);
    const std::shared_ptr<platform::GpuDevice> device = test::gpu::sharedDevice();
    // The GPU thread waits in a job of its own until compose() has returned.
    std::promise<void> release;
    auto blocker = device->makeCommandQueue()->makeCommandBuffer();
    blocker->encode(QStringLiteral("hold the GPU thread"), [waited = release.get_future().share()](platform::GpuContext&) {
        waited.wait();
        return model::Result<void>();
    });
    blocker->commit();
    Compositor::Inputs inputs = cardInputs();
    inputs.opacityA = 1;
    CompletionProbe probe;
    mixer->compose(inputs, std::ref(probe));
    EXPECT_EQ(probe.calls(), 0);
    release.set_value();
    ASSERT_TRUE(probe.waitForCall());
    test::gpu::drain(*device);
    EXPECT_EQ(probe.calls(), 1);
    ASSERT_TRUE(probe.picture());
    EXPECT_EQ(probe.picture()->width(), 320);
}

TEST(CompositorGpu, ARefusedPassCompletesOnceWithNone)
{
    TV_REQUIRE_GPU_MIXER(mixer);
    Compositor::Inputs inputs = cardInputs();
    inputs.showPattern = true;  // and no pattern to show
    CompletionProbe probe;
    mixer->compose(inputs, std::ref(probe));
    EXPECT_EQ(probe.calls(), 1);
    EXPECT_EQ(probe.picture(), nullptr);
}

// Regression: a failed job list handed on the pool buffer unwritten (an old
// frame or garbage). Here the device has shut down, so the command buffer
// completes with an error without running.
TEST(CompositorGpu, AFailedJobListCompletesOnceWithNone)
{
    if (!test::gpu::sharedDevice())
        GTEST_SKIP() << "no GPU device (run under scripts/test-env.sh)";
    model::Result<std::shared_ptr<platform::GpuDevice>> made = platform::GpuDevice::create();
    ASSERT_TRUE(made) << made.error().toStdString();
    const std::shared_ptr<platform::GpuDevice> device = *made;
    test::gpu::pauseLeakChecksOnGpuThread(*device);
    auto evaluator =
        std::make_shared<GpuImageEvaluator>(device->makeCommandQueue(), std::make_shared<media::TextureCache>(device));
    Compositor mixer(Compositor::Gpu{device->makeCommandQueue(), evaluator});
    device->shutdown();
    Compositor::Inputs inputs = cardInputs();
    inputs.opacityA = 1;
    CompletionProbe probe;
    mixer.compose(inputs, std::ref(probe));
    ASSERT_TRUE(probe.waitForCall());
    EXPECT_EQ(probe.calls(), 1);
    EXPECT_EQ(probe.picture(), nullptr);
}

}  // namespace
}  // namespace tv::compositor
