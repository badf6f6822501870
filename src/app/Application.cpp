#include "app/Application.h"

#include "app/AppTerminationDelegate.h"
#include "app/CompositorSingleOutputRenderer.h"
#include "app/ExternalControlAssembly.h"
#include "app/AppUpdater.h"
#include "app/DisplayModeKeeper.h"
#include "app/BuildInfo.h"
#include "app/HelpManager.h"
#include "app/KeyboardHandler.h"
#include "app/LaunchDocuments.h"
#include "app/OutputEngineSinks.h"
#include "app/ProjectCommands.h"
#include "app/PreferenceWriteReporter.h"
#include "app/ProjectFilesAssembly.h"
#include "app/SettingsManager.h"
#include "app/ShellPresenters.h"
#include "app/StageCompositorAssembly.h"
#include "app/StageSyncProjectTarget.h"
#include "app/UIStateController.h"
#include "audio/AudioEngine.h"
#include "audio/MasterAudioEngine.h"
#include "audio/ToneGeneratorEngine.h"
#include "compositor/CompositionPlaybackController.h"
#include "compositor/CompositionRenderer.h"
#include "compositor/ImageGraphSingleOutputRenderer.h"
#include "control/ControlEngineFactory.h"
#include "control/ExternalControlManager.h"
#include "control/NetworkPathSource.h"
#include "compositor/StageCompositorViewModel.h"
#include "control/stagesync/StageSyncEngine.h"
#include "devices/CachedProgramPictures.h"
#include "devices/DeviceLiveInputFactory.h"
#include "devices/NDIOutputManager.h"
#include "devices/OutputEngineManager.h"
#include "devices/frameshare/SyphonOutputEnabledMirror.h"
#include "devices/capture/V4L2CaptureBackend.h"
#include "devices/capture/VideoCaptureDeviceDiscovery.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "media/FrameBus.h"
#include "output/DeckLinkSDIManager.h"
#include "output/MeshWarpRenderer.h"
#include "output/OutputRoutingManager.h"
#include "output/ProjectOutputController.h"
#include "output/ProjectOutputWindow.h"
#include "output/ScreenProvider.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/CrashReportingPreference.h"
#include "platform/MemoryTrimmer.h"
#include "platform/ProcessAllocator.h"
#include "platform/RandRDisplayModeSwitcher.h"
#include "platform/QtKeychainSecretStore.h"
#include "platform/SystemAudioBackend.h"
#include "platform/TerminationSignals.h"
#include "platform/UserDefaults.h"
#include "platform/VolumeMonitor.h"
#include "playout/CompositionPlaybackAdapter.h"
#include "playout/MasterRendererAdapter.h"
#include "playout/NullPlayoutServices.h"
#include "playout/OutputRoutingCanvasAdapter.h"
#include "playout/PlaylistManager.h"
#include "playout/ProjectOutputWindows.h"
#include "project/PlatformProjectBookmarks.h"
#include "project/ProjectFileManager.h"
#include "project/SessionRecoveryManager.h"
#include "watchfolders/WatchfolderManager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSessionManager>

#include <cmath>

namespace tv::app {

// Everything the hub is built on, in the order it is made; the hub is
// declared last so that it goes first.
struct Application::Parts {
    explicit Parts(ShellPresenters presenters) : shell(std::move(presenters)) {}

