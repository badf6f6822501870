#pragma once
// The stage compositor's editing model as the project files read, replace
// and restore it. Main thread only.

#include "project/StageCompositorTarget.h"

namespace tv::compositor {
class StageCompositorViewModel;
}

namespace tv::app {

class StageCompositorProjectTarget final : public project::StageCompositorTarget {
public:
    // `model` must outlive the target.
    explicit StageCompositorProjectTarget(compositor::StageCompositorViewModel& model) : model_(model) {}

    model::CompositionTimeline timeline() override;
    void setTimeline(model::CompositionTimeline timeline) override;
    model::StageCompositorStateConfig makeStateConfig() override;
    void applyStateConfig(const model::StageCompositorStateConfig& state) override;
    void newComposition() override;
    void beginEditingItem(const QUuid& itemID) override;
    void preparePreview() override;
    void clearEditHistory() override;

private:
    compositor::StageCompositorViewModel& model_;
};

}  // namespace tv::app
