#include "project/PlaylistManagerHub.h"

#include "platform/UndoManager.h"
#include "playout/PlaybackController.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutStateMachine.h"

namespace tv::project {

std::shared_ptr<const ProjectHub::CueList> PlaylistManagerHub::sharedItems() { return manager_.sharedItems(); }
void PlaylistManagerHub::setItems(std::vector<model::PlaylistItem> items) { manager_.setItems(std::move(items)); }
void PlaylistManagerHub::editItems(const std::function<void(CueList&)>& edit) { manager_.editItems(edit); }

void PlaylistManagerHub::clearSelection()
{
    manager_.setSelectedItem(std::nullopt);
    manager_.setSelectedItemIds({});
}

void PlaylistManagerHub::selectAndLoad(const model::PlaylistItem& cue) { manager_.playbackController().selectItem(cue); }
void PlaylistManagerHub::endAll() { manager_.playoutStateMachine().endAll(); }
void PlaylistManagerHub::clearPreview() { manager_.playoutStateMachine().clearPreview(); }
bool PlaylistManagerHub::isDirty() { return manager_.isDirty(); }
void PlaylistManagerHub::setIsDirty(bool dirty) { manager_.setIsDirty(dirty); }
void PlaylistManagerHub::clearUndoHistory() { manager_.undoManager().removeAllActions(); }
bool PlaylistManagerHub::isCompositorMode() { return manager_.isCompositorMode(); }
void PlaylistManagerHub::setIsCompositorMode(bool on) { manager_.setIsCompositorMode(on); }
void PlaylistManagerHub::leaveCompositorMode() { manager_.leaveCompositorMode(); }

}  // namespace tv::project