    // Gives the free pages inside malloc's arenas back every half minute.
    platform::MemoryTrimmer memoryTrimmer;
    platform::AudioDeviceMonitor deviceMonitor{platform::systemAudioBackend()};
    playout::NullPlayoutServices standIns;
    // Live layers: NDI sources on the NDI runtime, capture devices on V4L2,
    // other programs' frame sharing on PipeWire. The capture backend
    // outlives the composition playback that owns the inputs.
    devices::V4L2CaptureBackend captureBackend{devices::V4L2CaptureBackend::Options{}};
    // The one device list the views offer (media browser, clip inspector).
    devices::VideoCaptureDeviceDiscovery captureDiscovery{captureBackend};
    std::shared_ptr<CompositorSingleOutputRenderer> singleOutputRenderer;
    // The alerts, the project panels and the update offer, on the views'
    // widgets.
    ShellPresenters shell;
    project::PlatformProjectBookmarks projectBookmarks;
    // One composition playback controller: the program plays through it and
    // the stage compositor previews with it.
    std::shared_ptr<compositor::CompositionPlaybackController> compositionController;
    std::unique_ptr<StageCompositorAssembly> stageCompositor;  // outlives the hub
    // External control: OSC in and out, and the MIDI (ALSA sequencer, else
    // JACK), LTC (the system's audio input) and Art-Net engines.
    control::SystemNetworkPathSource networkPath;
    std::unique_ptr<ExternalControlAssembly> externalControl;  // outlives the hub
    // Stage sync: the secret in the desktop keyring; the engine outlives the
    // hub, which installs its hooks and stops it at termination.
    std::unique_ptr<platform::QtKeychainSecretStore> stageSyncSecrets;
    std::unique_ptr<control::StageSyncEngine> stageSync;
    std::unique_ptr<StageSyncProjectTarget> stageSyncTarget;
    std::unique_ptr<ProjectFilesAssembly> projectFiles;  // outlives the hub
    // Display modes: the switcher the patch bay switches through and what
    // gives the modes back; both outlive the hub.
    std::unique_ptr<platform::DisplayModeSwitcher> displayModes;
    std::unique_ptr<DisplayModeKeeper> displayModeKeeper;

    // Made by the hub's factories, owned by the hub; null before.
    devices::NDIOutputManager* masterRenderer = nullptr;
    output::OutputRoutingManager* routingManager = nullptr;
    playout::ProjectOutputWindows* outputWindows = nullptr;  // the hub's
    project::SessionRecoveryManager* sessionRecoveryManager = nullptr;
    SettingsManager* settings = nullptr;
    UIStateController* uiState = nullptr;

    QPointer<QWidget> mainWindow;  // notices and offers belong to it
    platform::CrashReportingPreference crashReporting;
    std::unique_ptr<PreferenceWriteReporter> preferenceWrites = std::make_unique<PreferenceWriteReporter>(nullptr);
    std::unique_ptr<HelpManager> help;

    std::unique_ptr<playout::PlaylistManager> hub;
    std::unique_ptr<KeyboardHandler> keyboard;
    std::unique_ptr<AppUpdater> updater;
    std::unique_ptr<AppTerminationDelegate> termination;
    std::unique_ptr<ProjectCommands> projectCommands;
};

Application::Application(ShellPresenters presenters, QObject* parent)
    : QObject(parent), parts_(std::make_unique<Parts>(std::move(presenters)))
{
    prepareProcess();
    makeDisplayModes();
    // The controllers, in start-up order.
    makeHub();
    if (parts_->routingManager)
        parts_->displayModeKeeper->follow(*parts_->routingManager);
    parts_->keyboard = std::make_unique<KeyboardHandler>();
    (void)diagnostics::ErrorManager::shared();
    makeUpdater();
    parts_->termination = std::make_unique<AppTerminationDelegate>();
    makeProjectCommands();
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, parts_->hub.get(),
                     [hub = parts_->hub.get()] { hub->prepareForTermination(); });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     parts_->displayModeKeeper.get(), [keeper = parts_->displayModeKeeper.get()] { keeper->restoreAll(); });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(gui, &QGuiApplication::commitDataRequest, parts_->termination.get(),
                         [termination = parts_->termination.get()](QSessionManager& session) {
                             termination->commitData(session);
                         });
    }
}

Application::~Application()
{
    // An application that never quit through the event loop (tests, an
    // early exit) gives the displays back all the same.
    parts_->displayModeKeeper->restoreAll();
}

void Application::makeDisplayModes()
{
    Parts& p = *parts_;
    platform::RandRDisplayModeSwitcher::Options options;
    options.stateFile = DisplayModeKeeper::stateFilePath();
    options.locate = [](quint32 display) { return randROutputOf(output::QtScreenProvider().screens(), display); };
    p.displayModes = platform::systemDisplayModeSwitcher(std::move(options));
    DisplayModeKeeper::Options keeperOptions;
    keeperOptions.modes = p.displayModes.get();
    p.displayModeKeeper = std::make_unique<DisplayModeKeeper>(keeperOptions);
    // What a run that ended without restoring left switched.
    p.displayModeKeeper->restoreAll();
}

