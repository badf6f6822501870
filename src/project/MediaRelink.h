#pragma once
// The two operator relinks of missing media, on what the project file
// manager gives them: one cue relinked to a file the operator picked (then,
// when another cue is known to be missing, its folder is scanned), and the
// batch relink of every missing cue and compositor layer from one indexed
// show folder, with its report and result alert. Neither creates an undo
// step; a relinked cue keeps its id.
//
// Main thread. The folder index is built by the caller (off the main
// thread where the tree is large) and only applied here.

#include "project/MediaRelinker.h"

#include "model/CompositionTimeline.h"
#include "model/PlaylistItem.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstddef>
#include <optional>
#include <vector>

namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::project {

struct MediaIndex;

// What a relink reads and changes; implemented by the project file
// manager over the hub and the compositor, by recording fakes in tests.
class MediaRelinkHost {
public:
    virtual ~MediaRelinkHost() = default;

    [[nodiscard]] virtual std::vector<model::PlaylistItem> items() const = 0;
    // One assignment of the cue list with the cue at `position` replaced.
    virtual void replaceItem(std::size_t position, const model::PlaylistItem& item) = 0;
    // The compositor's timeline; none when there is no compositor.
    [[nodiscard]] virtual std::optional<model::CompositionTimeline> compositorTimeline() const = 0;
    virtual void setCompositorTimeline(const model::CompositionTimeline& timeline) = 0;
    // A modal alert; not called under a test harness.
    virtual void showAlert(const QString& title, const QString& informativeText, bool warningStyle) = 0;
    virtual void logStatus(const QString& text) = 0;
};

struct BatchRelinkTotals {
    int relinked = 0;  // files, not cues: each layer counts
    int stillMissing = 0;
};

// Relinks from `index` every missing cue (the count of positions taken
// once, each cue read afresh) and then the compositor's layers, dismisses
// the media banner when nothing stays missing, and reports the outcome
// under the folder's name. Alerts only when `showAlerts`.
BatchRelinkTotals applyBatchRelink(MediaRelinkHost& host, diagnostics::ErrorManager& errors, const QString& folder,
                                   const MediaIndex& index, const RelinkContext& context, bool showAlerts);

// Replaces the cue `itemID` by its copy for `chosen` (bookmark renewed,
// metadata loading started, the answer recorded as reachable), dismisses
// the media banner and logs the relink. Returns the folder to scan next:
// `chosen`'s folder when some other file cue (not a wait or group) has a
// record that says it is missing; none otherwise or when the cue is gone.
std::optional<QString> relinkOneCue(MediaRelinkHost& host, diagnostics::ErrorManager& errors,
                                    media::MediaReachabilityCache& reachability, const QUuid& itemID,
                                    const QUrl& chosen, const RelinkContext& context);

}  // namespace tv::project
