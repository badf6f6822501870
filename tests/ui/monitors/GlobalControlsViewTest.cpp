// The controls panel on the playout tests' hub, through clicks: the
// toggles switch the engine and show it, the Show Mode lock renames its
// button and disables sorting, GOTO follows the cue on air and the preset
// choice (kept across a restart), the transport bar without a cue, and the
// watch-folder button by the folders' state.

#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "platform/UserDefaults.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutFixture.h"
#include "playout/WatchFolders.h"
#include "ui/monitors/ActionButton.h"
#include "ui/monitors/ActiveTransportView.h"
#include "ui/monitors/GlobalControlsView.h"

#include <QKeySequence>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

// Replaces the watch-folder service. The panel reads master and folders through the overrides, and
// scanAllNow only counts calls, so a test can set the state and then check the scans.
class FakeWatchFolders final : public playout::WatchFolders {
public:
    void attachHub(playout::PlaylistManager&) override {}
    void stopAllMonitoring() override {}
    // The subscription is empty, so the panel never hears of folder changes. The tests make it
    // redraw through a hub change instead.
    playout::Subscription observeChanges(std::function<void()>) override { return {}; }
    bool isMasterEnabled() const override { return master; }
    int enabledFolderCount() const override { return folders; }
    bool isScanning() const override { return false; }
    void scanAllNow() override { ++scans; }

    bool master = true;
    int folders = 0;
    int scans = 0;
};

class GlobalControls : public playout::test::PlayoutFixture {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        // Hooks the fake watch folders into the playout services through the fixture's
        // adjustServices callback.
        adjustServices = [this](playout::PlayoutServices& s) { s.watchFolders = &watchFolders; };
        // Settings come from makeSettings so that a test can rebuild them on the same store to act
        // as a restart.
        makeSettings();
        app::UIStateController::Options stateOptions;
        stateOptions.defaults = store.get();
        stateOptions.errorManager = &errors.manager();
        state = std::make_unique<app::UIStateController>(stateOptions);
        services.hub = &hub();
        services.settings = appSettings.get();
        services.interfaceState = state.get();
        services.errors = &errors.manager();
        services.defaults = store.get();
    }
    void TearDown() override { destroyHub(); }

    // Builds a fresh SettingsManager on the same temporary defaults store, so whatever an earlier
    // instance saved there is read back.
    void makeSettings()
    {
        app::SettingsManager::Options settingsOptions;
        settingsOptions.defaults = store.get();
        settingsOptions.errorManager = &errors.manager();
        appSettings = std::make_unique<app::SettingsManager>(settingsOptions);
    }

    // After the click, qWait(0) and processEvents let deferred updates run, so the panel reflects
    // the engine before the test checks. A failing ASSERT_NE here returns only from this helper,
    // not from the calling test.
    static void click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }

    // Declared first, it is destroyed after the other members that point to it.
    FakeWatchFolders watchFolders;
    std::unique_ptr<platform::UserDefaults> store = platform::UserDefaults::temporary();
    std::unique_ptr<app::SettingsManager> appSettings;
    std::unique_ptr<app::UIStateController> state;
    PanelServices services;
};

TEST_F(GlobalControls, TogglesSwitchTheEngineAndShowIt)
{
    GlobalControlsView panel(services);
    panel.resize(1400, 200);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Each toggle pairs its caption with an engine query, so the loop can check that a click flips
    // the engine and that the button's lit state follows it.
    const struct {
        const char* caption;
        std::function<bool()> isOn;
    } toggles[] = {
        {"BLACKOUT", [this] { return engine().isBlackout(); }},
        {"MUTE", [this] { return engine().isMuted(); }},
        {"AUTO PLAY", [this] { return engine().isAutoPlay(); }},
    };
    for (const auto& t : toggles) {
        auto* button = qobject_cast<ActionButton*>(panel.button(QString::fromLatin1(t.caption)));
        ASSERT_NE(button, nullptr) << t.caption;
        const bool before = t.isOn();
        click(button);
        EXPECT_NE(t.isOn(), before) << t.caption;
        EXPECT_EQ(button->isActive(), t.isOn()) << t.caption;
        EXPECT_EQ(button->labelOpacity(), 1.0) << "only FREEZE breathes";
    }
    // END ALL was never clicked and stays unlit.
    EXPECT_FALSE(qobject_cast<ActionButton*>(panel.button(u"END ALL"_s))->isActive());
}

