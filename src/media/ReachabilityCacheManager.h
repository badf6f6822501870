#pragma once
// What the media reachability cache needs of the playlist hub that owns it.
// The hub lives in a higher layer and implements this; the cache holds it
// weakly. Main thread only.

#include "model/PlaylistItem.h"

#include <vector>

namespace tv::media {

class ReachabilityCacheManager {
public:
    virtual ~ReachabilityCacheManager() = default;

    // The show's cues as they stand now, in list order.
    [[nodiscard]] virtual std::vector<model::PlaylistItem> items() const = 0;
    // The missing-media banner's action: the project file manager's batch
    // relink from a show folder that the user is asked for, with no folder
    // chosen beforehand and no completion.
    virtual void batchRelinkFromShowFolder() = 0;
};

}  // namespace tv::media
