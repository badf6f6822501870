#pragma once
// What the project file manager reads and changes of the hub: the cue list,
// the selection, the playout state machine's END ALL and preview, the undo
// history, the dirty flag and compositor mode. The application adapts the
// playlist manager (PlaylistManagerHub); tests record the calls. Main
// thread only.

#include "model/PlaylistItem.h"

#include <vector>

namespace tv::project {

class ProjectHub {
public:
    virtual ~ProjectHub() = default;

    [[nodiscard]] virtual std::vector<model::PlaylistItem> items() = 0;
    // Stores the whole list with the follow-ups of every assignment (a
    // recovery snapshot 1.5 s later and a reachability check).
    virtual void setItems(std::vector<model::PlaylistItem> items) = 0;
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
