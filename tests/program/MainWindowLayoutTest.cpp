// The main window's layout as the operator meets it, on the windows main()
// builds, at the smallest window the program allows and on a full HD
// screen: with the log drawer open the monitors keep GO whole and the
// transport row, a cue row and a log row stay in view; the divider cannot
// be dragged over GO; the window opens within the screen; the cue
// inspector shows its format whole; the log drawer shows every category
// tag whole; the welcome sheet shows every text whole on a 1280 x 720
// screen; the preview shows a cue loaded while the Stage Compositor was up.
// The suite runs on two screens of its own, 1920 x 1080 and 1280 x 720.

#include "program/RunningApplication.h"

#include "diagnostics/ErrorManager.h"
#include "diagnostics/KnownErrorCategory.h"
#include "media/MediaEnginePlayer.h"
#include "ui/inspector/InspectorCueHeaderSection.h"
#include "ui/monitors/GlobalControlsView.h"
#include "ui/monitors/PreviewPictureSurface.h"
#include "ui/monitors/TakeButton.h"
#include "ui/monitors/TransitionCenterColumnView.h"
#include "ui/playlist/PlaylistView.h"
#include "ui/shell/CustomDivider.h"
#include "ui/shell/ErrorLogDrawerView.h"
#include "ui/shell/ErrorLogRowView.h"
#include "ui/shell/WelcomeOnboardingView.h"

#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

using tv::test::waitUntil;

QRect inWindow(const QWidget& widget)
{
    return {widget.mapTo(widget.window(), QPoint(0, 0)), widget.size()};
}

// The part of `widget` its ancestors leave in view, in window coordinates.
QRect shownInWindow(const QWidget& widget)
{
    QRect shown = inWindow(widget);
    for (const QWidget* up = widget.parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        shown &= inWindow(*up);
    return shown;
}

// Whether `label` has the room its text needs: the lines of a wrapped text
// at its width, the whole of a single line.
bool holdsItsText(const QLabel& label)
{
    if (label.wordWrap())
        return label.height() >= label.heightForWidth(label.width());
    const QSize needed = label.sizeHint();
    return label.width() >= needed.width() && label.height() >= needed.height();
}

}  // namespace
}  // namespace tv::ui

// Readable rectangles in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* out)
{
    *out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
QT_END_NAMESPACE

namespace tv::ui {
namespace {

std::string at(QSize size) { return " at " + std::to_string(size.width()) + "x" + std::to_string(size.height()); }

class MainWindowLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        diagnostics::ErrorManager::shared().setLogDrawerOpen(false);
        app.emplace();
    }

    void TearDown() override { diagnostics::ErrorManager::shared().setLogDrawerOpen(false); }

    // Shows the window at `size` on the first screen that holds it whole
    // and lets its panels settle there.
    void show(QSize size)
    {
        onScreen(screenFor(size));
        window().resize(size);
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        ASSERT_TRUE(waitUntil([&] { return window().size() == size; })) << "the screen takes the window whole";
        QCoreApplication::processEvents();
    }

    // Adds cues for `paths` and selects the first, as a click on its row does.
    void addAndSelect(const QStringList& paths)
    {
        app->addCues(paths);
        app->hub().setSelectedItem(app->hub().items().front());
        QCoreApplication::processEvents();
    }

    MainWindow& window() { return app->window(); }

    static QScreen* screenFor(QSize size)
    {
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen->availableSize().width() >= size.width() && screen->availableSize().height() >= size.height())
                return screen;
        }
        return QGuiApplication::primaryScreen();
    }

    // Moves the window to `screen`, hidden while it changes screens.
    void onScreen(QScreen* screen)
    {
        if (window().screen() == screen)
            return;
        window().hide();
        window().setScreen(screen);
    }

    std::optional<tv::test::RunningApplication> app;
};

