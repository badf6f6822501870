// The whole 60 Hz program tick at 1080p, on the real master renderer and
// its own timer, for TV_WHOLE_TICK_SECONDS of real time (default 60; a few
// seconds check that it builds and runs).
//
// Each tick: the stage composition (four layers fed by live inputs whose
// pictures change every frame: a full-frame base, an added, a screened and
// a rotated layer) is rendered at 1920x1080 by the composition renderer;
// the mixer dissolves it with a program clip in the other slot (0.5 s
// dissolves back to back, so every tick mixes); the master frame is
// published on the frame bus; and, as the output sinks do on each master
// frame, four regions of it (a 2 x 2 wall of 960x540 outputs with keystone
// and edge blends) are cut by the stage region renderer.
//
// WholeTick/1080p counters, all after warm-up:
//   frames: master frames whose four regions were all cut;
//   framesOverBudget: of those, how many took over 16.7 ms from the tick
//     that started them to the fourth region's answer;
//   ticksSkipped: ticks that found the previous pass still running (each a
//     60 Hz frame never made); regionSkips: regions not cut because that
//     output's previous cut was still running;
//   latencyMsMean/Max: tick start to fourth region;
//   frameBuffersAllocated: pixel buffers of 64 KiB or more allocated
//     (pooled or not; goal 0 once pools are warm), counted at the aligned
//     allocation every pixel buffer goes through;
//   heapAllocsPerFrame: operator new calls on every thread per frame.
//
// WholeTick/1080p/whileNDIConnectBlocks2s: the same tick for 5 s while, one
// second in, the main thread prepares a fifth live layer whose network
// search blocks it for 2 s. tickReadMsMax is the longest the tick spent
// reading the composition (clock, timeline and pictures, all under the
// playback controller's lock) and handing it to the renderer; ticks in the
// blocked window should look like the others.
//
// Needs a display (scripts/test-env.sh: Xvfb and llvmpipe, a software
// rasteriser; real GPUs are far faster). For the two-core figure run it
// under `taskset -c 0,1`.

#include "compositor/CompositionPlaybackController.h"
#include "compositor/CompositionRenderer.h"
#include "compositor/StageRegionRenderer.h"
#include "compositor/WallQuarter.h"
#include "devices/CompositionFrameSource.h"
#include "devices/ControllerCompositionSource.h"
#include "devices/NDIOutputManager.h"
#include "diagnostics/ErrorManager.h"
#include "media/FrameBus.h"
#include "media/MasterVideoFrame.h"
#include "media/PixelBuffer.h"
#include "media/ProgramLayerID.h"
#include "model/CanvasDisplayConfig.h"
#include "model/CompositionTimeline.h"
#include "model/Layer.h"
#include "audio/MasterAudioEngine.h"
#include "platform/NullAudioBackend.h"
#include "platform/SteadySeconds.h"
#include "platform/UserDefaults.h"

#include "audio/AllocationCounter.h"
#include "compositor/FakeLiveInputs.h"
#include "compositor/GpuPassBench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<std::uint64_t> gFrameBuffers{0};

// Pixel buffers are at least this large; smaller aligned blocks are not
// counted as frame buffers.
constexpr std::size_t kFrameBufferBytes = 64 * 1024;

}  // namespace

// Every pixel buffer's memory comes from aligned_alloc; counting the large
// ones counts frame buffers made, pooled or not. memalign memory is freed
// with free, as aligned_alloc's is.
extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    if (size >= kFrameBufferBytes)
        gFrameBuffers.fetch_add(1, std::memory_order_relaxed);
    return memalign(alignment, size);
}

