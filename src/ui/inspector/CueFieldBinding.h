#pragma once
// How an inspector control reads and writes one field of the selected cues.
// Read: the cue that stands for the selection (the selected cue, else the
// first multi-selected cue in list order), or the control's default. Write:
// with the whole-selection flag and two or more cues multi-selected, one
// batch step over every selected cue; otherwise a changed copy of the
// selected cue as one step; with no selected cue nothing. Main thread only.

#include "model/PlaylistItem.h"
#include "playout/PlaybackController.h"

#include <vector>

namespace tv::playout {
class PlaylistManager;
}

namespace tv::ui::inspector {

using Mutation = playout::PlaybackController::Mutation;

[[nodiscard]] const model::PlaylistItem* representativeCue(const playout::PlaylistManager& hub);
// The cues of the list, in list order, whose ids are multi-selected.
[[nodiscard]] std::vector<const model::PlaylistItem*> multiSelectedCues(const playout::PlaylistManager& hub);
[[nodiscard]] bool isBatch(const playout::PlaylistManager& hub);

// One step: `mutation` on every selected cue (wholeSelection and a batch)
// or on a copy of the selected cue.
void writeSelected(playout::PlaylistManager& hub, bool wholeSelection, const Mutation& mutation);

template <typename T>
[[nodiscard]] T readField(const playout::PlaylistManager& hub, T model::PlaylistItem::*field, T fallback)
{
    const model::PlaylistItem* cue = representativeCue(hub);
    return cue ? cue->*field : fallback;
}

template <typename T>
[[nodiscard]] T readField(const playout::PlaylistManager& hub, std::optional<T> model::PlaylistItem::*field,
                          T fallback)
{
    const model::PlaylistItem* cue = representativeCue(hub);
    return cue && (cue->*field).has_value() ? *(cue->*field) : fallback;
}

}  // namespace tv::ui::inspector
