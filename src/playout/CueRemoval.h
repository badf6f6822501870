#pragma once
// The part of removing cues that deleting them and undoing a restore share:
// take the cues off the preview and the program buffers, out of the list
// (one store) and out of the selection, then select the first cue when the
// selection is left incomplete. Main thread only.

#include <QUuid>

#include <vector>

namespace tv::playout {

class PlaylistManager;

// `ids` in the order in which the preview and the buffers are checked.
void takeCuesOut(PlaylistManager& manager, const std::vector<QUuid>& ids);

}  // namespace tv::playout
