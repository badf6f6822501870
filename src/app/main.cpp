// Tessaro Vanta: the application entry.

#include "app/AppTerminationDelegate.h"
#include "app/Application.h"
#include "app/BuildInfo.h"
#include "app/KeyboardHandler.h"
#include "diagnostics/ErrorManager.h"
#include "ui/PanelServices.h"
#include "ui/monitors/MonitorPanels.h"
#include "ui/monitors/StageCompositorCanvasWindowController.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>

namespace {

tv::ui::PanelServices panelServices(tv::app::Application& application)
{
    tv::ui::PanelServices services;
    services.hub = &application.playlistManager();
    services.settings = &application.settings();
    services.interfaceState = &application.uiState();
    services.errors = &tv::diagnostics::ErrorManager::shared();
    services.keyboard = &application.keyboardHandler();
    services.projectCommands = &application.projectCommands();
    services.projectFiles = [&application] { return application.projectFiles(); };
    services.quit = [&application] { application.terminationDelegate().requestQuit(); };
    services.displayContext = [&application] { return application.displayContext(); };
    services.stageCompositor = [&application] { return application.stageCompositor(); };
    services.cueAdds = [&application] { return application.cueAdds(); };
    services.routing = [&application] { return application.routingManager(); };
    return services;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationName(QStringLiteral("Tessaro Vanta"));
    QApplication::setApplicationVersion(QString::fromLatin1(tv::app::build_info::kVersion));
    // The desktop file and icon are installed under this id.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tessaro.vanta"));

    tv::app::Application application;

    const tv::ui::PanelServices services = panelServices(application);
    // The popped-out stage canvas: one window for the process, made on first use.
    tv::ui::StageCompositorCanvasWindowController canvasWindow(services);
    application.setDetachedCanvasPresenter(&canvasWindow);
    tv::ui::MainWindow window(services);
    tv::ui::installMonitorPanels(window, services);
    application.attachMainWindow(&window);
    window.resize(1280, 800);
    window.show();

    const int status = QApplication::exec();
    application.setDetachedCanvasPresenter(nullptr);
    application.finish();
    return status;
}
