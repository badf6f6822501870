// Benchmarks of the devices library.
//   KeyFill/<format>/split: the key pass at 1920x1080 on the frame bus's
//   device, source uploaded and output read back (as every sink pass does).
//   KeyFill/<format>/copyPass: the same upload, one plain copy pass and the
//   read-back: the floor any GPU split pays.
//   KeyFill/<format>/cpuReference: the same split computed on the CPU.
//   TestCard/<height>p, ColorBars/<height>p: drawing the card and the
//   generator's colour bars at 16:9; TestCard/cacheHit: a cached card.
//   SinkTick/nothingBound: one tick of a sink with nothing bound to it
//   (driven by a manual tick source, until its queue is idle); counters:
//   allocations and region renders per tick.
//   SinkDelivery/1080p: a sink on its real 60 Hz clock with one 1080p
//   output of a 1080p canvas bound, through the stage-region renderer, for
//   3 s: deliveries per second and skipped ticks.
// Ratios are printed at the end. llvmpipe rasterises on the CPU: real GPUs
// are far faster.

#include "audio/AllocationCounter.h"
#include "compositor/StageRegionRenderer.h"
#include "devices/KeyFillProcessor.h"
#include "devices/KeyFillReference.h"
#include "devices/MonoscopeCard.h"
#include "devices/OutputSinkReceiver.h"
#include "devices/RoutingSnapshotSource.h"
#include "devices/frameshare/SyphonOutputSink.h"
#include "media/FrameBus.h"
#include "media/GeneratorPatternRenderer.h"
#include "media/PixelBuffer.h"
#include "media/ProgramLayerID.h"
#include "model/CanvasDisplayConfig.h"
#include "output/OutputRoutingSnapshot.h"
#include "platform/ManualTickSource.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

using tv::devices::KeyFillProcessor;
using tv::media::PixelBuffer;
using tv::media::PixelFormat;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Only bgra8 buffers are written here: all four bytes of each pixel get (x + y) & 0xFF, so colour
// and alpha ramp diagonally and wrap every 256 pixels. For example, pixel (300, 10) gets 310 &
// 0xFF = 54. Other formats are returned as create left them.
std::shared_ptr<PixelBuffer> translucentPicture(PixelFormat format)
{
    auto buffer = PixelBuffer::create(kWidth, kHeight, format);
    if (format == PixelFormat::bgra8)
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint8_t* p = buffer->row(y) + x * 4;
                p[0] = p[1] = p[2] = p[3] = std::uint8_t((x + y) & 0xFF);
            }
    buffer->markModified();
    return buffer;
}

// Made once, on first use, on the device of the frame bus that main creates before any benchmark
// runs. Both formats' split runs then share this one processor.
KeyFillProcessor& splitter()
{
    static KeyFillProcessor processor(tv::media::FrameBus::shared().device());
    return processor;
}

// A pass that copies its source: the HAP copy program reads unit 0 by
// texelFetch, as the split programs do.
KeyFillProcessor& copier()
{
    // Same device as the splitter, but the key program is replaced by the copy program. The
    // Split::key request in keyFill therefore runs a plain copy through the same upload and
    // read-back path.
    static KeyFillProcessor processor(tv::media::FrameBus::shared().device(), [] {
        tv::devices::KeyFillOptions options;
        options.keyProgram = QStringLiteral("hapBCToBGRA");
        return options;
    }());
    return processor;
}

// Kind 0 is the GPU split, 1 the copy pass and 2 the CPU reference, matching the order main
// registers them in.
void keyFill(benchmark::State& state, PixelFormat format, int kind)
{
    const auto source = translucentPicture(format);
    for (auto _ : state) {
        source->markModified();  // a new slice each time: uploaded again
        std::shared_ptr<PixelBuffer> out;
        if (kind == 0)
            out = splitter().extractBlocking(KeyFillProcessor::Split::key, source);
        else if (kind == 1)
            out = copier().extractBlocking(KeyFillProcessor::Split::key, source);
        else
            out = tv::devices::keyFillReference(*source, KeyFillProcessor::Split::key);
        // A null result from either GPU processor or the reference marks the whole benchmark as
        // failed and stops its loop. The reporter then leaves it out of the ratios.
        if (!out) {
            state.SkipWithError("no output (no GPU?)");
            return;
        }
        benchmark::DoNotOptimize(out.get());
    }
}

void testCard(benchmark::State& state)
{
    // Width is derived by integer arithmetic: 1080 gives 1080 * 16 / 9 = 1920, and 2160 gives
    // 3840.
    const int height = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(tv::devices::MonoscopeCard::draw(height * 16 / 9, height, QString()));
}