void Application::prepareProcess()
{
    // main() has done it before Qt started; a wiring without main() (a
    // test, a benchmark) gets it here, before any player or renderer thread.
    const bool allocatorSet = platform::configureProcessAllocator();
    platform::installTerminationHandlers();
    diagnostics::AppLogger::setSink(nullptr);
    platform::CrashReportingPreference().applyStoredSetting();

    // The frame bus brings up the GPU device, whose surface only the GUI
    // thread can make; made here, no decoding thread ever waits for it.
    (void)media::FrameBus::shared();
    // Layers with a warp mesh warp on the GPU, on the frame bus's device.
    compositor::CompositionRenderer::shared().setLayerWarpRenderer(output::MeshWarpRenderer::shared());

    diagnostics::ErrorManager::shared().log(
        diagnostics::ErrorSeverity::info, diagnostics::KnownErrorCategory::general, QStringLiteral("Application"),
        QStringLiteral("[Startup] Tessaro Vanta %1 started").arg(QCoreApplication::applicationVersion()));
    if (!allocatorSet)
        diagnostics::ErrorManager::shared().log(
            diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::general,
            QStringLiteral("Memory Allocator"),
            QStringLiteral("The memory allocator refused its settings: freed frames may stay resident and a long "
                           "show may grow."));
}

void Application::makeHub()
{
    Parts& p = *parts_;
    playout::PlayoutServices services = p.standIns.services();
    installFactories(services);
    services.renderer = nullptr;
    services.compositionPlayback = nullptr;
    services.canvasRouting = nullptr;
    services.setMasterAudioTap = [](std::weak_ptr<audio::MixerTapReceiver> receiver) {
        audio::MasterAudioEngine::shared().setNdiManager(std::move(receiver));
    };
    p.singleOutputRenderer = std::make_shared<CompositorSingleOutputRenderer>(
        compositor::ImageGraphSingleOutputRenderer::create(media::FrameBus::shared()));
    services.singleOutputRenderer = p.singleOutputRenderer;
    services.frameBus = &media::FrameBus::shared();  // where single-output frames are published
    services.audio.deviceListSource = &platform::systemAudioBackend();
    services.audio.deviceMonitor = &p.deviceMonitor;
    services.audio.toneGenerator = &audio::ToneGeneratorEngine::shared();
    services.alerts = p.shell.alerts.get();
    devices::loadSyphonOutputEnabledMirror(platform::UserDefaults::standard());

    p.hub = std::make_unique<playout::PlaylistManager>(services);
    p.standIns.attach(p.hub.get());
}

