// The master audio engine's whole graph: 16 stereo 48 kHz player nodes
// mixed into a 64-channel output, with the 1024-frame tap handing blocks to
// a receiver.
//  - Render: the null backend in manual clocking, pumped one second of audio
//    per iteration in 256-frame periods on this thread. Prints the real-time
//    factor (seconds of audio per CPU second of the rendering thread) and the
//    allocations the whole program made while rendering (aim 0). Buffers
//    are topped up between iterations, outside the timing.
//  - Device change: how long a caller of selectOutputDevice waits while the
//    16 nodes play, alternating between two real-time null devices (stop,
//    close, open, tap, start).

#include "AllocationCounter.h"

#include "audio/MasterAudioEngine.h"
#include "diagnostics/ErrorManager.h"
#include "platform/AudioDeviceId.h"
#include "platform/CrashReportSink.h"
#include "platform/NullAudioBackend.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace tv::audio;
using tv::platform::NullAudioBackend;

namespace {

constexpr int kNodes = 16;
constexpr int kOutputChannels = 64;
constexpr int kRate = 48000;
constexpr int kPeriod = 256;
// At 48 kHz this is 96,000 frames. With kQueued of 4, each node holds up to eight seconds, so the
// one second pumped per render iteration never drains a node between top-ups.
constexpr qint64 kBufferFrames = 2 * kRate;  // two seconds per scheduled buffer
constexpr int kQueued = 4;

struct Results {
    double realTimeFactor = 0.0;
    // Stays -1 when no audio was rendered. main prints it only when realTimeFactor is positive.
    double allocationsPerSecondOfAudio = -1.0;
    double deviceChangeMilliseconds = 0.0;
};

Results& results()
{
    static Results r;
    return r;
}

// Measures CPU time of the calling thread only. With manual clocking, pump renders on this thread,
// so waits and other threads are left out. For example, one second of audio in 0.01 CPU seconds
// gives a factor of 100.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// What an engine needs around it: an error manager with nothing on disk.
struct Surroundings {
    // Members are built in declaration order. The sink needs the folder's path and errors needs
    // both defaults and sink, so this order must be kept.
    QTemporaryDir folder;
    std::unique_ptr<tv::platform::UserDefaults> defaults = tv::platform::UserDefaults::temporary();
    tv::platform::CrashReportSink sink{folder.filePath(QStringLiteral("CrashReports"))};
    tv::diagnostics::ErrorManager errors{
        tv::diagnostics::ErrorManager::Options{std::nullopt, std::chrono::seconds(10), std::chrono::seconds(10),
                                               defaults.get(), &sink}};

    MasterAudioEngine::Options engineOptions()
    {
        MasterAudioEngine::Options options;
        options.errorManager = &errors;
        options.deviceListPollInterval = std::chrono::milliseconds(0);
        options.periodFrames = kPeriod;
        return options;
    }
};

class NullReceiver final : public MixerTapReceiver {
public:
    // Reading the first sample of the first channel keeps the block in use. A relaxed add is
    // enough because only the final count is read, after rendering.
    void sendAudio(const MixerTapBlock& block, const MixerTapTime&) override
    {
        benchmark::DoNotOptimize(block.channels[0][0]);
        blocks.fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<std::int64_t> blocks{0};
};

tv::model::PlanarAudioBuffer noiseBuffer(unsigned seed)
{
    // Each node gets two planes of two seconds of noise at peak 0.05. Sixteen nodes therefore sum
    // to at most 0.8 before node volume.
    tv::model::PlanarAudioBuffer buffer;
    buffer.format = tv::model::AudioFormat{2, double(kRate), 0};
    buffer.frameLength = kBufferFrames;
    // The seed is spread by a multiply. Each step's top 24 bits are scaled to [0, 1) and then
    // mapped to [-1, 1).
    unsigned state = seed * 2654435761U + 1U;
    for (int c = 0; c < 2; ++c) {
        std::vector<float> plane(static_cast<size_t>(kBufferFrames));
        for (float& value : plane) {
            state = state * 1664525U + 1013904223U;
            value = 0.05F * (float(state >> 8) / float(1U << 24) * 2.0F - 1.0F);
        }
        buffer.channels.push_back(std::move(plane));
    }
    return buffer;
}

// Keeps kQueued buffers scheduled on each node.
struct Feeder {
    std::vector<std::shared_ptr<AudioPlayerNode>> nodes;
    std::vector<tv::model::PlanarAudioBuffer> sources;
    // completed is atomic because completion callbacks increment it. scheduled is only touched by
    // topUp on the benchmark thread.
    std::array<std::atomic<int>, kNodes> completed{};
    std::array<int, kNodes> scheduled{};

