// The master program renderer under its real 60 Hz timer.
//
// MasterTick/<height>: for TV_MASTER_TICK_SECONDS (default 60) of real
// time, two program slots are fed at 60 Hz (a new frame generation each
// time, so every compose uploads) while 0.5 s dissolves run back to back
// (two per second), composed on the process's GPU. Reported: master frames
// published per second, ticks skipped because a pass was in flight (all,
// and after the first second), ticks coalesced at the timer, compose
// time (request to completion) against the 16.7 ms frame, and the CPU
// time of all the process's threads per compose (cpu_ms), which a loaded
// machine disturbs less than the wall time.
//
// PlainPass/<height>: the reference each compose is set against, one
// upload-draw-readback of a changing picture of the same size on the same
// GPU (tv::bench::plainPass); the ratio compose_ms_mean / plain pass is
// printed at the end, with the CPU time ratio and the machine's load
// average.
//
// PassThrough1080p against FramePublish1080p: one pass-through pass of an
// unchanged-size 1080p source (a new buffer each pass, so it publishes),
// driven by a manual tick and waited for (real time, so the hand-offs to
// the timer and render threads count), against one FrameBus::publish of
// the same buffer; allocations per pass after warm-up, counted by the
// replaced global allocator on every thread.

#include "audio/AllocationCounter.h"
#include "compositor/GpuPassBench.h"
#include "devices/CompositorMasterComposer.h"
#include "devices/NDIOutputManager.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/ProgramLayerID.h"
#include "platform/ManualTickSource.h"
#include "platform/SteadySeconds.h"
#include "platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {

using tv::devices::NDIOutputManager;
using tv::media::PixelBuffer;
using tv::model::ActiveBuffer;

constexpr double kFrameBudgetMs = 1000.0 / 60.0;
constexpr double kDissolveSeconds = 0.5;
constexpr int kBuffersPerSlot = 3;  // as a player's small pool
constexpr std::uint64_t kWarmUpComposes = 3;
constexpr qint64 kWarmUpLimitMs = 120000;
// With TV_BENCH_ALLOCATION_SITES set: passes traced after the figure, and
// the stacks printed.
constexpr int kTracedPasses = 20;
constexpr int kTracedSites = 30;

std::shared_ptr<PixelBuffer> filled(int width, int height, std::uint8_t value)
{
    auto buffer = PixelBuffer::create(width, height, tv::media::PixelFormat::bgra8);
    std::memset(buffer->data(), value, buffer->sizeInBytes());
    return buffer;
}

// Times each compose from request to completion. The figures are shared
// with the completions, which may run after the renderer is gone.
class TimingComposer final : public tv::devices::MasterComposer {
public:
    struct Figures {
        std::atomic<std::uint64_t> totalMicros{0};
        std::atomic<std::uint64_t> maxMicros{0};
        std::atomic<std::uint64_t> count{0};
    };

    explicit TimingComposer(std::shared_ptr<MasterComposer> inner) : inner_(std::move(inner)) {}

    void compose(const tv::compositor::Compositor::Inputs& inputs, std::shared_ptr<PixelBuffer> source,
                 bool sourceChanged, Completion completion) override
    {
        const double start = tv::platform::steadySeconds();
        inner_->compose(inputs, std::move(source), sourceChanged,
                        [figures = figures, start, completion = std::move(completion)](
                            std::shared_ptr<PixelBuffer> frame, bool changed) {
                            const auto micros = static_cast<std::uint64_t>((tv::platform::steadySeconds() - start) * 1e6);
                            figures->totalMicros.fetch_add(micros);
                            std::uint64_t seen = figures->maxMicros.load();
                            while (micros > seen && !figures->maxMicros.compare_exchange_weak(seen, micros)) {
                            }
                            figures->count.fetch_add(1);
                            completion(std::move(frame), changed);
                        });
    }

    const std::shared_ptr<Figures> figures = std::make_shared<Figures>();

private:
    std::shared_ptr<MasterComposer> inner_;
};

double tickSeconds()
{
    const char* text = std::getenv("TV_MASTER_TICK_SECONDS");
    const double seconds = text ? std::atof(text) : 60.0;
    return seconds > 1.0 ? seconds : 60.0;
}

