// Every road a document takes into the running application (a start's
// arguments, a second start handing its documents over, a file dragged
// from the file manager onto the main window, over the cue list or the
// compositor's timeline) reaches the hub's one open
// path: it asks before a project or a composition replaces work, opens on a
// yes, and refuses during a show with the "Show Active" warning. An opened
// composition whose recent entry cannot be stored still opens, and says
// why the recent list stayed as it was.

#include "program/RunningApplication.h"

#include "app/LaunchDocuments.h"
#include "app/SingleInstance.h"
#include "compositor/StageCompositorViewModel.h"
#include "diagnostics/ErrorManager.h"
#include "model/CompositionProjectData.h"
#include "model/ProjectData.h"
#include "platform/UndoManager.h"
#include "playout/PlaylistService.h"
#include "support/ProgramFolder.h"
#include "ui/playlist/PlaylistView.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QListView>
#include <QMimeData>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace tv::app {
namespace {

using tv::test::kAppDeadline;
using tv::test::waitUntil;

const QString kReplaceComposition =
    u"The current composition has unsaved changes or active layers. Opening a new composition will replace the "
    "current composition. Do you want to continue?"_s;
const QString kReplaceProject =
    u"The current project has unsaved changes or active cues. Opening a new project will replace the current show. "
    "Do you want to continue?"_s;
const QString kUntitled = u"Untitled Composition"_s;

// Warnings of the application's error log with this title so far.
qsizetype entriesTitled(const QString& title)
{
    const auto& history = diagnostics::ErrorManager::shared().errorHistory();
    return std::count_if(history.begin(), history.end(), [&](const diagnostics::ErrorLogEntry& entry) {
        return entry.title == title && entry.severity == diagnostics::ErrorSeverity::warning;
    });
}

// A file dragged from the file manager onto `target` at `at`.
void dropFile(QWidget& target, QPoint at, const QString& path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&target, &drop);
}

class DocumentOpens : public ::testing::Test {
protected:
    struct Road {
        const char* name;
        std::function<void(DocumentOpens&, const QString& path)> open;
    };

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        running.emplace();
        running->show();
        compositor = running->application().stageCompositor();
        ASSERT_NE(compositor, nullptr);
        hub().setOpenURLConfirmationHandler([this](const QString& message) {
            asked << message;
            return answer;
        });
        // This process is the first start; later starts find it through
        // their runtime folder.
        const auto role = instance.start({});
        ASSERT_TRUE(role.ok()) << role.error().toStdString();
        ASSERT_EQ(*role, SingleInstance::Role::first);
        running->windows().receiveHandOvers(instance);

        model::CompositionProjectData look;
        look.timeline.id = QUuid::createUuid();
        look.timeline.name = u"Look"_s;
        const auto lookJson = look.toJson();
        ASSERT_TRUE(lookJson.ok());
        lookPath = write(u"look.tsvqc"_s, QJsonDocument(*lookJson).toJson());
        const auto show = playout::PlaylistService::encodeProjectNow(model::ProjectData());
        ASSERT_TRUE(show.ok());
        showPath = write(u"show.tsvq"_s, *show);
    }

    void TearDown() override { running.reset(); }

    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    playout::PlaylistManager& hub() { return running->hub(); }

    // An edit that is not saved anywhere: a marker in a new composition.
    void editUnsaved()
    {
        compositor->newComposition();
        model::CompositionMarker marker;
        marker.id = QUuid::createUuid();
        marker.name = u"Cue"_s;
        compositor->performEdit(u"Add Marker"_s, std::nullopt, [&] { compositor->insertMarker(marker); });
        ASSERT_TRUE(compositor->undoManager().canUndo());
    }

    static const Road kRoads[4];

    tv::test::TempFolder folder;
    tv::test::TempFolder runtime;
    SingleInstance instance{runtime.filePath(u"tessaro-vanta.socket"_s)};
    std::optional<tv::test::RunningApplication> running;
    compositor::StageCompositorViewModel* compositor = nullptr;
    QString lookPath;
    QString showPath;
    QStringList asked;
    bool answer = false;
};

const DocumentOpens::Road DocumentOpens::kRoads[4] = {
    {"a start's arguments",
     [](DocumentOpens& t, const QString& path) {
         t.running->windows().openLaunchDocuments(LaunchDocuments::fromArguments({path}, QDir::currentPath()));
     }},
    {"a second start",
     [](DocumentOpens& t, const QString& path) {
         // The program itself, started again with the file, as a file
         // manager or a terminal starts it; it hands over and ends.
         QProcess later;
         QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
         environment.insert(u"XDG_RUNTIME_DIR"_s, t.runtime.path());
         later.setProcessEnvironment(environment);
         later.setProcessChannelMode(QProcess::ForwardedChannels);
         later.start(QString::fromStdString(tv::test::besideProgram(TV_APP_FROM_PROGRAM)), {path});
         // The first answers on this thread's loop.
         ASSERT_TRUE(waitUntil([&] { return later.state() == QProcess::NotRunning; }, kAppDeadline))
             << "the second start did not end";
         EXPECT_EQ(later.exitCode(), 0);
     }},
    {"a drop on the cue list",
     [](DocumentOpens& t, const QString& path) {
         // Over the cue list, which imports media but leaves documents to the window.
         auto* playlist = t.running->window().findChild<ui::PlaylistView*>();
         ASSERT_NE(playlist, nullptr);
         QWidget& rows = *playlist->listView()->viewport();
         dropFile(rows, rows.rect().center(), path);
     }},
    {"a drop on the compositor's timeline",
     [](DocumentOpens& t, const QString& path) {
         // Whatever the timeline shows under the pointer, which takes media
         // files but leaves documents to the window.
         playout::PlaylistManager& hub = t.hub();
         const bool wasCompositorMode = hub.isCompositorMode();
         hub.setIsCompositorMode(true);
         QWidget* timeline = t.running->window().slotPanel(ui::MainWindow::Slot::compositorTimeline);
         ASSERT_TRUE(waitUntil([&] { return timeline->isVisible(); }));
         const QPoint centre = timeline->rect().center();
         QWidget* under = timeline->childAt(centre);
         QWidget& target = under ? *under : *timeline;
         dropFile(target, target.mapFrom(timeline, centre), path);
         hub.setIsCompositorMode(wasCompositorMode);
     }},
};

