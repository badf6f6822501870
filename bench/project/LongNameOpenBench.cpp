// Opening a project whose one cue (its media missing) has a name of 64 Mi
// characters, through the project file manager on the project tests'
// recording neighbours, with a real error manager and a status-line sink.
//
// Reported, each as the median of the runs: the longest main-thread turn
// from the call until the missing-media report, against the 16.7 ms frame,
// and the longest turn of an idle event loop over the same length of time
// (what the machine's load gives any turn: the long open lasts seconds, so
// it sees more of the load's hiccups than a short one). A 1 ms timer notes
// the gaps between its ticks: a gap is a turn that held the main thread.
//
// Usage: tv_bench_project_long_name [--chars N] [--runs N] (defaults 67108864, 5).

#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "playout/PlaylistService.h"
#include "project/ProjectFakes.h"
#include "project/ProjectFileManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr double kFrameBudgetMs = 1000.0 / 60.0;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The document of one video cue named by `length` letters; the name is put
// into the encoded bytes, which is much faster than encoding it.
QString writeDocument(const QString& path, qsizetype length)
{
    tv::model::PlaylistItem cue(QUrl::fromLocalFile(QStringLiteral("/gone/clip.mp4")), QStringLiteral("@NAME@"),
                                tv::model::MediaType::video);
    QByteArray bytes = *tv::playout::PlaylistService::encodeProjectNow(
        tv::model::ProjectData(1, {cue}, {}, {}, {}, {}, {}, {}, {}));
    bytes.replace("@NAME@", QByteArray(length, 'n'));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

struct Turns {
    double longest = 0;   // ms
    qint64 lasted = 0;    // ns, the whole measured stretch
};

// The longest main-thread turn of one open (none: of the idle loop for
// `idleFor` ns).
Turns longestTurn(tv::project::ProjectFileManager* manager, const QString& path, const QStringList& statusLines,
                  tv::diagnostics::ErrorManager& errors, qint64 idleFor = 0)
{
    const auto entries = errors.errorHistory().size();
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    tick.start();
    if (manager)
        manager->openProject(QUrl::fromLocalFile(path));
    const auto reported = [&] {
        if (!manager)
            return clock.nsecsElapsed() >= idleFor;
        if (!statusLines.contains(QStringLiteral("Successfully loaded project from ") + path))
            return false;
        const auto& history = errors.errorHistory();
        for (auto i = entries; i < history.size(); ++i) {
            if (history[i].title == QStringLiteral("Media File Not Found"))
                return true;
        }
        return false;
    };
    while (!reported())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return {static_cast<double>(longest) / 1e6, clock.nsecsElapsed()};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qsizetype chars = qsizetype{64} * 1024 * 1024;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--chars") == 0)
            chars = std::max<qsizetype>(1, std::atoll(argv[i + 1]));
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    QTemporaryDir folder;
    QStringList statusLines;
    tv::diagnostics::AppLogger::setSink([&](const tv::diagnostics::AppLogger::Record& r) {
        if (r.category == QLatin1String("FileIO"))
            statusLines << r.message;
    });
    tv::diagnostics::ErrorManager errors(tv::diagnostics::ErrorManager::Options{});
    tv::test::ProjectWorld world;
    world.settings.values.autoSaveInterval = 0;
    tv::project::ProjectFileManager manager(world.services(errors));
    const QString longName = writeDocument(folder.filePath(QStringLiteral("long.tsvq")), chars);

    std::vector<double> longTurns, idleTurns, lasted;
    for (int r = 0; r < runs; ++r) {
        statusLines.clear();
        const Turns open = longestTurn(&manager, longName, statusLines, errors);
        longTurns.push_back(open.longest);
        lasted.push_back(static_cast<double>(open.lasted) / 1e6);
        idleTurns.push_back(longestTurn(nullptr, {}, statusLines, errors, open.lasted).longest);
    }
    tv::diagnostics::AppLogger::setSink(nullptr);
    std::printf("open of one missing-media cue, median of %d runs\n", runs);
    std::printf("name of %lld characters: longest main-thread turn %.1f ms (%.2f of the 16.7 ms frame)\n",
                static_cast<long long>(chars), median(longTurns), median(longTurns) / kFrameBudgetMs);
    std::printf("idle event loop over the same %.0f ms: longest turn %.1f ms (%.2f of the 16.7 ms frame)\n",
                median(lasted), median(idleTurns), median(idleTurns) / kFrameBudgetMs);
    return 0;
}
