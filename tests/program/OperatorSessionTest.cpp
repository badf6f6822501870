// The operator session, end to end on the windows main() builds
// (program::MainWindowAssembly on the composition root), driven by keys, clicks
// and the application's own file dialogs: a fresh profile; the welcome sheet
// is dismissed; the light theme is chosen in the preferences; two stills are
// imported; the red one goes on air with GO; on two screens output 1 is
// patched to the second in the patch bay and its keystone corner dragged;
// the program monitor and the program output window show the red, warped.
// In the stage compositor a new composition gets a track and the red still
// dropped on the timeline's bottom zone; its clip is dragged 2 s right,
// undone and redone, and shows on the canvas; in the clip inspector X is
// typed, "Top-R" pressed and the opacity halved; GO puts the composition on
// air, half-strength red in the output's top right, and undo takes the
// corner back on air too; a clip from the Files tab, SMPTE bars from the
// Generators tab and a "+ Cue" marker are added. The show is saved, ended
// and the application quits through Ctrl+Q; a second start opens the saved
// show with Ctrl+O: the cues, the composition's layers and marker, the
// patch and the corner are back and the theme held.
//
// The harness sign is taken away: the real defaults, key bindings and
// project panels are what an operator has. The profile is this test's own
// temporary folder. Run on two screens (scripts/with-two-screens.sh; its own
// CTest entry); one screen works too.

#include "app/Application.h"
#include "app/SettingsManager.h"
#include "compositor/StageCompositorViewModel.h"
#include "model/AppTheme.h"
#include "model/GeneratorPatternType.h"
#include "platform/UserDefaults.h"
#include "model/PlaylistItem.h"
#include "output/DisplayOutputWindow.h"
#include "output/OutputRoutingManager.h"
#include "playout/PlaylistManager.h"
#include "program/MainWindowAssembly.h"
#include "project/ProjectFileManager.h"
#include "support/TestSupport.h"
#include "ui/common/DoubleSlider.h"
#include "ui/common/ScrubbableNumberField.h"
#include "ui/common/SwitchButton.h"
#include "ui/compositor/browser/CompositorLocalFilesBrowserView.h"
#include "ui/compositor/browser/SourceItemRow.h"
#include "ui/compositor/canvas/CompositorCanvasView.h"
#include "ui/compositor/inspector/ClipPropertiesView.h"
#include "ui/compositor/inspector/CompositorInspectorPane.h"
#include "ui/compositor/timeline/CompositorTimelineView.h"
#include "ui/compositor/timeline/TimelineRules.h"
#include "ui/compositor/timeline/TimelineTrackArea.h"
#include "ui/monitors/MonitorPictureSurface.h"
#include "ui/monitors/MonitorsView.h"
#include "ui/monitors/ProjectOutputVideoView.h"
#include "ui/outputsettings/ScreenFitAndKeystoneCardView.h"
#include "ui/patchbay/KeystoneGeometry.h"
#include "ui/patchbay/OutputCanvasPreview.h"
#include "ui/patchbay/OutputInspectorView.h"
#include "ui/patchbay/OutputPatchBayView.h"
#include "ui/patchbay/OutputPatchBayWindowController.h"
#include "ui/patchbay/OutputStripView.h"
#include "ui/playlist/PlaylistView.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellPresenterWidgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QPushButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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

bool isBlack(const QColor& c) { return c.red() < 40 && c.green() < 40 && c.blue() < 40; }
// The red still at half strength over black.
bool isHalfRed(const QColor& c) { return c.red() > 95 && c.red() < 165 && c.green() < 40 && c.blue() < 40; }
bool isCyan(const QColor& c) { return c.red() < 120 && c.green() > 150 && c.blue() > 180; }

QColor colourAt(const QImage& image, QPointF at)
{
    const QPoint p = at.toPoint();
    return image.valid(p) ? image.pixelColor(p) : QColor();
}

// What the output window shows now, as its screen has it; none before its
// first frame.
QImage shownBy(output::DisplayOutputWindow& window)
{
    if (!window.isShowingFrames() || window.presentedFrames() == 0 || !window.screen())
        return {};
    return window.screen()->grabWindow(window.winId()).toImage();
}

