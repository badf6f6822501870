// The mesh warp renderer at 1080p on the frame bus's GPU device.
//   MeshWarp/<grid>/<format>: a 1920x1080 picture warped through a 3 x 3 or
//   16 x 16 mesh (centre points displaced), in BGRA or half float, waiting
//   for the GPU (the source drawn into a pooled texture, the mesh pass, the
//   result read back).
//   MeshWarp/copyPass/<format>: the reference, one copy pass of the same
//   picture into a 1080p buffer by the image-graph evaluator.
//   MeshWarp/cpuFallback/<grid>: the perspective fallback rendered on the
//   CPU (what a layer gets without a GPU) into a 1080p buffer.
// Counters: textures made after warm-up (goal 0). Ratios are printed at
// the end. Needs a display (scripts/test-env.sh: Xvfb and llvmpipe, a
// software rasteriser: real GPUs are far faster).

#include "compositor/CpuImageEvaluator.h"
#include "compositor/GpuImageEvaluator.h"
#include "compositor/ImageGraph.h"
#include "compositor/PerspectiveFallback.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "model/ProjectionWarpMesh.h"
#include "output/MeshWarpRenderer.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

using tv::compositor::ImageGraph;
using tv::compositor::ImageRect;
using tv::media::PixelBuffer;
using tv::media::PixelFormat;
using tv::model::ProjectionWarpMesh;
using tv::output::MeshWarpRenderer;

namespace {

// Every picture, target buffer and warp frame is 1080p.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Frames rendered before timing. warp uses them to fill the texture pool, and copyPass uses them
// to let the evaluator compile its programs.
constexpr int kWarmUpFrames = 3;

// Always draws a BGRA gradient first. Blue is (x + y) / 12, at most (1919 + 1079) / 12 = 249,
// green follows y, red follows x, and alpha is opaque. For half float, the CPU evaluator renders
// that buffer into an rgba16f one, so both formats show the same picture.
std::shared_ptr<PixelBuffer> picture(PixelFormat format)
{
    auto buffer = PixelBuffer::create(kWidth, kHeight, PixelFormat::bgra8);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = buffer->row(y);
        for (int x = 0; x < kWidth; ++x) {
            row[4 * x + 0] = std::uint8_t((x + y) / 12);
            row[4 * x + 1] = std::uint8_t(y * 255 / kHeight);
            row[4 * x + 2] = std::uint8_t(x * 255 / kWidth);
            row[4 * x + 3] = 255;
        }
    }
    buffer->markModified();
    if (format == PixelFormat::bgra8)
        return buffer;
    auto half = PixelBuffer::create(kWidth, kHeight, PixelFormat::rgba16f);
    (void)tv::compositor::CpuImageEvaluator().render(ImageGraph::fromPixelBuffer(buffer),
                                                     ImageRect::make(0, 0, kWidth, kHeight), *half);
    return half;
}

// Moves only the interior control points, x by +0.01 and y by -0.01, and leaves the border where
// it is. A 3 x 3 grid moves just its centre point; a 16 x 16 grid moves 14 x 14 = 196 points.
ProjectionWarpMesh mesh(qint64 side)
{
    ProjectionWarpMesh made(true, side, side);
    for (qint64 r = 1; r + 1 < side; ++r)
        for (qint64 c = 1; c + 1 < side; ++c) {
            const QPointF p = made.controlPoint(c, r);
            made.setControlPoint(c, r, {p.x() + 0.01, p.y() - 0.01});
        }
    return made;
}

// One renderer for the whole process, made on first use. Its texture pool and created-texture
// count carry over from one warp benchmark to the next.
std::shared_ptr<MeshWarpRenderer> renderer()
{
    static const std::shared_ptr<MeshWarpRenderer> made = MeshWarpRenderer::create(tv::media::FrameBus::shared());
    return made;
}

void warp(benchmark::State& state, qint64 side, PixelFormat format)
{
    if (!tv::media::FrameBus::shared().device()) {
        state.SkipWithError("no GPU device (run under scripts/test-env.sh)");
        return;
    }
    const ImageGraph image = ImageGraph::fromPixelBuffer(picture(format));
    const ProjectionWarpMesh grid = mesh(side);
    const auto gpuFormat = format == PixelFormat::rgba16f ? tv::platform::GpuPixelFormat::rgba16Float
                                                          : tv::platform::GpuPixelFormat::bgra8Unorm;
    const ImageRect frame = ImageRect::make(0, 0, kWidth, kHeight);
    // One frame: render, then hand the textures back to the renderer's pool so the next frame can
    // reuse them instead of making new ones. It returns false when render gives no value.
    const auto once = [&] {
        MeshWarpRenderer::TexturesInFlight textures;
        const bool done = renderer()->render(image, nullptr, textures, gpuFormat, grid, frame).has_value();
        renderer()->recycleTextures(std::move(textures));
        return done;
    };
    for (int i = 0; i < kWarmUpFrames; ++i)
        (void)once();
    // Counting from after warm-up shows only textures made in the timed frames. A steady pool
    // gives 0.
    const std::uint64_t madeBefore = renderer()->createdTextureCount();
    bool failed = false;
    for (auto _ : state)
        failed |= !once();
    state.counters["texturesMadeAfterWarmUp"] =
        static_cast<double>(renderer()->createdTextureCount() - madeBefore);
    // The failure is reported after the loop, so one failed frame does not stop the timing.
    // Reporter leaves runs with errors out of the ratios.
    if (failed)
        state.SkipWithError("a warp failed");
}