namespace {

using tv::devices::NDIOutputManager;
using tv::media::PixelBuffer;
using tv::model::ActiveBuffer;
using tv::model::Layer;
using tv::model::LayerBlendMode;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;
constexpr int kFeedIntervalMs = 16;  // the clip and the live inputs, ~60 Hz
constexpr double kDissolveSeconds = 0.5;
constexpr int kBuffersPerSource = 3;  // as a player's or receiver's small pool
constexpr int kOutputs = 4;
constexpr qint64 kBlendOverlap = 96;  // pixels of each inner edge of a 960x540 output
constexpr std::uint64_t kWarmUpFrames = 10;
constexpr double kWarmUpSettleSeconds = 2.0;  // two dissolve cycles: every pool made
constexpr qint64 kWarmUpLimitMs = 120000;
constexpr qint64 kDrainLimitMs = 10000;
constexpr double kDefaultSeconds = 60.0;
constexpr double kBlockedRunSeconds = 5.0;
constexpr int kBlockAfterMs = 1000;
constexpr auto kConnectBlock = std::chrono::seconds(2);

double runSeconds()
{
    const char* text = std::getenv("TV_WHOLE_TICK_SECONDS");
    const double seconds = text ? std::atof(text) : kDefaultSeconds;
    return seconds > 0.0 ? seconds : kDefaultSeconds;
}

std::shared_ptr<PixelBuffer> filled(int width, int height, std::uint8_t value)
{
    auto buffer = PixelBuffer::create(width, height, tv::media::PixelFormat::bgra8);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = buffer->row(y);
        for (int x = 0; x < width; ++x) {
            row[4 * x + 0] = static_cast<std::uint8_t>(value + x / 8);
            row[4 * x + 1] = static_cast<std::uint8_t>(value + y / 4);
            row[4 * x + 2] = value;
            row[4 * x + 3] = 255;
        }
    }
    buffer->markModified();
    return buffer;
}

// A few buffers handed out in turn, each marked as a new picture.
class RotatingPictures {
public:
    RotatingPictures(int width, int height, std::uint8_t value)
    {
        for (auto& buffer : buffers_)
            buffer = filled(width, height, value);
    }
    const std::shared_ptr<PixelBuffer>& next()
    {
        const auto& buffer = buffers_[next_++ % kBuffersPerSource];
        buffer->markModified();
        return buffer;
    }

private:
    std::array<std::shared_ptr<PixelBuffer>, kBuffersPerSource> buffers_;
    std::size_t next_ = 0;
};

Layer liveLayer(const QString& source, double x, double y, double width, double height, qint64 z,
                LayerBlendMode mode)
{
    Layer layer;
    layer.id = QUuid::createUuid();
    layer.source = tv::model::PlaylistItem(QUrl(), source, tv::model::MediaType::ndiInput);
    layer.source.liveSourceName = source;
    layer.x = x;
    layer.y = y;
    layer.width = width;
    layer.height = height;
    layer.timelineIn = 0;
    layer.timelineOut = 100000;
    layer.zIndex = z;
    layer.blendMode = mode;
    layer.fx.isMotionBlurEnabled = false;
    return layer;
}

tv::model::CompositionTimeline fourLayers()
{
    tv::model::CompositionTimeline timeline;
    timeline.id = QUuid::createUuid();
    tv::model::CompositionTrack track;
    track.layers.push_back(liveLayer(QStringLiteral("BASE"), 0, 0, 1, 1, 0, LayerBlendMode::normal));
    track.layers.push_back(liveLayer(QStringLiteral("ADD"), 0.05, 0.05, 0.5, 0.5, 1, LayerBlendMode::add));
    track.layers.push_back(liveLayer(QStringLiteral("SCREEN"), 0.45, 0.45, 0.5, 0.5, 2, LayerBlendMode::screen));
    Layer rotated = liveLayer(QStringLiteral("ROTATED"), 0.1, 0.55, 0.3, 0.3, 3, LayerBlendMode::normal);
    rotated.rotation = 15;
    track.layers.push_back(std::move(rotated));
    timeline.tracks.push_back(std::move(track));
    return timeline;
}

