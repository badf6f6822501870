// The main window's shell: the work area's heights and divider drag, the
// session-restore question, the header bar's title and MIDI Map switch,
// the error button and drawer rules, and the views themselves grabbed and
// probed for their colours.

#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "model/SessionRecoveryData.h"
#include "platform/UserDefaults.h"
#include "playout/PlayoutFixture.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"
#include "ui/common/MenuText.h"
#include "ui/common/ThemeColors.h"
#include "ui/shell/ErrorBannerView.h"
#include "ui/shell/ErrorLogDrawerView.h"
#include "ui/shell/ErrorLogToggleButton.h"
#include "ui/shell/HeaderBar.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/MenuBar.h"
#include "ui/shell/MenuRules.h"
#include "app/AppUpdater.h"
#include "app/HelpManager.h"
#include "app/KeyboardHandler.h"
#include "app/KeyboardShortcutStore.h"
#include "app/StageCompositorAssembly.h"
#include "compositor/StageCompositorViewModel.h"
#include "support/RecordingWorkspace.h"
#include "platform/UndoManager.h"

#include <QMenuBar>
#include "ui/shell/ShellRules.h"

#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QScreen>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

namespace shell = shell_rules;
using diagnostics::ErrorLogEntry;
using diagnostics::ErrorSeverity;
using diagnostics::KnownErrorCategory;

// The resize table checks clampedTopSectionHeight: a stored height that fits gives nullopt (520 in
// 800), one too tall is brought down (900 in 800 gives 640), one under the minimum is brought up
// (200 gives 260), and where the area cannot hold both the 260 minimum wins (520 in 400 gives
// 260).
TEST(ShellRules, TheTopSectionKeepsTheBottomItsRoom)
{
    const struct {
        double stored;
        double workArea;
        // Empty when the stored height can stand as it is.
        std::optional<double> clamped;
    } resizes[] = {
        {900, 800, 640}, {200, 800, 260},
        {520, 800, std::nullopt}, {520, 400, 260}, {260, 300, std::nullopt},
    };
    for (const auto& c : resizes)
        EXPECT_EQ(shell::clampedTopSectionHeight(c.stored, c.workArea), c.clamped) << c.stored << " in " << c.workArea;

    // The drag table: the start plus the translation, held between the 260 minimum and a ceiling
    // from the work area; 520 dragged by -1000 stops at 260, by +1000 in 1000 stops at 840, by +30
    // lands on 550, and 300 by +50 in a 400 area gives 260 because the minimum outranks the
    // ceiling.
    const struct {
        double start;
        double translation;
        double workArea;
        double height;
    } drags[] = {
        {520, -1000, 1000, 260}, {520, 1000, 1000, 840}, {520, 30, 1000, 550}, {300, 50, 400, 260},
    };
    for (const auto& c : drags)
        EXPECT_EQ(shell::draggedTopSectionHeight(c.start, c.translation, c.workArea), c.height);
    // The bottom section gets less than the plain difference of the two heights, and a small
    // difference leaves it nothing: 272 over a 260 top gives 0.
    EXPECT_EQ(shell::bottomSectionHeight(400, 260), 127);
    EXPECT_EQ(shell::bottomSectionHeight(272, 260), 0);

    // Beside the open log drawer the sections are laid out lower; the
    // stored height is the upper limit and the minimum holds.
    const struct {
        double stored;
        double sections;
        double shown;
    } shown[] = {{520, 449, 289}, {520, 860, 520}, {520, 300, 260}, {200, 449, 200}};
    // Beside the open drawer, 449 of section height shows a top of 289, under the stored 520; 860
    // lets the stored 520 through; 300 gives the 260 minimum; and a stored 200, already under the
    // minimum, is shown as 200.
    for (const auto& c : shown)
        EXPECT_EQ(shell::shownTopSectionHeight(c.stored, c.sections), c.shown) << c.stored << " in " << c.sections;
}

// The open drawer squeezed the monitors below what GO needs, and a drag
// of the divider could do the same; the drawer now gives way first, down
// to its header and a row, then the bottom section.
TEST(ShellRules, TheTopSectionKeepsWhatItsPanelsNeedAndTheDrawerGivesWayFirst)
{
    using Heights = shell::WorkAreaHeights;
    // Each row holds the work area, the stored top height, what the panels need, whether the
    // drawer is open, and the top, bottom and drawer heights expected back.
    const struct {
        double workArea;
        double stored;
        double panels;  // the monitors' least height and the controls row
        bool drawerOpen;
        Heights laidOut;
    } cases[] = {
        {668, 520, 458, false, {520, 135, 0}},
        {668, 260, 458, false, {458, 197, 0}},  // dragged up to the stored minimum
        {668, 900, 458, false, {655, 0, 0}},    // never taller than the area
        {668, 520, 458, true, {458, 93, 104}},  // a 1280 x 720 window
        {748, 520, 458, true, {458, 147, 130}},
        {1028, 520, 428, true, {520, 275, 220}},  // a 1920 x 1080 window
        {668, 520, 0, true, {288, 147, 220}},     // panels that need nothing
        {668, 520, 700, true, {551, 0, 104}},     // panels the area cannot hold
    };
    // At 668 with the drawer open the top keeps the panels' 458 and the drawer drops to 104 with
    // 93 left for the bottom; at 1028 the stored 520 fits and the drawer keeps 220; with panels of
    // 700 the top stops at 551 and the bottom gets 0.
    for (const auto& c : cases) {
        const Heights h = shell::workAreaHeights(c.workArea, c.stored, c.panels, c.drawerOpen);
        // The row's inputs go into every failure message, since the three checks share one row.
        const std::string name = std::to_string(int(c.workArea)) + (c.drawerOpen ? " open" : " closed") + " stored "
                                 + std::to_string(int(c.stored)) + " panels " + std::to_string(int(c.panels));
        EXPECT_EQ(h.topSection, c.laidOut.topSection) << name;
        EXPECT_EQ(h.bottomSection, c.laidOut.bottomSection) << name;
        EXPECT_EQ(h.logDrawer, c.laidOut.logDrawer) << name;
    }
}

