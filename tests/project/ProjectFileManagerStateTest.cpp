// The project file manager's state, timers, debounced snapshots, auto-save
// and status lines.

#include "ProjectFakes.h"

#include "diagnostics/AppLogger.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace tv::test {
namespace {

// Builds a video cue with the given name, pointing at the given path; the default path is not
// read.
model::PlaylistItem videoProjectFileManagerStateCue(const QString& name, const QString& path = QStringLiteral("/nowhere/clip.mov"))
{
    return model::PlaylistItem(QUrl::fromLocalFile(path), name, model::MediaType::video);
}

// One track holding one layer and no hub cues, so a test can show that compositor content alone
// counts.
model::CompositionTimeline timelineWithOneLayer()
{
    model::CompositionTimeline timeline;
    timeline.tracks.emplace_back();
    model::Layer layer;
    layer.source = videoProjectFileManagerStateCue(QStringLiteral("layer"));
    timeline.tracks.back().layers.push_back(layer);
    return timeline;
}

class ProjectFileManagerState : public ::testing::Test {
protected:
    // Each call builds a new manager on the same world, so journal, fakes and scheduler carry over
    // between managers.
    std::unique_ptr<project::ProjectFileManager> make()
    {
        return std::make_unique<project::ProjectFileManager>(world.services(errors.manager()));
    }
    void SetUp() override
    {
        // Keeps only FileIO messages; TearDown removes the sink so later tests do not write into a
        // fixture that is gone.
        diagnostics::AppLogger::setSink([this](const diagnostics::AppLogger::Record& r) {
            if (r.category == QLatin1String("FileIO"))
                fileIOLines << r.message;
        });
    }
    void TearDown() override { diagnostics::AppLogger::setSink(nullptr); }

    // Saves the show once through the save panel, so it has a document.
    void saveAs(project::ProjectFileManager& manager)
    {
        // Queues the save panel's answer, a show.tsvq file in the temporary folder, for the
        // manager to save to.
        world.panels.answers.push_back(QUrl::fromLocalFile(folder.filePath(QStringLiteral("show.tsvq"))));
        // The harness variable is unset only around saveProjectAs and then set to "1", so the rest
        // of the test runs with it set.
        qunsetenv(project::ProjectFileManager::kTestHarnessVariable);
        std::optional<bool> saved;
        manager.saveProjectAs([&](bool ok) { saved = ok; });
        qputenv(project::ProjectFileManager::kTestHarnessVariable, "1");
        // The completion may come after saveProjectAs returns, so the test polls until the
        // callback has reported.
        ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
        ASSERT_TRUE(*saved);
    }
    // Counts FileIO lines that match the auto-save status text exactly.
    qsizetype autoSaveLines() const
    {
        return fileIOLines.count(QString::fromLatin1(project::ProjectFileManager::kAutoSaveStatus));
    }
    // Counts error history entries whose message matches the text exactly.
    qsizetype statusCount(const QString& text) const
    {
        qsizetype n = 0;
        for (const auto& entry : errors.history())
            n += entry.message == text ? 1 : 0;
        return n;
    }

