// Image-sequence playback at 4K (3840 x 2160) in half float: 60 frames of
// 16-bit PNG made with the ffmpeg command line into a temporary folder, played
// at the sequence's 24 fps through ImageSequenceDecoder with its 1 GiB cache
// and 24-frame prefetch. Reports the cache hit rate and the time the player's
// thread spends per frame (mean, worst, frames over one frame period), cold
// and after a one-second preroll; and the plain decode time of one frame.

#include "media/ImageSequenceDecoder.h"
#include "media/ImageSequenceDetector.h"
#include "media/StillImageDecoder.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

using tv::media::ImageSequenceDecoder;
using tv::media::StillImageDecoder;
using Clock = std::chrono::steady_clock;

// 60 frames at 24 fps make 2.5 seconds of playback for each playback run.
constexpr int kFrames = 60;
constexpr double kFrameRate = 24.0;
constexpr const char* kSize = "3840x2160";

// When making the frames fails, descriptor stays empty and every benchmark skips with an error;
// the temporary folder holds the PNG files.
struct Sequence {
    QTemporaryDir folder;
    std::optional<tv::model::ImageSequenceDescriptor> descriptor;
};

// Made once, on first use, outside every timing.
const Sequence& sequence()
{
    // The frames are made on first use inside a static initialiser, so ffmpeg runs once per
    // process.
    static Sequence made = [] {
        Sequence s;
        // The frames are 16-bit RGB (rgb48be) with light compression, and numbering starts at 1 so
        // that plate_0001.png, the file given to detectSequence below, exists.
        const std::string command =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" + std::string(kSize)
            + ":rate=24 -frames:v " + std::to_string(kFrames)
            + " -pix_fmt rgb48be -compression_level 1 -start_number 1 '"
            + QDir(s.folder.path()).filePath(QStringLiteral("plate_%04d.png")).toStdString() + "'";
        std::fprintf(stderr, "making %d frames of 4K 16-bit PNG...\n", kFrames);
        if (!s.folder.isValid() || std::system(command.c_str()) != 0)
            return s;
        s.descriptor = tv::media::ImageSequenceDetector::detectSequence(
            QUrl::fromLocalFile(QDir(s.folder.path()).filePath(QStringLiteral("plate_0001.png"))), kFrameRate);
        // The pixel format is forced to half float, so playback decodes to the same format as
        // decodeOneFrame.
        if (s.descriptor)
            s.descriptor->pixelFormat = tv::model::SequencePixelFormat::rgba16Float;
        return s;
    }();
    return made;
}

void decodeOneFrame(benchmark::State& state)
{
    const auto& s = sequence();
    if (!s.descriptor) {
        state.SkipWithError("could not make the 4K sequence with ffmpeg");
        return;
    }
    StillImageDecoder::Options options;
    options.pixelFormat = tv::model::SequencePixelFormat::rgba16Float;
    std::int64_t index = 0;
    for (auto _ : state) {
        // index modulo 60 cycles through the frames; with 20 iterations, frames 0 to 19 are
        // decoded once each.
        const auto url = s.descriptor->frameURL(index++ % kFrames);
        auto decoded = StillImageDecoder::decodeFile(url->toLocalFile(), options);
        if (!decoded.ok()) {
            state.SkipWithError(decoded.error().toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(decoded->get());
    }
}

// Plays the whole sequence once at 24 fps, as the display tick would.
void playback(benchmark::State& state, bool preroll)
{
    const auto& s = sequence();
    if (!s.descriptor) {
        state.SkipWithError("could not make the 4K sequence with ffmpeg");
        return;
    }
    // 1 / 24 s is about 41.67 ms per frame period.
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kFrameRate));
    double totalMs = 0;
    double worstMs = 0;
    std::int64_t late = 0;
    std::int64_t played = 0;
    ImageSequenceDecoder::CacheStatistics statistics;
    for (auto _ : state) {
        // A new decoder is made for every iteration, so a run never starts with a cache left over
        // from an earlier iteration.
        ImageSequenceDecoder decoder(*s.descriptor);
        if (preroll) {
            // Seeking to 0 and then sleeping one second gives the prefetch time to work before the
            // first timed frame.
            decoder.seek(0.0);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        // Deadlines are advanced from a fixed start time instead of from when each frame finished,
        // so a slow frame makes the next sleep_until return at once rather than pushing all later
        // frames back.
        auto due = Clock::now();
        for (std::int64_t index = 0; index < kFrames; ++index) {
            std::this_thread::sleep_until(due);
            const auto start = Clock::now();
            const auto frame = decoder.pixelBuffer(index);
            // Only the pixelBuffer call is timed; the sleep before it is not counted.
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            benchmark::DoNotOptimize(frame.get());
            totalMs += ms;
            worstMs = std::max(worstMs, ms);
            // A frame counts as late when its call alone takes longer than 41.67 ms.
            late += ms > 1000.0 / kFrameRate ? 1 : 0;
            ++played;
            due += period;
        }
        statistics = decoder.cacheStatistics();
    }
    // The hit rate is hits / (hits + misses); for example 54 hits and 6 misses give 0.9, and no
    // requests give 0.
    const double asked = double(statistics.hits + statistics.misses);
    state.counters["hitRate"] = asked > 0 ? double(statistics.hits) / asked : 0.0;
    state.counters["meanFrameMs"] = played > 0 ? totalMs / double(played) : 0.0;
    state.counters["worstFrameMs"] = worstMs;
    state.counters["lateFrames"] = double(late);
    state.counters["cachedFrames"] = double(statistics.cachedFrames);
    state.counters["cachedMiB"] = double(statistics.cachedBytes) / (1024.0 * 1024.0);
    state.counters["evictions"] = double(statistics.evictions);
}

}  // namespace

BENCHMARK(decodeOneFrame)->Name("Sequence4KHalf/decodeOneFrame")->Unit(benchmark::kMillisecond)->Iterations(20);
// One iteration plays all 60 frames, which takes about 2.5 s. Real time is used because the loop
// spends most of that time sleeping.
BENCHMARK_CAPTURE(playback, cold, false)
    ->Name("Sequence4KHalf/playback24fps/cold")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(playback, preroll, true)
    ->Name("Sequence4KHalf/playback24fps/afterOneSecondPreroll")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK_MAIN();