// The hub's factories, in the hub's own start-up order: the master
// renderer, composition playback, the output windows, session recovery,
// settings, the routing, interface state, the output sinks and the project
// files. Subsystems not built yet keep the hub's inert stand-ins.
void Application::installFactories(playout::PlayoutServices& services)
{
    Parts& p = *parts_;
    services.make.renderer = [&p](playout::PlaylistManager& hub) {
        // The 60 Hz master canvas on the frame bus, fed by the playout
        // engine's slots and the composition playback.
        devices::NDIOutputManager::Options masterOptions;
        masterOptions.pictures = std::make_shared<devices::CachedProgramPictures>();
        auto master = std::make_unique<devices::NDIOutputManager>(masterOptions);
        p.masterRenderer = master.get();
        auto renderer = std::make_unique<playout::MasterRendererAdapter>(std::move(master));
        renderer->attach(&hub);
        return renderer;
    };
    services.make.compositionPlayback = [&p](playout::PlaylistManager&) {
        compositor::CompositionPlaybackOptions compositionOptions;
        compositionOptions.liveInputs = std::make_shared<devices::DeviceLiveInputFactory>(
            p.captureBackend, devices::DeviceLiveInputFactory::Options{});
        p.compositionController = compositor::CompositionPlaybackController::create(compositionOptions);
        return std::make_unique<playout::CompositionPlaybackAdapter>(p.compositionController);
    };
    StageCompositorAssembly::Neighbours compositorNeighbours;
    compositorNeighbours.preview = [&p]() -> compositor::CompositionPreview* { return p.compositionController.get(); };
    compositorNeighbours.theme = [&p] { return p.settings ? p.settings->appTheme() : model::AppTheme::darkMode; };
    p.stageCompositor = std::make_unique<StageCompositorAssembly>(std::move(compositorNeighbours));
    p.stageCompositor->install(services);
    ExternalControlAssembly::Neighbours controlNeighbours;
    controlNeighbours.path = &p.networkPath;
    controlNeighbours.compositor = [&p] { return p.stageCompositor->model(); };
    controlNeighbours.engines = [&p](playout::PlaylistManager& hub) {
        control::ControlEngineServices engines;
        engines.path = &p.networkPath;
        engines.audioBackend = &platform::systemAudioBackend();
        // A DMX channel sets the level straight on the audio engine; the
        // engines go with the hub, so the hub is there while they call.
        engines.artNetMasterVolume = [hub = &hub](float level) {
            if (std::isfinite(level))
                hub->audioEngine().setMasterVolume(level);
        };
        return control::makeControlEngines(engines);
    };
    p.externalControl = std::make_unique<ExternalControlAssembly>(std::move(controlNeighbours));
    p.externalControl->install(services);
    services.make.outputWindows = [&p](playout::PlaylistManager& hub) {
        playout::ProjectOutputWindows::Options options;
        options.routing = [&p] { return p.routingManager; };
        options.sdi = &output::DeckLinkSDIManager::shared();
        auto windows = std::make_unique<playout::ProjectOutputWindows>(hub, std::move(options));
        p.outputWindows = windows.get();
        return windows;
    };
    // The crash-recovery snapshot and the running-session marker, in the
    // standard defaults; the project files write through it.
    services.make.sessionRecovery = [&p](playout::PlaylistManager&) {
        auto recovery = std::make_unique<project::SessionRecoveryManager>(platform::UserDefaults::standard());
        // A session killed while writing its snapshot leaves the write's
        // temporary file in the folder.
        recovery->removeLeftoverTemporaryFiles();
        p.sessionRecoveryManager = recovery.get();
        return recovery;
    };
    services.make.settings = [&p](playout::PlaylistManager&) {
        SettingsManager::Options options;
        options.rescheduleAutoSave = [&p] {
            if (project::ProjectFileManager* files = p.projectFiles ? p.projectFiles->projectFileManager() : nullptr)
                files->scheduleAutoSave();
        };
        auto settings = std::make_unique<SettingsManager>(std::move(options));
        p.settings = settings.get();
        return settings;
    };
    services.make.canvasRouting = [&p](playout::PlaylistManager&) {
        auto routing = std::make_unique<output::OutputRoutingManager>(output::OutputRoutingManager::Options{});
        p.routingManager = routing.get();
        return std::make_unique<playout::OutputRoutingCanvasAdapter>(std::move(routing));
    };
    services.make.uiState = [&p](playout::PlaylistManager&) {
        auto state = std::make_unique<UIStateController>(UIStateController::Options{});
        p.uiState = state.get();
        // The renderer, made first, reports its frame rate here.
        if (p.masterRenderer)
            p.masterRenderer->setProgramRendererHost(state->rendererHostHandle());
        return state;
    };
    services.make.outputSinks = [](playout::PlaylistManager&) {
        return std::make_unique<OutputEngineSinks>(
            std::make_unique<devices::OutputEngineManager>(devices::OutputEngineManager::programDependencies()));
    };
    p.stageSyncSecrets = std::make_unique<platform::QtKeychainSecretStore>(
        QString::fromLatin1(control::StageSyncEngine::kSecretService),
        QString::fromLatin1(control::StageSyncEngine::kSecretAccount));
    control::StageSyncEngine::Options stageSyncOptions;
    stageSyncOptions.secrets = p.stageSyncSecrets.get();
    stageSyncOptions.hostClock = services.hostClock;
    p.stageSync = std::make_unique<control::StageSyncEngine>(std::move(stageSyncOptions));
    p.stageSyncTarget = std::make_unique<StageSyncProjectTarget>(*p.stageSync);
    services.stageSync = p.stageSync.get();
    // The project files, on the hub, the routing, the settings, the stage
    // compositor, stage sync, the watch folders and the platform's
    // bookmarks, and external control.
    ProjectFilesAssembly::Neighbours projectNeighbours;
    projectNeighbours.stageSync = p.stageSyncTarget.get();
    projectNeighbours.externalControl = [&p] { return p.externalControl->projectTarget(); };
    projectNeighbours.compositor = [&p] { return p.stageCompositor->projectTarget(); };
    projectNeighbours.volumes = &platform::VolumeMonitor::shared();
    projectNeighbours.routing = [&p] { return p.routingManager; };
    projectNeighbours.panels = p.shell.projectPanels.get();
    projectNeighbours.bookmarks = &p.projectBookmarks;
    projectNeighbours.recoveryManager = [&p] { return p.sessionRecoveryManager; };
    projectNeighbours.settings = [&p]() -> project::ProjectSettingsTarget* { return p.settings; };
    p.projectFiles = std::make_unique<ProjectFilesAssembly>(std::move(projectNeighbours));
    p.projectFiles->install(services);
}

