// The welcome sheet: shown over the main window at the first start and
// from the Help menu, closed by "Get Started" (Return), which alone
// records the first run; its opt-in stores and applies the crash-report
// choice at once; drawn in the theme's colours. The preferences window
// opens from Edit > Preferences..., one per main window.

#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "platform/CrashReportSink.h"
#include "platform/CrashReportingPreference.h"
#include "platform/UserDefaults.h"
#include "playout/PlayoutFixture.h"
#include "support/IsolatedErrorManager.h"
#include "ui/common/ThemeColors.h"
#include "ui/preferences/PreferencesWindow.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/WelcomeOnboardingView.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

// Fixture and tests for the main window's welcome sheet and its Preferences entry. SetUp builds a
// settings manager and a UI state controller over one temporary defaults store and puts them, the
// hub, the error manager, the store and the crash-reporting preference into PanelServices, from
// which every MainWindow here is built. The crash-reporting preference writes its flag into that
// same store and drives a sink spooling into a temporary folder, so tests can read both the stored
// choice and the queued report count directly. The first-run flag is read straight from the store,
// with an absent key counting as false.
class WelcomeSheet : public playout::test::PlayoutFixture {
protected:
    void SetUp() override
    {
        // Widgets cannot be shown without a display, so every test of this fixture skips instead
        // of failing.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        app::SettingsManager::Options settingsOptions;
        // The manager and the controller share the fixture's store, so values they write are
        // visible to the helpers below.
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
        services.crashReporting = &crashReporting;
    }
    void TearDown() override { destroyHub(); }

    [[nodiscard]] bool firstRunRecorded() const
    {
        // An absent key reads as false, so a fresh temporary store behaves as a first start.
        return store->boolValue(u"hasCompletedFirstRun"_s).value_or(false);
    }
    static QAction* menuItem(QMainWindow& window, const QString& title)
    {
        // Every top-level menu is searched by exact item text, ellipsis included; null is returned
        // when nothing matches.
        for (QAction* menu : window.menuBar()->actions())
            for (QAction* item : menu->menu()->actions())
                if (item->text() == title)
                    return item;
        return nullptr;
    }

    std::unique_ptr<platform::UserDefaults> store = platform::UserDefaults::temporary();
    tv::test::TempFolder spool;
    // Members are built in declaration order, so the store and the spool folder exist before the
    // sink and the preference that take them.
    platform::CrashReportSink sink{spool.path()};
    platform::CrashReportingPreference crashReporting{*store, sink};
    std::unique_ptr<app::SettingsManager> settings;
    std::unique_ptr<app::UIStateController> state;
    // Filled in SetUp; each MainWindow is constructed from it.
    PanelServices services;
};

TEST_F(WelcomeSheet, TheFirstStartShowsItAndReturnRecordsTheFirstRun)
{
    MainWindow window(services);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The sheet appears only after the window is shown, so the test waits for it instead of
    // checking at once.
    ASSERT_TRUE(tv::test::waitUntil([&] { return window.welcomeSheet() && window.welcomeSheet()->isVisible(); }));
    WelcomeOnboardingView* sheet = window.welcomeSheet();
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal) << "a sheet, so the show keys step aside";
    EXPECT_FALSE(firstRunRecorded());
    // Return activates the default button, Get Started, which writes the flag straight away.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(firstRunRecorded());
    ASSERT_TRUE(tv::test::waitUntil([&] { return window.welcomeSheet() == nullptr; })) << "Get Started closes it";
}

TEST_F(WelcomeSheet, OnlyGetStartedRecordsAndTheHelpMenuBringsItBack)
{
    {
        // This window lives in its own scope, so it is destroyed before a second one is built over
        // the same services.
        MainWindow window(services);
        window.show();
        ASSERT_TRUE(tv::test::waitUntil([&] { return window.welcomeSheet() != nullptr; }));
        window.welcomeSheet()->reject();  // Esc or the window's close
        EXPECT_FALSE(firstRunRecorded()) << "a sheet closed otherwise comes back at the next start";
    }
    // With the first run marked complete, a new window must not open the sheet by itself.
    ASSERT_TRUE(store->setBool(u"hasCompletedFirstRun"_s, true).ok());
    MainWindow window(services);
    window.show();
    // Pending events are run so a sheet queued at show would already exist; null then means none
    // was opened.
    tv::test::pumpEvents();
    EXPECT_EQ(window.welcomeSheet(), nullptr) << "not after the first run";
    QAction* welcome = menuItem(window, u"Welcome to Tessaro Vanta..."_s);
    ASSERT_NE(welcome, nullptr);
    welcome->trigger();
    ASSERT_NE(window.welcomeSheet(), nullptr);
    window.welcomeSheet()->reject();
    EXPECT_TRUE(firstRunRecorded()) << "whatever is done in it, the first run stays complete";
}

