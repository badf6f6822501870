// The project files as the application assembles them on the real playout
// hub, with the hub's own reachability cache and the platform's bookmarks:
// media moved below the document's folder are found on open, and the dirty
// flag the open confirmation reads follows save, save-as, new and restore.

#include "app/ProjectFilesAssembly.h"
#include "model/SessionRecoveryData.h"
#include "platform/UserDefaults.h"
#include "playout/PlaylistService.h"
#include "playout/PlayoutFixture.h"
#include "project/PlatformProjectBookmarks.h"
#include "project/ProjectFakes.h"
#include "project/ProjectFileManager.h"
#include "watchfolders/WatchfolderManager.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tv::app {
namespace {

using model::MediaType;
using model::PlaylistItem;

class ProjectFilesOnHub : public playout::test::PlayoutFixture {
protected:
    ProjectFilesOnHub()
    {
        fakeSelection = false;
        adjustServices = [this](playout::PlayoutServices& s) {
            s.projectFiles = nullptr;  // the application's, not the recording stand-in
            s.defaults = defaults.get();  // the recent list and other keys in a private store
            assembly.install(s);
        };
    }
    ~ProjectFilesOnHub() override { destroyHub(); }  // before the assembly the hub's project files use

    [[nodiscard]] ProjectFilesAssembly::Neighbours neighbours()
    {
        ProjectFilesAssembly::Neighbours n;
        n.panels = &panels;
        n.bookmarks = &bookmarks;
        n.errorManager = &errors.manager();
        return n;
    }
    [[nodiscard]] project::ProjectFileManager& files()
    {
        auto* manager = dynamic_cast<project::ProjectFileManager*>(hub().services().projectFiles);
        EXPECT_NE(manager, nullptr);
        return *manager;
    }
    [[nodiscard]] QString writeDocument(const QString& name, std::vector<PlaylistItem> cues,
                                        std::optional<std::vector<model::WatchfolderConfig>> folders = {})
    {
        const auto bytes = tv::playout::PlaylistService::encodeProjectNow(
            model::ProjectData(1, std::move(cues), {}, std::move(folders), {}, {}, {}, {}, {}));
        EXPECT_TRUE(bytes.ok());
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*bytes);
        return path;
    }
    [[nodiscard]] bool hasStatus(const QString& text) const
    {
        for (const auto& entry : errors.history()) {
            if (entry.message == text)
                return true;
        }
        return false;
    }
    void openAndWait(const QString& path)
    {
        files().openProject(QUrl::fromLocalFile(path));
        ASSERT_TRUE(tv::test::waitUntil([&] { return hasStatus(u"Successfully loaded project from "_s + path); }));
    }
    // Runs a save road to its completion; its outcome.
    [[nodiscard]] bool runSave(const std::function<void(project::ProjectFileManager::Completion)>& save)
    {
        std::optional<bool> outcome;
        save([&outcome](bool ok) { outcome = ok; });
        EXPECT_TRUE(tv::test::waitUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(false);
    }

    tv::test::TempFolder folder;
    tv::test::ScriptedPanels panels;
    project::PlatformProjectBookmarks bookmarks;
    ProjectFilesAssembly assembly{neighbours()};
};

TEST_F(ProjectFilesOnHub, MediaMovedBelowTheDocumentsFolderAreFoundOnOpen)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath(u"media/day 1"_s));
    const QString moved = folder.filePath(u"media/day 1/clip.mp4"_s);
    ASSERT_TRUE(QFile::copy(playout::test::playerFixture("av_h264_aac.mp4").toLocalFile(), moved));
    PlaylistItem cue(QUrl::fromLocalFile(u"/gone/elsewhere/clip.mp4"_s), u"Opener"_s, MediaType::video);
    PlaylistItem stays(QUrl::fromLocalFile(u"/gone/elsewhere/finale.mp4"_s), u"Finale"_s, MediaType::video);

    openAndWait(writeDocument(u"show.tsvq"_s, {cue, stays}));

    ASSERT_TRUE(tv::test::waitUntil([&] {
        for (const auto& entry : errors.history()) {
            if (entry.title == u"Media File Not Found"_s || entry.title.endsWith(u" Media Files Missing"_s))
                return true;
        }
        return false;
    })) << "the open's search for missing media never reported";
    const auto& items = hub().items();
    EXPECT_EQ(items[0].url, QUrl::fromLocalFile(moved)) << "the moved file was not found below the document's folder";
    EXPECT_EQ(items[0].id, cue.id);
    EXPECT_TRUE(items[0].bookmarkData.has_value()) << "a bookmark of its new place";
    EXPECT_EQ(items[1].url, stays.url) << "missing media is never removed or changed";
    // The status line is reported from any thread and lands a turn after
    // the missing-media entry, which is logged at once.
    EXPECT_TRUE(tv::test::waitUntil(
        [&] { return hasStatus(u"Auto-healed 1 media file path(s) relative to project folder."_s); }));
    EXPECT_TRUE(hasStatus(u"Could not locate media file for 'Finale'. It may have been moved, renamed, or deleted."_s))
        << "what stays missing is reported by name";
}