playout::PlaylistManager& Application::playlistManager() { return *parts_->hub; }

SettingsManager& Application::settings() { return *parts_->settings; }

std::weak_ptr<output::DisplayOutputContext> Application::displayContext() const
{
    return parts_->outputWindows ? parts_->outputWindows->displayContext()
                                 : std::weak_ptr<output::DisplayOutputContext>();
}

output::OutputRoutingManager* Application::routingManager() const { return parts_->routingManager; }

devices::NDIOutputManager* Application::ndiOutput() const { return parts_->masterRenderer; }
devices::VideoCaptureDeviceDiscovery* Application::captureDiscovery() const { return &parts_->captureDiscovery; }

std::vector<output::DisplayOutputWindow*> Application::outputWindows() const
{
    if (!parts_->outputWindows)
        return {};
    const auto& open = parts_->outputWindows->controller().windows();
    return {open.begin(), open.end()};
}

project::CueAddHost* Application::cueAdds() const
{
    return parts_->projectFiles ? parts_->projectFiles->cueAdds() : nullptr;
}

void Application::setDetachedCanvasPresenter(compositor::DetachedCanvasPresenter* presenter)
{
    parts_->stageCompositor->setDetachedCanvasPresenter(presenter);
}

control::ExternalControlManager* Application::externalControl() const
{
    return parts_->externalControl ? parts_->externalControl->manager() : nullptr;
}

compositor::StageCompositorViewModel* Application::stageCompositor() const
{
    return parts_->stageCompositor ? parts_->stageCompositor->model() : nullptr;
}

UIStateController& Application::uiState() { return *parts_->uiState; }

KeyboardHandler& Application::keyboardHandler() { return *parts_->keyboard; }

AppTerminationDelegate& Application::terminationDelegate() { return *parts_->termination; }

ProjectCommands& Application::projectCommands() { return *parts_->projectCommands; }

void Application::makeUpdater()
{
    Parts& p = *parts_;
    HelpManager::Options helpOptions = HelpManager().options();
    helpOptions.notice = [&p](const QString& message) {
        QMessageBox::information(p.mainWindow, QStringLiteral("Tessaro Vanta"), message);
    };
    p.help = std::make_unique<HelpManager>(std::move(helpOptions));
    AppUpdater::Options options;
    options.feedURL = QUrl(QString::fromUtf8(build_info::kUpdateFeedURL));
    options.runningVersion = p.help->appVersion();
    options.runningBuild = p.help->buildNumber();
    options.website = p.help->productWebsiteURL();
    options.present = [&p, website = options.website](const AppUpdater::Outcome& outcome) {
        if (p.shell.showUpdateOffer)
            p.shell.showUpdateOffer(outcome, website, p.mainWindow);
    };
    p.updater = std::make_unique<AppUpdater>(std::move(options));
}

const HelpManager& Application::help() const { return *parts_->help; }