void colorBars(benchmark::State& state)
{
    const int height = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(tv::media::GeneratorPatternRenderer::renderNamedPixelBuffer(
            QStringLiteral("ColorBars"), std::nullopt, height * 16 / 9, height, false, 0.0));
}

void testCardCacheHit(benchmark::State& state)
{
    // This untimed call fills the cache, so every timed call with the same size and empty text is
    // a hit.
    tv::devices::MonoscopeCard card;
    (void)card.image(kWidth, kHeight, QString());
    for (auto _ : state)
        benchmark::DoNotOptimize(card.image(kWidth, kHeight, QString()));
}

// Hands the sink the same immutable snapshot on every call, so its routing never changes during a
// run.
class Routing final : public tv::devices::RoutingSnapshotSource {
public:
    explicit Routing(tv::output::OutputRoutingSnapshot snapshot)
        : snapshot_(std::make_shared<const tv::output::OutputRoutingSnapshot>(std::move(snapshot)))
    {
    }
    [[nodiscard]] std::shared_ptr<const tv::output::OutputRoutingSnapshot> routingSnapshot() const override
    {
        return snapshot_;
    }

private:
    std::shared_ptr<const tv::output::OutputRoutingSnapshot> snapshot_;
};

// Always reports itself available and only counts what it is given; sinkDelivery1080p resets the
// count before timing.
class CountingReceiver final : public tv::devices::OutputSinkReceiver {
public:
    [[nodiscard]] bool isAvailable() const override { return true; }
    void takeFrame(std::shared_ptr<PixelBuffer>) override { ++frames; }
    int frames = 0;
};

tv::model::CanvasDisplayConfig fullOutput()
{
    tv::model::CanvasDisplayConfig display;
    display.id = QUuid::createUuid();
    display.name = QStringLiteral("Bench");
    display.resolution = QStringLiteral("1920 x 1080");
    display.customWidth = kWidth;
    display.customHeight = kHeight;
    return display;
}

