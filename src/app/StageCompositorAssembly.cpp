/*
 * Builds the stage compositor's editing for the playout hub on demand and keeps non-owning handles
 * to it. install() plants a factory in the services. When the hub calls it, the factory fills the
 * model's options from the neighbours and the hub, records the editing it made and hands ownership
 * to the hub. The model gets the PresenterSlot from the start, and the slot forwards to whatever
 * presenter setDetachedCanvasPresenter sets later. model() and projectTarget() return null until
 * the factory has run.
 */
#include "app/StageCompositorAssembly.h"

#include "app/HubStageCompositorHost.h"
#include "app/StageCompositorProjectTarget.h"
#include "compositor/DetachedCanvasPresenter.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutServices.h"
#include "playout/StageCompositorEditing.h"

namespace tv::app {

// The model is made before the views: it holds this slot, which the views
// fill with their window controller later.
class StageCompositorAssembly::PresenterSlot final : public compositor::DetachedCanvasPresenter {
public:
    // Null until the views set it; every call on the slot does nothing while it is null.
    compositor::DetachedCanvasPresenter* target = nullptr;
    void show(compositor::StageCompositorViewModel& model) override
    {
        if (target)
            target->show(model);
    }
    void hide() override
    {
        if (target)
            target->hide();
    }
    void toggleFullScreen() override
    {
        if (target)
            target->toggleFullScreen();
    }
};

StageCompositorAssembly::StageCompositorAssembly(Neighbours neighbours)
    : neighbours_(std::move(neighbours)), presenter_(std::make_unique<PresenterSlot>())
{
}

void StageCompositorAssembly::setDetachedCanvasPresenter(compositor::DetachedCanvasPresenter* presenter)
{
    // May be replaced or cleared at any time; the model keeps pointing at the slot, not at the
    // presenter.
    presenter_->target = presenter;
}

StageCompositorAssembly::~StageCompositorAssembly() = default;

void StageCompositorAssembly::toggleCanvasFullScreen() { presenter_->toggleFullScreen(); }

void StageCompositorAssembly::install(playout::PlayoutServices& services)
{
    services.compositorEditing = nullptr;  // the model, not a stand-in
    // Captures this, which is why the assembly must outlive the hub.
    services.make.compositorEditing = [this](playout::PlaylistManager& hub) {
        compositor::StageCompositorViewModel::Options options;
        options.host = std::make_shared<HubStageCompositorHost>(hub, neighbours_.theme);
        // The preview function is called once, when the hub makes the editing.
        options.preview = neighbours_.preview ? neighbours_.preview() : nullptr;
        options.scheduler = neighbours_.scheduler;
        options.clock = neighbours_.clock;
        options.defaults = hub.services().defaults;
        options.errors = neighbours_.errorManager;
        options.detachedCanvas = presenter_.get();
        auto editing = std::make_unique<playout::StageCompositorEditing>(std::move(options));
        // Only a raw pointer is kept; the returned unique_ptr gives ownership to the hub.
        editing_ = editing.get();
        return editing;
    };
}

compositor::StageCompositorViewModel* StageCompositorAssembly::model() const
{
    return editing_ ? &editing_->model() : nullptr;
}

project::StageCompositorTarget* StageCompositorAssembly::projectTarget()
{
    if (!editing_)
        return nullptr;
    // Made on the first call after the editing exists, then reused for later calls.
    if (!projectTarget_)
        projectTarget_ = std::make_unique<StageCompositorProjectTarget>(editing_->model());
    return projectTarget_.get();
}

}  // namespace tv::app