void copyPass(benchmark::State& state, PixelFormat format)
{
    const auto evaluator = tv::compositor::GpuImageEvaluator::create(tv::media::FrameBus::shared());
    if (!evaluator) {
        state.SkipWithError("no GPU device (run under scripts/test-env.sh)");
        return;
    }
    const ImageGraph image = ImageGraph::fromPixelBuffer(picture(format));
    auto target = PixelBuffer::create(kWidth, kHeight, format);
    std::mutex lock;
    std::condition_variable doneSignal;
    bool failed = false;
    // The render finishes through the callback, and the wait blocks until the callback has run. So
    // each iteration includes the GPU work, and the locals captured by reference outlive the
    // callback. The predicate also covers a callback that finishes before the wait begins.
    const auto once = [&] {
        bool done = false;
        evaluator->render(image, ImageRect::make(0, 0, kWidth, kHeight), target, {},
                          [&](std::shared_ptr<PixelBuffer> result) {
                              std::lock_guard guard(lock);
                              failed |= !result;
                              done = true;
                              doneSignal.notify_all();
                          });
        std::unique_lock guard(lock);
        doneSignal.wait(guard, [&] { return done; });
    };
    // Warm-up: the evaluator compiles its programs on its first render.
    for (int i = 0; i < kWarmUpFrames; ++i)
        once();
    for (auto _ : state)
        once();
    if (failed)
        state.SkipWithError("a copy pass failed");
}

// Both building the warped graph and rendering it on the CPU are timed; the target buffer is made
// once.
void cpuFallback(benchmark::State& state, qint64 side)
{
    const ImageGraph image = ImageGraph::fromPixelBuffer(picture(PixelFormat::bgra8));
    const ProjectionWarpMesh grid = mesh(side);
    const ImageRect frame = ImageRect::make(0, 0, kWidth, kHeight);
    auto target = PixelBuffer::create(kWidth, kHeight, PixelFormat::bgra8);
    const tv::compositor::CpuImageEvaluator cpu;
    for (auto _ : state) {
        const ImageGraph warped =
            tv::compositor::applyPerspectiveFallback(image, grid.columns, grid.rows, grid.controlPoints, frame);
        benchmark::DoNotOptimize(cpu.render(warped, frame, *target));
    }
}

class Reporter : public benchmark::ConsoleReporter {
public:
    // Stores the real time of each run without an error, keyed by its registered name. These
    // benchmarks have no repetitions, so each name gets one iteration run.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Returns 0 when either run is missing, so a skipped or failed benchmark prints 0.00. 6 ms
    // against 2 ms gives 3.00.
    [[nodiscard]] double ratio(const std::string& subject, const std::string& reference) const
    {
        const auto s = times.find(subject);
        const auto r = times.find(reference);
        return s != times.end() && r != times.end() ? s->second / r->second : 0.0;
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    // Without a display, the offscreen platform plugin is chosen. The variable must be set before
    // the application object is made, and so must the shared-context attribute.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    (void)tv::media::FrameBus::shared();
    // Four warp benchmarks, two grids by two formats. The lambdas capture side and format by value
    // because the loop variables end with each pass.
    for (const qint64 side : {3, 16})
        for (const PixelFormat format : {PixelFormat::bgra8, PixelFormat::rgba16f}) {
            const std::string name = "MeshWarp/" + std::to_string(side) + "x" + std::to_string(side) + "/"
                                     + (format == PixelFormat::bgra8 ? "bgra8" : "rgba16f");
            benchmark::RegisterBenchmark(name.c_str(), [side, format](benchmark::State& s) { warp(s, side, format); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    for (const PixelFormat format : {PixelFormat::bgra8, PixelFormat::rgba16f}) {
        const std::string name =
            std::string("MeshWarp/copyPass/") + (format == PixelFormat::bgra8 ? "bgra8" : "rgba16f");
        benchmark::RegisterBenchmark(name.c_str(), [format](benchmark::State& s) { copyPass(s, format); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const qint64 side : {3, 16}) {
        const std::string name = "MeshWarp/cpuFallback/" + std::to_string(side) + "x" + std::to_string(side);
        benchmark::RegisterBenchmark(name.c_str(), [side](benchmark::State& s) { cpuFallback(s, side); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    // Initialize runs after registration, so command-line filters apply to every benchmark
    // registered above.
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The ratios use the times the reporter kept, which stay readable after Shutdown.
    std::printf("\nMesh warp / copy pass, 1080p: 3x3 bgra8 %.2f, 16x16 bgra8 %.2f, 3x3 rgba16f %.2f, 16x16 rgba16f %.2f\n",
                reporter.ratio("MeshWarp/3x3/bgra8", "MeshWarp/copyPass/bgra8"),
                reporter.ratio("MeshWarp/16x16/bgra8", "MeshWarp/copyPass/bgra8"),
                reporter.ratio("MeshWarp/3x3/rgba16f", "MeshWarp/copyPass/rgba16f"),
                reporter.ratio("MeshWarp/16x16/rgba16f", "MeshWarp/copyPass/rgba16f"));
    std::printf("CPU fallback / GPU warp, 1080p bgra8: 3x3 %.2f, 16x16 %.2f\n",
                reporter.ratio("MeshWarp/cpuFallback/3x3", "MeshWarp/3x3/bgra8"),
                reporter.ratio("MeshWarp/cpuFallback/16x16", "MeshWarp/16x16/bgra8"));
    return 0;
}
