#pragma once
// What playout reads of the stage compositor's editing model, and the one
// thing it asks of it: opening a composition document. Main thread only.

#include <QByteArray>
#include <QUrl>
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

    // Seconds into the edited composition.
    [[nodiscard]] virtual double scrubTime() = 0;
    // The composition has unsaved changes.
    [[nodiscard]] virtual bool isDirty() = 0;
    // The compositor's own undo history holds a step.
    [[nodiscard]] virtual bool canUndo() = 0;
    // The edited timeline holds at least one layer.
    [[nodiscard]] virtual bool hasLayers() = 0;
    // Loads the document into the compositor, resolving the bookmark when
    // one is given; reports its own failures.
    virtual void openComposition(const QUrl& url, const std::optional<QByteArray>& bookmark = std::nullopt) = 0;
};

}  // namespace tv::playout
