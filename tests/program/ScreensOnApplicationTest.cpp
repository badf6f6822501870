// What the screens show, on the application's own wiring (the windows
// main() builds): menu texts that hold "&", menus in the theme's colours,
// the row a context menu acts on, a cue whose media is missing, the
// preferences window (the selected category's symbol, Esc, the NDI row, the
// rescan question), the restore-session question closed unanswered, the
// meter after a theme change and the calibration grid's switch.

#include "ApplicationWindows.h"

#include "app/KeyboardAction.h"
#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "model/PlaylistItem.h"
#include "model/ProjectData.h"
#include "model/RecentProject.h"
#include "model/SessionRecoveryData.h"
#include "output/OutputRoutingManager.h"
#include "platform/AppPaths.h"
#include "playout/PlaybackController.h"
#include "playout/PlaylistManager.h"
#include "playout/SessionRecovery.h"
#include "project/ProjectFileManager.h"
#include "project/SessionRecoveryCoding.h"
#include "project/SessionRecoveryManager.h"
#include "support/TestSupport.h"
#include "ui/common/SwitchButton.h"
#include "ui/monitors/AudioMeterBarView.h"
#include "ui/outputsettings/CardButton.h"
#include "ui/outputsettings/DirectAudioRoutingSectionView.h"
#include "ui/outputsettings/ScreenFitAndKeystoneCardView.h"
#include "ui/patchbay/OutputPatchBayViewModel.h"
#include "ui/patchbay/OutputPatchBayWindowController.h"
#include "ui/patchbay/OutputStripView.h"
#include "ui/playlist/CueRowDelegate.h"
#include "ui/playlist/PlaylistListModel.h"
#include "ui/playlist/PlaylistView.h"
#include "ui/playlist/PreviewVideoMonitorView.h"
#include "ui/preferences/AcknowledgementsPane.h"
#include "ui/preferences/PreferencesWindow.h"
#include "ui/preferences/ShortcutsPane.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

using tv::test::kApplicationStartDeadline;
using tv::test::waitUntil;

// A menu entry's text as the menu draws it: "&&" is one "&", a single "&"
// marks the mnemonic and is not drawn.
QString drawnText(const QString& text)
{
    QString drawn;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i;
        drawn += text.at(i);
    }
    return drawn;
}

QAction* entryDrawnAs(const QList<QAction*>& actions, const QString& drawn)
{
    for (QAction* action : actions) {
        if (drawnText(action->text()) == drawn)
            return action;
        if (action->menu()) {
            if (QAction* found = entryDrawnAs(action->menu()->actions(), drawn))
                return found;
        }
    }
    return nullptr;
}

// A video cue whose file is not there.
model::PlaylistItem missingVideoCue(const QString& name)
{
    return {QUrl::fromLocalFile(u"/nonexistent/"_s + name + u".mov"_s), name, model::MediaType::video};
}

PlaylistView* playlistOf(MainWindow& window) { return window.findChild<PlaylistView*>(); }

// ---- menus ----

// An "&" in a recent project's name or in an undo step's title was eaten,
// and three fixed titles showed a stray underscore.
TEST(MenusOnApplication, TextsThatHoldAnAmpersandAreDrawnAsWritten)
{
    if (!tv::test::ApplicationWindows::hasDisplay())
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    tv::test::ApplicationWindows app;
    ASSERT_TRUE(app.show({1280, 720}));
    project::ProjectFileManager* files = app.application.projectFiles();
    ASSERT_NE(files, nullptr);
    files->setRecentProjects({model::RecentProject::fromPath(u"/shows/Rock & Roll.tsvq"_s)});
    app.hub().playbackController().setPlaylistItems({missingVideoCue(u"Fish & Chips"_s), missingVideoCue(u"Salt"_s)},
                                                    u"Import A & B"_s);
    MainWindow& window = app.window();
    const QStringList drawn{u"Show Error & Diagnostic Log"_s, u"Contact Support & Feedback..."_s,
                            u"Online Documentation & Website..."_s, u"Rock & Roll"_s, u"Undo Import A & B"_s};
    for (const QString& text : drawn) {
        EXPECT_TRUE(waitUntil([&] { return entryDrawnAs(window.menuBar()->actions(), text) != nullptr; }))
            << text.toStdString();
    }
    // A cue's name among the jump targets of another row's menu.
    PlaylistView* playlist = playlistOf(window);
    ASSERT_NE(playlist, nullptr);
    ASSERT_EQ(app.hub().items().size(), 2u);
    std::unique_ptr<QMenu> menu(playlist->buildContextMenu(app.hub().items()[1], nullptr));
    EXPECT_NE(entryDrawnAs(menu->actions(), u"1. Fish & Chips"_s), nullptr);
}