void sinkTickNothingBound(benchmark::State& state)
{
    // The display is listed but no output index is bound, unlike sinkDelivery1080p, so each tick
    // should find nothing to render.
    tv::output::OutputRoutingSnapshot snapshot;
    snapshot.canvasDisplays = {fullOutput()};
    auto routing = std::make_shared<Routing>(snapshot);
    auto ticks = std::make_shared<tv::platform::ManualTickSource>();
    tv::devices::SliceOutputSink::Dependencies deps;
    deps.gate = [] { return true; };
    deps.tickSource = ticks;
    const auto sink = tv::devices::SyphonOutputSink::create(deps);
    sink->attachRouting(routing);
    sink->start();
    // The warm-up ticks and the empty sync that drains the sink's queue keep start-up work out of
    // the per-tick counts.
    for (int i = 0; i < 10; ++i)  // warm-up
        ticks->tick();
    sink->queue().sync([] {});
    // Both counters are read before the timed loop and divided by the iteration count afterwards.
    // For example, 500 allocations over 1000 ticks gives 0.5 per tick.
    const std::uint64_t before = tv::bench::allocationCount();
    const std::uint64_t rendersBefore = sink->startedRenders();
    for (auto _ : state) {
        ticks->tick();
        // Waiting on the queue after each tick makes every iteration cover the whole of that
        // tick's work, not just its posting.
        sink->queue().sync([] {});
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["allocations_per_tick"] = static_cast<double>(tv::bench::allocationCount() - before) / n;
    state.counters["renders_started_per_tick"] = static_cast<double>(sink->startedRenders() - rendersBefore) / n;
    sink->stop();
}

void sinkDelivery1080p(benchmark::State& state)
{
    auto& bus = tv::media::FrameBus::shared();
    bus.publish(tv::media::ProgramLayerID::masterCanvas(), translucentPicture(PixelFormat::bgra8), 0.0);
    tv::output::OutputRoutingSnapshot snapshot;
    snapshot.canvasDisplays = {fullOutput()};
    // Binds the sink to display 0, the only one in the snapshot.
    snapshot.syphonBoundOutputIndex = 0;
    auto routing = std::make_shared<Routing>(snapshot);
    auto receiver = std::make_shared<CountingReceiver>();
    tv::devices::SliceOutputSink::Dependencies deps;
    deps.gate = [] { return true; };
    deps.receiver = receiver;
    // Registered with Iterations(1), so this body runs once with a fresh sink.
    for (auto _ : state) {
        const auto sink = tv::devices::SyphonOutputSink::create(deps);
        sink->attachRouting(routing);
        // Warm-up outside the count: the first pass compiles the region
        // program and makes the pools.
        std::atomic<bool> warm{false};
        // One render outside the count; its callback sets the flag. Events are pumped in 5 ms
        // slices until it fires or 120000 ms pass, then once more to flush what it posted.
        sink->render(*bus.latestFrame(tv::media::ProgramLayerID::masterCanvas()),
                     [&warm](std::shared_ptr<PixelBuffer>) { warm = true; });
        QElapsedTimer warming;
        warming.start();
        while (!warm && warming.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        // Clears any frame the warm-up delivered, so only deliveries on the clock are counted.
        receiver->frames = 0;
        sink->start();
        QElapsedTimer timer;
        timer.start();
        // TV_BENCH_SINK_MS overrides the 3000 ms run. With the default, 180 frames gives 180 *
        // 1000 / 3000 = 60 deliveries per second.
        const qint64 kRunMs = std::getenv("TV_BENCH_SINK_MS") ? std::atoll(std::getenv("TV_BENCH_SINK_MS")) : 3000;
        while (timer.elapsed() < kRunMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Stopping, draining the queue and pumping events lets deliveries already under way reach
        // the receiver before the counters are read.
        sink->stop();
        sink->queue().sync([] {});
        QCoreApplication::processEvents();
        state.counters["deliveries_per_s"] = receiver->frames * 1000.0 / static_cast<double>(kRunMs);
        state.counters["skipped_ticks"] = static_cast<double>(sink->skippedTicks());
        state.counters["renders_started"] = static_cast<double>(sink->startedRenders());
    }
}

// Keeps the adjusted real time of each run that did not fail, keyed by its full name with
// arguments (for example "TestCard/1080"), then prints as the console reporter would.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// Prints a / b only when both runs were recorded; a skipped or failed run silently drops its ratio
// line. Each pair shares a time unit, so the ratio has none.
void printRatio(const Reporter& r, const char* what, const std::string& a, const std::string& b)
{
    const auto x = r.times.find(a);
    const auto y = r.times.find(b);
    if (x != r.times.end() && y != r.times.end())
        std::printf("%s: %.2f (%.3f against %.3f)\n", what, x->second / y->second, x->second, y->second);
}

}  // namespace

int main(int argc, char** argv)
{
    // Without a display or an explicit platform, Qt is told to use its offscreen platform so the
    // benchmarks run headless.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt reads this attribute only if it is set before the application object exists. The shared
    // frame bus and region renderer are then made on this main thread, before any benchmark runs.
    QGuiApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    (void)tv::media::FrameBus::shared();
    (void)tv::compositor::StageRegionRenderer::shared();
    // Each format gets three benchmarks named "KeyFill/<format>/<pass>". The last argument selects
    // the kind in keyFill, and the names must match those printRatio looks up.
    for (const auto& [name, format] : {std::pair{"bgra8", PixelFormat::bgra8}, std::pair{"rgba16f", PixelFormat::rgba16f}}) {
        const std::string base = std::string("KeyFill/") + name;
        benchmark::RegisterBenchmark((base + "/split").c_str(), keyFill, format, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark((base + "/copyPass").c_str(), keyFill, format, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark((base + "/cpuReference").c_str(), keyFill, format, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    // Each Arg adds a run named "TestCard/<height>" or "ColorBars/<height>", which the ratios at
    // the end look up.
    benchmark::RegisterBenchmark("TestCard", testCard)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ColorBars", colorBars)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TestCard/cacheHit", testCardCacheHit);
    benchmark::RegisterBenchmark("SinkTick/nothingBound", sinkTickNothingBound)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("SinkDelivery/1080p", sinkDelivery1080p)->Iterations(1)->Unit(benchmark::kMillisecond);
    // Command-line options such as filters are parsed only after registration, so they apply to
    // all the benchmarks above.
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    // Ratios are printed only after every benchmark has run and been recorded by the reporter.
    for (const char* name : {"bgra8", "rgba16f"}) {
        const std::string base = std::string("KeyFill/") + name;
        printRatio(reporter, (base + " split / copy pass").c_str(), base + "/split", base + "/copyPass");
        printRatio(reporter, (base + " split / CPU reference").c_str(), base + "/split", base + "/cpuReference");
    }
    printRatio(reporter, "Test card / colour bars at 1080p", "TestCard/1080", "ColorBars/1080");
    printRatio(reporter, "Test card / colour bars at 2160p", "TestCard/2160", "ColorBars/2160");
    return 0;
}