    void topUp()
    {
        for (int n = 0; n < int(nodes.size()); ++n) {
            // The difference is the number of buffers still queued. For example, 6 scheduled and 3
            // completed gives 3, so one more is scheduled. A refused schedule breaks out so the
            // loop cannot spin.
            while (scheduled[size_t(n)] - completed[size_t(n)].load() < kQueued) {
                auto done = [this, n](AudioPlayerNode::BufferOutcome) { completed[size_t(n)].fetch_add(1); };
                if (!nodes[size_t(n)]->scheduleBuffer(sources[size_t(n)], done))
                    break;
                ++scheduled[size_t(n)];
            }
        }
    }
};

void BM_GraphRender16StereoNodesInto64Channels(benchmark::State& state)
{
    Surroundings around;
    // In manual clocking nothing renders until pump is called, so rendering happens only inside
    // the measured calls.
    NullAudioBackend backend(NullAudioBackend::Options{NullAudioBackend::Clocking::manual, kOutputChannels, kRate, {}, {}});
    MasterAudioEngine engine(backend, around.engineOptions());
    auto receiver = std::make_shared<NullReceiver>();
    engine.setNdiManager(receiver);
    Feeder feeder;
    for (int n = 0; n < kNodes; ++n) {
        auto entry = engine.makePlayerNode();
        entry.node->setVolume(0.5F);
        entry.node->play();
        feeder.nodes.push_back(entry.node);
        feeder.sources.push_back(noiseBuffer(unsigned(n + 1)));
    }
    feeder.topUp();
    // One untimed second, so that first-use costs do not land in the first iteration.
    backend.pump(kRate);  // warm up: first touches of every page

    double audioSeconds = 0.0;
    double cpuSeconds = 0.0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        // Scheduling is kept out of both the timing and the allocation count, which brackets only
        // the pump.
        state.PauseTiming();
        feeder.topUp();
        state.ResumeTiming();
        const std::uint64_t allocationsBefore = tv::bench::allocationCount();
        const double cpuBefore = threadCpuSeconds();
        // Audio seconds come from the frames pump reports, not from what was asked. A short pump
        // is therefore counted as it is.
        const int rendered = backend.pump(kRate);
        cpuSeconds += threadCpuSeconds() - cpuBefore;
        allocations += tv::bench::allocationCount() - allocationsBefore;
        audioSeconds += double(rendered) / kRate;
    }
    // Both ratios fall back when the divisor is zero, and main treats those values as "not
    // measured".
    results().realTimeFactor = cpuSeconds > 0.0 ? audioSeconds / cpuSeconds : 0.0;
    results().allocationsPerSecondOfAudio = audioSeconds > 0.0 ? double(allocations) / audioSeconds : -1.0;
    state.counters["realtime_factor"] = results().realTimeFactor;
    state.counters["allocs"] = double(allocations);
    state.counters["tap_blocks"] = double(receiver->blocks.load());
}
// MinTime keeps the benchmark running for at least three seconds, averaging over many one-second
// pumps.
BENCHMARK(BM_GraphRender16StereoNodesInto64Channels)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Two real-time null devices under one backend, as a machine with two outputs.
class TwoNullOutputs final : public tv::platform::AudioBackend {
public:
    TwoNullOutputs()
    {
        for (auto& output : outputs_) {
            output = std::make_unique<NullAudioBackend>(
                NullAudioBackend::Options{NullAudioBackend::Clocking::realTime, kOutputChannels, kRate, {}, {}});
        }
        for (int i = 0; i < 2; ++i) {
            // Each entry is a copy of one null backend's default device, renamed. Only the first
            // is flagged as the default output.
            tv::platform::AudioDeviceInfo device = *outputs_[size_t(i)]->defaultOutputDevice();
            device.name = i == 0 ? QStringLiteral("Bench Output A") : QStringLiteral("Bench Output B");
            device.isDefaultOutput = i == 0;
            devices_.push_back(device);
        }
        // Ids are assigned only after both devices are listed, and openOutputStream routes by
        // comparing against device B's id.
        tv::platform::assignAudioDeviceIds(devices_);
    }

