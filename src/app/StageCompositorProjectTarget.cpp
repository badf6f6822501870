/*
 * Forwards each operation the project files perform on the stage compositor, one to one, to the
 * editing model held by reference, adding no state or checks of its own. Reading, replacing and
 * restoring a project therefore act directly on the live model, including its undo history.
 */
#include "app/StageCompositorProjectTarget.h"

#include "compositor/StageCompositorViewModel.h"

namespace tv::app {

model::CompositionTimeline StageCompositorProjectTarget::timeline() { return model_.timeline(); }

void StageCompositorProjectTarget::setTimeline(model::CompositionTimeline timeline)
{
    model_.setTimeline(std::move(timeline));
}

model::StageCompositorStateConfig StageCompositorProjectTarget::makeStateConfig() { return model_.makeStateConfig(); }

void StageCompositorProjectTarget::applyStateConfig(const model::StageCompositorStateConfig& state)
{
    model_.applyStateConfig(state);
}

void StageCompositorProjectTarget::newComposition() { model_.newComposition(); }

// The item id is passed through unchanged to the model.
void StageCompositorProjectTarget::beginEditingItem(const QUuid& itemID) { model_.beginEditingItem(itemID); }

void StageCompositorProjectTarget::preparePreview() { model_.preparePreview(); }

void StageCompositorProjectTarget::clearEditHistory() { model_.clearEditHistory(); }

}  // namespace tv::app