// At 1280 x 720 the open drawer squeezed the monitors to 109 pixels: GO
// lay half below them, the transition buttons over each other.
TEST_F(MainWindowLayout, TheOpenDrawerLeavesGoTheMonitorsTheTransportACueAndALogRowInView)
{
    addAndSelect({tv::test::fixtureFolder() + u"/on_air/red_10s.mp4"_s});
    diagnostics::ErrorManager& errors = diagnostics::ErrorManager::shared();
    errors.log(diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::general, u"Slow disk"_s,
               u"Reads lag."_s);
    errors.dismissActiveBanner();
    errors.setLogDrawerOpen(true);

    for (const QSize size : {QSize(1100, 720), QSize(1280, 720), QSize(1280, 800), QSize(1920, 1080)}) {
        ASSERT_NO_FATAL_FAILURE(show(size));
        MainWindow& main = window();
        ErrorLogDrawerView& drawerView = *main.logDrawer();
        ASSERT_TRUE(drawerView.isVisible());
        const QRect drawer = inWindow(drawerView);
        EXPECT_EQ(drawer.bottom(), main.rect().bottom()) << "the drawer lies along the bottom edge" << at(size);
        EXPECT_GE(drawer.height(), ErrorLogDrawerView::kMinimumHeight) << at(size);
        EXPECT_LE(drawer.height(), ErrorLogDrawerView::kHeight) << at(size);
        if (size.height() >= 1080) {
            EXPECT_EQ(drawer.height(), ErrorLogDrawerView::kHeight) << "room enough for the whole strip" << at(size);
        }

        // The monitors at least as high as they need, with GO whole in them.
        QWidget& monitors = *main.slotPanel(MainWindow::Slot::monitors);
        const QRect monitorsRect = inWindow(monitors);
        EXPECT_GE(monitorsRect.height(), monitors.minimumSizeHint().height()) << at(size);
        auto* column = main.findChild<TransitionCenterColumnView*>();
        ASSERT_NE(column, nullptr);
        EXPECT_GE(column->height(), column->minimumSizeHint().height()) << "the transition column is squeezed" << at(size);
        auto* go = main.findChild<TakeButton*>();
        ASSERT_NE(go, nullptr);
        ASSERT_TRUE(waitUntil([&] { return go->isTakeEnabled(); })) << "GO stays disabled";
        const QRect goRect = inWindow(*go);
        EXPECT_TRUE(monitorsRect.contains(goRect)) << "GO lies outside the monitors" << at(size);
        EXPECT_EQ(shownInWindow(*go), goRect) << "GO is cut" << at(size);
        EXPECT_FALSE(goRect.intersects(drawer)) << at(size);
        const QPoint goCentre = go->mapTo(&main, go->circleRect().center().toPoint());
        QWidget* hit = main.childAt(goCentre);
        EXPECT_TRUE(hit == go || go->isAncestorOf(hit)) << "a click on GO's circle reaches GO" << at(size);

        // The transport row whole, above the drawer.
        auto* controls = qobject_cast<GlobalControlsView*>(main.slotPanel(MainWindow::Slot::controlsRow));
        ASSERT_NE(controls, nullptr);
        for (const QString& caption : {u"BLACKOUT"_s, u"FTB"_s, u"FREEZE"_s, u"MUTE"_s, u"END ALL"_s}) {
            QAbstractButton* button = controls->button(caption);
            ASSERT_NE(button, nullptr) << caption.toStdString();
            const QRect shown = inWindow(*button);
            EXPECT_EQ(shownInWindow(*button), shown) << caption.toStdString() << " is cut" << at(size);
            EXPECT_FALSE(shown.intersects(drawer)) << caption.toStdString() << at(size);
            EXPECT_FALSE(shown.intersects(monitorsRect)) << caption.toStdString() << at(size);
        }

        // The first cue's row whole above the drawer.
        auto* cues = qobject_cast<PlaylistView*>(main.slotPanel(MainWindow::Slot::cueList));
        ASSERT_NE(cues, nullptr);
        QListView& list = *cues->listView();
        const QRect row = list.visualRect(list.model()->index(0, 0));
        const QRect rowInWindow(list.viewport()->mapTo(&main, row.topLeft()), row.size());
        EXPECT_TRUE(shownInWindow(*list.viewport()).contains(rowInWindow)) << "the cue row is cut" << at(size);
        EXPECT_FALSE(rowInWindow.intersects(drawer)) << at(size);

        // One log row whole inside the drawer.
        ASSERT_TRUE(waitUntil([&] { return !drawerView.shownRows().isEmpty(); })) << at(size);
        ErrorLogRowView& logRow = *drawerView.shownRows().front();
        EXPECT_EQ(shownInWindow(logRow), inWindow(logRow)) << "the newest log row is cut" << at(size);
    }
}

