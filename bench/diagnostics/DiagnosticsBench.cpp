// Diagnostics throughput: reporting from many threads, a very long history,
// and runtime-log appends against plain write(2) calls of the same lines.

#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "diagnostics/RuntimeLogFile.h"
#include "platform/CrashReportSink.h"
#include "platform/TaskThread.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace tv::diagnostics;

namespace {

// Owns the temporary directory, the temporary defaults and the crash-report sink that every
// manager built from options() points at, so it must outlive those managers. dir is declared first
// because members are built in declaration order and sink takes a path inside it.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<tv::platform::UserDefaults> defaults = tv::platform::UserDefaults::temporary();
    tv::platform::CrashReportSink sink{dir.filePath(QStringLiteral("spool"))};

    // Builds fresh options on each call. Only pointers to the fixture's defaults and sink are
    // handed over, and the log file sits in the same temporary directory.
    ErrorManager::Options options()
    {
        ErrorManager::Options o;
        o.logFilePath = dir.filePath(QStringLiteral("app_runtime_log.txt"));
        o.defaults = defaults.get();
        o.crashReportSink = &sink;
        return o;
    }
};

// Reads the resident set size from /proc/self/status by scanning whitespace-separated tokens for
// "VmRSS:" and taking the number after it. Returns 0 when the key is never found, as when the file
// cannot be opened.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        // Skips the rest of a line that did not match, up to 4096 characters, so only the first
        // token of each line is compared with the key.
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// Eight threads report at once. Reported: entries per second until every
// entry is in the history, and the calling threads' mean time per call,
// with the disk queue free or held up by a slow disk (a 2 s stall).
void BM_ReportFromEightThreads(benchmark::State& state)
{
    const bool slowDisk = state.range(0) != 0;
    constexpr int kThreads = 8;
    constexpr int kPerThread = 5000;
    Fixture fixture;
    for (auto _ : state) {
        // The manager is built and the disk queue stalled while timing is paused, so only
        // reporting and delivery are timed.
        state.PauseTiming();
        ErrorManager manager(fixture.options());
        // The 2 s sleep is queued before any report is made.
        if (slowDisk)
            logDiskQueue().async([] { std::this_thread::sleep_for(std::chrono::seconds(2)); });
        state.ResumeTiming();

        // Sum of every thread's own loop time, added once per thread after its 5,000 calls.
        std::atomic<long long> callNanos{0};
        QElapsedTimer wall;
        wall.start();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < kPerThread; ++i)
                    manager.report(QStringLiteral("decode stalled on frame"), ErrorSeverity::warning,
                                   KnownErrorCategory::decodeLoadWarning);
                callNanos += std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
            });
        }
        for (auto& thread : threads)
            thread.join();
        // Pumps the main thread's events in slices of at most 10 ms until all 8 x 5,000 = 40,000
        // entries are in the history, so the wall time covers delivery as well as the calls.
        while (manager.errorHistory().size() < kThreads * kPerThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const double seconds = wall.nsecsElapsed() / 1e9;
        // For example, 40,000 entries in 0.2 s gives 200,000 entries per second.
        state.counters["entries_per_s"] = kThreads * kPerThread / seconds;
        // Mean per call across all threads: the summed thread time divided by 40,000.
        state.counters["ns_per_report_call"] = double(callNanos.load()) / (kThreads * kPerThread);

        state.PauseTiming();
        // Pending log writes, including any held behind the 2 s sleep, are awaited untimed before
        // the manager goes out of scope.
        manager.waitForLogWrites();
        state.ResumeTiming();
    }
}
// Arg 0 runs with the queue free and Arg 1 with the stall. Each runs one iteration, measured in
// real time because the work happens on other threads.
BENCHMARK(BM_ReportFromEightThreads)->Arg(0)->Arg(1)->ArgNames({"slow_disk"})->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// 100,000 entries logged on the main thread (one per frame of a corrupt file
// over half an hour): time per entry and resident memory of the history.
void BM_HistoryOfHundredThousand(benchmark::State& state)
{
    constexpr int kEntries = 100'000;
    Fixture fixture;
    for (auto _ : state) {
        state.PauseTiming();
        // Resident size is sampled before the manager exists, so the difference after the run
        // covers the manager and everything the 100,000 entries added.
        const long before = residentKiB();
        auto manager = std::make_unique<ErrorManager>(fixture.options());
        state.ResumeTiming();
        for (int i = 0; i < kEntries; ++i)
            manager->log(ErrorSeverity::info, KnownErrorCategory::mediaDecodeFailed, QStringLiteral("Media Decode Error"),
                         QStringLiteral("Failed to decode media file 'clip.mov': frame %1 is damaged").arg(i));
        state.PauseTiming();
        manager->waitForLogWrites();
        // KiB to MiB: a growth of 51,200 KiB reads as 50.
        state.counters["history_MiB"] = (residentKiB() - before) / 1024.0;
        // The manager is destroyed while paused, so freeing the history is not timed.
        manager.reset();
        state.ResumeTiming();
    }
    // Entries divided by elapsed time, then inverted, gives seconds per entry, printed with a
    // base-1000 prefix: 100,000 entries in 0.5 s shows as 5u.
    state.counters["us_per_entry"] =
        benchmark::Counter(kEntries * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}
BENCHMARK(BM_HistoryOfHundredThousand)->Iterations(1)->Unit(benchmark::kMillisecond);

QByteArray sampleLine()
{
    // Formats one fixed entry once, stamped with the current UTC time, so formatting stays outside
    // both loops and both loops write identical bytes.
    return formatLogLine(ErrorLogEntry::make(ErrorSeverity::warning, KnownErrorCategory::ndiConnectionLost,
                                             QStringLiteral("NDI Connection Lost"),
                                             QStringLiteral("Source 'Stage Left' stopped sending frames")),
                         QDateTime::currentDateTimeUtc());
}

constexpr int kLogLines = 200'000;  // about 20 MiB: four rotations

// Lines through the runtime-log writer, rotating at 5 MiB.
void BM_RuntimeLogAppend(benchmark::State& state)
{
    const QByteArray line = sampleLine();
    for (auto _ : state) {
        // A fresh directory per iteration makes each pass start from an empty log and go through
        // the same rotations. The directory and its files are removed at the end of the iteration,
        // inside the timed span, the same as in the plain loop.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("app_runtime_log.txt"));
        // One writer per pass, given the path again with every line.
        RuntimeLogWriter writer;
        for (int i = 0; i < kLogLines; ++i)
            writer.write(path, line);
    }
    // Total lines over all iterations; the rate flag divides them by the elapsed time.
    state.counters["lines_per_s"] =
        benchmark::Counter(double(kLogLines) * state.iterations(), benchmark::Counter::kIsRate);
}
// Runs for at least 2 s in total, so the 200,000-line pass repeats enough times.
BENCHMARK(BM_RuntimeLogAppend)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same lines with one write(2) each into one open file: the floor.
void BM_PlainWriteLoop(benchmark::State& state)
{
    const QByteArray line = sampleLine();
    for (auto _ : state) {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("plain.txt")));
        // Opened once with O_APPEND, so every write lands at the end without a seek. The file is
        // closed after the loop.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        // DoNotOptimize keeps each write's return value in use, so the call cannot be dropped.
        for (int i = 0; i < kLogLines; ++i)
            benchmark::DoNotOptimize(::write(fd, line.constData(), size_t(line.size())));
        ::close(fd);
    }
    state.counters["lines_per_s"] =
        benchmark::Counter(double(kLogLines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainWriteLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints runtime-log throughput as a ratio of the plain write loop.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Forwards each batch to the console first. It then keeps the real time of any run whose name
    // starts with either benchmark's name; a later match replaces an earlier one.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            if (name.rfind("BM_RuntimeLogAppend", 0) == 0)
                logNs_ = run.GetAdjustedRealTime();
            if (name.rfind("BM_PlainWriteLoop", 0) == 0)
                plainNs_ = run.GetAdjustedRealTime();
        }
    }
    // After the console output ends, prints both ratios only if both times were recorded. For
    // example, 50 ms against 40 ms prints 1.25x and 0.80.
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (logNs_ > 0 && plainNs_ > 0)
            std::printf("runtime log append: %.2fx the time of plain write(2) (throughput ratio %.2f)\n",
                        logNs_ / plainNs_, plainNs_ / logNs_);
    }

private:
    // Real time per iteration in the runs' own unit (milliseconds for both), left at 0 until a run
    // is seen.
    double logNs_ = 0;
    double plainNs_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    // The application object provides the event loop that processEvents drives in the first
    // benchmark.
    QCoreApplication app(argc, argv);
    AppLogger::setSink([](const AppLogger::Record&) {});  // measure recording, not the terminal
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Runs the benchmarks selected on the command line and reports through the ratio printer.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