// Menus opened as light popups over the dark window.
TEST(MenusOnApplication, MenusTakeTheThemesColours)
{
    if (!tv::test::ApplicationWindows::hasDisplay())
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    tv::test::ApplicationWindows app;
    ASSERT_TRUE(app.show({1280, 720}));
    const struct {
        model::AppTheme theme;
        bool dark;
    } themes[] = {{model::AppTheme::darkMode, true}, {model::AppTheme::lightMode, false}};
    for (const auto& t : themes) {
        app.application.settings().setAppTheme(t.theme);
        QMenu* file = app.window().menuBar()->actions().front()->menu();
        ASSERT_NE(file, nullptr);
        file->popup(app.window().mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
        const QImage shot = file->grab().toImage();
        // Beside the entries' texts, at the right edge of the menu.
        const QColor background = shot.pixelColor(shot.width() - 6, shot.height() / 2);
        if (t.dark)
            EXPECT_LT(background.lightness(), 90) << model::toString(t.theme).toStdString();
        else
            EXPECT_GT(background.lightness(), 170) << model::toString(t.theme).toStdString();
        file->close();
        // A context menu's symbols are drawn in the menu's text colour.
        std::unique_ptr<QMenu> menu(playlistOf(app.window())->buildContextMenu(missingVideoCue(u"Any"_s), nullptr));
        const QImage symbol = menu->actions().front()->icon().pixmap(14).toImage();
        int lightest = 0;
        int darkest = 255;
        for (int y = 0; y < symbol.height(); ++y) {
            for (int x = 0; x < symbol.width(); ++x) {
                const QColor c = symbol.pixelColor(x, y);
                if (c.alpha() > 200) {
                    lightest = std::max(lightest, c.lightness());
                    darkest = std::min(darkest, c.lightness());
                }
            }
        }
        if (t.dark)
            EXPECT_GT(lightest, 150) << "a dark symbol in a dark menu";
        else
            EXPECT_LT(darkest, 100) << "a light symbol in a light menu";
    }
    app.application.settings().setAppTheme(model::AppTheme::darkMode);
}

// ---- the cue list ----

// The menu opened on row 1 while row 2 was selected left only row 2
// marked: nothing showed which cue the menu acted on.
TEST(CueListOnApplication, TheRowAContextMenuActsOnIsRingedWhileItIsOpen)
{
    if (!tv::test::ApplicationWindows::hasDisplay())
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    tv::test::ApplicationWindows app;
    ASSERT_TRUE(app.show({1280, 720}));
    playout::PlaylistManager& hub = app.hub();
    hub.playbackController().setPlaylistItems({missingVideoCue(u"First"_s), missingVideoCue(u"Second"_s)},
                                              u"Add Cues"_s);
    const model::PlaylistItem first = hub.items()[0];
    const model::PlaylistItem second = hub.items()[1];
    hub.playbackController().selectItem(second);
    PlaylistView* playlist = playlistOf(app.window());
    ASSERT_NE(playlist, nullptr);
    QListView& list = *playlist->listView();
    ASSERT_TRUE(waitUntil([&] { return list.model()->rowCount() == 2; }));
    auto* delegate = qobject_cast<CueRowDelegate*>(list.itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const QRect row = list.visualRect(list.model()->index(0, 0));
    QContextMenuEvent click(QContextMenuEvent::Mouse, row.center(), list.viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(list.viewport(), &click);
    QPointer<QMenu> menu;
    ASSERT_TRUE(waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
    EXPECT_EQ(delegate->menuRow(), std::optional<QUuid>(first.id));
    // A blue ring along the row's top edge; the selection stays where it was.
    const QImage shown = list.viewport()->grab(row).toImage();
    const QColor ring = shown.pixelColor(shown.width() / 2, 1);
    EXPECT_TRUE(ring.blue() > 180 && ring.red() < 80) << ring.name().toStdString();
    ASSERT_TRUE(hub.selectedItem().has_value());
    EXPECT_EQ(hub.selectedItem()->id, second.id);
    menu->close();
    EXPECT_TRUE(waitUntil([&] { return !delegate->menuRow().has_value(); })) << "the ring goes with the menu";
}

// A cue whose file is missing read "Loading..." for ever, and its preview
// "NO CUE LOADED".
TEST(CueListOnApplication, ACueWhoseMediaIsMissingSaysSoInItsRowAndThePreview)
{
    if (!tv::test::ApplicationWindows::hasDisplay())
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    tv::test::ApplicationWindows app;
    ASSERT_TRUE(app.show({1280, 720}));
    playout::PlaylistManager& hub = app.hub();
    hub.playbackController().setPlaylistItems({missingVideoCue(u"Gone"_s)}, u"Add Cues"_s);
    hub.playbackController().selectItem(hub.items()[0]);
    PlaylistView* playlist = playlistOf(app.window());
    ASSERT_NE(playlist, nullptr);
    QListView& list = *playlist->listView();
    const auto rowText = [&] {
        return list.model()->rowCount() == 1 ? list.model()->index(0, 0).data(Qt::AccessibleTextRole).toString()
                                             : QString();
    };
    EXPECT_TRUE(waitUntil([&] { return rowText().contains(u"Media Missing"_s); }, kApplicationStartDeadline))
        << rowText().toStdString();
    EXPECT_FALSE(rowText().contains(u"Loading"_s));
    auto* preview = app.window().findChild<PreviewVideoMonitorView*>();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(waitUntil([&] { return preview->content() == PreviewVideoMonitorView::Content::missing; }));
}

// ---- the preferences window ----

class PreferencesWindowOnApplication : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!tv::test::ApplicationWindows::hasDisplay())
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        app = std::make_unique<tv::test::ApplicationWindows>();
        ASSERT_TRUE(app->show({1280, 720}));
        preferences = &app->window().preferences();
        preferences->present();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preferences));
    }
    void TearDown() override { app.reset(); }

    std::unique_ptr<tv::test::ApplicationWindows> app;
    PreferencesWindow* preferences = nullptr;
};