// Where a point of the canvas (fractions) lands in an output window of
// `size`: through the first output's keystone while it is on.
QPointF onOutput(const output::OutputRoutingManager& routing, QPointF canvasFraction, QSizeF size)
{
    const QPointF point(canvasFraction.x() * size.width(), canvasFraction.y() * size.height());
    if (!routing.isKeystoneEnabled())
        return point;
    ui::KeystoneQuadPoints corners;
    for (std::size_t i = 0; i < corners.size(); ++i)
        corners[i] = routing.keystoneCorner(0, static_cast<output::OutputRoutingManager::WarpCorner>(i));
    return ui::keystoneTransform(corners, size).map(point);
}

// A file dragged from the file manager, entered, moved and dropped at `at`.
void dropFile(QWidget& target, QPointF at, const QString& path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&target, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&target, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&target, &drop);
}

// Press, a few moves and release with the left button, as a hand drags.
void dragWithMouse(QWidget& target, QPoint from, QPoint to)
{
    QTest::mousePress(&target, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(&target, from + (to - from) * i / 4);
    QTest::mouseRelease(&target, Qt::LeftButton, {}, to);
}

// Clicks the entry `text` of the menu a click is about to pop up (a
// button's menu runs its own event loop inside the click).
void clickMenuEntryOnceShown(QObject& context, const QString& text)
{
    auto* poll = new QTimer(&context);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, text] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                poll->stop();
                poll->deleteLater();
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
    });
    poll->start();
}