// What the tick did, shared with completions on GPU threads.
struct Figures {
    std::atomic<double> tickStart{0.0};  // of the pass in progress (one at a time)
    std::atomic<std::uint64_t> tickReadMicrosMax{0};
    std::atomic<std::uint64_t> frames{0};
    std::atomic<std::uint64_t> framesOverBudget{0};
    std::atomic<std::uint64_t> regionSkips{0};
    std::atomic<std::uint64_t> regionFailures{0};
    std::atomic<std::uint64_t> latencyMicrosTotal{0};
    std::atomic<std::uint64_t> latencyMicrosMax{0};

    void reset()
    {
        tickReadMicrosMax = 0;
        frames = 0;
        framesOverBudget = 0;
        regionSkips = 0;
        regionFailures = 0;
        latencyMicrosTotal = 0;
        latencyMicrosMax = 0;
    }
};

void raiseTo(std::atomic<std::uint64_t>& maximum, std::uint64_t value)
{
    std::uint64_t seen = maximum.load();
    while (value > seen && !maximum.compare_exchange_weak(seen, value)) {
    }
}

// The composition source of the master tick, noting when each tick asks
// for a composition and how long handing it over took.
class TimedCompositionSource final : public tv::devices::CompositionFrameSource {
public:
    TimedCompositionSource(std::shared_ptr<CompositionFrameSource> inner, std::shared_ptr<Figures> figures)
        : inner_(std::move(inner)), figures_(std::move(figures))
    {
    }
    [[nodiscard]] bool hasActiveTimeline() const override { return inner_->hasActiveTimeline(); }
    bool renderActiveTimeline(std::int64_t width, std::int64_t height, Completion completion) override
    {
        const double start = tv::platform::steadySeconds();
        figures_->tickStart.store(start);
        const bool started = inner_->renderActiveTimeline(width, height, std::move(completion));
        raiseTo(figures_->tickReadMicrosMax, static_cast<std::uint64_t>((tv::platform::steadySeconds() - start) * 1e6));
        return started;
    }

private:
    std::shared_ptr<CompositionFrameSource> inner_;
    std::shared_ptr<Figures> figures_;
};

// Cuts four regions of every published master frame, as the output sinks
// do, one cut in flight per output.
class FourRegions {
public:
    explicit FourRegions(std::shared_ptr<Figures> figures) : figures_(std::move(figures))
    {
        for (int i = 0; i < kOutputs; ++i)
            displays_[i] = tv::bench::wallQuarter(i, QStringLiteral("960 x 540"), kBlendOverlap);
    }

    // Render queue (the publishing thread).
    void cut(const tv::media::MasterVideoFrame& frame)
    {
        struct Batch {
            double tickStart = 0.0;
            std::atomic<int> remaining{kOutputs};
            std::atomic<bool> complete{true};
        };
        auto batch = std::make_shared<Batch>();
        batch->tickStart = figures_->tickStart.load();
        for (int i = 0; i < kOutputs; ++i) {
            if (busy_[i]->exchange(true)) {
                figures_->regionSkips.fetch_add(1);
                batch->complete = false;
                finish(*batch);
                continue;
            }
            tv::compositor::StageRegionRenderer::shared().renderRegion(
                displays_[i], frame.cvTexture(),
                [figures = figures_, busy = busy_[i], batch, this](std::optional<tv::compositor::RegionOutput> output) {
                    if (!output)
                        figures->regionFailures.fetch_add(1);
                    finish(*batch);
                    busy->store(false);
                },
                0.0f, 1.0f, 1.0f, frame.timestamp());
        }
    }

    [[nodiscard]] bool idle() const
    {
        return std::none_of(busy_.begin(), busy_.end(), [](const auto& busy) { return busy->load(); });
    }

private:
    template <typename Batch>
    void finish(Batch& batch)
    {
        if (batch.remaining.fetch_sub(1) != 1 || !batch.complete)
            return;
        const double latency = tv::platform::steadySeconds() - batch.tickStart;
        const auto micros = static_cast<std::uint64_t>(latency * 1e6);
        figures_->frames.fetch_add(1);
        figures_->latencyMicrosTotal.fetch_add(micros);
        raiseTo(figures_->latencyMicrosMax, micros);
        if (latency * 1000.0 > kFrameBudgetMs)
            figures_->framesOverBudget.fetch_add(1);
    }