// The selected category's symbol was blue on the blue of the selection.
TEST_F(PreferencesWindowOnApplication, TheSelectedCategorysSymbolStandsOutOfTheSelection)
{
    preferences->selectCategory(PreferenceCategory::general);
    QTreeView& sidebar = *preferences->sidebar();
    const QModelIndexList picked = sidebar.selectionModel()->selectedIndexes();
    ASSERT_EQ(picked.size(), 1);
    const QRect row = sidebar.visualRect(picked.front());
    const QImage shot = sidebar.viewport()->grab(row).toImage();
    // The symbol lies at the row's start: count its white pixels there.
    int white = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < std::min(shot.width(), 40); ++x) {
            const QColor c = shot.pixelColor(x, y);
            white += c.red() > 200 && c.green() > 200 && c.blue() > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(white, 10) << "the symbol is drawn white on the selection";
}

// Esc left the window open.
TEST_F(PreferencesWindowOnApplication, EscClosesTheWindow)
{
    preferences->sidebar()->setFocus();
    QTest::keyClick(preferences->sidebar(), Qt::Key_Escape);
    EXPECT_TRUE(preferences->isHidden());
}

// Without an NDI runtime the NDI row and its notice were left out.
TEST_F(PreferencesWindowOnApplication, TheNDIRowIsListedFirstWhetherOrNotARuntimeIsInstalled)
{
    preferences->selectCategory(PreferenceCategory::acknowledgements);
    auto* pane = qobject_cast<AcknowledgementsPane*>(preferences->currentPane());
    ASSERT_NE(pane, nullptr);
    ASSERT_FALSE(pane->shownIds().isEmpty());
    EXPECT_EQ(pane->shownIds().front(), u"ndi"_s);
    pane->toggleExpanded(u"ndi"_s);
    EXPECT_FALSE(pane->noticeView(u"ndi"_s)->toPlainText().isEmpty());
}