TEST_F(ProjectFilesOnHub, TheHubsDirtyFlagFollowsEveryProjectRoad)
{
    // Each road starts from the opposite of what it leaves.
    const QString document = writeDocument(u"show.tsvq"_s, {});
    const QString savedAs = folder.filePath(u"saved as.tsvq"_s);
    const struct {
        const char* road;
        bool before;
        std::function<void()> run;
        bool after;
    } roads[] = {
        {"open", true, [&] { openAndWait(document); }, false},
        {"save", true, [&] { EXPECT_TRUE(runSave([&](auto done) { files().saveProject(done); })); }, false},
        {"save as",
         true,
         [&] {
             qunsetenv(project::ProjectFileManager::kTestHarnessVariable);
             panels.answers.push_back(QUrl::fromLocalFile(savedAs));
             EXPECT_TRUE(runSave([&](auto done) { files().saveProjectAs(done); }));
             qputenv(project::ProjectFileManager::kTestHarnessVariable, "1");
         },
         false},
        {"new project", true, [&] { files().newProject(); }, false},
        // A restored session is work not yet saved anywhere: quitting must
        // ask before it is lost with the snapshot.
        {"restore",
         false,
         [&] {
             model::SessionRecoveryData data;
             data.timestamp = QDateTime::currentDateTimeUtc();
             data.projectData = model::ProjectData(1, {PlaylistItem(QUrl(), u"Hold"_s, MediaType::wait)}, {}, {},
                                                   {}, {}, {}, {}, {});
             files().restoreRecoveredSession(data);
         },
         true},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        hub().setIsDirty(road.before);
        road.run();
        EXPECT_EQ(hub().isDirty(), road.after) << "the hub's own flag, which the open confirmation reads";
    }
}