    TempFolder folder;
    IsolatedErrorManager errors;
    ProjectWorld world;
    QStringList fileIOLines;
};

// The interval is in minutes. Set to 5 at t0, the timer would fire at 300 s. Set to 10 after 100
// s, it fires 600 s after the change, so 599 s gives no line and one more second gives one line.
// Setting 0 removes the timer, and an hour later there is still one line.
TEST_F(ProjectFileManagerState, AutoSaveIntervalArmsReplacesAndSwitchesOffTheTimer)
{
    world.settings.values.autoSaveInterval = 0;
    auto manager = make();
    EXPECT_FALSE(manager->hasAutoSaveTimer());
    EXPECT_TRUE(manager->hasRecoveryTimer());
    world.hub.preset({videoProjectFileManagerStateCue(QStringLiteral("A"))});
    saveAs(*manager);

    world.settings.values.autoSaveInterval = 5;
    manager->scheduleAutoSave();
    EXPECT_TRUE(manager->hasAutoSaveTimer());
    world.scheduler.advance(100s);
    world.settings.values.autoSaveInterval = 10;
    manager->scheduleAutoSave();
    world.scheduler.advance(599s);
    EXPECT_EQ(autoSaveLines(), 0) << "the 5-minute timer was replaced";
    world.scheduler.advance(1s);
    EXPECT_EQ(autoSaveLines(), 1) << "first tick a full period after the change";

    world.settings.values.autoSaveInterval = 0;
    manager->scheduleAutoSave();
    EXPECT_FALSE(manager->hasAutoSaveTimer());
    world.scheduler.advance(1h);
    EXPECT_EQ(autoSaveLines(), 1);
}

// The recovery timer ticks every 30 s. Three ticks over an empty show write nothing. A cue added
// at 90 s is first captured at the 120 s tick, 30 s later, and again at 150 s.
TEST_F(ProjectFileManagerState, RecoveryTimerWritesEveryThirtySecondsOnlyWithContent)
{
    world.settings.values.autoSaveInterval = 0;
    auto manager = make();
    world.scheduler.advance(90s);
    EXPECT_TRUE(world.snapshots.empty()) << "an empty show writes nothing";
    EXPECT_FALSE(world.journal.contains(QStringLiteral("recovery.clearSnapshot")))
        << "an empty show's tick leaves an existing snapshot alone";

    world.hub.preset({videoProjectFileManagerStateCue(QStringLiteral("A"))});
    world.scheduler.advance(29s);
    EXPECT_TRUE(world.snapshots.empty());
    world.scheduler.advance(1s);
    EXPECT_EQ(world.snapshots.size(), 1U);
    world.scheduler.advance(30s);
    EXPECT_EQ(world.snapshots.size(), 2U);
}

TEST_F(ProjectFileManagerState, CompositorLayersAloneCountAsContent)
{
    world.settings.values.autoSaveInterval = 0;
    auto manager = make();
    world.compositor.current = timelineWithOneLayer();
    world.scheduler.advance(30s);
    EXPECT_EQ(world.snapshots.size(), 1U);
}

TEST_F(ProjectFileManagerState, TenRequestsWithinASecondGiveOneSnapshotAfterTheLast)
{
    world.settings.values.autoSaveInterval = 0;
    auto manager = make();
    world.hub.preset({videoProjectFileManagerStateCue(QStringLiteral("A"))});
    for (int i = 0; i < 10; ++i) {
        manager->scheduleRecoverySnapshot(project::ProjectFileManager::kRecoverySnapshotDelay);
        world.scheduler.advance(100ms);
    }
    // Last request at 0.9 s (then 0.1 s passed): due at 2.4 s.
    world.scheduler.advance(1399ms);
    EXPECT_TRUE(world.snapshots.empty());
    world.scheduler.advance(1ms);
    EXPECT_EQ(world.snapshots.size(), 1U);
    world.scheduler.advance(20s);
    EXPECT_EQ(world.snapshots.size(), 1U);
}

TEST_F(ProjectFileManagerState, AutoSaveTickOfAnUnsavedShowOnlySnapshots)
{
    world.settings.values.autoSaveInterval = 1;
    world.hub.preset({videoProjectFileManagerStateCue(QStringLiteral("A"))});
    auto manager = make();
    // Snapshot from the auto-save tick at 60 s (and the recovery timer's two).
    world.scheduler.advance(60s);
    EXPECT_EQ(world.snapshots.size(), 3U);
    EXPECT_EQ(autoSaveLines(), 0);
    EXPECT_TRUE(world.panels.suggestedNames.isEmpty()) << "auto-save never opens a panel";
}

// Deleting the saved file first means its reappearance can only come from the auto-save tick.
TEST_F(ProjectFileManagerState, AutoSaveTickOfASavedShowLogsAndSaves)
{
    world.settings.values.autoSaveInterval = 1;
    world.hub.preset({videoProjectFileManagerStateCue(QStringLiteral("A"))});
    auto manager = make();
    saveAs(*manager);
    const QString path = manager->currentProjectURL()->toLocalFile();
    ASSERT_TRUE(QFile::remove(path));

    world.scheduler.advance(60s);
    EXPECT_EQ(autoSaveLines(), 1);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(path); })) << "the tick saved the document again";
    ASSERT_TRUE(waitUntil([&] { return statusCount(QString::fromLatin1(project::ProjectFileManager::kAutoSaveStatus)) == 1; }));
}