// "Refresh Connected Displays & Audio Rigs" was cut to "... Audio Ri...":
// the button asked for the text's whole-pixel width, a fraction short.
TEST_F(PreferencesWindowOnApplication, TheRescanButtonShowsItsWholeCaption)
{
    preferences->selectCategory(PreferenceCategory::audioOutput);
    auto* section = preferences->currentPane()->findChild<DirectAudioRoutingSectionView*>();
    if (!section)
        section = qobject_cast<DirectAudioRoutingSectionView*>(preferences->currentPane());
    ASSERT_NE(section, nullptr);
    CardButton* button = section->refreshButton();
    ASSERT_TRUE(waitUntil([&] { return button->isVisible() && button->width() > 0; }));
    // The span of the cyan symbol and caption, as drawn.
    const auto drawnSpan = [](const QImage& image) {
        int left = image.width();
        int right = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.blue() > 150 && c.green() > 150 && c.red() < 130) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        return right - left;
    };
    const int shown = drawnSpan(button->grab().toImage());
    button->setFixedWidth(button->width() + 200);
    const int roomy = drawnSpan(button->grab().toImage());
    EXPECT_LE(std::abs(roomy - shown), 1) << "the caption was cut: " << shown << " of " << roomy << " pixels";
}

// The disabled "Reset All to Defaults" drew like an enabled button.
TEST_F(PreferencesWindowOnApplication, ResetAllLooksDisabledUntilAShortcutIsChanged)
{
    preferences->selectCategory(PreferenceCategory::shortcuts);
    auto* pane = qobject_cast<ShortcutsPane*>(preferences->currentPane());
    ASSERT_NE(pane, nullptr);
    QPushButton* reset = pane->resetAllButton();
    ASSERT_TRUE(waitUntil([&] { return reset->isVisible(); }));
    const auto brightestText = [](QWidget& button) {
        const QImage image = button.grab().toImage();
        int brightest = 0;
        for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
            for (int x = image.width() / 8; x < image.width() * 7 / 8; ++x)
                brightest = std::max(brightest, image.pixelColor(x, y).lightness());
        }
        return brightest;
    };
    ASSERT_FALSE(reset->isEnabled()) << "no shortcut changed";
    const int disabled = brightestText(*reset);
    QTest::mouseClick(pane->clearButton(app::KeyboardAction::takeGo), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return reset->isEnabled(); }));
    const int enabled = brightestText(*reset);
    EXPECT_GT(enabled - disabled, 60) << "disabled " << disabled << ", enabled " << enabled;
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !reset->isEnabled(); })) << "the defaults are back";
}

