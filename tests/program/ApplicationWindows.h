#pragma once
// The application and the windows main() builds on it (the composition
// root, program::MainWindowAssembly), for the views' tests on the
// application's own wiring. A returning user: the welcome sheet does not
// take the window. The error history (the process's one manager) starts
// empty. Main thread.

#include "app/Application.h"
#include "diagnostics/ErrorManager.h"
#include "platform/UserDefaults.h"
#include "program/MainWindowAssembly.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellPresenterWidgets.h"

#include <QTest>

namespace tv::test {

class ApplicationWindows {
public:
    ApplicationWindows() = default;
    ~ApplicationWindows()
    {
        windows.detachFromApplication();
        application.finish();
    }

    ApplicationWindows(const ApplicationWindows&) = delete;
    ApplicationWindows& operator=(const ApplicationWindows&) = delete;

    [[nodiscard]] ui::MainWindow& window() const { return windows.window(); }
    [[nodiscard]] const ui::PanelServices& services() const { return windows.services(); }
    [[nodiscard]] playout::PlaylistManager& hub() { return application.playlistManager(); }
    [[nodiscard]] static diagnostics::ErrorManager& errors() { return diagnostics::ErrorManager::shared(); }
    // The windows need the X display of scripts/test-env.sh.
    [[nodiscard]] static bool hasDisplay() { return !qEnvironmentVariableIsEmpty("DISPLAY"); }

    // Shows the main window at `size` and waits until it is on screen.
    [[nodiscard]] bool show(QSize size)
    {
        window().resize(size);
        window().show();
        return QTest::qWaitForWindowExposed(&window());
    }

private:
    struct ReturningUser {
        ReturningUser()
        {
            (void)platform::UserDefaults::standard().setBool(QStringLiteral("hasCompletedFirstRun"), true);
            diagnostics::ErrorManager::shared().setLogDrawerOpen(false);
            diagnostics::ErrorManager::shared().dismissActiveBanner();
            diagnostics::ErrorManager::shared().clearHistory();
        }
    };

    ReturningUser returningUser_;

public:
    app::Application application{ui::makeShellPresenters()};
    program::MainWindowAssembly windows{application};
};

}  // namespace tv::test
