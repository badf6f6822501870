// The add panels on the real playout hub, through the application's
// adapters: the chosen files become numbered, undoable cues of the hub's
// list, and the program a panel let stop is resumed only when nothing but
// the player itself stopped it.

#include "app/EngineProgramTransport.h"
#include "app/HubCueAddHost.h"
#include "app/HubCueMetadataHost.h"
#include "platform/UndoManager.h"
#include "playout/PlaybackController.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutStateMachine.h"
#include "media/MediaEnginePlayer.h"
#include "playout/PlayoutFixture.h"
#include "project/CueMetadataLoader.h"
#include "project/PlatformProjectBookmarks.h"
#include "project/PlaylistManagerHub.h"
#include "project/ProjectFakes.h"
#include "project/ProjectFileManager.h"
#include "support/TestSupport.h"

#include "diagnostics/ErrorLogEntry.h"
#include "diagnostics/ErrorManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tv::app {
namespace {

using model::ActiveBuffer;
using model::MediaType;
using model::PlaylistItem;

// Each test gets a fresh ProjectFileManager wired to the fixture's real hub through the
// application's adapters, with scripted panels answering its dialogs and recording settings
// supplying the new-cue defaults.
class AddPanelsOnHub : public playout::test::PlayoutFixture {
protected:
    AddPanelsOnHub()
    {
        fakeSelection = false;  // selections go through the hub's own controller, as in the application
        // The project hub wraps the fixture's hub. It has to exist before makeManager runs,
        // because the services take a raw pointer to it.
        projectHub = std::make_unique<project::PlaylistManagerHub>(hub());
        makeManager(bookmarks);
    }

    // Rebuilds the adds host, the transport and the manager around the given bookmarks. A test can
    // then swap in a refusing bookmark service, or pick up a new loadCueMetadata callback, after
    // construction.
    void makeManager(project::ProjectBookmarks& withBookmarks)
    {
        // The old manager is destroyed first so that it never outlives the adds host and transport
        // it points at; both are replaced just below.
        manager.reset();
        HubCueAddHost::Options options;
        options.settings = &cueDefaults;
        options.errors = &errors.manager();
        // The callback is copied as it stands now. A test that sets loadCueMetadata later must
        // call makeManager again, as the metadata test does.
        options.loadCueMetadata = loadCueMetadata;
        // The adds host keeps these bookmarks. Changing bookmarks therefore means rebuilding this
        // host and the manager that points at it.
        adds = std::make_unique<HubCueAddHost>(hub(), withBookmarks, options);
        transport = std::make_unique<EngineProgramTransport>(hub());
        project::ProjectFileManager::Services services;
        services.hub = projectHub.get();
        services.panels = &panels;
        services.cueAdds = adds.get();
        services.programTransport = transport.get();
        services.bookmarks = &withBookmarks;
        // The fixture's clock is the manager's scheduler, so the tests control its delayed steps
        // by advancing it.
        services.scheduler = &clock;
        services.errorManager = &errors.manager();
        manager = std::make_unique<project::ProjectFileManager>(services);
    }

    // One add-media panel answered with these fixture files, then the turn
    // ends (which closes its undo group).
    void addMedia(std::vector<const char*> names)
    {
        std::vector<QUrl> chosen;
        for (const char* name : names)
            chosen.push_back(playout::test::playerFixture(name));
        // The chosen files are queued as the answer before the panel is shown, because the
        // scripted panel answers synchronously from this queue.
        panels.multipleAnswers.push_back(std::move(chosen));
        manager->showAddMediaPanel();
        // The turn's end, and the hub's record of the step it closes, are
        // queued calls, which one short pass of the event loop may not reach
        // on a loaded machine.
        ASSERT_TRUE(tv::test::waitUntil([this] {
            // The wait ends only when both hold. A grouping level of 0 means the add's undo group
            // has closed. Equal counts mean the hub's list of step names has caught up with every
            // undoable step.
            const platform::UndoManager& undo = hub().undoManager();
            return undo.groupingLevel() == 0 && hub().undoStack().size() == undo.undoCount();
        }));
    }