TEST_F(WelcomeSheet, TheOptInIsStoredAndAppliedAtOnce)
{
    ASSERT_TRUE(store->setBool(u"hasCompletedFirstRun"_s, true).ok());
    WelcomeOnboardingView::Options options;
    options.defaults = store.get();
    options.crashReporting = &crashReporting;
    WelcomeOnboardingView sheet(options);
    QCheckBox* toggle = sheet.crashReportingToggle();
    ASSERT_NE(toggle, nullptr);
    // With nothing stored yet, the toggle starts unchecked.
    EXPECT_FALSE(toggle->isChecked()) << "off when nothing is stored";
    toggle->setChecked(true);
    // Checking the toggle writes the choice to the store synchronously, with no event loop in
    // between.
    EXPECT_EQ(store->boolValue(u"crashReportingEnabled"_s), true);
    // A report is queued so that switching off has something to discard.
    ASSERT_TRUE(sink.recordNonFatal(u"com.tessaro.test"_s, 1, {}));
    ASSERT_GT(sink.unsentReportCount(), 0);
    toggle->setChecked(false);
    EXPECT_EQ(store->boolValue(u"crashReportingEnabled"_s), false);
    EXPECT_EQ(sink.unsentReportCount(), 0) << "switching off discards the queued reports";
    // A new view takes its initial toggle state from the store, so it shows the last choice, off.
    WelcomeOnboardingView again(options);
    EXPECT_FALSE(again.crashReportingToggle()->isChecked()) << "the stored state";
}

TEST_F(WelcomeSheet, ItIsDrawnInTheThemesColours)
{
    for (model::AppTheme theme : {model::AppTheme::darkMode, model::AppTheme::lightMode}) {
        WelcomeOnboardingView::Options options;
        options.defaults = store.get();
        options.theme = theme;
        WelcomeOnboardingView sheet(options);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        const QImage image = sheet.grab().toImage();
        // The grabbed image is in device pixels, so logical points are scaled by this ratio before
        // sampling.
        const qreal ratio = image.devicePixelRatio();
        // A point 4 logical pixels in from the top-left corner is taken as the sheet's background.
        EXPECT_EQ(image.pixel(QPoint(4, 4) * ratio), toQColor(model::backgroundColor(theme, 0)).rgb())
            << model::toString(theme).toStdString() << ": the sheet's background";
        // Inside the first card, right of its icon square and below its title.
        const QList<QLabel*> labels = sheet.findChildren<QLabel*>();
        const auto title = std::find_if(labels.cbegin(), labels.cend(),
                                        [](QLabel* l) { return l->text() == u"Deterministic Playout"_s; });
        ASSERT_NE(title, labels.cend());
        // For example, if the title's top-left maps to (100, 40) in the sheet and the title is 20
        // high, the point becomes (100, 61), then (94, 61) after the shift.
        const QPoint inCard = (*title)->mapTo(&sheet, QPoint(0, (*title)->height() + 1)) - QPoint(6, 0);
        EXPECT_EQ(image.pixel(inCard * ratio), toQColor(model::surfaceColor(theme, 0)).rgb())
            << model::toString(theme).toStdString() << ": the card's surface";
    }
}

TEST_F(WelcomeSheet, PreferencesOpenFromTheEditMenuOncePerWindow)
{
    // The flag is set so that no welcome sheet opens over this window.
    ASSERT_TRUE(store->setBool(u"hasCompletedFirstRun"_s, true).ok());
    MainWindow window(services);
    QAction* preferences = menuItem(window, u"Preferences..."_s);
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(preferences->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    preferences->trigger();
    // The second trigger must reuse the open window rather than create another.
    preferences->trigger();
    // Only windows parented to this main window are counted, which is what makes the check per
    // window.
    const QList<PreferencesWindow*> windows = window.findChildren<PreferencesWindow*>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows.at(0)->isVisible());
    EXPECT_EQ(windows.at(0)->windowTitle(), u"Preferences"_s);
    // The window opens on the general category.
    EXPECT_EQ(windows.at(0)->selectedCategory(), PreferenceCategory::general);
}

}  // namespace
}  // namespace tv::ui