// Dragged up to its limit, the divider squeezed the monitors until GO lay
// below them.
TEST_F(MainWindowLayout, TheDividerStopsWhereTheMonitorsWouldLoseGo)
{
    ASSERT_NO_FATAL_FAILURE(show({1280, 720}));
    auto* divider = window().findChild<CustomDivider*>();
    auto* go = window().findChild<TakeButton*>();
    ASSERT_NE(divider, nullptr);
    ASSERT_NE(go, nullptr);
    QWidget& monitors = *window().slotPanel(MainWindow::Slot::monitors);
    const auto drag = [&](int dy) {
        const QPoint from = divider->rect().center();
        QTest::mousePress(divider, Qt::LeftButton, {}, from);
        QTest::mouseMove(divider, from + QPoint(0, dy));
        QTest::mouseRelease(divider, Qt::LeftButton, {}, from + QPoint(0, dy));
        QCoreApplication::processEvents();
    };
    drag(-600);
    const int topAtLimit = inWindow(*divider).top();
    EXPECT_GE(monitors.height(), monitors.minimumSizeHint().height());
    EXPECT_TRUE(inWindow(monitors).contains(inWindow(*go))) << "GO lies outside the monitors";
    // A drag down from there moves the divider from where it is shown.
    drag(30);
    EXPECT_EQ(inWindow(*divider).top(), topAtLimit + 30);
}

// The window opened at 1280 x 800 whatever the screen: on a 1280 x 720
// screen its lowest 80 lines, with the log drawer, lay below the screen.
TEST_F(MainWindowLayout, TheWindowOpensWithinTheScreen)
{
    const struct {
        QRect area;
        QRect opened;
    } screens[] = {
        {{0, 0, 1920, 1080}, {320, 140, 1280, 800}},
        {{0, 0, 1280, 720}, {0, 0, 1280, 720}},
        {{1920, 0, 1280, 1024}, {1920, 112, 1280, 800}},
        {{0, 0, 1024, 600}, {0, 0, 1100, 720}},  // never below the window's minimum
    };
    for (const auto& screen : screens)
        EXPECT_EQ(MainWindow::openingGeometry(screen.area), screen.opened) << screen.area.width();

    window().showAtStart();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    const QRect area = window().screen()->availableGeometry();
    EXPECT_EQ(window().geometry(), MainWindow::openingGeometry(area));
    EXPECT_TRUE(area.contains(window().frameGeometry())) << "the window runs off the screen";
}

// The format cell got half of what the type and duration left, and cut
// "QuickTime (.mov)" to "QuickTime (.r".
TEST_F(MainWindowLayout, TheCueInspectorShowsTheWholeFormat)
{
    tv::test::TempFolder folder;
    const struct {
        const char* fixture;
        const char* name;
        QString format;
    } cues[] = {
        {"/on_air/red_10s.mp4", "Opening Titles.mov", u"QuickTime (.mov)"_s},
        {"/player/audio_full.m4a", "Walk-in Music.m4a", u"AAC Audio (.m4a)"_s},
    };
    QStringList paths;
    for (const auto& cue : cues) {
        paths << folder.filePath(QString::fromLatin1(cue.name));
        ASSERT_TRUE(QFile::copy(tv::test::fixtureFolder() + QString::fromLatin1(cue.fixture), paths.back()));
    }
    app->addCues(paths);
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        ASSERT_NO_FATAL_FAILURE(show(size));
        for (std::size_t i = 0; i < std::size(cues); ++i) {
            const auto& cue = cues[i];
            app->hub().setSelectedItem(app->hub().items().at(i));
            auto* card = window().findChild<inspector::InspectorCueHeaderSection*>();
            ASSERT_NE(card, nullptr);
            // The label that shows the format, its lines joined again.
            QLabel* format = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                for (QLabel* label : card->findChildren<QLabel*>()) {
                    if (label->isVisible() && label->text().replace(u'\n', u' ') == cue.format)
                        format = label;
                }
                return format != nullptr;
            })) << cue.name << " shows no whole format" << at(size);
            QCoreApplication::processEvents();
            const QRect shown = shownInWindow(*format);
            EXPECT_EQ(shown, inWindow(*format)) << cue.name << at(size);
            const QRect needed = format->fontMetrics().boundingRect(QRect(0, 0, 10000, 10000), 0, format->text());
            EXPECT_LE(needed.width(), format->contentsRect().width()) << cue.name << " is cut" << at(size);
            EXPECT_LE(needed.height(), format->contentsRect().height()) << cue.name << " is cut" << at(size);
            // No other value of the card lies over it.
            for (QLabel* other : card->findChildren<QLabel*>()) {
                if (other != format && other->isVisible()) {
                    EXPECT_FALSE(inWindow(*other).intersects(shown)) << other->text().toStdString() << at(size);
                }
            }
        }
    }
}