    std::function<void(const PlaylistItem&)> loadCueMetadata;

    // The cue numbers in list order, e.g. {"7","8","9"} after two adds behind an existing cue 7.
    [[nodiscard]] QStringList cueNumbers()
    {
        QStringList numbers;
        for (const PlaylistItem& cue : hub().items())
            numbers << cue.cueID;
        return numbers;
    }

    // Members are destroyed in reverse order. So the manager, transport, adds host and project hub
    // go before the bookmarks, panels and settings they point at.
    tv::test::Journal journal;
    tv::test::RecordingSettings cueDefaults{journal};
    tv::test::ScriptedPanels panels;
    project::PlatformProjectBookmarks bookmarks;
    std::unique_ptr<project::PlaylistManagerHub> projectHub;
    std::unique_ptr<HubCueAddHost> adds;
    std::unique_ptr<EngineProgramTransport> transport;
    std::unique_ptr<project::ProjectFileManager> manager;
};

// With an existing cue numbered 7, the two chosen files continue the numbering as 8 and 9, in the
// panel's order.
TEST_F(AddPanelsOnHub, TwoFilesBecomeTwoNumberedCuesAndTheFirstIsPreviewed)
{
    auto existing = playout::test::cue("existing", MediaType::wait, 2.0);
    existing.cueID = u"7"_s;
    hub().setItems({existing});

    addMedia({"av_h264_aac.mp4", "audio_only.wav"});

    const auto& items = hub().items();
    ASSERT_EQ(items.size(), 3U);
    EXPECT_EQ(cueNumbers(), (QStringList{u"7"_s, u"8"_s, u"9"_s}));
    EXPECT_EQ(items[1].name, u"av_h264_aac"_s);
    EXPECT_EQ(items[1].mediaType, MediaType::video);
    EXPECT_EQ(items[2].mediaType, MediaType::audio);
    // The fixture bookmarks are the platform's own, so a real file gets bookmark data.
    EXPECT_TRUE(items[1].bookmarkData.has_value()) << "the platform's bookmark of the file";
    ASSERT_TRUE(hub().selectedItem());
    EXPECT_EQ(hub().selectedItem()->id, items[1].id) << "with nothing selected, the first new cue is";
    EXPECT_TRUE(engine().previewMediaPlayer()) << "the selected cue is loaded into the preview";
}

TEST_F(AddPanelsOnHub, NewMediaCuesTakeTheOperatorsDefaults)
{
    // The defaults are set before the add because a new cue reads them when it is created, not
    // afterwards.
    cueDefaults.values.defaultFadeInDuration = 0.25;
    cueDefaults.values.defaultFadeOutDuration = 1.5;
    cueDefaults.values.defaultIsLooping = true;
    cueDefaults.values.defaultVideoGravity = u"fill"_s;

    addMedia({"video_only_10fps.mp4"});

    ASSERT_EQ(hub().items().size(), 1U);
    const PlaylistItem& cue = hub().items().front();
    EXPECT_DOUBLE_EQ(cue.fadeInDuration, 0.25);
    EXPECT_DOUBLE_EQ(cue.fadeOutDuration, 1.5);
    EXPECT_TRUE(cue.isLooping);
    EXPECT_EQ(cue.videoGravity, u"fill"_s);
}

// Each panel is its own undo step, named after its file. One undo removes only the later cue, and
// redo restores it with the same id.
TEST_F(AddPanelsOnHub, OneUndoTakesBackTheLastAddAndRedoBringsItBack)
{
    addMedia({"av_h264_aac.mp4"});
    addMedia({"video_only_10fps.mp4"});
    ASSERT_EQ(hub().items().size(), 2U);
    const QUuid second = hub().items()[1].id;
    EXPECT_EQ(hub().undoStack(), (QStringList{u"Add Cue (av_h264_aac)"_s, u"Add Cue (video_only_10fps)"_s}));

    hub().undoManager().undo();
    // Lets the queued updates that follow undo reach the hub before the list is checked.
    tv::test::pumpEvents();
    ASSERT_EQ(hub().items().size(), 1U);
    EXPECT_EQ(hub().items().front().name, u"av_h264_aac"_s);

    hub().undoManager().redo();
    tv::test::pumpEvents();
    ASSERT_EQ(hub().items().size(), 2U);
    EXPECT_EQ(hub().items()[1].id, second);
}

// With the show locked, the panel's files produce neither a cue nor an undo step.
TEST_F(AddPanelsOnHub, ShowModeRefusesMediaFiles)
{
    hub().setIsShowModeLocked(true);
    addMedia({"av_h264_aac.mp4"});
    EXPECT_TRUE(hub().items().empty());
    EXPECT_TRUE(hub().undoStack().isEmpty());
}

TEST_F(AddPanelsOnHub, AFileThatCannotBeBookmarkedIsAddedWithAWarning)
{
    // A bookmark service whose creation fails. The cue is still added, without bookmark data, and
    // a "File Access Warning" entry is logged.
    tv::test::TextBookmarks refusing;
    refusing.failCreate = true;
    // The manager and adds host are rebuilt so they use the refusing bookmarks instead of the
    // platform ones.
    makeManager(refusing);

    addMedia({"av_h264_aac.mp4"});

    ASSERT_EQ(hub().items().size(), 1U);
    EXPECT_FALSE(hub().items().front().bookmarkData);
    const auto& history = errors.manager().errorHistory();
    EXPECT_TRUE(std::any_of(history.begin(), history.end(),
                            [](const auto& entry) { return entry.title == u"File Access Warning"_s; }));
}

// A long clip on air at half speed, then one panel; `whileOpen` is what
// happens while the panel is open.
class ResumeOnHub : public AddPanelsOnHub {
protected:
    // Puts a 600-second video cue on air at half speed. It remembers which buffer side took it,
    // and checks the rate is 0.5 so later rate checks compare against a known start.
    void putOnAir(bool holdLastFrame = false)
    {
        auto clip = playout::test::cue("clip", MediaType::video, 600.0);
        // A real eleven-minute fixture file, so the player loads actual media and keeps playing
        // through the test.
        clip.url = QUrl::fromLocalFile(tv::test::fixtureFolder() + QStringLiteral("/chase/picture_25fps_11min.mp4"));
        clip.playbackSpeed = 0.5;
        clip.holdLastFrame = holdLastFrame;
        hub().setItems({clip});
        hub().playbackController().selectItem(clip);
        engine().take();
        onAir = engine().activeBufferSide();
        ASSERT_TRUE(player());
        ASSERT_EQ(player()->rate(), 0.5F);
    }
    // Looks the player up by the remembered side. It is null once the program has been ended, as
    // the end-all test expects.
    [[nodiscard]] std::shared_ptr<media::MediaEnginePlayer> player() { return engine().programMediaPlayer(onAir); }