TEST(ShellRules, TheRestoreQuestionNamesTheSessionAndItsCues)
{
    // A default recovery record has no name, no URL and no cues, so the message falls back to
    // 'Untitled Session' and 0 cues.
    model::SessionRecoveryData data;
    data.timestamp = QDateTime(QDate(2026, 3, 1), QTime(20, 15), Qt::UTC);
    // A fixed UTC time and a fixed US English locale keep the date text the same on every machine;
    // the checks only look at the text around it.
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    auto message = [&] { return shell::recoveryAlertMessage(data, locale); };
    EXPECT_TRUE(message().startsWith(u"Tessaro Vanta quit unexpectedly. An autosaved session 'Untitled Session' from "_s));
    EXPECT_TRUE(message().endsWith(u" with 0 cues is available. Would you like to restore it?"_s));
    // With only the original project URL, the session is named after its file name without the
    // extension.
    data.originalProjectURL = QUrl::fromLocalFile(u"/shows/Show A.tsvq"_s);
    EXPECT_TRUE(message().contains(u"session 'Show A' from"_s));
    // A project name outranks the URL's file name, and one playlist item makes the count singular.
    data.projectName = u"Gala"_s;
    data.projectData = model::ProjectData(1, {model::PlaylistItem()}, {}, {}, {}, {}, {}, {}, {});
    EXPECT_TRUE(message().contains(u"session 'Gala' from"_s));
    EXPECT_TRUE(message().endsWith(u" with 1 cue is available. Would you like to restore it?"_s));
}

TEST(ShellRules, ProjectTitleAndThemeText)
{
    // No URL gives the placeholder title; a local file gives its base name.
    EXPECT_EQ(shell::projectTitle(std::nullopt), u"unsaved project"_s);
    EXPECT_EQ(shell::projectTitle(QUrl::fromLocalFile(u"/shows/My Show.tsvq"_s)), u"My Show"_s);
    // Dusk switches its text from white to a dark grey between brightness 0.44 and 0.45; light
    // mode keeps black at both ends.
    const struct {
        model::AppTheme theme;
        double brightness;
        QColor text;
    } cases[] = {
        {model::AppTheme::dusk, 0.44, Qt::white},
        {model::AppTheme::dusk, 0.45, toQColor(model::RgbaColor::grey(0.08))},
        {model::AppTheme::lightMode, 0.1, Qt::black},
        {model::AppTheme::lightMode, 0.9, Qt::black},
    };
    for (const auto& c : cases)
        EXPECT_EQ(primaryTextColor(c.theme, c.brightness), c.text) << c.brightness;
}

// Builds a log entry from C strings read as UTF-8; the category defaults to general and the
// message to empty, so most calls give only a severity and a title.
ErrorLogEntry entry(ErrorSeverity severity, const char* title, KnownErrorCategory category = KnownErrorCategory::general,
                    const char* message = "")
{
    return ErrorLogEntry::make(severity, category, QString::fromUtf8(title), QString::fromUtf8(message));
}

TEST(ShellRules, TheErrorButtonShowsForErrorsAndWarningsOnly)
{
    // An empty history and an info-only history both keep the button hidden.
    EXPECT_FALSE(shell::toggleButtonLook({}, 0).visible);
    EXPECT_FALSE(shell::toggleButtonLook({entry(ErrorSeverity::info, "i")}, 0).visible);
    // A warning alone shows the button without the error look.
    const auto warning = shell::toggleButtonLook({entry(ErrorSeverity::warning, "w")}, 0);
    EXPECT_TRUE(warning.visible);
    EXPECT_FALSE(warning.showsError);
    // One error in front of eleven info entries: the error look holds although most entries are
    // info.
    QList<ErrorLogEntry> twelve;
    for (int i = 0; i < 11; ++i)
        twelve.append(entry(ErrorSeverity::info, "i"));
    twelve.prepend(entry(ErrorSeverity::error, "e"));
    // With 3 unread the badge shows that count in the unread style; with none unread it falls back
    // to the total, 12, in the plain style.
    const auto unread = shell::toggleButtonLook(twelve, 3);
    EXPECT_TRUE(unread.showsError);
    EXPECT_EQ(unread.badgeText, u"3"_s);
    EXPECT_TRUE(unread.badgeIsUnread);
    const auto read = shell::toggleButtonLook(twelve, 0);
    EXPECT_EQ(read.badgeText, u"12"_s);
    EXPECT_FALSE(read.badgeIsUnread);
    // Large counts come out as plain digits, with no separators.
    EXPECT_EQ(shell::toggleButtonLook(twelve, 1234).badgeText, u"1234"_s) << "no digit grouping";
}

TEST(ShellRules, TheDrawerFiltersBySeverityAndSearchAndCountsTheWholeHistory)
{
    // The expected rows below are indices into this list, in this list's order.
    const QList<ErrorLogEntry> history{
        entry(ErrorSeverity::error, "Decoder stalled", KnownErrorCategory::general),
        entry(ErrorSeverity::warning, "Clip gone", KnownErrorCategory::mediaFileNotFound),
        entry(ErrorSeverity::warning, "Late", KnownErrorCategory::general, "a frame was late"),
        entry(ErrorSeverity::info, "Saved", KnownErrorCategory::general, "saved the show"),
    };
    const struct {
        std::optional<ErrorSeverity> severity;
        QString query;
        QList<qsizetype> rows;
    } cases[] = {
        {std::nullopt, QString(), {0, 1, 2, 3}},
        {std::nullopt, u"media"_s, {1}},  // by the "[MEDIA]" tag alone
        {std::nullopt, u"LATE"_s, {2}},
        {std::nullopt, u" the"_s, {3}},     // not trimmed
        {ErrorSeverity::error, u"clip"_s, {}},
        {ErrorSeverity::warning, u"clip"_s, {1}},
        {ErrorSeverity::info, QString(), {3}},
    };
    // 'media' matches only the entry in the mediaFileNotFound category, so the category tag is
    // searched; 'LATE' finds 'Late' regardless of case; ' the' keeps its leading space and matches
    // only 'saved the show'; with a severity set, both it and the query must hold.
    for (const auto& c : cases)
        EXPECT_EQ(shell::filteredEntryIndices(history, c.severity, c.query), c.rows) << c.query.toStdString();
    // Chip counts cover the whole history, whatever the filter: All counts 4 and each severity
    // counts its own entries.
    EXPECT_EQ(shell::chipTitle(history, std::nullopt), u"All (4)"_s);
    EXPECT_EQ(shell::chipTitle(history, ErrorSeverity::error), u"Errors (1)"_s);
    EXPECT_EQ(shell::chipTitle(history, ErrorSeverity::warning), u"Warnings (2)"_s);
    EXPECT_EQ(shell::chipTitle(history, ErrorSeverity::info), u"Info (1)"_s);
    // The empty text tells a history with nothing in it (true) from one the search or filter
    // emptied (false).
    EXPECT_EQ(shell::emptyDrawerText(true), u"No errors or diagnostic events logged during this session."_s);
    EXPECT_EQ(shell::emptyDrawerText(false), u"No log entries match the current search or filter."_s);
}