// Ten minutes covers the 1.5 s request, twenty recovery ticks and ten auto-save periods; none of
// them may reach the destroyed manager.
TEST_F(ProjectFileManagerState, ReleasedManagerIgnoresPendingRequestsAndTimers)
{
    world.settings.values.autoSaveInterval = 1;
    world.hub.preset({videoProjectFileManagerStateCue(QStringLiteral("A"))});
    auto manager = make();
    manager->scheduleRecoverySnapshot(1.5);
    manager.reset();
    world.scheduler.advance(10min);
    EXPECT_TRUE(world.snapshots.empty());
}

// The "%s" in the text checks that the message passes through with no format expansion.
TEST_F(ProjectFileManagerState, LogStatusWritesFileIOLineAndInformationEntry)
{
    auto manager = make();
    manager->logStatus(QStringLiteral("hello 100%s"));
    ASSERT_TRUE(waitUntil([&] { return !errors.history().isEmpty(); }));
    EXPECT_TRUE(fileIOLines.contains(QStringLiteral("hello 100%s")));
    EXPECT_EQ(errors.history().front().severity, diagnostics::ErrorSeverity::info);
    EXPECT_EQ(errors.history().front().category, diagnostics::KnownErrorCategory::general);
    EXPECT_EQ(errors.history().front().message, QStringLiteral("hello 100%s"));
}

TEST_F(ProjectFileManagerState, StartsWithTheStoredRecentList)
{
    world.recent.stored = {model::RecentProject::fromPath(QStringLiteral("/shows/a.tsvq"))};
    auto manager = make();
    ASSERT_EQ(manager->recentProjects().size(), 1U);
    EXPECT_EQ(manager->recentProjects().front().id, QStringLiteral("/shows/a.tsvq"));
}

// The change signal must fire once when the document is forgotten.
TEST_F(ProjectFileManagerState, ClearCurrentProjectURLForgetsTheDocument)
{
    auto manager = make();
    saveAs(*manager);
    ASSERT_TRUE(manager->currentProjectURL().has_value());
    int changes = 0;
    QObject::connect(manager.get(), &project::ProjectFileManager::currentProjectURLChanged, [&] { ++changes; });
    manager->clearCurrentProjectURL();
    EXPECT_FALSE(manager->currentProjectURL().has_value());
    EXPECT_EQ(changes, 1);
}

TEST_F(ProjectFileManagerState, RestoredSessionIsMarkedUnsaved)
{
    // Regression: a restore left the show clean, so quitting asked nothing
    // and deleted the snapshot of a show that was never saved.
    auto manager = make();
    model::SessionRecoveryData data;
    // One cue is enough for the restored show to have content that must not be lost on quit.
    data.projectData = model::ProjectData(1, {videoProjectFileManagerStateCue(QStringLiteral("A"))}, {}, {}, {}, {}, {}, {}, {});
    manager->restoreRecoveredSession(data);
    EXPECT_TRUE(world.hub.dirty);
    EXPECT_EQ(world.hub.items().size(), 1U);
}

// A direct save over an empty show clears the old snapshot, while the timer tick over an empty
// show leaves it alone.
TEST_F(ProjectFileManagerState, SnapshotOfAnEmptyShowClearsTheOldOne)
{
    auto manager = make();
    manager->saveRecoverySnapshot();
    EXPECT_TRUE(world.journal.contains(QStringLiteral("recovery.clearSnapshot")));
    EXPECT_TRUE(world.snapshots.empty());
}

TEST_F(ProjectFileManagerState, SnapshotCarriesTheShowAndItsDocument)
{
    auto manager = make();
    world.hub.preset({videoProjectFileManagerStateCue(QStringLiteral("A")), videoProjectFileManagerStateCue(QStringLiteral("B"))});
    saveAs(*manager);
    manager->saveRecoverySnapshot();
    ASSERT_EQ(world.snapshots.size(), 1U);
    EXPECT_EQ(world.snapshots[0].project.cueCount(), 2U);
    EXPECT_EQ(world.snapshots[0].projectURL, manager->currentProjectURL());
    // The capture keeps a pointer to the world's bookmark service, not a copy of it.
    EXPECT_EQ(world.snapshots[0].bookmarks, &world.bookmarks);
}

}  // namespace
}  // namespace tv::test
