// SDI frame path at 3840 x 2160.
//   SdiHalfFloatToBGRA/N: our half-float RGBA -> BGRA8 conversion, on the
//   caller and N helper threads.
//   SdiSwsRgba64ToBGRA: FFmpeg's scaler from 16-bit RGBA to BGRA at the same
//   size (reference; FFmpeg has no half-float RGBA input).
//   SdiPushHalfFloatFrame: conversion plus the card driver's scheduling and
//   copy into a mock card frame (a 59.94 Hz frame allows 16.7 ms).
//   SdiManagerPushFrame/N: the same through the SDI output manager's
//   pushFrame, with N conversion helpers (the main thread's whole cost).

#include "media/PixelBuffer.h"
#include "output/DeckLinkController.h"
#include "output/DeckLinkSDIManager.h"
#include "output/DisplaySleepInhibitor.h"
#include "output/HalfFloatToBGRA.h"
#include "output/MockDeckLinkOutput.h"
#include "platform/StepScheduler.h"
#include "platform/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThreadPool>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

using namespace tv;

namespace {

// The 3840x2160 frame holds 8,294,400 pixels, which is the item count each iteration reports. As
// four 16-bit halves per pixel, the source frame is 66,355,200 bytes.
constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

std::shared_ptr<media::PixelBuffer> halfFloatFrame()
{
    auto frame = media::PixelBuffer::create(kWidth, kHeight, media::PixelFormat::rgba16f);
    // A ramp of values in 0...1 so the table is read all over.
    for (int y = 0; y < kHeight; ++y) {
        // Each pixel is four 16-bit halves, so a row is walked as kWidth * 4 uint16 values rather
        // than as bytes.
        auto* row = reinterpret_cast<std::uint16_t*>(frame->row(y));
        for (int x = 0; x < kWidth * 4; ++x)
            row[x] = static_cast<std::uint16_t>((x + y) % 0x3C00);
    }
    return frame;
}

void halfFloatToBGRA(benchmark::State& state)
{
    // Both buffers are made once before the loop, so the timing covers only the conversion.
    const auto source = halfFloatFrame();
    const auto destination = media::PixelBuffer::create(kWidth, kHeight, media::PixelFormat::bgra8);
    // The argument 0 converts on the caller alone; 3 adds three pool threads beside it.
    const int helpers = static_cast<int>(state.range(0));
    QThreadPool pool;
    for (auto _ : state) {
        // DoNotOptimize and ClobberMemory stop the compiler from dropping a conversion whose
        // output is never read.
        benchmark::DoNotOptimize(output::convertHalfFloatRGBAToBGRA8(*source, *destination, &pool, helpers));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

struct SwsContextDeleter {
    // The deleter frees the scaler when the unique_ptr goes out of scope, on the skip path too.
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

void swsRgba64ToBGRA(benchmark::State& state)
{
    const auto source = halfFloatFrame();
    const auto destination = media::PixelBuffer::create(kWidth, kHeight, media::PixelFormat::bgra8);
    // RGBA64LE reads the same 16-bit words as integers, not halves, so only the cost compares, not
    // the picture. SWS_POINT keeps the equal-size conversion unfiltered.
    std::unique_ptr<SwsContext, SwsContextDeleter> context(sws_getContext(
        kWidth, kHeight, AV_PIX_FMT_RGBA64LE, kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr));
    // sws_getContext gives null when it cannot build this conversion.
    if (!context) {
        state.SkipWithError("no scaler for RGBA64LE to BGRA");
        return;
    }
    // Both formats are packed, so only plane 0 is used; the other planes stay null with stride 0.
    const std::uint8_t* const sourcePlanes[4] = {source->data(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {static_cast<int>(source->bytesPerRow()), 0, 0, 0};
    std::uint8_t* const destinationPlanes[4] = {destination->data(), nullptr, nullptr, nullptr};
    const int destinationStrides[4] = {static_cast<int>(destination->bytesPerRow()), 0, 0, 0};
    for (auto _ : state) {
        // One call converts the whole picture, slice 0 through kHeight rows.
        benchmark::DoNotOptimize(
            sws_scale(context.get(), sourcePlanes, sourceStrides, 0, kHeight, destinationPlanes, destinationStrides));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void pushHalfFloatFrame(benchmark::State& state)
{
    // The controller only borrows the defaults through a raw pointer. Declared first, they are
    // destroyed after it.
    const std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    output::DeckLinkController::Options options;
    options.defaults = defaults.get();
    output::DeckLinkController controller(options);
    controller.setupMockForTesting(QStringLiteral("2160p59.94"), false);
    if (!controller.startOutput()) {
        state.SkipWithError("the mock card did not start");
        return;
    }
    const auto source = halfFloatFrame();
    const auto converted = media::PixelBuffer::create(kWidth, kHeight, media::PixelFormat::bgra8);
    const int helpers = static_cast<int>(state.range(0));
    QThreadPool pool;
    for (auto _ : state) {
        (void)output::convertHalfFloatRGBAToBGRA8(*source, *converted, &pool, helpers);
        // The card shows one frame per scheduled frame, so nothing is paced out.
        controller.mockAdvanceStreamTimeByFrames(1);
        // Any result other than scheduled ends the run at once as a skip, so the reported time
        // never mixes in failed pushes.
        if (controller.scheduleFrame(*converted) != output::DeckLinkController::ScheduleResult::scheduled) {
            state.SkipWithError("a frame was not scheduled");
            return;
        }
    }
    // 1000 * 1001 / 60000 = 16.683 ms, one frame period at 59.94 Hz.
    state.counters["budget_ms"] = 1000.0 * 1001.0 / 60000.0;
}

// The heartbeat and reopen steps are never due within a benchmark.
class IdleScheduler final : public platform::StepScheduler {
public:
    // Every step is dropped, so no callback ever runs during the benchmark.
    void schedule(std::chrono::nanoseconds, QObject*, std::function<void()>) override {}
};

void managerPushFrame(benchmark::State& state)
{
    // QCoreApplication keeps a reference to argc and argv, so they are declared before app and
    // outlive it.
    int argc = 1;
    char name[] = "tv_bench_sdi";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    // Only one application object may exist in a process, so one is made only when none does.
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
    const std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    // The pointer is set inside makeController while the manager owns the object. It stays null if
    // the manager never builds one, which the check after startOutput catches.
    output::DeckLinkController* controller = nullptr;
    IdleScheduler scheduler;
    output::DisplaySleepInhibitor inhibitor(QDBusConnection::sessionBus(), QStringLiteral("org.tessaro.bench.None"));
    output::DeckLinkSDIManager::Options options;
    options.makeController = [&] {
        output::DeckLinkController::Options controllerOptions;
        controllerOptions.defaults = defaults.get();
        auto made = std::make_unique<output::DeckLinkController>(controllerOptions);
        made->setupMockForTesting(QStringLiteral("2160p59.94"), false);
        controller = made.get();
        return made;
    };
    options.scheduler = &scheduler;
    options.sleepInhibitor = &inhibitor;
    // Taken from the benchmark argument: 0 or 3 helpers besides the main thread.
    options.conversionHelpers = static_cast<int>(state.range(0));
    output::DeckLinkSDIManager manager(options);
    manager.startOutput(output::DeckLinkSDIManager::kPlayoutReason);
    if (!controller || !controller->isOutputting()) {
        state.SkipWithError("the mock card did not start");
        return;
    }
    // The same frame is pushed every iteration, shared and never copied here.
    const std::shared_ptr<const media::PixelBuffer> source = halfFloatFrame();
    for (auto _ : state) {
        // Stream time advances one frame before each push, as in the direct scheduling benchmark,
        // so no push finds the card behind.
        controller->mockAdvanceStreamTimeByFrames(1);
        manager.pushFrame(source);
    }
    // A nonzero drop count means pushes were skipped, so the time would understate the full cost.
    if (controller->pacingDropCount() != 0)
        state.SkipWithError("frames were paced out");
    state.counters["budget_ms"] = 1000.0 * 1001.0 / 60000.0;
    manager.stopOutput();
}

}  // namespace

// The argument is the number of helper threads besides the caller.
BENCHMARK(halfFloatToBGRA)->Name("SdiHalfFloatToBGRA/2160p")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
// This run takes no argument, since the scaler has no helper count.
BENCHMARK(swsRgba64ToBGRA)->Name("SdiSwsRgba64ToBGRA/2160p")->Unit(benchmark::kMillisecond);
BENCHMARK(pushHalfFloatFrame)->Name("SdiPushHalfFloatFrame/2160p")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(managerPushFrame)->Name("SdiManagerPushFrame/2160p")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

// Supplies main, which parses the benchmark flags and runs all four registrations.
BENCHMARK_MAIN();