// ---- the views on the hub, grabbed ----

class ShellViews : public playout::test::PlayoutFixture {
protected:
    // Skips when no X display is set, since these tests show windows and grab them. Settings and
    // interface state share the temporary defaults store and the fixture's isolated error manager,
    // and services carries them, with the hub, to every view built later in a test.
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        app::SettingsManager::Options settingsOptions;
        settingsOptions.defaults = store.get();
        settingsOptions.errorManager = &errors.manager();
        settings = std::make_unique<app::SettingsManager>(settingsOptions);
        app::UIStateController::Options stateOptions;
        stateOptions.defaults = store.get();
        stateOptions.errorManager = &errors.manager();
        state = std::make_unique<app::UIStateController>(stateOptions);
        services.hub = &hub();
        services.settings = settings.get();
        services.interfaceState = state.get();
        services.errors = &errors.manager();
        services.defaults = store.get();
        // The welcome sheet has its own tests; here it would cover the window.
        ASSERT_TRUE(store->setBool(u"hasCompletedFirstRun"_s, true).ok());
    }
    // Brightness is set through a static call, so it goes back to 0 for the tests that follow; the
    // hub is destroyed here, before the store, settings and state members go with the fixture.
    void TearDown() override
    {
        model::AppThemeBrightness::setCurrentBrightness(0);
        destroyHub();
    }

    // The 8-bit colour at `at` of the widget's grab.
    static QRgb pixel(QWidget& widget, QPoint at)
    {
        // The grab holds device pixels, so the logical point is scaled by the image's ratio: at
        // ratio 2, (14, 10) reads pixel (28, 20).
        const QImage image = widget.grab().toImage();
        return image.pixel(at * image.devicePixelRatio());
    }
    // Packs a model colour as the 8-bit RGB that pixel returns, so the two compare directly.
    static QRgb rgb(const model::RgbaColor& colour) { return toQColor(colour).rgb(); }

    // A throwaway defaults store, made at construction so SetUp can hand it to settings and state.
    std::unique_ptr<platform::UserDefaults> store = platform::UserDefaults::temporary();
    std::unique_ptr<app::SettingsManager> settings;
    std::unique_ptr<app::UIStateController> state;
    // The bundle each view is built with; tests add the keyboard handler, help, updater or patch
    // bay callback before building a MainWindow.
    PanelServices services;
};

TEST_F(ShellViews, EmptySlotsShowTheThemeBackgroundAndTheDividerItsColour)
{
    // A new window for each theme, the theme set before the window is built.
    for (model::AppTheme theme : {model::AppTheme::darkMode, model::AppTheme::lightMode, model::AppTheme::sunset}) {
        settings->setAppTheme(theme);
        MainWindow window(services);
        window.resize(1280, 800);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QRgb background = rgb(model::backgroundColor(theme, 0));
        // workTop is the first row under the header bar, mapped into window coordinates.
        const int workTop = window.headerBar()->mapTo(&window, QPoint(0, window.headerBar()->height())).y() + 1;
        // A point in the empty monitors' slot and one near the bottom right in the inspector's
        // slot both show the theme's background at brightness 0.
        EXPECT_EQ(pixel(window, {200, workTop + 100}), background) << "the monitors' slot";
        EXPECT_EQ(pixel(window, {1100, 790}), background) << "the inspector's slot";
        // The divider's line, over the window's background.
        const int lineY = workTop + static_cast<int>(window.topSectionHeight()) + 6;
        const QRgb line = pixel(window, {200, lineY});
        EXPECT_NE(line, background) << "a divider line is drawn at " << lineY;
        EXPECT_EQ(pixel(window, {200, lineY - 3}), background);
    }
}

TEST_F(ShellViews, TheHeaderBarSitsOnTheSurfaceColourAndTheSliderLeavesWithLightMode)
{
    // In greenish the slider is shown; switching to light mode hides it, and the bar repaints in
    // light mode's surface colour with no call on the bar itself.
    settings->setAppTheme(model::AppTheme::greenish);
    HeaderBar bar(services);
    bar.resize(1280, 32);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // A point in the bar's middle shows the theme's surface colour.
    EXPECT_EQ(pixel(bar, {600, 16}), rgb(model::surfaceColor(model::AppTheme::greenish, 0)));
    auto* slider = bar.findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(slider->isVisibleTo(&bar));
    settings->setAppTheme(model::AppTheme::lightMode);
    EXPECT_FALSE(slider->isVisibleTo(&bar));
    EXPECT_EQ(pixel(bar, {600, 16}), rgb(model::surfaceColor(model::AppTheme::lightMode, 0)));
}

TEST_F(ShellViews, MidiMapOffDropsAHalfMadeMappingAndOnChangesNothing)
{
    // A half-made mapping: a target and an action picked.
    state->setActiveMappingTargetID(u"go"_s);
    state->setActiveMappingAction(model::MIDIActionType::take);
    // Turning the mode on leaves the pick as it was.
    HeaderBar::toggleVisualMappingMode(*state);
    EXPECT_TRUE(state->isVisualMappingMode());
    EXPECT_EQ(state->activeMappingTargetID(), u"go"_s);
    // Turning it off clears both the target and the action.
    HeaderBar::toggleVisualMappingMode(*state);
    EXPECT_FALSE(state->isVisualMappingMode());
    EXPECT_EQ(state->activeMappingTargetID(), std::nullopt);
    EXPECT_EQ(state->activeMappingAction(), std::nullopt);
}

