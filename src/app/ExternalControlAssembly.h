#pragma once
// External control as the application puts it together on the playout hub:
// the manager made by the hub at its step with the engines the application
// has, handed the stage compositor's model once the hub has made it, and
// adapted for the project files. Install it after the stage compositor's
// assembly, whose factory it follows. main() and the application tests
// install the same assembly. Main thread only.

#include "control/ControlEngines.h"

#include <functional>
#include <memory>

namespace tv::compositor {
class StageCompositorViewModel;
}
namespace tv::control {
class ExternalControlManager;
class NetworkPathSource;
}  // namespace tv::control
namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::platform {
class StepScheduler;
class UserDefaults;
}  // namespace tv::platform
namespace tv::playout {
class PlaylistManager;
struct PlayoutServices;
}  // namespace tv::playout
namespace tv::project {
class ExternalControlTarget;
}

namespace tv::app {

class ExternalControlProjectTarget;

class ExternalControlAssembly {
public:
    // Non-owning; each must outlive the hub.
    struct Neighbours {
        platform::StepScheduler* scheduler = nullptr;       // none: QTimers
        diagnostics::ErrorManager* errorManager = nullptr;  // none: the shared one
        platform::UserDefaults* defaults = nullptr;         // none: the hub's defaults
        control::NetworkPathSource* path = nullptr;         // none: the path is not watched
        // The stage compositor's model, asked once the hub has made it.
        std::function<compositor::StageCompositorViewModel*()> compositor;
        // The MIDI, LTC and Art-Net engines, made for the hub as it makes
        // the manager; none: those inputs never run.
        std::function<control::ControlEngineSet(playout::PlaylistManager& hub)> engines;
        std::function<double()> wallClock;  // none: the system clock
    };

    explicit ExternalControlAssembly(Neighbours neighbours);
    ~ExternalControlAssembly();

    ExternalControlAssembly(const ExternalControlAssembly&) = delete;
    ExternalControlAssembly& operator=(const ExternalControlAssembly&) = delete;

    void install(playout::PlayoutServices& services);

    // Made by the hub at its start; null before.
    [[nodiscard]] control::ExternalControlManager* manager() const { return manager_; }
    // The manager as the project files use it; null before the hub made it.
    [[nodiscard]] project::ExternalControlTarget* projectTarget();

private:
    Neighbours neighbours_;
    control::ExternalControlManager* manager_ = nullptr;  // owned by the hub
    std::unique_ptr<ExternalControlProjectTarget> projectTarget_;
};

}  // namespace tv::app
