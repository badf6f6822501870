// The preferences window on the playout tests' hub: its categories and
// panes, its colour scheme, the keyboard handler's exclusion, and the
// General, Cue Defaults, Shortcuts, About and Acknowledgements panes
// driven with QTest events and grabbed for their colours.

#include "app/AppUpdater.h"
#include "app/HelpManager.h"
#include "app/KeyboardHandler.h"
#include "app/KeyboardShortcutStore.h"
#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "devices/ndi/FakeNDIRuntimeLibrary.h"
#include "devices/ndi/NDILibrary.h"
#include "platform/CrashReportSink.h"
#include "platform/CrashReportingPreference.h"
#include "platform/UserDefaults.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutFixture.h"
#include "support/ManualStepScheduler.h"
#include "support/RecordingWorkspace.h"
#include "ui/common/ThemeColors.h"
#include "ui/preferences/AboutPane.h"
#include "ui/preferences/AcknowledgementsPane.h"
#include "ui/preferences/CueDefaultsPane.h"
#include "ui/preferences/GeneralPane.h"
#include "ui/preferences/PreferencesViewModel.h"
#include "ui/preferences/PreferencesWindow.h"
#include "ui/preferences/ShortcutsPane.h"
#include "ui/preferences/ThirdPartyComponents.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStandardItemModel>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

using app::KeyboardAction;
using app::KeyboardActionCategory;

// Builds settings over a temporary defaults store and a keyboard handler over an in-memory
// shortcut store, both reporting to the fixture's error manager, then fills the services a window
// takes. Tests add further services, such as crash reporting, the updater or a workspace, before
// calling makeWindow.
class Preferences : public playout::test::PlayoutFixture {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        app::SettingsManager::Options settingsOptions;
        // The settings read and write the fixture's store, so tests can check the stored strings
        // under keys such as "appTheme" directly.
        settingsOptions.defaults = store.get();
        settingsOptions.errorManager = &errors.manager();
        appSettings = std::make_unique<app::SettingsManager>(settingsOptions);
        app::KeyboardHandler::Options keyboardOptions;
        keyboardOptions.store = &shortcuts;
        keyboardOptions.errorManager = &errors.manager();
        keyboard = std::make_unique<app::KeyboardHandler>(keyboardOptions);
        services.hub = &hub();
        services.settings = appSettings.get();
        services.errors = &errors.manager();
        services.keyboard = keyboard.get();
        services.defaults = store.get();
        // A manual scheduler, so timed resets such as the copy label's happen only when a test
        // calls steps.advance.
        services.steps = &steps;
        // By default no NDI runtime is found; the acknowledgements test counts the NDI row on that
        // basis.
        services.locateNDIRuntime = [] { return std::optional<QString>(); };
    }
    void TearDown() override
    {
        // The brightness is set through a static call, so it is reset to 0 after each test,
        // because the scheme tests change it.
        model::AppThemeBrightness::setCurrentBrightness(0);
        destroyHub();
    }

    std::unique_ptr<PreferencesWindow> makeWindow()
    {
        // Present and wait for exposure so that later clicks and grabs land on a laid-out, visible
        // window.
        auto window = std::make_unique<PreferencesWindow>(services);
        window->present();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }
    template <typename Pane>
    Pane* paneOf(PreferencesWindow& window)
    {
        // Gives null when the current pane is of another class; tests assert on that before using
        // the pane.
        return qobject_cast<Pane*>(window.currentPane());
    }
    // The sidebar row of `category`, clicked as the operator would.
    static void clickCategory(PreferencesWindow& window, PreferenceCategory category)
    {
        QTreeView* sidebar = window.sidebar();
        const auto* items = static_cast<QStandardItemModel*>(sidebar->model());
        // The search is recursive because categories sit under group rows. "General" and "About"
        // are both a group title and a category title; the group row is found first, so back()
        // picks the category row.
        const QList<QStandardItem*> found = items->findItems(title(category), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty()) << title(category).toStdString();
        const QModelIndex index = found.back()->index();
        // Scrolls first so the row's visual rectangle lies inside the viewport before it is
        // clicked.
        sidebar->scrollTo(index);
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualRect(index).center());
    }
    static QColor pixel(QWidget& widget, QPoint at)
    {
        const QImage image = widget.grab().toImage();
        // grab() renders in device pixels, so the logical point is scaled by the device pixel
        // ratio to reach the same spot.
        return image.pixelColor(at * image.devicePixelRatio());
    }

    // Members are destroyed in reverse order, so the settings and the keyboard handler go before
    // the store and the shortcut store they point to.
    std::unique_ptr<platform::UserDefaults> store = platform::UserDefaults::temporary();
    std::unique_ptr<app::SettingsManager> appSettings;
    app::InMemoryShortcutStore shortcuts;
    std::unique_ptr<app::KeyboardHandler> keyboard;
    tv::test::ManualStepScheduler steps;
    PanelServices services;
};

// ---- the window ----

