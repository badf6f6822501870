// While a menu or a list pops up anywhere in the application, it owns the
// keyboard: Return, Esc, Space and the arrows reach it and no show action
// runs. Driven on the windows main() builds, with real popups (a menu of
// the menu bar, the context menu of a cue row, the GOTO preset menu, a
// combo box's list in the preferences) and key events delivered by the
// window system's path, as X11's grab sends them to the popup's window.

#include "program/RunningApplication.h"

#include "app/SettingsManager.h"
#include "playout/PlaybackController.h"
#include "ui/playlist/PlaylistView.h"
#include "ui/preferences/PreferencesWindow.h"

#include <QComboBox>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace tv::app {
namespace {

using tv::test::kAppDeadline;
using tv::test::ShowState;
using tv::test::waitUntil;

// The popup open now, if it is shown.
QWidget* openPopup()
{
    QWidget* popup = QApplication::activePopupWidget();
    return popup && popup->isVisible() ? popup : nullptr;
}

// Closes every open popup the way its owner would.
void closePopups()
{
    for (int guard = 0; guard < 8; ++guard) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            return;
        if (auto* box = qobject_cast<QComboBox*>(popup->parentWidget()))
            box->hidePopup();
        else
            popup->close();
        QCoreApplication::processEvents();
    }
}

// A right click at `at` of `widget`, through its window as the window
// system delivers it (Qt makes the context-menu event from it).
void rightClick(QWidget& widget, QPoint at)
{
    QWindow* window = widget.window()->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window, Qt::RightButton, {}, widget.mapTo(widget.window(), at));
}

struct Opener {
    const char* popup;
    std::function<void(tv::test::RunningApplication&)> open;  // may run the popup's own loop
};

class ShowKeysInPopups : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        running.emplace();
        running->show();
        const QString stills = tv::test::fixtureFolder();
        running->addCues({stills + u"/audio_cover.png"_s, stills + u"/stills/stripes.png"_s,
                          stills + u"/audio_cover.png"_s});
        // The first cue on air, holding its picture so that it stays there
        // unchanged, for an hour, so that its end (which the engine counts
        // like a transport command) never falls between a test's readings;
        // GO puts the middle one in preview, where both arrows would move it.
        model::PlaylistItem first = hub().items()[0];
        first.holdLastFrame = true;
        first.duration = 3600.0;
        first.outPoint.reset();
        hub().playbackController().updateItem(first);
        hub().playbackController().selectItem(hub().items()[0]);
        running->pressGo();
        ASSERT_TRUE(waitUntil(
            [&] {
                const ShowState state = ShowState::of(hub());
                // The take's transition done: its end stops the outgoing
                // buffer, which counts as a transport command.
                return state.onAir == hub().items()[0].id && state.selected == hub().items()[1].id
                       && !hub().playbackEngine().isTransitioning();
            },
            kAppDeadline))
            << ShowState::of(hub());
    }

    void TearDown() override
    {
        closePopups();
        running.reset();
    }

    playout::PlaylistManager& hub() { return running->hub(); }

    // Opens the popup, presses `key` once it is up, and reports what the
    // show did meanwhile and whether the popup was still open after the key.
    struct Outcome {
        bool popupOpened = false;
        bool popupOpenAfterKey = false;
        ShowState before;
        ShowState after;
    };
    Outcome pressInPopup(const Opener& opener, Qt::Key key)
    {
        Outcome outcome;
        outcome.before = ShowState::of(hub());
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* popup = openPopup();
            if (!popup || !popup->windowHandle())
                return;
            poll.stop();
            outcome.popupOpened = true;
            // A menu opened under the pointer may have highlighted the item
            // there, which Return or Enter would then trigger as the menu's
            // own doing (a GOTO item is a transport command): every key meets
            // the menu with nothing highlighted.
            if (auto* menu = qobject_cast<QMenu*>(popup))
                menu->setActiveAction(nullptr);
            // A key press and release, sent where X11's grab sends it: the
            // popup's window.
            QTest::keyClick(popup->windowHandle(), key);
            outcome.after = ShowState::of(hub());
            outcome.popupOpenAfterKey = openPopup() != nullptr;
            closePopups();
        });
        poll.start();
        opener.open(*running);
        EXPECT_TRUE(waitUntil([&] { return outcome.popupOpened && !openPopup(); }, kAppDeadline))
            << opener.popup << " did not open and close";
        poll.stop();
        return outcome;
    }

    std::optional<tv::test::RunningApplication> running;
};

