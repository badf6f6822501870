/*
 * Builds the main window and the windows it opens on top of the application. panelServices fills
 * one record of pointers and callbacks from the application. The constructor keeps that record on
 * the heap and adds compositor factories that read it. It then makes the patch bay, the detached
 * canvas window and the main window, hands each the record, and installs the panels. Last, it
 * attaches the window to the application. The compositor view state is made on first request and
 * handed only to views of that same editor. Launch documents and hand-overs wait until the main
 * window's recovery prompt has closed.
 */
#include "program/MainWindowAssembly.h"

#include "app/AppTerminationDelegate.h"
#include "app/Application.h"
#include "app/LaunchDocuments.h"
#include "app/SettingsManager.h"
#include "app/SingleInstance.h"
#include "devices/frameshare/SyphonServerDiscovery.h"
#include "diagnostics/ErrorManager.h"
#include "output/DeckLinkSDIManager.h"
#include "output/MeshWarpRenderer.h"
#include "platform/FileManagerReveal.h"
#include "playout/PlaylistManager.h"
#include "ui/PanelServices.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/CompositorBrowserPanels.h"
#include "ui/compositor/CompositorCanvasPanels.h"
#include "ui/compositor/inspector/CanvasPropertiesView.h"
#include "ui/compositor/inspector/ClipPropertiesView.h"
#include "ui/compositor/timeline/TimelinePanels.h"
#include "ui/inspector/InspectorView.h"
#include "ui/monitors/MonitorPanels.h"
#include "ui/monitors/StageCompositorCanvasWindowController.h"
#include "ui/outputsettings/DirectAudioRoutingSectionView.h"
#include "ui/outputsettings/NDISettingsSectionView.h"
#include "ui/patchbay/OutputPatchBayWindowController.h"
#include "ui/playlist/PlaylistPanels.h"
#include "ui/shell/MainWindow.h"

namespace tv::program {

namespace {

// Every callback captures the application by reference, so the record must not outlive it.
// Callbacks fetch their object at each call, so objects the application makes or replaces after
// assembly are still reached. Plain pointers such as hub, settings and help are read once, here.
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
    services.openDocuments = [&application](const QList<QUrl>& documents, const QStringList& ignored) {
        application.openDocuments(documents, ignored);
    };
    services.help = &application.help();
    services.crashReporting = &application.crashReporting();
    services.displayModes = &application.displayModes();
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
    // The output windows made the SDI manager already; this only reads it.
    services.sdi = [] { return &tv::output::DeckLinkSDIManager::shared(); };
    // The renderer the composition's layers warp through (Application set it up).
    services.warpRenderer = tv::output::MeshWarpRenderer::shared();
    // Each call builds a new section owned by `parent`; the audio engine and routing manager are
    // read from the application at that moment, and the device monitor goes in through the
    // options.
    services.audioOutputSection = [&application](QWidget* parent) -> QWidget* {
        tv::ui::DirectAudioRoutingSectionView::Options options;
        options.monitor = &application.audioDevices();
        return new tv::ui::DirectAudioRoutingSectionView(application.playlistManager().audioEngine(),
                                                         application.routingManager(), std::move(options), parent);
    };
    // When the application returns no output manager, a blank QWidget parented to `parent` is
    // returned, so the caller always receives a widget to place.
    services.ndiOutputSection = [&application](QWidget* parent) -> QWidget* {
        if (tv::devices::NDIOutputManager* ndi = application.ndiOutput())
            return new tv::ui::NDISettingsSectionView(*ndi, parent);
        return new QWidget(parent);
    };
    services.captureDiscovery = [&application] { return application.captureDiscovery(); };
    return services;
}

}  // namespace