TEST_F(GlobalControls, TheShowLockRenamesItsButtonAndLocksSortingAndRenumbering)
{
    // Two cues let sorting start out enabled before the lock.
    show({playout::test::cue("A", model::MediaType::image, 5), playout::test::cue("B", model::MediaType::image, 5)});
    GlobalControlsView panel(services);
    panel.resize(1400, 200);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_TRUE(panel.button(u"Sort Cues"_s)->isEnabled());
    EXPECT_TRUE(panel.button(u"Renumber Cues"_s)->isEnabled());
    // Locking renames the button from SHOW LOCK to SHOW LOCKED, so it is looked up again under the
    // new caption.
    click(panel.button(u"SHOW LOCK"_s));
    EXPECT_TRUE(hub().isShowModeLocked());
    auto* lock = qobject_cast<ActionButton*>(panel.button(u"SHOW LOCKED"_s));
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(lock->isActive());
    EXPECT_EQ(lock->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L)) << "the lock carries its own key";
    EXPECT_FALSE(panel.button(u"Sort Cues"_s)->isEnabled());
    EXPECT_FALSE(panel.button(u"Renumber Cues"_s)->isEnabled());
    // After unlocking, the playlist shrinks to one cue. Sorting stays off for lack of a second cue
    // while renumbering comes back, as canSortCues and canRenumberCues require.
    click(lock);
    hub().setItems({playout::test::cue("A", model::MediaType::image, 5)});
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel.button(u"Sort Cues"_s)->isEnabled()) << "one cue";
    EXPECT_TRUE(panel.button(u"Renumber Cues"_s)->isEnabled());
}

TEST_F(GlobalControls, GotoFollowsTheCueOnAirAndThePresetChoiceOutlivesARestart)
{
    // The panel is held by a unique_ptr so it can be destroyed mid-test before a second one is
    // built.
    auto panel = std::make_unique<GlobalControlsView>(services);
    panel->resize(1400, 200);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    ASSERT_NE(panel->button(u"10s to End"_s), nullptr);
    // The GOTO buttons exist with nothing on air, but they are disabled.
    EXPECT_FALSE(panel->button(u"10s to End"_s)->isEnabled()) << "nothing on air";
    show({playout::test::cue("A", model::MediaType::image, 50)});
    // Taking the 50 s cue puts it on air, and once the event loop turns the GOTO buttons are
    // enabled.
    engine().take();
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->button(u"30s to End"_s)->isEnabled());

    // The panel rebuilds its GOTO buttons from the settings only after the event loop runs, hence
    // the wait before the lookups.
    appSettings->setGotoPresets({10, 30, 60});
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_NE(panel->button(u"60s to End"_s), nullptr);
    EXPECT_EQ(panel->button(u"20s to End"_s), nullptr);
    // The old panel is destroyed before the settings it reads are replaced.
    panel.reset();
    makeSettings();  // a restart on the same defaults
    services.settings = appSettings.get();
    // The new panel reads the presets back from the stored defaults, with no call to
    // setGotoPresets.
    GlobalControlsView again(services);
    EXPECT_NE(again.button(u"60s to End"_s), nullptr);
    EXPECT_EQ(again.button(u"20s to End"_s), nullptr);
}