// The rescan asked in a nested event loop (exec()) of a box parented to
// the section: a section that went while the box was up freed the box and
// itself in use.
TEST_F(PreferencesWindowOnApplication, TheRescanAsksWithoutANestedLoopAndTheSectionMayGoMeanwhile)
{
    output::OutputRoutingManager* routing = app->application.routingManager();
    ASSERT_NE(routing, nullptr);
    routing->refreshConnectedDisplays();  // the question is asked only with outputs present
    ASSERT_FALSE(routing->canvasDisplays().isEmpty());
    const auto outputsBefore = routing->canvasDisplays();
    preferences->selectCategory(PreferenceCategory::audioOutput);
    auto* section = preferences->currentPane()->findChild<DirectAudioRoutingSectionView*>();
    if (!section)
        section = qobject_cast<DirectAudioRoutingSectionView*>(preferences->currentPane());
    ASSERT_NE(section, nullptr);
    // A nested loop would run this and close the question before the click
    // returned.
    bool closedInsideTheClick = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            closedInsideTheClick = true;
            box->reject();
        }
    });
    guard.start(std::chrono::milliseconds(500));
    QTest::mouseClick(section->refreshButton(), Qt::LeftButton);
    guard.stop();
    EXPECT_FALSE(closedInsideTheClick) << "the click waited in a loop of the question's own";
    QPointer<QMessageBox> question;
    for (QMessageBox* box : section->findChildren<QMessageBox*>())
        question = box;
    ASSERT_FALSE(question.isNull());
    EXPECT_TRUE(waitUntil([&] { return question && question->isVisible(); }));
    // The section goes while the question is up: the question goes with it
    // and the outputs stay as they were.
    preferences->selectCategory(PreferenceCategory::general);
    EXPECT_TRUE(question.isNull());
    QCoreApplication::processEvents();
    EXPECT_EQ(routing->canvasDisplays(), outputsBefore);
}

// ---- the patch bay ----

// On a 1280 x 720 screen the window opened at 1400 x 860 about the
// screen's centre: its output strip, with the Add Output tile that
// "Select an output below" points to, lay below the screen.
TEST(PatchBayOnApplication, TheWindowOpensWithinTheScreenWithItsOutputStripOnIt)
{
    if (!tv::test::ApplicationWindows::hasDisplay())
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    using Controller = OutputPatchBayWindowController;
    const struct {
        QRect area;
        QRect opened;
    } screens[] = {
        {{0, 0, 1920, 1080}, {260, 110, 1400, 860}},
        {{0, 0, 1280, 720}, {0, 0, 1280, 720}},
        {{1920, 0, 1280, 690}, {1920, 0, 1280, 690}},
        {{0, 0, 1024, 600}, {0, 0, 1040, 640}},  // never below the window's minimum
    };
    for (const auto& screen : screens)
        EXPECT_EQ(Controller::initialGeometry(screen.area), screen.opened) << screen.area.width();

    tv::test::ApplicationWindows app;
    ASSERT_TRUE(app.show({1280, 720}));
    output::OutputRoutingManager* routing = app.application.routingManager();
    ASSERT_NE(routing, nullptr);
    routing->setCanvasDisplays({});
    app.windows.patchBay().show();
    QWidget* bay = app.windows.patchBay().window();
    ASSERT_NE(bay, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bay));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(bay->size(), Controller::initialGeometry(area).size());
    auto* strip = bay->findChild<OutputStripView*>();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(waitUntil([&] { return strip->isVisible(); }));
    const QRect shown(strip->mapToGlobal(QPoint(0, 0)), strip->size());
    EXPECT_TRUE(area.contains(shown)) << "the strip lies off the screen";
    bay->close();
}

// ---- the restore-session question ----

