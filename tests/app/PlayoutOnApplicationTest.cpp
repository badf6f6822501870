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
#include "ui/shell/ShellPresenterWidgets.h"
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
        application = std::make_unique<Application>(ui::makeShellPresenters());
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

// The engine used to keep a copy of the hub's services from before the
// project files were made, whose stand-in answers nothing.
TEST_F(PlayoutOnApplication, TheEnginesMissingMediaActionAsksTheApplicationsProjectFilesForTheShowFolder)
{
    PlaylistItem gone(QUrl::fromLocalFile(folder.filePath(u"gone.mp4"_s)), u"Gone"_s, MediaType::video);
    hub().setItems({gone});
    media::MediaReachabilityCache* reachability = hub().services().reachabilityCache;
    ASSERT_NE(reachability, nullptr);
    ASSERT_TRUE(waitUntil([&] { return reachability->cachedReachability(gone.id) == std::optional<bool>(false); },
                          kDeadline))
        << "the missing file was never found missing";
    select(gone);
    hub().playbackEngine().take();

    std::function<void()> locate;
    for (const auto& entry : diagnostics::ErrorManager::shared().errorHistory()) {
        if (entry.title == QLatin1StringView(media::MediaReachabilityCache::kMissingMediaTitle)
            && entry.actionTitle == QLatin1StringView(media::MediaReachabilityCache::kLocateShowFolderActionTitle))
            locate = entry.actionHandler;
    }
    ASSERT_TRUE(locate) << "GO of missing media offered no way to find it";
    locate();
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(top);
            if (dialog && dialog->isVisible()
                && dialog->windowTitle() == QLatin1StringView(project::ProjectPanels::kShowFolderTitle))
                panel = dialog;
        }
        return panel != nullptr;
    })) << "the action reached no project files that ask for a show folder";
    panel->reject();
}

// A notice already queued when the next cue replaced the player used to
// seek the replaced player and start it again.
TEST_F(PlayoutOnApplication, AnEndNoticeQueuedByAReplacedSingleOutputPlayerLeavesThatPlayerPaused)
{
    PlaylistItem first(playerMedia("video_only_10fps.mp4"), u"First"_s, MediaType::video);
    first.targetOutputIndex = 1;
    first.isLooping = true;
    PlaylistItem second = first;
    second.id = QUuid::createUuid();
    second.name = u"Second"_s;
    hub().setItems({first, second});
    playout::PlaybackEngine& engine = hub().playbackEngine();

    select(first);
    engine.take();
    ASSERT_EQ(engine.playersByOutput().count(1), 1U);
    const auto replaced = engine.playersByOutput().at(1);
    // What the player posts when it reaches its end, delivered on a later turn.
    Q_EMIT replaced->didPlayToEndTime(replaced.get());
    select(second);
    engine.take();
    ASSERT_NE(engine.playersByOutput().at(1), replaced);
    ASSERT_EQ(replaced->rate(), 0.0F) << "the next cue did not pause the player it replaced";

    deliverQueuedCalls();
    EXPECT_EQ(replaced->rate(), 0.0F) << "the replaced player was started again";
    EXPECT_EQ(engine.activeItemsByOutput().at(1).id, second.id);
    EXPECT_EQ(engine.playersByOutput().at(1)->rate(), 1.0F) << "the cue on the output now is not playing";
}

