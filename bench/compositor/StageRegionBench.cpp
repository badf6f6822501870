// The stage region renderer on its own GPU device.
//   StageRegions4x1080p/regions: four 1920x1080 outputs of a 3840x2160
//   canvas, each a quarter slice with a keystone and edge blends on its
//   inner edges, rendered at once (as four sinks on one tick) and read back;
//   one iteration lasts until all four completions have run.
//   StageRegions4x1080p/copyPasses: the reference, four plain copy passes of
//   the same quarters on the same device (the canvas texture drawn into a
//   1080p target and read back, by the image-graph evaluator).
// The ratio regions / copy passes is printed at the end. Needs a display
// (scripts/test-env.sh gives Xvfb and llvmpipe, a software rasteriser:
// real GPUs are far faster).

#include "compositor/GpuImageEvaluator.h"
#include "compositor/ImageGraph.h"
#include "compositor/StageRegionRenderer.h"
#include "compositor/WallQuarter.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/TextureCache.h"
#include "media/TextureCacheEntry.h"
#include "model/CanvasDisplayConfig.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using tv::compositor::StageRegionRenderer;
using tv::media::PixelBuffer;
using tv::media::PixelFormat;
using tv::model::CanvasDisplayConfig;

namespace {

constexpr int kCanvasWidth = 3840;
constexpr int kCanvasHeight = 2160;
constexpr int kOutputs = 4;
constexpr qint64 kBlendOverlap = 192;  // pixels of each inner edge

// Waits for a number of completions. Any thread.
class Countdown {
public:
    void reset(int count)
    {
        std::lock_guard guard(lock_);
        remaining_ = count;
        failures_ = 0;
    }
    void done(bool succeeded)
    {
        {
            std::lock_guard guard(lock_);
            --remaining_;
            failures_ += succeeded ? 0 : 1;
        }
        zero_.notify_all();
    }
    // The failures once all are done.
    int wait()
    {
        std::unique_lock guard(lock_);
        zero_.wait(guard, [this] { return remaining_ <= 0; });
        return failures_;
    }

private:
    std::mutex lock_;
    std::condition_variable zero_;
    int remaining_ = 0;
    int failures_ = 0;
};

std::shared_ptr<PixelBuffer> makeCanvas()
{
    auto canvas = PixelBuffer::create(kCanvasWidth, kCanvasHeight, PixelFormat::bgra8);
    for (int y = 0; y < kCanvasHeight; ++y) {
        std::uint8_t* row = canvas->row(y);
        for (int x = 0; x < kCanvasWidth; ++x) {
            row[4 * x + 0] = std::uint8_t((x + y) / 24);
            row[4 * x + 1] = std::uint8_t(y * 255 / kCanvasHeight);
            row[4 * x + 2] = std::uint8_t(x * 255 / kCanvasWidth);
            row[4 * x + 3] = 255;
        }
    }
    canvas->markModified();
    return canvas;
}

// The canvas as the frame bus hands it on, uploaded on the bus's device.
std::shared_ptr<tv::media::TextureCacheEntry> canvasEntry(const std::shared_ptr<PixelBuffer>& canvas)
{
    auto entry = tv::media::FrameBus::shared().makeTexture(canvas);
    if (!entry)
        return nullptr;
    auto commands = tv::media::FrameBus::shared().commandQueue()->makeCommandBuffer();
    commands->encode(QStringLiteral("canvas upload"),
                     [entry](tv::platform::GpuContext& context) { return entry->prepareForSampling(context); });
    commands->commit();
    commands->waitUntilCompleted();
    return commands->succeeded() ? entry : nullptr;
}

struct Setup {
    std::shared_ptr<PixelBuffer> canvas = makeCanvas();
    std::shared_ptr<tv::media::TextureCacheEntry> entry = canvasEntry(canvas);
};

Setup& setup()
{
    static Setup shared;
    return shared;
}

void regions(benchmark::State& state)
{
    StageRegionRenderer& renderer = StageRegionRenderer::shared();
    if (!renderer.device() || !setup().entry) {
        state.SkipWithError("no GPU device (run under scripts/test-env.sh)");
        return;
    }
    std::array<CanvasDisplayConfig, kOutputs> displays;
    for (int i = 0; i < kOutputs; ++i)
        displays[i] = tv::bench::wallQuarter(i, QStringLiteral("1920 x 1080"), kBlendOverlap);
    Countdown countdown;
    int failures = 0;
    for (auto _ : state) {
        countdown.reset(kOutputs);
        for (const CanvasDisplayConfig& display : displays)
            renderer.renderRegion(display, setup().entry,
                                  [&countdown](std::optional<tv::compositor::RegionOutput> output) {
                                      countdown.done(output.has_value());
                                  },
                                  0.0f, 1.0f, 1.0f, 0.0);
        failures += countdown.wait();
    }
    if (failures > 0)
        state.SkipWithError("a region pass failed");
}

void copyPasses(benchmark::State& state)
{
    const std::shared_ptr<tv::platform::GpuDevice> device = StageRegionRenderer::shared().device();
    if (!device || !setup().entry) {
        state.SkipWithError("no GPU device (run under scripts/test-env.sh)");
        return;
    }
    tv::compositor::GpuImageEvaluator evaluator(device->makeCommandQueue(),
                                                std::make_shared<tv::media::TextureCache>(device));
    const tv::compositor::ImageGraph canvas = tv::compositor::ImageGraph::fromPixelBuffer(setup().canvas);
    std::array<std::shared_ptr<PixelBuffer>, kOutputs> targets;
    for (auto& target : targets)
        target = PixelBuffer::create(kCanvasWidth / 2, kCanvasHeight / 2, PixelFormat::bgra8);
    Countdown countdown;
    int failures = 0;
    for (auto _ : state) {
        countdown.reset(kOutputs);
        for (int i = 0; i < kOutputs; ++i) {
            // The image plane is y up: quarter 0 is the top left one.
            const double x = i % 2 == 1 ? kCanvasWidth / 2 : 0;
            const double y = i >= 2 ? 0 : kCanvasHeight / 2;
            evaluator.render(canvas, tv::compositor::ImageRect::make(x, y, kCanvasWidth / 2, kCanvasHeight / 2),
                             targets[i], {},
                             [&countdown](std::shared_ptr<PixelBuffer> picture) { countdown.done(picture != nullptr); });
        }
        failures += countdown.wait();
    }
    if (failures > 0)
        state.SkipWithError("a copy pass failed");
}

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The median of repetitions when there are several, else the run.
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration && !medians.count(run.run_name.function_name))
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
            if (median) {
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
                medians.insert(run.run_name.function_name);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // as the application: one share group
    QGuiApplication app(argc, argv);
    // The bus's device first, on this (the GUI) thread; then the renderer's.
    (void)tv::media::FrameBus::shared();
    (void)StageRegionRenderer::shared();
    (void)setup();  // the canvas, made and uploaded outside the timings
    benchmark::RegisterBenchmark("StageRegions4x1080p/regions", regions)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("StageRegions4x1080p/copyPasses", copyPasses)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto subject = reporter.times.find("StageRegions4x1080p/regions");
    const auto reference = reporter.times.find("StageRegions4x1080p/copyPasses");
    if (subject != reporter.times.end() && reference != reporter.times.end())
        std::printf("\nFour 1080p regions of a 2160p canvas (keystone, edge blend) / four copy passes: time ratio %.2f "
                    "(%.2f ms against %.2f ms; budget 16.7 ms)\n",
                    subject->second / reference->second, subject->second, reference->second);
    return 0;
}