TEST_F(Preferences, EachSidebarRowShowsItsPaneAndAnEmptySelectionShowsGeneral)
{
    // Counts calls of the audio section factory; a single visit to Audio Output should build it
    // once.
    int sectionsMade = 0;
    services.audioOutputSection = [&](QWidget* parent) {
        ++sectionsMade;
        auto* section = new QLabel(u"direct audio"_s, parent);
        return section;
    };
    auto window = makeWindow();
    // The window opens at 900 by 580 with a minimum of 860 by 560, and the sidebar is 210 wide.
    EXPECT_EQ(window->size(), QSize(900, 580));
    EXPECT_EQ(window->minimumSize(), QSize(860, 560));
    EXPECT_EQ(window->sidebar()->width(), 210);
    EXPECT_EQ(window->selectedCategory(), PreferenceCategory::general);
    ASSERT_NE(paneOf<GeneralPane>(*window), nullptr);

    // The table ends on General, so the loop also checks that returning to a category shows its
    // pane again.
    const struct {
        PreferenceCategory category;
        const char* paneClass;
    } table[] = {
        {PreferenceCategory::cueDefaults, "tv::ui::CueDefaultsPane"},
        {PreferenceCategory::shortcuts, "tv::ui::ShortcutsPane"},
        {PreferenceCategory::watchfolders, "QWidget"},
        {PreferenceCategory::audioOutput, "QLabel"},
        {PreferenceCategory::ndiOutput, "QWidget"},
        {PreferenceCategory::osc, "QWidget"},
        {PreferenceCategory::midi, "QWidget"},
        {PreferenceCategory::timecode, "QWidget"},
        {PreferenceCategory::dmx, "QWidget"},
        {PreferenceCategory::stageSync, "QWidget"},
        {PreferenceCategory::about, "tv::ui::AboutPane"},
        {PreferenceCategory::acknowledgements, "tv::ui::AcknowledgementsPane"},
        {PreferenceCategory::general, "tv::ui::GeneralPane"},
    };
    for (const auto& c : table) {
        clickCategory(*window, c.category);
        EXPECT_EQ(window->selectedCategory(), c.category);
        EXPECT_STREQ(window->currentPane()->metaObject()->className(), c.paneClass) << title(c.category).toStdString();
    }
    EXPECT_EQ(sectionsMade, 1);

    // A category without a pane shows the theme's background.
    appSettings->setAppTheme(model::AppTheme::sunset);
    clickCategory(*window, PreferenceCategory::midi);
    tv::test::pumpEvents();
    QScrollArea* detail = window->detail();
    // Maps a point 40 pixels into the detail area to window coordinates; with brightness still at
    // its starting 0, it should match Sunset's background at brightness 0.
    EXPECT_EQ(pixel(*window, detail->mapTo(window.get(), QPoint(40, 40))).rgb(),
              toQColor(model::backgroundColor(model::AppTheme::sunset, 0)).rgb());

    // A pane registered later shows when its category is selected.
    window->setPaneFactory(PreferenceCategory::midi,
                           [](PreferencesViewModel&, QWidget* parent) { return new QLabel(u"midi"_s, parent); });
    // MIDI is still selected, so registering its factory replaces the shown pane at once.
    EXPECT_STREQ(window->currentPane()->metaObject()->className(), "QLabel");

    window->sidebar()->selectionModel()->clearSelection();
    EXPECT_EQ(window->selectedCategory(), std::nullopt);
    // With no selection, selectedCategory reports nothing, yet the General pane is still shown.
    EXPECT_NE(paneOf<GeneralPane>(*window), nullptr) << "no category shows the General pane";
    // Group rows are not selectable.
    const auto* items = static_cast<QStandardItemModel*>(window->sidebar()->model());
    // Top-level rows are the group rows, so item(1) is the second group and item(3) the fourth,
    // the About group, which starts expanded.
    EXPECT_FALSE(items->item(1)->flags().testFlag(Qt::ItemIsSelectable));
    EXPECT_TRUE(window->sidebar()->isExpanded(items->item(3)->index()));
}

TEST_F(Preferences, TheColourSchemeTurnsLightAt045AndAlwaysInLightMode)
{
    auto window = makeWindow();
    // Dusk turns light between brightness 0.44 and 0.45; Light Mode is light even at 0, and Dark
    // Mode stays dark at 0.
    const struct {
        model::AppTheme theme;
        double brightness;
        bool dark;
    } table[] = {
        {model::AppTheme::dusk, 0.44, true},
        {model::AppTheme::dusk, 0.45, false},
        {model::AppTheme::lightMode, 0.0, false},
        {model::AppTheme::darkMode, 0.0, true},
    };
    for (const auto& c : table) {
        appSettings->setAppTheme(c.theme);
        appSettings->setThemeBrightness(c.brightness);
        tv::test::pumpEvents();
        EXPECT_EQ(window->model().isDarkScheme(), c.dark) << c.brightness;
        auto* general = paneOf<GeneralPane>(*window);
        ASSERT_NE(general, nullptr);
        // The "App Theme:" label takes the primary text colour of the scheme.
        const auto labels = general->findChildren<QLabel*>();
        // The label is expected to exist; the iterator is dereferenced without a check.
        const auto* label = *std::find_if(labels.begin(), labels.end(),
                                          [](QLabel* l) { return l->text() == u"App Theme:"_s; });
        // Expected text colour: black in Light Mode, white on any dark scheme, and a near-black
        // grey of 0.08 per channel on a light scheme outside Light Mode, such as Dusk at 0.45.
        const QColor expected = c.theme == model::AppTheme::lightMode ? QColor(Qt::black)
                                : c.dark                              ? QColor(Qt::white)
                                                                      : QColor::fromRgbF(0.08f, 0.08f, 0.08f);
        EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb(), expected.rgb())
            << model::toString(c.theme).toStdString() << " at " << c.brightness;
        // The window background always follows the theme's background colour at the current
        // brightness.
        EXPECT_EQ(window->palette().color(QPalette::Window).rgb(),
                  toQColor(model::backgroundColor(c.theme, c.brightness)).rgb());
    }
}

