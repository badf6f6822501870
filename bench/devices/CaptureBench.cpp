// Capture read loop throughput: 30 s of a generated 1080p60 picture
// (libavdevice "lavfi", testsrc2) read, decoded and converted to pooled BGRA
// buffers by our read loop, against the ffmpeg command line converting the
// same 30 s to BGRA into the null muxer, both timed in this process.
// Counters: frames per second of each and their ratio (ours / ffmpeg's;
// above 1 is faster than the command line), and the processor time per frame
// of each (ours: this process; ffmpeg's: the child, all its threads) with
// their ratio (ours / ffmpeg's; below 1 costs less). On a loaded machine the
// frame rates follow the share of processor each gets, the costs do not.

#include "devices/capture/LibavCaptureReader.h"
#include "media/PixelBuffer.h"

#include <QProcess>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>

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

// User and system time of this process (RUSAGE_SELF) or of its waited-for
// children (RUSAGE_CHILDREN), in seconds.
double processorSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Run {
    double framesPerSecond = 0.0;
    double processorMsPerFrame = 0.0;
};

// Our read loop; zeros on failure.
Run readLoopRun(benchmark::State& state)
{
    tv::devices::LibavCaptureReader::Source source;
    source.formatName = "lavfi";
    source.url = kGraph;
    const auto start = Clock::now();
    const double processorStart = processorSeconds(RUSAGE_SELF);
    auto reader = tv::devices::LibavCaptureReader::open(source);
    if (!reader) {
        state.SkipWithError(qPrintable(reader.error()));
        return {};
    }
    int frames = 0;
    const auto end = (*reader)->run([&](std::shared_ptr<tv::media::PixelBuffer> frame) {
        benchmark::DoNotOptimize(frame->data());
        if (++frames == kFrames)
            (*reader)->requestStop();
    });
    const double elapsed = secondsSince(start);
    const double processor = processorSeconds(RUSAGE_SELF) - processorStart;
    if (end.reason != tv::devices::LibavCaptureReader::EndReason::stopped) {
        state.SkipWithError(qPrintable(end.errorText));
        return {};
    }
    return {frames / elapsed, 1000.0 * processor / frames};
}

// The ffmpeg command line; zeros on failure.
Run commandLineRun(benchmark::State& state)
{
    QProcess ffmpeg;
    const QStringList arguments = {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QString::fromLatin1(kGraph), QStringLiteral("-t"), QString::number(kSeconds),
                                   QStringLiteral("-pix_fmt"), QStringLiteral("bgra"), QStringLiteral("-f"),
                                   QStringLiteral("null"), QStringLiteral("-")};
    const auto start = Clock::now();
    const double processorStart = processorSeconds(RUSAGE_CHILDREN);
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    const bool finished = ffmpeg.waitForFinished(-1);
    const double elapsed = secondsSince(start);
    const double processor = processorSeconds(RUSAGE_CHILDREN) - processorStart;
    if (!finished || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        state.SkipWithError("ffmpeg failed");
        return {};
    }
    return {kFrames / elapsed, 1000.0 * processor / kFrames};
}

void BM_CaptureReadLoopAgainstFfmpeg(benchmark::State& state)
{
    Run ours;
    Run reference;
    for (auto _ : state) {
        ours = readLoopRun(state);
        reference = commandLineRun(state);
    }
    state.counters["ours_fps"] = ours.framesPerSecond;
    state.counters["ffmpeg_fps"] = reference.framesPerSecond;
    state.counters["fps_ratio"] = reference.framesPerSecond > 0.0 ? ours.framesPerSecond / reference.framesPerSecond : 0.0;
    state.counters["ours_cpu_ms_per_frame"] = ours.processorMsPerFrame;
    state.counters["ffmpeg_cpu_ms_per_frame"] = reference.processorMsPerFrame;
    state.counters["cpu_ratio"] =
        reference.processorMsPerFrame > 0.0 ? ours.processorMsPerFrame / reference.processorMsPerFrame : 0.0;
}
BENCHMARK(BM_CaptureReadLoopAgainstFfmpeg)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
