// The project file manager's recovery snapshot, crashed-session restore and
// batch relink, each on the real piece behind it: the session recovery
// manager's file, the restore's steps and the relink from an indexed folder.

#include "ProjectFakes.h"

#include "diagnostics/AppLogger.h"
#include "media/MediaReachabilityCache.h"
#include "platform/UserDefaults.h"
#include "platform/VolumeMonitor.h"
#include "project/SessionRecoveryManager.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tv::test {
namespace {

model::PlaylistItem videoProjectRecoveryJoinCue(const QString& name, const QString& path)
{
    model::PlaylistItem cue(QUrl::fromLocalFile(path), name, model::MediaType::video);
    cue.cueID = name;
    return cue;
}

// Lets background snapshots finish and their status lines arrive.
void settle()
{
    // The pool is drained before events are pumped, so any snapshot write still running there has
    // finished and posted its log line before the pump delivers it to the sink.
    QThreadPool::globalInstance()->waitForDone();
    pumpEvents();
}

// Runs the project file manager against the fakes, but with a real session recovery manager
// writing under the temp folder, a real reachability cache and a volume monitor. It also collects
// every FileIO log line so the tests can count snapshot writes.
class ProjectRecoveryJoin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink keeps only the FileIO category; savedSnapshots and the message checks read
        // nothing else, so other categories cannot disturb the counts.
        diagnostics::AppLogger::setSink([this](const diagnostics::AppLogger::Record& r) {
            if (r.category == QLatin1String("FileIO"))
                fileIOLines << r.message;
        });
    }
    void TearDown() override
    {
        // The manager goes first and settle runs after it, so snapshot tasks it left on the pool
        // finish while the sink still exists. The sink captures this fixture and must be removed
        // before the fixture is destroyed.
        manager.reset();
        settle();
        diagnostics::AppLogger::setSink(nullptr);
    }
    // The manager on the fakes, with the real recovery file in place of the
    // recording one.
    project::ProjectFileManager& make()
    {
        auto services = world.services(errors.manager());
        services.runSnapshotTask = nullptr;
        services.sessionRecovery = nullptr;
        services.recoveryManager = &recovery;
        services.reachabilityCache = &cache;
        // Zero is written before the manager is built; the settings tests show a nonzero interval
        // arms an auto-save timer, which is kept out of the snapshot counts here.
        world.settings.values.autoSaveInterval = 0;
        // Any manager from an earlier call is replaced, which the relink cases rely on when they
        // call make once per case.
        manager = std::make_unique<project::ProjectFileManager>(services);
        return *manager;
    }
    [[nodiscard]] qsizetype savedSnapshots() const
    {
        // Only the prefix is matched, so a line such as "... snapshot (2 cues, 0 compositor
        // layers)." counts as one save, whatever its counts say.
        qsizetype n = 0;
        for (const QString& line : fileIOLines)
            n += line.startsWith(u"[Auto-Recovery] Saved session recovery snapshot"_s) ? 1 : 0;
        return n;
    }
    media::MediaReachabilityCache::Options cacheOptions()
    {
        media::MediaReachabilityCache::Options o;
        // The cache reports into the isolated error manager, whose history entries() reads back.
        o.errorManager = &errors.manager();
        o.volumeMonitor = &volumes;
        return o;
    }
    [[nodiscard]] std::vector<diagnostics::ErrorLogEntry> entries()
    {
        // Events are pumped first so entries posted to the error manager are in its history before
        // it is copied.
        pumpEvents();
        return {errors.history().begin(), errors.history().end()};
    }

    TempFolder folder;
    IsolatedErrorManager errors;
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    // Members are built in declaration order: recovery needs defaults and folder above it, and
    // cache is built by cacheOptions, which reads errors and volumes, so all of these must be
    // declared before it.
    project::SessionRecoveryManager recovery{*defaults, folder.filePath(u"Autosave"_s)};
    // The mountinfo path does not exist, so the monitor is built on no real file.
    platform::VolumeMonitor volumes{u"/nonexistent/mountinfo"_s};
    media::MediaReachabilityCache cache{{}, cacheOptions()};
    ProjectWorld world;
    QStringList fileIOLines;
    std::unique_ptr<project::ProjectFileManager> manager;
};

