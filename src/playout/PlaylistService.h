#pragma once
// PlaylistService: the naming of cue edits in the undo history. Any thread
// (pure function of its arguments).

#include <QString>

namespace tv::model {
struct PlaylistItem;
}

namespace tv::playout {

class PlaylistService {
public:
    // The undo step's name for the change from `before` to `after`: the
    // name of the one group of fields that differs, "Edit Cue Properties"
    // when several differ, "Edit Cue" when none of the named groups does
    // (fields outside the groups, such as the media location, the
    // parametric equaliser or the routing, do not count).
    [[nodiscard]] static QString undoActionName(const model::PlaylistItem& before, const model::PlaylistItem& after);
};

}  // namespace tv::playout
