// The display output renderer with a recording surface, a scripted region
// renderer and a fake program state: which frame each output shows
// (whole canvas, region, independent frame, blackout), one render in
// flight, one tick waiting on a busy queue, the last good region on failure and its one warning at the 30th
// failure in a row, the output frame rate and the refresh rate. Frames are
// published on a frame bus of the test's GL device (texture entries are
// needed to count as frames); skipped without a display.

#include "compositor/RegionRenderer.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/ProgramLayerID.h"
#include "model/CanvasDisplayConfig.h"
#include "output/DisplayOutputContext.h"
#include "output/DisplayOutputRenderer.h"
#include "output/DisplaySurface.h"
#include "platform/SerialQueue.h"
#include "compositor/StageRegionUniforms.h"
#include "media/TextureCacheEntry.h"

#include "compositor/GpuTestEvaluator.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <tuple>
#include <vector>

namespace tv::output {
namespace {

using media::PixelBuffer;
using media::PixelFormat;
using media::ProgramLayerID;

std::shared_ptr<PixelBuffer> frame(int width = 4, int height = 4)
{
    return PixelBuffer::create(width, height, PixelFormat::bgra8);
}

model::CanvasDisplayConfig output(const QString& name)
{
    model::CanvasDisplayConfig display;
    display.id = QUuid::createUuid();
    display.name = name;
    return display;
}

class FakeContext final : public DisplayOutputContext {
public:
    std::shared_ptr<const OutputRoutingSnapshot> routingSnapshot() const override
    {
        std::lock_guard guard(lock);
        return snapshot;
    }
    bool isBlackout() const override { return blackout.load(); }
    bool hasRoutedCue(qint64 index) const override
    {
        std::lock_guard guard(lock);
        return std::find(routed.begin(), routed.end(), index) != routed.end();
    }
    void setMainOutputFPS(double rate) override { fps.push_back(rate); }
    void setDisplayRefreshRateHz(int hertz) override { refreshRates.push_back(hertz); }

    void setOutputs(QList<model::CanvasDisplayConfig> outputs)
    {
        auto made = std::make_shared<OutputRoutingSnapshot>();
        made->canvasDisplays = std::move(outputs);
        std::lock_guard guard(lock);
        snapshot = std::move(made);
    }

    mutable std::mutex lock;
    std::shared_ptr<const OutputRoutingSnapshot> snapshot = std::make_shared<OutputRoutingSnapshot>();
    std::vector<qint64> routed;
    std::atomic<bool> blackout{false};
    std::vector<double> fps;       // main thread
    std::vector<int> refreshRates;  // main thread
};

class RecordingSurface final : public DisplaySurface {
public:
    // A region the surface drew, and whether the canvas's texture held its
    // pixels then.
    struct DrawnRegion {
        RegionDraw draw;
        bool canvasCurrent = false;
    };

    bool present(const std::shared_ptr<PixelBuffer>& picture) override
    {
        std::lock_guard guard(lock);
        presented.push_back(picture);
        return true;
    }
    bool drawsRegion(std::int64_t width, std::int64_t height, platform::GpuPixelFormat format) override
    {
        std::lock_guard guard(lock);
        asked = {width, height, format};
        return drawsRegions;
    }
    bool presentRegion(const RegionDraw& draw) override
    {
        std::lock_guard guard(lock);
        drawn.push_back({draw, draw.canvas && draw.canvas->holdsCurrentPixels()});
        return regionDrawSucceeds;
    }
    std::vector<DrawnRegion> drawnRegions() const
    {
        std::lock_guard guard(lock);
        return drawn;
    }
    std::vector<std::shared_ptr<PixelBuffer>> pictures() const
    {
        std::lock_guard guard(lock);
        return presented;
    }
    mutable std::mutex lock;
    std::vector<std::shared_ptr<PixelBuffer>> presented;
    bool drawsRegions = false;  // guarded by lock, as the rest
    bool regionDrawSucceeds = true;
    std::tuple<std::int64_t, std::int64_t, platform::GpuPixelFormat> asked{};
    std::vector<DrawnRegion> drawn;
};

// Answers each region render from a script: a picture, a failure, or
// (held) nothing until the test answers it.
class ScriptedRegionRenderer final : public compositor::RegionRenderer {
public:
    enum class Answer { picture, failure, hold };