    [[nodiscard]] QString apiName() const override { return NullAudioBackend::kApiName; }
    [[nodiscard]] tv::model::Result<tv::platform::AudioDeviceList> devices() override { return devices_; }
    [[nodiscard]] tv::model::Result<std::unique_ptr<tv::platform::AudioOutputStream>>
    openOutputStream(const tv::platform::AudioStreamParameters& parameters,
                     tv::platform::AudioStreamCallbacks callbacks) override
    {
        // Any id other than device B's opens output A. The stream is opened on the chosen inner
        // backend with its device id set to 0.
        const size_t index = parameters.deviceId == devices_[1].id ? 1 : 0;
        tv::platform::AudioStreamParameters inner = parameters;
        inner.deviceId = 0;
        return outputs_[index]->openOutputStream(inner, std::move(callbacks));
    }
    [[nodiscard]] quint32 id(int index) const { return devices_[size_t(index)].id; }

private:
    std::array<std::unique_ptr<NullAudioBackend>, 2> outputs_;
    tv::platform::AudioDeviceList devices_;
};

void BM_SelectOutputDeviceWait(benchmark::State& state)
{
    Surroundings around;
    TwoNullOutputs backend;
    MasterAudioEngine engine(backend, around.engineOptions());
    Feeder feeder;
    for (int n = 0; n < kNodes; ++n) {
        auto entry = engine.makePlayerNode();
        entry.node->play();
        feeder.nodes.push_back(entry.node);
        feeder.sources.push_back(noiseBuffer(unsigned(n + 1)));
    }
    int next = 0;
    double seconds = 0.0;
    std::int64_t changes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        feeder.topUp();
        // Toggles between index 1 and 0, starting with 1, so consecutive calls ask for different
        // devices.
        next = 1 - next;
        state.ResumeTiming();
        // Wall time on a steady clock is used because the caller's wait includes stopping and
        // starting streams that run on other threads.
        const auto begin = std::chrono::steady_clock::now();
        engine.selectOutputDevice(backend.id(next));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        ++changes;
    }
    // Average per call in milliseconds. For example, 200 changes totalling 0.5 s give 2.5 ms.
    results().deviceChangeMilliseconds = changes > 0 ? seconds / double(changes) * 1e3 : 0.0;
    // Reports whether the engine is still running after the last switch.
    state.counters["running"] = engine.isRunning() ? 1.0 : 0.0;
}
BENCHMARK(BM_SelectOutputDeviceWait)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The benchmark functions fill results(). One that was filtered out leaves its defaults, and
    // the checks below skip its lines.
    benchmark::RunSpecifiedBenchmarks();
    const Results& r = results();
    if (r.realTimeFactor > 0.0) {
        std::printf("graph of %d stereo 48 kHz nodes into %d channels: real-time factor %.0fx "
                    "(seconds of audio per CPU second)\n",
                    kNodes, kOutputChannels, r.realTimeFactor);
        std::printf("allocations while rendering, whole program: %.2f per second of audio (aim 0)\n",
                    r.allocationsPerSecondOfAudio);
    }
    // Printed only when the device-change benchmark ran at least one change.
    if (r.deviceChangeMilliseconds > 0.0)
        std::printf("selectOutputDevice, caller waits %.2f ms on average\n", r.deviceChangeMilliseconds);
    benchmark::Shutdown();
    return 0;
}