// A composition handed over on the command line replaced unsaved edits and
// their undo history without a question.
TEST_F(DocumentOpens, EveryRoadAsksBeforeACompositionReplacesUnsavedEdits)
{
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        editUnsaved();
        asked.clear();
        answer = false;
        road.open(*this, lookPath);
        ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty() || compositor->timeline().name != kUntitled; }, kAppDeadline))
            << "nothing came of it";
        EXPECT_EQ(asked, QStringList{kReplaceComposition}) << "the composition was replaced without a question";
        QCoreApplication::processEvents();
        EXPECT_EQ(compositor->timeline().name, kUntitled) << "Cancel kept the composition";
        EXPECT_TRUE(compositor->undoManager().canUndo()) << "Cancel kept its history";

        asked.clear();
        answer = true;
        road.open(*this, lookPath);
        EXPECT_TRUE(waitUntil([&] { return compositor->timeline().name == u"Look"_s; }, kAppDeadline))
            << "\"Open Composition\" opened nothing";
        EXPECT_EQ(asked, QStringList{kReplaceComposition});
        EXPECT_FALSE(compositor->undoManager().canUndo());
    }
}

TEST_F(DocumentOpens, EveryRoadAsksBeforeAProjectReplacesAShowWithCues)
{
    running->addCues({tv::test::fixtureFolder() + u"/audio_cover.png"_s});
    const QUuid cue = hub().items()[0].id;
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        asked.clear();
        answer = false;
        road.open(*this, showPath);
        ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty() || hub().items().empty(); }, kAppDeadline))
            << "nothing came of it";
        EXPECT_EQ(asked, QStringList{kReplaceProject});
        QCoreApplication::processEvents();
        ASSERT_EQ(hub().items().size(), 1U) << "Cancel kept the show";
        EXPECT_EQ(hub().items()[0].id, cue);
    }
}

// With Show Mode locked and a composition cue being edited, a composition
// from the command line overwrote that cue and renamed it.
TEST_F(DocumentOpens, DuringAShowEveryRoadIsRefusedWithShowActive)
{
    project::CueAddHost* host = running->application().cueAdds();
    ASSERT_NE(host, nullptr);
    const model::PlaylistItem edited = project::CueAdder(*host).addCompositionCue(u"Opening Number"_s);
    compositor->beginEditingItem(edited.id);
    hub().setIsShowModeLocked(true);
    const auto timeline = compositor->timeline();
    for (const Road& road : kRoads) {
        for (const QString& path : {lookPath, showPath}) {
            SCOPED_TRACE(std::string(road.name) + ", " + QFileInfo(path).fileName().toStdString());
            const qsizetype before = entriesTitled(u"Show Active"_s);
            road.open(*this, path);
            EXPECT_TRUE(waitUntil([&] { return entriesTitled(u"Show Active"_s) > before; }, kAppDeadline))
                << "no \"Show Active\" warning";
            QCoreApplication::processEvents();
            EXPECT_TRUE(asked.isEmpty()) << "asked during a show";
            ASSERT_EQ(hub().items().size(), 1U);
            EXPECT_EQ(hub().items()[0].name, u"Opening Number"_s) << "the edited cue was overwritten";
            EXPECT_EQ(compositor->timeline().name, timeline.name);
            EXPECT_EQ(compositor->timeline().id, timeline.id);
        }
    }
    hub().setIsShowModeLocked(false);
}

// The composition's recent entry could not fail visibly: the service's
// record call returned nothing.
TEST_F(DocumentOpens, ACompositionWhoseRecentEntryCannotBeStoredOpensAndSaysSo)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const QString file = defaults.filePath();
    ASSERT_FALSE(file.isEmpty()) << "the harness's defaults live in memory";
    const std::vector<model::RecentProject> recents = compositor->recentCompositions();
    // The defaults file cannot be replaced while a folder stands in its place.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    const auto saidSoFar = [] {
        const auto& history = diagnostics::ErrorManager::shared().errorHistory();
        return std::count_if(history.begin(), history.end(), [](const diagnostics::ErrorLogEntry& entry) {
            return entry.message.startsWith(u"Failed to add composition to recents: "_s)
                   && entry.severity == diagnostics::ErrorSeverity::info;
        });
    };
    const qsizetype before = saidSoFar();

    running->windows().openLaunchDocuments(LaunchDocuments::fromArguments({lookPath}, QDir::currentPath()));
    const bool opened = waitUntil([&] { return compositor->timeline().name == u"Look"_s; }, kAppDeadline);
    const bool reported = waitUntil([&] { return saidSoFar() > before; });
    QDir().rmdir(file);
    ASSERT_TRUE(defaults.flush().ok());

    EXPECT_TRUE(opened) << "the composition did not open";
    EXPECT_TRUE(reported) << "the failure was not said";
    EXPECT_EQ(compositor->recentCompositions(), recents) << "the recent list changed";
}

}  // namespace
}  // namespace tv::app
