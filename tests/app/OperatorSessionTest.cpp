// The operator session, end to end on the windows main() builds
// (app::MainWindowAssembly on the composition root), driven by keys, clicks
// and the application's own file dialogs: a fresh profile; the welcome sheet
// is dismissed; the light theme is chosen in the preferences; two stills are
// imported; the red one goes on air with GO; on two screens output 1 is
// patched to the second in the patch bay; the program monitor and the
// program output window show the red; the show is saved, ended and the
// application quits through Ctrl+Q; a second start opens the saved show
// with Ctrl+O, the cues are back and the theme held.
//
// The harness sign is taken away: the real defaults, key bindings and
// project panels are what an operator has. The profile is this test's own
// temporary folder. Run on two screens (scripts/with-two-screens.sh; its own
// CTest entry); one screen works too.

#include "app/Application.h"
#include "app/MainWindowAssembly.h"
#include "app/SettingsManager.h"
#include "model/AppTheme.h"
#include "platform/UserDefaults.h"
#include "model/PlaylistItem.h"
#include "output/DisplayOutputWindow.h"
#include "playout/PlaylistManager.h"
#include "project/ProjectFileManager.h"
#include "support/TestSupport.h"
#include "ui/monitors/MonitorPictureSurface.h"
#include "ui/monitors/MonitorsView.h"
#include "ui/monitors/ProjectOutputVideoView.h"
#include "ui/patchbay/OutputInspectorView.h"
#include "ui/patchbay/OutputPatchBayView.h"
#include "ui/patchbay/OutputPatchBayWindowController.h"
#include "ui/patchbay/OutputStripView.h"
#include "ui/playlist/PlaylistView.h"
#include "ui/shell/MainWindow.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace tv::app {
namespace {

using tv::test::waitUntil;

// Real work on a loaded machine: starting, decoding, the first GPU frames.
constexpr std::chrono::seconds kDeadline = tv::test::kApplicationStartDeadline;

template <typename T = QAbstractButton>
T* visibleNamed(QWidget& root, const QString& accessibleName)
{
    for (T* widget : root.findChildren<T*>()) {
        if (widget->isVisible() && widget->accessibleName() == accessibleName)
            return widget;
    }
    return nullptr;
}

QAbstractButton* visibleButtonWithText(const QString& text)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->text() == text)
                return button;
        }
    }
    return nullptr;
}

// A visible widget of type T named `accessibleName` in any window.
template <typename T>
T* visibleNamedAnywhere(const QString& accessibleName)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (T* found = top->isVisible() ? visibleNamed<T>(*top, accessibleName) : nullptr)
            return found;
    }
    return nullptr;
}

// Opens the combo box's list with a click and clicks the entry whose text
// is `text` (or ends with it).
void pickWithMouse(QComboBox& box, const QString& text, Qt::MatchFlags match = Qt::MatchExactly)
{
    const int row = box.findText(text, match);
    ASSERT_GE(row, 0) << text.toStdString();
    QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
    QAbstractItemView& list = *box.view();
    ASSERT_TRUE(waitUntil([&] { return list.isVisible(); })) << "the list did not open";
    const QModelIndex entry = list.model()->index(row, box.modelColumn(), box.rootModelIndex());
    list.scrollTo(entry);
    // The list ignores a release that comes within a double-click time of
    // its opening; clicking again until it takes one is what a hand does.
    ASSERT_TRUE(waitUntil([&] {
        if (list.isVisible())
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(entry).center());
        return !list.isVisible();
    })) << "the list stayed open";
}

bool isRed(const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }

QColor middleOf(const QImage& image)
{
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// The application's file dialog (a widget dialog: no desktop's platform
// theme runs here), once it is up.
QFileDialog* waitForFileDialog()
{
    QFileDialog* dialog = nullptr;
    (void)waitUntil(
        [&] {
            dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        },
        kDeadline);
    return dialog;
}

// Types `names` into the dialog's file name field in `folder` and presses
// its accept button, as an operator does.
void answerFileDialog(QFileDialog& dialog, const QString& folder, const QString& names)
{
    dialog.setDirectory(folder);
    auto* field = dialog.findChild<QLineEdit*>(u"fileNameEdit"_s);
    ASSERT_NE(field, nullptr) << "not the widget file dialog";
    // Typed keys reach a field that has the focus; others are show keys.
    dialog.activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; })) << "the name field has no focus";
    field->selectAll();
    QTest::keyClicks(field, names);
    // The name completer's list would swallow the click as a click outside it.
    if (QCompleter* completer = field->completer(); completer && completer->popup()->isVisible())
        completer->popup()->hide();
    auto* buttons = dialog.findChild<QDialogButtonBox*>(u"buttonBox"_s);
    ASSERT_NE(buttons, nullptr);
    QAbstractButton* accept = buttons->button(dialog.acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                             : QDialogButtonBox::Open);
    ASSERT_NE(accept, nullptr);
    ASSERT_TRUE(waitUntil([&] { return accept->isEnabled(); }));
    QTest::mouseClick(accept, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !dialog.isVisible(); })) << "the panel stayed open with " << field->text().toStdString();
}