    void renderRegion(const model::CanvasDisplayConfig& display, std::shared_ptr<media::TextureCacheEntry>,
                      Completion completion, float, float, float, double timestamp) override
    {
        Answer answer = Answer::picture;
        std::shared_ptr<PixelBuffer> picture;
        {
            std::lock_guard guard(lock);
            ++calls;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            picture = frame();
            pictures.push_back(picture);
            lastDisplay = display;
            if (answer == Answer::hold) {
                held = std::move(completion);
                return;
            }
        }
        if (answer == Answer::failure)
            completion(std::nullopt);
        else
            completion(compositor::RegionOutput{display.id, picture, nullptr, timestamp, 4, 4});
    }
    void answerHeld()
    {
        Completion completion;
        {
            std::lock_guard guard(lock);
            completion = std::move(held);
        }
        completion(compositor::RegionOutput{lastDisplay.id, frame(), nullptr, 0.0, 4, 4});
    }
    int callCount() const
    {
        std::lock_guard guard(lock);
        return calls;
    }

    mutable std::mutex lock;
    std::deque<Answer> answers;
    std::vector<std::shared_ptr<PixelBuffer>> pictures;
    model::CanvasDisplayConfig lastDisplay;
    Completion held;
    int calls = 0;
};

class DisplayOutputRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::gpu::sharedDevice())
            GTEST_SKIP() << "no GPU device (run under scripts/test-env.sh)";
        bus = std::make_unique<media::FrameBus>(test::gpu::sharedDevice());
        context = std::make_shared<FakeContext>();
        context->setOutputs({output(QStringLiteral("Left")), output(QStringLiteral("Right")),
                             output(QStringLiteral("Third"))});
    }

    std::unique_ptr<DisplayOutputRenderer> makeRenderer(std::optional<qint64> index)
    {
        DisplayOutputRenderer::Options options;
        options.frameBus = bus.get();
        options.regionRenderer = &regions;
        options.surface = &surface;
        options.now = [this] { return clock.load(); };
        options.errorManager = &errors.manager();
        auto renderer = std::make_unique<DisplayOutputRenderer>(std::move(options));
        renderer->setScreenIndex(index);
        renderer->setContext(context);
        return renderer;
    }

    // One tick, then everything it queued (the region answer hops back to
    // the queue before the drain's own task runs).
    static void tick(DisplayOutputRenderer& renderer)
    {
        renderer.scheduleRender();
        renderer.drain();
        renderer.drain();
    }

    std::unique_ptr<media::FrameBus> bus;
    std::shared_ptr<FakeContext> context;
    ScriptedRegionRenderer regions;
    RecordingSurface surface;
    test::IsolatedErrorManager errors;
    std::atomic<double> clock{100.0};
};

TEST_F(DisplayOutputRendererTest, ChoosesTheFrameEachOutputShows)
{
    const std::shared_ptr<PixelBuffer> master = frame();
    const std::shared_ptr<PixelBuffer> independentTwo = frame();
    bus->publish(ProgramLayerID::masterCanvas(), master, 0.0);
    bus->publish(ProgramLayerID::independent(2), independentTwo, 0.0);
    struct Case {
        const char* what;
        std::optional<qint64> index;
        std::vector<qint64> routed;
        bool blackout;
        bool withContext;
        std::shared_ptr<PixelBuffer> expected;
        bool cut;  // handed to the region renderer with the output's configuration
    };
    const Case cases[] = {
        {"no index: the whole canvas", std::nullopt, {}, false, true, master, false},
        {"output 1: its region of the canvas", 1, {}, false, true, master, true},
        {"output 2 with its own cue: the independent frame", 2, {2}, false, true, independentTwo, true},
        {"output 2 with its own cue in blackout: the canvas", 2, {2}, true, true, master, true},
        {"output 1 with a cue but no frame yet: the canvas", 1, {1}, false, true, master, true},
        {"an index past the outputs: the canvas whole", 7, {}, false, true, master, false},
        {"no hub: the canvas whole", 2, {2}, false, false, master, false},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard guard(context->lock);
            context->routed = c.routed;
        }
        context->blackout = c.blackout;
        const std::optional<DisplayOutputRenderer::FrameChoice> choice =
            DisplayOutputRenderer::chooseFrame(c.index, c.withContext ? context.get() : nullptr, *bus);
        ASSERT_TRUE(choice) << c.what;
        EXPECT_EQ(choice->picture, c.expected) << c.what;
        EXPECT_TRUE(choice->texture) << c.what;
        EXPECT_EQ(choice->display.has_value(), c.cut) << c.what;
        if (c.cut && c.index) {
            EXPECT_EQ(choice->display->name, context->snapshot->canvasDisplays[*c.index].name) << c.what;
        }
    }
}

TEST_F(DisplayOutputRendererTest, NothingPublishedDrawsNothing)
{
    EXPECT_FALSE(DisplayOutputRenderer::chooseFrame(1, context.get(), *bus));
    const auto renderer = makeRenderer(1);
    tick(*renderer);
    EXPECT_TRUE(surface.pictures().empty());
    EXPECT_FALSE(renderer->isRenderScheduled());
    EXPECT_EQ(renderer->counters().rendersUnpresented, 1);
}