// The preview used to play without any processor: no matrix, no
// equaliser, no limiter, so it sounded unlike the cue on air.
TEST_F(PlayoutOnApplication, ThePreviewPlaysTheSelectedCuesAudioAsItWillSoundOnAir)
{
    PlaylistItem cue(playerMedia("av_h264_aac.mp4"), u"Tone"_s, MediaType::video);
    model::AudioChannelMatrix leftToRight;
    leftToRight.gains.clear();
    leftToRight.setGain(1, 2, 1.0);
    cue.audioChannelMatrix = leftToRight;
    cue.isParametricEQEnabled = true;
    cue.parametricEQBands = std::vector<model::ParametricEQBand>{{1000.0F, 6.0F, 1.0F, true}};
    hub().setItems({cue});
    hub().audioEngine().setMasterLimiterThresholdDB(-6.0);

    select(cue);
    const std::shared_ptr<audio::AudioEQProcessor> preview = hub().previewEQProcessor();
    ASSERT_NE(preview, nullptr) << "the preview has no processor";
    ASSERT_NE(hub().playbackEngine().previewMediaPlayer(), nullptr);
    EXPECT_EQ(hub().playbackEngine().previewMediaPlayer()->eqProcessor(), preview) << "not the preview player's";
    hub().playbackEngine().take();
    const auto onAirBuffer = hub().playbackEngine().activeBufferSide();
    const std::shared_ptr<audio::AudioEQProcessor> onAir =
        onAirBuffer == model::ActiveBuffer::a ? hub().programAEQProcessor() : hub().programBEQProcessor();
    ASSERT_NE(onAir, nullptr);

    // What the processing depends on, besides which buffer it reports for.
    EXPECT_EQ(preview->audioChannelMatrix(), leftToRight);
    EXPECT_EQ(preview->audioChannelMatrix(), onAir->audioChannelMatrix());
    EXPECT_EQ(preview->audioRoutingMatrix(), onAir->audioRoutingMatrix());
    EXPECT_EQ(preview->eqBands(), cue.resolvedParametricEQBands());
    EXPECT_EQ(preview->eqBands(), onAir->eqBands());
    EXPECT_EQ(preview->limiter(), (audio::MasterAudioLimiter{true, -6.0F}));
    EXPECT_EQ(preview->limiter(), onAir->limiter());
    EXPECT_FALSE(preview->isProgramOutput());
}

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

// The questions at quit and open used to come only with undo history: a
// change that leaves no undo step was lost without one.
TEST_F(PlayoutOnApplication, EveryChangeASaveKeepsMarksTheShowChangedWithOrWithoutAnUndoStep)
{
    tv::test::pumpEvents(std::chrono::milliseconds(200));
    EXPECT_FALSE(hub().isDirty()) << "the start-up alone changed the show";
    PlaylistItem hold(QUrl(), u"Hold"_s, MediaType::wait);
    const QString path = folder.filePath(u"show.tsvq"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*playout::PlaylistService::encodeProjectNow(model::ProjectData(1, {hold}, {}, {}, {}, {}, {}, {}, {})));
    }
    openAndWait(path);
    deliverQueuedCalls();
    ASSERT_FALSE(hub().isDirty()) << "the open left the show changed";
    const QString dropFolder = folder.filePath(u"drop"_s);
    ASSERT_TRUE(QDir().mkpath(dropFolder));

    output::OutputRoutingManager& routing = *application->routingManager();
    const struct {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"a cue changed without an undo step",
         [&] { hub().editItems([](std::vector<PlaylistItem>& cues) { cues.front().comment = u"live note"_s; }); }},
        {"a cue edited with an undo step",
         [&] {
             PlaylistItem edited = hub().items().front();
             edited.volume = 50.0;
             hub().playbackController().updateItem(edited);
         }},
        {"an output routing setting", [&] { routing.setEnableEdgeBlending(!routing.enableEdgeBlending()); }},
        {"a project setting", [&] { application->settings().setTransitionDuration(2.5); }},
        {"the OSC port",
         [&] {
             control::OSCServer& server = application->externalControl()->oscServer();
             server.setPort(quint16(server.port() == 9123 ? 9124 : 9123));
         }},
        {"the stage-sync peer", [&] { application->stageSync()->setPeerIPAddress(u"10.0.0.9"_s); }},
        {"a watch folder",
         [&] {
             application->watchfolders()->addWatchfolder(QUrl::fromLocalFile(dropFolder), u"Drop"_s,
                                                         model::WatchfolderTargetAction::appendToPlaylist(), false,
                                                         false, model::CueColor::none, 1.0);
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        c.make();
        ASSERT_TRUE(waitUntil([&] { return hub().isDirty(); })) << "the change did not mark the show changed";
        EXPECT_TRUE(QuitConfirmation::evaluate(hub()).needsQuestion());
        hub().clearUndoHistory();
        EXPECT_TRUE(QuitConfirmation::evaluate(hub()).needsQuestion()) << "no question without undo history";

        ASSERT_TRUE(save());
        deliverQueuedCalls();
        EXPECT_FALSE(hub().isDirty()) << "the save left the show changed";
    }

    // What a save would write the same leaves it as it was.
    hub().playbackController().updateItem(hub().items().front());
    application->settings().setTransitionDuration(2.5);
    deliverQueuedCalls();
    EXPECT_FALSE(hub().isDirty()) << "a change to the same values marked the show changed";
}

}  // namespace
}  // namespace tv::app
