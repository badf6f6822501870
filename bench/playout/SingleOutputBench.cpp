// The single-output path: a 1920 x 1080 source fitted into a portrait
// 1080 x 1920 output with colour controls, by the image-graph single-output
// renderer on the frame bus's GPU (and, for comparison, on the CPU alone).
//   SingleOutput/<outputs>/<gpu|cpu>: one frame for 1 and for 4 outputs
//   (all started, then all waited for); its milliseconds against the
//   16.7 ms of a 60 Hz frame, and the allocations per frame after warm-up
//   made by any thread of the program (counted as the audio benchmarks
//   count them; goal 0).
// The GPU figures need a display (scripts/test-env.sh gives Xvfb and
// llvmpipe, a software rasteriser: real GPUs are far faster).

#include "audio/AllocationCounter.h"

#include "compositor/ImageGraphSingleOutputRenderer.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using tv::media::PixelBuffer;
using tv::media::PixelFormat;
using tv::compositor::ImageGraphSingleOutputRenderer;
using tv::compositor::SingleOutputPlan;

namespace {

constexpr int kSourceWidth = 1920;
constexpr int kSourceHeight = 1080;
constexpr int kOutputWidth = 1080;
constexpr int kOutputHeight = 1920;
constexpr std::array kOutputCounts = {1, 4};
constexpr double kFrameBudgetMs = 1000.0 / 60.0;
// Seconds of steady rendering per figure (llvmpipe frames are long).
constexpr double kMinimumSeconds = 2.0;
// Frames rendered before counting: programs compiled, the source uploaded,
// intermediates pooled.
constexpr int kWarmUpFrames = 4;
// With TV_BENCH_ALLOCATION_SITES set: frames traced after the figure, and
// the stacks printed.
constexpr int kTracedFrames = 8;
constexpr int kTracedSites = 40;

std::shared_ptr<PixelBuffer> card()
{
    auto buffer = PixelBuffer::create(kSourceWidth, kSourceHeight, PixelFormat::bgra8);
    for (int y = 0; y < kSourceHeight; ++y) {
        std::uint8_t* row = buffer->row(y);
        for (int x = 0; x < kSourceWidth; ++x) {
            row[4 * x + 0] = static_cast<std::uint8_t>((x * 3 + y) & 0xff);
            row[4 * x + 1] = static_cast<std::uint8_t>((y * 2) & 0xff);
            row[4 * x + 2] = static_cast<std::uint8_t>(x & 0xff);
            row[4 * x + 3] = 255;
        }
    }
    buffer->markModified();
    return buffer;
}

// The source fitted to the output's width, centred, with colour controls.
SingleOutputPlan portraitPlan()
{
    SingleOutputPlan plan;
    plan.width = kOutputWidth;
    plan.height = kOutputHeight;
    const double scale = double(kOutputWidth) / kSourceWidth;
    plan.scaleX = scale;
    plan.scaleY = scale;
    plan.translateY = (kOutputHeight - scale * kSourceHeight) / 2.0;
    plan.brightness = 0.05F;
    plan.contrast = 1.1F;
    plan.saturation = 0.9F;
    return plan;
}

// Counts completions of the frame's outputs; the completion is passed by
// reference so that handing it over allocates nothing.
class FrameWaiter {
public:
    void operator()(bool ok)
    {
        std::lock_guard guard(lock_);
        ++done_;
        failed_ = failed_ || !ok;
        changed_.notify_all();
    }
    // Waits for `count` completions; false when any failed.
    bool wait(int count)
    {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return done_ >= count; });
        done_ = 0;
        const bool ok = !failed_;
        failed_ = false;
        return ok;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int done_ = 0;
    bool failed_ = false;
};

std::string name(int outputs, bool onGpu)
{
    return "SingleOutput/" + std::to_string(outputs) + "/" + (onGpu ? "gpu" : "cpu");
}

void renderFrames(benchmark::State& state, int outputs, bool onGpu)
{
    const tv::media::FrameBus& bus = tv::media::FrameBus::shared();
    if (onGpu && !bus.device()) {
        state.SkipWithError("no GPU device (run under scripts/test-env.sh)");
        return;
    }
    // Without a GPU device the renderer renders on the CPU alone.
    const std::unique_ptr<ImageGraphSingleOutputRenderer> renderer =
        onGpu ? ImageGraphSingleOutputRenderer::create(bus) : std::make_unique<ImageGraphSingleOutputRenderer>();
    const std::shared_ptr<PixelBuffer> source = card();
    const SingleOutputPlan plan = portraitPlan();
    std::vector<std::shared_ptr<PixelBuffer>> targets;
    for (int i = 0; i < outputs; ++i)
        targets.push_back(PixelBuffer::create(kOutputWidth, kOutputHeight, PixelFormat::bgra8));
    FrameWaiter waiter;
    const auto frame = [&] {
        for (const std::shared_ptr<PixelBuffer>& target : targets)
            renderer->render(source, plan, target, std::ref(waiter));
        return waiter.wait(outputs);
    };
    for (int i = 0; i < kWarmUpFrames; ++i)
        (void)frame();
    const std::uint64_t before = tv::bench::allocationCount();
    for (auto _ : state) {
        if (!frame()) {
            state.SkipWithError("a render failed");
            return;
        }
    }
    const std::uint64_t allocations = tv::bench::allocationCount() - before;
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(allocations) / double(state.iterations()), benchmark::Counter::kDefaults);
    if (tv::bench::allocationTraceRequested()) {
        const std::string title = name(outputs, onGpu);
        tv::bench::startAllocationTrace();
        for (int i = 0; i < kTracedFrames; ++i)
            (void)frame();
        tv::bench::printAllocationSites(kTracedSites, kTracedFrames, title.c_str());
    }
}


class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const auto allocations = run.counters.find("allocs_per_frame");
            figures[run.run_name.function_name] = {
                run.GetAdjustedRealTime(), allocations == run.counters.end() ? -1.0 : double(allocations->second)};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    struct Figure {
        double milliseconds;
        double allocationsPerFrame;
    };
    std::map<std::string, Figure> figures;
};

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // as the application: one share group
    QGuiApplication app(argc, argv);
    for (const int outputs : kOutputCounts)
        for (const bool onGpu : {true, false})
            benchmark::RegisterBenchmark(name(outputs, onGpu).c_str(), renderFrames, outputs, onGpu)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(kMinimumSeconds);
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n");
    for (const auto& [figureName, figure] : reporter.figures)
        std::printf("%s: %.2f ms per frame = %.0f %% of the %.1f ms frame; %.1f allocations per frame after "
                    "warm-up\n",
                    figureName.c_str(), figure.milliseconds, 100.0 * figure.milliseconds / kFrameBudgetMs,
                    kFrameBudgetMs, figure.allocationsPerFrame);
    return 0;
}