// One start of the application, as main() makes it, on the test's profile.
struct Start {
    Start() : windows(application)
    {
        window().resize(1280, 800);
        window().show();
    }
    ui::MainWindow& window() { return windows.window(); }
    playout::PlaylistManager& hub() { return application.playlistManager(); }
    ui::PlaylistView* playlist() { return window().findChild<ui::PlaylistView*>(); }

    // A key on the main window, once it is the active window again (the
    // menu shortcuts work in an active window only).
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window())) << "the main window did not become active";
        QTest::keyClick(&window(), key, modifiers);
    }

    // Ctrl+Q, inside the application's event loop as main() runs it: the
    // termination delegate's quit ends that loop. A question that pops up
    // is recorded in `asked` and answered with the button `answer`
    // (Cancel when there is none); a quit that never comes ends the loop
    // with an error after the deadline.
    int quitWithCtrlQ(QString& asked, const QString& answer = {})
    {
        window().activateWindow();
        if (!QTest::qWaitForWindowActive(&window()))
            return 4;
        QTimer::singleShot(0, &window(), [this] { QTest::keyClick(&window(), Qt::Key_Q, Qt::ControlModifier); });
        QTimer questions;
        questions.setInterval(50);
        QObject::connect(&questions, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            asked = box->text();
            for (QAbstractButton* button : box->buttons()) {
                if (!answer.isEmpty() && button->text() == answer) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return;
                }
            }
            box->reject();
        });
        questions.start();
        QTimer stall;
        stall.setSingleShot(true);
        QObject::connect(&stall, &QTimer::timeout, [] { QCoreApplication::exit(3); });
        stall.start(kDeadline);
        const int status = QApplication::exec();
        // main()'s tail.
        windows.detachFromApplication();
        application.finish();
        return status;
    }

    Application application;
    MainWindowAssembly windows;
};