TEST_F(ShellViews, TheErrorButtonAppearsWithAWarningAndTurnsRedWhileUnread)
{
    // The button follows the manager's log from construction, so it is built before any entry
    // arrives.
    ErrorLogToggleButton button(errors.manager(), *settings);
    errors.manager().log(ErrorSeverity::info, KnownErrorCategory::general, u"Saved"_s, u"ok"_s);
    // isHidden is read before show, so it reflects only the button's own choice.
    EXPECT_TRUE(button.isHidden()) << "information alone shows no button";
    errors.manager().log(ErrorSeverity::error, KnownErrorCategory::mediaDecodeFailed, u"Stalled"_s, u"x"_s);
    EXPECT_FALSE(button.isHidden());
    // At its size hint the pixel positions below fall on the same parts of the drawing.
    button.resize(button.sizeHint());
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    // The red octagon's middle, and the badge on red while unread.
    EXPECT_EQ(pixel(button, {14, button.height() / 2}), system_color::red().rgb());
    const QRgb outline = pixel(button, {button.width() / 2, 0});
    EXPECT_GT(qRed(outline), 150);
    EXPECT_LT(qGreen(outline), 120);
    // Opening the drawer counts the log as read; the same outline point then has under 150 red.
    errors.manager().setLogDrawerOpen(true);
    const QRgb read = pixel(button, {button.width() / 2, 0});
    EXPECT_LT(qRed(read), 150) << "opening the drawer clears the red outline";
}

TEST_F(ShellViews, TheErrorButtonForgetsWhatClearRemoved)
{
    ErrorLogToggleButton button(errors.manager(), *settings);
    errors.manager().log(ErrorSeverity::error, KnownErrorCategory::mediaDecodeFailed, u"Stalled"_s, u"x"_s);
    EXPECT_FALSE(button.isHidden());
    // Clearing empties the history, and the button hides.
    errors.manager().clearHistory();
    EXPECT_TRUE(button.isHidden()) << "an empty history shows no button";
    // An info entry after the clear keeps it hidden, so the removed error no longer counts toward
    // the look.
    errors.manager().log(ErrorSeverity::info, KnownErrorCategory::general, u"Saved"_s, u"ok"_s);
    EXPECT_TRUE(button.isHidden()) << "the cleared error still counted";
    errors.manager().log(ErrorSeverity::warning, KnownErrorCategory::general, u"Slow"_s, u"x"_s);
    EXPECT_FALSE(button.isHidden());
    // The drawer is opened so nothing is unread when the icon is sampled.
    errors.manager().setLogDrawerOpen(true);
    button.resize(button.sizeHint());
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    // The yellow triangle, not the cleared error's octagon.
    EXPECT_EQ(pixel(button, {14, button.height() / 2 + 3}), system_color::yellow().rgb());
}

TEST_F(ShellViews, TheDrawerListsTheFilteredHistoryAndClearKeepsTheFilter)
{
    ErrorLogDrawerView drawer(errors.manager(), *settings);
    drawer.resize(1280, ErrorLogDrawerView::kHeight);
    // Closed, the drawer stays hidden even at its full size.
    EXPECT_TRUE(drawer.isHidden()) << "closed, it draws nothing";
    for (int i = 0; i < 3; ++i)
        errors.manager().log(ErrorSeverity::warning, KnownErrorCategory::mediaFileNotFound, u"Clip gone"_s, u"x"_s);
    errors.manager().setLogDrawerOpen(true);
    EXPECT_FALSE(drawer.isHidden());
    EXPECT_EQ(drawer.visibleEntryCount(), 3);
    // An error filter over three warnings lists none; cleared again, the upper-case MEDIA search
    // matches all three by their category tag.
    drawer.setSeverityFilter(ErrorSeverity::error);
    EXPECT_EQ(drawer.visibleEntryCount(), 0);
    drawer.setSeverityFilter(std::nullopt);
    drawer.setSearchQuery(u"MEDIA"_s);
    EXPECT_EQ(drawer.visibleEntryCount(), 3);
    drawer.setSearchQuery(u"nothing like it"_s);
    EXPECT_EQ(drawer.visibleEntryCount(), 0);
    // Clear empties the history but keeps the search text, so the new entry titled like the query
    // is the one row listed.
    errors.manager().clearHistory();
    errors.manager().log(ErrorSeverity::warning, KnownErrorCategory::general, u"nothing like it"_s, u"x"_s);
    EXPECT_EQ(drawer.visibleEntryCount(), 1) << "the search text survives Clear";
    drawer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&drawer));
    // The header strip on the surface colour, between the chips and the search field.
    EXPECT_EQ(pixel(drawer, {700, 6}), rgb(model::surfaceColor(settings->appTheme(), 0)));
}

