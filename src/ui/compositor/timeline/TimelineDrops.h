#pragma once
// What reaches the compositor timeline by drag and drop, and what becomes
// of it: the text forms the media browser and the cue list drag (capture
// devices, PipeWire and NDI sources, track routers, the dummy layer, test
// patterns, cues by id, files as text), and dropped files. The parse is
// pure; the apply runs the model's commands. Main thread for the apply.

#include "model/PlaylistItem.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class QMimeData;

namespace tv::compositor {
class StageCompositorViewModel;
}
namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::ui::timeline {

inline constexpr const char* kTrackIDMimeType = "application/x-tessarovanta-track-id";
inline constexpr const char* kCueIDMimeType = "application/x-tessarovanta-cue-id";

struct DroppedText {
    enum class Kind { ignored, liveSource, generator, trackRouter, cueOrFile };
    Kind kind = Kind::ignored;
    // liveSource, generator: the source cue and the undo step's name.
    model::PlaylistItem item;
    QString actionName;
    // trackRouter: the routed track (none for a dummy) and the layer's name.
    std::optional<QUuid> routedTrackID;
    QString routerName;
    // cueOrFile: a cue's id when the text is one; the file otherwise.
    std::optional<QUuid> cueID;
    std::optional<QUrl> fileURL;
};
[[nodiscard]] DroppedText parseDroppedText(const QString& text);

// Where a drop lands, fixed when it happens.
struct DropTarget {
    std::optional<QUuid> trackID;
    bool newTrack = false;
    double time = 0;  // seconds, snapped
};

struct DropContext {
    compositor::StageCompositorViewModel* model = nullptr;
    // A cue of the cue list by id; none: cues are not found.
    std::function<std::optional<model::PlaylistItem>(const QUuid&)> cueByID;
    diagnostics::ErrorManager* errors = nullptr;  // none: the shared manager
};

// Adds what `text` names at `target`.
void applyDroppedText(const DropContext& context, const QString& text, const DropTarget& target);
// What a drop carries, read at the drop: the first file, else the text.
// None when it carries neither (then the drop is refused).
struct DropPayload {
    std::optional<QUrl> file;
    QString text;
};
[[nodiscard]] std::optional<DropPayload> dropPayload(const QMimeData& data);
// Whether the timeline takes a drag of this data at all.
[[nodiscard]] bool acceptsDrop(const QMimeData& data);
// Adds the payload on a later turn of the main thread, where it was dropped.
void applyDropLater(const DropContext& context, DropPayload payload, const DropTarget& target);

}  // namespace tv::ui::timeline