TEST_F(DisplayOutputRendererTest, WholeCanvasIsPresentedWithoutARegionRender)
{
    const std::shared_ptr<PixelBuffer> master = frame();
    bus->publish(ProgramLayerID::masterCanvas(), master, 0.0);
    const auto renderer = makeRenderer(std::nullopt);
    tick(*renderer);
    EXPECT_EQ(regions.callCount(), 0);
    ASSERT_EQ(surface.pictures().size(), 1u);
    EXPECT_EQ(surface.pictures()[0], master);
}

TEST_F(DisplayOutputRendererTest, TicksWhileARegionRenderIsInFlightAreDropped)
{
    bus->publish(ProgramLayerID::masterCanvas(), frame(), 0.0);
    const auto renderer = makeRenderer(0);
    regions.answers = {ScriptedRegionRenderer::Answer::hold};
    tick(*renderer);
    tick(*renderer);
    tick(*renderer);
    EXPECT_EQ(regions.callCount(), 1);
    EXPECT_TRUE(renderer->isRenderScheduled());
    regions.answerHeld();
    renderer->drain();
    EXPECT_FALSE(renderer->isRenderScheduled());
    EXPECT_EQ(surface.pictures().size(), 1u);
    tick(*renderer);
    EXPECT_EQ(regions.callCount(), 2);
    const DisplayOutputRenderer::Counters counted = renderer->counters();
    EXPECT_EQ(counted.ticks, 4);
    EXPECT_EQ(counted.ticksDropped, 2);
    EXPECT_EQ(counted.rendersPresented, 2);
    EXPECT_EQ(counted.rendersUnpresented, 0);
}

TEST_F(DisplayOutputRendererTest, TicksWhileTheQueueIsBusyWaitThereNoMoreThanOneDeep)
{
    // Regression: each tick was queued; with draws slower than the refresh
    // the queue grew by thousands of ticks an hour.
    bus->publish(ProgramLayerID::masterCanvas(), frame(), 0.0);
    const auto renderer = makeRenderer(std::nullopt);
    std::mutex lock;
    std::condition_variable changed;
    bool busy = true;
    renderer->queue().async([&] {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return !busy; });
    });
    constexpr int kTicks = 100;
    for (int i = 0; i < kTicks; ++i)
        renderer->scheduleRender();
    {
        std::lock_guard guard(lock);
        busy = false;
    }
    changed.notify_all();
    renderer->drain();
    const DisplayOutputRenderer::Counters counted = renderer->counters();
    EXPECT_EQ(counted.ticks, 1) << "ticks that waited on the queue";
    EXPECT_EQ(counted.ticksCoalesced, kTicks - 1);
    EXPECT_EQ(surface.pictures().size(), 1u);
    tick(*renderer);
    EXPECT_EQ(renderer->counters().ticks, 2) << "a tick after the queue has caught up reaches it";
    EXPECT_EQ(surface.pictures().size(), 2u);
}

TEST_F(DisplayOutputRendererTest, FailedRegionShowsTheOutputsLastGoodRegionAgain)
{
    bus->publish(ProgramLayerID::masterCanvas(), frame(), 0.0);
    const auto renderer = makeRenderer(1);
    regions.answers = {ScriptedRegionRenderer::Answer::failure, ScriptedRegionRenderer::Answer::picture,
                       ScriptedRegionRenderer::Answer::failure, ScriptedRegionRenderer::Answer::failure};
    tick(*renderer);
    EXPECT_TRUE(surface.pictures().empty()) << "no good region yet: nothing drawn";
    tick(*renderer);
    tick(*renderer);
    tick(*renderer);
    const std::vector<std::shared_ptr<PixelBuffer>> shown = surface.pictures();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], regions.pictures[1]);
    EXPECT_EQ(shown[1], regions.pictures[1]);
    EXPECT_EQ(shown[2], regions.pictures[1]);
    EXPECT_EQ(renderer->counters().rendersPresented, 3) << "a last good region shown again counts as presented";
    EXPECT_EQ(renderer->counters().rendersUnpresented, 1);
}