TEST_F(ShellViews, NewEntriesJoinTheOpenDrawerUnderItsFilterAndChipCounts)
{
    ErrorLogDrawerView drawer(errors.manager(), *settings);
    auto& manager = errors.manager();
    manager.log(ErrorSeverity::warning, KnownErrorCategory::general, u"Clip gone 1"_s, u"x"_s);
    manager.log(ErrorSeverity::info, KnownErrorCategory::general, u"Saved"_s, u"x"_s);
    // The drawer is opened before the search is set.
    manager.setLogDrawerOpen(true);
    drawer.setSearchQuery(u"gone"_s);
    const auto* rows = drawer.findChild<QAbstractItemModel*>();
    ASSERT_NE(rows, nullptr);
    // Each row's text is split at double spaces; from the fourth field on it holds the title and
    // message joined by an em dash, so the earlier fields stay out of the checks.
    const auto rowTexts = [&] {
        QStringList texts;
        for (int row = 0; row < rows->rowCount(); ++row)
            texts << rows->index(row, 0).data().toString().section(u"  "_s, 3);
        return texts;
    };
    // The chips are the checkable tool buttons; other tool buttons are skipped.
    const auto chipTexts = [&] {
        QStringList texts;
        for (const QToolButton* chip : drawer.findChildren<QToolButton*>()) {
            if (chip->isCheckable())
                texts << chip->text();
        }
        return texts;
    };
    // Entries while it is open, one listed, one not; then, closed, a clear and more.
    manager.log(ErrorSeverity::error, KnownErrorCategory::general, u"Clip gone 2"_s, u"x"_s);
    manager.log(ErrorSeverity::info, KnownErrorCategory::general, u"Saved again"_s, u"x"_s);
    // Newest first, and only rows matching 'gone': 'Saved again' arrived while open but is not
    // listed.
    EXPECT_EQ(rowTexts(), (QStringList{u"Clip gone 2 \u2014 x"_s, u"Clip gone 1 \u2014 x"_s}));
    // The chips count all four entries by severity, whatever the search.
    EXPECT_EQ(chipTexts(), (QStringList{u"All (4)"_s, u"Errors (1)"_s, u"Warnings (1)"_s, u"Info (2)"_s}));
    // While closed the drawer sees a clear and five new entries; on reopening it lists only what
    // the history holds, under the kept search.
    manager.setLogDrawerOpen(false);
    manager.clearHistory();
    manager.log(ErrorSeverity::warning, KnownErrorCategory::general, u"Clip gone 3"_s, u"x"_s);
    for (int i = 0; i < 4; ++i)  // more than before the clear
        manager.log(ErrorSeverity::warning, KnownErrorCategory::general, u"Late"_s, u"x"_s);
    manager.setLogDrawerOpen(true);
    EXPECT_EQ(rowTexts(), (QStringList{u"Clip gone 3 \u2014 x"_s})) << "the cleared entries are gone";
    EXPECT_EQ(chipTexts(), (QStringList{u"All (5)"_s, u"Errors (0)"_s, u"Warnings (5)"_s, u"Info (0)"_s}));
}

