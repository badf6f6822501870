// Every test pattern drawn at 1080p, animated, against the 16.7 ms frame
// budget of a 60 Hz output; a pattern above half the budget is reported.

#include "media/GeneratorPatternRenderer.h"
#include "media/PixelBufferPool.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using tv::media::GeneratorPatternRenderer;

// 1000 / 60 is about 16.67 ms, so a pattern is flagged in the summary when its time passes about
// 8.33 ms.
constexpr double kFrameBudgetMs = 1000.0 / 60.0;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Each name here becomes one registered benchmark, "Pattern1080p/" followed by the name, and is
// passed unchanged to the renderer.
const char* const kPatterns[] = {"smpte_bars", "ebu_bars",   "ARIBBars",    "alignment_grid", "checkerboard",
                                 "luminance_ramp", "LinesV", "LinesH",      "Crosshair",      "SafeArea",
                                 "Staircase",  "PLUGE",      "RGBCircles",  "CMYCircles",     "ZonePlate",
                                 "Bowtie",     "VideoNoise", "solid_black", "solid_white",    "RedField",
                                 "solid_color", "fallback"};

// Into a pooled buffer, as the output path draws every frame.
void drawPattern(benchmark::State& state, const char* name)
{
    // The pool is made once, before the timed loop, so buffer allocation stays out of the measured
    // time.
    auto pool = tv::media::PixelBufferPool::create(kWidth, kHeight, tv::media::PixelFormat::bgra8, 2);
    double time = 0.0;
    for (auto _ : state) {
        auto buffer = pool->acquire();
        GeneratorPatternRenderer::drawIntoBuffer(QString::fromLatin1(name), QStringLiteral("#ff8000"), *buffer, true,
                                                 time);
        benchmark::DoNotOptimize(buffer->data());
        // Time advances by one 60 Hz frame each iteration, so animated patterns draw a different
        // frame each time instead of the same one.
        time += 1.0 / 60.0;
    }
}

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Only plain iteration runs without an error are kept, so aggregate rows cannot overwrite
        // them; the times are in milliseconds because every benchmark is registered with
        // kMillisecond.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    // A platform already set in the environment is kept; otherwise offscreen is used, so the
    // benchmark can run without a display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    // The benchmarks are registered before Initialize, so command-line filters such as
    // --benchmark_filter apply to them.
    for (const char* name : kPatterns)
        benchmark::RegisterBenchmark((std::string("Pattern1080p/") + name).c_str(), drawPattern, name)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nShare of the %.1f ms frame budget (over 50 %% must be made faster)\n", kFrameBudgetMs);
    // The map iterates names in sorted order; for example, 5 ms gives 30.0 % with no flag, and 9
    // ms gives 54.0 % and "OVER HALF".
    for (const auto& [name, ms] : reporter.times)
        std::printf("  %-32s %6.2f ms %5.1f %%%s\n", name.c_str(), ms, 100.0 * ms / kFrameBudgetMs,
                    ms > kFrameBudgetMs / 2 ? "  OVER HALF" : "");
    return 0;
}
