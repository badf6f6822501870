// The master renderer with the real program mixer, on the GPU of the test
// display (llvmpipe under Xvfb) and on the CPU, probed by pixels.

#include "compositor/Compositor.h"
#include "devices/CompositorMasterComposer.h"
#include "devices/NDIOutputManager.h"
#include "media/GpuTestDevice.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/ProgramLayerID.h"
#include "platform/ManualTickSource.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace tv::devices {
namespace {

using media::PixelBuffer;
using model::ActiveBuffer;

// Fills each pixel of a new BGRA buffer with one opaque colour. The arguments come in the buffer's
// byte order, so (0, 0, 255) is red.
std::shared_ptr<PixelBuffer> solidMasterRendererCompositor(int width, int height, std::uint8_t b, std::uint8_t g, std::uint8_t r)
{
    auto buffer = PixelBuffer::create(width, height, media::PixelFormat::bgra8);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = buffer->row(y);
        for (int x = 0; x < width; ++x) {
            // Four bytes per pixel, blue first. The alpha byte is set to 255 so the source is
            // fully opaque.
            row[4 * x] = b;
            row[4 * x + 1] = g;
            row[4 * x + 2] = r;
            row[4 * x + 3] = 255;
        }
    }
    buffer->markModified();
    return buffer;
}

struct Pixel {
    int b, g, r, a;
};

// Reads one BGRA pixel with no bounds check, so callers must pass coordinates inside the buffer.
Pixel pixelAt(const PixelBuffer& buffer, int x, int y)
{
    const std::uint8_t* p = buffer.row(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// The parameter picks the path: false composes on the CPU, true on the GPU device of the shared
// frame bus.
class MasterRendererCompositor : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        const bool onGpu = GetParam();
        // Without a shared GPU device the GPU instance is skipped, so the suite still runs where
        // there is no display.
        if (onGpu) {
            // The bus's device, with leak checks paused on its GPU thread.
            if (!tv::test::gpu::sharedTestDevice())
                GTEST_SKIP() << "no GPU device on this display";
            compositor = std::make_unique<compositor::Compositor>(
                compositor::Compositor::gpuOf(media::FrameBus::shared()));
        } else {
            compositor = std::make_unique<compositor::Compositor>();
        }
        // The callback runs on the publishing thread. It stores the latest buffer and bumps the
        // count under the mutex, and renderOnce waits on that count.
        bus.subscribe(media::ProgramLayerID::masterCanvas(), QUuid::createUuid(),
                      [this](const media::MasterVideoFrame& frame) {
                          const std::lock_guard guard(mutex);
                          published = frame.pixelBuffer();
                          ++publishedCount;
                      });
        NDIOutputManager::Options options;
        options.tickSource = ticks;
        // The host clock reads the atomic, so a test moves time just by assigning to clock, as the
        // dissolve test does with 10.5.
        options.hostClock = [this] { return clock.load(); };
        options.frameBus = &bus;
        // The composer gets the compositor as a raw pointer, so the compositor must outlive the
        // manager. TearDown resets the manager first, and the compositor, declared earlier, is
        // destroyed after it.
        options.composer = std::make_shared<CompositorMasterComposer>(compositor.get());
        options.defaults = defaults.get();
        manager = std::make_unique<NDIOutputManager>(std::move(options));
        manager->setTargetResolution(320, 240);
    }

    // Destroys the manager while the bus, tick source and compositor it refers to are still alive.
    void TearDown() override { manager.reset(); }

    // One tick, waited for until its frame is published. The GPU path's
    // first frame compiles its shaders with llvmpipe's LLVM code generator,
    // which the sanitizers' allocator slows down several times over.
    std::shared_ptr<PixelBuffer> renderOnce()
    {
        // The count is taken before the tick, so only a publication caused by this tick ends the
        // wait.
        const int before = count();
        EXPECT_TRUE(ticks->tick());
        EXPECT_TRUE(tv::test::waitUntil(
            [&] {
                // Draining the render queue inside each poll lets the predicate see work that the
                // tick queued asynchronously.
                manager->waitForRenderQueue();
                return count() > before;
            },
            std::chrono::seconds(20) * tv::test::kSanitizerSlowdown));
        const std::lock_guard guard(mutex);
        return published;
    }
    int count()
    {
        const std::lock_guard guard(mutex);
        return publishedCount;
    }

    std::unique_ptr<compositor::Compositor> compositor;
    std::atomic<double> clock{10.0};
    media::FrameBus bus{nullptr};
    std::shared_ptr<platform::ManualTickSource> ticks = std::make_shared<platform::ManualTickSource>();
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    std::unique_ptr<NDIOutputManager> manager;
    std::mutex mutex;
    std::shared_ptr<PixelBuffer> published;
    int publishedCount = 0;
};