const Opener kMenuBarMenu{"the File menu", [](tv::test::RunningApplication& app) {
                              app.activate();
                              QMenuBar* bar = app.window().menuBar();
                              for (QAction* action : bar->actions()) {
                                  if (action->text() == u"&File"_s) {
                                      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(action).center());
                                      return;
                                  }
                              }
                              ADD_FAILURE() << "no File menu";
                          }};

const Opener kCueContextMenu{"a cue row's context menu", [](tv::test::RunningApplication& app) {
                                 app.activate();
                                 auto* playlist = app.window().findChild<ui::PlaylistView*>();
                                 ASSERT_NE(playlist, nullptr);
                                 QListView& rows = *playlist->listView();
                                 const QRect first = rows.visualRect(rows.model()->index(0, 0));
                                 rightClick(*rows.viewport(), first.center());
                             }};

const Opener kGotoPresetMenu{"the GOTO preset menu", [](tv::test::RunningApplication& app) {
                                 app.activate();
                                 QAbstractButton* gotoButton = nullptr;
                                 for (QAbstractButton* button : app.window().findChildren<QAbstractButton*>()) {
                                     if (button->isVisible() && button->text().endsWith(u"s to End"_s))
                                         gotoButton = button;
                                 }
                                 ASSERT_NE(gotoButton, nullptr) << "no GOTO button";
                                 // Its menu runs its own loop inside the click.
                                 rightClick(*gotoButton, gotoButton->rect().center());
                             }};

const Opener kPreferencesComboList{"a combo box's list in the preferences", [](tv::test::RunningApplication& app) {
                                       ui::PreferencesWindow& preferences = app.window().preferences();
                                       preferences.present();
                                       QComboBox* themes = nullptr;
                                       ASSERT_TRUE(waitUntil([&] {
                                           for (QComboBox* box : preferences.findChildren<QComboBox*>()) {
                                               if (box->isVisible() && box->accessibleName() == u"App Theme"_s)
                                                   themes = box;
                                           }
                                           return themes != nullptr;
                                       })) << "no theme picker";
                                       preferences.activateWindow();
                                       ASSERT_TRUE(QTest::qWaitForWindowActive(&preferences));
                                       QTest::mouseClick(themes, Qt::LeftButton, {}, themes->rect().center());
                                   }};

// With the File menu open Return fired GO and Esc ran END ALL (the
// application's key filter took presses addressed to the popup).
TEST_F(ShowKeysInPopups, EveryPopupTakesTheShowKeysAndNoShowActionRuns)
{
    const Opener* openers[] = {&kMenuBarMenu, &kCueContextMenu, &kGotoPresetMenu, &kPreferencesComboList};
    const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space,
                            Qt::Key_Up,     Qt::Key_Down,  Qt::Key_Left,   Qt::Key_Right};
    const QString themeBefore = model::toString(running->application().settings().appTheme());
    for (const Opener* opener : openers) {
        for (const Qt::Key key : keys) {
            const QString keyName = QKeySequence(key).toString();
            SCOPED_TRACE(std::string(opener->popup) + ", " + keyName.toStdString());
            const Outcome outcome = pressInPopup(*opener, key);
            ASSERT_TRUE(outcome.popupOpened);
            // The engine's own work (a buffer stopped, a still's timer) also
            // counts transport commands, at times of its choosing; GO, END ALL,
            // the preview and the selection show any show action here.
            ShowState after = outcome.after;
            after.transportCommands = outcome.before.transportCommands;
            EXPECT_EQ(after, outcome.before) << "a show action ran";
            if (key == Qt::Key_Escape) {
                EXPECT_FALSE(outcome.popupOpenAfterKey) << "Esc left the popup open";
            }
            if (key == Qt::Key_Down || key == Qt::Key_Up) {
                EXPECT_TRUE(outcome.popupOpenAfterKey) << "the popup lost its arrow";
            }
        }
        running->window().preferences().hide();
    }
    EXPECT_EQ(model::toString(running->application().settings().appTheme()), themeBefore);

    // With every popup closed the same keys are the show's again.
    running->activate();
    const QUuid middle = hub().items()[1].id;
    ASSERT_EQ(hub().selectedItem()->id, middle);
    QTest::keyClick(running->window().windowHandle(), Qt::Key_Down);
    EXPECT_EQ(hub().selectedItem()->id, hub().items()[2].id) << "Down moves the cue selection again";
}

}  // namespace
}  // namespace tv::app
