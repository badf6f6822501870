// Capture read loop throughput: 30 s of a generated 1080p60 picture
// (libavdevice "lavfi", testsrc2) read, decoded and converted to pooled BGRA
// buffers by our read loop, against the ffmpeg command line converting the
// same 30 s to BGRA into the null muxer, both timed in this process.
// Counters: frames per second of each and their ratio (ours / ffmpeg's;
// above 1 is faster than the command line).

#include "devices/LibavCaptureReader.h"
#include "media/PixelBuffer.h"

#include <QProcess>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

constexpr char kGraph[] = "testsrc2=size=1920x1080:rate=60";
constexpr int kSeconds = 30;          // of source content
constexpr int kRate = 60;             // frames per second of the source
constexpr int kFrames = kSeconds * kRate;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Frames per second of our read loop; 0 on failure.
double readLoopRate(benchmark::State& state)
{
    tv::devices::LibavCaptureReader::Source source;
    source.formatName = "lavfi";
    source.url = kGraph;
    const auto start = Clock::now();
    auto reader = tv::devices::LibavCaptureReader::open(source);
    if (!reader) {
        state.SkipWithError(qPrintable(reader.error()));
        return 0.0;
    }
    int frames = 0;
    const auto end = (*reader)->run([&](std::shared_ptr<tv::media::PixelBuffer> frame) {
        benchmark::DoNotOptimize(frame->data());
        if (++frames == kFrames)
            (*reader)->requestStop();
    });
    const double elapsed = secondsSince(start);
    if (end.reason != tv::devices::LibavCaptureReader::EndReason::stopped) {
        state.SkipWithError(qPrintable(end.errorText));
        return 0.0;
    }
    return frames / elapsed;
}

// Frames per second of the ffmpeg command line; 0 on failure.
double commandLineRate(benchmark::State& state)
{
    QProcess ffmpeg;
    const QStringList arguments = {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QString::fromLatin1(kGraph), QStringLiteral("-t"), QString::number(kSeconds),
                                   QStringLiteral("-pix_fmt"), QStringLiteral("bgra"), QStringLiteral("-f"),
                                   QStringLiteral("null"), QStringLiteral("-")};
    const auto start = Clock::now();
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    const bool finished = ffmpeg.waitForFinished(-1);
    const double elapsed = secondsSince(start);
    if (!finished || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        state.SkipWithError("ffmpeg failed");
        return 0.0;
    }
    return kFrames / elapsed;
}

void BM_CaptureReadLoopAgainstFfmpeg(benchmark::State& state)
{
    double ours = 0.0;
    double reference = 0.0;
    for (auto _ : state) {
        ours = readLoopRate(state);
        reference = commandLineRate(state);
    }
    state.counters["ours_fps"] = ours;
    state.counters["ffmpeg_fps"] = reference;
    state.counters["ratio"] = reference > 0.0 ? ours / reference : 0.0;
}
BENCHMARK(BM_CaptureReadLoopAgainstFfmpeg)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
