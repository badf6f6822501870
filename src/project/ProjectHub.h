#pragma once
// What the project file manager reads and changes of the hub: the cue list,
// the selection, the playout state machine's END ALL and preview, the undo
// history, the dirty flag and compositor mode. The application adapts the
// playlist manager (PlaylistManagerHub); tests record the calls. Main
// thread only.

#include "model/PlaylistItem.h"

#include <functional>
#include <memory>
#include <vector>

namespace tv::project {

class ProjectHub {
public:
    using CueList = std::vector<model::PlaylistItem>;

    virtual ~ProjectHub() = default;

    // The list as it is now, shared and never changed afterwards (a later
    // store makes a new list): taking it copies no cue, and the save queue
    // and the thread pool may read it while the main thread goes on.
    [[nodiscard]] virtual std::shared_ptr<const CueList> sharedItems() = 0;
    // Stores the whole list with the follow-ups of every assignment (a
    // recovery snapshot 1.5 s later and a reachability check).
    virtual void setItems(std::vector<model::PlaylistItem> items) = 0;
    // One store of the list changed in place by `edit`, with the same
    // follow-ups as setItems; copies the list only while it is shared.
    virtual void editItems(const std::function<void(CueList&)>& edit) = 0;
    // No selected cue and an empty selection set.
    virtual void clearSelection() = 0;
    // `cue` alone selected and loaded into the preview.
    virtual void selectAndLoad(const model::PlaylistItem& cue) = 0;
    // Everything on air fades out and stops.
    virtual void endAll() = 0;
    // The preview player is dropped.
    virtual void clearPreview() = 0;
    virtual void clearUndoHistory() = 0;
    [[nodiscard]] virtual bool isDirty() = 0;
    virtual void setIsDirty(bool dirty) = 0;
    [[nodiscard]] virtual bool isCompositorMode() = 0;
    virtual void setIsCompositorMode(bool on) = 0;
    virtual void leaveCompositorMode() = 0;
};

}  // namespace tv::project