// The tag column was 65 pixels whatever the tag, and cut "[DECKLINK]" and
// the longer tags to an ellipsis.
TEST_F(MainWindowLayout, TheLogDrawerShowsEveryCategoryTagWhole)
{
    diagnostics::ErrorManager& errors = diagnostics::ErrorManager::shared();
    errors.clearHistory();
    std::set<QString> tags;
    for (const diagnostics::KnownErrorCategory category : diagnostics::allErrorCategories()) {
        const QString tag = diagnostics::logTag(category);
        if (tags.insert(tag).second)
            errors.log(diagnostics::ErrorSeverity::warning, category, tag, u"A message of the category."_s);
    }
    errors.dismissActiveBanner();
    errors.setLogDrawerOpen(true);

    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        ASSERT_NO_FATAL_FAILURE(show(size));
        ErrorLogDrawerView& drawer = *window().logDrawer();
        auto* list = drawer.findChild<QAbstractScrollArea*>();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(waitUntil([&] { return drawer.isVisible() && !drawer.shownRows().isEmpty(); })) << at(size);
        // Every row, scrolled into view: each entry's title is its tag.
        std::set<QString> seen;
        QScrollBar& bar = *list->verticalScrollBar();
        for (int value = 0;; value += std::max(bar.pageStep() / 2, 1)) {
            bar.setValue(value);
            QCoreApplication::processEvents();
            for (ErrorLogRowView* row : drawer.shownRows()) {
                if (!row->isVisible() || !tags.contains(row->title()->text()) || seen.contains(row->title()->text()))
                    continue;
                const QLabel& tag = *row->tag();
                EXPECT_EQ(tag.text(), row->title()->text()) << "the tag is cut" << at(size);
                EXPECT_TRUE(holdsItsText(tag)) << tag.text().toStdString() << " is cut" << at(size);
                EXPECT_LT(tag.geometry().right(), row->message()->geometry().left()) << at(size);
                seen.insert(row->title()->text());
            }
            if (value >= bar.maximum())
                break;
        }
        EXPECT_EQ(seen, tags) << at(size);
    }
}

