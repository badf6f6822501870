#pragma once
// What the stage compositor's editing model reads and writes of the
// application around it: the cue list (a cue by id and the mirror of the
// edited composition into its cue), the compositor mode and the program on
// air, cue numbering, the recent-composition list, the canvas size and the
// theme, and the reading of composition documents. The composition root
// implements it over the playout hub, the output routing, the playlist
// service and the project files. Main thread only, but
// readCompositionDocument.

#include "model/AppTheme.h"
#include "model/CanvasResolutionPreset.h"
#include "model/CompositionProjectData.h"
#include "model/PlaylistItem.h"
#include "model/RecentProject.h"
#include "model/Result.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace tv::compositor {

class StageCompositorHost {
public:
    virtual ~StageCompositorHost() = default;

    // ---- cue list ----
    [[nodiscard]] virtual std::optional<model::PlaylistItem> item(const QUuid& id) = 0;
    [[nodiscard]] virtual bool hasItem(const QUuid& id) = 0;
    // Writes the composition, then its duration, then (when given) the name
    // into the cue, as three separate changes of the list, each with the
    // list's own change handling. False when no cue has the id.
    virtual bool mirrorComposition(const QUuid& itemID, const model::CompositionTimeline& timeline, double duration,
                                   const std::optional<QString>& name) = 0;
    [[nodiscard]] virtual QString nextCueNumber() = 0;

    // ---- modes ----
    [[nodiscard]] virtual bool isCompositorMode() = 0;
    // The cue on program is a composition.
    [[nodiscard]] virtual bool isCompositionOnAir() = 0;

    // ---- documents ----
    [[nodiscard]] virtual std::vector<model::RecentProject> loadRecentCompositions() = 0;
    // Fails when the stored list cannot be written.
    [[nodiscard]] virtual model::Result<void> addRecentComposition(const QUrl& url) = 0;
    // Reads and decodes the composition document at `path`. Any thread,
    // blocking; touches no state of the host, so it may run while the
    // application shuts down.
    [[nodiscard]] virtual model::Result<model::CompositionProjectData> readCompositionDocument(const QString& path) = 0;

    // ---- canvas and look ----
    // The output canvas in pixels, as the routing has it.
    [[nodiscard]] virtual int canvasWidth() = 0;
    [[nodiscard]] virtual int canvasHeight() = 0;
    // The routing's resolution setting; each setter stores it (the routing
    // persists it) and lays the canvas out again.
    [[nodiscard]] virtual model::CanvasResolutionPreset canvasResolutionPreset() = 0;
    virtual void setCanvasResolutionPreset(model::CanvasResolutionPreset preset) = 0;
    virtual void setCustomCanvasWidth(qint64 pixels) = 0;
    virtual void setCustomCanvasHeight(qint64 pixels) = 0;
    // Lays the canvas out again on its current grid.
    virtual void rebuildCanvasLayout() = 0;
    [[nodiscard]] virtual model::AppTheme appTheme() = 0;

    // `onChange` runs on the main thread, a turn after the settings, the
    // theme or the canvas changed; set once, by the model.
    virtual void observeChanges(std::function<void()> onChange) = 0;
};

}  // namespace tv::compositor
