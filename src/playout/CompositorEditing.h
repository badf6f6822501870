#pragma once
// What playout reads of the stage compositor's editing model. Main thread only.

#include <QUuid>

#include <optional>

namespace tv::playout {

class CompositorEditing {
public:
    virtual ~CompositorEditing() = default;

    // The cue whose composition the compositor edits.
    [[nodiscard]] virtual std::optional<QUuid> editingItemID() = 0;
    [[nodiscard]] virtual bool isScrubPlaying() = 0;
    virtual void stopScrubPlayback() = 0;
};

}  // namespace tv::playout
