#pragma once
// What the compositor benchmarks share: test cards, a completion waiter,
// the GL evaluator on the frame bus's device, the reference passes every
// figure is set against (one texture drawn into a target and read back; two
// textures blended into a target and read back), and a reporter that keeps
// each benchmark's time for the ratios printed at the end.
// Main thread, except Waiter (any thread signals, one thread waits).

#include "compositor/GpuImageEvaluator.h"
#include "media/PixelFormat.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tv::compositor {
class ImageGraph;
}
namespace tv::media {
class PixelBuffer;
}

namespace tv::bench {

// Seconds of steady rendering per figure (llvmpipe frames are long).
inline constexpr double kMinimumSeconds = 2.0;
// A 60 Hz frame, in milliseconds.
inline constexpr double kFrameBudgetMs = 1000.0 / 60.0;

// A picture with structure in every channel (premultiplied, opaque), in
// either pixel format.
[[nodiscard]] std::shared_ptr<media::PixelBuffer> card(int width, int height, int seed,
                                                       media::PixelFormat format = media::PixelFormat::bgra8);

// The GL evaluator on the frame bus's device (made once); nullptr without a
// display.
[[nodiscard]] std::shared_ptr<compositor::GpuImageEvaluator> sharedEvaluator();

// Waits for one completion of a pass.
class Waiter {
public:
    void operator()(std::shared_ptr<media::PixelBuffer> picture);
    [[nodiscard]] std::shared_ptr<media::PixelBuffer> wait();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool done_ = false;
    std::shared_ptr<media::PixelBuffer> picture_;
};

// `image`'s pixels (0, 0, width, height) rendered by the GL evaluator into
// a target of `format` and read back, waited for; two untimed passes first.
void renderPass(benchmark::State& state, const compositor::ImageGraph& image, int width, int height,
                media::PixelFormat format);
// Reference: one width x height card in `format` drawn into a target of
// that format and read back, waited for.
void copyPass(benchmark::State& state, int width, int height, media::PixelFormat format);
// Reference, "a plain pass": one width x height card in `format` with new
// contents each time, uploaded, drawn into a target of that format and
// read back, waited for (what a frame that changes every tick costs at
// the least).
void plainPass(benchmark::State& state, int width, int height, media::PixelFormat format);
// Reference: two cards blended half and half into a target, read back.
void blendPass(benchmark::State& state, int width, int height, media::PixelFormat format);

// The CPU time of the whole process (every thread: the caller, the GPU
// thread, the software rasteriser's), in milliseconds: on a loaded machine
// what the passes cost stays comparable when their wall time does not.
[[nodiscard]] double processCpuMilliseconds();
// Keeps, as the counter kCpuCounter of `state`, the process's CPU time per
// iteration since `startMs` (processCpuMilliseconds()).
inline constexpr char kCpuCounter[] = "cpu_ms";
void countCpu(benchmark::State& state, double startMs);

// Sets the options every GPU figure uses (milliseconds, real time, at
// least kMinimumSeconds).
void timed(benchmark::internal::Benchmark* benchmark);

// Keeps each run's adjusted real time by benchmark name.
class TimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // The time of `name` (as registered) in the benchmark's unit, or -1 when it did not run.
    [[nodiscard]] double time(const std::string& name) const;
    // Its kCpuCounter, or -1 when it kept none.
    [[nodiscard]] double cpu(const std::string& name) const;

private:
    std::map<std::string, double> times_;
    std::map<std::string, double> cpu_;
};

// As the application: Qt's global share context; offscreen without a
// display (GPU figures then skip).
void prepareGuiEnvironment();

}  // namespace tv::bench