// On a 1280 x 720 screen the welcome sheet was laid out about 560 pixels
// high, and its cards' titles and descriptions lay over each other.
TEST_F(MainWindowLayout, TheWelcomeSheetShowsEveryTextWholeOnBothScreens)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2)
        GTEST_SKIP() << "needs the two screens of scripts/with-two-screens.sh";
    QAction* welcome = nullptr;
    for (QAction* action : window().findChildren<QAction*>()) {
        if (action->text() == u"Welcome to Tessaro Vanta..."_s)
            welcome = action;
    }
    ASSERT_NE(welcome, nullptr) << "the Help menu offers no welcome";

    for (QScreen* screen : screens) {
        const std::string on = at(screen->size());
        onScreen(screen);
        window().setGeometry(MainWindow::openingGeometry(screen->availableGeometry()));
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window())) << on;
        welcome->trigger();
        ASSERT_TRUE(waitUntil([&] { return window().welcomeSheet() && window().welcomeSheet()->isVisible(); })) << on;
        WelcomeOnboardingView& sheet = *window().welcomeSheet();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet)) << on;
        QCoreApplication::processEvents();

        EXPECT_EQ(sheet.screen(), screen) << on;
        EXPECT_TRUE(screen->availableGeometry().contains(sheet.frameGeometry())) << "the sheet runs off the screen" << on;
        EXPECT_TRUE(window().frameGeometry().contains(sheet.frameGeometry())) << "the sheet leaves its window" << on;
        // Every text whole, inside the sheet, over no other.
        std::vector<QWidget*> texts;
        for (QLabel* label : sheet.findChildren<QLabel*>()) {
            if (!label->isVisible())
                continue;
            EXPECT_TRUE(holdsItsText(*label)) << label->text().toStdString() << " is cut" << on;
            texts.push_back(label);
        }
        for (QAbstractButton* button : sheet.findChildren<QAbstractButton*>()) {
            if (!button->isVisible())
                continue;
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString() << on;
            EXPECT_GE(button->height(), button->sizeHint().height()) << button->text().toStdString() << on;
            texts.push_back(button);
        }
        ASSERT_GE(texts.size(), 14U) << "four cards of an icon, a title, a badge and a text, and more" << on;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(shownInWindow(*texts[i]), inWindow(*texts[i])) << "a text is cut" << on;
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                EXPECT_FALSE(inWindow(*texts[i]).intersects(inWindow(*texts[j])))
                    << texts[i]->objectName().toStdString() << " lies over another" << on;
            }
        }
        sheet.reject();
        ASSERT_TRUE(waitUntil([&] { return window().welcomeSheet() == nullptr; })) << on;
    }
}

// Back from the Stage Compositor the preview stayed black for a cue loaded
// while the compositor was up: its frame came before the hidden monitor had
// a size, and a paused player hands over no other.
TEST_F(MainWindowLayout, ThePreviewShowsACueLoadedWhileTheCompositorWasUp)
{
    ASSERT_NO_FATAL_FAILURE(show({1920, 1080}));
    app->addCues({tv::test::fixtureFolder() + u"/on_air/red_10s.mp4"_s});
    auto* controls = qobject_cast<GlobalControlsView*>(window().slotPanel(MainWindow::Slot::controlsRow));
    ASSERT_NE(controls, nullptr);
    QAbstractButton* compositor = controls->button(u"Stage Compositor"_s);
    ASSERT_NE(compositor, nullptr);
    QTest::mouseClick(compositor, Qt::LeftButton, {}, compositor->rect().center());
    ASSERT_TRUE(app->hub().isCompositorMode());

    app->hub().setSelectedItem(app->hub().items().front());
    playout::PlaybackEngine& engine = app->hub().playbackEngine();
    ASSERT_TRUE(waitUntil(
        [&] { return engine.previewMediaPlayer() && engine.previewMediaPlayer()->currentVideoFrame().has_value(); },
        tv::test::kAppDeadline))
        << "the preview did not load the cue";
    QCoreApplication::processEvents();
    EXPECT_FALSE(engine.isPreviewPlaying());

    QTest::mouseClick(compositor, Qt::LeftButton, {}, compositor->rect().center());
    ASSERT_FALSE(app->hub().isCompositorMode());
    PreviewPictureSurface* preview = nullptr;
    const auto centre = [&] {
        preview = nullptr;
        for (auto* surface : window().findChildren<PreviewPictureSurface*>()) {
            if (surface->isVisible())
                preview = surface;
        }
        return preview ? preview->grab().toImage().pixelColor(preview->width() / 2, preview->height() / 2)
                       : QColor(Qt::black);
    };
    EXPECT_TRUE(waitUntil([&] { return centre().red() > 150; }, tv::test::kAppDeadline))
        << "the preview shows " << centre().name().toStdString() << (preview ? "" : " and no picture");
    const QColor shown = centre();
    EXPECT_LT(shown.green(), 80);
    EXPECT_LT(shown.blue(), 80);
}

}  // namespace
}  // namespace tv::ui
