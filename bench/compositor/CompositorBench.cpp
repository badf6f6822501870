// The program mixer's compose() at 1080p, each figure against a reference
// in the same run, in 8-bit BGRA and in half float ('RGhA'):
//   Compose1080p/<format>/dissolve, /wipe, /dip: buffers A and B halfway
//   through the transition, composed and read back, waited for; against
//   BlendPass1080p/<format>: the two pictures blended half and half by one
//   pass into a target and read back.
//   Compose1080p/<format>/single: one source buffer composed; against
//   CopyPass1080p/<format>: that picture drawn into a target, read back.
// Needs a display (scripts/test-env.sh gives Xvfb and llvmpipe, a software
// rasteriser: real GPUs are far faster).

#include "compositor/GpuPassBench.h"

#include "compositor/Compositor.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

using tv::compositor::Compositor;
using tv::media::PixelBuffer;
using tv::media::PixelFormat;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

enum class Mix { dissolve, wipe, dip, single };

struct FormatCase {
    const char* name;
    PixelFormat format;
};
constexpr std::array kFormats = {FormatCase{"bgra", PixelFormat::bgra8}, FormatCase{"rgha", PixelFormat::rgba16f}};

struct MixCase {
    const char* name;
    Mix mix;
    const char* style;  // the transition style compose() reads
};
constexpr std::array kMixes = {MixCase{"dissolve", Mix::dissolve, "dissolve"}, MixCase{"wipe", Mix::wipe, "wipe"},
                               MixCase{"dip", Mix::dip, "dipBlack"}, MixCase{"single", Mix::single, ""}};

Compositor::Inputs inputsFor(const MixCase& mix, PixelFormat format)
{
    Compositor::Inputs inputs;
    inputs.targetW = kWidth;
    inputs.targetH = kHeight;
    inputs.transitionStyle = QString::fromLatin1(mix.style);
    if (mix.mix == Mix::single) {
        inputs.sourceBuffer = tv::bench::card(kWidth, kHeight, 0, format);
        return inputs;
    }
    inputs.bufferA = tv::bench::card(kWidth, kHeight, 0, format);
    inputs.bufferB = tv::bench::card(kWidth, kHeight, 1, format);
    // Just before the middle, so that a dip still shows the outgoing side.
    inputs.opacityA = 0.6;
    inputs.opacityB = 0.4;
    return inputs;
}

void compose(benchmark::State& state, MixCase mix, PixelFormat format)
{
    if (!tv::bench::sharedEvaluator()) {
        state.SkipWithError("no GPU device (run under scripts/test-env.sh)");
        return;
    }
    Compositor mixer(Compositor::Gpu{tv::media::FrameBus::shared().commandQueue(), tv::bench::sharedEvaluator()});
    const Compositor::Inputs inputs = inputsFor(mix, format);
    tv::bench::Waiter waiter;
    // Untimed: programs compiled, sources uploaded, the pool filled.
    for (int warmUp = 0; warmUp < 2; ++warmUp) {
        mixer.compose(inputs, std::ref(waiter));
        (void)waiter.wait();
    }
    for (auto _ : state) {
        mixer.compose(inputs, std::ref(waiter));
        if (!waiter.wait()) {
            state.SkipWithError("the pass failed");
            return;
        }
    }
}

std::string name(const char* figure, const FormatCase& format, const char* mix = nullptr)
{
    std::string made = std::string(figure) + "/" + format.name;
    if (mix)
        made += std::string("/") + mix;
    return made;
}

}  // namespace

int main(int argc, char** argv)
{
    tv::bench::prepareGuiEnvironment();
    QGuiApplication app(argc, argv);
    for (const FormatCase& format : kFormats) {
        tv::bench::timed(benchmark::RegisterBenchmark(name("CopyPass1080p", format).c_str(), tv::bench::copyPass,
                                                      kWidth, kHeight, format.format));
        tv::bench::timed(benchmark::RegisterBenchmark(name("BlendPass1080p", format).c_str(), tv::bench::blendPass,
                                                      kWidth, kHeight, format.format));
        for (const MixCase& mix : kMixes)
            tv::bench::timed(benchmark::RegisterBenchmark(name("Compose1080p", format, mix.name).c_str(), compose,
                                                          mix, format.format));
    }
    benchmark::Initialize(&argc, argv);
    tv::bench::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n");
    for (const FormatCase& format : kFormats) {
        const double copy = reporter.time(name("CopyPass1080p", format));
        const double blend = reporter.time(name("BlendPass1080p", format));
        for (const MixCase& mix : kMixes) {
            const double composed = reporter.time(name("Compose1080p", format, mix.name));
            const bool single = mix.mix == Mix::single;
            const double reference = single ? copy : blend;
            if (composed > 0 && reference > 0)
                std::printf("compose %s %s: %.2f ms = %.2f %s passes (%.2f ms); %.0f %% of the %.1f ms frame\n",
                            format.name, mix.name, composed, composed / reference, single ? "copy" : "blend",
                            reference, 100.0 * composed / tv::bench::kFrameBudgetMs, tv::bench::kFrameBudgetMs);
        }
    }
    return 0;
}