    void panelAround(std::function<void()> whileOpen)
    {
        // The scripted panel runs this while it is open, before answering. That lets a case change
        // the program between the pause and the resume.
        panels.whileOpen = std::move(whileOpen);
        panels.multipleAnswers.push_back({});  // cancelled: resumed all the same
        manager->showAddMediaPanel();
    }

    ActiveBuffer onAir = ActiveBuffer::a;
};

// Only the first case expects the rate back at 0.5. In every other case the operator paused,
// seeked or froze, or the clip ended on a held frame, and the player stays stopped.
TEST_F(ResumeOnHub, OnlyAPlayerThatStoppedByItselfIsRestarted)
{
    struct Case {
        const char* what;
        bool holdLastFrame;
        std::function<void()> beforePanel;
        std::function<void()> whileOpen;
        float rateAfter;
    };
    // Sets the player's rate to 0 directly, bypassing the engine. This stands for the player
    // stopping by itself, which is the one stop the panel undoes.
    const auto stopPlayer = [this] { player()->setRate(0.0F); };
    const Case cases[] = {
        {"untouched: the player alone stopped", false, {}, stopPlayer, 0.5F},
        {"paused before the panel", false, [this] { engine().pauseProgram(); }, {}, 0.0F},
        {"paused while the panel was open", false, {}, [this] { engine().pauseProgram(); }, 0.0F},
        {"ended on its held last frame", true, {}, [this] { engine().handleProgramEnd(onAir); }, 0.0F},
        {"seeked, then the player stopped", false, {},
         [this, stopPlayer] {
             engine().seekProgram(3.0);
             stopPlayer();
         },
         0.0F},
        {"frozen and thawed, then the player stopped", false, {},
         [this, stopPlayer] {
             machine().toggleFreeze();
             machine().toggleFreeze();
             stopPlayer();
         },
         0.0F},
    };
    // One fixture serves every case, so each case ends everything on air before the next one puts
    // a new clip up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putOnAir(c.holdLastFrame);
        if (c.beforePanel)
            c.beforePanel();
        // Taken before the panel so the check below proves the resume kept the loaded player
        // instead of reloading one.
        const auto before = player();
        panelAround(c.whileOpen);
        ASSERT_EQ(player(), before) << "the same player stays loaded";
        EXPECT_EQ(player()->rate(), c.rateAfter);
        machine().endAll();
        // Advancing by the cleanup delay lets the end-all finish on the controlled clock before
        // the next case.
        clock.advance(playout::PlayoutStateMachine::kEndAllCleanupDelay);
    }
}