TEST_F(ProjectRecoveryJoin, AnEditWritesOneSnapshotAfterTheDelayThenEveryThirtySeconds)
{
    auto& files = make();
    world.hub.preset({videoProjectRecoveryJoinCue(u"1"_s, u"/media/a.mov"_s)});
    // What the hub's cue-list observer does after an edit.
    files.scheduleRecoverySnapshot(project::ProjectFileManager::kRecoverySnapshotDelay);

    struct Step {
        std::chrono::milliseconds advance;
        qsizetype snapshots;
    };
    // Each pair of steps checks one millisecond before and exactly at a boundary. Cumulative fake
    // time gives snapshots at 1500 ms, 30000 ms and 60000 ms: 1499+1 reaches 1500 for the first,
    // 1500+28499+1 reaches 30000 for the second, and 30000+29999+1 reaches 60000 for the third.
    const Step steps[] = {{1499ms, 0}, {1ms, 1}, {28499ms, 1}, {1ms, 2}, {29999ms, 2}, {1ms, 3}};
    std::chrono::milliseconds now{0};
    for (const Step& step : steps) {
        // The scheduler's fake clock fires the timers. settle then lets the write on the thread
        // pool finish before its log line is counted.
        world.scheduler.advance(step.advance);
        now += step.advance;
        settle();
        EXPECT_EQ(savedSnapshots(), step.snapshots) << "at " << now.count() << " ms";
    }
    // The snapshot is read back through the real recovery manager, so this checks the file on
    // disk, not a recording.
    const auto written = recovery.loadSnapshot();
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->projectData.items().size(), 1U);
    EXPECT_FALSE(written->originalProjectURL.has_value()) << "a never-saved show has no document";
}

TEST_F(ProjectRecoveryJoin, SnapshotNamesTheDocumentAndBookmarksIt)
{
    auto& files = make();
    world.hub.preset({videoProjectRecoveryJoinCue(u"1"_s, u"/media/a.mov"_s), videoProjectRecoveryJoinCue(u"2"_s, u"/media/b.mov"_s)});
    const QUrl document = QUrl::fromLocalFile(folder.filePath(u"Gala Night.tsvq"_s));
    // The queued URL is the answer the fake panel gives to the save-as below.
    world.panels.answers.push_back(document);
    // Under the harness variable, saveProjectAs answers false without asking a panel (see the save
    // tests). The variable is therefore unset only around this call and set again right after.
    qunsetenv(project::ProjectFileManager::kTestHarnessVariable);
    std::optional<bool> saved;
    files.saveProjectAs([&](bool ok) { saved = ok; });
    qputenv(project::ProjectFileManager::kTestHarnessVariable, "1");
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));

    // The direct call bypasses the scheduled delay, so one settle is enough for the write.
    files.saveRecoverySnapshot();
    settle();
    ASSERT_EQ(savedSnapshots(), 1);
    EXPECT_TRUE(fileIOLines.contains(u"[Auto-Recovery] Saved session recovery snapshot (2 cues, 0 compositor layers)."_s));
    const auto written = recovery.loadSnapshot();
    ASSERT_TRUE(written.has_value());
    // The name is the document's file name without its .tsvq suffix.
    EXPECT_EQ(written->projectName, std::optional<QString>(u"Gala Night"_s));
    EXPECT_EQ(written->originalProjectURL, std::optional<QUrl>(document));
    // The fakes' bookmark for a file is "bm:" followed by its local path, which is what this
    // expects.
    EXPECT_EQ(written->originalProjectBookmark, std::optional<QByteArray>("bm:" + document.toLocalFile().toUtf8()));
}

TEST_F(ProjectRecoveryJoin, EmptyShowDeletesTheSnapshotFile)
{
    auto& files = make();
    world.hub.preset({videoProjectRecoveryJoinCue(u"1"_s, u"/media/a.mov"_s)});
    files.saveRecoverySnapshot();
    settle();
    // The first save must create the file; otherwise the check below that it is gone would pass
    // trivially.
    ASSERT_TRUE(QFile::exists(recovery.snapshotFilePath()));
    world.hub.preset({});
    files.saveRecoverySnapshot();
    settle();
    EXPECT_FALSE(QFile::exists(recovery.snapshotFilePath()));
}

// Index of the first journal line starting with `prefix` at or after `from`; -1 when none.
qsizetype find(const Journal& journal, const QString& prefix, qsizetype from = 0)
{
    // A `from` at or past the end returns -1 without reading the journal.
    for (qsizetype i = from; i < journal.size(); ++i) {
        if (journal[i].startsWith(prefix))
            return i;
    }
    return -1;
}