AppUpdater& Application::updater() { return *parts_->updater; }

platform::CrashReportingPreference& Application::crashReporting() { return parts_->crashReporting; }

PreferenceWriteReporter& Application::preferenceWrites() { return *parts_->preferenceWrites; }

control::StageSyncEngine* Application::stageSync() const { return parts_->stageSync.get(); }

watchfolders::WatchfolderManager* Application::watchfolders() const
{
    return parts_->projectFiles ? parts_->projectFiles->watchfolders() : nullptr;
}

platform::AudioDeviceMonitor& Application::audioDevices() { return parts_->deviceMonitor; }

platform::DisplayModeSwitcher& Application::displayModes() { return *parts_->displayModes; }

void Application::scanWatchfoldersNow()
{
    if (watchfolders::WatchfolderManager* folders = parts_->projectFiles->watchfolders())
        folders->scanAllNow();
}

void Application::makeProjectCommands()
{
    Parts& p = *parts_;
    ProjectCommands::Services services;
    services.hub = p.hub.get();
    services.panels = p.shell.projectPanels.get();
    services.newProject = [&p] {
        if (project::ProjectFileManager* files = p.projectFiles->projectFileManager())
            files->newProject();
    };
    services.openProject = [&p](const QUrl& url, const std::optional<QByteArray>& bookmark) {
        if (project::ProjectFileManager* files = p.projectFiles->projectFileManager())
            files->openProject(url, bookmark);
    };
    p.projectCommands = std::make_unique<ProjectCommands>(std::move(services));
}

project::ProjectFileManager* Application::projectFiles() const
{
    return parts_->projectFiles->projectFileManager();
}

void Application::attachMainWindow(QWidget* window)
{
    parts_->mainWindow = window;
    parts_->updater->setShowActiveProvider(
        [hub = parts_->hub.get()] { return hub->isShowActive() || hub->isProjectOutputActive(); });
    if (parts_->shell.setParentWindow)
        parts_->shell.setParentWindow(window);
    parts_->keyboard->setPlaylistManager(parts_->hub.get());
    parts_->keyboard->setStageCompositor([this] { return stageCompositor(); });
    parts_->keyboard->setCanvasFullScreenToggle([&p = *parts_] { p.stageCompositor->toggleCanvasFullScreen(); });
    parts_->keyboard->startMonitoring();
    parts_->termination->setPlaylistManager(parts_->hub.get());
    parts_->termination->attach(window);
}

void Application::openDocuments(const QList<QUrl>& documents, const QStringList& ignored)
{
    if (!ignored.isEmpty()) {
        diagnostics::ErrorManager::shared().log(
            diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::general,
            QStringLiteral("Arguments Ignored"),
            QStringLiteral("These are not Tessaro Vanta projects or compositions and were not opened: %1")
                .arg(ignored.join(QStringLiteral(", "))));
    }
    QList<QUrl> once;
    for (const QUrl& url : documents)
        if (!once.contains(url))
            once.append(url);
    QStringList notOpened;
    bool projectOpened = false;
    // Each goes the one way a document opens: refused during a show, and
    // asked about before it replaces work.
    for (const QUrl& url : std::as_const(once)) {
        if (LaunchDocuments::isComposition(url)) {
            (void)parts_->hub->openDocument(url);
        } else if (!projectOpened) {
            projectOpened = true;
            (void)parts_->hub->openDocument(url);
        } else {
            notOpened << url.toLocalFile();
        }
    }
    if (!notOpened.isEmpty()) {
        diagnostics::ErrorManager::shared().log(
            diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::general,
            QStringLiteral("One Project at a Time"),
            QStringLiteral("Only the first project was opened; not opened: %1").arg(notOpened.join(QStringLiteral(", "))));
    }
}

void Application::finish()
{
    // The quit ran the hub's termination steps already; a caller that never
    // ran the event loop gets them here, so that no control input, output or
    // engine is left running into the teardown.
    parts_->hub->prepareForTermination();
    parts_->displayModeKeeper->restoreAll();
    diagnostics::ErrorManager::shared().waitForLogWrites();
}

}  // namespace tv::app