// Ending everything while the panel is open wins over the resume: afterwards no player is loaded
// and no program cue is active.
TEST_F(ResumeOnHub, AnEndAllWhileThePanelWasOpenStaysEnded)
{
    putOnAir();
    panelAround([this] {
        machine().endAll();
        clock.advance(playout::PlayoutStateMachine::kEndAllCleanupDelay);
    });
    EXPECT_FALSE(player());
    EXPECT_FALSE(hub().activeProgramItem());
}

// Regression: cues added in the running program never got their duration,
// as nothing there loaded cue metadata.
TEST_F(AddPanelsOnHub, AnAddedCuesDurationLoadsIntoTheHubsListAndItsSelection)
{
    // A real metadata loader reaches the hub through HubCueMetadataHost. Added cues thus get their
    // duration loaded as in the application.
    HubCueMetadataHost metadataHost(hub());
    project::CueMetadataLoader::Options loaderOptions;
    loaderOptions.errors = &errors.manager();
    project::CueMetadataLoader loader(metadataHost, loaderOptions);
    // Captures the loader by reference; it lives until the end of the test, which outlasts every
    // load this test waits for.
    loadCueMetadata = [&loader](const PlaylistItem& cue) {
        loader.loadCueMetadata(cue.id, cue.url, cue.mediaType, cue.name);
    };
    // Rebuilt so the new adds host is given the loader callback set just above.
    makeManager(bookmarks);

    addMedia({"av_h264_aac.mp4"});
    ASSERT_EQ(hub().items().size(), 1U);
    // Metadata arrives asynchronously, so the test waits for the duration instead of checking at
    // once.
    ASSERT_TRUE(tv::test::waitUntil([&] { return hub().items()[0].duration.has_value(); }));
    EXPECT_GT(*hub().items()[0].duration, 0.0);
    // The out point follows the loaded duration, and the selected copy of the cue receives the
    // same duration.
    EXPECT_EQ(hub().items()[0].outPoint, hub().items()[0].duration);
    ASSERT_TRUE(hub().selectedItem());
    EXPECT_EQ(hub().selectedItem()->duration, hub().items()[0].duration);
}