TEST_F(Preferences, TheDetailScrollsUnderAHandleOnTheThemesBackground)
{
    auto window = makeWindow();
    // The Shortcuts pane is taller than the detail area, so the vertical bar has a range to
    // scroll.
    window->selectCategory(PreferenceCategory::shortcuts);  // longer than the window
    for (const auto theme : {model::AppTheme::dusk, model::AppTheme::lightMode}) {
        appSettings->setAppTheme(theme);
        appSettings->setThemeBrightness(0.2);
        tv::test::pumpEvents();
        QScrollBar* bar = window->detail()->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        bar->setValue(0);
        // The style option is filled by hand with the bar's range, value and steps so
        // subControlRect returns the handle's rectangle at value 0.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        const QPoint origin = bar->mapTo(window.get(), QPoint(0, 0));
        // The groove sample sits at the bar's horizontal middle, halfway between the handle's
        // bottom and the bar's end, so it lies below the handle.
        const QPoint groove = origin + QPoint(bar->width() / 2, (handle.bottom() + bar->height()) / 2);
        const QColor background = toQColor(model::backgroundColor(theme, 0.2));
        EXPECT_EQ(pixel(*window, groove).rgb(), background.rgb()) << "the bar below its handle is the background";
        EXPECT_NE(pixel(*window, origin + handle.center()).rgb(), background.rgb()) << "the handle shows";
    }
}

TEST_F(Preferences, ReturnInTheWindowFiresNoGoWhileItDoesInTheMainWindow)
{
    using playout::test::cue;
    // Two wait cues give a GO something to take, which makes an active program item the sign that
    // GO fired.
    show({cue("a", model::MediaType::wait, 1.0), cue("b", model::MediaType::wait, 1.0)});
    keyboard->setPlaylistManager(&hub());
    keyboard->startMonitoring();
    auto window = makeWindow();
    window->activateWindow();
    // The preferences window must be the active window for the Return below to reach the handler
    // while it is shown.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window->sidebar(), Qt::Key_Return);
    QTest::keyClick(window.get(), Qt::Key_Down);
    tv::test::pumpEvents();
    // Return on the sidebar and Down on the window leave no program item, so the keyboard handler
    // ignores keys in this window.
    EXPECT_FALSE(hub().activeProgramItem().has_value()) << "Return in the preferences fired GO";

    // Any other focused, active top-level widget gets the same Return treated as GO.
    QWidget main;
    main.setFocusPolicy(Qt::StrongFocus);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(&main, Qt::Key_Return);
    tv::test::pumpEvents();
    EXPECT_TRUE(hub().activeProgramItem().has_value()) << "the same press elsewhere is GO";
    // Monitoring stops so the handler acts on no more keys after the test.
    keyboard->stopMonitoring();
}

TEST_F(Preferences, ARecordingTakesItsKeyHereAndEndsWhenShortcutsIsLeftOrTheWindowHides)
{
    keyboard->startMonitoring();
    auto window = makeWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    clickCategory(*window, PreferenceCategory::shortcuts);
    auto* pane = paneOf<ShortcutsPane>(*window);
    ASSERT_NE(pane, nullptr);
    // Clicking the Take / Go chip starts recording for that action.
    QTest::mouseClick(pane->chip(KeyboardAction::takeGo), Qt::LeftButton);
    EXPECT_EQ(keyboard->recordingAction(), KeyboardAction::takeGo);
    // A G typed into the sidebar is taken by the recording, which ends it and assigns G.
    QTest::keyClick(window->sidebar(), Qt::Key_G);
    EXPECT_EQ(keyboard->recordingAction(), std::nullopt);
    EXPECT_EQ(keyboard->displayString(KeyboardAction::takeGo), u"G"_s) << "the press in this window was recorded";

    // Three ways of leaving the pane: selecting another category, hiding the window and closing
    // it; each must end the recording without assigning a key.
    const std::function<void()> leave[] = {
        [&] { clickCategory(*window, PreferenceCategory::about); },
        [&] { window->hide(); },
        [&] { window->close(); },
    };
    for (size_t i = 0; i < std::size(leave); ++i) {
        // Shows the window again, since the previous pass may have hidden or closed it.
        window->present();
        clickCategory(*window, PreferenceCategory::shortcuts);
        pane = paneOf<ShortcutsPane>(*window);
        QTest::mouseClick(pane->chip(KeyboardAction::endAll), Qt::LeftButton);
        ASSERT_EQ(keyboard->recordingAction(), KeyboardAction::endAll);
        leave[i]();
        EXPECT_EQ(keyboard->recordingAction(), std::nullopt) << i;
        // End All keeps Esc because no key reached the recording.
        EXPECT_EQ(keyboard->displayString(KeyboardAction::endAll), u"Esc"_s) << "nothing assigned";
    }
    // The last pass selected Shortcuts before closing, and the window still reports it afterwards.
    EXPECT_EQ(window->selectedCategory(), PreferenceCategory::shortcuts) << "closing keeps the window's state";
    keyboard->stopMonitoring();
}

