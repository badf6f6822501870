/*
 * Shared helpers for the compositor benchmarks: patterned test cards, one GPU evaluator for the
 * whole process, a Waiter that hands a finished buffer from the completion callback to the waiting
 * thread, and timed render-and-wait passes. Each pass runs two untimed renders, then times render
 * plus wait per iteration and records process CPU time per iteration through countCpu.
 * TimeReporter keeps each successful run's real time and CPU counter by function name, then prints
 * as the console reporter does. prepareGuiEnvironment must run before QGuiApplication is
 * constructed, because Qt reads that attribute at construction.
 */
#include "compositor/GpuPassBench.h"

#include "compositor/ImageGraph.h"
#include "compositor/ImageRect.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"

#include <QFloat16>
#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace tv::bench {

using compositor::ImageGraph;
using compositor::ImageRect;
using media::PixelBuffer;
using media::PixelFormat;

// Every channel is a byte pattern: for example, seed 1 at x=2, y=3 gives b=49, g=76, r=92. Any
// format other than bgra8 is written as four half floats (8 bytes) in RGBA order, scaled to 0..1.
// Alpha is always opaque.
std::shared_ptr<PixelBuffer> card(int width, int height, int seed, PixelFormat format)
{
    auto buffer = PixelBuffer::create(width, height, format);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = buffer->row(y);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t b = static_cast<std::uint8_t>((x * 3 + y + seed * 40) & 0xff);
            const std::uint8_t g = static_cast<std::uint8_t>((y * 2 + seed * 70) & 0xff);
            const std::uint8_t r = static_cast<std::uint8_t>((x + seed * 90) & 0xff);
            if (format == PixelFormat::bgra8) {
                row[4 * x + 0] = b;
                row[4 * x + 1] = g;
                row[4 * x + 2] = r;
                row[4 * x + 3] = 255;
            } else {
                const qfloat16 rgba[4] = {qfloat16(r / 255.0f), qfloat16(g / 255.0f), qfloat16(b / 255.0f),
                                          qfloat16(1.0f)};
                std::memcpy(row + 8 * x, rgba, sizeof rgba);
            }
        }
    }
    // Flags the freshly filled contents as changed, the same call plainPass makes each iteration
    // to force another upload.
    buffer->markModified();
    return buffer;
}

std::shared_ptr<compositor::GpuImageEvaluator> sharedEvaluator()
{
    // This static is initialised once, on the first call. A null result is kept too, so later
    // calls return null without trying again.
    static const std::shared_ptr<compositor::GpuImageEvaluator> evaluator =
        compositor::GpuImageEvaluator::create(media::FrameBus::shared());
    return evaluator;
}

void Waiter::operator()(std::shared_ptr<PixelBuffer> picture)
{
    // Stores the result under the lock, so it may be called from any thread.
    std::lock_guard guard(lock_);
    picture_ = std::move(picture);
    done_ = true;
    changed_.notify_all();
}

std::shared_ptr<PixelBuffer> Waiter::wait()
{
    std::unique_lock guard(lock_);
    // The predicate handles spurious wakeups and also a completion that arrived before wait()
    // began.
    changed_.wait(guard, [this] { return done_; });
    // Reset so the same Waiter can serve the next render. A null result means the pass failed.
    done_ = false;
    return std::move(picture_);
}

void renderPass(benchmark::State& state, const ImageGraph& image, int width, int height, PixelFormat format)
{
    const std::shared_ptr<compositor::GpuImageEvaluator> evaluator = sharedEvaluator();
    if (!evaluator) {
        state.SkipWithError("no GPU device (run under scripts/test-env.sh)");
        return;
    }
    const std::shared_ptr<PixelBuffer> target = PixelBuffer::create(width, height, format);
    const ImageRect bounds = ImageRect::make(0, 0, width, height);
    Waiter waiter;
    // Untimed: programs compiled, sources uploaded, intermediates made.
    for (int warmUp = 0; warmUp < 2; ++warmUp) {
        // std::ref passes the Waiter by reference because its mutex cannot be copied. Waiting
        // right after each render keeps it alive until the callback has run.
        evaluator->render(image, bounds, target, {}, std::ref(waiter));
        (void)waiter.wait();
    }
    // The CPU start is taken after warm-up, so program compilation and first uploads are not
    // counted.
    const double cpuStart = processCpuMilliseconds();
    for (auto _ : state) {
        evaluator->render(image, bounds, target, {}, std::ref(waiter));
        if (!waiter.wait()) {
            state.SkipWithError("the pass failed");
            return;
        }
    }
    countCpu(state, cpuStart);
}

