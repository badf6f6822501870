// The line-up tone generator's render of one 1,024-frame stereo block (two
// de-interleaved planes at 48 kHz), as its output stream calls it:
//  - a 1 kHz sine;
//  - pink noise (one random value and the seven-state filter per frame);
//  - the sine again while an NDI sender is published, so that each block is
//    also interleaved and handed to the sender's thread (a stand-in that
//    keeps nothing: the runtime is not part of this program);
//  - a fresh generator's first two blocks while a sender is published: one
//    of the stream's period and one 32 times longer, as a backend that does
//    not cap its blocks at the period may deliver.
// Each prints the allocations per block counted on the rendering thread's
// calls (the program replaces the global operator new); the render path
// aims at 0.

#include "AllocationCounter.h"

#include "audio/ToneGeneratorEngine.h"
#include "diagnostics/ErrorManager.h"
#include "platform/NDISharedSender.h"
#include "platform/NullAudioBackend.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using tv::audio::AudioBufferRef;
using tv::audio::ToneGeneratorEngine;

namespace {

constexpr qint64 kBlockFrames = 1024;
constexpr double kRate = 48000.0;

std::map<std::string, double>& allocationsPerBlock()
{
    static std::map<std::string, double> counts;
    return counts;
}

void discardNDIAudio(void* /*sender*/, const tv::platform::NDIAudioFrameInterleaved32f* frame)
{
    benchmark::DoNotOptimize(frame->data[0]);
}

void renderBlocks(benchmark::State& state, const char* name, const QString& toneType)
{
    tv::platform::NullAudioBackend::Options options;
    options.clocking = tv::platform::NullAudioBackend::Clocking::manual;
    tv::platform::NullAudioBackend backend(options);
    tv::diagnostics::ErrorManager errors({});
    // Its own stream stays stopped: the benchmark calls render() as the
    // stream's real-time thread would.
    ToneGeneratorEngine generator(backend, {}, errors);
    generator.configure(toneType, -18.0F, QStringLiteral("Stereo"));

    std::vector<float> left(kBlockFrames);
    std::vector<float> right(kBlockFrames);
    const AudioBufferRef buffers[] = {{left.data(), 1, kBlockFrames}, {right.data(), 1, kBlockFrames}};
    generator.render(kBlockFrames, buffers, kRate);  // settles the settings snapshot

    std::uint64_t allocations = 0;
    std::int64_t blocks = 0;
    for (auto _ : state) {
        const std::uint64_t before = tv::bench::allocationCount();
        generator.render(kBlockFrames, buffers, kRate);
        allocations += tv::bench::allocationCount() - before;
        ++blocks;
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    const double perBlock = blocks > 0 ? double(allocations) / double(blocks) : 0.0;
    state.counters["allocs_per_block"] = perBlock;
    allocationsPerBlock()[name] = perBlock;
    state.SetItemsProcessed(state.iterations() * kBlockFrames);
}

void BM_ToneRenderSine1kStereo1024(benchmark::State& state)
{
    renderBlocks(state, "BM_ToneRenderSine1kStereo1024", QStringLiteral("1kHz"));
}
BENCHMARK(BM_ToneRenderSine1kStereo1024);

void BM_ToneRenderPinkNoiseStereo1024(benchmark::State& state)
{
    renderBlocks(state, "BM_ToneRenderPinkNoiseStereo1024", QStringLiteral("PinkNoise"));
}
BENCHMARK(BM_ToneRenderPinkNoiseStereo1024);

void BM_ToneRenderSine1kStereo1024MirroredToNDI(benchmark::State& state)
{
    int sender = 0;  // any non-null handle
    tv::platform::publishNDISharedSender(&sender, &discardNDIAudio);
    renderBlocks(state, "BM_ToneRenderSine1kStereo1024MirroredToNDI", QStringLiteral("1kHz"));
    tv::platform::withdrawNDISharedSender();
}
BENCHMARK(BM_ToneRenderSine1kStereo1024MirroredToNDI);

void BM_ToneRenderFirstBlocksLongerThanThePeriodMirroredToNDI(benchmark::State& state)
{
    constexpr qint64 kPeriodFrames = 512;
    constexpr qint64 kLongFrames = 32 * kPeriodFrames;
    int sender = 0;  // any non-null handle
    tv::platform::publishNDISharedSender(&sender, &discardNDIAudio);
    tv::platform::NullAudioBackend::Options options;
    options.clocking = tv::platform::NullAudioBackend::Clocking::manual;
    tv::platform::NullAudioBackend backend(options);
    tv::diagnostics::ErrorManager errors({});
    std::vector<float> left(kLongFrames);
    std::vector<float> right(kLongFrames);

    std::uint64_t allocations = 0;
    std::int64_t blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto generator = std::make_unique<ToneGeneratorEngine>(backend, ToneGeneratorEngine::SelectMediaOutputDevice{},
                                                               errors);
        state.ResumeTiming();
        for (const qint64 frames : {kPeriodFrames, kLongFrames}) {
            const AudioBufferRef buffers[] = {{left.data(), 1, frames}, {right.data(), 1, frames}};
            const std::uint64_t before = tv::bench::allocationCount();
            generator->render(frames, buffers, kRate);
            allocations += tv::bench::allocationCount() - before;
            ++blocks;
        }
        state.PauseTiming();
        generator.reset();
        state.ResumeTiming();
    }
    tv::platform::withdrawNDISharedSender();
    const double perBlock = blocks > 0 ? double(allocations) / double(blocks) : 0.0;
    state.counters["allocs_per_block"] = perBlock;
    allocationsPerBlock()["BM_ToneRenderFirstBlocksLongerThanThePeriodMirroredToNDI"] = perBlock;
}
BENCHMARK(BM_ToneRenderFirstBlocksLongerThanThePeriodMirroredToNDI)->Iterations(200);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The error manager's log queue runs an event loop.
    QCoreApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [name, count] : allocationsPerBlock())
        std::printf("allocations per block, %s: %.2f (aim 0)\n", name.c_str(), count);
    benchmark::Shutdown();
    return 0;
}
