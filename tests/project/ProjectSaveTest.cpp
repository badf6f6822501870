// Save, save as and new project.

#include "ProjectFakes.h"

#include "diagnostics/AppLogger.h"
#include "playout/PlaylistService.h"
#include "project/ProjectDocumentFile.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QThread>

#include <memory>

namespace tv::test {
namespace {

// Each name maps to /media/<name>.mov, so cues built from different names have different URLs.
model::PlaylistItem cueProjectSave(const QString& name, model::MediaType type = model::MediaType::video)
{
    return model::PlaylistItem(QUrl::fromLocalFile("/media/" + name + ".mov"), name, type);
}

model::Layer layerShowing(const QUrl& url)
{
    model::Layer layer;
    layer.source = model::PlaylistItem(url, QStringLiteral("layer"), model::MediaType::video);
    return layer;
}

// Lets the harness show panels for the life of the object.
class PanelsAllowed {
public:
    // The destructor always sets the variable back to "1", whatever it was before; the fixture's
    // other tests rely on the harness being on.
    PanelsAllowed() { qunsetenv(project::ProjectFileManager::kTestHarnessVariable); }
    ~PanelsAllowed() { qputenv(project::ProjectFileManager::kTestHarnessVariable, "1"); }
};

class ProjectSave : public ::testing::Test {
protected:
    // Set in the constructor so it is in place before any make call builds a manager from these
    // settings.
    ProjectSave() { world.settings.values.autoSaveInterval = 0; }
    void SetUp() override
    {
        diagnostics::AppLogger::setSink([this](const diagnostics::AppLogger::Record& r) {
            if (r.category == QLatin1String("FileIO"))
                fileIOLines << r.message;
        });
    }
    void TearDown() override { diagnostics::AppLogger::setSink(nullptr); }

    std::unique_ptr<project::ProjectFileManager> make()
    {
        // Each call builds a new manager on the same world, so fakes and journal are shared
        // between managers made in one test.
        return std::make_unique<project::ProjectFileManager>(world.services(errors.manager()));
    }
    // Saves as `name` in the test folder; the completion's answers.
    QList<bool> saveAs(project::ProjectFileManager& manager, const QString& name)
    {
        // Panels stay allowed for the whole call and wait, and the answer is queued before the
        // call so the panel finds it.
        PanelsAllowed allowed;
        world.panels.answers.push_back(QUrl::fromLocalFile(folder.filePath(name)));
        QList<bool> answers;
        manager.saveProjectAs([&](bool ok) { answers << ok; });
        EXPECT_TRUE(waitUntil([&] { return !answers.isEmpty(); }));
        pumpEvents();
        return answers;
    }
    model::ProjectData readBack(const QString& path)
    {
        auto bytes = project::readDocumentFile(path);
        // valueOr with an empty value lets a failed read or decode fall through to the checks
        // instead of stopping the helper.
        EXPECT_TRUE(bytes) << bytes.error().toStdString();
        auto project = tv::playout::PlaylistService::decodeProjectNow(bytes.valueOr({}));
        EXPECT_TRUE(project) << project.error().toStdString();
        return project.valueOr({});
    }
    qsizetype entriesTitled(const QString& title)
    {
        qsizetype n = 0;
        for (const auto& e : errors.history())
            n += e.title == title ? 1 : 0;
        return n;
    }