void copyPass(benchmark::State& state, int width, int height, PixelFormat format)
{
    renderPass(state, ImageGraph::fromPixelBuffer(card(width, height, 0, format)), width, height, format);
}

void plainPass(benchmark::State& state, int width, int height, PixelFormat format)
{
    const std::shared_ptr<compositor::GpuImageEvaluator> evaluator = sharedEvaluator();
    if (!evaluator) {
        state.SkipWithError("no GPU device (run under scripts/test-env.sh)");
        return;
    }
    const std::shared_ptr<PixelBuffer> source = card(width, height, 0, format);
    const ImageGraph image = ImageGraph::fromPixelBuffer(source);
    const std::shared_ptr<PixelBuffer> target = PixelBuffer::create(width, height, format);
    const ImageRect bounds = ImageRect::make(0, 0, width, height);
    Waiter waiter;
    const auto pass = [&] {
        source->markModified();  // uploaded again, as a new frame would be
        evaluator->render(image, bounds, target, {}, std::ref(waiter));
        return waiter.wait() != nullptr;
    };
    for (int warmUp = 0; warmUp < 2; ++warmUp)
        (void)pass();
    const double cpuStart = processCpuMilliseconds();
    for (auto _ : state) {
        if (!pass()) {
            state.SkipWithError("the pass failed");
            return;
        }
    }
    countCpu(state, cpuStart);
}

void blendPass(benchmark::State& state, int width, int height, PixelFormat format)
{
    const ImageGraph from = ImageGraph::fromPixelBuffer(card(width, height, 0, format));
    const ImageGraph to = ImageGraph::fromPixelBuffer(card(width, height, 1, format));
    // A dissolve at 0.5 mixes the two differently seeded cards half and half.
    renderPass(state, from.dissolve(to, 0.5), width, height, format);
}

double processCpuMilliseconds()
{
    timespec now{};
    // Returns 0 when the clock cannot be read.
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0)
        return 0;
    // For example, 2 s and 500,000,000 ns gives 2500 ms.
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void countCpu(benchmark::State& state, double startMs)
{
    // Skipped when no iteration ran, which avoids dividing by zero.
    if (state.iterations() > 0)
        state.counters[kCpuCounter] = (processCpuMilliseconds() - startMs) / static_cast<double>(state.iterations());
}

void timed(benchmark::internal::Benchmark* benchmark)
{
    // Real time is used because the rendering happens on other threads, not the benchmark's own.
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinimumSeconds);
}

void TimeReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs)
        if (!run.error_occurred) {
            // Keyed by function name; a later run with the same name overwrites the earlier one.
            times_[run.run_name.function_name] = run.GetAdjustedRealTime();
            if (const auto counter = run.counters.find(kCpuCounter); counter != run.counters.end())
                cpu_[run.run_name.function_name] = counter->second;
        }
    // The base reporter still prints every run, failed ones included.
    ConsoleReporter::ReportRuns(runs);
}

double TimeReporter::time(const std::string& name) const
{
    const auto found = times_.find(name);
    return found == times_.end() ? -1.0 : found->second;
}

double TimeReporter::cpu(const std::string& name) const
{
    const auto found = cpu_.find(name);
    return found == cpu_.end() ? -1.0 : found->second;
}

void prepareGuiEnvironment()
{
    // Falls back to offscreen only when neither a platform nor an X display was chosen.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace tv::bench
