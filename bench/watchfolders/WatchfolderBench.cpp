// Watch folders during a show: a hub holding 1,000 cues, a folder with a
// stabilisation delay of 1.5 s (3 unchanged checks, a floor of 1.5 s), real
// file events and the engine's own timers.
//
// Reported:
// - 1,000 files moved in at once, and 1,000 written in place: time from the
//   drop to the last cue, against the floor (goal <= 2);
// - main-thread time of each ingest against the 16.7 ms frame (goal: median
//   <= 0.05, longest <= 1): the CPU time of the main thread around each of
//   the manager's queued calls, so a loaded machine's preemption is not
//   counted as work;
// - with the files left in place, main-thread CPU time per 5-second rescan
//   against the frame (goal <= 0.1), less that of the same idle window
//   without a watched folder;
// - one scan of the folder on the engine's queue against a bare QDirIterator
//   walk that reads each file's size and date (goal <= 3).
//
// Usage: tv_bench_watchfolders [--files N] (default 1000).

#include "model/PlaylistItem.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/UserDefaults.h"
#include "playout/NullPlayoutServices.h"
#include "playout/PlaylistManager.h"
#include "diagnostics/ErrorManager.h"
#include "platform/CrashReportSink.h"
#include "support/ManualStepScheduler.h"
#include "watchfolders/WatchfolderManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrameMs = 1000.0 / 60.0;
constexpr double kDelay = 1.5;  // seconds: 3 checks
constexpr double kFloorSeconds = 1.5;

class NoDevices final : public tv::platform::AudioDeviceListSource {
public:
    tv::model::Result<tv::platform::AudioDeviceList> devices() override { return tv::platform::AudioDeviceList{}; }
};

std::string loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readLine().trimmed().toStdString();
}

void writeFile(const QString& path, int index)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    file.write(QByteArray(4096 + index % 97, 'x'));
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * double(values.size() - 1) + 0.5))];
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs the loop until `done` (checked every 10 ms) or `limit`.
void runUntil(const std::function<bool()>& done, double limitSeconds)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(10);
    QTimer::singleShot(std::chrono::milliseconds(static_cast<int>(limitSeconds * 1000)), &loop, &QEventLoop::quit);
    loop.exec();
}

