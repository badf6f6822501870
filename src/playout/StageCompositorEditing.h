#pragma once
// StageCompositorEditing: what the hub reads of the stage compositor,
// answered by the one StageCompositorViewModel, which it owns and makes on
// first use (the hub makes this object while it is still being built, and
// the model asks its host about the hub at once). The composition root
// reaches the model through model(). Main thread only.

#include "compositor/StageCompositorViewModel.h"
#include "playout/CompositorEditing.h"

#include <memory>

namespace tv::playout {

class StageCompositorEditing final : public CompositorEditing {
public:
    explicit StageCompositorEditing(compositor::StageCompositorViewModel::Options options);
    ~StageCompositorEditing() override;

    // The model, made on the first call with an empty composition.
    [[nodiscard]] compositor::StageCompositorViewModel& model();

    std::optional<QUuid> editingItemID() override;
    bool isScrubPlaying() override;
    void stopScrubPlayback() override;
    double scrubTime() override;
    bool isDirty() override;
    bool canUndo() override;
    bool hasLayers() override;
    void openComposition(const QUrl& url, const std::optional<QByteArray>& bookmark) override;

private:
    compositor::StageCompositorViewModel::Options options_;
    std::unique_ptr<compositor::StageCompositorViewModel> model_;
};

}  // namespace tv::playout
