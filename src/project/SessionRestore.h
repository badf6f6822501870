#pragma once
// Restoring a crash-recovery snapshot into the running show, in the order
// of opening a project: playout stopped, bookmarks resolved, cues, output
// routing (inside the restoring window), watch folders, blank numbers
// filled, undo history cleared, compositor, the three settings blocks,
// metadata, selection, project file and recent list, media rebased, then
// the report and the status line.
//
// The restored show was never saved where the snapshot came from, so the
// restore marks the show dirty: the quit confirmation then asks, and an
// orderly quit does not throw the show away with the snapshot.
//
// Main thread.

#include "model/CanvasDisplayConfig.h"
#include "model/CompositionTimeline.h"
#include "model/ExternalControlConfig.h"
#include "model/OutputRoutingConfig.h"
#include "model/PlaylistItem.h"
#include "model/ProjectSettingsConfig.h"
#include "model/SessionRecoveryData.h"
#include "model/StageCompositorStateConfig.h"
#include "model/WatchfolderConfig.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstddef>
#include <optional>
#include <vector>

namespace tv::project {

// Everything the restore drives; implemented by the project file manager
// over the hub and its neighbours, by recording fakes in tests.
class SessionRestoreHost {
public:
    virtual ~SessionRestoreHost() = default;

    // ---- playout ----
    virtual void endAll() = 0;
    virtual void clearPreview() = 0;
    [[nodiscard]] virtual std::vector<model::PlaylistItem> items() const = 0;
    virtual void setItems(std::vector<model::PlaylistItem> items) = 0;
    // One store of the list: the cue at `position` takes `number` (the
    // list's other cues untouched, no copy of it made to say so).
    virtual void setCueNumber(std::size_t position, const QString& number) = 0;
    virtual void clearUndoHistory() = 0;
    // Selects the cue alone and loads it into the preview.
    virtual void selectItem(const QUuid& id) = 0;
    virtual void setDirty(bool dirty) = 0;

    // ---- bookmarks and media ----
    // Security scope first, then without options; none when both fail.
    [[nodiscard]] virtual std::optional<QUrl> resolveBookmark(const QByteArray& bookmark) = 0;
    virtual void resolveLayerBookmarks(model::CompositionTimeline& timeline) = 0;
    virtual void loadCueMetadata(const model::PlaylistItem& item) = 0;
    virtual void rebaseMediaPaths() = 0;

    // ---- output routing ----
    virtual void setRestoringProject(bool restoring) = 0;
    virtual void setCanvasDisplays(std::vector<model::CanvasDisplayConfig> displays) = 0;  // with its change signal
    virtual void autoAssignPhysicalDisplays() = 0;
    virtual void applyOutputRoutingConfig(const model::OutputRoutingConfig& config) = 0;
    virtual void recomputeEffectiveCanvasSize() = 0;

    // ---- watch folders ----
    virtual void setWatchfolders(std::vector<model::WatchfolderConfig> folders) = 0;  // stores and restarts monitoring

    // ---- compositor ----
    virtual void leaveCompositorMode() = 0;
    // Replaces the compositor's composition and forgets its undo steps.
    virtual void setCompositorTimeline(const model::CompositionTimeline& timeline) = 0;
    // An empty composition in the compositor, no undo step.
    virtual void newCompositorComposition() = 0;
    virtual void applyCompositorState(const model::StageCompositorStateConfig& state) = 0;
    virtual void beginEditingItem(const QUuid& id) = 0;
    virtual void prepareCompositorPreview() = 0;
    virtual void enterCompositorMode() = 0;

    // ---- settings blocks ----
    virtual void applyProjectSettingsConfig(const model::ProjectSettingsConfig& config) = 0;
    virtual void applyExternalControlConfig(const model::ExternalControlConfig& config) = 0;

    // ---- project file ----
    virtual void setCurrentProjectURL(const std::optional<QUrl>& url) = 0;
    // Adds the project to the recent list and republishes it; a failure is dropped.
    virtual void addRecentProject(const QUrl& url) = 0;

    // ---- messages ----
    virtual void reportInformation(const QString& message) = 0;
    virtual void logStatus(const QString& text) = 0;
};

// A moment as the operator's messages show it: medium date, short time, in
// the user's locale and time zone ("May 1, 2024, 8:22 PM").
[[nodiscard]] QString mediumDateShortTime(const QDateTime& moment);

void restoreRecoveredSession(SessionRestoreHost& host, const model::SessionRecoveryData& data);

}  // namespace tv::project