template <typename T>
T* visibleChild(QWidget& root)
{
    for (T* widget : root.findChildren<T*>()) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

const model::Layer* findLayer(const model::CompositionTimeline& timeline, const QUuid& id)
{
    for (const model::CompositionTrack& track : timeline.tracks) {
        for (const model::Layer& layer : track.layers) {
            if (layer.id == id)
                return &layer;
        }
    }
    return nullptr;
}

QPointF frameCentre(const model::Layer& layer) { return {layer.x + layer.width / 2, layer.y + layer.height / 2}; }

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

    // Ctrl+Z or Ctrl+Shift+Z, once the Edit menu offers the step: its
    // entries take their keys only while enabled, and follow the history
    // on the turn after a change.
    void undo() { pressEditEntry(QKeySequence(Qt::CTRL | Qt::Key_Z)); }
    void redo() { pressEditEntry(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)); }
    void pressEditEntry(const QKeySequence& keys)
    {
        QAction* entry = nullptr;
        for (QAction* action : window().findChildren<QAction*>()) {
            if (action->shortcut() == keys)
                entry = action;
        }
        ASSERT_NE(entry, nullptr) << "no Edit menu entry for " << keys.toString().toStdString();
        ASSERT_TRUE(waitUntil([&] { return entry->isEnabled(); })) << entry->text().toStdString() << " stays disabled";
        press(Qt::Key(keys[0].key()), keys[0].keyboardModifiers());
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

    Application application{ui::makeShellPresenters()};
    program::MainWindowAssembly windows;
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
    // The operator's Videos folder holds a clip; the compositor's Files tab opens there.
    tv::test::TempFolder videos;
    ASSERT_TRUE(QFile::copy(tv::test::fixtureFolder() + u"/player/video_full.mp4"_s, videos.filePath(u"clip.mp4"_s)));
    {
        QFile userDirs(profile.filePath(u"XDG_CONFIG_HOME/user-dirs.dirs"_s));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(userDirs).path()));
        ASSERT_TRUE(userDirs.open(QIODevice::WriteOnly));
        userDirs.write(u"XDG_VIDEOS_DIR=\"%1\"\n"_s.arg(videos.path()).toUtf8());
    }

    // What the first start leaves behind for the second.
    std::optional<quint32> patchedDisplay;
    QPointF draggedCorner;
    QUuid compositionCue;
    QUuid droppedClip;
    model::Layer placedClip;
    model::CompositionTimeline composed;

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
        output::OutputRoutingManager& routing = *first.application.routingManager();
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
            ASSERT_TRUE(routing.canvasDisplays()[0].boundPhysicalDisplayID) << "the output is not patched";
            patchedDisplay = routing.canvasDisplays()[0].boundPhysicalDisplayID;

            // Keystone on, and the top-left corner dragged a quarter in on
            // the live preview.
            if (!routing.isKeystoneEnabled())
                QTest::mouseClick(patchBay.view()->fitCard()->keystoneSwitch(), Qt::LeftButton);
            ASSERT_TRUE(routing.isKeystoneEnabled()) << "the keystone switch did not turn on";
            ui::OutputCanvasPreview& preview = *patchBay.view()->preview();
            const QRectF tile = preview.tileRect();
            dragWithMouse(preview, preview.handleCentre(ui::OutputCanvasPreview::Corner::topLeft).toPoint(),
                          (tile.topLeft() + QPointF(tile.width() * 0.25, tile.height() * 0.25)).toPoint());
            ASSERT_TRUE(waitUntil([&] {
                const QPointF corner = routing.keystoneCorner(0, ui::OutputCanvasPreview::Corner::topLeft);
                return std::abs(corner.x() - 0.25) <= 1.0 / tile.width() &&
                       std::abs(corner.y() - 0.25) <= 1.0 / tile.height();
            })) << "the corner did not follow the handle";
            draggedCorner = routing.keystoneCorner(0, ui::OutputCanvasPreview::Corner::topLeft);
            patchBay.window()->close();
        }

        // Project Output opens the program output windows; the first shows it too.
        QAbstractButton* projectOutput = visibleNamed(first.window(), u"Project Output"_s);
        ASSERT_NE(projectOutput, nullptr);
        QTest::mouseClick(projectOutput, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !first.application.outputWindows().empty(); }, kDeadline));
        output::DisplayOutputWindow* output = first.application.outputWindows().front();
        // The warp shows: the middle is red, the corner pulled in leaves black.
        QColor outputMiddle;
        QColor outputCorner;
        EXPECT_TRUE(waitUntil(
            [&] {
                const QImage shown = shownBy(*output);
                if (shown.isNull())
                    return false;
                outputMiddle = middleOf(shown);
                outputCorner = shown.pixelColor(shown.width() / 20, shown.height() / 20);
                return isRed(outputMiddle) && (!twoScreens || isBlack(outputCorner));
            },
            kDeadline))
            << "output window middle " << outputMiddle.name().toStdString() << ", near the top-left corner "
            << outputCorner.name().toStdString() << " on "
            << (output->screen() ? output->screen()->name().toStdString() : "no screen");
        if (twoScreens) {
            EXPECT_EQ(output->screen(), QGuiApplication::screens()[1]) << "the output is not on the patched screen";
        }

        // ---- The stage compositor ----
        // "Add Composition" in the Add Group menu makes a composition cue
        // and opens it in the compositor.
        compositor::StageCompositorViewModel& compositor = *first.application.stageCompositor();
        QAbstractButton* addGroup = visibleNamed(first.window(), u"Add Group"_s);
        ASSERT_NE(addGroup, nullptr);
        clickMenuEntryOnceShown(first.window(), u"Add Composition"_s);
        QTest::mouseClick(addGroup, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return first.hub().isCompositorMode() && compositor.editingItemID(); }, kDeadline))
            << "Add Composition did not open the compositor";
        compositionCue = *compositor.editingItemID();
        auto* timelineView = visibleChild<ui::timeline::CompositorTimelineView>(first.window());
        ASSERT_NE(timelineView, nullptr) << "no timeline in compositor mode";

        // No tracks yet: the empty state's "Add Track", then a file from the
        // file manager dropped on the bottom zone makes a second track.
        QAbstractButton* addTrack = nullptr;
        for (QAbstractButton* button : timelineView->emptyState()->findChildren<QAbstractButton*>()) {
            if (button->text() == u"Add Track"_s)
                addTrack = button;
        }
        ASSERT_NE(addTrack, nullptr);
        ASSERT_TRUE(waitUntil([&] { return addTrack->isVisible(); })) << "no empty state";
        QTest::mouseClick(addTrack, Qt::LeftButton);
        ui::timeline::TimelineTrackArea& area = *timelineView->trackArea();
        ASSERT_TRUE(waitUntil([&] { return compositor.timeline().tracks.size() == 1 && area.isVisible(); }));
        area.refreshNow();
        const QRectF zone = area.bottomZoneRect();
        ASSERT_TRUE(area.viewport()->rect().contains(zone.center().toPoint())) << "the bottom zone is out of view";
        dropFile(*area.viewport(), QPointF(ui::timeline::kHeaderColumnWidth + 2, zone.center().y()),
                 showFolder.filePath(u"red.png"_s));
        ASSERT_TRUE(waitUntil([&] { return compositor.timeline().allLayers().size() == 1; }, kDeadline))
            << "the drop added no clip";
        ASSERT_EQ(compositor.timeline().tracks.size(), 2U) << "the bottom zone made no track";
        ASSERT_EQ(compositor.timeline().tracks[1].layers.size(), 1U);
        droppedClip = compositor.timeline().tracks[1].layers[0].id;
        const auto clip = [&] { return findLayer(compositor.timeline(), droppedClip); };
        const double droppedAt = clip()->timelineIn;

        // Its bar dragged 2 s to the right; Ctrl+Z puts it back, Ctrl+Shift+Z
        // moves it again.
        area.refreshNow();
        const double pixelsPerSecond = compositor.pixelsPerSecond();
        const QPoint grip = area.viewportPoint(area.clipBarRect(droppedClip).center()).toPoint();
        ASSERT_EQ(area.clipPartAt(grip), ui::timeline::ClipPart::body);
        dragWithMouse(*area.viewport(), grip, grip + QPoint(qRound(2 * pixelsPerSecond), 0));
        ASSERT_TRUE(waitUntil([&] { return std::abs(clip()->timelineIn - (droppedAt + 2)) <= 1 / pixelsPerSecond; }))
            << "the clip starts at " << clip()->timelineIn;
        const double movedTo = clip()->timelineIn;
        first.undo();
        EXPECT_TRUE(waitUntil([&] { return clip()->timelineIn == droppedAt; }))
            << "undo left it at " << clip()->timelineIn;
        first.redo();
        ASSERT_TRUE(waitUntil([&] { return clip()->timelineIn == movedTo; }))
            << "redo left it at " << clip()->timelineIn;

        // A click on the ruler 1 s into the clip: the canvas shows its frame,
        // the red picture inside a cyan outline (it is selected).
        area.refreshNow();
        const double inside = movedTo + 1;
        const QPointF onRuler(inside * pixelsPerSecond, ui::timeline::kRulerHeight / 2);
        QTest::mouseClick(area.viewport(), Qt::LeftButton, {}, area.viewportPoint(onRuler).toPoint());
        ASSERT_TRUE(waitUntil([&] {
            return compositor.scrubTime() > movedTo && compositor.scrubTime() < clip()->timelineOut;
        })) << "the playhead is at " << compositor.scrubTime();
        auto* canvas = visibleChild<ui::CompositorCanvasView>(first.window());
        ASSERT_NE(canvas, nullptr) << "no stage canvas in compositor mode";
        QColor frameMiddle;
        bool outlined = false;
        EXPECT_TRUE(waitUntil(
            [&] {
                const QImage image = canvas->grab().toImage();
                const model::Layer& layer = *clip();
                frameMiddle = colourAt(image, canvas->viewPoint(frameCentre(layer)));
                const QPointF left = canvas->viewPoint(QPointF(layer.x, layer.y + layer.height / 2));
                outlined = false;
                for (int dx = -3; dx <= 3; ++dx)
                    outlined = outlined || isCyan(colourAt(image, left + QPointF(dx, 0)));
                return isRed(frameMiddle) && outlined;
            },
            kDeadline))
            << "canvas frame middle " << frameMiddle.name().toStdString() << (outlined ? "" : ", no outline");

        // The clip inspector: the bar clicked, X typed, "Top-R" pressed and
        // the opacity set to 50%.
        QTest::mouseClick(area.viewport(), Qt::LeftButton, {},
                          area.viewportPoint(area.clipBarRect(droppedClip).center()).toPoint());
        ASSERT_TRUE(waitUntil([&] { return compositor.selectedLayerID() == droppedClip; }))
            << "the click selected nothing";
        ui::ClipPropertiesView* inspector = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            if (auto* pane = visibleChild<ui::CompositorInspectorPane>(first.window());
                pane && pane->shownTab() != ui::CompositorInspectorTab::clip)
                QTest::mouseClick(pane->tabButton(ui::CompositorInspectorTab::clip), Qt::LeftButton);
            return (inspector = visibleChild<ui::ClipPropertiesView>(first.window())) != nullptr;
        })) << "no clip inspector";
        using Section = ui::ClipPropertiesView::Section;
        for (const Section section : {Section::transform, Section::fx}) {
            ASSERT_TRUE(inspector->isSectionShown(section));
            if (!inspector->sectionContent(section)->isVisible())
                QTest::mouseClick(inspector->sectionHeader(section), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return inspector->sectionContent(section)->isVisible(); }))
                << "a section of the inspector did not open";
        }
        QLineEdit& xText = *inspector->transformField(model::KeyframeProperty::positionX)->editor();
        first.window().activateWindow();
        QTest::mouseClick(&xText, Qt::LeftButton);
        QTest::keyClick(&xText, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&xText, u"100"_s);
        QTest::keyClick(&xText, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return std::abs(clip()->x * compositor.canvasWidth() - 100) < 0.5; }))
            << "X is " << clip()->x * compositor.canvasWidth() << " px";
        const model::Layer typed = *clip();
        QToolButton* topRight = inspector->sizingButton(u"Top-R"_s);
        ASSERT_NE(topRight, nullptr) << "no Top-R preset";
        QTest::mouseClick(topRight, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return clip()->x > 0.5 && clip()->y + clip()->height < 0.5; }))
            << "Top-R left the clip at " << clip()->x << ", " << clip()->y;
        // The knob (the first point that stands for its value) dragged to
        // the point that stands for 50%.
        ui::DoubleSlider& opacity = *inspector->opacitySlider();
        int knob = -1;
        int half = 0;
        for (int x = 0; x < opacity.width(); ++x) {
            if (knob < 0 && opacity.valueAtPosition(x) >= opacity.doubleValue())
                knob = x;
            if (std::abs(opacity.valueAtPosition(x) - 0.5) < std::abs(opacity.valueAtPosition(half) - 0.5))
                half = x;
        }
        ASSERT_GE(knob, 0);
        const int middle = opacity.height() / 2;
        QTest::mousePress(&opacity, Qt::LeftButton, {}, QPoint(knob, middle));
        QTest::mouseMove(&opacity, QPoint(half, middle));
        QTest::mouseRelease(&opacity, Qt::LeftButton, {}, QPoint(half, middle));
        ASSERT_TRUE(waitUntil([&] { return std::abs(clip()->opacity - 0.5) < 0.02; }))
            << "the opacity is " << clip()->opacity;
        placedClip = *clip();

        // Back to the playlist: the composition's row, then GO. The output
        // shows the clip top right at half strength, black around it.
        QAbstractButton* exitCompositor = first.window().findChild<QAbstractButton*>(u"exitCompositor"_s);
        ASSERT_NE(exitCompositor, nullptr);
        QTest::mouseClick(exitCompositor, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !first.hub().isCompositorMode() && rows.isVisible(); }));
        int compositionRow = -1;
        for (std::size_t row = 0; row < first.hub().items().size(); ++row) {
            if (first.hub().items()[row].id == compositionCue)
                compositionRow = int(row);
        }
        ASSERT_GE(compositionRow, 0) << "the composition is no cue";
        const QModelIndex compositionIndex = rows.model()->index(compositionRow, 0);
        rows.scrollTo(compositionIndex);
        QTest::mouseClick(rows.viewport(), Qt::LeftButton, {}, rows.visualRect(compositionIndex).center());
        ASSERT_TRUE(waitUntil([&] {
            const auto& selected = first.hub().selectedItem();
            return selected && selected->id == compositionCue;
        })) << "the click did not select the composition";
        // L loops the cue: it stays on air while the clip is undone and redone.
        first.press(Qt::Key_L);
        ASSERT_TRUE(waitUntil([&] { return first.hub().selectedItem() && first.hub().selectedItem()->isLooping; }))
            << "L did not loop the composition";
        ASSERT_TRUE(waitUntil([&] { return go->isVisible() && go->isEnabled(); }));
        QTest::mouseClick(go, Qt::LeftButton, {}, go->rect().center());
        ASSERT_TRUE(waitUntil([&] {
            const auto onAir = first.hub().activeProgramItem();
            return onAir && onAir->id == compositionCue;
        }, kDeadline)) << "GO did not fire the composition";
        const auto outputShows = [&](QPointF canvasPoint, const std::function<bool(const QColor&)>& looks,
                                     QColor& seen) {
            const QImage shown = shownBy(*output);
            if (shown.isNull())
                return false;
            seen = colourAt(shown, onOutput(routing, canvasPoint, shown.size()));
            return looks(seen);
        };
        QColor atClip;
        QColor atMiddle;
        EXPECT_TRUE(waitUntil(
            [&] {
                return outputShows(frameCentre(placedClip), isHalfRed, atClip) &&
                       outputShows(QPointF(0.5, 0.5), isBlack, atMiddle);
            },
            kDeadline))
            << "output at the clip " << atClip.name().toStdString() << ", in the middle "
            << atMiddle.name().toStdString();

        // Ctrl+Shift+E opens the compositor again; Ctrl+Z twice takes back
        // the opacity, then the corner: the clip is where X put it, on air
        // too. Ctrl+Shift+Z twice brings both back.
        first.press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(waitUntil([&] { return first.hub().isCompositorMode(); }));
        ASSERT_EQ(compositor.editingItemID(), compositionCue);
        first.undo();
        EXPECT_TRUE(waitUntil([&] { return clip()->opacity == typed.opacity; })) << "opacity " << clip()->opacity;
        first.undo();
        EXPECT_TRUE(waitUntil([&] { return clip()->x == typed.x && clip()->y == typed.y; }))
            << "the clip is at " << clip()->x << ", " << clip()->y << " instead of " << typed.x << ", " << typed.y;
        EXPECT_TRUE(waitUntil(
            [&] {
                return outputShows(frameCentre(typed), isRed, atClip) &&
                       outputShows(frameCentre(placedClip), isBlack, atMiddle);
            },
            kDeadline))
            << "output where X put the clip " << atClip.name().toStdString() << ", at the corner "
            << atMiddle.name().toStdString();
        first.redo();
        first.redo();
        ASSERT_TRUE(waitUntil([&] { return *clip() == placedClip; }))
            << "redo did not bring the corner and opacity back";

        // The Files tab (the Videos folder): a double-click adds the clip at
        // the playhead; the Generators tab's add button adds SMPTE bars;
        // "+ Cue" marks the playhead.
        auto* files = visibleChild<ui::CompositorLocalFilesBrowserView>(first.window());
        ASSERT_NE(files, nullptr) << "no Files tab in compositor mode";
        QListView& fileRows = *files->list();
        int clipRow = -1;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (int row = 0; row < fileRows.model()->rowCount(); ++row) {
                    if (fileRows.model()->index(row, 0).data().toString().startsWith(u"clip"_s))
                        clipRow = row;
                }
                return clipRow >= 0;
            },
            kDeadline))
            << "the Files tab does not list the Videos folder's clip; it shows "
            << files->browser().currentDirectoryURL().toString().toStdString();
        const QModelIndex clipIndex = fileRows.model()->index(clipRow, 0);
        fileRows.scrollTo(clipIndex);
        const qsizetype layersBefore = compositor.timeline().allLayers().size();
        // The first click of the two presses the row; the list takes the
        // double click for the row it pressed.
        const QPoint onClip = fileRows.visualRect(clipIndex).center();
        QTest::mouseClick(fileRows.viewport(), Qt::LeftButton, {}, onClip);
        QTest::mouseDClick(fileRows.viewport(), Qt::LeftButton, {}, onClip);
        ASSERT_TRUE(waitUntil([&] { return qsizetype(compositor.timeline().allLayers().size()) == layersBefore + 1; },
                              kDeadline))
            << "the double-click added no layer";
        QAbstractButton* generatorsTab = first.window().findChild<QAbstractButton*>(u"tab:Generators"_s);
        ASSERT_NE(generatorsTab, nullptr);
        QTest::mouseClick(generatorsTab, Qt::LeftButton);
        ui::SourceItemRow* bars = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (ui::SourceItemRow* row : first.window().findChildren<ui::SourceItemRow*>()) {
                if (row->isVisible() && row->key() == model::toString(model::GeneratorPatternType::colorBarsSMPTE))
                    bars = row;
            }
            return bars != nullptr;
        })) << "no SMPTE bars in the Generators tab";
        if (auto* scroll = qobject_cast<QScrollArea*>(bars->parentWidget()->parentWidget()->parentWidget()))
            scroll->ensureWidgetVisible(bars);
        // The add button shows under the pointer.
        QWindow& mainWindow = *first.window().windowHandle();
        QTest::mouseMove(&mainWindow, bars->mapTo(&first.window(), bars->rect().center()));
        auto* addBars = bars->findChild<QAbstractButton*>(u"addButton"_s);
        ASSERT_NE(addBars, nullptr);
        ASSERT_TRUE(waitUntil([&] { return addBars->isVisible(); })) << "hovering shows no add button";
        QTest::mouseClick(addBars, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return qsizetype(compositor.timeline().allLayers().size()) == layersBefore + 2; }))
            << "the add button added no layer";
        QAbstractButton* addMarker = first.window().findChild<QAbstractButton*>(u"addMarker"_s);
        ASSERT_NE(addMarker, nullptr);
        ASSERT_EQ(addMarker->text(), u"+ Cue"_s);
        QTest::mouseClick(addMarker, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return compositor.timeline().markers.size() == 1; })) << "+ Cue added no marker";
        composed = compositor.timeline();
        QTest::mouseClick(exitCompositor, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !first.hub().isCompositorMode(); }));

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
        ASSERT_TRUE(waitUntil([&] { return second.hub().items().size() == 3; }, kDeadline))
            << second.hub().items().size() << " cues after opening";
        QStringList names;
        std::optional<model::PlaylistItem> composition;
        for (const model::PlaylistItem& cue : second.hub().items()) {
            if (cue.id == compositionCue)
                composition = cue;
            else
                names << cue.url.fileName();
        }
        names.sort();
        EXPECT_EQ(names, (QStringList{u"red.png"_s, u"stripes.png"_s}));
        ui::PlaylistView* playlist = second.playlist();
        ASSERT_NE(playlist, nullptr);
        EXPECT_TRUE(waitUntil([&] { return playlist->listView()->model()->rowCount() == 3; }));

        // The composition is back: the dropped clip where it was moved, in
        // its corner at half strength, the Files clip, the bars and the marker.
        ASSERT_TRUE(composition && composition->compositionTimeline) << "the composition cue is gone";
        const model::CompositionTimeline& reopened = *composition->compositionTimeline;
        const model::Layer* clip = findLayer(reopened, droppedClip);
        ASSERT_NE(clip, nullptr) << "the dropped clip is gone";
        EXPECT_DOUBLE_EQ(clip->timelineIn, placedClip.timelineIn);
        EXPECT_DOUBLE_EQ(clip->x, placedClip.x);
        EXPECT_DOUBLE_EQ(clip->y, placedClip.y);
        EXPECT_DOUBLE_EQ(clip->width, placedClip.width);
        EXPECT_DOUBLE_EQ(clip->opacity, placedClip.opacity);
        EXPECT_EQ(reopened.allLayers().size(), composed.allLayers().size());
        EXPECT_EQ(reopened.tracks.size(), composed.tracks.size());
        for (const model::Layer& layer : composed.allLayers()) {
            const model::Layer* back = findLayer(reopened, layer.id);
            EXPECT_TRUE(back && back->source.url == layer.source.url &&
                        back->source.mediaType == layer.source.mediaType &&
                        std::abs(back->timelineIn - layer.timelineIn) < 1e-9)
                << "the layer of " << layer.source.url.toString().toStdString() << " did not come back";
        }
        ASSERT_EQ(reopened.markers.size(), 1U) << "the marker is gone";
        EXPECT_DOUBLE_EQ(reopened.markers[0].time, composed.markers[0].time);
        // The patch and the dragged corner hold.
        if (patchedDisplay) {
            const output::OutputRoutingManager& routing = *second.application.routingManager();
            ASSERT_FALSE(routing.canvasDisplays().isEmpty());
            EXPECT_EQ(routing.canvasDisplays()[0].boundPhysicalDisplayID, patchedDisplay);
            EXPECT_TRUE(routing.isKeystoneEnabled());
            const QPointF corner = routing.keystoneCorner(0, ui::OutputCanvasPreview::Corner::topLeft);
            EXPECT_DOUBLE_EQ(corner.x(), draggedCorner.x());
            EXPECT_DOUBLE_EQ(corner.y(), draggedCorner.y());
        }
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