// The record sits behind a unique_ptr so its address stays fixed; the factories below capture that
// pointer, not a copy, so entries filled in afterwards are seen by them. Order matters: the record
// already carries compositorViewState when installCompositorCanvasPanels is handed it, and
// attachMainWindow comes last, once every slot is filled.
MainWindowAssembly::MainWindowAssembly(app::Application& application)
    : application_(application), services_(std::make_unique<ui::PanelServices>(panelServices(application)))
{
    // Routed through this object, so every compositor view asks for the one lazily made state; the
    // captured `this` ties the callback to the assembly's lifetime.
    services_->compositorViewState = [this](compositor::StageCompositorViewModel& editor) {
        return compositorViewState(editor);
    };
    ui::installCompositorCanvasPanels(*services_);
    // Passed as a callable rather than a value, so a view that calls it later reads the theme
    // setting as it is then.
    const auto theme = [&application] { return application.settings().appTheme(); };
    services_->clipInspector = [&application, theme, services = services_.get()](
                                   compositor::StageCompositorViewModel* model, QWidget* parent) -> QWidget* {
        // Device sources are set after construction: the capture discovery is read from the
        // application now, while the frame-share server discovery is the process-wide shared one.
        auto* inspector = new ui::ClipPropertiesView(ui::compositorViewStateOf(*services, model), theme, parent);
        inspector->setDeviceSources(application.captureDiscovery(), &devices::SyphonServerDiscovery::shared());
        return inspector;
    };
    services_->canvasProperties = [&application, theme, services = services_.get()](
                                      compositor::StageCompositorViewModel* model, QWidget* parent) -> QWidget* {
        return new ui::CanvasPropertiesView(ui::compositorViewStateOf(*services, model), application.routingManager(),
                                            theme, parent);
    };
    // Read the record when made, so what is filled in later is used.
    services_->mediaBrowser = [services = services_.get()](compositor::StageCompositorViewModel* model,
                                                           QWidget* parent) {
        return ui::makeCompositorMediaBrowser(model, *services, parent);
    };
    services_->timelineToolbar = [services = services_.get()](compositor::StageCompositorViewModel* model,
                                                              std::function<void()> onZoomToFit, QWidget* parent) {
        return ui::makeCompositorTimelineToolbar(model, std::move(onZoomToFit), *services, parent);
    };
    // The output patch bay: one window for the process, made on first show;
    // its title follows the canvas size.
    patchBay_ = std::make_unique<ui::OutputPatchBayWindowController>(*services_);
    patchBay_->followTitleUpdates(application.uiState());
    // Captures the raw controller pointer owned by patchBay_, so this callback must not run after
    // the assembly is destroyed.
    services_->showPatchBay = [patchBay = patchBay_.get()] { patchBay->show(); };
    // The popped-out stage canvas: one window for the process, made on first use.
    canvasWindow_ = std::make_unique<ui::StageCompositorCanvasWindowController>(*services_);
    // Paired with detachFromApplication, which clears this pointer before canvasWindow_ is
    // destroyed.
    application.setDetachedCanvasPresenter(canvasWindow_.get());
    // Being declared last, window_ is destroyed first: before the canvas window, the patch bay and
    // compositorView_, and well before services_, which goes last.
    window_ = std::make_unique<ui::MainWindow>(*services_);
    ui::installMonitorPanels(*window_, *services_);
    window_->setSlot(ui::MainWindow::Slot::inspector, new ui::InspectorView(*services_));
    ui::installPlaylistPanels(*window_, *services_);
    // The timeline entries are added to the record just before installCompositorTimeline is handed
    // it.
    ui::fillTimelineServices(*services_);
    ui::installCompositorTimeline(*window_, *services_);
    application.attachMainWindow(window_.get());
}

// Runs before any member is destroyed, so the application stops presenting canvasWindow_ while it
// still exists; after main's own call, this only sets the pointer to null again.
MainWindowAssembly::~MainWindowAssembly()
{
    detachFromApplication();
}

void MainWindowAssembly::openLaunchDocuments(const app::LaunchDocuments& launch)
{
    // `launch` is copied into the callback because it runs later, after the recovery prompt, when
    // the caller's object may be gone.
    window_->afterRecoveryPrompt(
        [&application = application_, launch] { application.openDocuments(launch.documents, launch.ignored); });
}

void MainWindowAssembly::receiveHandOvers(app::SingleInstance& instance)
{
    ui::MainWindow& window = *window_;
    // The window is the connection's context, so the handler stops being called once the window is
    // destroyed; `documents` is copied into the deferred opener because it runs after the prompt.
    QObject::connect(&instance, &app::SingleInstance::documentsReceived, &window,
                     [&application = application_, &window](const QList<QUrl>& documents) {
                         window.bringForward();
                         window.afterRecoveryPrompt([&application, documents] { application.openDocuments(documents); });
                     });
    // A refused hand-over opens nothing; it is only logged as a general warning with the reason
    // appended.
    QObject::connect(&instance, &app::SingleInstance::handOverRefused, &window, [](const QString& reason) {
        diagnostics::ErrorManager::shared().log(diagnostics::ErrorSeverity::warning,
                                                diagnostics::KnownErrorCategory::general,
                                                QStringLiteral("Documents Not Received"),
                                                QStringLiteral("Another start of Tessaro Vanta handed over documents "
                                                               "that could not be read: %1")
                                                    .arg(reason));
    });
}

// Only the first caller's editor gets a state. Example: the first call with editor A makes a state
// over A and returns it; a later call with A returns the same pointer; a call with editor B
// returns null, and no state is made for B.
ui::CompositorViewState* MainWindowAssembly::compositorViewState(compositor::StageCompositorViewModel& editor)
{
    // The application has one editor for its whole run; its views share
    // one state, made with the first of them.
    if (!compositorView_) {
        ui::CompositorViewState::Options options;
        // The defaults are taken from the playlist manager's services once, when the state is
        // made.
        options.defaults = application_.playlistManager().services().defaults;
        compositorView_ = std::make_unique<ui::CompositorViewState>(editor, options);
    }
    return &compositorView_->editor() == &editor ? compositorView_.get() : nullptr;
}

void MainWindowAssembly::detachFromApplication()
{
    // Only clears the presenter; the windows themselves remain until the destructor.
    application_.setDetachedCanvasPresenter(nullptr);
}

}  // namespace tv::program
