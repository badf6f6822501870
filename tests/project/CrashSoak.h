#pragma once
// The crash soak of the project files, shared by its short CTest run and
// its 1,000-kill benchmark program: savers that write a project document
// and a recovery snapshot state after state are killed with SIGKILL at
// random moments; afterwards each file must read back as one whole state.
// The saver is the calling program itself, started again as a child with
// kFolderVariable set. Main thread.

#include "ProjectFakes.h"

#include "diagnostics/AppLogger.h"
#include "platform/UserDefaults.h"
#include "playout/PlaylistService.h"
#include "project/ProjectDocumentFile.h"
#include "project/SessionRecoveryCoding.h"
#include "project/SessionRecoveryManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

namespace tv::test::soak {

constexpr const char* kFolderVariable = "TV_SAVE_SOAK_FOLDER";
constexpr const char* kFirstStateVariable = "TV_SAVE_SOAK_FIRST_STATE";
constexpr int kStatesPerCycle = 50;       // state n holds n % 50 + 1 cues
constexpr int kLongestDelayMs = 250;      // before a kill: about one save of the largest state
constexpr int kEnvelopePoints = 4000;
constexpr qint64 kStatesPerChild = 1000000;  // distinct state numbers per child
// Savers running side by side, each in its own folder: start-up of a
// program dominates a kill's cost.
constexpr int kChildrenAtOnce = 10;
constexpr int kChildStartTimeoutMs = 60000;
constexpr const char* kReadyLine = "saved\n";

// Every cue of state n is named "s<n>"; there are n % 50 + 1 of them.
inline model::ProjectData stateProject(qint64 n)
{
    std::vector<model::PlaylistItem> items;
    for (qint64 i = 0; i <= n % kStatesPerCycle; ++i) {
        items.emplace_back(QUrl::fromLocalFile(QStringLiteral("/media/clip%1.mov").arg(i)),
                           QStringLiteral("s%1").arg(n), model::MediaType::video);
        // Waveforms make the files megabytes long, so kills land in the
        // middle of writes too.
        items.back().audioEnvelopeLeft.assign(kEnvelopePoints, 0.5f);
    }
    return model::ProjectData(1, items, {}, {}, {}, {}, {}, {}, {});
}

enum class Verdict { whole, unreadable, mixed };

inline Verdict judgeShow(const model::ProjectData& project)
{
    if (project.items().empty())
        return Verdict::unreadable;
    bool ok = false;
    const qint64 n = project.items().front().name.mid(1).toLongLong(&ok);
    if (!ok || project.items().size() != static_cast<size_t>(n % kStatesPerCycle + 1))
        return Verdict::mixed;
    for (const auto& item : project.items()) {
        if (item.name != project.items().front().name)
            return Verdict::mixed;
    }
    return Verdict::whole;
}

inline Verdict judgeDocument(const QString& path)
{
    auto bytes = project::readDocumentFile(path);
    if (!bytes)
        return Verdict::unreadable;
    auto project = tv::playout::PlaylistService::decodeProjectNow(*bytes);
    return project ? judgeShow(*project) : Verdict::unreadable;
}

inline Verdict judgeSnapshot(const QString& path)
{
    auto bytes = project::readBoundedRegularFile(path, project::SessionRecoveryManager::kMaximumSnapshotSize);
    if (!bytes)
        return Verdict::unreadable;
    auto snapshot = project::decodeSessionRecovery(*bytes);
    return snapshot ? judgeShow(snapshot->projectData) : Verdict::unreadable;
}

inline QString documentPath(const QString& folder) { return folder + QStringLiteral("/show.tsvq"); }
inline QString snapshotFolder(const QString& folder) { return folder + QStringLiteral("/Autosave"); }
inline QString snapshotPath(const QString& folder)
{
    return snapshotFolder(folder) + QLatin1Char('/') + QLatin1String(project::SessionRecoveryManager::kSnapshotFileName);
}

// The child: saves state after state through a project file manager, with
// one recovery snapshot in flight at a time, until it is killed. Prints
// kReadyLine once a document and a snapshot are on disk. Never returns.
[[noreturn]] inline void runSaver(const QString& folder, qint64 firstState, diagnostics::ErrorManager& errors)
{
    qint64 state = firstState;
    ProjectWorld world;
    world.settings.values.autoSaveInterval = 0;
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    project::SessionRecoveryManager recovery(*defaults, snapshotFolder(folder));
    auto services = world.services(errors);
    services.runSnapshotTask = nullptr;
    services.sessionRecovery = &recovery;
    services.recoveryManager = &recovery;
    project::ProjectFileManager manager(services);
    qunsetenv(project::ProjectFileManager::kTestHarnessVariable);
    world.panels.answers.push_back(QUrl::fromLocalFile(documentPath(folder)));

    int snapshotsWritten = 0;
    bool snapshotInFlight = false;
    diagnostics::AppLogger::setSink([&](const diagnostics::AppLogger::Record& r) {
        if (r.message.startsWith(QStringLiteral("[Auto-Recovery] "))) {
            snapshotInFlight = false;
            snapshotsWritten += r.message.contains(QStringLiteral("Saved")) ? 1 : 0;
        }
    });
    bool saved = false;
    bool announced = false;
    world.hub.preset(stateProject(state).items());
    std::function<void(bool)> next = [&](bool ok) {
        saved = saved || ok;
        if (saved && snapshotsWritten > 0 && !announced) {
            std::printf("%s", kReadyLine);
            std::fflush(stdout);
            announced = true;
        }
        world.hub.preset(stateProject(++state).items());
        if (!snapshotInFlight) {
            snapshotInFlight = true;
            manager.saveRecoverySnapshot();
        }
        manager.saveProject(next);
    };
    manager.saveProjectAs(next);
    for (;;)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

struct Outcome {
    int kills = 0;
    int unreadableDocuments = 0;
    int mixedDocuments = 0;
    int unreadableSnapshots = 0;
    int mixedSnapshots = 0;
    qsizetype leftovers = 0;  // temporary files the kills left beside the documents and snapshots
    QString failure;          // a child that would not start or never got ready
};

inline void count(Verdict verdict, int& unreadable, int& mixed)
{
    unreadable += verdict == Verdict::unreadable ? 1 : 0;
    mixed += verdict == Verdict::mixed ? 1 : 0;
}

// Starts `program` with `arguments` as the savers, in `root`, and kills each
// one at a random moment after it got ready. The seed fixes the moments.
inline Outcome run(int kills, const QString& root, const QString& program, const QStringList& arguments,
                   unsigned seed)
{
    Outcome outcome;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, kLongestDelayMs);
    for (int k = 0; k < kills; k += kChildrenAtOnce) {
        const int batch = std::min(kChildrenAtOnce, kills - k);
        std::vector<std::unique_ptr<QProcess>> children;
        for (int c = 0; c < batch; ++c) {
            const QString own = root + QStringLiteral("/saver%1").arg(c);
            QDir().mkpath(own);
            auto child = std::make_unique<QProcess>();
            auto environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kFolderVariable), own);
            // A killed saver leaves its temporary folders behind: they go
            // in the soak's folder, which goes with the soak.
            QDir().mkpath(root + QStringLiteral("/temporary"));
            environment.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/temporary"));
            // The saver needs no display; starting without one is most of
            // a kill's cost saved.
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            environment.insert(QString::fromLatin1(kFirstStateVariable),
                               QString::number(qint64{k + c} * kStatesPerChild));
            child->setProcessEnvironment(environment);
            child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child->start(program, arguments);
            if (!child->waitForStarted()) {
                outcome.failure = QStringLiteral("a saver did not start: ") + child->errorString();
                return outcome;
            }
            children.push_back(std::move(child));
        }
        for (int c = 0; c < batch; ++c) {
            auto& child = *children[static_cast<size_t>(c)];
            QByteArray out;
            while (!out.contains(kReadyLine)) {
                if (!child.waitForReadyRead(kChildStartTimeoutMs)) {
                    outcome.failure = QStringLiteral("a saver never wrote its first document and snapshot");
                    return outcome;
                }
                out += child.readAllStandardOutput();
            }
            QThread::msleep(static_cast<unsigned long>(delay(random)));
            child.kill();  // SIGKILL
            child.waitForFinished(kChildStartTimeoutMs);
            ++outcome.kills;
            const QString own = root + QStringLiteral("/saver%1").arg(c);
            count(judgeDocument(documentPath(own)), outcome.unreadableDocuments, outcome.mixedDocuments);
            count(judgeSnapshot(snapshotPath(own)), outcome.unreadableSnapshots, outcome.mixedSnapshots);
        }
    }
    for (int c = 0; c < std::min(kChildrenAtOnce, kills); ++c) {
        const QString own = root + QStringLiteral("/saver%1").arg(c);
        outcome.leftovers += QDir(own).entryList(QDir::Files).size() - 1;
        outcome.leftovers += QDir(snapshotFolder(own)).entryList(QDir::Files).size() - 1;
    }
    return outcome;
}

inline void print(const Outcome& o)
{
    std::printf("crash soak: %d kills; documents %d unreadable, %d mixed; snapshots %d unreadable, %d mixed; "
                "%lld temporary files left behind\n",
                o.kills, o.unreadableDocuments, o.mixedDocuments, o.unreadableSnapshots, o.mixedSnapshots,
                static_cast<long long>(o.leftovers));
}

}  // namespace tv::test::soak
