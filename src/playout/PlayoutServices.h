#pragma once
// What the playlist manager and its playout engine are built on: the
// neighbouring subsystems through the interfaces declared in this folder,
// the main-thread step scheduler, the host clock and the media player
// factory. The application fills it; tests fill it with recording fakes.
// Pointers are non-owning and must outlive the manager; a null interface
// pointer stands for a subsystem that does nothing (see
// NullPlayoutServices).

#include "audio/AudioEngine.h"

#include <functional>
#include <memory>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::media {
class FrameBus;
class MediaEnginePlayer;
class MediaReachabilityCache;
}  // namespace tv::media
namespace tv::platform {
class StepScheduler;
}

namespace tv::playout {

class CanvasRouting;
class CompositionPlayback;
class CompositorEditing;
class CueSelection;
class PlayoutSettings;
class ProgramRenderer;
class ProjectFileService;
class SingleOutputRenderer;
class StageSyncLink;

struct PlayoutServices {
    // A new paused player with its own display link. Main thread.
    using PlayerFactory = std::function<std::shared_ptr<media::MediaEnginePlayer>()>;

    ProgramRenderer* renderer = nullptr;
    CompositionPlayback* compositionPlayback = nullptr;
    SingleOutputRenderer* singleOutputRenderer = nullptr;
    CanvasRouting* canvasRouting = nullptr;
    PlayoutSettings* settings = nullptr;
    ProjectFileService* projectFiles = nullptr;
    StageSyncLink* stageSync = nullptr;
    CompositorEditing* compositorEditing = nullptr;
    CueSelection* cueSelection = nullptr;

    platform::StepScheduler* scheduler = nullptr;  // none: QTimers on the main thread
    // Host-clock seconds, monotonic; steady_clock when empty. Any thread.
    std::function<double()> hostClock;
    PlayerFactory makePlayer;                          // none: MediaEnginePlayer::create()
    media::MediaReachabilityCache* reachabilityCache = nullptr;  // none: everything is reachable
    media::FrameBus* frameBus = nullptr;                // none: single-output frames go nowhere
    diagnostics::ErrorManager* errorManager = nullptr;  // none: ErrorManager::shared()
    audio::AudioEngine::Services audio;                 // for the manager's AudioEngine
};

}  // namespace tv::playout
