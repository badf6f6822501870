// Quitting and closing the main window: what counts as unsaved and as a
// running show, the alert's texts and default button, and every request
// × choice × save outcome, for the quit and for the window's close.

#include "app/AppTerminationDelegate.h"
#include "app/QuitConfirmation.h"
#include "platform/UndoManager.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutFixture.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::app {
namespace {

using Reply = AppTerminationDelegate::TerminateReply;

TEST(QuitAlert, TextsButtonsAndDefaultFollowTheTwoFlags)
{
    const struct {
        QuitConfirmation confirmation;
        const char* message;
        const char* informative;
        QStringList buttons;
        int defaultButton;
    } cases[] = {
        {{true, false}, "Save changes before quitting?",
         "This project has unsaved changes. If you don't save them, they will be lost.",
         {u"Save"_s, u"Don't Save"_s, u"Cancel"_s}, 0},
        {{true, true}, "Quit while the show is running?",
         "Program output is still live and this project has unsaved changes. Quitting takes the output down and "
         "discards those changes.",
         {u"Save"_s, u"Don't Save"_s, u"Cancel"_s}, 2},
        {{false, true}, "Quit while the show is running?",
         "Program output is still live. Quitting takes down the output windows and stops playback.",
         {u"Quit"_s, u"Cancel"_s}, 1},
    };
    for (const auto& c : cases) {
        // With only unsaved changes the default is Save (0). With a live show, alone or with
        // unsaved changes, the default is Cancel (2 of three buttons, 1 of two).
        const QuitAlert alert = quitAlert(c.confirmation);
        EXPECT_EQ(alert.message, QString::fromUtf8(c.message));
        EXPECT_EQ(alert.informativeText, QString::fromUtf8(c.informative));
        EXPECT_EQ(alert.buttons, c.buttons);
        EXPECT_EQ(alert.defaultButton, c.defaultButton) << c.message;
    }
    const QuitConfirmation unsaved{true, false};
    const QuitConfirmation live{false, true};
    // The index is the position in the alert's buttons. With three buttons, 0, 1 and 2 are Save,
    // Don't Save and Cancel, and any other index such as -1 cancels.
    EXPECT_EQ(quitChoice(unsaved, 0), QuitChoice::save);
    EXPECT_EQ(quitChoice(unsaved, 1), QuitChoice::discard);
    EXPECT_EQ(quitChoice(unsaved, 2), QuitChoice::cancel);
    EXPECT_EQ(quitChoice(unsaved, -1), QuitChoice::cancel) << "closed with Esc";
    // With only a live show there are two buttons, and "Quit" (0) maps to discard since nothing
    // needs saving.
    EXPECT_EQ(quitChoice(live, 0), QuitChoice::discard);
    EXPECT_EQ(quitChoice(live, 1), QuitChoice::cancel);
}

class Quitting : public playout::test::PlayoutFixture {
protected:
    // The derived destructor body runs before the fixture base is destroyed, so the hub goes away
    // while the base's members still exist.
    ~Quitting() override { destroyHub(); }

    // The confirmation handler records every question it is asked and answers with the current
    // `choice`. The save hook only counts the call and keeps the completion, so each test decides
    // later, through finishSave, whether the save succeeded. Terminate only counts, so a test can
    // see whether the delegate quit by itself after a deferred reply.
    std::unique_ptr<AppTerminationDelegate> make()
    {
        AppTerminationDelegate::Options options;
        options.confirmationHandler = [this](const QuitConfirmation& confirmation) {
            asked.push_back(confirmation);
            return choice;
        };
        options.saveProject = [this](AppTerminationDelegate::SaveCompletion completion) {
            ++saves;
            pendingSave = std::move(completion);
        };
        options.terminate = [this] { ++terminations; };
        auto delegate = std::make_unique<AppTerminationDelegate>(options);
        delegate->setPlaylistManager(&hub());
        return delegate;
    }
    void finishSave(bool saved)
    {
        ASSERT_TRUE(pendingSave);
        // Clearing pendingSave before invoking it lets the completion store a new save without it
        // being overwritten. It also makes a second finishSave without a new save fail the
        // assertion above.
        std::exchange(pendingSave, {})(saved);
    }

