// Tessaro Vanta: the application entry.

#include "audio/MasterAudioEngine.h"
#include "compositor/CompositionPlaybackController.h"
#include "compositor/CompositionRenderer.h"
#include "devices/CaptureLiveInputFactory.h"
#include "devices/CachedProgramPictures.h"
#include "devices/ControllerCompositionSource.h"
#include "devices/NDIOutputManager.h"
#include "devices/RoutingManagerSnapshotSource.h"
#include "devices/V4L2CaptureBackend.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "media/FrameBus.h"
#include "output/MeshWarpRenderer.h"
#include "output/OutputRoutingManager.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/CrashReportingPreference.h"
#include "platform/SystemAudioBackend.h"
#include "platform/TerminationSignals.h"
#include "playout/CompositionPlaybackAdapter.h"
#include "playout/ImageGraphSingleOutputRenderer.h"
#include "playout/MasterProgramRenderer.h"
#include "playout/NullPlayoutServices.h"
#include "playout/OutputRoutingCanvasAdapter.h"
#include "playout/PlaylistManager.h"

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

    // The playout hub: composition playback and single-output frames on the
    // compositor, the canvas outputs from the routing model, inert stand-ins
    // for the subsystems not built yet.
    tv::platform::AudioDeviceMonitor deviceMonitor(tv::platform::systemAudioBackend());
    tv::playout::NullPlayoutServices standIns;
    tv::playout::PlayoutServices services = standIns.services();
    // Capture-device layers read the V4L2 devices; the backend outlives the
    // composition playback that owns the inputs.
    tv::devices::V4L2CaptureBackend captureBackend{tv::devices::V4L2CaptureBackend::Options{}};
    tv::compositor::CompositionPlaybackOptions compositionOptions;
    compositionOptions.liveInputs = std::make_shared<tv::devices::CaptureLiveInputFactory>(captureBackend, nullptr);
    tv::playout::CompositionPlaybackAdapter compositionPlayback(
        tv::compositor::CompositionPlaybackController::create(compositionOptions));
    const auto singleOutputRenderer = tv::playout::ImageGraphSingleOutputRenderer::create(tv::media::FrameBus::shared());
    tv::output::OutputRoutingManager outputRouting(tv::output::OutputRoutingManager::Options{});
    tv::playout::OutputRoutingCanvasAdapter canvasRouting(outputRouting);
    services.compositionPlayback = &compositionPlayback;
    // The master program renderer: the 60 Hz master canvas on the frame bus,
    // fed by the playout engine's slots and the composition playback.
    tv::devices::NDIOutputManager::Options masterOptions;
    masterOptions.pictures = std::make_shared<tv::devices::CachedProgramPictures>();
    tv::devices::NDIOutputManager masterRenderer(masterOptions);
    const auto compositionFrames =
        std::make_shared<tv::devices::ControllerCompositionSource>(compositionPlayback.controller());
    masterRenderer.setCompositionSource(compositionFrames);
    tv::playout::MasterProgramRenderer programRenderer(masterRenderer, services.settings);
    services.renderer = &programRenderer;
    services.canvasRouting = &canvasRouting;
    services.singleOutputRenderer = singleOutputRenderer.get();
    services.frameBus = &tv::media::FrameBus::shared();  // where single-output frames are published
    services.audio.deviceListSource = &tv::platform::systemAudioBackend();
    services.audio.deviceMonitor = &deviceMonitor;
    tv::playout::PlaylistManager playlistManager(services);
    // NDI sends the slice of the output bound to it, with the program audio
    // of the master mixer's tap.
    const auto ndiRouting = std::make_shared<tv::devices::RoutingManagerSnapshotSource>(outputRouting);
    masterRenderer.attachRouting(ndiRouting);
    tv::audio::MasterAudioEngine::shared().setNdiManager(masterRenderer.audioReceiver());
    standIns.attach(&playlistManager);
    programRenderer.attach(&playlistManager);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tessaro Vanta"));
    window.resize(1280, 800);
    window.show();

    const int status = QApplication::exec();
    masterRenderer.shutdown();
    errors.waitForLogWrites();
    return status;
}