TEST(OperatorSession, CuesAddedPlayedAndSavedAreBackAfterARestart)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (scripts/with-two-screens.sh inside scripts/test-env.sh)";
    if (QGuiApplication::screens().size() < 2)
        std::printf("[ NOTE     ] one screen: the output window shares it with the main window\n");

    // A fresh profile of our own and the operator's real stores.
    tv::test::TempFolder profile;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, profile.filePath(QString::fromLatin1(name)).toUtf8());
    qunsetenv("TV_TEST_HARNESS");

    // The show's media: a red still (the one that goes on air) and stripes.
    tv::test::TempFolder showFolder;
    ASSERT_TRUE(QFile::copy(tv::test::fixtureFolder() + u"/audio_cover.png"_s, showFolder.filePath(u"red.png"_s)));
    ASSERT_TRUE(
        QFile::copy(tv::test::fixtureFolder() + u"/stills/stripes.png"_s, showFolder.filePath(u"stripes.png"_s)));
    const QString showFile = showFolder.filePath(u"session.tsvq"_s);

    {
        Start first;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first.window()));
        // A first start greets the operator.
        QAbstractButton* getStarted = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (getStarted = visibleButtonWithText(u"Get Started"_s)) != nullptr; },
                              kDeadline))
            << "no welcome sheet on a fresh profile";
        QTest::mouseClick(getStarted, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return visibleButtonWithText(u"Get Started"_s) == nullptr; }));

        // Ctrl+, and the light theme in the General pane: the window follows.
        const QColor darkBackground = first.window().palette().color(QPalette::Window);
        first.press(Qt::Key_Comma, Qt::ControlModifier);
        QComboBox* themes = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (themes = visibleNamedAnywhere<QComboBox>(u"App Theme"_s)) != nullptr; },
                              kDeadline))
            << "Ctrl+, showed no theme picker";
        pickWithMouse(*themes, model::toString(model::AppTheme::lightMode));
        EXPECT_EQ(first.application.settings().appTheme(), model::AppTheme::lightMode);
        EXPECT_TRUE(waitUntil([&] { return first.window().palette().color(QPalette::Window) != darkBackground; }))
            << "the main window kept its colours";
        themes->window()->close();

        // Import Files: both stills from the show folder.
        QAbstractButton* importFiles = visibleNamed(first.window(), u"Import Files"_s);
        ASSERT_NE(importFiles, nullptr);
        QTest::mouseClick(importFiles, Qt::LeftButton);
        QFileDialog* panel = waitForFileDialog();
        ASSERT_NE(panel, nullptr) << "Import Files opened no panel";
        answerFileDialog(*panel, showFolder.path(), u"\"red.png\" \"stripes.png\""_s);
        ASSERT_TRUE(waitUntil([&] { return first.hub().items().size() == 2; }, kDeadline))
            << first.hub().items().size() << " cues";
        ui::PlaylistView* playlist = first.playlist();
        ASSERT_NE(playlist, nullptr);
        QListView& rows = *playlist->listView();
        ASSERT_TRUE(waitUntil([&] { return rows.model()->rowCount() == 2; }));

        // The red still's row, then GO.
        int redRow = -1;
        for (int row = 0; row < 2; ++row) {
            if (first.hub().items()[std::size_t(row)].url.fileName() == u"red.png"_s)
                redRow = row;
        }
        ASSERT_GE(redRow, 0);
        const QModelIndex redIndex = rows.model()->index(redRow, 0);
        rows.scrollTo(redIndex);
        QTest::mouseClick(rows.viewport(), Qt::LeftButton, {}, rows.visualRect(redIndex).center());
        ASSERT_TRUE(waitUntil([&] {
            const auto& selected = first.hub().selectedItem();
            return selected && selected->url.fileName() == u"red.png"_s;
        })) << "the click did not select the red still";
        QWidget* go = visibleNamed<QWidget>(first.window(), u"GO"_s);
        ASSERT_NE(go, nullptr);
        ASSERT_TRUE(waitUntil([&] { return go->isEnabled(); }));
        QTest::mouseClick(go, Qt::LeftButton, {}, go->rect().center());

        // The program monitor shows it.
        auto* strip = first.window().findChild<ui::MonitorsView*>();
        ASSERT_NE(strip, nullptr);
        ui::MonitorPictureSurface& monitor = *strip->programMonitor()->picture();
        QColor monitorMiddle;
        EXPECT_TRUE(waitUntil(
            [&] {
                monitorMiddle = middleOf(monitor.grab().toImage());
                return isRed(monitorMiddle);
            },
            kDeadline))
            << "program monitor middle " << monitorMiddle.name().toStdString();

        // On two screens the operator patches the output to the second one
        // in the patch bay (Ctrl+Shift+M, the inspector's Output menu).
        const bool twoScreens = QGuiApplication::screens().size() >= 2;
        if (twoScreens) {
            first.press(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
            ui::OutputPatchBayWindowController& patchBay = first.windows.patchBay();
            ASSERT_TRUE(waitUntil([&] { return patchBay.window() && patchBay.window()->isVisible(); }, kDeadline))
                << "Ctrl+Shift+M showed no patch bay";
            // A fresh profile has no output yet: "Add Output", then its chip.
            ui::OutputStripView& strip = *patchBay.view()->strip();
            if (strip.currentLayout().chips.isEmpty()) {
                ASSERT_TRUE(strip.currentLayout().addTile.has_value());
                QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.currentLayout().addTile->center().toPoint());
                ASSERT_TRUE(waitUntil([&] { return !strip.currentLayout().chips.isEmpty(); })) << "no output added";
            }
            QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.currentLayout().chips.front().center().toPoint());
            QComboBox& outputMenu = *patchBay.view()->inspector()->outputMenu();
            ASSERT_TRUE(waitUntil([&] { return outputMenu.isVisible() && outputMenu.isEnabled(); }))
                << "the patch bay has no output selected";
            const QScreen& second = *QGuiApplication::screens()[1];
            pickWithMouse(outputMenu,
                          u"(%1x%2)"_s.arg(second.geometry().width()).arg(second.geometry().height()),
                          Qt::MatchEndsWith);
            patchBay.window()->close();
        }

        // Project Output opens the program output windows; the first shows it too.
        QAbstractButton* projectOutput = visibleNamed(first.window(), u"Project Output"_s);
        ASSERT_NE(projectOutput, nullptr);
        QTest::mouseClick(projectOutput, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !first.application.outputWindows().empty(); }, kDeadline));
        output::DisplayOutputWindow* output = first.application.outputWindows().front();
        QColor outputMiddle;
        EXPECT_TRUE(waitUntil(
            [&] {
                if (!output->isShowingFrames() || output->presentedFrames() == 0 || !output->screen())
                    return false;
                outputMiddle = middleOf(output->screen()->grabWindow(output->winId()).toImage());
                return isRed(outputMiddle);
            },
            kDeadline))
            << "output window middle " << outputMiddle.name().toStdString() << " on "
            << (output->screen() ? output->screen()->name().toStdString() : "no screen");
        if (twoScreens) {
            EXPECT_EQ(output->screen(), QGuiApplication::screens()[1]) << "the output is not on the patched screen";
        }

        // Ctrl+S: the first save asks where.
        first.press(Qt::Key_S, Qt::ControlModifier);
        QFileDialog* savePanel = waitForFileDialog();
        ASSERT_NE(savePanel, nullptr) << "Ctrl+S opened no panel";
        answerFileDialog(*savePanel, showFolder.path(), u"session.tsvq"_s);
        ASSERT_TRUE(waitUntil(
            [&] {
                project::ProjectFileManager* files = first.application.projectFiles();
                return files && files->currentProjectURL() == QUrl::fromLocalFile(showFile) && !first.hub().isDirty();
            },
            kDeadline))
            << "the show was not saved";
        ASSERT_TRUE(QFile::exists(showFile));

        // End the show and close the outputs, then quit: nothing to ask.
        first.press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !first.hub().isShowActive(); }, kDeadline)) << "Esc did not end the show";
        QTest::mouseClick(projectOutput, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !first.hub().isProjectOutputActive(); }, kDeadline));
        // The import is still undoable, which counts as unsaved: the quit
        // asks, and saves once more when told to.
        QString question;
        EXPECT_EQ(first.quitWithCtrlQ(question, u"Save"_s), 0) << "Ctrl+Q did not quit";
        EXPECT_EQ(question, u"Save changes before quitting?"_s);
        EXPECT_FALSE(first.hub().isDirty());
    }

    {
        Start second;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&second.window()));
        EXPECT_TRUE(second.hub().items().empty()) << "a start opens no show by itself";
        // Ctrl+O and the saved show.
        second.press(Qt::Key_O, Qt::ControlModifier);
        QFileDialog* openPanel = waitForFileDialog();
        ASSERT_NE(openPanel, nullptr) << "Ctrl+O opened no panel";
        answerFileDialog(*openPanel, showFolder.path(), u"session.tsvq"_s);
        ASSERT_TRUE(waitUntil([&] { return second.hub().items().size() == 2; }, kDeadline))
            << second.hub().items().size() << " cues after opening";
        QStringList names;
        for (const model::PlaylistItem& cue : second.hub().items())
            names << cue.url.fileName();
        names.sort();
        EXPECT_EQ(names, (QStringList{u"red.png"_s, u"stripes.png"_s}));
        ui::PlaylistView* playlist = second.playlist();
        ASSERT_NE(playlist, nullptr);
        EXPECT_TRUE(waitUntil([&] { return playlist->listView()->model()->rowCount() == 2; }));
        // The theme holds: in the stored profile and on the window.
        EXPECT_EQ(platform::UserDefaults(platform::UserDefaults::defaultFilePath())
                      .stringValue(QString::fromLatin1(SettingsManager::kAppThemeKey)),
                  model::toString(model::AppTheme::lightMode))
            << "not in " << platform::UserDefaults::defaultFilePath().toStdString();
        EXPECT_EQ(second.application.settings().appTheme(), model::AppTheme::lightMode);
        // The first start's welcome was answered once and for all.
        EXPECT_EQ(visibleButtonWithText(u"Get Started"_s), nullptr);
        QString question;
        EXPECT_EQ(second.quitWithCtrlQ(question), 0) << "Ctrl+Q did not quit";
        EXPECT_EQ(question, QString()) << "quitting asked";
    }
}

}  // namespace
}  // namespace tv::app