TEST_F(ProjectRecoveryJoin, RestoreRunsTheRestoreStepsAndLeavesTheShowUnsaved)
{
    auto& files = make();
    model::PlaylistItem moved = videoProjectRecoveryJoinCue(u"A"_s, u"/old/a.mov"_s);
    // The bookmark resolves to a path other than the URL, so the restored cue is expected at the
    // bookmark's target.
    moved.bookmarkData = QByteArray("bm:/new/a.mov");
    model::PlaylistItem blank = videoProjectRecoveryJoinCue(u"B"_s, u"/old/b.mov"_s);
    // With the number cleared, the restore has to number this cue; the check below expects "1".
    blank.cueID.clear();
    model::ProjectSettingsConfig settings;
    settings.transitionDuration = 2.5;
    model::ExternalControlConfig control;
    control.oscServerPort = 9100;
    model::OutputRoutingConfig routing;
    routing.canvasGridColumns = 3;
    model::SessionRecoveryData data;
    data.timestamp = QDateTime(QDate(2024, 5, 1), QTime(18, 22, 5), Qt::UTC);
    data.originalProjectURL = QUrl::fromLocalFile(u"/shows/old.tsvq"_s);
    // The document's bookmark also points somewhere new, so currentProjectURL should end up at the
    // bookmark's path, not at originalProjectURL.
    data.originalProjectBookmark = QByteArray("bm:/shows/moved.tsvq");
    data.projectData = model::ProjectData(1, {moved, blank}, std::vector<model::CanvasDisplayConfig>{}, std::nullopt,
                                          std::nullopt, std::nullopt, settings, control, routing);
    // Cleared after setup so only lines from the restore are searched.
    world.journal.clear();

    files.restoreRecoveredSession(data);

    const Journal& j = world.journal;
    // Playout stopped, cues, the restoring window, numbering, undo cleared,
    // the blocks, selection, recent list, then the show marked unsaved.
    qsizetype at = 0;
    // The steps are matched as an ordered subsequence: other journal lines may sit between them,
    // but each must come after the previous match. That is why hub.setItems(2) and
    // routing.setCanvasGridColumns(3) can each be listed twice and must appear twice, in those
    // places.
    for (const QString& step :
         {u"hub.endAll"_s, u"hub.clearPreview"_s, u"hub.setItems(2)"_s, u"routing.setRestoringProject(1)"_s,
          u"routing.setCanvasDisplays(0)"_s, u"routing.autoAssignPhysicalDisplays"_s, u"routing.setCanvasGridColumns(3)"_s,
          u"routing.recomputeEffectiveCanvasSize"_s, u"routing.setRestoringProject(0)"_s, u"hub.setItems(2)"_s,
          u"hub.clearUndoHistory"_s, u"settings.setTransitionDuration"_s, u"control.setOSCServerPort(9100)"_s,
          u"routing.setCanvasGridColumns(3)"_s, u"hub.selectAndLoad(A)"_s, u"recent.add"_s, u"hub.setIsDirty(1)"_s}) {
        const qsizetype found = find(j, step, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << step.toStdString() << "\n"
                            << j.join(u'\n').toStdString();
        // Searching from one past the last match keeps a repeated step from matching the same
        // journal line twice.
        at = found + 1;
    }
    const auto items = world.hub.items();
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].url, QUrl::fromLocalFile(u"/new/a.mov"_s)) << "the cue's bookmark found it again";
    // The cue keeps its id even though its URL changed.
    EXPECT_EQ(items[0].id, moved.id);
    EXPECT_EQ(items[1].cueID, u"1"_s) << "the blank number was filled";
    EXPECT_TRUE(world.hub.dirty);
    EXPECT_EQ(files.currentProjectURL(), std::optional<QUrl>(QUrl::fromLocalFile(u"/shows/moved.tsvq"_s)));
    bool reported = false;
    // The restore reports through the error manager; the message's tail, after the opening
    // parenthesis, is left unchecked.
    for (const auto& entry : entries())
        reported = reported || entry.message.startsWith(u"Session crash recovery restored 2 cue(s) from autosaved session ("_s);
    EXPECT_TRUE(reported);
}

// Adds helpers for the batch relink: real files under "show" in the temp folder, and cues the
// reachability cache marks as missing.
class ProjectBatchRelink : public ProjectRecoveryJoin {
protected:
    QString makeShowFile(const QString& relative)
    {
        const QString path = folder.filePath(u"show/"_s + relative);
        // Parent folders are made first so nested paths such as deep/clip.mov can be opened for
        // writing; the file is left empty.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return QFileInfo(path).absoluteFilePath();
    }
    model::PlaylistItem missingCue(const QString& fileName)
    {
        model::PlaylistItem cue = videoProjectRecoveryJoinCue(fileName, u"/gone/"_s + fileName);
        // Marking the cue unreachable in the cache makes it count as missing; its /gone/ path is
        // not on disk.
        cache.markReachability(cue.id, cue.url, false);
        return cue;
    }
    // Runs one relink and waits for its completion; the number of completions.
    int relink(project::ProjectFileManager& files, const std::optional<QString>& chosen)
    {
        int completions = 0;
        files.batchRelinkFromShowFolder(chosen, [&] { ++completions; });
        // Up to 30 s is allowed because the relink scans the folder off the test thread. The count
        // is returned so callers can check that exactly one completion arrived.
        EXPECT_TRUE(waitUntil([&] { return completions > 0; }, 30s));
        settle();
        return completions;
    }
};