TEST_F(GlobalControls, TheTransportBarWithoutACue)
{
    GlobalControlsView panel(services);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ActiveTransportView& bar = *panel.transport();
    // Without a cue the bar shows zeroed times, with a minus sign on the remaining time.
    EXPECT_EQ(bar.titleText(), u"No Active Cue"_s);
    EXPECT_EQ(bar.elapsedText(), u"00:00:00"_s);
    EXPECT_EQ(bar.remainingText(), u"-00:00:00"_s);
    EXPECT_FALSE(bar.slider()->isEnabled());
    EXPECT_FALSE(bar.stopButton()->isEnabled());
    // The slider's highlight is the same colour in the active and inactive palettes, so it does
    // not change with window focus.
    EXPECT_EQ(bar.slider()->palette().color(QPalette::Inactive, QPalette::Highlight),
              bar.slider()->palette().color(QPalette::Active, QPalette::Highlight));
}

TEST_F(GlobalControls, TheWatchFolderButtonFollowsTheFolders)
{
    watchFolders.folders = 0;
    GlobalControlsView panel(services);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // With zero enabled folders the button is hidden.
    EXPECT_FALSE(panel.button(u"Watched"_s)->isVisible()) << "no folder on";
    watchFolders.folders = 3;
    hub().setIsShowModeLocked(false);  // any change of the hub redraws the panel
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QAbstractButton* watch = panel.button(u"Watched"_s);
    ASSERT_TRUE(watch->isVisible());
    // The caption may carry something before "Watched (3)", so only its end is checked.
    EXPECT_TRUE(watch->text().endsWith(u"Watched (3)"_s));
    click(watch);
    // The click reaches the fake's scanAllNow exactly once.
    EXPECT_EQ(watchFolders.scans, 1);
    // Turning the master switch off must hide the button even with three folders enabled.
    watchFolders.master = false;
    hub().setIsShowModeLocked(false);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(watch->isVisible()) << "the master switch off";
}

}  // namespace
}  // namespace tv::ui

namespace tv::ui {
namespace {

TEST_F(GlobalControls, InMappingModeAClickChoosesTheControlInsteadOfSwitchingIt)
{
    GlobalControlsView panel(services);
    panel.resize(1400, 200);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Clicks whatever widget lies at the control's centre rather than the button itself, so the
    // press goes to the button or to anything laid over it.
    const auto clickAt = [&](const char* caption) {
        QAbstractButton* control = panel.button(QString::fromLatin1(caption));
        // The control's geometry is relative to its parent, so the parent's offset in the panel is
        // added to get panel coordinates.
        QWidget* target = panel.childAt(control->geometry().center() + control->parentWidget()->mapTo(&panel, QPoint()));
        ASSERT_NE(target, nullptr);
        // The press position is converted from panel coordinates into the target's own.
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&panel, control->mapTo(&panel, control->rect().center())));
        QCoreApplication::processEvents();
    };
    clickAt("BLACKOUT");
    EXPECT_TRUE(engine().isBlackout()) << "mode off: the toggle switches";
    clickAt("BLACKOUT");
    EXPECT_FALSE(engine().isBlackout());

    // In mapping mode a click chooses the control's MIDI action instead of triggering it.
    state->setIsVisualMappingMode(true);
    QCoreApplication::processEvents();
    clickAt("END ALL");
    EXPECT_EQ(state->activeMappingAction(), model::MIDIActionType::stop);
    clickAt("FTB");
    EXPECT_FALSE(engine().isFTB()) << "the toggle does not switch";
    EXPECT_EQ(state->activeMappingAction(), model::MIDIActionType::ftb);
    // FTB sets only an action and no target ID.
    EXPECT_EQ(state->activeMappingTargetID(), std::nullopt);
    clickAt("FTB");
    EXPECT_EQ(state->activeMappingAction(), std::nullopt) << "the chosen control again releases it";
    // AUTO PLAY still switches the engine in mapping mode.
    clickAt("AUTO PLAY");
    EXPECT_TRUE(engine().isAutoPlay()) << "AUTO PLAY carries no highlight";
}

}  // namespace
}  // namespace tv::ui
