// A project saver killed at random moments leaves the previous document or
// the new one, whole: never a mix, never an unreadable file. The saver is
// this test program itself, started again as a child that saves in a loop.

#include "ProjectFakes.h"

#include "project/ProjectDocumentCoding.h"
#include "project/ProjectDocumentFile.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

namespace tv::test {
namespace {

constexpr const char* kChildFolderVariable = "TV_SAVE_SOAK_FOLDER";
constexpr const char* kChildFirstStateVariable = "TV_SAVE_SOAK_FIRST_STATE";
// The 1,000-kill run sets this; CTest runs 50.
constexpr const char* kKillCountVariable = "TV_SAVE_SOAK_KILLS";
#if defined(__SANITIZE_ADDRESS__)
// A sanitized test program takes seconds to start; one batch of savers keeps
// the run inside the test timeout.
constexpr int kDefaultKills = 10;
#else
constexpr int kDefaultKills = 50;
#endif
constexpr int kStatesPerCycle = 50;      // state n holds n % 50 + 1 cues
constexpr int kLongestDelayMs = 250;  // before a kill, after the first save: about one save of the largest state
constexpr int kEnvelopePoints = 4000;
constexpr int kStatesPerChild = 1000000;  // distinct state numbers per child
// Savers running side by side, each on its own document: start-up of a
// test program dominates a kill's cost.
constexpr int kChildrenAtOnce = 10;

// Every cue of state n is named "s<n>"; there are n % 50 + 1 of them.
model::ProjectData stateProject(qint64 n)
{
    std::vector<model::PlaylistItem> items;
    for (qint64 i = 0; i <= n % kStatesPerCycle; ++i) {
        items.emplace_back(QUrl::fromLocalFile(QStringLiteral("/media/clip%1.mov").arg(i)),
                           QStringLiteral("s%1").arg(n), model::MediaType::video);
        // Waveforms make the documents megabytes long, so kills land in
        // the middle of writes too.
        items.back().audioEnvelopeLeft.assign(kEnvelopePoints, 0.5f);
    }
    return model::ProjectData(1, items, {}, {}, {}, {}, {}, {}, {});
}

enum class Verdict { whole, unreadable, mixed };

Verdict judge(const QString& path)
{
    auto bytes = project::readDocumentFile(path);
    if (!bytes)
        return Verdict::unreadable;
    auto project = project::decodeProjectDocument(*bytes);
    if (!project || project->items().empty())
        return Verdict::unreadable;
    bool ok = false;
    const qint64 n = project->items().front().name.mid(1).toLongLong(&ok);
    if (!ok || project->items().size() != static_cast<size_t>(n % kStatesPerCycle + 1))
        return Verdict::mixed;
    for (const auto& item : project->items()) {
        if (item.name != project->items().front().name)
            return Verdict::mixed;
    }
    return Verdict::whole;
}

// The child: saves state after state through the project file manager until
// it is killed. Skipped unless started by the soak below.
TEST(ProjectCrashSoak, SaveLoopChildProcess)
{
    const QString folder = qEnvironmentVariable(kChildFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the soak's child process";
    qint64 state = qEnvironmentVariable(kChildFirstStateVariable).toLongLong();
    IsolatedErrorManager errors;
    ProjectWorld world;
    world.settings.values.autoSaveInterval = 0;
    project::ProjectFileManager manager(world.services(errors.manager()));
    qunsetenv(project::ProjectFileManager::kTestHarnessVariable);
    world.panels.answers.push_back(QUrl::fromLocalFile(folder + QStringLiteral("/show.tsvq")));
    world.hub.preset(stateProject(state).items());
    bool announced = false;
    std::function<void(bool)> next = [&](bool ok) {
        if (ok && !announced) {
            std::printf("saved\n");
            std::fflush(stdout);
            announced = true;
        }
        world.hub.preset(stateProject(++state).items());
        manager.saveProject(next);
    };
    manager.saveProjectAs(next);
    (void)waitUntil([] { return false; }, std::chrono::hours(1));
}

TEST(ProjectCrashSoak, KilledSaverLeavesAWholeDocument)
{
    TempFolder folder;
    const int kills = qEnvironmentVariableIsSet(kKillCountVariable) ? qEnvironmentVariableIntValue(kKillCountVariable)
                                                                     : kDefaultKills;
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> delay(0, kLongestDelayMs);
    int unreadable = 0;
    int mixed = 0;
    qsizetype leftovers = 0;
    for (int k = 0; k < kills; k += kChildrenAtOnce) {
        const int batch = std::min(kChildrenAtOnce, kills - k);
        std::vector<std::unique_ptr<QProcess>> children;
        for (int c = 0; c < batch; ++c) {
            const QString own = QStringLiteral("saver%1").arg(c);
            QDir(folder.path()).mkpath(own);
            auto child = std::make_unique<QProcess>();
            auto environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kChildFolderVariable), folder.filePath(own));
            // The saver needs no display; starting without one is most of
            // a kill's cost saved.
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            environment.insert(QString::fromLatin1(kChildFirstStateVariable),
                               QString::number(qint64{k + c} * kStatesPerChild));
            child->setProcessEnvironment(environment);
            child->start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--gtest_filter=ProjectCrashSoak.SaveLoopChildProcess")});
            ASSERT_TRUE(child->waitForStarted());
            children.push_back(std::move(child));
        }
        for (int c = 0; c < batch; ++c) {
            auto& child = *children[static_cast<size_t>(c)];
            // Wait for the child's first finished save, so the kill lands
            // among writes.
            QByteArray out;
            while (!out.contains("saved\n")) {
                ASSERT_TRUE(child.waitForReadyRead(60000))
                    << "the child never saved: " << child.readAllStandardError().toStdString();
                out += child.readAllStandardOutput();
            }
            QThread::msleep(static_cast<unsigned long>(delay(random)));
            child.kill();  // SIGKILL
            ASSERT_TRUE(child.waitForFinished(10000));
            const QString own = folder.filePath(QStringLiteral("saver%1").arg(c));
            switch (judge(own + QStringLiteral("/show.tsvq"))) {
            case Verdict::whole: break;
            case Verdict::unreadable: ++unreadable; break;
            case Verdict::mixed: ++mixed; break;
            }
        }
    }
    for (int c = 0; c < std::min(kChildrenAtOnce, kills); ++c)
        leftovers += QDir(folder.filePath(QStringLiteral("saver%1").arg(c))).entryList(QDir::Files).size() - 1;
    std::printf("crash soak: %d kills, %d unreadable, %d mixed, %lld temporary files left behind\n", kills, unreadable,
                mixed, static_cast<long long>(leftovers));
    EXPECT_EQ(unreadable, 0);
    EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace tv::test
