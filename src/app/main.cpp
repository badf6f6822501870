// Tessaro Vanta: the application entry.

#include "app/AppTerminationDelegate.h"
#include "app/Application.h"
#include "app/BuildInfo.h"
#include "app/KeyboardHandler.h"
#include "app/LaunchDocuments.h"
#include "app/SingleInstance.h"
#include "diagnostics/ErrorManager.h"
#include "platform/FileManagerReveal.h"
#include "ui/PanelServices.h"
#include "ui/compositor/CompositorBrowserPanels.h"
#include "ui/compositor/timeline/TimelinePanels.h"
#include "ui/inspector/InspectorView.h"
#include "ui/monitors/MonitorPanels.h"
#include "ui/playlist/PlaylistPanels.h"
#include "ui/monitors/StageCompositorCanvasWindowController.h"
#include "ui/patchbay/OutputPatchBayWindowController.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace {

// Fixed objects go in as pointers, and parts the application may create or replace later go in as
// lambdas that are read at each call. Every lambda captures the application by reference, so the
// bundle must not outlive it.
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
    services.help = &application.help();
    services.crashReporting = &application.crashReporting();
    services.preferenceWrites = &application.preferenceWrites();
    services.updater = &application.updater();
    services.scanWatchfolders = [&application] { application.scanWatchfoldersNow(); };
    services.displayContext = [&application] { return application.displayContext(); };
    services.stageCompositor = [&application] { return application.stageCompositor(); };
    services.cueAdds = [&application] { return application.cueAdds(); };
    services.routing = [&application] { return application.routingManager(); };
    services.externalControl = [&application] { return application.externalControl(); };
    services.stageSync = [&application] { return application.stageSync(); };
    services.watchfolders = [&application] { return application.watchfolders(); };
    services.audioDevices = [&application] { return &application.audioDevices(); };
    services.outputWindows = [&application] { return application.outputWindows(); };
    services.revealInFileManager = [](const QStringList& paths) { tv::platform::revealInFileManager(paths); };
    return services;
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt only honours this attribute when it is set before the application object exists.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationName(QStringLiteral("Tessaro Vanta"));
    QApplication::setApplicationVersion(QString::fromLatin1(tv::app::build_info::kVersion));
    // The desktop file and icon are installed under this id.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tessaro.vanta"));

    // One instance per user: a second start hands its documents over and ends.
    const auto launch = tv::app::LaunchDocuments::fromArguments(QCoreApplication::arguments().mid(1), QDir::currentPath());
    tv::app::SingleInstance instance;
    // The start yields either an error or this process's role, and the launch's documents are
    // passed along for a hand-over.
    const auto role = instance.start(launch.documents);
    if (!role) {
        // Exits with status 1 before any window is made when the role cannot be settled.
        std::fprintf(stderr, "tessaro-vanta: %s\n", qUtf8Printable(role.error()));
        return 1;
    }
    if (*role == tv::app::SingleInstance::Role::handedOver) {
        // The running instance receives only the documents, so the arguments that were ignored are
        // reported here or not at all.
        if (!launch.ignored.isEmpty())
            std::fprintf(stderr, "tessaro-vanta: not projects or compositions, not opened: %s\n",
                         qUtf8Printable(launch.ignored.join(QStringLiteral(", "))));
        return 0;
    }

    // Made only in the process that keeps running, after the hand-over check.
    tv::app::Application application;

    tv::ui::PanelServices services = panelServices(application);
    // Read `services` when made, so what the root fills in later is used.
    services.mediaBrowser = [&services](tv::compositor::StageCompositorViewModel* model, QWidget* parent) {
        return tv::ui::makeCompositorMediaBrowser(model, services, parent);
    };
    services.timelineToolbar = [&services](tv::compositor::StageCompositorViewModel* model,
                                           std::function<void()> onZoomToFit, QWidget* parent) {
        return tv::ui::makeCompositorTimelineToolbar(model, std::move(onZoomToFit), services, parent);
    };
    // The output patch bay: one window for the process, made on first show;
    // its title follows the canvas size.
    tv::ui::OutputPatchBayWindowController patchBay(services);
    // Subscribed before the window exists, so the first show already carries the current title.
    patchBay.followTitleUpdates(application.uiState());
    services.showPatchBay = [&patchBay] { patchBay.show(); };
    // The popped-out stage canvas: one window for the process, made on first use.
    tv::ui::StageCompositorCanvasWindowController canvasWindow(services);
    // Cleared again after the event loop ends, before canvasWindow goes out of scope.
    application.setDetachedCanvasPresenter(&canvasWindow);
    tv::ui::MainWindow window(services);
    tv::ui::installMonitorPanels(window, services);
    window.setSlot(tv::ui::MainWindow::Slot::inspector, new tv::ui::InspectorView(services));
    tv::ui::installPlaylistPanels(window, services);
    // The timeline entries are filled before installCompositorTimeline receives the services.
    tv::ui::fillTimelineServices(services);
    tv::ui::installCompositorTimeline(window, services);
    // Attached only once every panel has been installed.
    application.attachMainWindow(&window);
    window.resize(1280, 800);
    window.show();
    // launch is copied into the lambda because opening waits until the window's recovery prompt
    // has been dealt with.
    window.afterRecoveryPrompt([&application, launch] { application.openDocuments(launch.documents, launch.ignored); });
    // With the window as context, the connection ends with the window. The window comes forward at
    // once, and opening waits for the recovery prompt as at start.
    QObject::connect(&instance, &tv::app::SingleInstance::documentsReceived, &window,
                     [&application, &window](const QList<QUrl>& documents) {
                         window.bringForward();
                         window.afterRecoveryPrompt([&application, documents] { application.openDocuments(documents); });
                     });
    // A refused hand-over only logs a warning, and nothing is opened.
    QObject::connect(&instance, &tv::app::SingleInstance::handOverRefused, &window, [](const QString& reason) {
        tv::diagnostics::ErrorManager::shared().log(tv::diagnostics::ErrorSeverity::warning,
                                                    tv::diagnostics::KnownErrorCategory::general,
                                                    QStringLiteral("Documents Not Received"),
                                                    QStringLiteral("Another start of Tessaro Vanta handed over documents "
                                                                   "that could not be read: %1").arg(reason));
    });

    const int status = QApplication::exec();
    // The presenter is unhooked and finish() runs while every local is still alive.
    application.setDetachedCanvasPresenter(nullptr);
    application.finish();
    return status;
}
