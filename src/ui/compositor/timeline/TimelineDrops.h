#pragma once
// What reaches the compositor timeline by drag and drop, and what becomes
// of it: the text forms the media browser and the cue list drag (capture
// devices, PipeWire and NDI sources, track routers, the dummy layer, test
// patterns, cues by id, files as text), and dropped files; where a drag
// over the track area lands and what it lights there. The parse is pure;
// the apply runs the model's commands. Main thread for the apply and the
// track area's drags.

#include "model/PlaylistItem.h"

#include <QPointF>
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

struct TimelineLayout;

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

// ---- the track area ----
// Where a drop at a viewport point lands: the bottom zone makes a new
// track, an unlocked lane takes it at the snapped time; none elsewhere.
[[nodiscard]] std::optional<DropTarget> dropTargetAt(const DropContext& context, const TimelineLayout& layout,
                                                     QPointF viewportPoint);
// What a drag over the area lights: a track's lane, or the bottom zone.
struct DropHighlight {
    std::optional<qsizetype> row;
    bool bottom = false;
    friend bool operator==(const DropHighlight&, const DropHighlight&) = default;
};
// A drag of `data` over a viewport point: whether the area takes it there, and what it lights.
struct DragOver {
    bool accepted = false;
    DropHighlight highlight;
};
[[nodiscard]] DragOver dragOverTimeline(const DropContext& context, const TimelineLayout& layout,
                                        QPointF viewportPoint, const QMimeData& data);
// A drop of `data` at a viewport point: time, track and flag are fixed now,
// the layer is added on a later turn. False when refused.
bool dropOnTimeline(const DropContext& context, const TimelineLayout& layout, QPointF viewportPoint,
                    const QMimeData& data);

}  // namespace tv::ui::timeline