// ---- General and Cue Defaults ----

TEST_F(Preferences, GeneralControlsWriteTheirOwnersAtOnce)
{
    QTemporaryDir spool;
    platform::CrashReportSink sink(spool.path());
    // A crash sink over a temporary spool with collection on, and the preference over the
    // fixture's store and that sink.
    sink.setCollectionEnabled(true);
    platform::CrashReportingPreference crash(*store, sink);
    services.crashReporting = &crash;
    auto window = makeWindow();
    auto* pane = paneOf<GeneralPane>(*window);
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(sink.isCollectionEnabled()) << "showing the toggle's first reading called the preference";
    // Reading the preference for the toggle wrote no key to the store.
    EXPECT_FALSE(store->boolValue(QString::fromLatin1(platform::CrashReportingPreference::kDefaultsKey)).has_value());
    EXPECT_TRUE(pane->mutePreviewToggle()->isChecked()) << "the preview starts muted";

    // setCurrentIndex does not emit activated, the signal Qt sends for a user's choice, so pick
    // emits it by hand for the pane to act on.
    const auto pick = [](QComboBox* box, const QString& text) {
        const int row = box->findText(text);
        ASSERT_GE(row, 0) << text.toStdString();
        box->setCurrentIndex(row);
        Q_EMIT box->activated(row);
    };
    pick(pane->themePicker(), u"Light Mode"_s);
    tv::test::pumpEvents();
    EXPECT_EQ(appSettings->appTheme(), model::AppTheme::lightMode);
    EXPECT_EQ(store->stringValue(u"appTheme"_s), u"Light Mode"_s);
    // Light Mode hides the brightness row.
    EXPECT_TRUE(pane->brightnessRow()->isHidden());

    // Stored while Light Mode is shown; after switching to Dusk, the slider shows it as 300, that
    // is, 0.3 on a scale of 1000.
    appSettings->setThemeBrightness(0.3);
    pick(pane->themePicker(), u"Dusk"_s);
    tv::test::pumpEvents();
    EXPECT_FALSE(pane->brightnessRow()->isHidden());
    EXPECT_EQ(pane->brightnessSlider()->value(), 300) << "the stored brightness is back";
    // End moves the slider to its maximum, which is stored as 1.0.
    QTest::keyClick(pane->brightnessSlider(), Qt::Key_End);
    EXPECT_EQ(appSettings->themeBrightness(), 1.0);

    // Each toggle is paired with a reading of the owner it writes. The click lands 8 pixels in, on
    // the check indicator, and must flip the owner's value.
    const struct {
        QCheckBox* toggle;
        std::function<bool()> owner;
    } toggles[] = {
        {pane->alwaysOnTopToggle(), [&] { return appSettings->isProjectOutputAlwaysOnTop(); }},
        {pane->tenBitToggle(), [&] { return appSettings->enable10BitRendering(); }},
        {pane->mutePreviewToggle(), [&] { return engine().isPreviewMutedFlag(); }},
    };
    for (const auto& t : toggles) {
        const bool before = t.owner();
        QTest::mouseClick(t.toggle, Qt::LeftButton, {}, QPoint(8, t.toggle->height() / 2));
        EXPECT_EQ(t.owner(), !before) << t.toggle->text().toStdString();
    }
    pick(pane->autoSavePicker(), u"Disabled"_s);
    EXPECT_EQ(appSettings->autoSaveInterval(), 0);
    pick(pane->autoSavePicker(), u"Every 30 min"_s);
    EXPECT_EQ(appSettings->autoSaveInterval(), 30);
    // Seven minutes is not a choice, so the picker selects nothing.
    appSettings->setAutoSaveInterval(7);
    tv::test::pumpEvents();
    EXPECT_EQ(pane->autoSavePicker()->currentIndex(), -1) << "a value outside the list selects nothing";

    QCheckBox* crashToggle = pane->crashReportToggle();
    // The first click stores true, the second stores false and also turns the sink's collection
    // off.
    QTest::mouseClick(crashToggle, Qt::LeftButton, {}, QPoint(8, crashToggle->height() / 2));
    EXPECT_EQ(store->boolValue(QString::fromLatin1(platform::CrashReportingPreference::kDefaultsKey)), true);
    QTest::mouseClick(crashToggle, Qt::LeftButton, {}, QPoint(8, crashToggle->height() / 2));
    EXPECT_EQ(store->boolValue(QString::fromLatin1(platform::CrashReportingPreference::kDefaultsKey)), false);
    EXPECT_FALSE(sink.isCollectionEnabled());
}

