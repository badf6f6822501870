// Opening a document on the hub: which kinds are taken, the refusal while a
// show is active, and the confirmation before content is replaced.

#include "PlayoutFixture.h"

#include "platform/UndoManager.h"
#include "playout/PlaybackEngine.h"
#include "playout/AlertPresenter.h"

namespace tv::playout::test {
namespace {

using model::MediaType;

// Compared verbatim both with what the alert presenter shows and with what the confirmation
// handlers receive in the ordering test.
const QString kProjectMessage = QStringLiteral(
    "The current project has unsaved changes or active cues. Opening a new project will replace the current show. "
    "Do you want to continue?");
const QString kCompositionMessage = QStringLiteral(
    "The current composition has unsaved changes or active layers. Opening a new composition will replace the "
    "current composition. Do you want to continue?");

// Records every confirm call and returns the scripted answer; answer starts false, so an
// unscripted question counts as a cancel.
class ScriptedAlerts final : public AlertPresenter {
public:
    bool confirm(const QString& title, const QString& message, const QString& confirmButton) override
    {
        shown.push_back({title, message, confirmButton});
        return answer;
    }
    struct Shown {
        QString title;
        QString message;
        QString confirmButton;
    };
    std::vector<Shown> shown;
    bool answer = false;
};

class OpenDocument : public PlayoutFixture {
protected:
    OpenDocument()
    {
        // Runs when the fixture builds its services: alerts go to the recorder, and isTestHarness
        // is false so questions are really asked instead of being declined unseen.
        adjustServices = [this](PlayoutServices& s) {
            s.alerts = &alerts;
            s.isTestHarness = false;
        };
    }
    static QUrl file(const char* name) { return QUrl::fromLocalFile(QStringLiteral("/shows/") + name); }
    // Counts URLs handed to either fake opener; zero means neither a project nor a composition was
    // opened.
    [[nodiscard]] int openedAnything() const
    {
        return static_cast<int>(projectFiles.opened.size() + compositorEditing.opened.size());
    }

    ScriptedAlerts alerts;
};

TEST_F(OpenDocument, KindFollowsTheExtensionInAnyCase)
{
    // The extension is matched case-insensitively and only as the final suffix, so "show.tsvq.bak"
    // and a bare "tsvq" are not taken; an empty hub opens without asking.
    const struct {
        const char* name;
        bool project;
        bool composition;
    } cases[] = {
        {"show.tsvq", true, false}, {"SHOW.TSVQ", true, false},        {"look.tsvqc", false, true},
        {"Look.TsVqC", false, true}, {"notes.txt", false, false},      {"show.tsvq.bak", false, false},
        {"tsvq", false, false},
    };
    for (const auto& c : cases) {
        projectFiles.opened.clear();
        compositorEditing.opened.clear();
        const bool handed = hub().openDocument(file(c.name));
        EXPECT_EQ(handed, c.project || c.composition) << c.name;
        EXPECT_EQ(projectFiles.opened, c.project ? std::vector<QUrl>{file(c.name)} : std::vector<QUrl>{}) << c.name;
        EXPECT_EQ(compositorEditing.opened, c.composition ? std::vector<QUrl>{file(c.name)} : std::vector<QUrl>{})
            << c.name;
    }
    // Unknown kinds are refused quietly, with no alert and no error entry.
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_TRUE(errors.history().isEmpty());
}

TEST_F(OpenDocument, ProjectWithCuesInTheListAsksAndCancelKeepsTheShow)
{
    // One cue in the list is enough to make a project open ask; cancelling returns false and
    // leaves the list with its one cue.
    show({cue("x", MediaType::wait, 30.0)});
    alerts.answer = false;

    EXPECT_FALSE(hub().openDocument(file("next.tsvq")));

    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, "Replace Current Project?");
    EXPECT_EQ(alerts.shown[0].message, kProjectMessage);
    EXPECT_EQ(alerts.shown[0].confirmButton, "Open Project");
    EXPECT_EQ(openedAnything(), 0);
    EXPECT_EQ(hub().items().size(), 1u);

