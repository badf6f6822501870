#include "app/StageCompositorAssembly.h"

#include "app/HubStageCompositorHost.h"
#include "app/StageCompositorProjectTarget.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutServices.h"
#include "playout/StageCompositorEditing.h"

namespace tv::app {

StageCompositorAssembly::StageCompositorAssembly(Neighbours neighbours) : neighbours_(std::move(neighbours)) {}

StageCompositorAssembly::~StageCompositorAssembly() = default;

void StageCompositorAssembly::install(playout::PlayoutServices& services)
{
    services.compositorEditing = nullptr;  // the model, not a stand-in
    services.make.compositorEditing = [this](playout::PlaylistManager& hub) {
        compositor::StageCompositorViewModel::Options options;
        options.host = std::make_shared<HubStageCompositorHost>(hub);
        options.preview = neighbours_.preview ? neighbours_.preview() : nullptr;
        options.scheduler = neighbours_.scheduler;
        options.clock = neighbours_.clock;
        options.defaults = hub.services().defaults;
        options.errors = neighbours_.errorManager;
        auto editing = std::make_unique<playout::StageCompositorEditing>(std::move(options));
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
    if (!projectTarget_)
        projectTarget_ = std::make_unique<StageCompositorProjectTarget>(editing_->model());
    return projectTarget_.get();
}

}  // namespace tv::app
