// Tessaro Vanta: the application entry.

#include "app/ExternalControlAssembly.h"
#include "app/FileDialogProjectPanels.h"
#include "app/MessageBoxAlertPresenter.h"
#include "app/ProjectFilesAssembly.h"
#include "app/StageSyncProjectTarget.h"
#include "app/StageCompositorAssembly.h"
#include "audio/MasterAudioEngine.h"
#include "audio/ToneGeneratorEngine.h"
#include "compositor/CompositionPlaybackController.h"
#include "compositor/CompositionRenderer.h"
#include "control/NetworkPathSource.h"
#include "control/stagesync/StageSyncEngine.h"
#include "devices/CachedProgramPictures.h"
#include "devices/DeviceLiveInputFactory.h"
#include "devices/NDIOutputManager.h"
#include "devices/OutputEngineManager.h"
#include "devices/SyphonOutputEnabledMirror.h"
#include "devices/V4L2CaptureBackend.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "media/FrameBus.h"
#include "output/DeckLinkSDIManager.h"
#include "output/MeshWarpRenderer.h"
#include "output/OutputRoutingManager.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/CrashReportingPreference.h"
#include "platform/QtKeychainSecretStore.h"
#include "platform/SystemAudioBackend.h"
#include "platform/TerminationSignals.h"
#include "platform/UserDefaults.h"
#include "platform/VolumeMonitor.h"
#include "playout/CompositionPlaybackAdapter.h"
#include "playout/ImageGraphSingleOutputRenderer.h"
#include "playout/MasterProgramRenderer.h"
#include "playout/NullPlayoutServices.h"
#include "playout/OutputEngineSinks.h"
#include "playout/OutputRoutingCanvasAdapter.h"
#include "playout/PlaylistManager.h"
#include "playout/ProjectOutputWindows.h"
#include "project/PlatformProjectBookmarks.h"
#include "project/SessionRecoveryManager.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationName(QStringLiteral("Tessaro Vanta"));
    QApplication::setApplicationVersion(QStringLiteral(TV_VERSION));

    tv::platform::installTerminationHandlers();
    tv::diagnostics::AppLogger::setSink(nullptr);
    tv::platform::CrashReportingPreference().applyStoredSetting();

    // The frame bus brings up the GPU device, whose surface only the GUI
    // thread can make; made here, no decoding thread ever waits for it.
    (void)tv::media::FrameBus::shared();
    // Layers with a warp mesh warp on the GPU, on the frame bus's device.
    tv::compositor::CompositionRenderer::shared().setLayerWarpRenderer(tv::output::MeshWarpRenderer::shared());

    auto& errors = tv::diagnostics::ErrorManager::shared();
    errors.log(tv::diagnostics::ErrorSeverity::info, tv::diagnostics::KnownErrorCategory::general,
               QStringLiteral("Application"),
               QStringLiteral("[Startup] Tessaro Vanta %1 started").arg(QApplication::applicationVersion()));

    // The playout hub makes its managers through these factories, in its
    // own start-up order: the master renderer, composition playback, the
    // output windows, the routing and the output sinks; inert stand-ins
    // for the subsystems not built yet.
    tv::platform::AudioDeviceMonitor deviceMonitor(tv::platform::systemAudioBackend());
    tv::playout::NullPlayoutServices standIns;
    tv::playout::PlayoutServices services = standIns.services();
    // Live layers: NDI sources on the NDI runtime, capture devices on V4L2,
    // other programs' frame sharing on PipeWire. The capture backend
    // outlives the composition playback that owns the inputs.
    tv::devices::V4L2CaptureBackend captureBackend{tv::devices::V4L2CaptureBackend::Options{}};
    const auto singleOutputRenderer = tv::playout::ImageGraphSingleOutputRenderer::create(tv::media::FrameBus::shared());
    // Filled when the hub makes the routing; the output windows ask for it.
    tv::output::OutputRoutingManager* routingManager = nullptr;
    services.make.renderer = [](tv::playout::PlaylistManager& hub) {
        // The 60 Hz master canvas on the frame bus, fed by the playout
        // engine's slots and the composition playback.
        tv::devices::NDIOutputManager::Options masterOptions;
        masterOptions.pictures = std::make_shared<tv::devices::CachedProgramPictures>();
        auto renderer = std::make_unique<tv::playout::MasterProgramRenderer>(
            std::make_unique<tv::devices::NDIOutputManager>(masterOptions));
        renderer->attach(&hub);
        return renderer;
    };
    // One composition playback controller: the program plays through it and
    // the stage compositor previews with it.
    std::shared_ptr<tv::compositor::CompositionPlaybackController> compositionController;
    services.make.compositionPlayback = [&captureBackend, &compositionController](tv::playout::PlaylistManager&) {
        tv::compositor::CompositionPlaybackOptions compositionOptions;
        compositionOptions.liveInputs = std::make_shared<tv::devices::DeviceLiveInputFactory>(
            captureBackend, tv::devices::DeviceLiveInputFactory::Options{});
        compositionController = tv::compositor::CompositionPlaybackController::create(compositionOptions);
        return std::make_unique<tv::playout::CompositionPlaybackAdapter>(compositionController);
    };
    tv::app::StageCompositorAssembly::Neighbours compositorNeighbours;
    compositorNeighbours.preview = [&compositionController]() -> tv::compositor::CompositionPreview* {
        return compositionController.get();
    };
    tv::app::StageCompositorAssembly stageCompositor(std::move(compositorNeighbours));  // outlives the hub
    stageCompositor.install(services);
    // External control: OSC in and out now; the MIDI, LTC and Art-Net
    // engines plug into its links. Installed after the compositor, whose
    // model it is handed.
    tv::control::SystemNetworkPathSource networkPath;
    tv::app::ExternalControlAssembly::Neighbours controlNeighbours;
    controlNeighbours.path = &networkPath;
    controlNeighbours.compositor = [&stageCompositor] { return stageCompositor.model(); };
    tv::app::ExternalControlAssembly externalControl(std::move(controlNeighbours));  // outlives the hub
    externalControl.install(services);
    services.make.outputWindows = [&routingManager](tv::playout::PlaylistManager& hub) {
        tv::playout::ProjectOutputWindows::Options options;
        options.routing = [&routingManager] { return routingManager; };
        options.sdi = &tv::output::DeckLinkSDIManager::shared();
        return std::make_unique<tv::playout::ProjectOutputWindows>(hub, std::move(options));
    };
    services.make.canvasRouting = [&routingManager](tv::playout::PlaylistManager&) {
        auto routing = std::make_unique<tv::output::OutputRoutingManager>(tv::output::OutputRoutingManager::Options{});
        routingManager = routing.get();
        return std::make_unique<tv::playout::OutputRoutingCanvasAdapter>(std::move(routing));
    };
    services.make.outputSinks = [](tv::playout::PlaylistManager&) {
        return std::make_unique<tv::playout::OutputEngineSinks>(
            std::make_unique<tv::devices::OutputEngineManager>(tv::devices::OutputEngineManager::programDependencies()));
    };
    services.renderer = nullptr;
    services.compositionPlayback = nullptr;
    services.canvasRouting = nullptr;
    services.setMasterAudioTap = [](std::weak_ptr<tv::audio::MixerTapReceiver> receiver) {
        tv::audio::MasterAudioEngine::shared().setNdiManager(std::move(receiver));
    };
    services.singleOutputRenderer = singleOutputRenderer.get();
    services.frameBus = &tv::media::FrameBus::shared();  // where single-output frames are published
    services.audio.deviceListSource = &tv::platform::systemAudioBackend();
    services.audio.deviceMonitor = &deviceMonitor;
    services.audio.toneGenerator = &tv::audio::ToneGeneratorEngine::shared();
    tv::devices::loadSyphonOutputEnabledMirror(tv::platform::UserDefaults::standard());
    // The project files, on the hub, the routing and the platform's
    // bookmarks, the stage compositor, external control, stage sync and the
    // watch folders; made by the hub through its factory. The settings
    // neighbour is not built yet, so its block is neither written nor
    // applied.
    QMainWindow window;
    tv::app::FileDialogProjectPanels projectPanels(&window);
    tv::project::PlatformProjectBookmarks projectBookmarks;
    // The crash-recovery snapshot and the running-session marker, in the
    // standard defaults; the hub owns it, the project files write through it.
    tv::project::SessionRecoveryManager* sessionRecoveryManager = nullptr;
    services.make.sessionRecovery = [&sessionRecoveryManager](tv::playout::PlaylistManager&) {
        auto recovery = std::make_unique<tv::project::SessionRecoveryManager>(tv::platform::UserDefaults::standard());
        // A session killed while writing its snapshot leaves the write's
        // temporary file in the folder.
        recovery->removeLeftoverTemporaryFiles();
        sessionRecoveryManager = recovery.get();
        return recovery;
    };
    // Stage sync: the secret in the desktop keyring; the engine outlives
    // the hub, which installs its hooks and stops it at termination.
    tv::platform::QtKeychainSecretStore stageSyncSecrets(
        QString::fromLatin1(tv::control::StageSyncEngine::kSecretService),
        QString::fromLatin1(tv::control::StageSyncEngine::kSecretAccount));
    tv::control::StageSyncEngine::Options stageSyncOptions;
    stageSyncOptions.secrets = &stageSyncSecrets;
    stageSyncOptions.hostClock = services.hostClock;
    tv::control::StageSyncEngine stageSync(std::move(stageSyncOptions));
    tv::app::StageSyncProjectTarget stageSyncTarget(stageSync);
    services.stageSync = &stageSync;
    tv::app::ProjectFilesAssembly::Neighbours projectNeighbours;
    projectNeighbours.stageSync = &stageSyncTarget;
    projectNeighbours.routing = [&routingManager] { return routingManager; };
    projectNeighbours.panels = &projectPanels;
    projectNeighbours.bookmarks = &projectBookmarks;
    projectNeighbours.recoveryManager = [&sessionRecoveryManager] { return sessionRecoveryManager; };
    projectNeighbours.compositor = [&stageCompositor] { return stageCompositor.projectTarget(); };
    projectNeighbours.externalControl = [&externalControl] { return externalControl.projectTarget(); };
    projectNeighbours.volumes = &tv::platform::VolumeMonitor::shared();
    tv::app::ProjectFilesAssembly projectFiles(std::move(projectNeighbours));  // outlives the hub
    projectFiles.install(services);
    tv::app::MessageBoxAlertPresenter alerts;
    services.alerts = &alerts;
    tv::playout::PlaylistManager playlistManager(services);
    standIns.attach(&playlistManager);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &playlistManager,
                     [&playlistManager] { playlistManager.prepareForTermination(); });

    window.setWindowTitle(QStringLiteral("Tessaro Vanta"));
    window.resize(1280, 800);
    window.show();

    const int status = QApplication::exec();
    errors.waitForLogWrites();
    return status;
}
