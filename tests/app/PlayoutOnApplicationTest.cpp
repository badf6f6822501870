// The playout engine and the show document on the composition root: the
// engine's missing-media action reaches the project files the application
// made, an end notice queued by a replaced single-output player leaves that
// player alone, the preview plays the selected cue's audio through the same
// processing as the air, a show written by the older indented writer opens
// and is saved in the compact form, and every change a save keeps, undoable
// or not, marks the show changed for the quit and open questions.

#include "app/Application.h"
#include "app/QuitConfirmation.h"
#include "app/SettingsManager.h"
#include "audio/AudioEQProcessor.h"
#include "control/ExternalControlManager.h"
#include "control/osc/OSCServer.h"
#include "control/stagesync/StageSyncEngine.h"
#include "diagnostics/ErrorManager.h"
#include "media/MediaEnginePlayer.h"
#include "media/MediaReachabilityCache.h"
#include "model/ProjectData.h"
#include "output/OutputRoutingManager.h"
#include "platform/UndoManager.h"
#include "playout/PlaybackController.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlaylistService.h"
#include "project/ProjectFileManager.h"
#include "project/ProjectPanels.h"
#include "support/TestSupport.h"
#include "watchfolders/WatchfolderManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tv::app {
namespace {

using model::MediaType;
using model::PlaylistItem;
using tv::test::waitUntil;

constexpr std::chrono::seconds kDeadline = tv::test::kApplicationStartDeadline;

QUrl playerMedia(const char* name)
{
    return QUrl::fromLocalFile(tv::test::fixtureFolder() + u"/player/"_s + QString::fromUtf8(name));
}

// Runs the event loop until every call queued so far has been delivered.
void deliverQueuedCalls()
{
    bool reached = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return reached; }));
}

class PlayoutOnApplication : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        application = std::make_unique<Application>();
    }

    playout::PlaylistManager& hub() { return application->playlistManager(); }
    project::ProjectFileManager& files() { return *application->projectFiles(); }
    void select(const PlaylistItem& cue) { hub().playbackController().selectItem(cue); }

    void openAndWait(const QString& path)
    {
        files().openProject(QUrl::fromLocalFile(path));
        ASSERT_TRUE(waitUntil([&] { return files().currentProjectURL() == QUrl::fromLocalFile(path); }, kDeadline))
            << "the document did not open";
    }
    [[nodiscard]] bool save()
    {
        std::optional<bool> outcome;
        files().saveProject([&outcome](bool ok) { outcome = ok; });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, kDeadline));
        return outcome.value_or(false);
    }

    tv::test::TempFolder folder;
    std::unique_ptr<Application> application;
};

// The application saved with a second, indented coder: its documents must
// still open, and a save writes the one compact form.
TEST_F(PlayoutOnApplication, AShowTheIndentedWriterSavedOpensAndIsSavedCompact)
{
    PlaylistItem hold(QUrl(), u"Hold"_s, MediaType::wait);
    hold.comment = u"from an older save"_s;
    const model::ProjectData written(1, {hold}, {}, {}, {}, {}, {}, {}, {});
    const auto tree = written.toJson();
    ASSERT_TRUE(tree.ok());
    const QString path = folder.filePath(u"indented.tsvq"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(*tree).toJson(QJsonDocument::Indented));
    }

    openAndWait(path);
    ASSERT_EQ(hub().items().size(), 1U);
    EXPECT_EQ(hub().items().front().id, hold.id);
    EXPECT_EQ(hub().items().front().comment, hold.comment);

    ASSERT_TRUE(save());
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_FALSE(bytes.contains('\n')) << "saved indented";
    const auto reread = playout::PlaylistService::decodeProjectNow(bytes);
    ASSERT_TRUE(reread.ok()) << reread.error().toStdString();
    EXPECT_EQ(bytes, *playout::PlaylistService::encodeProjectNow(*reread)) << "not the service's coding";
    ASSERT_EQ(reread->items().size(), 1U);
    EXPECT_EQ(reread->items().front().id, hold.id);
}

}  // namespace
}  // namespace tv::app