TEST_F(Preferences, CueDefaultsSnapToTheGridAndShowTheStoredValue)
{
    auto window = makeWindow();
    clickCategory(*window, PreferenceCategory::cueDefaults);
    auto* pane = paneOf<CueDefaultsPane>(*window);
    ASSERT_NE(pane, nullptr);
    // A fresh store shows fades at 0.00s, Aspect Fit and no looping.
    EXPECT_EQ(pane->fadeInText()->text(), u"0.00s"_s);
    EXPECT_EQ(pane->gravityPicker()->currentText(), u"Aspect Fit (Letterbox)"_s);
    EXPECT_FALSE(pane->loopingToggle()->isChecked());

    // Right moves one step, so 0.25 s is stored and shown.
    QTest::keyClick(pane->fadeInSlider(), Qt::Key_Right);
    tv::test::pumpEvents();
    EXPECT_EQ(appSettings->defaultFadeInDuration(), 0.25);
    EXPECT_EQ(pane->fadeInText()->text(), u"0.25s"_s);
    // End moves to step 20, the 5 s maximum.
    QTest::keyClick(pane->fadeOutSlider(), Qt::Key_End);
    tv::test::pumpEvents();
    EXPECT_EQ(appSettings->defaultFadeOutDuration(), 5.0);
    EXPECT_EQ(pane->fadeOutText()->text(), u"5.00s"_s);

    // An off-grid 0.3 shows as "0.30s", not as the snapped 0.25, and showing it writes nothing
    // back to the setting.
    appSettings->setDefaultFadeInDuration(0.3);
    tv::test::pumpEvents();
    EXPECT_EQ(pane->fadeInText()->text(), u"0.30s"_s) << "an off-grid value shows as stored";
    EXPECT_EQ(appSettings->defaultFadeInDuration(), 0.3) << "showing it stores nothing";

    const int stretch = pane->gravityPicker()->findText(u"Stretch (Fill Canvas)"_s);
    pane->gravityPicker()->setCurrentIndex(stretch);
    Q_EMIT pane->gravityPicker()->activated(stretch);
    // The choice is stored as the lower-case "stretch" under "defaultVideoGravity".
    EXPECT_EQ(store->stringValue(u"defaultVideoGravity"_s), u"stretch"_s);
    // Each click sets its setting to true, as checked below.
    for (QCheckBox* toggle : {pane->loopingToggle(), pane->autoPlayToggle()})
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
    EXPECT_TRUE(appSettings->defaultIsLooping());
    EXPECT_TRUE(appSettings->defaultAutoPlayFiresImmediately());
}

// ---- Shortcuts ----

TEST_F(Preferences, ShortcutFiltersChipsRestoreAndResetAll)
{
    auto window = makeWindow();
    clickCategory(*window, PreferenceCategory::shortcuts);
    auto* pane = paneOf<ShortcutsPane>(*window);
    ASSERT_NE(pane, nullptr);
    // All keys are at their defaults, so Reset All is off; Take / Go has a key, so Clear is on and
    // Restore is off.
    EXPECT_FALSE(pane->resetAllButton()->isEnabled());
    EXPECT_TRUE(pane->clearButton(KeyboardAction::takeGo)->isEnabled());
    EXPECT_FALSE(pane->restoreButton(KeyboardAction::takeGo)->isEnabled());

    // Clearing Take / Go shows "Unassigned", swaps which of its buttons is enabled, names the
    // default in the Restore tooltip and turns Reset All on.
    QTest::mouseClick(pane->clearButton(KeyboardAction::takeGo), Qt::LeftButton);
    tv::test::pumpEvents();
    EXPECT_EQ(pane->chip(KeyboardAction::takeGo)->text(), u"Unassigned"_s);
    EXPECT_FALSE(pane->clearButton(KeyboardAction::takeGo)->isEnabled());
    EXPECT_TRUE(pane->restoreButton(KeyboardAction::takeGo)->isEnabled());
    EXPECT_EQ(pane->restoreButton(KeyboardAction::takeGo)->toolTip(), u"Restore the default (Return)"_s);
    EXPECT_TRUE(pane->resetAllButton()->isEnabled());

    // Lists the shown rows in kAllKeyboardActions order, so the expected vectors also check order.
    const auto shownActions = [&] {
        std::vector<KeyboardAction> shown;
        for (KeyboardAction action : app::kAllKeyboardActions) {
            if (pane->isRowShown(action))
                shown.push_back(action);
        }
        return shown;
    };
    // Only Take / Go is unassigned now, so only its row shows, and a section with no shown rows,
    // such as cue editing, hides.
    QTest::keyClicks(pane->filterField(), u"UNASSIGNED"_s);
    tv::test::pumpEvents();
    EXPECT_EQ(shownActions(), std::vector<KeyboardAction>{KeyboardAction::takeGo});
    EXPECT_FALSE(pane->isSectionShown(KeyboardActionCategory::cueEditing));
    pane->filterField()->clear();
    // Two actions have Backspace in their key text.
    QTest::keyClicks(pane->filterField(), u"backspace"_s);
    EXPECT_EQ(shownActions(),
              (std::vector<KeyboardAction>{KeyboardAction::deleteItem, KeyboardAction::compositorDeleteClip}));
    pane->filterField()->clear();
    QTest::keyClicks(pane->filterField(), u"no such thing"_s);
    for (KeyboardActionCategory category :
         {KeyboardActionCategory::playout, KeyboardActionCategory::cueEditing, KeyboardActionCategory::compositor})
        EXPECT_FALSE(pane->isSectionShown(category));
    // The filter hides every section, but the fixed-list toggle stays visible.
    EXPECT_FALSE(pane->fixedListToggle()->isHidden()) << "the fixed list is never filtered";

    // The filter survives another category.
    clickCategory(*window, PreferenceCategory::general);
    clickCategory(*window, PreferenceCategory::shortcuts);
    pane = paneOf<ShortcutsPane>(*window);
    EXPECT_EQ(pane->filterField()->text(), u"no such thing"_s);
    pane->filterField()->clear();
    // clear() does not emit textEdited, so the signal is emitted by hand for the pane to drop the
    // filter.
    Q_EMIT pane->filterField()->textEdited(QString());

    // Recording shows an orange chip.
    QPushButton* chip = pane->chip(KeyboardAction::endAll);
    QTest::mouseClick(chip, Qt::LeftButton);
    tv::test::pumpEvents();
    EXPECT_EQ(chip->text(), u"Press shortcut\u2026"_s);
    // Samples 3 pixels in from the chip's left edge; red more than 20 above blue is taken as
    // orange.
    const QColor inChip = pixel(*chip, QPoint(3, chip->height() / 2));
    EXPECT_GT(inChip.red(), inChip.blue() + 20) << "orange behind a recording chip";
    // A second click ends the recording without a key, and the chip shows Esc again.
    QTest::mouseClick(chip, Qt::LeftButton);
    tv::test::pumpEvents();
    EXPECT_EQ(chip->text(), u"Esc"_s);

    // Reset All restores Return, disables itself and hides the notice box.
    QTest::mouseClick(pane->resetAllButton(), Qt::LeftButton);
    tv::test::pumpEvents();
    EXPECT_EQ(keyboard->displayString(KeyboardAction::takeGo), u"Return"_s);
    EXPECT_FALSE(pane->resetAllButton()->isEnabled());
    EXPECT_TRUE(pane->noticeBox()->isHidden());

    pane->fixedListToggle()->click();
    EXPECT_FALSE(pane->fixedList()->isHidden());
    const auto owners = pane->fixedList()->findChildren<QLabel*>();
    // Each reserved shortcut contributes two labels to the fixed list.
    EXPECT_EQ(owners.size(), 2 * static_cast<qsizetype>(app::reservedShortcuts().size()));
}

