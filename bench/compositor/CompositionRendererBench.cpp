// The composition renderer at 1080p, each figure against a reference in
// the same run.
//   CompositionRender1080p/gpu: one frame of an eight-layer composition
//   (a base, add, screen, multiply, overlay; a chroma-keyed, a blurred and a
//   rotated layer) rendered and read back, waited for; against
//   CopyPass1080p: one 1920x1080 texture drawn into a target and read back,
//   and PlainPass1080p: the same with the picture uploaded anew each time
//   (the plain pass the other GPU figures of the tree are set against).
//   Also its milliseconds against the 16.7 ms of a 60 Hz frame, the load
//   averages before and after (llvmpipe shares the cores with everything
//   else), and the CPU time of all the process's threads per frame against
//   the plain pass's, which a loaded machine disturbs far less.
//   CompositionRender1080p/cpu: the same frame on the CPU evaluator.
//   ChromaKeyCube/build: one 64^3 cube built; against
//   ChromaKeyPass1080p: one 1080p picture keyed through its (cached) cube on
//   the GPU and read back.
// The GPU parts need a display (scripts/test-env.sh gives Xvfb and
// llvmpipe, a software rasteriser: real GPUs are far faster).

#include "compositor/GpuPassBench.h"

#include "compositor/ChromaKeyFilter.h"
#include "compositor/CompositionRenderer.h"
#include "compositor/GpuImageEvaluator.h"
#include "compositor/ImageGraph.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "model/CompositionTimeline.h"
#include "model/Layer.h"
#include "model/LayerFX.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

using tv::compositor::ChromaKeyFilter;
using tv::compositor::CompositionRenderer;
using tv::compositor::GpuImageEvaluator;
using tv::compositor::ImageGraph;
using tv::media::FrameBus;
using tv::media::PixelBuffer;
using tv::media::PixelFormat;
using tv::model::Layer;
using tv::model::LayerBlendMode;
using tv::bench::card;
using tv::bench::kFrameBudgetMs;
using tv::bench::sharedEvaluator;
using tv::bench::timed;
using tv::bench::Waiter;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Green screen with a reddish subject in the middle.
std::shared_ptr<PixelBuffer> greenScreen(int width, int height)
{
    auto buffer = PixelBuffer::create(width, height, PixelFormat::bgra8);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = buffer->row(y);
        for (int x = 0; x < width; ++x) {
            const bool subject = x > width / 3 && x < 2 * width / 3 && y > height / 4;
            row[4 * x + 0] = subject ? 40 : 30;
            row[4 * x + 1] = subject ? 60 : 220;
            row[4 * x + 2] = subject ? 200 : 25;
            row[4 * x + 3] = 255;
        }
    }
    buffer->markModified();
    return buffer;
}

Layer layerAt(double x, double y, double width, double height, qint64 z, LayerBlendMode mode)
{
    Layer layer;
    layer.id = QUuid::createUuid();
    layer.x = x;
    layer.y = y;
    layer.width = width;
    layer.height = height;
    layer.timelineIn = 0;
    layer.timelineOut = 1000;
    layer.zIndex = z;
    layer.blendMode = mode;
    layer.fx.isMotionBlurEnabled = false;
    return layer;
}

struct Composition {
    tv::model::CompositionTimeline timeline;
    CompositionRenderer::LayerPictures pictures;
};

const Composition& eightLayers()
{
    static const Composition composition = [] {
        Composition made;
        tv::model::CompositionTrack track;
        const auto add = [&](Layer layer, std::shared_ptr<PixelBuffer> picture) {
            made.pictures.insert(layer.id, std::move(picture));
            track.layers.push_back(std::move(layer));
        };
        add(layerAt(0, 0, 1, 1, 0, LayerBlendMode::normal), card(kWidth, kHeight, 0));
        add(layerAt(0.05, 0.05, 0.5, 0.5, 1, LayerBlendMode::add), card(960, 540, 1));
        add(layerAt(0.45, 0.05, 0.5, 0.5, 2, LayerBlendMode::screen), card(960, 540, 2));
        add(layerAt(0.05, 0.45, 0.5, 0.5, 3, LayerBlendMode::multiply), card(960, 540, 3));
        add(layerAt(0.45, 0.45, 0.5, 0.5, 4, LayerBlendMode::overlay), card(960, 540, 4));
        Layer keyed = layerAt(0.25, 0.25, 0.5, 0.5, 5, LayerBlendMode::normal);
        keyed.fx.isChromaKeyEnabled = true;
        add(keyed, greenScreen(960, 540));
        Layer blurred = layerAt(0.6, 0.1, 0.3, 0.3, 6, LayerBlendMode::normal);
        blurred.fx.blurRadius = 8;
        add(blurred, card(576, 324, 5));
        Layer rotated = layerAt(0.1, 0.6, 0.3, 0.3, 7, LayerBlendMode::normal);
        rotated.rotation = 15;
        add(rotated, card(576, 324, 6));
        made.timeline.tracks.push_back(std::move(track));
        return made;
    }();
    return composition;
}

