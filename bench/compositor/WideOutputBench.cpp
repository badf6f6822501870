// The CPU image evaluator against the GL evaluator on very wide outputs
// (an edge-blended projector row: 7680 x 1080 and 15360 x 1080), in the same
// run. The picture: two 1920 x 1080 cards stretched across the output,
// dissolved halfway, through colour controls, over black; rendered into an
// 8-bit BGRA target and read back, waited for.
//   WideOutput/<width>/gpu, WideOutput/<width>/cpu, and the ratio cpu / gpu.
// The GPU figures need a display (scripts/test-env.sh gives Xvfb and
// llvmpipe, a software rasteriser: real GPUs are far faster); a width
// above the device's largest texture is reported as skipped.

#include "compositor/GpuPassBench.h"

#include "compositor/AffineTransform.h"
#include "compositor/CpuImageEvaluator.h"
#include "compositor/ImageGraph.h"
#include "compositor/ImageRect.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "model/RgbaColor.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

using tv::compositor::AffineTransform;
using tv::compositor::ImageGraph;
using tv::compositor::ImageRect;
using tv::media::PixelBuffer;
using tv::media::PixelFormat;

namespace {

constexpr int kHeight = 1080;
constexpr int kSourceWidth = 1920;
constexpr std::array kWidths = {7680, 15360};

ImageGraph widePicture(int width)
{
    const ImageRect bounds = ImageRect::make(0, 0, width, kHeight);
    const AffineTransform stretch = AffineTransform::scale(double(width) / kSourceWidth, 1.0);
    const ImageGraph from = ImageGraph::fromPixelBuffer(tv::bench::card(kSourceWidth, kHeight, 0)).transformed(stretch);
    const ImageGraph to = ImageGraph::fromPixelBuffer(tv::bench::card(kSourceWidth, kHeight, 1)).transformed(stretch);
    const ImageGraph black = ImageGraph::constantColor(tv::model::RgbaColor{0, 0, 0, 1}).cropped(bounds);
    return from.dissolve(to, 0.5).colorControls(0.05, 1.1, 0.9).composited(black).cropped(bounds);
}

void onGpu(benchmark::State& state, int width)
{
    tv::bench::renderPass(state, widePicture(width), width, kHeight, PixelFormat::bgra8);
}

void onCpu(benchmark::State& state, int width)
{
    const tv::compositor::CpuImageEvaluator evaluator;
    const ImageGraph picture = widePicture(width);
    const std::shared_ptr<PixelBuffer> target = PixelBuffer::create(width, kHeight, PixelFormat::bgra8);
    const ImageRect bounds = ImageRect::make(0, 0, width, kHeight);
    for (auto _ : state) {
        if (!evaluator.render(picture, bounds, *target)) {
            state.SkipWithError("the CPU render failed");
            return;
        }
    }
}

std::string name(int width, const char* evaluator)
{
    return "WideOutput/" + std::to_string(width) + "/" + evaluator;
}

}  // namespace

int main(int argc, char** argv)
{
    tv::bench::prepareGuiEnvironment();
    QGuiApplication app(argc, argv);
    for (const int width : kWidths) {
        tv::bench::timed(benchmark::RegisterBenchmark(name(width, "gpu").c_str(), onGpu, width));
        tv::bench::timed(benchmark::RegisterBenchmark(name(width, "cpu").c_str(), onCpu, width));
    }
    benchmark::Initialize(&argc, argv);
    tv::bench::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n");
    for (const int width : kWidths) {
        const double gpu = reporter.time(name(width, "gpu"));
        const double cpu = reporter.time(name(width, "cpu"));
        if (gpu > 0 && cpu > 0)
            std::printf("%d x %d: CPU evaluator / GL = %.2f (%.2f ms / %.2f ms)\n", width, kHeight, cpu / gpu, cpu,
                        gpu);
    }
    return 0;
}