TEST_F(DisplayOutputRendererTest, SurfaceThatDrawsRegionsGetsTheCanvasUploadedInsteadOfARegionRender)
{
    const std::shared_ptr<PixelBuffer> master = frame(8, 6);
    bus->publish(ProgramLayerID::masterCanvas(), master, 0.0);
    surface.drawsRegions = true;
    const auto renderer = makeRenderer(1);
    renderer->scheduleRender();
    // The upload runs on the bus's GPU thread, then the draw on the queue.
    ASSERT_TRUE(test::waitUntil([&] {
        renderer->drain();
        return !renderer->isRenderScheduled();
    }));
    EXPECT_EQ(regions.callCount(), 0);
    EXPECT_EQ(surface.asked, std::make_tuple(std::int64_t{1920}, std::int64_t{1080}, platform::GpuPixelFormat::bgra8Unorm))
        << "asked with the output's size (the default) and the canvas's texture format";
    const std::vector<RecordingSurface::DrawnRegion> drawn = surface.drawnRegions();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].draw.canvas->pixelBuffer(), master);
    EXPECT_TRUE(drawn[0].canvasCurrent) << "the canvas is uploaded before the surface samples it";
    EXPECT_EQ(drawn[0].draw.width, 1920);
    EXPECT_EQ(drawn[0].draw.height, 1080);
    const model::CanvasDisplayConfig display = context->routingSnapshot()->canvasDisplays[1];
    EXPECT_EQ(drawn[0].draw.uniforms.values(),
              compositor::StageRegionUniforms::make(display, 8, 6, 1920, 1080, 0.0f, 1.0f, 1.0f).values());
    EXPECT_EQ(renderer->counters().rendersPresented, 1);
}

TEST_F(DisplayOutputRendererTest, FailureAfterARegionTheSurfaceDrewShowsNoOlderRegion)
{
    bus->publish(ProgramLayerID::masterCanvas(), frame(), 0.0);
    const auto renderer = makeRenderer(1);
    tick(*renderer);
    ASSERT_EQ(surface.pictures().size(), 1u) << "a region from the region renderer";
    const auto drawOnce = [&] {
        renderer->scheduleRender();
        return test::waitUntil([&] {
            renderer->drain();
            return !renderer->isRenderScheduled();
        });
    };
    {
        std::lock_guard guard(surface.lock);
        surface.drawsRegions = true;
    }
    ASSERT_TRUE(drawOnce());
    {
        std::lock_guard guard(surface.lock);
        surface.regionDrawSucceeds = false;
    }
    ASSERT_TRUE(drawOnce());
    EXPECT_EQ(surface.drawnRegions().size(), 2u);
    EXPECT_EQ(surface.pictures().size(), 1u) << "the screen keeps the newer region it drew";
    EXPECT_EQ(renderer->counters().rendersPresented, 2);
    EXPECT_EQ(renderer->counters().rendersUnpresented, 1);
}

TEST_F(DisplayOutputRendererTest, ThirtiethFailureInARowIsReportedOnce)
{
    bus->publish(ProgramLayerID::masterCanvas(), frame(), 0.0);
    const auto renderer = makeRenderer(1);
    const auto warnings = [this] {
        test::pumpEvents();
        qsizetype count = 0;
        for (const diagnostics::ErrorLogEntry& entry : errors.history())
            if (entry.title == QStringLiteral("Display Render Pipeline Failure"))
                ++count;
        return count;
    };
    const auto fail = [&](int times) {
        for (int i = 0; i < times; ++i) {
            regions.answers.push_back(ScriptedRegionRenderer::Answer::failure);
            tick(*renderer);
        }
    };
    fail(29);
    EXPECT_EQ(warnings(), 0);
    fail(1);
    EXPECT_EQ(warnings(), 1);
    fail(40);
    EXPECT_EQ(warnings(), 1) << "one report per run of failures";
    tick(*renderer);  // a success ends the run
    fail(30);
    EXPECT_EQ(warnings(), 2);
    const diagnostics::ErrorLogEntry& last = errors.history().front();
    EXPECT_EQ(last.message, QStringLiteral("StageRegion failed to render for 'Right' (30 consecutive frames). "
                                           "Re-emitting last good frame or dropping."));
}

TEST_F(DisplayOutputRendererTest, OutputZeroPublishesItsFrameRateAboutOnceASecond)
{
    bus->publish(ProgramLayerID::masterCanvas(), frame(), 0.0);
    context->setOutputs({});  // output 0 without a configuration: drawn whole
    const auto zero = makeRenderer(0);
    const auto one = makeRenderer(1);
    for (int i = 1; i <= 60; ++i) {
        clock = 100.0 + i / 60.0;
        tick(*zero);
        tick(*one);
    }
    ASSERT_TRUE(test::waitUntil([this] { return !context->fps.empty(); }));
    test::pumpEvents();
    ASSERT_EQ(context->fps.size(), 1u) << "output 1 never publishes";
    EXPECT_DOUBLE_EQ(context->fps[0], 60.0);
    EXPECT_EQ(surface.pictures().size(), 120u);
}

TEST_F(DisplayOutputRendererTest, RefreshRateReportedIsTheLastScreens)
{
    const auto renderer = makeRenderer(3);
    renderer->publishRefreshRate(60);
    renderer->publishRefreshRate(120);
    ASSERT_FALSE(context->refreshRates.empty());
    EXPECT_EQ(context->refreshRates.back(), 120);
}

}  // namespace
}  // namespace tv::output