// Closing the question otherwise than with its buttons left the offer
// pending.
TEST(RecoveryPromptOnApplication, ClosingTheQuestionUnansweredWithdrawsTheOfferAndKeepsTheSnapshot)
{
    if (!tv::test::ApplicationWindows::hasDisplay())
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    tv::test::TempFolder folders;
    const QString rootBefore = platform::AppPaths::rootOverride();
    platform::AppPaths::setRootOverride(folders.path());
    const QString snapshot =
        QDir(project::SessionRecoveryManager::defaultFolder()).filePath(QString::fromLatin1(
            project::SessionRecoveryManager::kSnapshotFileName));
    const std::function<void(QMessageBox&)> closings[] = {
        [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); },
        [](QMessageBox& box) { box.close(); },
    };
    for (const auto& close : closings) {
        // What a killed session left: its snapshot and the running mark.
        model::SessionRecoveryData data;
        data.timestamp = QDateTime::currentDateTimeUtc();
        data.projectData = model::ProjectData(1, {missingVideoCue(u"Opener"_s)}, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        const auto bytes = project::encodeSessionRecovery(data);
        ASSERT_TRUE(bytes.ok());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(snapshot).path()));
        {
            QFile file(snapshot);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(*bytes), bytes->size());
        }
        ASSERT_TRUE(platform::UserDefaults::standard()
                        .setBool(QString::fromLatin1(playout::SessionRecovery::kSessionActiveKey), true)
                        .ok());

        tv::test::ApplicationWindows app;
        ASSERT_NE(app.hub().pendingCrashRecovery(), nullptr) << "the snapshot is on offer";
        // The question is asked on the window's first turn, as it is
        // outside the harness.
        qunsetenv("TV_TEST_HARNESS");
        QMessageBox* question = nullptr;
        const bool asked = waitUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                if (box && box->isVisible() && box->text() == u"Restore Previous Session?"_s)
                    question = box;
            }
            return question != nullptr;
        });
        qputenv("TV_TEST_HARNESS", "1");
        ASSERT_TRUE(asked);
        close(*question);
        EXPECT_TRUE(waitUntil([&] { return app.hub().pendingCrashRecovery() == nullptr; }))
            << "the offer stays pending";
        EXPECT_TRUE(app.hub().items().empty()) << "nothing was restored";
        EXPECT_TRUE(QFile::exists(snapshot)) << "the snapshot is kept";
    }
    platform::AppPaths::setRootOverride(rootBefore);
}

// ---- the meter ----

// Silent, the meter kept the old theme's colours until a level moved.
TEST(MeterOnApplication, AFlatMeterIsDrawnAgainInANewTheme)
{
    if (!tv::test::ApplicationWindows::hasDisplay())
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    tv::test::ApplicationWindows app;
    ASSERT_TRUE(app.show({1280, 720}));
    auto* meter = app.window().findChild<AudioMeterBarView*>();
    ASSERT_NE(meter, nullptr);
    ASSERT_TRUE(waitUntil([&] { return meter->isVisible(); }));
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    QCoreApplication::processEvents();
    meter->installEventFilter(&counter);
    app.application.settings().setAppTheme(model::AppTheme::lightMode);
    EXPECT_TRUE(waitUntil([&] { return counter.paints > 0; }));
    meter->removeEventFilter(&counter);
    app.application.settings().setAppTheme(model::AppTheme::darkMode);
}

// ---- the calibration grid ----

// Nothing switched the grid on.
TEST(CalibrationGridOnApplication, ThePatchBaysScreenFitCardSwitchesTheGrid)
{
    if (!tv::test::ApplicationWindows::hasDisplay())
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    tv::test::ApplicationWindows app;
    ASSERT_TRUE(app.show({1280, 720}));
    app::UIStateController& state = app.application.uiState();
    state.setShowCalibrationGrid(false);
    // The card edits the output selected in the patch bay.
    output::OutputRoutingManager* routing = app.application.routingManager();
    ASSERT_NE(routing, nullptr);
    routing->refreshConnectedDisplays();
    ASSERT_FALSE(routing->canvasDisplays().isEmpty());
    app.windows.patchBay().show();
    ASSERT_NE(app.windows.patchBay().viewModel(), nullptr);
    app.windows.patchBay().viewModel()->setSelectedOutputIndex(0);
    QWidget* bay = app.windows.patchBay().window();
    ASSERT_NE(bay, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bay));
    auto* card = bay->findChild<ScreenFitAndKeystoneCardView*>();
    ASSERT_NE(card, nullptr);
    SwitchButton* grid = card->calibrationGridSwitch();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(waitUntil([&] { return grid->isVisible(); }));
    QTest::mouseClick(grid, Qt::LeftButton);
    EXPECT_TRUE(state.showCalibrationGrid());
    QTest::mouseClick(grid, Qt::LeftButton);
    EXPECT_FALSE(state.showCalibrationGrid());
    state.setShowCalibrationGrid(true);
    EXPECT_TRUE(waitUntil([&] { return grid->isChecked(); })) << "the switch follows the state";
    state.setShowCalibrationGrid(false);
}

}  // namespace
}  // namespace tv::ui