// Red goes in slot A, and a dissolve begins from A to B. Blue goes in B, and the clock moves from
// 10.0 to 10.5. The frame must be a new buffer, not either source, which shows it was composed
// rather than passed through.
TEST_P(MasterRendererCompositor, HalfwayDissolveMixesBothSlots)
{
    const auto red = solidMasterRendererCompositor(320, 240, 0, 0, 255);
    const auto blue = solidMasterRendererCompositor(320, 240, 255, 0, 0);
    manager->submitProgramFrame(red, ActiveBuffer::a, clock, 0);
    manager->beginTransition(ActiveBuffer::a, ActiveBuffer::b, 1.0, 0.0, QStringLiteral("dissolve"), true);
    manager->submitProgramFrame(blue, ActiveBuffer::b, clock, 0);
    clock = 10.5;
    const auto frame = renderOnce();
    ASSERT_TRUE(frame);
    ASSERT_NE(frame, red);
    ASSERT_NE(frame, blue);
    EXPECT_EQ(frame->width(), 320);
    const Pixel p = pixelAt(*frame, 160, 120);
    // At halfway each of red and blue is near 255 / 2 ≈ 128, within 24 either way, and green stays
    // near zero.
    EXPECT_NEAR(p.r, 128, 24);
    EXPECT_NEAR(p.b, 128, 24);
    EXPECT_LE(p.g, 8);
    EXPECT_EQ(p.a, 255);
}

// A white source under blackout must come out with r + g + b equal to 0.
TEST_P(MasterRendererCompositor, BlackoutIsOpaqueBlack)
{
    manager->submitProgramFrame(solidMasterRendererCompositor(320, 240, 255, 255, 255), ActiveBuffer::a, clock, 0);
    RenderStateSources sources;
    sources.isBlackout = true;
    manager->syncRenderState(sources);
    const auto frame = renderOnce();
    ASSERT_TRUE(frame);
    const Pixel p = pixelAt(*frame, 10, 10);
    EXPECT_EQ(p.r + p.g + p.b, 0);
}

// The 200x100 target is below the minimum, so the test expects a 320x240 frame. The 1919x1080
// source matches neither size and must be scaled, which leaves green at the centre above 200.
TEST_P(MasterRendererCompositor, SmallRenderSizeIsRaisedToTheMinimum)
{
    // A 1919-wide source does not match the target and is scaled to fit.
    manager->setTargetResolution(200, 100);
    manager->submitProgramFrame(solidMasterRendererCompositor(1919, 1080, 0, 255, 0), ActiveBuffer::a, clock, 0);
    const auto frame = renderOnce();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), 320);
    EXPECT_EQ(frame->height(), 240);
    EXPECT_GT(pixelAt(*frame, 160, 120).g, 200);
}

// Runs every test twice, named Cpu and Gpu after the parameter.
INSTANTIATE_TEST_SUITE_P(Paths, MasterRendererCompositor, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Gpu" : "Cpu"; });

}  // namespace
}  // namespace tv::devices
