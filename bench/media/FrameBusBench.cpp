// The frame bus and the GPU texture path.
//   FrameBusExchange: one publishing thread and four reading threads (as the
//   render tick and the display, SDI and frame-share outputs) for one second;
//   publications and reads per second, without a GPU device (the exchange
//   alone) and with one (a texture entry made per publication).
//   TextureCache1080p: a 1920x1080 BGRA buffer uploaded through the texture
//   cache, and a texture read back into it, per frame.
//   HAPGpuRoute1080p: a 1080p DXT1 frame through the GPU route and the CPU
//   route (one thread), with the ratio printed.
//   GpuFenceWrite: one committed and awaited GPU job, empty and with the
//   fence that every texture-cache write leaves (glFenceSync + glFlush); the
//   difference is what a write pays for being usable on other devices.
//   TextureCache1080p/otherDevice: a 1080p upload on the bus's device
//   sampled on a second device (the fence wait and fresh bind included).
// The GPU parts need a display (scripts/test-env.sh gives Xvfb and
// llvmpipe, a software rasteriser: real GPUs are far faster).

#include "media/FrameBus.h"
#include "media/HAPDecoder.h"
#include "media/HAPGpuRenderer.h"
#include "media/PixelBuffer.h"
#include "media/TextureCache.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"
#include "platform/GpuFence.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

using tv::media::FrameBus;
using tv::media::PixelBuffer;
using tv::media::PixelFormat;
using tv::media::ProgramLayerID;