// ---- About ----

TEST_F(Preferences, TheAboutPaneHoldsUpdatesDuringAShowAndShowsThisBuildsVersion)
{
    app::AppUpdater::Options updaterOptions;
    // An updater with default options has no feed, so the update button stays disabled.
    app::AppUpdater updater(updaterOptions);
    services.updater = &updater;
    const app::HelpManager help;
    services.help = &help;
    auto window = makeWindow();
    clickCategory(*window, PreferenceCategory::about);
    auto* pane = paneOf<AboutPane>(*window);
    ASSERT_NE(pane, nullptr);
    // The label is built from the project version macro and the help manager's build number.
    EXPECT_EQ(pane->versionLabel()->text(),
              u"Version " TV_TEST_PROJECT_VERSION u" (Build "_s + help.buildNumber() + u")"_s);
    EXPECT_FALSE(pane->updateButton()->isEnabled()) << "no feed: cannot check";
    EXPECT_TRUE(pane->warningLabel()->isHidden());

    // Locking Show Mode on the hub shows the locked-out warning and the hold tooltip; unlocking
    // hides the warning again.
    hub().setIsShowModeLocked(true);
    tv::test::pumpEvents();
    EXPECT_FALSE(pane->warningLabel()->isHidden());
    EXPECT_EQ(pane->warningLabel()->text(),
              u"\u26A0\uFE0F Software updates are locked out while Show Mode is active."_s);
    EXPECT_EQ(pane->updateButton()->toolTip(),
              u"Updates are paused while a show is active (Show Mode locked, program loaded, or outputs open)"_s);
    hub().setIsShowModeLocked(false);
    tv::test::pumpEvents();
    EXPECT_TRUE(pane->warningLabel()->isHidden());

    // The button switches the window to the Acknowledgements category and its pane.
    QTest::mouseClick(pane->acknowledgementsButton(), Qt::LeftButton);
    EXPECT_EQ(window->selectedCategory(), PreferenceCategory::acknowledgements);
    EXPECT_NE(paneOf<AcknowledgementsPane>(*window), nullptr);
}

// ---- Acknowledgements ----

