#pragma once
// PlaylistDragController: one row drag of the cue list, from its start to
// the return of the drag. The list is rearranged live as the pointer enters
// rows; a drop on a row records the net change as one "Reorder Cues" step,
// and so does the end of a drag that was not dropped on a row (Esc, a drop
// outside the list, a lock set mid-drag), so that no reorder is left
// without its undo. The dragged cue and the list as it stood at the start
// are cleared when the drag ends: a later text drag from elsewhere finds
// nothing to move. Main thread only.

#include "model/PlaylistItem.h"

#include <QUuid>

#include <optional>
#include <vector>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::playout {
class PlaylistManager;
}

namespace tv::ui {

class PlaylistDragController {
public:
    // `errors` may be null (the refusal is then not logged).
    PlaylistDragController(playout::PlaylistManager& hub, diagnostics::ErrorManager* errors);

    void begin(const model::PlaylistItem& dragged);
    // The pointer entered the row of cue `target`; true when the list changed.
    bool enter(const QUuid& target);
    // Whether a drop here would move (false: the forbidden cursor).
    [[nodiscard]] bool acceptsMove() const;
    // The drop on a row; false when refused (Show Mode).
    bool drop();
    // The drag returned, dropped or not.
    void end();

    [[nodiscard]] bool isDragging() const { return dragged_.has_value(); }
    [[nodiscard]] const std::optional<model::PlaylistItem>& dragged() const { return dragged_; }
    [[nodiscard]] bool hasSnapshot() const { return snapshot_.has_value(); }

private:
    void registerIfChanged();

    playout::PlaylistManager& hub_;
    diagnostics::ErrorManager* errors_ = nullptr;
    std::optional<model::PlaylistItem> dragged_;
    std::optional<std::vector<model::PlaylistItem>> snapshot_;
    bool refusalLogged_ = false;
};

}  // namespace tv::ui