// Files dropped on the cue list: each one that cannot play is refused with
// one warning naming it and why, frames of one sequence become one cue, and
// the rest become cues in order.
class DroppedFilesOnHub : public AddPanelsOnHub {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Creates any missing parent folders, then the file with the given bytes (one byte by
    // default), and returns its file URL.
    QUrl write(const QString& relative, const QByteArray& bytes = "x")
    {
        const QString path = folder.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(path);
    }
    // Frames of a real (tiny) PNG sequence.
    std::vector<QUrl> frames(const QString& subfolder, int count)
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        std::vector<QUrl> urls;
        QDir().mkpath(folder.filePath(subfolder));
        for (int i = 1; i <= count; ++i) {
            const QString path = folder.filePath(subfolder + u"/shot_%1.png"_s.arg(i, 4, 10, QChar(u'0')));
            EXPECT_TRUE(image.save(path));
            urls.push_back(QUrl::fromLocalFile(path));
        }
        return urls;
    }
    // The files dropped, then every add's turn and the hub's record of it;
    // `expectedCues` and `expectedWarnings` say when all have come.
    void drop(const QList<QUrl>& urls, size_t expectedCues, qsizetype expectedWarnings = 0, qsizetype logged = 0)
    {
        // Drops may finish over several turns. The wait covers the cue count, the closed undo
        // group, the matching undo names, and the error history growing by the expected warnings
        // past `logged`.
        manager->importDroppedFiles(urls);
        ASSERT_TRUE(tv::test::waitUntil([&] {
            const platform::UndoManager& undo = hub().undoManager();
            return hub().items().size() == expectedCues && undo.groupingLevel() == 0 &&
                   hub().undoStack().size() == undo.undoCount() &&
                   errors.manager().errorHistory().size() >= logged + expectedWarnings;
        }));
        // One more pass of the event loop, so a late extra cue or warning would show up in the
        // assertions.
        QCoreApplication::processEvents();  // nothing more arrives
    }
    QStringList warnings(qsizetype since)
    {
        QStringList out;
        const QList<diagnostics::ErrorLogEntry>& history = errors.manager().errorHistory();
        // Newest first.
        for (qsizetype i = history.size() - since - 1; i >= 0; --i) {
            if (history[i].severity == diagnostics::ErrorSeverity::warning)
                out << history[i].message;
        }
        return out;
    }
    // Each cue as "name:mediaType", so the file name and the detected type are checked together.
    QStringList names()
    {
        QStringList out;
        for (const PlaylistItem& cue : hub().items())
            out << cue.name + u":"_s + model::toString(cue.mediaType);
        return out;
    }

    QTemporaryDir folder;
};

TEST_F(DroppedFilesOnHub, EachRefusalNamesTheFileAndTheRestAreImported)
{
    struct Case {
        const char* what;
        std::function<QList<QUrl>()> urls;
        QStringList cues;
        QStringList warnings;
    };
    // Each case's URLs come from a lambda, so its files are created only when that case runs.
    const std::vector<Case> cases{
        {"media files",
         [] { return QList<QUrl>{playout::test::playerFixture("av_h264_aac.mp4"), playout::test::playerFixture("audio_only.wav")}; },
         {u"av_h264_aac:video"_s, u"audio_only:audio"_s},
         {}},
        {"a text file", [this] { return QList<QUrl>{write(u"notes.txt"_s)}; }, {}, {u"\"notes.txt\" was not imported: its type is not supported."_s}},
        {"a folder of frames",
         [this] {
             frames(u"frames"_s, 5);
             return QList<QUrl>{QUrl::fromLocalFile(folder.filePath(u"frames"_s))};
         },
         {u"shot_[0001-0005].png:imageSequence"_s},
         {}},
        {"a folder without frames",
         [this] {
             write(u"empty/readme.md"_s);
             return QList<QUrl>{QUrl::fromLocalFile(folder.filePath(u"empty"_s))};
         },
         {},
         {u"\"empty\" was not imported: it is a folder without an image sequence."_s}},
        {"an http URL", [] { return QList<QUrl>{QUrl(u"http://example.com/clip.mp4"_s)}; }, {},
         {u"\"http://example.com/clip.mp4\" was not imported: it is not a local file."_s}},
        {"an unreadable file",
         [this] {
             const QUrl url = write(u"locked.mp4"_s);
             // Clearing every permission makes the file unreadable to a normal user, which the
             // drop must refuse.
             QFile::setPermissions(url.toLocalFile(), QFileDevice::Permissions{});
             return QList<QUrl>{url};
         },
         {},
         {u"\"locked.mp4\" was not imported: it cannot be read."_s}},
        {"a mix",
         [this] {
             return QList<QUrl>{write(u"mix/report.pdf"_s), playout::test::playerFixture("audio_only.wav"),
                                QUrl(u"ftp://host/a.wav"_s)};
         },
         {u"audio_only:audio"_s},
         {u"\"report.pdf\" was not imported: its type is not supported."_s,
          u"\"ftp://host/a.wav\" was not imported: it is not a local file."_s}},
    };
    for (const Case& c : cases) {
        if (::geteuid() == 0 && QString::fromUtf8(c.what) == u"an unreadable file"_s)
            continue;  // root reads everything
        // The list is cleared and the history size noted, so each case counts only its own cues
        // and warnings.
        hub().setItems({});
        const qsizetype logged = errors.manager().errorHistory().size();
        drop(c.urls(), static_cast<size_t>(c.cues.size()), c.warnings.size(), logged);
        EXPECT_EQ(names(), c.cues) << c.what;
        EXPECT_EQ(warnings(logged), c.warnings) << c.what;
    }
}