    alerts.answer = true;
    EXPECT_TRUE(hub().openDocument(file("next.tsvq")));
    EXPECT_EQ(projectFiles.opened, std::vector<QUrl>{file("next.tsvq")});
}

TEST_F(OpenDocument, ProjectAsksWhenDirtyOrUndoableOrHoldingCues)
{
    const struct {
        const char* what;
        std::function<void(PlaylistManager&)> arrange;
    } cases[] = {
        {"dirty", [](PlaylistManager& h) { h.setIsDirty(true); }},
        {"undoable",
         [](PlaylistManager& h) {
             h.undoManager().registerUndo(&h, [] {});
             // Events are pumped before the check, and the assertion requires canUndo to be true
             // by then.
             tv::test::pumpEvents();
             ASSERT_TRUE(h.undoManager().canUndo());
         }},
        {"cues", [](PlaylistManager& h) { h.setItems({cue("x", MediaType::wait, 1.0)}); }},
    };
    // Each case builds its own PlaylistManager from the fixture services, so a dirty flag, undo
    // entry or cue cannot leak into the next case.
    for (const auto& c : cases) {
        PlaylistManager manager(services());
        c.arrange(manager);
        alerts.shown.clear();
        EXPECT_FALSE(manager.openDocument(file("next.tsvq"))) << c.what;
        EXPECT_EQ(alerts.shown.size(), 1u) << c.what;
    }
    EXPECT_EQ(openedAnything(), 0);
}

TEST_F(OpenDocument, CompositionAsksWhenTheCompositorHasContent)
{
    const struct {
        const char* what;
        // Pointer to a bool member of the fake, so each case switches on exactly one of its three
        // flags.
        bool FakeCompositorEditing::*flag;
    } cases[] = {
        {"dirty", &FakeCompositorEditing::dirty},
        {"undoable", &FakeCompositorEditing::undoable},
        {"layers", &FakeCompositorEditing::layers},
    };
    // Cues in the list do not count for a composition.
    show({cue("x", MediaType::wait, 30.0)});
    for (const auto& c : cases) {
        // All three flags are cleared first, so only the chosen one can trigger the question.
        compositorEditing.dirty = compositorEditing.undoable = compositorEditing.layers = false;
        compositorEditing.*c.flag = true;
        alerts.shown.clear();
        EXPECT_FALSE(hub().openDocument(file("look.tsvqc"))) << c.what;
        ASSERT_EQ(alerts.shown.size(), 1u) << c.what;
        EXPECT_EQ(alerts.shown[0].title, "Replace Current Composition?");
        EXPECT_EQ(alerts.shown[0].message, kCompositionMessage);
        EXPECT_EQ(alerts.shown[0].confirmButton, "Open Composition");
    }
    // With every compositor flag clear the composition opens unasked, even though the list still
    // holds a cue.
    compositorEditing.dirty = compositorEditing.undoable = compositorEditing.layers = false;
    alerts.shown.clear();
    EXPECT_TRUE(hub().openDocument(file("look.tsvqc")));
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(compositorEditing.opened, std::vector<QUrl>{file("look.tsvqc")});
}

TEST_F(OpenDocument, TheCallsConfirmationComesFirstThenTheInstalledHandlerThenTheAlert)
{
    // Three opens in order: a.tsvq is refused by the per-call confirmation and the installed
    // handler is not asked; b.tsvq is approved by the installed handler without any alert; after
    // clearing the handler, c.tsvq reaches the alert presenter, whose default answer false refuses
    // it.
    show({cue("x", MediaType::wait, 30.0)});
    std::vector<QString> asked;
    hub().setOpenURLConfirmationHandler([&asked](const QString& message) {
        asked.push_back(QStringLiteral("handler: ") + message);
        return true;
    });

    EXPECT_FALSE(hub().openDocument(file("a.tsvq"), [&asked](const QString& message) {
        asked.push_back(QStringLiteral("call: ") + message);
        return false;
    }));
    EXPECT_TRUE(hub().openDocument(file("b.tsvq")));
    hub().setOpenURLConfirmationHandler({});
    EXPECT_FALSE(hub().openDocument(file("c.tsvq")));

    EXPECT_EQ(asked, (std::vector<QString>{QStringLiteral("call: ") + kProjectMessage,
                                           QStringLiteral("handler: ") + kProjectMessage}));
    EXPECT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(projectFiles.opened, std::vector<QUrl>{file("b.tsvq")});
}

TEST_F(OpenDocument, NothingOpensWhileShowModeIsLockedAndAShowActiveWarningIsLogged)
{
    // Locking alone refuses both kinds before any question, and each refusal logs one warning,
    // hence two entries.
    hub().setIsShowModeLocked(true);

    EXPECT_FALSE(hub().openDocument(file("show.tsvq")));
    EXPECT_FALSE(hub().openDocument(file("look.tsvqc")));

    EXPECT_EQ(openedAnything(), 0);
    EXPECT_TRUE(alerts.shown.empty());
    ASSERT_EQ(errors.history().size(), 2);
    for (const diagnostics::ErrorLogEntry& entry : errors.history()) {
        EXPECT_EQ(entry.severity, diagnostics::ErrorSeverity::warning);
        EXPECT_EQ(entry.category, diagnostics::KnownErrorCategory::general);
        EXPECT_EQ(entry.title, "Show Active");
        EXPECT_EQ(entry.message,
                  QString::fromUtf8("Show Mode is locked / program is live \u2014 open this project after the show"));
    }
}

TEST_F(OpenDocument, ACueOnAirRefusesOpeningToo)
{
    show({cue("x", MediaType::wait, 30.0)});
    // take puts the cue on air, which makes the show active without the lock.
    engine().take();
    ASSERT_TRUE(hub().isShowActive());

    EXPECT_FALSE(hub().openDocument(file("show.tsvq")));
    EXPECT_EQ(openedAnything(), 0);
}

TEST_F(OpenDocument, UnderTheTestHarnessEveryAlertIsDeclinedUnseen)
{
    // Reassigned before the first hub() call in this test, so this hub is built under the harness;
    // answer true shows that the harness declines regardless of the scripted answer.
    adjustServices = [this](PlayoutServices& s) {
        s.alerts = &alerts;
        s.isTestHarness = true;
    };
    show({cue("x", MediaType::wait, 30.0)});
    alerts.answer = true;

    EXPECT_FALSE(hub().openDocument(file("show.tsvq")));
    EXPECT_FALSE(hub().presentAlert("t", "m", "OK"));
    EXPECT_TRUE(alerts.shown.empty());
}

// What New Project and Open Project ask before they replace the show: the
// same refusal and question as opening a document, without a document.
TEST_F(OpenDocument, ReplacingTheProjectIsRefusedDuringAShowAndAskedWithContent)
{
    // granted is the expected result of confirmProjectReplacement, asked the number of alerts
    // shown and warnings the number of new error entries.
    const struct {
        const char* what;
        bool locked;
        bool withCue;
        bool onAir;
        bool answer;
        bool granted;
        size_t asked;
        qsizetype warnings;
    } cases[] = {
        {"an empty show is replaced without a question", false, false, false, false, true, 0, 0},
        {"a show with cues asks; yes replaces", false, true, false, true, true, 1, 0},
        {"a show with cues asks; cancel keeps it", false, true, false, false, false, 1, 0},
        {"Show Mode locked refuses unasked", true, false, false, true, false, 0, 1},
        {"a cue on air refuses unasked", false, true, true, true, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new hub, but the error history is shared, so warnings are
        // counted as the growth since entriesBefore.
        destroyHub();
        alerts.shown.clear();
        const qsizetype entriesBefore = errors.history().size();
        if (c.withCue)
            show({cue("x", MediaType::wait, 30.0)});
        if (c.onAir)
            engine().take();
        hub().setIsShowModeLocked(c.locked);
        alerts.answer = c.answer;
        EXPECT_EQ(hub().confirmProjectReplacement(), c.granted);
        EXPECT_EQ(alerts.shown.size(), c.asked);
        if (c.asked > 0) {
            EXPECT_EQ(alerts.shown.front().title, QStringLiteral("Replace Current Project?"));
        }
        EXPECT_EQ(errors.history().size() - entriesBefore, c.warnings);
        hub().setIsShowModeLocked(false);
    }
}

}  // namespace
}  // namespace tv::playout::test
