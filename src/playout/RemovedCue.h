#pragma once
// One entry of a removal record: a cue taken out of the cue list and the
// 0-based position it had just before. A removal record lists them in list
// order; restoring it puts every cue back where it was. Plain value.

#include "model/PlaylistItem.h"

#include <vector>

namespace tv::playout {

struct RemovedCue {
    qsizetype index = 0;
    model::PlaylistItem cue;
};

using RemovalRecord = std::vector<RemovedCue>;

}  // namespace tv::playout