void renderComposition(benchmark::State& state, bool onGpu)
{
    CompositionRenderer::Gpu gpu;
    if (onGpu) {
        gpu = {FrameBus::shared().commandQueue(), sharedEvaluator()};
        if (!gpu.evaluator) {
            state.SkipWithError("no GPU device (run under scripts/test-env.sh)");
            return;
        }
    }
    CompositionRenderer renderer(gpu);
    const Composition& composition = eightLayers();
    Waiter waiter;
    // Untimed: programs compiled, sources uploaded, pools and intermediates
    // made, as in steady playout.
    for (int warmUp = 0; warmUp < 2; ++warmUp) {
        renderer.render(composition.timeline, kWidth, kHeight, composition.pictures, 1.0, std::ref(waiter));
        (void)waiter.wait();
    }
    const double cpuStart = tv::bench::processCpuMilliseconds();
    for (auto _ : state) {
        renderer.render(composition.timeline, kWidth, kHeight, composition.pictures, 1.0, std::ref(waiter));
        if (!waiter.wait()) {
            state.SkipWithError("the render failed");
            return;
        }
    }
    tv::bench::countCpu(state, cpuStart);
}

// One 1080p green-screen picture keyed through the (cached) cube.
void keyedPass(benchmark::State& state)
{
    tv::model::LayerFX fx;
    fx.isChromaKeyEnabled = true;
    const ImageGraph source = ImageGraph::fromPixelBuffer(greenScreen(kWidth, kHeight));
    const ImageGraph keyed = ChromaKeyFilter::shared().apply(source, fx);
    tv::bench::renderPass(state, keyed, kWidth, kHeight, PixelFormat::bgra8);
}

void buildCube(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ChromaKeyFilter::buildCube(ChromaKeyFilter::kCubeDimension,
                                                            tv::model::ChromaKeyColor::green(), 0.28f, 0.12f, 0.5f));
}

double loadAverage()
{
    double load[1] = {-1.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

}  // namespace

int main(int argc, char** argv)
{
    tv::bench::prepareGuiEnvironment();
    QGuiApplication app(argc, argv);
    const double loadBefore = loadAverage();
    timed(benchmark::RegisterBenchmark("CopyPass1080p", tv::bench::copyPass, kWidth, kHeight, PixelFormat::bgra8));
    timed(benchmark::RegisterBenchmark("PlainPass1080p", tv::bench::plainPass, kWidth, kHeight, PixelFormat::bgra8));
    timed(benchmark::RegisterBenchmark("CompositionRender1080p/gpu", renderComposition, true));
    timed(benchmark::RegisterBenchmark("CompositionRender1080p/cpu", renderComposition, false));
    timed(benchmark::RegisterBenchmark("ChromaKeyCube/build", buildCube));
    timed(benchmark::RegisterBenchmark("ChromaKeyPass1080p", keyedPass));
    benchmark::Initialize(&argc, argv);
    tv::bench::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto time = [&](const char* name) { return reporter.time(name); };
    const double copy = time("CopyPass1080p");
    const double plain = time("PlainPass1080p");
    const double gpu = time("CompositionRender1080p/gpu");
    const double cpu = time("CompositionRender1080p/cpu");
    const double cube = time("ChromaKeyCube/build");
    const double keyedPass = time("ChromaKeyPass1080p");
    std::printf("\n");
    if (copy > 0 && gpu > 0)
        std::printf("8-layer 1080p composition on the GPU: %.2f ms = %.2f copy passes (%.2f ms); %.0f %% of the "
                    "%.1f ms frame\n",
                    gpu, gpu / copy, copy, 100.0 * gpu / kFrameBudgetMs, kFrameBudgetMs);
    if (plain > 0 && gpu > 0)
        std::printf("8-layer 1080p composition / plain 1080p pass: %.2f (%.2f ms against %.2f ms)\n", gpu / plain, gpu,
                    plain);
    const double gpuCpu = reporter.cpu("CompositionRender1080p/gpu");
    const double plainCpu = reporter.cpu("PlainPass1080p");
    if (gpuCpu > 0 && plainCpu > 0)
        std::printf("CPU time of all threads per frame: 8-layer composition %.1f ms, plain pass %.1f ms: %.2f plain "
                    "passes\n",
                    gpuCpu, plainCpu, gpuCpu / plainCpu);
    if (cpu > 0 && gpu > 0)
        std::printf("CPU evaluator / GL on it: %.2f (%.2f ms)\n", cpu / gpu, cpu);
    if (cube > 0 && keyedPass > 0)
        std::printf("Chroma cube build / one 1080p keyed pass: %.2f (%.2f ms / %.2f ms)\n", cube / keyedPass, cube,
                    keyedPass);
    std::printf("Load average (1 min) before and after: %.2f, %.2f\n", loadBefore, loadAverage());
    return 0;
}
