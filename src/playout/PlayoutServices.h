#pragma once
// What the playlist manager and its playout engine are built on: the
// neighbouring subsystems through the interfaces declared in this folder,
// the main-thread step scheduler, the host clock and the media player
// factory. The application fills it; tests fill it with recording fakes.
// Pointers are non-owning and must outlive the manager; a null interface
// pointer stands for a subsystem that does nothing (see
// NullPlayoutServices).
//
// The factories make the hub's managers at their steps of start-up; the
// hub owns what they return and fills the matching pointer field with it.
// An empty factory leaves that pointer field as given. Each receives the
// hub being built: it may keep the reference but must not call the hub
// before it returns.

#include "audio/AudioEngine.h"

#include <functional>
#include <memory>
#include <optional>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::media {
class FrameBus;
class MediaEnginePlayer;
class MediaReachabilityCache;
}  // namespace tv::media
namespace tv::audio {
class MixerTapReceiver;
}
namespace tv::platform {
class StepScheduler;
class UserDefaults;
}  // namespace tv::platform

namespace tv::playout {

class AlertPresenter;
class CanvasRouting;
class CompositionPlayback;
class CompositorEditing;
class CueSelection;
class ExternalControl;
class OutputSinks;
class OutputWindows;
class PlaylistManager;
class PlayoutSettings;
class ProgramRenderer;
class ProjectFileService;
class SessionRecovery;
class SingleOutputRenderer;
class StageSyncLink;
class UiState;
class WatchFolders;

struct PlayoutServices {
    // A new paused player with its own display link. Main thread.
    using PlayerFactory = std::function<std::shared_ptr<media::MediaEnginePlayer>()>;

    ProgramRenderer* renderer = nullptr;
    CompositionPlayback* compositionPlayback = nullptr;
    // Shared: a render it started finishes on the GPU thread, possibly
    // after the manager is gone.
    std::shared_ptr<SingleOutputRenderer> singleOutputRenderer;
    CanvasRouting* canvasRouting = nullptr;
    PlayoutSettings* settings = nullptr;
    ProjectFileService* projectFiles = nullptr;
    StageSyncLink* stageSync = nullptr;
    CompositorEditing* compositorEditing = nullptr;
    CueSelection* cueSelection = nullptr;
    ExternalControl* externalControl = nullptr;
    AlertPresenter* alerts = nullptr;  // none: every confirmation is declined

    platform::StepScheduler* scheduler = nullptr;  // none: QTimers on the main thread
    // Host-clock seconds, monotonic; steady_clock when empty. Any thread.
    std::function<double()> hostClock;
    PlayerFactory makePlayer;                          // none: MediaEnginePlayer::create()
    // Runs a still image cue's decode away from the main thread; none: the
    // file-work pool. The work posts its picture back to the main thread.
    std::function<void(std::function<void()>)> runStillDecode;
    media::MediaReachabilityCache* reachabilityCache = nullptr;  // none: everything is reachable
    media::FrameBus* frameBus = nullptr;                // none: single-output frames go nowhere
    diagnostics::ErrorManager* errorManager = nullptr;  // none: ErrorManager::shared()
    audio::AudioEngine::Services audio;                 // for the manager's AudioEngine

    // Made and owned by the hub (see above); an empty factory: the pointer
    // field as given, or nothing.
    template <typename T>
    using Factory = std::function<std::unique_ptr<T>(PlaylistManager& hub)>;
    struct Factories {
        Factory<ProgramRenderer> renderer;                 // master renderer and NDI send
        Factory<CompositionPlayback> compositionPlayback;  // stage compositions on program
        Factory<OutputWindows> outputWindows;              // program output windows
        Factory<SessionRecovery> sessionRecovery;          // crash detection, recovery snapshot
        Factory<PlayoutSettings> settings;
        Factory<CanvasRouting> canvasRouting;  // the output canvas and its routing
        Factory<UiState> uiState;
        Factory<ExternalControl> externalControl;  // OSC, MIDI, Art-Net, timecode
        Factory<WatchFolders> watchFolders;
        Factory<media::MediaReachabilityCache> reachabilityCache;
        Factory<OutputSinks> outputSinks;          // frame-sharing and SDI sinks
        Factory<ProjectFileService> projectFiles;  // made with the session recovery in place
        Factory<CompositorEditing> compositorEditing;  // made on first use
    } make;

    SessionRecovery* sessionRecovery = nullptr;  // none: no crash detection, no session marker
    OutputWindows* outputWindows = nullptr;      // none: screen changes reopen nothing
    UiState* uiState = nullptr;
    WatchFolders* watchFolders = nullptr;
    OutputSinks* outputSinks = nullptr;  // none: no sink reads the routing

    // The hub's own user defaults (the Show Mode lock, the tone generator
    // switch); none: UserDefaults::standard().
    platform::UserDefaults* defaults = nullptr;
    // Under a test harness the Show Mode lock is neither read nor stored.
    // None: the environment decides (TV_TEST_HARNESS=1).
    std::optional<bool> isTestHarness;
    // Hands the master audio mix's receiver (the NDI send) to the shared
    // media audio engine; none: the tap stays idle.
    std::function<void(std::weak_ptr<audio::MixerTapReceiver>)> setMasterAudioTap;
};

}  // namespace tv::playout