    TempFolder folder;
    IsolatedErrorManager errors;
    ProjectWorld world;
    QStringList fileIOLines;
};

TEST_F(ProjectSave, SaveWithoutAFileAsksAndACancelLeavesTheShowUnsaved)
{
    auto manager = make();
    world.hub.dirty = true;
    PanelsAllowed allowed;
    QList<bool> answers;
    // No answer is queued, so the fake panel cancels and the completion gets false.
    manager->saveProject([&](bool ok) { answers << ok; });
    pumpEvents();
    EXPECT_EQ(answers, QList<bool>{false});
    EXPECT_EQ(world.panels.suggestedNames, QStringList{"Untitled Project.tsvq"});
    EXPECT_TRUE(world.hub.dirty);
    EXPECT_TRUE(fileIOLines.isEmpty()) << "a cancel logs nothing";
}

TEST_F(ProjectSave, UnderTheTestHarnessSaveAsShowsNoPanel)
{
    auto manager = make();
    QList<bool> answers;
    manager->saveProjectAs([&](bool ok) { answers << ok; });
    // Checked without pumping: under the harness the answer arrives during the call itself.
    EXPECT_EQ(answers, QList<bool>{false});
    EXPECT_TRUE(world.panels.suggestedNames.isEmpty());
}

TEST_F(ProjectSave, SaveAsSetsTheDocumentAddsTheSuffixAndReloadsRecents)
{
    auto manager = make();
    world.hub.preset({cueProjectSave(QStringLiteral("A"))});
    world.hub.dirty = true;
    QThread* completionThread = nullptr;
    {
        PanelsAllowed allowed;
        // The answer has no suffix; the expected path below shows the manager adds ".tsvq".
        world.panels.answers.push_back(QUrl::fromLocalFile(folder.filePath(QStringLiteral("gig"))));
        QList<bool> answers;
        manager->saveProjectAs([&](bool ok) {
            answers << ok;
            completionThread = QThread::currentThread();
        });
        ASSERT_TRUE(waitUntil([&] { return !answers.isEmpty(); }));
        pumpEvents();
        EXPECT_EQ(answers, QList<bool>{true});
    }
    const QString path = folder.filePath(QStringLiteral("gig.tsvq"));
    // The completion runs on the test's own thread even though the write may finish elsewhere.
    EXPECT_EQ(completionThread, QThread::currentThread());
    ASSERT_TRUE(manager->currentProjectURL());
    EXPECT_EQ(manager->currentProjectURL()->toLocalFile(), path);
    ASSERT_EQ(manager->recentProjects().size(), 1U);
    // The recent entry's id is the document's local path.
    EXPECT_EQ(manager->recentProjects().front().id, path);
    EXPECT_FALSE(world.hub.dirty);
    EXPECT_TRUE(fileIOLines.contains("Successfully saved project to " + path));
    EXPECT_EQ(readBack(path).items().size(), 1U);

    // The next save-as suggests the document's own name.
    world.panels.suggestedNames.clear();
    PanelsAllowed allowed;
    manager->saveProjectAs();
    EXPECT_EQ(world.panels.suggestedNames, QStringList{"gig.tsvq"});
}

TEST_F(ProjectSave, EmptyShowStillCarriesEveryBlock)
{
    auto manager = make();
    // A show with no cues, written through the full save-as path.
    ASSERT_EQ(saveAs(*manager, QStringLiteral("empty.tsvq")), QList<bool>{true});
    const auto project = readBack(folder.filePath(QStringLiteral("empty.tsvq")));
    EXPECT_TRUE(project.items().empty());
    EXPECT_TRUE(project.stageCompositorTimeline());
    EXPECT_TRUE(project.stageCompositorState());
    EXPECT_TRUE(project.canvasDisplays());
    EXPECT_TRUE(project.watchfolders());
    EXPECT_TRUE(project.projectSettings());
    EXPECT_TRUE(project.externalControlSettings());
    EXPECT_TRUE(project.outputRoutingSettings());
}

TEST_F(ProjectSave, FailedSaveChangesNothingAndReportsOnce)
{
    auto manager = make();
    ASSERT_EQ(saveAs(*manager, QStringLiteral("first.tsvq")), QList<bool>{true});
    const auto url = manager->currentProjectURL();
    const auto recents = manager->recentProjects();
    world.hub.dirty = true;
    errors.manager().clearHistory();
    fileIOLines.clear();

    // The folder does not exist, so the write fails after the panel has answered.
    const auto answers = saveAs(*manager, QStringLiteral("no/such/folder/second.tsvq"));
    EXPECT_EQ(answers, QList<bool>{false});
    EXPECT_EQ(manager->currentProjectURL(), url);
    EXPECT_EQ(manager->recentProjects(), recents);
    EXPECT_TRUE(world.hub.dirty);
    // The wait allows at least one report, then the pump and exact check catch a second copy that
    // arrives later.
    ASSERT_TRUE(waitUntil([&] { return entriesTitled(QStringLiteral("Failed to Save Project")) >= 1; }));
    pumpEvents();
    EXPECT_EQ(entriesTitled(QStringLiteral("Failed to Save Project")), 1);
    qsizetype lines = 0;
    for (const auto& line : fileIOLines)
        lines += line.startsWith(QLatin1String("Failed to save project: ")) ? 1 : 0;
    EXPECT_EQ(lines, 1);
}

TEST_F(ProjectSave, FailedRecentEntryStillCountsAsSaved)
{
    // Set before make so the manager's first add to the recent list fails.
    world.recent.failAdd = true;
    auto manager = make();
    EXPECT_EQ(saveAs(*manager, QStringLiteral("a.tsvq")), QList<bool>{true});
    EXPECT_TRUE(manager->recentProjects().empty());
    EXPECT_TRUE(manager->currentProjectURL());
}

// Blocks the first bookmark made until the test lets it go.
class GatedBookmarks final : public project::ProjectBookmarks {
public:
    // Resolve always fails, so this fake never turns a bookmark back into a file.
    model::Result<Resolved> resolve(const QByteArray&) override { return model::fail(QStringLiteral("none")); }
    model::Result<QByteArray> create(const QUrl&) override
    {
        // exchange returns the old value, so only the first caller after a reset blocks. It
        // releases `entered` before waiting so the test knows a save is held inside create.
        if (!passedOnce.exchange(true)) {
            entered.release();
            gate.acquire();
        }
        return QByteArray("bm");
    }
    QSemaphore entered;
    QSemaphore gate;
    std::atomic<bool> passedOnce{false};
};

TEST_F(ProjectSave, SavesFinishInTheOrderTheyWereGathered)
{
    // Regression: an auto-save gathered before a manual save but finishing
    // after it wrote the older show over the newer one.
    GatedBookmarks bookmarks;
    auto services = world.services(errors.manager());
    services.bookmarks = &bookmarks;
    project::ProjectFileManager manager(services);
    ASSERT_EQ(saveAs(manager, QStringLiteral("show.tsvq")), QList<bool>{true});
    // The save-as above already used up the first pass, so it is reset to make the next save's
    // bookmark block.
    bookmarks.passedOnce = false;

    world.compositor.current.tracks.emplace_back();
    // A layer on a file URL needs a bookmark when saved (see the layer test below), so the old
    // save calls create and is held there.
    world.compositor.current.tracks.back().layers.push_back(layerShowing(QUrl::fromLocalFile("/media/x.mov")));
    world.hub.preset({cueProjectSave(QStringLiteral("old"))});
    QStringList finished;
    manager.saveProject([&](bool ok) { finished << QStringLiteral("old:%1").arg(ok); });
    // Waits up to 5000 ms for the old save to be held; the new one is only started after that.
    ASSERT_TRUE(bookmarks.entered.tryAcquire(1, 5000));
    // The new show has two cues against the old one's one, so the item count read back tells which
    // save was written last.
    world.hub.preset({cueProjectSave(QStringLiteral("new1")), cueProjectSave(QStringLiteral("new2"))});
    manager.saveProject([&](bool ok) { finished << QStringLiteral("new:%1").arg(ok); });
    // Pumping before the gate opens lets the new save run as far as it can while the old one is
    // still held.
    pumpEvents();
    bookmarks.gate.release();
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }));
    EXPECT_EQ(finished, (QStringList{"old:1", "new:1"}));
    EXPECT_EQ(readBack(manager.currentProjectURL()->toLocalFile()).items().size(), 2U);
}