TEST_F(ProjectBatchRelink, RelinksByNameAndCompletesOnce)
{
    struct Case {
        const char* what;
        bool missing;           // a cue known to be missing, whose file lies in the show folder
        bool throughPanel;      // no folder given: the panel is asked
        bool cancelPanel;
        const char* reportStart;  // the relink's entry; null: none
    };
    // Only the first case expects the "All media is online." tail. The cancelled panel expects no
    // report at all, so its relink still completes but writes no entry.
    const Case cases[] = {
        {"folder given", true, false, false, "Batch relinked 1 media file(s) from 'show'. All media is online."},
        {"folder from the panel", true, true, false, "Batch relinked 1 media file(s) from 'show'."},
        {"nothing missing", false, false, false, "No matching missing media files were found in 'show'."},
        {"panel cancelled", true, true, true, nullptr},
    };
    // The file sits one folder below "show", so a match must come from searching inside the
    // folder, matched by file name.
    const QString found = makeShowFile(u"deep/clip.mov"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // History and asked panels are cleared per case, and make builds a new manager, so each
        // case's checks see only its own run.
        errors.manager().clearHistory();
        world.panels.asked.clear();
        auto& files = make();
        // In the "nothing missing" case the cue already points at the real file, so there is
        // nothing to relink.
        const model::PlaylistItem cue = c.missing ? missingCue(u"clip.mov"_s) : videoProjectRecoveryJoinCue(u"1"_s, found);
        world.hub.preset({cue});
        if (c.throughPanel)
            world.panels.answers.push_back(c.cancelPanel ? std::nullopt
                                                          : std::optional(QUrl::fromLocalFile(folder.filePath(u"show"_s))));

        EXPECT_EQ(relink(files, c.throughPanel ? std::nullopt : std::optional(folder.filePath(u"show"_s))), 1);
        pumpEvents(10ms);

        EXPECT_EQ(world.panels.asked.contains(u"showFolder"_s), c.throughPanel);
        // Only a missing cue whose folder was actually chosen is expected to move to the found
        // file.
        const bool relinked = c.missing && !c.cancelPanel;
        EXPECT_EQ(world.hub.items().front().url, relinked ? QUrl::fromLocalFile(found) : cue.url);
        EXPECT_EQ(world.hub.items().front().id, cue.id) << "a relinked cue keeps its id";
        bool reported = false;
        for (const auto& entry : entries())
            reported = reported || (c.reportStart && entry.message.startsWith(QString::fromUtf8(c.reportStart)));
        EXPECT_EQ(reported, c.reportStart != nullptr);
        EXPECT_TRUE(world.panels.alerts.isEmpty()) << "no alerts under the test harness";
        // Dropped at the end of each case so no manager from an earlier case outlives its services
        // into the next.
        manager.reset();
    }
}

TEST_F(ProjectBatchRelink, NewerRelinkSupersedesTheOlderOneAndBothComplete)
{
    auto& files = make();
    const QString found = makeShowFile(u"clip.mov"_s);
    world.hub.preset({missingCue(u"clip.mov"_s)});
    // The empty folder has no clip.mov, so only the second run can relink the cue.
    TempFolder empty;
    int completions = 0;
    files.batchRelinkFromShowFolder(empty.path(), [&] { ++completions; });
    files.batchRelinkFromShowFolder(folder.filePath(u"show"_s), [&] { ++completions; });
    // Both completions are awaited: the test expects the superseded run to still call its
    // completion.
    ASSERT_TRUE(waitUntil([&] { return completions == 2; }, 30s));
    settle();
    EXPECT_EQ(world.hub.items().front().url, QUrl::fromLocalFile(found));
    qsizetype incomplete = 0;
    for (const auto& entry : entries())
        incomplete += entry.title == u"Batch Relink Incomplete"_s ? 1 : 0;
    EXPECT_EQ(incomplete, 0) << "the superseded run reported nothing";
}

}  // namespace
}  // namespace tv::test
