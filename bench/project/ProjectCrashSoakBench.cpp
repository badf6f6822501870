// The project files' crash soak at full length: savers that write a project
// document and a recovery snapshot state after state are killed with
// SIGKILL at random moments, 1,000 times by default; every document and
// snapshot left must read back as one whole state. Goal: 0 unreadable,
// 0 mixed. The short run is in the project tests.
//
// Usage: tv_bench_project_crash_soak [--kills N] (default 1000). The
// program starts itself again as the savers.

#include "diagnostics/ErrorManager.h"
#include "project/CrashSoak.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString childFolder = qEnvironmentVariable(tv::test::soak::kFolderVariable);
    if (!childFolder.isEmpty()) {
        tv::diagnostics::ErrorManager errors(tv::diagnostics::ErrorManager::Options{});
        tv::test::soak::runSaver(childFolder,
                                 qEnvironmentVariable(tv::test::soak::kFirstStateVariable).toLongLong(), errors);
    }
    int kills = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--kills") == 0)
            kills = std::max(1, std::atoi(argv[i + 1]));
    }
    // In rounds of 100 kills, each in a folder of its own, with a running
    // total after each round.
    constexpr int kRound = 100;
    QTemporaryDir root;
    QElapsedTimer timer;
    timer.start();
    tv::test::soak::Outcome total;
    for (int round = 0; total.kills < kills; ++round) {
        const QString folder = root.filePath(QStringLiteral("round%1").arg(round));
        const auto outcome = tv::test::soak::run(std::min(kRound, kills - total.kills), folder,
                                                 QCoreApplication::applicationFilePath(), {},
                                                 20261214U + static_cast<unsigned>(round));
        if (!outcome.failure.isEmpty()) {
            std::fprintf(stderr, "crash soak failed: %s\n", qUtf8Printable(outcome.failure));
            return 1;
        }
        total.kills += outcome.kills;
        total.unreadableDocuments += outcome.unreadableDocuments;
        total.mixedDocuments += outcome.mixedDocuments;
        total.unreadableSnapshots += outcome.unreadableSnapshots;
        total.mixedSnapshots += outcome.mixedSnapshots;
        total.leftovers += outcome.leftovers;
        tv::test::soak::print(total);
        std::printf("crash soak: %.1f s so far\n", static_cast<double>(timer.elapsed()) / 1000.0);
        std::fflush(stdout);
    }
    const bool clean = total.unreadableDocuments + total.mixedDocuments + total.unreadableSnapshots
                           + total.mixedSnapshots
                       == 0;
    return clean ? 0 : 2;
}