TEST_F(Preferences, AcknowledgementsFilterExpandOneAtATimeAndCopyForTwoSeconds)
{
    const auto& components = thirdPartyComponents();
    // The components are read from resources, and at least six are expected.
    ASSERT_GE(components.size(), 6u) << "the notices were not gathered into the resources";
    auto window = makeWindow();
    clickCategory(*window, PreferenceCategory::acknowledgements);
    auto* pane = paneOf<AcknowledgementsPane>(*window);
    ASSERT_NE(pane, nullptr);
    // The packages and, first, the NDI row (this fixture has no NDI runtime).
    const qsizetype rows = static_cast<qsizetype>(components.size()) + 1;
    const QString total = QString::number(rows) + u" Components"_s;
    EXPECT_EQ(pane->countPill()->text(), total);
    EXPECT_EQ(pane->shownIds().size(), rows);
    for (const auto& component : components) {
        EXPECT_FALSE(component.copyright.isEmpty()) << component.id.toStdString();
        EXPECT_TRUE(component.distribution.startsWith(u"Debian package "_s));
    }

    QTest::keyClicks(pane->filterField(), u"QTKEYCHAIN"_s);
    EXPECT_EQ(pane->shownIds(), QStringList{u"qtkeychain"_s});
    // The pill keeps counting every component, not just the shown ones.
    EXPECT_EQ(pane->countPill()->text(), total) << "the pill counts every component";
    EXPECT_FALSE(pane->clearFilterButton()->isHidden());
    QTest::mouseClick(pane->clearFilterButton(), Qt::LeftButton);
    EXPECT_EQ(pane->shownIds().size(), rows);
    EXPECT_TRUE(pane->clearFilterButton()->isHidden());
    QTest::keyClicks(pane->filterField(), u"   "_s);
    EXPECT_EQ(pane->shownIds().size(), rows);
    pane->filterField()->clear();
    // A phrase from the notice texts finds nothing.
    QTest::keyClicks(pane->filterField(), u"GNU LESSER GENERAL PUBLIC LICENSE Version 3"_s);
    EXPECT_TRUE(pane->shownIds().isEmpty()) << "notice texts are not searched";
    pane->filterField()->clear();

    // Badges: GPL purple, other-mit green, BSD blue.
    const struct {
        const char* id;
        QColor colour;
    } badges[] = {{"qt", system_color::purple()}, {"rtmidi", system_color::green()},
                  {"qtkeychain", system_color::blue()}};
    // Scans every pixel for one within 24 per channel of the badge colour; the first hit ends both
    // loops.
    for (const auto& b : badges) {
        QLabel* badge = pane->badge(QString::fromUtf8(b.id));
        ASSERT_NE(badge, nullptr) << b.id;
        const QImage grab = badge->grab().toImage();
        bool found = false;
        for (int x = 0; x < grab.width() && !found; ++x) {
            for (int y = 0; y < grab.height() && !found; ++y) {
                const QColor c = grab.pixelColor(x, y);
                found = std::abs(c.red() - b.colour.red()) < 24 && std::abs(c.green() - b.colour.green()) < 24
                        && std::abs(c.blue() - b.colour.blue()) < 24;
            }
        }
        EXPECT_TRUE(found) << b.id << ": no text in the badge colour";
    }

    // A click 30 pixels from the right end of the Qt header expands that row.
    QTest::mouseClick(pane->rowHeader(u"qt"_s), Qt::LeftButton, {}, QPoint(pane->rowHeader(u"qt"_s)->width() - 30, 5));
    EXPECT_EQ(pane->expandedId(), u"qt"_s);
    ASSERT_NE(pane->noticeView(u"qt"_s), nullptr);
    EXPECT_TRUE(pane->noticeView(u"qt"_s)->toPlainText().contains(u"GNU LESSER GENERAL PUBLIC LICENSE"_s));
    // Expanding rtmidi collapses Qt, so only one notice is visible at a time.
    QTest::mouseClick(pane->rowHeader(u"rtmidi"_s), Qt::LeftButton);
    EXPECT_EQ(pane->expandedId(), u"rtmidi"_s);
    EXPECT_FALSE(pane->noticeView(u"qt"_s)->isVisibleTo(pane)) << "one row expanded at a time";
    EXPECT_TRUE(pane->noticeView(u"rtmidi"_s)->isVisibleTo(pane));

    // Copying one row, then another within two seconds.
    QTest::mouseClick(pane->rowHeader(u"qt"_s), Qt::LeftButton);
    QTest::mouseClick(pane->copyButton(u"qt"_s), Qt::LeftButton);
    // The clipboard holds noticeText of the first component, which is expected to be Qt's row.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), noticeText(components.front()));
    EXPECT_EQ(pane->copyButton(u"qt"_s)->text(), u"Copied"_s);
    // After 1500 ms the label still shows "Copied", inside the two-second window.
    steps.advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(pane->copyButton(u"qt"_s)->text(), u"Copied"_s);
    // Copying rtmidi moves the copied state there, and Qt's label returns at once.
    QTest::mouseClick(pane->rowHeader(u"rtmidi"_s), Qt::LeftButton);
    QTest::mouseClick(pane->copyButton(u"rtmidi"_s), Qt::LeftButton);
    EXPECT_EQ(pane->copiedId(), u"rtmidi"_s);
    EXPECT_EQ(pane->copyButton(u"qt"_s)->text(), u"Copy License"_s);
    // Now 2100 ms after the first copy, when its reset would fall; rtmidi, copied 600 ms ago,
    // still shows "Copied".
    steps.advance(std::chrono::milliseconds(600));
    EXPECT_EQ(pane->copyButton(u"rtmidi"_s)->text(), u"Copied"_s) << "the first copy's reset leaves the second";
    // 2100 ms after the second copy, its label is back to "Copy License".
    steps.advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(pane->copyButton(u"rtmidi"_s)->text(), u"Copy License"_s);
}