// A new entry in an open drawer over a long history joins as one row at the
// top: no reset of the rows, and the rows in view are the newest.
TEST_F(ShellViews, ANewEntryInTheOpenDrawerInsertsOneRowWithoutAReset)
{
    ErrorLogDrawerView drawer(errors.manager(), *settings);
    drawer.resize(1280, ErrorLogDrawerView::kHeight);
    auto& manager = errors.manager();
    // A long history; the spies below count what happens to the rows' model.
    for (int i = 0; i < 2000; ++i)
        manager.log(ErrorSeverity::info, KnownErrorCategory::general, u"Entry %1"_s.arg(i), u"x"_s);
    manager.setLogDrawerOpen(true);
    drawer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&drawer));
    const auto* rows = drawer.findChild<QAbstractItemModel*>();
    ASSERT_NE(rows, nullptr);
    // The spies attach after the drawer is open and painted, so they see only the new entries and
    // the search changes.
    QSignalSpy resets(rows, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy inserts(rows, &QAbstractItemModel::rowsInserted);
    const QImage before = drawer.grab().toImage();
    // An error and an info entry; with no filter set, both are listed.
    manager.log(ErrorSeverity::error, KnownErrorCategory::general, u"Newest"_s, u"x"_s);
    manager.log(ErrorSeverity::info, KnownErrorCategory::general, u"Unlisted"_s, u"x"_s);
    // The rows moved down on the screen and the new ones drawn there show
    // what a full paint of the list shows.
    auto* scrollArea = drawer.findChild<QAbstractScrollArea*>();
    ASSERT_NE(scrollArea, nullptr);
    // The viewport holds the rows; at is its origin in drawer coordinates.
    QWidget* rowsArea = scrollArea->viewport();
    const QPoint at = rowsArea->mapTo(&drawer, QPoint(0, 0));
    // Processes pending events, grabs that rectangle from the screen and compares it with a fresh
    // render of the viewport, both as RGB32 so the formats match; equal means the screen caught up
    // with the rows.
    const auto shownIsPainted = [&] {
        QCoreApplication::processEvents();
        const QImage shown = drawer.screen()
                                 ->grabWindow(drawer.winId(), at.x(), at.y(), rowsArea->width(), rowsArea->height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        return shown == rowsArea->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    // waitUntil repeats the check until it holds or gives up.
    EXPECT_TRUE(tv::test::waitUntil(shownIsPainted));
    // Each search change goes over the history once, so two resets in all and none from logging.
    drawer.setSearchQuery(u"e"_s);  // narrower, then back: one pass each
    drawer.setSearchQuery(QString());
    EXPECT_EQ(resets.size(), 2) << "only the two changes of the search went over the history";
    ASSERT_GE(inserts.size(), 1);
    // The first insert's arguments are parent, first and last: row 0 to row 0.
    EXPECT_EQ(inserts.front().at(1).toInt(), 0);
    EXPECT_EQ(inserts.front().at(2).toInt(), 0) << "one row, at the top";
    // The event loop above may have logged entries of its own.
    const auto& history = manager.errorHistory();
    ASSERT_GE(history.size(), 2002);
    // With no filter there is one row per entry.
    EXPECT_EQ(rows->rowCount(), history.size());
    // The first four rows follow the history's order.
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(rows->index(row, 0).data().toString().contains(history.at(row).title)) << row;
    // 'Newest' is checked among the first four, not at row 0, because entries from the event loop
    // may come after it.
    EXPECT_TRUE(std::any_of(history.begin(), history.begin() + 4,
                            [](const ErrorLogEntry& entry) { return entry.title == u"Newest"_s; }));
    EXPECT_NE(drawer.grab().toImage(), before) << "the rows in view show the new entries";
}

// New entries in the open drawer of the main window repaint the rows and the
// counts that changed, not the whole strip: the drawer was raised on every
// layout, which moved it in the stacking order and repainted it whole. The
// banner stays above the drawer.
TEST_F(ShellViews, NewEntriesRepaintTheOpenDrawersRowsNotTheWholeStrip)
{
    MainWindow window(services);
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto& manager = errors.manager();
    // Fifty info entries fill the list; the warning brings up a banner.
    for (int i = 0; i < 50; ++i)
        manager.log(ErrorSeverity::info, KnownErrorCategory::general, u"Entry %1"_s.arg(i), u"x"_s);
    manager.log(ErrorSeverity::warning, KnownErrorCategory::general, u"Slow"_s, u"x"_s);  // a banner
    manager.setLogDrawerOpen(true);
    // Lets the drawer open and lay out before the spy is installed.
    QCoreApplication::processEvents();
    ErrorLogDrawerView* drawer = window.logDrawer();
    ASSERT_TRUE(drawer->isVisible());
    // Records each paint event's rectangle and returns false, so the paint still goes through.
    struct PaintSpy : QObject {
        QList<QRect> painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                painted.append(static_cast<QPaintEvent*>(event)->rect());
            return false;
        }
    } spy;
    drawer->installEventFilter(&spy);
    // Each entry gets its own turn of the event loop, so its paints are recorded on their own.
    for (int i = 0; i < 30; ++i) {  // the counts' widths change on the way
        manager.log(ErrorSeverity::info, KnownErrorCategory::general, u"Late %1"_s.arg(i), u"x"_s);
        QCoreApplication::processEvents();
    }
    drawer->removeEventFilter(&spy);
    // No recorded paint may cover the drawer's whole rectangle.
    for (const QRect& rect : std::as_const(spy.painted))
        EXPECT_NE(rect, drawer->rect()) << "a new entry repainted the whole drawer";
    // Among siblings, child order is stacking order, later above, so the banner's higher index
    // puts it over the drawer.
    const QObjectList& stacked = drawer->parentWidget()->children();
    const auto* banner = window.findChild<ErrorBannerView*>();
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_GT(stacked.indexOf(banner), stacked.indexOf(drawer)) << "the banner lies above the drawer";
}

// The drawer's search lists what the filter rule keeps, also where case
// folding, a leading space, the category tag or the border between the
// title and the message are in play, and as entries arrive after a search.
TEST_F(ShellViews, TheDrawersSearchListsWhatTheFilterRuleKeeps)
{
    ErrorLogDrawerView drawer(errors.manager(), *settings);
    auto& manager = errors.manager();
    // A media-category entry, an accented title with a sharp s in its message, and a message that
    // starts with a space.
    manager.log(ErrorSeverity::warning, KnownErrorCategory::mediaFileNotFound, u"Clip gone"_s, u"x.mov"_s);
    manager.log(ErrorSeverity::info, KnownErrorCategory::general, u"\u00C9cran Two"_s, u"Stra\u00DFe"_s);
    manager.log(ErrorSeverity::error, KnownErrorCategory::general, u"Output"_s, u" lost the SIGNAL"_s);
    manager.setLogDrawerOpen(true);
    // The queries try case folding, leading and trailing spaces, the bracketed tag, and 'gonex',
    // which only fits across the join of 'Clip gone' and 'x.mov'.
    const QString queries[] = {u"media"_s,  u"MEDIA"_s,  u"gonex"_s,      u"gone"_s,    u"\u00E9CRAN"_s,
                               u"strasse"_s, u"STRA\u00DF"_s, u" lost"_s, u" signal"_s, u"signal "_s,
                               u"[media]"_s, u"o"_s,      u"\u001F"_s,    u"x"_s};
    // For each query the drawer's count must equal what filteredEntryIndices keeps over the full
    // history, before and after a new entry.
    for (const QString& query : queries) {
        drawer.setSearchQuery(query);
        EXPECT_EQ(drawer.visibleEntryCount(), shell::filteredEntryIndices(manager.errorHistory(), std::nullopt, query).size())
            << qPrintable(query);
        // A new entry titled with the query arrives after the search is set, so the check also
        // covers how arrivals are filtered.
        manager.log(ErrorSeverity::info, KnownErrorCategory::general, u"Late "_s + query, u"y"_s);
        EXPECT_EQ(drawer.visibleEntryCount(), shell::filteredEntryIndices(manager.errorHistory(), std::nullopt, query).size())
            << "after a new entry: " << qPrintable(query);
    }
}

TEST(MenuRules, TitlesAndEnablementFollowTheState)
{
    namespace menu = menu_rules;
    // With something to undo the action name follows 'Undo '; an empty name or nothing to undo
    // gives plain 'Undo' with no trailing space.
    EXPECT_EQ(menu::undoTitle(true, u"Move Cue"_s), u"Undo Move Cue"_s);
    EXPECT_EQ(menu::undoTitle(true, QString()), u"Undo"_s) << "no trailing space";
    EXPECT_EQ(menu::undoTitle(false, u"Move Cue"_s), u"Undo"_s);
    EXPECT_EQ(menu::redoTitle(true, u"Rename"_s), u"Redo Rename"_s);
    // CueMenuState is built from two flags and a count, in that order.
    const struct {
        menu::CueMenuState state;
        bool clear;
        bool duplicate;
        bool sort;
        bool renumber;
    } cases[] = {
        {{false, false, 0}, false, false, false, false},
        {{true, false, 1}, true, true, false, true},
        {{true, false, 2}, true, true, true, true},
        {{true, true, 5}, true, true, false, false},
    };
    // First flag off turns everything off; a count of 1 allows all but sort; 2 allows sort too;
    // the second flag on turns sort and renumber off while clear and duplicate stay.
    for (const auto& c : cases) {
        EXPECT_EQ(menu::isClearPlaylistEnabled(c.state), c.clear);
        EXPECT_EQ(menu::isDuplicateOrDeleteEnabled(c.state), c.duplicate);
        EXPECT_EQ(menu::isSortEnabled(c.state), c.sort);
        EXPECT_EQ(menu::isRenumberEnabled(c.state), c.renumber);
    }
}

TEST(MenuRules, UpdateChecksPauseDuringAShowAndSayWhy)
{
    const QString paused = u"Updates are paused while a show is active (Show Mode locked, program loaded, or outputs open)"_s;
    const QString normal = u"Check for software updates"_s;
    // Enabled only when a check is possible and neither a show nor outputs are active; the tip
    // reads only the show and output flags, so a blocked check with nothing active keeps the
    // normal tip.
    const struct {
        bool canCheck;
        bool showActive;
        bool outputsActive;
        bool enabled;
        // A reference to one of the two local strings, which outlive the loop.
        const QString& tip;
    } cases[] = {
        {true, false, false, true, normal},  {false, false, false, false, normal},
        {true, true, false, false, paused},  {true, false, true, false, paused},
        {false, false, true, false, paused},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menu_rules::isCheckForUpdatesEnabled(c.canCheck, c.showActive, c.outputsActive), c.enabled);
        EXPECT_EQ(menu_rules::checkForUpdatesToolTip(c.showActive, c.outputsActive), c.tip);
    }
}