namespace {

// Number of reading threads in the exchange.
constexpr int kReaders = 4;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Builds a bus on the shared bus's device, or with no device at all. Asking for a device when none
// exists skips the run.
void exchange(benchmark::State& state, bool withDevice)
{
    FrameBus bus(withDevice ? FrameBus::shared().device() : nullptr);
    if (withDevice && !bus.device()) {
        state.SkipWithError("no GPU device (run under scripts/test-env.sh)");
        return;
    }
    // A few buffers in turn, as a pool would hand them out.
    std::vector<std::shared_ptr<PixelBuffer>> buffers;
    // Eight small 64 x 36 buffers, so the publisher cycles through distinct buffers.
    for (int i = 0; i < 8; ++i)
        buffers.push_back(PixelBuffer::create(64, 36, PixelFormat::bgra8));
    // One frame is published before the readers start, so every read finds a frame.
    const ProgramLayerID key = ProgramLayerID::masterCanvas();
    bus.publish(key, buffers[0], 0.0);

    for (auto _ : state) {
        // stop ends the readers and reads collects their totals.
        std::atomic<bool> stop{false};
        std::atomic<std::int64_t> reads{0};
        std::int64_t publishes = 0;
        std::vector<std::thread> readers;
        for (int r = 0; r < kReaders; ++r)
            readers.emplace_back([&] {
                // Each reader counts in a local variable and adds to the shared total once, after
                // it stops, so the atomic is not touched inside the loop.
                std::int64_t own = 0;
                while (!stop.load(std::memory_order_relaxed)) {
                    benchmark::DoNotOptimize(bus.latestFrame(key));
                    ++own;
                }
                reads += own;
            });
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::seconds(1);
        // Publishes in batches of 64 between clock checks, so reading the clock costs little next
        // to publishing. Each publication sends buffer publishes % 8, with the count as its time.
        while (std::chrono::steady_clock::now() < end) {
            for (int i = 0; i < 64; ++i, ++publishes)
                bus.publish(key, buffers[static_cast<std::size_t>(publishes % 8)], double(publishes));
        }
        // Set once the second is up; each reader sees it at its next check.
        stop = true;
        for (std::thread& reader : readers)
            reader.join();
        // Measured after the joins, so the span is slightly over one second and includes stopping
        // the readers.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["publishes/s"] = double(publishes) / seconds;
        state.counters["reads/s"] = double(reads.load()) / seconds;
        // reads/s split over four readers: 8,000,000 reads/s gives 2,000,000 per reader.
        state.counters["reads/s/reader"] = double(reads.load()) / seconds / kReaders;
    }
}

// Makes a new command queue and command buffer, encodes job under the label "bench", commits, and
// blocks until it completes. The buffer is returned so callers can check succeeded() and error().
// Queue creation is part of every timed job.
std::shared_ptr<tv::platform::GpuCommandBuffer> runJob(tv::platform::GpuDevice& device,
                                                       tv::platform::GpuCommandBuffer::Job job)
{
    auto commands = device.makeCommandQueue()->makeCommandBuffer();
    commands->encode(QStringLiteral("bench"), std::move(job));
    commands->commit();
    commands->waitUntilCompleted();
    return commands;
}

void upload1080p(benchmark::State& state)
{
    const auto device = FrameBus::shared().device();
    if (!device) {
        state.SkipWithError("no GPU device (run under scripts/test-env.sh)");
        return;
    }
    tv::media::TextureCache cache(device);
    auto buffer = PixelBuffer::create(kWidth, kHeight, PixelFormat::bgra8);
    for (auto _ : state) {
        buffer->markModified();  // new content: the next use uploads
        // A new texture entry is made for the same buffer on each iteration.
        auto entry = cache.makeTexture(buffer);
        auto done = runJob(*device, [&](tv::platform::GpuContext& context) {
            auto ready = entry->prepareForSampling(context);
            context.gl.glFinish();  // count the transfer, not just its queueing
            return ready;
        });
        if (!done->succeeded()) {
            state.SkipWithError(done->error().toStdString().c_str());
            return;
        }
    }
    // Bytes per iteration equal the buffer's size, 1920 x 1080 x 4 = 8,294,400 for BGRA8, so the
    // report shows bytes per second.
    state.SetBytesProcessed(state.iterations() * std::int64_t(buffer->sizeInBytes()));
}

void readBack1080p(benchmark::State& state)
{
    const auto device = FrameBus::shared().device();
    if (!device) {
        state.SkipWithError("no GPU device (run under scripts/test-env.sh)");
        return;
    }
    tv::media::TextureCache cache(device);
    auto buffer = PixelBuffer::create(kWidth, kHeight, PixelFormat::bgra8);
    // The entry is made once, and each iteration reads the same texture back into the buffer.
    auto entry = cache.makeTexture(buffer);
    for (auto _ : state) {
        auto done = runJob(*device, [&](tv::platform::GpuContext& context) { return entry->readBack(context); });
        if (!done->succeeded()) {
            state.SkipWithError(done->error().toStdString().c_str());
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(buffer->sizeInBytes()));
}

// The empty job measures committing and waiting alone. withFence adds one fence inside the same
// job, so the difference between the two runs is the fence's cost.
void fenceWrite(benchmark::State& state, bool withFence)
{
    const auto device = FrameBus::shared().device();
    if (!device) {
        state.SkipWithError("no GPU device (run under scripts/test-env.sh)");
        return;
    }
    for (auto _ : state) {
        auto done = runJob(*device, [&](tv::platform::GpuContext& context) -> tv::model::Result<void> {
            if (!withFence)
                return {};
            auto fence = tv::platform::GpuFence::insert(context);
            // A failed insert fails the job, and the loop reports that as an error.
            if (!fence)
                return fence.failure();
            return {};
        });
        if (!done->succeeded()) {
            state.SkipWithError(done->error().toStdString().c_str());
            return;
        }
    }
}

void uploadForOtherDevice1080p(benchmark::State& state)
{
    const auto device = FrameBus::shared().device();
    // A second, separate device; below it is dereferenced twice to reach the device itself.
    auto other = tv::platform::GpuDevice::create();
    if (!device || !other) {
        state.SkipWithError("no GPU device (run under scripts/test-env.sh)");
        return;
    }
    tv::media::TextureCache cache(device);
    auto buffer = PixelBuffer::create(kWidth, kHeight, PixelFormat::bgra8);
    for (auto _ : state) {
        buffer->markModified();
        auto entry = cache.makeTexture(buffer);
        // The upload job does not call glFinish, so its end is whatever waitUntilCompleted waits
        // for. The sampling job on the other device finishes its GPU work before returning.
        auto uploaded = runJob(*device, [&](tv::platform::GpuContext& context) { return entry->prepareForSampling(context); });
        auto sampled = runJob(**other, [&](tv::platform::GpuContext& context) {
            auto ready = entry->prepareForSampling(context);
            context.gl.glFinish();
            return ready;
        });
        // Either job failing ends the run with one error.
        if (!uploaded->succeeded() || !sampled->succeeded()) {
            state.SkipWithError("a GPU job failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(buffer->sizeInBytes()));
}

void hapDXT1(benchmark::State& state, bool gpu)
{
    std::shared_ptr<tv::media::HAPGpuRenderer> renderer;
    if (gpu) {
        // Only the GPU route gets a renderer; the CPU route passes a null one to the decoder.
        renderer = tv::media::HAPGpuRenderer::create(FrameBus::shared());
        if (!renderer) {
            state.SkipWithError("no GPU device (run under scripts/test-env.sh)");
            return;
        }
    }
    tv::media::HAPDecoder decoder(tv::media::HAPDecoder::Options{1, renderer});
    std::mt19937 random(1080);
    // A 4-byte header followed by 8 bytes per 4 x 4 block: 480 x 270 blocks x 8 = 1,036,800 bytes
    // of payload.
    std::vector<std::uint8_t> frame(4 + std::size_t(kWidth / 4) * std::size_t(kHeight / 4) * 8);
    const std::size_t payload = frame.size() - 4;
    // The payload size goes in three little-endian bytes. 1,036,800 is 0x0FD200, so the bytes are
    // 00, D2, 0F, and the size must stay under 2^24.
    frame[0] = std::uint8_t(payload);
    frame[1] = std::uint8_t(payload >> 8);
    frame[2] = std::uint8_t(payload >> 16);
    frame[3] = 0xAB;  // plain DXT1
    // Block bytes come from a fixed seed, so each run decodes the same frame.
    for (std::size_t i = 4; i < frame.size(); ++i)
        frame[i] = std::uint8_t(random());
    for (auto _ : state) {
        // The same 1920 x 1080 frame is decoded on every iteration.
        auto decoded = decoder.decodeFrameData(frame.data(), frame.size(), tv::media::HAPCodecType::hap1, kWidth,
                                               kHeight);
        benchmark::DoNotOptimize(decoded);
    }
}

// Keeps the real time of every run without an error under its registered name, for the ratios
// printed after the run.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    // With no display and no chosen platform, Qt is pointed at the offscreen platform. This must
    // happen before the application is created.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Set before QGuiApplication is constructed, which Qt requires for this attribute to take
    // effect.
    QGuiApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // as the application: one share group
    QGuiApplication app(argc, argv);
    // One iteration each, since a single iteration already runs for a full second.
    benchmark::RegisterBenchmark("FrameBusExchange/1writer4readers/noDevice", exchange, false)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FrameBusExchange/1writer4readers/withDevice", exchange, true)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TextureCache1080p/upload", upload1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("TextureCache1080p/readBack", readBack1080p)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("TextureCache1080p/otherDevice", uploadForOtherDevice1080p)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("GpuFenceWrite/emptyJob", fenceWrite, false)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("GpuFenceWrite/withFence", fenceWrite, true)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("HAPGpuRoute1080p/dxt1/gpu", hapDXT1, true)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("HAPGpuRoute1080p/dxt1/cpu", hapDXT1, false)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // A ratio below 1 means the GPU route is faster: 2 ms against 8 ms prints 0.25.
    const auto gpu = reporter.times.find("HAPGpuRoute1080p/dxt1/gpu");
    const auto cpu = reporter.times.find("HAPGpuRoute1080p/dxt1/cpu");
    if (gpu != reporter.times.end() && cpu != reporter.times.end())
        std::printf("\nHAP DXT1 1080p: GPU route / CPU route (one thread) time ratio %.2f\n", gpu->second / cpu->second);
    const auto empty = reporter.times.find("GpuFenceWrite/emptyJob");
    const auto fenced = reporter.times.find("GpuFenceWrite/withFence");
    const auto upload = reporter.times.find("TextureCache1080p/upload");
    // The fence runs report microseconds and the upload reports milliseconds, so the upload is
    // multiplied by 1000. For example, 30 us extra against a 5 ms upload prints 0.60 %.
    if (empty != reporter.times.end() && fenced != reporter.times.end() && upload != reporter.times.end())
        std::printf("A write's fence: %.1f us more per job; %.2f %% of a 1080p upload (%.2f ms)\n",
                    fenced->second - empty->second, 100.0 * (fenced->second - empty->second) / (upload->second * 1000.0),
                    upload->second);
    return 0;
}