TEST_F(Preferences, TheNDIRowShowsTheLicenceFileFoundNearTheRuntimeOrNamesTheRuntime)
{
    QTemporaryDir root;
    // The fake runtime is copied into sdk/lib/x86_64, and a licenses folder is made beside it.
    ASSERT_TRUE(QDir(root.path()).mkpath(u"sdk/lib/x86_64/licenses"_s));
    const QString runtime = root.filePath(u"sdk/lib/x86_64/libndi.so.6"_s);
    ASSERT_TRUE(QFile::copy(tv::test::fakeNDIPath(tv::test::FakeNDIVariant::full), runtime));
    // locateRuntime returns the first candidate that exists and nullopt when none does.
    EXPECT_EQ(devices::NDILibrary::locateRuntime({root.filePath(u"missing/libndi.so.6"_s), runtime}), runtime);
    EXPECT_EQ(devices::NDILibrary::locateRuntime({root.filePath(u"missing/libndi.so.6"_s)}), std::nullopt);

    const QString licence = u"NDI SDK License Agreement\nCopyright: 2024 Vizrt NDI AB\n\u00A9 terms\n"_s;
    // Files beside the runtime, in its parent folder or in its licenses folder are shown. Invalid
    // UTF-8, whitespace-only text and a 2 << 20 = 2,097,152-byte file are rejected, like a missing
    // file, and the pane falls back to naming the runtime.
    const struct {
        const char* where;  // relative to the runtime's folder; empty: no file
        QByteArray contents;
        bool shown;  // the notice is the file's text
    } table[] = {
        {"libndi_licenses.txt", licence.toUtf8(), true},
        {"../libndi_licenses.txt", licence.toUtf8(), true},
        {"licenses/libndi_licenses.txt", licence.toUtf8(), true},
        {"libndi_licenses.txt", QByteArray("\xff\xfe not UTF-8"), false},
        {"libndi_licenses.txt", QByteArray(" \n"), false},
        {"libndi_licenses.txt", QByteArray(2 << 20, 'a'), false},
        {"", QByteArray(), false},
    };
    tv::test::RecordingWorkspace workspace;
    services.workspace = &workspace;
    services.locateNDIRuntime = [&] { return std::optional<QString>(runtime); };
    for (const auto& c : table) {
        // cleanPath resolves "../", so that row's file lies in the parent folder.
        const QString file = QDir::cleanPath(root.filePath(u"sdk/lib/x86_64/"_s) + QString::fromUtf8(c.where));
        if (*c.where) {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.contents);
        }
        // A fresh model and pane for each row, so the licence lookup runs again against the
        // current file.
        PreferencesViewModel model(services);
        AcknowledgementsPane pane(model, &steps);
        ASSERT_EQ(pane.shownIds().value(0), u"ndi"_s) << c.where;
        pane.toggleExpanded(u"ndi"_s);
        const QString notice = pane.noticeView(u"ndi"_s)->toPlainText();
        if (c.shown)
            EXPECT_EQ(notice, licence) << c.where;
        else
            EXPECT_EQ(notice, u"The NDI runtime at "_s + runtime +
                                  u" is installed separately and carries its own licence terms."_s)
                << c.where;
        QPushButton* open = pane.openLicenseButton();
        ASSERT_NE(open, nullptr);
        // Open and Reveal are enabled whenever a file exists, even when its text was rejected.
        EXPECT_EQ(open->isEnabled(), *c.where != 0) << c.where;
        EXPECT_EQ(pane.revealButton()->isEnabled(), *c.where != 0);
        if (*c.where) {
            workspace.opened.clear();
            open->click();
            pane.revealButton()->click();
            // Open records the file's URL, then Reveal records its folder's URL.
            EXPECT_EQ(workspace.opened, (QList<QUrl>{QUrl::fromLocalFile(file),
                                                     QUrl::fromLocalFile(QFileInfo(file).absolutePath())}))
                << "without a file manager the reveal opens the folder";
            // Removes the file so the next row starts without one.
            QFile::remove(file);
        } else {
            EXPECT_EQ(open->toolTip(), QString::fromLatin1(AcknowledgementsPane::kNoLicenseFileTip));
        }
    }

    // The row was dropped without a runtime, and with it the NDI notice.
    services.locateNDIRuntime = [] { return std::optional<QString>(); };
    // With no runtime, the NDI row stays first, shows the no-runtime notice, and keeps Open and
    // Reveal disabled.
    PreferencesViewModel model(services);
    AcknowledgementsPane pane(model, &steps);
    ASSERT_EQ(pane.shownIds().value(0), u"ndi"_s) << "no runtime, the NDI row stays first";
    pane.toggleExpanded(u"ndi"_s);
    EXPECT_EQ(pane.noticeView(u"ndi"_s)->toPlainText(), preferences_rules::ndiNoRuntimeNotice());
    ASSERT_NE(pane.openLicenseButton(), nullptr);
    EXPECT_FALSE(pane.openLicenseButton()->isEnabled()) << "no licence file to open";
    EXPECT_FALSE(pane.revealButton()->isEnabled());
}

}  // namespace
}  // namespace tv::ui