// The application's watch folders: a project brings its folders, a file
// copied into one becomes a cue on the running hub, and the next save
// carries the folders with their count.
TEST_F(ProjectFilesOnHub, AProjectsWatchFolderTurnsAnArrivingFileIntoACue)
{
    const QString drop = folder.filePath(u"drop"_s);
    ASSERT_TRUE(QDir().mkpath(drop));
    model::WatchfolderConfig config;
    config.id = QUuid::createUuid();
    config.name = u"Drop"_s;
    config.url = QUrl::fromLocalFile(drop);
    config.stabilizationDelaySeconds = 0.0;
    const QString document = writeDocument(u"show.tsvq"_s, {}, std::vector<model::WatchfolderConfig>{config});
    openAndWait(document);
    watchfolders::WatchfolderManager* manager = assembly.watchfolders();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->watchfolders().size(), 1U);

    QFile media(drop + u"/arrival.mp4"_s);
    ASSERT_TRUE(media.open(QIODevice::WriteOnly));
    media.write("not yet a real movie");
    media.close();
    ASSERT_TRUE(tv::test::waitUntil([&] { return hub().items().size() == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(hub().items().front().name, u"arrival"_s);
    EXPECT_EQ(manager->watchfolders().front().importedFileCount, 1);

    EXPECT_TRUE(runSave([&](auto done) { files().saveProject(done); }));
    QFile saved(document);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const auto reopened = tv::playout::PlaylistService::decodeProjectNow(saved.readAll());
    ASSERT_TRUE(reopened.ok()) << reopened.error().toStdString();
    ASSERT_TRUE(reopened->watchfolders().has_value());
    ASSERT_EQ(reopened->watchfolders()->size(), 1U);
    EXPECT_EQ(reopened->watchfolders()->front().importedFileCount, 1);
}

// A name is copied into status lines, error entries and list rows on the
// main thread: one of 64 Mi characters held it for seconds at each. Names
// past the bound are cut on the thread pool, and the operator is told.
TEST_F(ProjectFilesOnHub, NamesPastTheBoundAreCutBeforeTheMainThreadSeesThemAndTheOperatorIsTold)
{
    constexpr qsizetype bound = project::ProjectFileManager::kMaximumNameLength;
    const QString atBound(bound, u'a');
    const QString pastBound = QString(4 * bound, u'b');
    // A character outside the basic plane across the bound is not split.
    const QString pairAcross = QString(bound - 1, u'c') + QString::fromUcs4(U"\U0001F3AC") + u"tail"_s;
    PlaylistItem kept(QUrl(), atBound, MediaType::wait);
    // Missing media: its name goes into the metadata, preview and missing-media texts.
    PlaylistItem cut(QUrl::fromLocalFile(u"/gone/cut.mp4"_s), pastBound, MediaType::video);
    PlaylistItem pair(QUrl(), pairAcross, MediaType::wait);
    PlaylistItem composition(QUrl(), u"Comp"_s, MediaType::composition);
    model::CompositionTimeline timeline;
    timeline.tracks.emplace_back();
    model::Layer layer;
    layer.source = PlaylistItem(QUrl(), QString(3 * bound, u'l'), MediaType::wait);
    timeline.tracks.back().layers.push_back(layer);
    composition.compositionTimeline = std::make_shared<const model::CompositionTimeline>(timeline);

    openAndWait(writeDocument(u"long names.tsvq"_s, {kept, cut, pair, composition}));
    ASSERT_TRUE(tv::test::waitUntil([&] {
        for (const auto& entry : errors.history()) {
            if (entry.title == u"Media File Not Found"_s)
                return true;
        }
        return false;
    })) << "the open's search for missing media never reported";

    const auto& items = hub().items();
    ASSERT_EQ(items.size(), 4U);
    EXPECT_EQ(items[0].name, atBound) << "a name at the bound is kept whole";
    EXPECT_EQ(items[1].name, pastBound.left(bound)) << "a longer name reached the main thread whole";
    EXPECT_EQ(items[2].name, pairAcross.left(bound - 1));
    ASSERT_TRUE(items[3].compositionTimeline);
    EXPECT_EQ(items[3].compositionTimeline->tracks.at(0).layers.at(0).source.name.size(), bound);
    qsizetype warnings = 0;
    for (const auto& entry : errors.history()) {
        EXPECT_LE(entry.message.size(), 2 * bound) << "a text on the main thread grows with a name";
        if (entry.title == QLatin1StringView(project::ProjectFileManager::kNamesShortenedTitle)) {
            ++warnings;
            EXPECT_EQ(entry.severity, diagnostics::ErrorSeverity::warning);
            EXPECT_TRUE(entry.message.startsWith(u"3 cue or layer name(s) of this project were longer than 1024"_s))
                << entry.message.toStdString();
        }
    }
    EXPECT_EQ(warnings, 1) << "nothing is cut without the operator being told, once";
}

TEST_F(ProjectFilesOnHub, OpenedProjectsGoToTheStoredRecentListNewestFirst)
{
    ASSERT_TRUE(files().recentProjects().empty());
    const QString first = writeDocument(u"first.tsvq"_s, {});
    const QString second = writeDocument(u"second.tsvq"_s, {});
    openAndWait(first);
    errors.manager().clearHistory();
    openAndWait(second);
    ASSERT_EQ(files().recentProjects().size(), 2u) << "the recent list stayed empty";
    EXPECT_EQ(files().recentProjects()[0].url, QUrl::fromLocalFile(second));
    EXPECT_EQ(files().recentProjects()[1].url, QUrl::fromLocalFile(first));
    const auto stored = playout::PlaylistService(*defaults).loadRecentProjects();
    ASSERT_EQ(stored.size(), 2u) << "the list reaches the defaults, for the next start";
    EXPECT_EQ(stored[0].url, QUrl::fromLocalFile(second));
}

}  // namespace
}  // namespace tv::app
