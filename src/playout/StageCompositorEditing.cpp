#include "playout/StageCompositorEditing.h"

#include "platform/UndoManager.h"

namespace tv::playout {

StageCompositorEditing::StageCompositorEditing(compositor::StageCompositorViewModel::Options options)
    : options_(std::move(options))
{
}

StageCompositorEditing::~StageCompositorEditing() = default;

compositor::StageCompositorViewModel& StageCompositorEditing::model()
{
    if (!model_) {
        model::CompositionTimeline empty;
        empty.id = QUuid::createUuid();
        model_ = std::make_unique<compositor::StageCompositorViewModel>(options_, std::move(empty));
    }
    return *model_;
}

std::optional<QUuid> StageCompositorEditing::editingItemID() { return model().editingItemID(); }

bool StageCompositorEditing::isScrubPlaying() { return model().isScrubPlaying(); }

void StageCompositorEditing::stopScrubPlayback() { model().stopScrubPlayback(); }

double StageCompositorEditing::scrubTime() { return model().scrubTime(); }

bool StageCompositorEditing::isDirty() { return model().isDirty(); }

bool StageCompositorEditing::canUndo() { return model().undoManager().canUndo(); }

bool StageCompositorEditing::hasLayers()
{
    for (const auto& track : model().timeline().tracks) {
        if (!track.layers.empty())
            return true;
    }
    return false;
}

void StageCompositorEditing::openComposition(const QUrl& url, const std::optional<QByteArray>& bookmark)
{
    model().openComposition(url, bookmark);
}

}  // namespace tv::playout
