// The preferences window on the application's own wiring: a theme chosen
// in the General pane is stored by the settings the application made, and
// the next start of the application comes up with it.

#include "app/Application.h"
#include "app/KeyboardHandler.h"
#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "diagnostics/ErrorManager.h"
#include "support/TestSupport.h"
#include "ui/preferences/GeneralPane.h"
#include "ui/preferences/PreferencesWindow.h"
#include "ui/shell/ShellPresenterWidgets.h"

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

// Gathers the application's own playlist manager, settings, interface state and keyboard handler,
// plus the shared error manager, into the services the preferences window takes, so anything the
// window writes lands in the settings the application itself stores.
PanelServices preferenceServicesOf(app::Application& application)
{
    PanelServices services;
    services.hub = &application.playlistManager();
    services.settings = &application.settings();
    services.interfaceState = &application.uiState();
    services.errors = &diagnostics::ErrorManager::shared();
    services.keyboard = &application.keyboardHandler();
    return services;
}

// The braces close the first application and its window before the second application is made, so
// the restart can only see the theme through what the first one stored.
TEST(PreferencesOnApplication, AThemeChosenInTheWindowHoldsAfterARestart)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    {
        app::Application application{ui::makeShellPresenters()};
        // The two Down presses below depend on this start: Sunset is expected two rows below Dark
        // Mode in the picker.
        ASSERT_EQ(application.settings().appTheme(), model::AppTheme::darkMode) << "a fresh profile";
        const PanelServices services = preferenceServicesOf(application);
        PreferencesWindow window(services);
        window.present();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* general = qobject_cast<GeneralPane*>(window.currentPane());
        ASSERT_NE(general, nullptr);
        QComboBox* picker = general->themePicker();
        picker->setFocus();
        const int sunset = picker->findText(u"Sunset"_s);
        ASSERT_GE(sunset, 0);
        // Down twice from "Dark Mode" through the picker's own keys.
        QTest::keyClick(picker, Qt::Key_Down);
        QTest::keyClick(picker, Qt::Key_Down);
        // Checking the index first tells a picker that did not move apart from a setting that was
        // not written.
        ASSERT_EQ(picker->currentIndex(), sunset);
        // Nothing pumps events between the key presses and this read, so the pane is expected to
        // write the setting as the selection changes.
        EXPECT_EQ(application.settings().appTheme(), model::AppTheme::sunset);
    }
    app::Application restarted{ui::makeShellPresenters()};
    EXPECT_EQ(restarted.settings().appTheme(), model::AppTheme::sunset);
    // This window is never presented; its General pane is still built and reads the stored theme
    // on construction.
    const PanelServices services = preferenceServicesOf(restarted);
    PreferencesWindow window(services);
    auto* general = qobject_cast<GeneralPane*>(window.currentPane());
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->themePicker()->currentText(), u"Sunset"_s);
    // Puts Dark Mode back so the next run's fresh-profile assertion still holds.
    restarted.settings().setAppTheme(model::AppTheme::darkMode);
}

}  // namespace
}  // namespace tv::ui