void masterTick(benchmark::State& state, int width, int height)
{
    if (!tv::media::FrameBus::shared().device()) {
        state.SkipWithError("no GPU device on this display");
        return;
    }
    const double seconds = tickSeconds();
    for (auto _ : state) {
        auto defaults = tv::platform::UserDefaults::temporary();
        auto composer = std::make_shared<TimingComposer>(std::make_shared<tv::devices::CompositorMasterComposer>());
        NDIOutputManager::Options options;
        options.composer = composer;
        options.defaults = defaults.get();
        NDIOutputManager manager(options);
        manager.setTargetResolution(width, height);

        std::vector<std::shared_ptr<PixelBuffer>> slotA;
        std::vector<std::shared_ptr<PixelBuffer>> slotB;
        for (int i = 0; i < kBuffersPerSlot; ++i) {
            slotA.push_back(filled(width, height, 60));
            slotB.push_back(filled(width, height, 190));
        }
        int frame = 0;
        QTimer feeder;
        feeder.setTimerType(Qt::PreciseTimer);
        QObject::connect(&feeder, &QTimer::timeout, [&] {
            const auto& a = slotA[frame % kBuffersPerSlot];
            const auto& b = slotB[frame % kBuffersPerSlot];
            a->markModified();
            b->markModified();
            manager.submitProgramFrame(a, ActiveBuffer::a, tv::platform::steadySeconds(), 0);
            manager.submitProgramFrame(b, ActiveBuffer::b, tv::platform::steadySeconds(), 0);
            ++frame;
        });
        ActiveBuffer from = ActiveBuffer::a;
        QTimer dissolves;
        dissolves.setTimerType(Qt::PreciseTimer);
        QObject::connect(&dissolves, &QTimer::timeout, [&] {
            const ActiveBuffer to = from == ActiveBuffer::a ? ActiveBuffer::b : ActiveBuffer::a;
            manager.beginTransition(from, to, kDissolveSeconds, 0.0, QStringLiteral("dissolve"), true);
            from = to;
        });
        feeder.start(16);
        dissolves.start(static_cast<int>(kDissolveSeconds * 1000));
        // Warm-up: the first composes compile the mixer's shaders, which
        // takes seconds on llvmpipe; measuring starts after them.
        QElapsedTimer warmUp;
        warmUp.start();
        while (composer->figures->count.load() < kWarmUpComposes && warmUp.elapsed() < kWarmUpLimitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        composer->figures->totalMicros = 0;
        composer->figures->maxMicros = 0;
        composer->figures->count = 0;
        NDIOutputManager::Counters afterFirstSecond;
        QTimer::singleShot(1000, [&] { afterFirstSecond = manager.counters(); });
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
        const NDIOutputManager::Counters start = manager.counters();
        const double cpuStart = tv::bench::processCpuMilliseconds();
        QElapsedTimer elapsed;
        elapsed.start();
        loop.exec();
        const double runSeconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
        const double cpuMs = tv::bench::processCpuMilliseconds() - cpuStart;
        feeder.stop();
        dissolves.stop();
        manager.shutdown();
        const NDIOutputManager::Counters end = manager.counters();

        const double composes = static_cast<double>(composer->figures->count.load());
        state.counters["composes_started"] = static_cast<double>(end.composes - start.composes);
        state.counters["composes_done"] = composes;
        state.counters["published_per_s"] = static_cast<double>(end.published - start.published) / runSeconds;
        state.counters["ticks_per_s"] = static_cast<double>(end.ticks - start.ticks) / runSeconds;
        state.counters["skipped_in_flight"] =
            static_cast<double>(end.ticksSkippedInFlight - start.ticksSkippedInFlight);
        state.counters["skipped_after_1s"] =
            static_cast<double>(end.ticksSkippedInFlight - afterFirstSecond.ticksSkippedInFlight);
        state.counters["coalesced"] = static_cast<double>(end.ticksCoalesced - start.ticksCoalesced);
        state.counters["compose_ms_mean"] =
            composes > 0 ? static_cast<double>(composer->figures->totalMicros.load()) / composes / 1000.0 : 0.0;
        state.counters[tv::bench::kCpuCounter] = composes > 0 ? cpuMs / composes : 0.0;
        state.counters["compose_ms_max"] = static_cast<double>(composer->figures->maxMicros.load()) / 1000.0;
        state.counters["budget_ms"] = kFrameBudgetMs;
    }
}

// ---- pass-through against a plain publish ----

struct PassThroughRig {
    PassThroughRig()
    {
        NDIOutputManager::Options options;
        options.tickSource = ticks;
        options.frameBus = &bus;
        options.defaults = defaults.get();
        manager = std::make_unique<NDIOutputManager>(options);
        for (auto& buffer : buffers)
            buffer = filled(1920, 1080, 128);
    }

    tv::media::FrameBus bus{tv::media::FrameBus::shared().device()};
    std::shared_ptr<tv::platform::ManualTickSource> ticks = std::make_shared<tv::platform::ManualTickSource>();
    std::unique_ptr<tv::platform::UserDefaults> defaults = tv::platform::UserDefaults::temporary();
    std::unique_ptr<NDIOutputManager> manager;
    std::array<std::shared_ptr<PixelBuffer>, 2> buffers;
};

void passThrough(benchmark::State& state)
{
    PassThroughRig rig;
    int i = 0;
    auto pass = [&] {
        rig.manager->submitProgramFrame(rig.buffers[i++ % 2], ActiveBuffer::a, 0.0, 0);
        rig.ticks->tick();
        rig.manager->waitForRenderQueue();
    };
    for (int warm = 0; warm < 60; ++warm)
        pass();
    const std::uint64_t allocationsBefore = tv::bench::allocationCount();
    std::uint64_t passes = 0;
    for (auto _ : state) {
        pass();
        ++passes;
    }
    state.counters["allocations_per_pass"] =
        static_cast<double>(tv::bench::allocationCount() - allocationsBefore) / static_cast<double>(std::max<std::uint64_t>(passes, 1));
    if (tv::bench::allocationTraceRequested()) {
        tv::bench::startAllocationTrace();
        for (int traced = 0; traced < kTracedPasses; ++traced)
            pass();
        tv::bench::printAllocationSites(kTracedSites, kTracedPasses, "PassThrough1080p");
    }
}

void framePublish(benchmark::State& state)
{
    tv::media::FrameBus bus{tv::media::FrameBus::shared().device()};
    std::array<std::shared_ptr<PixelBuffer>, 2> buffers{filled(1920, 1080, 128), filled(1920, 1080, 128)};
    int i = 0;
    for (auto _ : state)
        bus.publish(tv::media::ProgramLayerID::masterCanvas(), buffers[i++ % 2], 0.0);
}

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            times[run.run_name.function_name] = run.GetAdjustedRealTime();
            for (const auto& [name, counter] : run.counters)
                counters[run.run_name.function_name + "." + name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::map<std::string, double> counters;
};

double loadAverage()
{
    double load[1] = {-1.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    (void)tv::media::FrameBus::shared();  // the GPU device is made on the GUI thread
    tv::bench::timed(benchmark::RegisterBenchmark("PlainPass/720p", tv::bench::plainPass, 1280, 720,
                                                  tv::media::PixelFormat::bgra8));
    tv::bench::timed(benchmark::RegisterBenchmark("PlainPass/1080p", tv::bench::plainPass, 1920, 1080,
                                                  tv::media::PixelFormat::bgra8));
    benchmark::RegisterBenchmark("MasterTick/720p", masterTick, 1280, 720)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("MasterTick/1080p", masterTick, 1920, 1080)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("PassThrough1080p", passThrough)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("FramePublish1080p", framePublish)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto time = [&](const char* name) {
        const auto found = reporter.times.find(name);
        return found == reporter.times.end() ? -1.0 : found->second;
    };
    const double pass = time("PassThrough1080p");
    const double publish = time("FramePublish1080p");
    if (pass > 0 && publish > 0)
        std::printf("\nPass-through pass (tick to published, two thread hand-offs) / one publish: %.2f (%.2f us / %.2f us)\n",
                    pass / publish, pass, publish);
    for (const char* size : {"720p", "1080p"}) {
        const double plain = time((std::string("PlainPass/") + size).c_str());
        const auto compose = reporter.counters.find(std::string("MasterTick/") + size + ".compose_ms_mean");
        const auto published = reporter.counters.find(std::string("MasterTick/") + size + ".published_per_s");
        if (plain > 0 && compose != reporter.counters.end() && published != reporter.counters.end())
            std::printf("Master compose %s: %.2f ms = %.2f plain passes (%.2f ms); %.1f frames published per "
                        "second\n",
                        size, compose->second, compose->second / plain, plain, published->second);
        const auto composeCpu = reporter.counters.find(std::string("MasterTick/") + size + "." + tv::bench::kCpuCounter);
        const auto plainCpu = reporter.counters.find(std::string("PlainPass/") + size + "." + tv::bench::kCpuCounter);
        if (composeCpu != reporter.counters.end() && plainCpu != reporter.counters.end() && plainCpu->second > 0)
            std::printf("CPU time of all threads per master frame %s: %.2f ms = %.2f plain passes (%.2f ms)\n", size,
                        composeCpu->second, composeCpu->second / plainCpu->second, plainCpu->second);
    }
    std::printf("Compose budget: %.1f ms per frame; load average at the end %.2f\n", kFrameBudgetMs, loadAverage());
    return 0;
}
