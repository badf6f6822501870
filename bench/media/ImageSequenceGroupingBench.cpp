// Image-sequence grouping by name (ImageSequenceDetector::groupSequences) on
// two lists a dropped folder can hold:
// - pairedEnds/N: N names where each of N/2 bases has only its first and last
//   possible frame (sK_000000.exr and sK_999999.exr), so every pair spans a
//   million numbers with almost all of them missing;
// - realSequence100k: one 100,000-frame sequence with one frame in every
//   thousand dropped (99,900 names, 100 missing numbers).
// Reports the time of one grouping call and the peak resident growth during
// it (the kernel's high-water mark, reset before each case), and what the
// result holds. Peak figures are meaningful for one case per process:
// run with --benchmark_filter=<case>.

#include "media/ImageSequenceDetector.h"

#include <QString>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using tv::media::ImageSequenceDetector;

constexpr double kFrameRate = 24.0;
constexpr int kRealSequenceFrames = 100'000;
constexpr int kRealSequenceDropEvery = 1000;  // frames 500, 1500, ... are missing

// One field of /proc/self/status in KiB ("VmHWM", "VmRSS"); 0 when unreadable.
long statusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ':', 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return 0;
}

// Sets the peak resident size back to the current one (Linux: "5" to clear_refs).
void resetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

std::vector<QUrl> pairedEnds(int names)
{
    std::vector<QUrl> urls;
    urls.reserve(static_cast<size_t>(names));
    for (int k = 0; k < names / 2; ++k) {
        urls.push_back(QUrl::fromLocalFile(QStringLiteral("/show/drop/s%1_000000.exr").arg(k)));
        urls.push_back(QUrl::fromLocalFile(QStringLiteral("/show/drop/s%1_999999.exr").arg(k)));
    }
    return urls;
}

std::vector<QUrl> realSequence()
{
    std::vector<QUrl> urls;
    urls.reserve(kRealSequenceFrames);
    for (int n = 1; n <= kRealSequenceFrames; ++n) {
        if (n % kRealSequenceDropEvery != kRealSequenceDropEvery / 2)
            urls.push_back(QUrl::fromLocalFile(QStringLiteral("/show/plate/plate_%1.exr").arg(n, 6, 10, QChar(u'0'))));
    }
    return urls;
}

void group(benchmark::State& state, const std::vector<QUrl>& urls)
{
    std::int64_t sequences = 0;
    std::int64_t listedMissing = 0;
    std::int64_t remaining = 0;
    long peakGrowthKiB = 0;
    for (auto _ : state) {
        resetPeakResident();
        const long before = statusKiB("VmRSS");
        const auto grouped = ImageSequenceDetector::groupSequences(urls, kFrameRate);
        peakGrowthKiB = std::max(peakGrowthKiB, statusKiB("VmHWM") - before);
        sequences = std::int64_t(grouped.sequences.size());
        remaining = std::int64_t(grouped.remainingFiles.size());
        listedMissing = 0;
        for (const auto& sequence : grouped.sequences)
            listedMissing += std::int64_t(sequence.missingFrames.size());
        benchmark::DoNotOptimize(grouped);
    }
    state.counters["names"] = double(urls.size());
    state.counters["sequences"] = double(sequences);
    state.counters["remaining"] = double(remaining);
    state.counters["listedMissing"] = double(listedMissing);
    state.counters["peakGrowthMiB"] = double(peakGrowthKiB) / 1024.0;
}

void groupPairedEnds(benchmark::State& state)
{
    const std::vector<QUrl> urls = pairedEnds(int(state.range(0)));
    group(state, urls);
}

void groupRealSequence(benchmark::State& state)
{
    const std::vector<QUrl> urls = realSequence();
    group(state, urls);
}

}  // namespace

BENCHMARK(groupPairedEnds)
    ->Name("SequenceGrouping/pairedEnds")
    ->Arg(200)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(groupRealSequence)->Name("SequenceGrouping/realSequence100k")->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