TEST_F(ProjectSave, LayersWithoutBookmarkGetOneOnlyForFilePaths)
{
    auto manager = make();
    model::CompositionTimeline timeline;
    timeline.tracks.emplace_back();
    timeline.tracks.back().layers = {layerShowing(QUrl::fromLocalFile("/media/a.mov")),
                                     layerShowing(QUrl(QStringLiteral("ndi://camera"))),
                                     layerShowing(QUrl(QStringLiteral("file:")))};
    auto withKept = layerShowing(QUrl::fromLocalFile("/media/b.mov"));
    // A source that already has bookmark data keeps it; the check expects "kept", not a fresh
    // "bm:" value.
    withKept.source.bookmarkData = QByteArray("kept");
    timeline.tracks.back().layers.push_back(withKept);
    world.compositor.current = timeline;
    auto composition = cueProjectSave(QStringLiteral("comp"), model::MediaType::composition);
    // The cue holds a copy of the same timeline, so its layers must get the same bookmarks as the
    // stage compositor's.
    composition.compositionTimeline = std::make_shared<const model::CompositionTimeline>(timeline);
    auto emptyComposition = cueProjectSave(QStringLiteral("bare"), model::MediaType::composition);
    auto plain = cueProjectSave(QStringLiteral("plain"));
    world.hub.preset({composition, emptyComposition, plain});
    ASSERT_EQ(saveAs(*manager, QStringLiteral("b.tsvq")), QList<bool>{true});

    const auto project = readBack(folder.filePath(QStringLiteral("b.tsvq")));
    const auto expectBookmarks = [](const model::CompositionTimeline& t) {
        const auto& layers = t.tracks.front().layers;
        ASSERT_EQ(layers.size(), 4U);
        EXPECT_EQ(layers[0].source.bookmarkData, std::optional<QByteArray>("bm:/media/a.mov"));
        EXPECT_FALSE(layers[1].source.bookmarkData);
        EXPECT_FALSE(layers[2].source.bookmarkData);
        EXPECT_EQ(layers[3].source.bookmarkData, std::optional<QByteArray>("kept"));
    };
    expectBookmarks(*project.stageCompositorTimeline());
    ASSERT_EQ(project.items().size(), 3U);
    ASSERT_TRUE(project.items()[0].compositionTimeline);
    expectBookmarks(*project.items()[0].compositionTimeline);
    // A composition cue with no timeline is saved with none.
    EXPECT_FALSE(project.items()[1].compositionTimeline);
    EXPECT_EQ(project.items()[2], plain);
    EXPECT_FALSE(world.compositor.current.tracks.front().layers[0].source.bookmarkData)
        << "the live compositor is not changed by a save";
}

