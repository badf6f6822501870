/*
 * Tests the renderer that places one source by scale and translation over black into a target of
 * the plan's size and applies brightness, contrast and saturation. The CPU tests check pixels and
 * expect the completion to have run once by the time render returns, with true when it drew and
 * false when nothing could be drawn. The GL tests skip without a device, wait for the completion,
 * drain the device so no later call can slip past, and compare the GPU target with the CPU render
 * of the same plan. CompletionRecord is the shared probe: it counts calls and keeps the last
 * result.
 */
#include "compositor/GpuImageEvaluator.h"
#include "compositor/GpuTestEvaluator.h"
#include "compositor/ImageGraph.h"
#include "compositor/ImageGraphSingleOutputRenderer.h"
#include "compositor/TestPictures.h"
#include "media/PixelBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace tv::compositor {
namespace {

using media::PixelBuffer;
using media::PixelFormat;
using tv::test::pictures::Pixel;
using tv::test::pictures::pixelAt;

using tv::test::pictures::kBlack;
using tv::test::pictures::kBlue;
using tv::test::pictures::kGreen;
using tv::test::pictures::kRed;
using tv::test::pictures::kWhite;

// 8-bit rounding of the evaluators' float results.
constexpr int kLevelTolerance = 1;

// Records every call of a render completion; any thread.
class CompletionRecord {
public:
    // The lambda captures this, so the record must outlive every call of the completion; waiters
    // are woken only after the lock is released.
    ImageGraphSingleOutputRenderer::Completion completion()
    {
        return [this](bool ok) {
            {
                const std::lock_guard guard(lock_);
                ++calls_;
                ok_ = ok;
            }
            called_.notify_all();
        };
    }
    [[nodiscard]] bool waitForCall()
    {
        std::unique_lock guard(lock_);
        // Returns false after kCompletionWait without a call; the predicate also covers a call
        // made before the wait began and spurious wakeups.
        return called_.wait_for(guard, tv::test::gpu::kCompletionWait, [this] { return calls_ > 0; });
    }
    [[nodiscard]] int calls() const
    {
        const std::lock_guard guard(lock_);
        return calls_;
    }
    [[nodiscard]] bool ok() const
    {
        const std::lock_guard guard(lock_);
        return ok_;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable called_;
    int calls_ = 0;
    bool ok_ = false;
};

// Each of the four channels may differ by one 8-bit level.
void expectPixelNear(const PixelBuffer& buffer, int x, int y, const Pixel& expected)
{
    const Pixel actual = pixelAt(buffer, x, y);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(actual[k], expected[k], kLevelTolerance)
            << "pixel (" << x << ", " << y << ") channel " << k;
}

// The same scale is used on both axes.
SingleOutputPlan planOf(int width, int height, double scale, double translateX, double translateY)
{
    SingleOutputPlan plan;
    plan.width = width;
    plan.height = height;
    plan.scaleX = plan.scaleY = scale;
    plan.translateX = translateX;
    plan.translateY = translateY;
    return plan;
}

// A 2 x 2 card whose corners all differ: red, green over blue, white.
std::shared_ptr<PixelBuffer> cornerCard(PixelFormat format = PixelFormat::bgra8)
{
    return tv::test::pictures::picture({{kRed, kGreen}, {kBlue, kWhite}}, format);
}

// Renders on the CPU and returns the target; fails the test when the
// completion is not called exactly once with true.
std::shared_ptr<PixelBuffer> renderPlanOnCpu(const std::shared_ptr<PixelBuffer>& source, const SingleOutputPlan& plan)
{
    // The counts are read as soon as render returns, so a renderer built without a GPU queue must
    // finish its completion inside render.
    ImageGraphSingleOutputRenderer renderer;
    auto target = PixelBuffer::create(plan.width, plan.height, PixelFormat::bgra8);
    CompletionRecord record;
    renderer.render(source, plan, target, record.completion());
    EXPECT_EQ(record.calls(), 1);
    EXPECT_TRUE(record.ok());
    return target;
}

TEST(ImageGraphSingleOutputRenderer, PlacesTheSourceByScaleAndTranslationOverBlack)
{
    // Scale 3 puts the source's pixel centres on target pixel centres; the
    // translation is in the y-up plane, so the 1 px bottom margin leaves 2 px
    // at the top of a 9-row target.
    const auto target = renderPlanOnCpu(cornerCard(), planOf(10, 9, 3.0, 1.0, 1.0));
    ASSERT_TRUE(target);
    expectPixelNear(*target, 2, 3, kRed);
    expectPixelNear(*target, 5, 3, kGreen);
    expectPixelNear(*target, 2, 6, kBlue);
    expectPixelNear(*target, 5, 6, kWhite);
    // Scale 3 with translation 1 puts the source on x 1..7, so columns 0, 8 and 9 stay black;
    // vertically it covers 1..7 up from the bottom of 9 rows, so rows 0, 1 and 8 from the top stay
    // black. Source pixel centres fall at x 2 and 5, y 3 and 6.
    const std::array<std::pair<int, int>, 6> bars = {{{0, 4}, {8, 4}, {9, 4}, {3, 0}, {3, 1}, {3, 8}}};
    for (const auto& [x, y] : bars)
        expectPixelNear(*target, x, y, kBlack);
}

TEST(ImageGraphSingleOutputRenderer, AppliesColourControlsToThePictureAndTheBars)
{
    // c' = ((luma + (c - luma) s) + b - 0.5) k + 0.5 on (0.8, 0.4, 0.2), Rec. 709 luma 0.4706.
    struct Case {
        const char* name;
        float brightness;
        float contrast;
        float saturation;
        Pixel picture;
        Pixel bar;
    };
    const Case cases[] = {
        {"neutral", 0.0F, 1.0F, 1.0F, {204, 102, 51, 255}, kBlack},
        {"brightness", 0.1F, 1.0F, 1.0F, {230, 128, 77, 255}, {26, 26, 26, 255}},
        {"contrast", 0.0F, 0.5F, 1.0F, {166, 115, 89, 255}, {64, 64, 64, 255}},
        {"saturation", 0.0F, 1.0F, 0.0F, {120, 120, 120, 255}, kBlack},
    };
    const auto source = tv::test::pictures::row({{204, 102, 51, 255}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A 3 by 1 target with the 1-pixel source moved to column 1, so columns 0 and 2 are bars
        // that show the grade applied to black.
        SingleOutputPlan plan = planOf(3, 1, 1.0, 1.0, 0.0);
        plan.brightness = c.brightness;
        plan.contrast = c.contrast;
        plan.saturation = c.saturation;
        const auto target = renderPlanOnCpu(source, plan);
        ASSERT_TRUE(target);
        expectPixelNear(*target, 1, 0, c.picture);
        expectPixelNear(*target, 0, 0, c.bar);
        expectPixelNear(*target, 2, 0, c.bar);
    }
}

TEST(ImageGraphSingleOutputRenderer, CompletesOnceWithFalseWhenNothingCanBeDrawn)
{
    struct Case {
        const char* name;
        bool source;
        int targetWidth;  // 0: no target
        int targetHeight;
    };
    // The plan is 4 by 4; a missing source, a missing target or a target smaller on either axis
    // than the plan must each yield one call with false.
    const Case cases[] = {
        {"no source", false, 4, 4},
        {"no target", true, 0, 0},
        {"target narrower than the plan", true, 3, 4},
        {"target shorter than the plan", true, 4, 3},
    };
    ImageGraphSingleOutputRenderer renderer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = c.targetWidth > 0 ? PixelBuffer::create(c.targetWidth, c.targetHeight, PixelFormat::bgra8)
                                        : nullptr;
        CompletionRecord record;
        renderer.render(c.source ? cornerCard() : nullptr, planOf(4, 4, 1.0, 0.0, 0.0), target,
                        record.completion());
        EXPECT_EQ(record.calls(), 1);
        EXPECT_FALSE(record.ok());
    }
}

// ---- GL, under scripts/test-env.sh ----

#define TV_REQUIRE_SINGLE_OUTPUT_GPU(name)                                                       \
    const std::shared_ptr<compositor::GpuImageEvaluator> name = tv::test::gpu::sharedEvaluator(); \
    if (!name)                                                                                    \
        GTEST_SKIP() << "no GPU device (run under scripts/test-env.sh)";

TEST(ImageGraphSingleOutputRendererGpu, MatchesTheCpuRender)
{
    TV_REQUIRE_SINGLE_OUTPUT_GPU(evaluator);
    const auto device = tv::test::gpu::sharedDevice();
    // The renderer gets a command queue of the shared device and the shared evaluator, so it draws
    // on the GPU.
    ImageGraphSingleOutputRenderer renderer({device->makeCommandQueue(), evaluator});
    struct Case {
        const char* name;
        SingleOutputPlan plan;
    };
    SingleOutputPlan graded = planOf(33, 21, 2.5, 3.0, 1.5);
    graded.brightness = 0.05F;
    graded.contrast = 1.2F;
    graded.saturation = 0.6F;
    const Case cases[] = {
        {"placed", planOf(33, 21, 2.5, 3.0, 1.5)},
        {"graded", graded},
    };
    const auto source = tv::test::pictures::testCard(12, 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = PixelBuffer::create(c.plan.width, c.plan.height, PixelFormat::bgra8);
        CompletionRecord record;
        renderer.render(source, c.plan, target, record.completion());
        // Wait for the completion, then drain the device so every committed buffer has run before
        // the target is read and the call count is checked.
        ASSERT_TRUE(record.waitForCall());
        tv::test::gpu::drain(*device);
        EXPECT_EQ(record.calls(), 1);
        ASSERT_TRUE(record.ok());
        const auto reference = renderPlanOnCpu(source, c.plan);
        // The GPU target may differ from the CPU reference by at most 2 levels in any channel.
        EXPECT_LE(tv::test::pictures::largestDifference(*target, *reference), 2.0);
    }
}

TEST(ImageGraphSingleOutputRendererGpu, AFailedJobListCompletesOnceWithFalse)
{
    TV_REQUIRE_SINGLE_OUTPUT_GPU(evaluator);
    // A queue whose device is gone: the evaluator encodes its jobs, the
    // commit fails them.
    ImageGraphSingleOutputRenderer renderer(
        {std::make_shared<platform::GpuCommandQueue>(std::weak_ptr<platform::GpuDevice>{}), evaluator});
    const SingleOutputPlan plan = planOf(8, 8, 2.0, 2.0, 2.0);
    CompletionRecord record;
    renderer.render(cornerCard(), plan, PixelBuffer::create(8, 8, PixelFormat::bgra8), record.completion());
    ASSERT_TRUE(record.waitForCall());
    // Draining the shared device makes sure no later completion call is still in flight.
    tv::test::gpu::drain(*tv::test::gpu::sharedDevice());
    EXPECT_EQ(record.calls(), 1);
    EXPECT_FALSE(record.ok());
}

}  // namespace
}  // namespace tv::compositor