// Main-thread CPU time of an idle window of `seconds`. No polling timer runs
// meanwhile: its wake-ups would cost more than what is measured.
double idleCpuMs(double seconds)
{
    const double start = threadCpuMs();
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(static_cast<int>(seconds * 1000)), &loop, &QEventLoop::quit);
    loop.exec();
    return threadCpuMs() - start;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int files = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--files") == 0)
            files = std::max(10, std::atoi(argv[i + 1]));
    }
    std::printf("load average at the start: %s\n", loadAverage().c_str());

    tv::test::ManualStepScheduler clock;  // the hub's snapshots never come due
    NoDevices devices;
    tv::platform::AudioDeviceMonitor monitor(devices, std::chrono::hours(24));
    auto defaults = tv::platform::UserDefaults::temporary();
    // Reports stay in memory: no log file, no banner timers.
    QTemporaryDir spool;
    tv::platform::CrashReportSink sink(spool.filePath(QStringLiteral("CrashReports")));
    tv::diagnostics::ErrorManager::Options errorOptions;
    errorOptions.defaults = defaults.get();
    errorOptions.crashReportSink = &sink;
    tv::diagnostics::ErrorManager errors(errorOptions);

    // Ingest times, taken around the manager's own ingest.
    std::vector<double> ingestMs;
    tv::watchfolders::WatchfolderManager::Options options;
    options.defaults = defaults.get();
    options.errors = &errors;
    auto manager = std::make_unique<tv::watchfolders::WatchfolderManager>(options);

    tv::playout::NullPlayoutServices standIns;
    tv::playout::PlayoutServices services = standIns.services();
    services.scheduler = &clock;
    services.audio.deviceListSource = &devices;
    services.audio.deviceMonitor = &monitor;
    services.audio.defaults = defaults.get();
    services.errorManager = &errors;
    services.watchFolders = manager.get();
    tv::playout::PlaylistManager hub(services);
    standIns.attach(&hub);
    std::vector<tv::model::PlaylistItem> cues;
    for (int i = 0; i < 1000; ++i) {
        tv::model::PlaylistItem cue(QUrl::fromLocalFile(QStringLiteral("/show/media/cue%1.mov").arg(i)),
                                    QStringLiteral("Cue %1").arg(i), tv::model::MediaType::video);
        cue.cueID = QString::number(i + 1);
        cues.push_back(cue);
    }
    hub.setItems(cues);
    // Mid-show something is selected, so an ingest does not load the preview.
    hub.setSelectedItemIds({cues.front().id});
    hub.setSelectedItem(cues.front());

    QTemporaryDir root;
    const QString watched = root.filePath(QStringLiteral("watched"));
    const QString staging = root.filePath(QStringLiteral("staging"));
    QDir().mkpath(watched);
    QDir().mkpath(staging);
    manager->addWatchfolder(QUrl::fromLocalFile(watched), QStringLiteral("Bench"),
                            tv::model::WatchfolderTargetAction::appendToPlaylist(), false, true,
                            tv::model::CueColor::blue, kDelay);
    runUntil([] { return false; }, 0.5);

    const size_t baseCount = hub.items().size();
    // Main-thread time per ingest: the manager's queued ingests, timed by an
    // event filter that measures each call's span on the manager.
    class Timing final : public QObject {
    public:
        explicit Timing(std::vector<double>& out) : out_(out) {}
        bool eventFilter(QObject* target, QEvent* event) override
        {
            if (event->type() != QEvent::MetaCall || inside_)
                return false;
            inside_ = true;
            const double start = threadCpuMs();
            QCoreApplication::instance()->notify(target, event);
            out_.push_back(threadCpuMs() - start);
            inside_ = false;
            return true;
        }

    private:
        std::vector<double>& out_;
        bool inside_ = false;
    } timing(ingestMs);
    manager->installEventFilter(&timing);

    for (const bool moved : {true, false}) {
        const size_t before = hub.items().size();
        ingestMs.clear();
        if (moved) {
            for (int i = 0; i < files; ++i)
                writeFile(staging + QStringLiteral("/moved%1.mov").arg(i), i);
        }
        const auto drop = Clock::now();
        for (int i = 0; i < files; ++i) {
            if (moved)
                QFile::rename(staging + QStringLiteral("/moved%1.mov").arg(i), watched + QStringLiteral("/moved%1.mov").arg(i));
            else
                writeFile(watched + QStringLiteral("/written%1.mov").arg(i), i);
        }
        const double dropSeconds = std::chrono::duration<double>(Clock::now() - drop).count();
        runUntil([&] { return hub.items().size() >= before + size_t(files); }, 120.0);
        const double toLast = std::chrono::duration<double>(Clock::now() - drop).count();
        std::printf("%s: %zu of %d cues; the drop took %.2f s; drop to last cue %.2f s = %.2f x the %.1f s floor "
                    "(goal <= 2)\n",
                    moved ? "1,000 moved in at once" : "1,000 written in place", hub.items().size() - before, files,
                    dropSeconds, toLast, toLast / kFloorSeconds, kFloorSeconds);
        std::printf("  main thread per manager call: median %.3f ms = %.4f frames, p99 %.3f ms, longest %.3f ms = "
                    "%.3f frames (goals 0.05 and 1)\n",
                    percentile(ingestMs, 0.5), percentile(ingestMs, 0.5) / kFrameMs, percentile(ingestMs, 0.99),
                    percentile(ingestMs, 1.0), percentile(ingestMs, 1.0) / kFrameMs);
        std::vector<std::pair<double, size_t>> worst;
        for (size_t i = 0; i < ingestMs.size(); ++i)
            worst.emplace_back(ingestMs[i], i);
        std::sort(worst.rbegin(), worst.rend());
        std::printf("  longest calls (ms @ index of %zu):", ingestMs.size());
        for (size_t i = 0; i < std::min<size_t>(6, worst.size()); ++i)
            std::printf(" %.1f@%zu", worst[i].first, worst[i].second);
        std::printf("\n");
    }
    std::printf("cues now %zu (started with %zu)\n", hub.items().size(), baseCount);

    // Rescans with every file in place, against the same window with the
    // folder's watching stopped.
    {
        ingestMs.clear();
        // The ingests' last answers settle first; then watched and stopped
        // windows of one rescan each take turns, so drift in the machine's
        // load falls on both alike, and the median of the pairs is reported.
        (void)idleCpuMs(5.0);
        const QUuid folder = manager->watchfolders().front().id;
        constexpr int kPairs = 5;
        constexpr double kWindow = 5.0;  // one rescan
        std::vector<double> watched, stopped, over;
        for (int pair = 0; pair < kPairs; ++pair) {
            watched.push_back(idleCpuMs(kWindow));
            manager->setWatchfolderEnabled(folder, false);
            stopped.push_back(idleCpuMs(kWindow));
            manager->setWatchfolderEnabled(folder, true);
            over.push_back(watched.back() - stopped.back());
        }
        const size_t calls = ingestMs.size();
        std::printf("rescans with %d files in place: main-thread CPU per rescan (median of %d) %.2f ms, per 5 s "
                    "unwatched %.2f ms: %.4f frames over it (goal <= 0.1); manager calls %zu; cues %zu\n",
                    2 * files, kPairs, percentile(watched, 0.5), percentile(stopped, 0.5),
                    std::max(0.0, percentile(over, 0.5)) / kFrameMs, calls, hub.items().size());
    }
    manager->removeEventFilter(&timing);

    // One scan on the queue against a bare walk.
    {
        tv::model::WatchfolderConfig config = manager->watchfolders().front();
        tv::watchfolders::WatchfolderEngine::Options engineOptions;
        engineOptions.runTimers = false;
        engineOptions.fileEvents = false;
        tv::watchfolders::WatchfolderEngine engine(engineOptions);
        engine.setIngestedRecords(manager->ingestedRecords());
        std::vector<double> scans;
        std::vector<double> walks;
        for (int run = 0; run < 7; ++run) {
            auto start = Clock::now();
            engine.scanFolder(config);
            engine.waitUntilIdle();
            scans.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            start = Clock::now();
            qint64 bytes = 0;
            QDirIterator it(watched, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
            while (it.hasNext()) {
                it.next();
                const QFileInfo info = it.fileInfo();
                bytes += info.size() + info.lastModified().toMSecsSinceEpoch() % 2;
            }
            walks.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (bytes < 0)
                std::abort();
        }
        std::printf("one scan of %d files %.2f ms, bare walk with stat %.2f ms: %.2f x (goal <= 3); pending after "
                    "the scans %d (ingested files are dropped on the queue)\n",
                    2 * files, percentile(scans, 0.5), percentile(walks, 0.5),
                    percentile(scans, 0.5) / percentile(walks, 0.5), engine.pendingFileCount());
    }
    std::printf("load average at the end: %s\n", loadAverage().c_str());
    manager->engine().stopAllMonitoring();
    return 0;
}