    std::shared_ptr<Figures> figures_;
    std::array<tv::model::CanvasDisplayConfig, kOutputs> displays_;
    std::array<std::shared_ptr<std::atomic<bool>>, kOutputs> busy_{
        std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<bool>>(false),
        std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<bool>>(false)};
};

void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void wholeTick(benchmark::State& state, bool blockedConnect)
{
    tv::media::FrameBus& bus = tv::media::FrameBus::shared();
    if (!bus.device() || !tv::compositor::StageRegionRenderer::shared().device()) {
        state.SkipWithError("no GPU device (run under scripts/test-env.sh)");
        return;
    }
    const double seconds = blockedConnect ? kBlockedRunSeconds : runSeconds();
    for (auto _ : state) {
        auto defaults = tv::platform::UserDefaults::temporary();
        tv::diagnostics::ErrorManager::Options errorOptions;
        errorOptions.defaults = defaults.get();
        tv::diagnostics::ErrorManager errors(errorOptions);
        tv::platform::NullAudioBackend audioBackend;
        tv::audio::MasterAudioEngine audioEngine(audioBackend, {});

        auto inputs = std::make_shared<tv::test::FakeLiveInputs>();
        tv::compositor::CompositionPlaybackController::Options controllerOptions;
        controllerOptions.liveInputs = inputs;
        controllerOptions.errorManager = &errors;
        controllerOptions.audioEngine = &audioEngine;
        auto controller = tv::compositor::CompositionPlaybackController::create(controllerOptions);
        const tv::model::CompositionTimeline timeline = fourLayers();
        controller->start(timeline);

        auto figures = std::make_shared<Figures>();
        auto source = std::make_shared<TimedCompositionSource>(
            std::make_shared<tv::devices::ControllerCompositionSource>(controller), figures);
        FourRegions regions(figures);
        const QUuid token = QUuid::createUuid();
        bus.subscribe(tv::media::ProgramLayerID::masterCanvas(), token,
                      [&regions](const tv::media::MasterVideoFrame& frame) { regions.cut(frame); });

        NDIOutputManager::Options options;
        options.defaults = defaults.get();
        options.errors = &errors;
        NDIOutputManager manager(options);
        manager.setTargetResolution(kWidth, kHeight);
        manager.setStageCanvasSize(kWidth, kHeight);
        manager.setCompositionSource(source);

        // The clip goes to the slot the dissolve leaves; the composition
        // lands in the one it enters.
        RotatingPictures clip(kWidth, kHeight, 60);
        std::vector<RotatingPictures> live;
        live.emplace_back(kWidth, kHeight, 20);
        for (int i = 1; i < 4; ++i)
            live.emplace_back(kWidth / 2, kHeight / 2, static_cast<std::uint8_t>(60 * i));
        ActiveBuffer from = ActiveBuffer::a;
        QTimer feeder;
        feeder.setTimerType(Qt::PreciseTimer);
        QObject::connect(&feeder, &QTimer::timeout, [&] {
            manager.submitProgramFrame(clip.next(), from, tv::platform::steadySeconds(), 0);
            for (std::size_t i = 0; i < live.size() && i < inputs->ndi.size(); ++i)
                inputs->ndi[i]->setFrame(live[i].next());
        });
        QTimer dissolves;
        dissolves.setTimerType(Qt::PreciseTimer);
        QObject::connect(&dissolves, &QTimer::timeout, [&] {
            const ActiveBuffer to = from == ActiveBuffer::a ? ActiveBuffer::b : ActiveBuffer::a;
            manager.beginTransition(from, to, kDissolveSeconds, 0.0, QStringLiteral("dissolve"), true);
            from = to;
        });
        feeder.start(kFeedIntervalMs);
        dissolves.start(static_cast<int>(kDissolveSeconds * 1000));

        // Warm-up: programs compiled (seconds on llvmpipe), then every pool
        // and texture made through two dissolve cycles.
        QElapsedTimer warmUp;
        warmUp.start();
        while (figures->frames.load() < kWarmUpFrames && warmUp.elapsed() < kWarmUpLimitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        runFor(kWarmUpSettleSeconds);

        if (blockedConnect) {
            QTimer::singleShot(kBlockAfterMs, [&] {
                inputs->onNDIConnect = [] { std::this_thread::sleep_for(kConnectBlock); };
                tv::model::CompositionTimeline joined = timeline;
                joined.tracks.front().layers.push_back(
                    liveLayer(QStringLiteral("ABSENT"), 0.6, 0.1, 0.3, 0.3, 4, LayerBlendMode::normal));
                controller->prepare(joined, 2);
            });
        }
        figures->reset();
        const NDIOutputManager::Counters start = manager.counters();
        const std::uint64_t allocationsBefore = tv::bench::allocationCount();
        const std::uint64_t frameBuffersBefore = gFrameBuffers.load();
        QElapsedTimer elapsed;
        elapsed.start();
        runFor(seconds);
        const double ran = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
        const NDIOutputManager::Counters end = manager.counters();
        const std::uint64_t allocations = tv::bench::allocationCount() - allocationsBefore;
        const std::uint64_t frameBuffers = gFrameBuffers.load() - frameBuffersBefore;

        feeder.stop();
        dissolves.stop();
        manager.shutdown();
        bus.unsubscribe(tv::media::ProgramLayerID::masterCanvas(), token);
        QElapsedTimer drain;
        drain.start();
        while (!regions.idle() && drain.elapsed() < kDrainLimitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        controller->stopAll();

        const auto frames = static_cast<double>(figures->frames.load());
        state.counters["seconds"] = ran;
        state.counters["ticks"] = static_cast<double>(end.ticks - start.ticks);
        state.counters["published"] = static_cast<double>(end.published - start.published);
        state.counters["frames"] = frames;
        state.counters["framesPerSecond"] = frames / ran;
        state.counters["framesOverBudget"] = static_cast<double>(figures->framesOverBudget.load());
        state.counters["ticksSkipped"] = static_cast<double>(end.ticksSkippedInFlight - start.ticksSkippedInFlight);
        state.counters["ticksCoalesced"] = static_cast<double>(end.ticksCoalesced - start.ticksCoalesced);
        state.counters["regionSkips"] = static_cast<double>(figures->regionSkips.load());
        state.counters["regionFailures"] = static_cast<double>(figures->regionFailures.load());
        state.counters["latencyMsMean"] =
            frames > 0 ? static_cast<double>(figures->latencyMicrosTotal.load()) / frames / 1000.0 : 0.0;
        state.counters["latencyMsMax"] = static_cast<double>(figures->latencyMicrosMax.load()) / 1000.0;
        state.counters["tickReadMsMax"] = static_cast<double>(figures->tickReadMicrosMax.load()) / 1000.0;
        state.counters["frameBuffersAllocated"] = static_cast<double>(frameBuffers);
        state.counters["heapAllocsPerFrame"] = frames > 0 ? static_cast<double>(allocations) / frames : 0.0;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    tv::bench::prepareGuiEnvironment();
    QGuiApplication app(argc, argv);
    // The bus's device first, on this (the GUI) thread; then the region
    // renderer's.
    (void)tv::media::FrameBus::shared();
    (void)tv::compositor::StageRegionRenderer::shared();
    benchmark::RegisterBenchmark("WholeTick/1080p", wholeTick, false)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("WholeTick/1080p/whileNDIConnectBlocks2s", wholeTick, true)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nFrame budget: %.1f ms; goals: framesOverBudget 0, ticksSkipped 0, frameBuffersAllocated 0\n",
                kFrameBudgetMs);
    return 0;
}
