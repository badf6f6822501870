#pragma once
// The stage compositor as the application puts it together on the playout
// hub: the editing model on the hub's host, previewing through the
// program's composition playback controller, made by the hub at its step
// and handed to the project files. main() and the application tests
// install the same assembly. Main thread only.

#include "model/AppTheme.h"

#include <functional>
#include <memory>

namespace tv::compositor {
class CompositionPreview;
class DetachedCanvasPresenter;
class StageCompositorViewModel;
}  // namespace tv::compositor
namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::platform {
class StepScheduler;
}
namespace tv::playout {
class StageCompositorEditing;
struct PlayoutServices;
}  // namespace tv::playout
namespace tv::project {
class StageCompositorTarget;
}

namespace tv::app {

class StageCompositorProjectTarget;

class StageCompositorAssembly {
public:
    // Non-owning; each must outlive the hub.
    struct Neighbours {
        // The program's composition playback controller; none: no preview.
        std::function<compositor::CompositionPreview*()> preview;
        platform::StepScheduler* scheduler = nullptr;       // none: QTimers
        std::function<double()> clock;                      // none: steady_clock
        diagnostics::ErrorManager* errorManager = nullptr;  // none: the shared one
        // The operator's theme, which the compositor's views draw in; none: the dark theme.
        std::function<model::AppTheme()> theme;
    };

    explicit StageCompositorAssembly(Neighbours neighbours);
    ~StageCompositorAssembly();

    StageCompositorAssembly(const StageCompositorAssembly&) = delete;
    StageCompositorAssembly& operator=(const StageCompositorAssembly&) = delete;

    // Sets the hub's factory of its compositor editing; the assembly must
    // outlive the hub made with `services`.
    void install(playout::PlayoutServices& services);

    // Where the model's detached canvas is shown, once the views exist (not
    // owned; null: detaching does nothing).
    void setDetachedCanvasPresenter(compositor::DetachedCanvasPresenter* presenter);
    // The presenter's window into full screen or back; nothing without a
    // presenter or while its window is not shown.
    void toggleCanvasFullScreen();

    // After the hub made its compositor editing; null before.
    [[nodiscard]] compositor::StageCompositorViewModel* model() const;
    // The model as the project files use it; null before the hub made it.
    [[nodiscard]] project::StageCompositorTarget* projectTarget();

private:
    class PresenterSlot;

    Neighbours neighbours_;
    std::unique_ptr<PresenterSlot> presenter_;  // the model holds it from the start
    playout::StageCompositorEditing* editing_ = nullptr;  // owned by the hub
    std::unique_ptr<StageCompositorProjectTarget> projectTarget_;
};

}  // namespace tv::app
