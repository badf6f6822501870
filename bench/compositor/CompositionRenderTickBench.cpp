// How long the render tick waits for the composition playback controller
// (its clock read and latestFrames, both under the controller's lock) while
// the main thread prepares a timeline whose new NDI source takes 2 s to
// connect (an absent source waits out the search time-out). Reference: the
// same tick with nothing being prepared. The wait should stay at the
// reference's: the connect runs with the lock released.
//
// Counters per run: ticks (60 Hz), maxWaitMs (longest single tick read),
// ticksOver1ms and ticksOverBudget (over 16.7 ms, a missed output frame).

#include "compositor/CompositionPlaybackController.h"
#include "compositor/CaptureInput.h"
#include "compositor/LiveInputFactory.h"
#include "compositor/NDIInput.h"
#include "compositor/SyphonInput.h"
#include "diagnostics/ErrorManager.h"
#include "media/PixelBuffer.h"
#include "model/CompositionTimeline.h"
#include "platform/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using namespace tv;
using Clock = std::chrono::steady_clock;

// Each blocking connect sleeps for this long; the reference run sleeps the same 2 s on the main
// thread, so both runs give the render thread about 120 ticks per iteration.
constexpr auto kConnectBlock = std::chrono::seconds(2);
// 16,667 µs between ticks gives about 60 reads a second, so 2 s of prepare spans about 120 ticks.
constexpr auto kTickInterval = std::chrono::microseconds(16667);  // 60 Hz
// One frame at 60 Hz; a single read longer than this counts as a missed output frame.
constexpr double kBudgetMs = 16.7;

// An NDI receiver whose source search takes kConnectBlock.
class SlowNDIInput final : public compositor::NDIInput {
public:
    // Sleeps only when blocks is set, and always reports failure, so the source never connects,
    // like an absent source waiting out the search.
    bool connect(const QString&, const QString&) override
    {
        if (blocks)
            std::this_thread::sleep_for(kConnectBlock);
        return false;
    }
    void disconnect(bool) override {}
    // Hands out the same 1920x1080 buffer every time, under this input's own mutex.
    [[nodiscard]] std::shared_ptr<media::PixelBuffer> latestFrame() const override
    {
        const std::lock_guard hold(mutex_);
        return frame;
    }
    // Copied from the factory when the input is made, so later changes to the factory's flag do
    // not reach it.
    bool blocks = true;
    mutable std::mutex mutex_;
    std::shared_ptr<media::PixelBuffer> frame = media::PixelBuffer::create(1920, 1080, media::PixelFormat::bgra8);
};

class SlowInputs final : public compositor::LiveInputFactory {
public:
    // Reads the factory's blocks flag at creation, so the flag's value during a prepare() call
    // decides whether the NDI inputs made in that call sleep.
    std::shared_ptr<compositor::NDIInput> makeNDIInput() override
    {
        auto input = std::make_shared<SlowNDIInput>();
        input->blocks = blocks;
        return input;
    }
    // Capture and Syphon inputs come from the unavailable factory; only NDI connects are slowed.
    std::shared_ptr<compositor::CaptureInput> makeCaptureInput() override
    {
        return unavailable_->makeCaptureInput();
    }
    std::shared_ptr<compositor::SyphonInput> makeSyphonInput() override { return unavailable_->makeSyphonInput(); }
    bool blocks = true;

private:
    std::shared_ptr<compositor::LiveInputFactory> unavailable_ = compositor::LiveInputFactory::unavailable();
};

// A fresh id per call, so the same name used twice gives two different layers.
model::Layer ndiLayer(const QString& name)
{
    model::Layer layer;
    layer.id = QUuid::createUuid();
    layer.source = model::PlaylistItem(QUrl(), name, model::MediaType::ndiInput);
    layer.source.liveSourceName = name;
    layer.timelineOut = 60.0;
    return layer;
}

model::CompositionTimeline timelineOf(std::vector<model::Layer> layers)
{
    model::CompositionTimeline timeline;
    timeline.id = QUuid::createUuid();
    model::CompositionTrack track;
    track.layers = std::move(layers);
    timeline.tracks.push_back(std::move(track));
    return timeline;
}