TEST_F(ProjectSave, NewProjectResetsInItsOrder)
{
    auto manager = make();
    ASSERT_EQ(saveAs(*manager, QStringLiteral("a.tsvq")), QList<bool>{true});
    world.hub.preset({cueProjectSave(QStringLiteral("A"))});
    world.hub.compositorMode = true;
    world.hub.dirty = true;
    // Both values are set away from their defaults so the reset steps in the expected journal have
    // something to change.
    world.stageSync.currentRole = model::SyncRedundancyRole::master;
    world.watchFolders.configs.resize(1);
    world.journal.clear();
    manager->newProject();
    // The whole journal is compared, so any extra, missing or reordered step fails. The undo
    // history is cleared after the routing reset, and the show is marked clean before the recovery
    // snapshot is cleared.
    EXPECT_EQ(world.journal,
              (QStringList{"hub.endAll", "hub.clearPreview", "hub.setItems(0)", "hub.clearSelection",
                           "routing.resetRouting", "hub.clearUndoHistory", "compositor.newComposition",
                           "hub.leaveCompositorMode", "control.stopOSCServer", "control.stopLTCEngine",
                           "control.setArtNetEngineEnabled(0)", "control.stopArtNetServer",
                           "control.setMIDIEnabled(0)", "control.setTimecodeChaseEnabled(0)",
                           "sync.setRole(Standalone)", "hub.setIsDirty(0)", "recovery.clearSnapshot"}));
    EXPECT_FALSE(manager->currentProjectURL());
    // The watch folder config survives newProject unchanged.
    EXPECT_EQ(world.watchFolders.configs.size(), 1U) << "watch folders stay";
    EXPECT_EQ(manager->recentProjects().size(), 1U) << "the recent list stays";
    EXPECT_EQ(fileIOLines.back(), QStringLiteral("Created new empty project."));
}

}  // namespace
}  // namespace tv::test