// Three hundred numbered frames dropped as separate files become one image-sequence cue, with a
// frame count of 300 and a single undo step.
TEST_F(DroppedFilesOnHub, ThreeHundredFramesAreOneCue)
{
    const std::vector<QUrl> shots = frames(u"long"_s, 300);
    drop(QList<QUrl>(shots.begin(), shots.end()), 1);
    ASSERT_EQ(hub().items().size(), 1U);
    EXPECT_EQ(hub().items()[0].mediaType, MediaType::imageSequence);
    ASSERT_TRUE(hub().items()[0].imageSequenceDescriptor);
    EXPECT_EQ(hub().items()[0].imageSequenceDescriptor->frameCount, 300);
    EXPECT_EQ(hub().undoStack().size(), 1);
}

// Each dropped file is its own undo step, named after it. Once the show is locked, a further drop
// adds nothing, so the count stays at 3.
TEST_F(DroppedFilesOnHub, EachFileIsItsOwnUndoStepAndTheLockRefusesAll)
{
    drop({playout::test::playerFixture("av_h264_aac.mp4"), playout::test::playerFixture("audio_only.wav"),
          playout::test::playerFixture("video_full.mp4")},
         3);
    EXPECT_EQ(hub().undoStack(), (QStringList{u"Add Cue (av_h264_aac)"_s, u"Add Cue (audio_only)"_s,
                                             u"Add Cue (video_full)"_s}));
    hub().setIsShowModeLocked(true);
    drop({playout::test::playerFixture("audio_only.wav")}, 3);
    EXPECT_EQ(hub().items().size(), 3U);
}

TEST_F(DroppedFilesOnHub, RelinkAsksForTheCuesFileAndKeepsItsId)
{
    // The cue points at a file never written in the temporary folder, so its media is missing.
    PlaylistItem missing(QUrl::fromLocalFile(folder.filePath(u"gone.mp4"_s)), u"Opening"_s, MediaType::video);
    hub().setItems({missing});
    // Cancelled: nothing changes.
    manager->relinkMissingMedia(missing.id);
    // The relink panel's title and prompt both name the cue.
    EXPECT_EQ(panels.relinkTexts, (QStringList{u"Relink Missing Media: Opening"_s,
                                               u"Select the new file location for 'Opening'"_s}));
    EXPECT_EQ(hub().items()[0].url, missing.url);
    // Chosen: the cue points at the new file, with its id and settings.
    const QUrl chosen = playout::test::playerFixture("video_full.mp4");
    panels.answers.push_back(chosen);
    manager->relinkMissingMedia(missing.id);
    EXPECT_EQ(hub().items()[0].url, chosen);
    // The relinked cue keeps its id while pointing at the chosen file.
    EXPECT_EQ(hub().items()[0].id, missing.id);
    // An id no cue has asks nothing.
    panels.asked.clear();
    manager->relinkMissingMedia(QUuid::createUuid());
    EXPECT_TRUE(panels.asked.isEmpty());
}

}  // namespace
}  // namespace tv::app
