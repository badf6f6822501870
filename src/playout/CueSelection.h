#pragma once
// The cue-list controller's selection operations that playout calls. Main
// thread only.

#include "model/PlaylistItem.h"

#include <optional>

namespace tv::playout {

class CueSelection {
public:
    virtual ~CueSelection() = default;

    // The selection becomes exactly `cue`, which is loaded into the preview.
    virtual void selectItem(const model::PlaylistItem& cue) = 0;
    // The position one step (+1 or -1) from the selection; none past either end.
    [[nodiscard]] virtual std::optional<qsizetype> neighbourItemIndex(int step) = 0;
};

}  // namespace tv::playout