// Depth first through the menus and their submenus, comparing each action's text with
// menuText(title), the form menus display; the first match wins and null means none.
QAction* findItem(const QList<QAction*>& items, const QString& title)
{
    for (QAction* item : items) {
        if (item->text() == menuText(title))
            return item;
        // An action that opens a submenu is checked itself before its contents.
        if (item->menu()) {
            if (QAction* found = findItem(item->menu()->actions(), title))
                return found;
        }
    }
    return nullptr;
}

QAction* menuItem(QMainWindow& window, const QString& title)
{
    return findItem(window.menuBar()->actions(), title);
}

TEST_F(ShellViews, MenusFollowTheHubAndTheBindingsAndRefreshOncePerTurn)
{
    // An in-memory store, so bindings changed here go nowhere else.
    app::InMemoryShortcutStore shortcuts;
    app::KeyboardHandler::Options keyboardOptions;
    keyboardOptions.store = &shortcuts;
    app::KeyboardHandler keyboard(keyboardOptions);
    // The handler is in services before the window is built.
    services.keyboard = &keyboard;
    MainWindow window(services);
    // With no cues, duplicate is disabled but already shows its default Ctrl+D binding.
    QAction* duplicate = menuItem(window, u"Duplicate Selected Cue"_s);
    ASSERT_NE(duplicate, nullptr);
    EXPECT_FALSE(duplicate->isEnabled());
    EXPECT_EQ(duplicate->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    EXPECT_FALSE(menuItem(window, u"Clear Playlist"_s)->isEnabled());
    // The recent-projects placeholder is present but disabled.
    QAction* noRecent = menuItem(window, u"No Recent Projects"_s);
    ASSERT_NE(noRecent, nullptr);
    EXPECT_FALSE(noRecent->isEnabled());

    using playout::test::cue;
    // Two cues, enough to allow sorting.
    show({cue("a", model::MediaType::wait, 1.0), cue("b", model::MediaType::wait, 1.0)});
    (void)keyboard.setShortcut(app::KeyboardShortcut::withCharacter(u"k"_s, app::KeyboardShortcut::kCommand),
                               app::KeyboardAction::duplicateItem);
    // A named undo step on the hub's manager, for the Undo title.
    hub().undoManager().setActionName(u"Add Cues"_s);
    hub().undoManager().registerUndo(&hub(), [] {});
    // Lets the menus refresh before the checks.
    tv::test::pumpEvents();
    EXPECT_EQ(duplicate->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
    EXPECT_TRUE(menuItem(window, u"Sort Playlist by Cue Number"_s)->isEnabled());
    EXPECT_NE(menuItem(window, u"Undo Add Cues"_s), nullptr);

    // A binding without Ctrl or Super gives no menu shortcut; the handler still performs it.
    (void)keyboard.setShortcut(app::KeyboardShortcut::withCharacter(u"k"_s, 0), app::KeyboardAction::duplicateItem);
    tv::test::pumpEvents();
    EXPECT_TRUE(duplicate->shortcut().isEmpty());

    // Fifty change signals in one turn must coalesce into a single refresh.
    const int before = window.menus()->refreshCount();
    for (int i = 0; i < 50; ++i)
        Q_EMIT hub().objectWillChange();
    tv::test::pumpEvents();
    EXPECT_EQ(window.menus()->refreshCount(), before + 1) << "fifty changes in one turn, one refresh";
}

TEST_F(ShellViews, HelpItemsOpenTheManualTheMailAndTheSiteAndUpdatesPauseWithOutputsOpen)
{
    // Records the URLs the help items open instead of opening them.
    tv::test::RecordingWorkspace workspace;
    app::HelpManager::Options helpOptions;
    helpOptions.workspace = &workspace;
    // No folder holds a manual, so the manual item falls back to the website.
    helpOptions.installedFolder = u"/nonexistent"_s;
    helpOptions.programFolder = u"/nonexistent"_s;
    helpOptions.currentFolder = u"/nonexistent"_s;
    helpOptions.websiteURL = u"https://tessaro.example/"_s;
    helpOptions.supportAddress = u"help@tessaro.example"_s;
    const app::HelpManager help(helpOptions);
    app::AppUpdater::Options updaterOptions;
    updaterOptions.feedURL = QUrl(u"https://tessaro.example/appcast.xml"_s);
    updaterOptions.defaults = store.get();
    app::AppUpdater updater(std::move(updaterOptions));
    // Help and updater go into services before the window is built.
    services.help = &help;
    services.updater = &updater;
    MainWindow window(services);

    QAction* manual = menuItem(window, u"Tessaro Vanta User Manual"_s);
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(manual->shortcut(), QKeySequence(Qt::Key_F1));
    // Three items triggered in order record three URLs in the same order.
    manual->trigger();
    menuItem(window, u"Contact Support & Feedback..."_s)->trigger();
    menuItem(window, u"Online Documentation & Website..."_s)->trigger();
    ASSERT_EQ(workspace.opened.size(), 3);
    EXPECT_EQ(workspace.opened.at(0), QUrl(u"https://tessaro.example/"_s)) << "no manual: the web site";
    EXPECT_EQ(workspace.opened.at(1).scheme(), u"mailto"_s);
    // The mailto query is decoded fully before the subject is searched.
    EXPECT_TRUE(workspace.opened.at(1).query(QUrl::FullyDecoded).contains(u"subject=Tessaro Vanta Support (v"_s));
    EXPECT_EQ(workspace.opened.at(2), QUrl(u"https://tessaro.example/"_s));

    QAction* check = menuItem(window, u"Check for Updates..."_s);
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isEnabled());
    // Open outputs pause update checks and switch the tooltip.
    hub().setIsProjectOutputActive(true);
    tv::test::pumpEvents();
    EXPECT_FALSE(check->isEnabled());
    EXPECT_TRUE(check->toolTip().startsWith(u"Updates are paused"_s));
}

TEST_F(ShellViews, TheControlMenuNamesTheCompositorModeItLeads)
{
    MainWindow window(services);
    QAction* enter = menuItem(window, u"Enter Stage Compositor Mode"_s);
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(enter->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    // Turning the mode on through the hub flips the item's text to Exit after a turn.
    hub().setIsCompositorMode(true);
    tv::test::pumpEvents();
    EXPECT_EQ(enter->text(), u"Exit Stage Compositor Mode"_s);
    // Triggered in the mode, the item leaves it.
    enter->trigger();
    EXPECT_FALSE(hub().isCompositorMode());
    tv::test::pumpEvents();
    EXPECT_EQ(enter->text(), u"Enter Stage Compositor Mode"_s);
    // Triggered again, it cannot enter, since services has no stageCompositor here.
    enter->trigger();
    EXPECT_FALSE(hub().isCompositorMode()) << "without the compositor's model the mode is not entered";
}

TEST_F(ShellViews, ThePatchBayItemIsGreyedUntilItsWindowCanBeShown)
{
    {
        // A window with no patch bay callback, in its own scope so it is gone before the second.
        MainWindow window(services);
        QAction* patchBay = menuItem(window, u"Output Patch Bay..."_s);
        ASSERT_NE(patchBay, nullptr);
        EXPECT_FALSE(patchBay->isEnabled());
        EXPECT_EQ(patchBay->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    }
    int shown = 0;
    // The callback counts its calls.
    services.showPatchBay = [&shown] { ++shown; };
    MainWindow window(services);
    QAction* patchBay = menuItem(window, u"Output Patch Bay..."_s);
    ASSERT_NE(patchBay, nullptr);
    EXPECT_TRUE(patchBay->isEnabled());
    patchBay->trigger();
    EXPECT_EQ(shown, 1);
}

// The menus with the stage compositor's model made on the hub.
class ShellViewsWithCompositor : public ShellViews {
protected:
    // The hook is set in the constructor, ahead of SetUp; it installs the assembly into the
    // playout services.
    ShellViewsWithCompositor()
    {
        adjustServices = [this](playout::PlayoutServices& s) { assembly.install(s); };
    }
    void SetUp() override
    {
        ShellViews::SetUp();
        // The window reaches the compositor's model through this callback.
        services.stageCompositor = [this] { return assembly.model(); };
    }

    // The neighbours come from a lambda: the fixture's clock as scheduler and the isolated error
    // manager, both base members already built when this member is.
    app::StageCompositorAssembly assembly{[this] {
        app::StageCompositorAssembly::Neighbours n;
        n.scheduler = &clock;
        n.errorManager = &errors.manager();
        return n;
    }()};
};

TEST_F(ShellViewsWithCompositor, UndoAndRedoActOnTheCompositorsHistoryInItsMode)
{
    using playout::test::cue;
    show({cue("a", model::MediaType::wait, 1.0)});
    // A cue-list undo step, to tell its history from the compositor's.
    hub().undoManager().setActionName(u"Add Cues"_s);
    hub().undoManager().registerUndo(&hub(), [] {});
    // A timeline of one track with one layer ending at 5, set on the compositor's model before the
    // window is built.
    compositor::StageCompositorViewModel& model = *assembly.model();
    model::CompositionTimeline timeline;
    timeline.id = QUuid::createUuid();
    model::CompositionTrack track;
    track.id = QUuid::createUuid();
    model::Layer layer;
    layer.id = QUuid::createUuid();
    layer.timelineOut = 5;
    track.layers.push_back(layer);
    timeline.tracks.push_back(track);
    model.setTimeline(timeline);

    MainWindow window(services);
    menuItem(window, u"Enter Stage Compositor Mode"_s)->trigger();
    ASSERT_TRUE(hub().isCompositorMode());
    tv::test::pumpEvents();
    // In the mode the Undo item follows the compositor's history, so the cue-list title is absent
    // and plain Undo is disabled.
    EXPECT_EQ(menuItem(window, u"Undo Add Cues"_s), nullptr) << "the cue list's history is not the one shown";
    QAction* undo = menuItem(window, u"Undo"_s);
    ASSERT_NE(undo, nullptr);
    EXPECT_FALSE(undo->isEnabled()) << "the compositor's history is empty";

    // A named edit setting the layer's opacity to 0.25; undoing it brings back 1.0, the value
    // before the edit.
    model.performEdit(u"Edit Layer"_s, std::nullopt,
                      [&model] { model.editableTimeline().tracks[0].layers[0].opacity = 0.25; });
    tv::test::pumpEvents();
    ASSERT_EQ(undo->text(), u"Undo Edit Layer"_s);
    ASSERT_TRUE(undo->isEnabled());
    undo->trigger();
    EXPECT_EQ(model.timeline().tracks[0].layers[0].opacity, 1.0);
    // Undoing in the compositor leaves the cue-list step in place.
    EXPECT_TRUE(hub().undoManager().canUndo()) << "the cue list's step stays";
    tv::test::pumpEvents();
    QAction* redo = menuItem(window, u"Redo Edit Layer"_s);
    ASSERT_NE(redo, nullptr);
    redo->trigger();
    EXPECT_EQ(model.timeline().tracks[0].layers[0].opacity, 0.25);

    // Leaving the mode returns the item to the cue list's history.
    hub().leaveCompositorMode();
    tv::test::pumpEvents();
    EXPECT_EQ(undo->text(), u"Undo Add Cues"_s) << "back to the cue list's history";
}

}  // namespace
}  // namespace tv::ui