    std::vector<QuitConfirmation> asked;
    QuitChoice choice = QuitChoice::cancel;
    int saves = 0;
    int terminations = 0;
    AppTerminationDelegate::SaveCompletion pendingSave;
};

TEST_F(Quitting, WhatCountsAsUnsavedAndAsAShow)
{
    const struct {
        const char* what;
        std::function<void()> arrange;
        QuitConfirmation expected;
    } cases[] = {
        {"a clean idle project", [] {}, {false, false}},
        {"dirty", [this] { hub().setIsDirty(true); }, {true, false}},
        {"an undoable edit", [this] {
             // Pumping events lets the registered undo be seen before evaluate reads the hub.
             hub().undoManager().registerUndo(&hub(), [] {});
             tv::test::pumpEvents();
         }, {true, false}},
        {"a dirty compositor", [this] { compositorEditing.dirty = true; }, {true, false}},
        {"the compositor's undo", [this] { compositorEditing.undoable = true; }, {true, false}},
        {"outputs open", [this] { hub().setIsProjectOutputActive(true); }, {false, true}},
        {"Show Mode locked", [this] { hub().setIsShowModeLocked(true); }, {false, true}},
        {"a cue on air, dirty", [this] {
             // Taking a cue puts it on air, which counts as a running show alongside the dirty
             // flag.
             show({playout::test::cue("x", model::MediaType::wait, 30.0)});
             engine().take();
             hub().setIsDirty(true);
         }, {true, true}},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh hub. The compositor flags live on the fixture rather than
        // the hub, so they are reset here by hand.
        destroyHub();
        compositorEditing.dirty = compositorEditing.undoable = false;
        c.arrange();
        EXPECT_EQ(QuitConfirmation::evaluate(hub()), c.expected) << c.what;
    }
}

TEST_F(Quitting, TheQuitRequestFollowsTheChoiceAndTheSave)
{
    const struct {
        const char* what;
        bool dirty;
        bool outputs;
        QuitChoice choice;
        std::optional<bool> saveResult;  // none: no save runs
        Reply reply;
        int terminations;
        size_t asked;
    } cases[] = {
        {"clean and idle: no question", false, false, QuitChoice::cancel, std::nullopt, Reply::now, 0, 0},
        {"unsaved, Save succeeds", true, false, QuitChoice::save, true, Reply::later, 1, 1},
        {"unsaved, Save fails", true, false, QuitChoice::save, false, Reply::later, 0, 1},
        {"unsaved, Don't Save", true, false, QuitChoice::discard, std::nullopt, Reply::now, 0, 1},
        {"unsaved, Cancel", true, false, QuitChoice::cancel, std::nullopt, Reply::cancel, 0, 1},
        {"outputs open, Quit", false, true, QuitChoice::discard, std::nullopt, Reply::now, 0, 1},
        {"outputs open, Cancel", false, true, QuitChoice::cancel, std::nullopt, Reply::cancel, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        asked.clear();
        terminations = saves = 0;
        // The same fixture hub is reused across cases, so both flags are set explicitly each time
        // rather than relying on the previous case.
        hub().setIsDirty(c.dirty);
        hub().setIsProjectOutputActive(c.outputs);
        choice = c.choice;
        auto delegate = make();
        // now quits at once without calling terminate, cancel stays running, and later defers the
        // quit to the save. A successful save then calls terminate exactly once, while a failed
        // one leaves the application running.
        EXPECT_EQ(delegate->shouldTerminate(), c.reply);
        EXPECT_EQ(asked.size(), c.asked);
        // A save runs only when the choice is save. A clean, idle project is never asked and never
        // saved.
        EXPECT_EQ(saves, c.saveResult ? 1 : 0);
        if (c.saveResult)
            finishSave(*c.saveResult);
        EXPECT_EQ(terminations, c.terminations);
    }
}

TEST_F(Quitting, AfterASuccessfulSaveTheNextRequestIsGrantedUnasked)
{
    hub().setIsDirty(true);
    choice = QuitChoice::save;
    auto delegate = make();
    EXPECT_EQ(delegate->shouldTerminate(), Reply::later);
    finishSave(true);
    // After the save the delegate grants the next request without asking, so asked stays at one.
    EXPECT_EQ(delegate->shouldTerminate(), Reply::now);
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(Quitting, WithoutAHubEveryRequestIsGranted)
{
    hub().setIsDirty(true);
    auto delegate = make();
    // Clearing the playlist manager leaves nothing to evaluate. Both quit and close are granted
    // though the hub is still dirty.
    delegate->setPlaylistManager(nullptr);
    EXPECT_EQ(delegate->shouldTerminate(), Reply::now);
    EXPECT_TRUE(delegate->shouldClose());
    EXPECT_TRUE(asked.empty());
}

TEST_F(Quitting, ClosingTheMainWindowAsksEachTimeAndAConfirmedCloseGrantsTheQuit)
{
    const struct {
        const char* what;
        QuitChoice choice;
        std::optional<bool> saveResult;
        bool closedAtOnce;
        bool closedAfterSave;
        bool quitGranted;
    } cases[] = {
        {"Don't Save closes", QuitChoice::discard, std::nullopt, true, true, true},
        {"Cancel keeps it open", QuitChoice::cancel, std::nullopt, false, false, false},
        {"Save, saved: closes after the save", QuitChoice::save, true, false, true, true},
        {"Save, failed: stays open", QuitChoice::save, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        asked.clear();
        hub().setIsDirty(true);
        choice = c.choice;
        auto delegate = make();
        QWidget window;
        delegate->attach(&window);
        // Attaching the same window twice must still give a single question per close.
        delegate->attach(&window);  // harmless
        window.show();
        // close() returns whether the close was accepted right away. With Save chosen it is
        // refused until the save finishes, and the delegate then closes the window itself.
        EXPECT_EQ(window.close(), c.closedAtOnce);
        if (c.saveResult)
            finishSave(*c.saveResult);
        EXPECT_EQ(!window.isVisible(), c.closedAfterSave);
        // The close that the delegate issues after a successful save does not raise a second
        // question.
        EXPECT_EQ(asked.size(), 1u) << "one question per close, the save's own close asks none";
        const size_t before = asked.size();
        // A close that was confirmed, whether by Don't Save or by a successful save, grants the
        // next quit request. A cancelled or failed close does not.
        EXPECT_EQ(delegate->shouldTerminate() == Reply::now, c.quitGranted);
        if (c.quitGranted) {
            EXPECT_EQ(asked.size(), before) << "the quit after a confirmed close asks nothing";
        }
    }
}

}  // namespace
}  // namespace tv::app