struct TickFigures {
    std::int64_t ticks = 0;
    double maxWaitMs = 0.0;
    std::int64_t over1ms = 0;
    std::int64_t overBudget = 0;
};

// Reads as the render tick does, 60 times a second, until `stop`.
TickFigures renderTicks(const compositor::CompositionPlaybackController& controller, const std::atomic<bool>& stop)
{
    TickFigures figures;
    auto next = Clock::now();
    // Sleeping until an absolute deadline keeps the schedule from drifting with the read time;
    // after an overrun, the deadline is already past and the next read runs at once.
    while (!stop.load()) {
        const auto begin = Clock::now();
        const auto reading = controller.clockReading();
        const auto frames = controller.latestFrames();
        benchmark::DoNotOptimize(reading.time);
        benchmark::DoNotOptimize(frames.size());
        // Covers both reads together: a 0.3 ms wait counts toward neither tally, while a 20 ms
        // wait counts toward both over1ms and overBudget.
        const double waitMs = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        ++figures.ticks;
        figures.maxWaitMs = std::max(figures.maxWaitMs, waitMs);
        figures.over1ms += waitMs > 1.0 ? 1 : 0;
        figures.overBudget += waitMs > kBudgetMs ? 1 : 0;
        next += kTickInterval;
        std::this_thread::sleep_until(next);
    }
    return figures;
}

void renderTickDuringPrepare(benchmark::State& state, bool connectBlocks)
{
    auto defaults = platform::UserDefaults::temporary();
    diagnostics::ErrorManager::Options errorOptions;
    errorOptions.defaults = defaults.get();
    diagnostics::ErrorManager errors(errorOptions);
    auto inputs = std::make_shared<SlowInputs>();
    inputs->blocks = connectBlocks;
    compositor::CompositionPlaybackController::Options options;
    options.liveInputs = inputs;
    options.errorManager = &errors;

    TickFigures total;
    for (auto _ : state) {
        state.PauseTiming();
        auto controller = compositor::CompositionPlaybackController::create(options);
        const auto onAir = ndiLayer(QStringLiteral("ON AIR"));
        // The ON AIR source is set up without blocking and outside the timing, so only the second
        // source's connect can block.
        inputs->blocks = false;
        controller->prepare(timelineOf({onAir}), 2);
        inputs->blocks = connectBlocks;
        std::atomic<bool> stop{false};
        TickFigures figures;
        // The render thread starts before the timed prepare and writes figures by reference; main
        // reads them only after join().
        std::thread render([&] { figures = renderTicks(*controller, stop); });
        state.ResumeTiming();

        // The main thread's prepare: a second source joins the composition.
        controller->prepare(timelineOf({onAir, ndiLayer(QStringLiteral("ABSENT"))}), 2);
        // In the reference, nothing blocks, so the main thread waits out the same 2 s while the
        // ticks keep running.
        if (!connectBlocks)
            std::this_thread::sleep_for(kConnectBlock);

        state.PauseTiming();
        // Stopped and joined before figures is read, so the copy below does not race with the
        // render thread.
        stop.store(true);
        render.join();
        total.ticks += figures.ticks;
        // The worst wait is taken across all iterations, while the tick counts are summed across
        // the three iterations.
        total.maxWaitMs = std::max(total.maxWaitMs, figures.maxWaitMs);
        total.over1ms += figures.over1ms;
        total.overBudget += figures.overBudget;
        controller->stopAll();
        // Runs, on the main thread, the events queued during this iteration before the next
        // controller is made.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["ticks"] = static_cast<double>(total.ticks);
    state.counters["maxWaitMs"] = total.maxWaitMs;
    state.counters["ticksOver1ms"] = static_cast<double>(total.over1ms);
    state.counters["ticksOverBudget"] = static_cast<double>(total.overBudget);
}

}  // namespace

// Real time is used because each iteration is mostly sleeping; the process's CPU time would miss
// the 2 s.
BENCHMARK_CAPTURE(renderTickDuringPrepare, blockedNDIConnect, true)
    ->Name("CompositionRenderTick/whileNDIConnectBlocks2s")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(renderTickDuringPrepare, reference, false)
    ->Name("CompositionRenderTick/reference")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    // Made first, since the error manager's log queue and the processEvents() call in each
    // iteration need an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
