// The recovery snapshot of the running show and the restore of a crashed
// session, on the project file manager's neighbours. Members of
// ProjectFileManager.

#include "diagnostics/ErrorManager.h"
#include "playout/SessionRecovery.h"
#include "project/OutputRoutingTarget.h"
#include "project/ProjectBookmarks.h"
#include "project/ProjectFileManager.h"
#include "project/ProjectHub.h"
#include "project/RecentProjectsStore.h"
#include "project/SessionRecoveryManager.h"
#include "project/SessionRestore.h"
#include "project/StageCompositorTarget.h"
#include "project/WatchFolderTarget.h"

#include <QPointer>

namespace tv::project {

// The restore's steps on the manager's neighbours; a neighbour that is not
// there takes no part. Lives for one restore, on the main thread.
class ProjectFileManager::RestoreHost final : public SessionRestoreHost {
public:
    RestoreHost(ProjectFileManager& manager, ProjectHub& hub) : m_(manager), hub_(hub) {}

    void endAll() override { hub_.endAll(); }
    void clearPreview() override { hub_.clearPreview(); }
    // Returns a copy of the hub's shared list, so a restore can change its copy freely; nothing
    // reaches the live list until setItems hands a list back.
    [[nodiscard]] std::vector<model::PlaylistItem> items() const override { return *hub_.sharedItems(); }
    void setItems(std::vector<model::PlaylistItem> items) override { hub_.setItems(std::move(items)); }
    // Edits the hub's list in place through editItems rather than copying the whole list back.
    void setCueNumber(std::size_t position, const QString& number) override
    {
        hub_.editItems([&](ProjectHub::CueList& items) {
            // A position at or past the end of the current list is ignored. For example, position
            // 5 on a three-cue list changes nothing.
            if (position < items.size())
                items[position].cueID = number;
        });
    }
    void clearUndoHistory() override { hub_.clearUndoHistory(); }
    // Selects and loads the first cue whose id matches. An id that is not in the list leaves the
    // selection as it was.
    void selectItem(const QUuid& id) override
    {
        // Holding the shared pointer keeps this list alive for the whole loop, even if loading the
        // cue makes the hub hold a different list.
        const auto cues = hub_.sharedItems();
        for (const auto& cue : *cues) {
            if (cue.id == id) {
                hub_.selectAndLoad(cue);
                return;
            }
        }
    }
    void setDirty(bool dirty) override { hub_.setIsDirty(dirty); }

    // A missing bookmarks service and a bookmark that does not resolve both give nullopt, so the
    // restore cannot tell the two apart. Only the URL of a resolved bookmark is passed on.
    [[nodiscard]] std::optional<QUrl> resolveBookmark(const QByteArray& bookmark) override
    {
        if (!m_.services_.bookmarks)
            return std::nullopt;
        auto resolved = m_.services_.bookmarks->resolve(bookmark);
        if (!resolved)
            return std::nullopt;
        return resolved->url;
    }
    void resolveLayerBookmarks(model::CompositionTimeline& timeline) override { m_.resolveLayerBookmarks(timeline); }
    void loadCueMetadata(const model::PlaylistItem& item) override
    {
        if (m_.services_.loadCueMetadata)
            m_.services_.loadCueMetadata(item);
    }
    void rebaseMediaPaths() override { m_.rebaseMediaPaths(); }

    // This and the other routing steps below do nothing when the manager has no routing neighbour.
    void setRestoringProject(bool restoring) override
    {
        if (auto* routing = m_.services_.routing)
            routing->setRestoringProject(restoring);
    }
    void setCanvasDisplays(std::vector<model::CanvasDisplayConfig> displays) override
    {
        if (auto* routing = m_.services_.routing)
            routing->setCanvasDisplays(std::move(displays));
    }
    void autoAssignPhysicalDisplays() override
    {
        if (auto* routing = m_.services_.routing)
            routing->autoAssignPhysicalDisplays();
    }
    void applyOutputRoutingConfig(const model::OutputRoutingConfig& config) override
    {
        m_.applyOutputRoutingConfig(config);
    }
    void recomputeEffectiveCanvasSize() override
    {
        if (auto* routing = m_.services_.routing)
            routing->recomputeEffectiveCanvasSize();
    }

    // Monitoring is restarted right after the folders are replaced, so the restored folders are
    // the ones being watched.
    void setWatchfolders(std::vector<model::WatchfolderConfig> folders) override
    {
        if (auto* watch = m_.services_.watchFolders) {
            watch->setWatchfolders(std::move(folders));
            watch->restartMonitoring();
        }
    }

    // Leaves compositor mode only when the hub is in it, so calling this outside the mode does
    // nothing.
    void leaveCompositorMode() override
    {
        if (hub_.isCompositorMode())
            hub_.leaveCompositorMode();
    }
    // The compositor's edit history is cleared after the timeline is set, so undo cannot step back
    // to the timeline from before the restore.
    void setCompositorTimeline(const model::CompositionTimeline& timeline) override
    {
        if (auto* compositor = m_.services_.compositor) {
            compositor->setTimeline(timeline);
            compositor->clearEditHistory();
        }
    }
    void newCompositorComposition() override
    {
        if (auto* compositor = m_.services_.compositor)
            compositor->newComposition();
    }
    void applyCompositorState(const model::StageCompositorStateConfig& state) override
    {
        if (auto* compositor = m_.services_.compositor)
            compositor->applyStateConfig(state);
    }
    void beginEditingItem(const QUuid& id) override
    {
        if (auto* compositor = m_.services_.compositor)
            compositor->beginEditingItem(id);
    }
    void prepareCompositorPreview() override
    {
        if (auto* compositor = m_.services_.compositor)
            compositor->preparePreview();
    }
    // Only sets the hub's mode flag; the compositor neighbour itself is not called here.
    void enterCompositorMode() override { hub_.setIsCompositorMode(true); }

    void applyProjectSettingsConfig(const model::ProjectSettingsConfig& config) override
    {
        m_.applyProjectSettingsConfig(config);
    }
    void applyExternalControlConfig(const model::ExternalControlConfig& config) override
    {
        m_.applyExternalControlConfig(config);
    }

    void setCurrentProjectURL(const std::optional<QUrl>& url) override { m_.setCurrentProjectURL(url); }
    // The manager's recent list is reloaded only when the store reports that the add succeeded.
    // Without a store, nothing happens.
    void addRecentProject(const QUrl& url) override
    {
        auto* store = m_.services_.recentProjects;
        if (store && store->addRecentProject(url))
            m_.setRecentProjects(store->loadRecentProjects());
    }

    // Recovery messages are reported at info severity in the general category.
    void reportInformation(const QString& message) override
    {
        m_.errors().report(message, diagnostics::ErrorSeverity::info, diagnostics::KnownErrorCategory::general);
    }
    void logStatus(const QString& text) override { m_.logStatus(text); }

private:
    ProjectFileManager& m_;
    ProjectHub& hub_;
};

// Does nothing without a hub. When the show has no content, any snapshot already written is
// cleared rather than overwritten with an empty one.
void ProjectFileManager::saveRecoverySnapshot()
{
    if (!services_.hub)
        return;
    if (!showHasContent()) {
        if (auto* recovery = recoveryFile())
            recovery->clearSnapshot();
        return;
    }
    SessionRecoveryManager* file = services_.recoveryManager;
    // Neither a recovery file nor a snapshot task means there is nowhere to write to, so no
    // capture is gathered.
    if (!file && !services_.runSnapshotTask)
        return;
    RecoveryCapture capture;
    capture.project = gatherProject();
    capture.projectURL = currentProjectURL_;
    capture.bookmarks = services_.bookmarks;
    // The generation comes from the recovery file; when only the snapshot task exists, it is 0.
    capture.generation = file ? file->currentGeneration() : 0;
    // An installed snapshot task takes the capture in place of the recovery file's writer.
    if (services_.runSnapshotTask) {
        services_.runSnapshotTask(std::move(capture));
        return;
    }
    // The status callback may arrive after the manager is destroyed; the QPointer is null then,
    // and the status is dropped.
    QPointer<ProjectFileManager> self(this);
    // Here file is non-null: the task is absent, and the check above returned when both were
    // missing.
    startRecoverySnapshot(file->writer(), std::move(capture), this, [self](const QString& status) {
        if (self)
            self->logStatus(status);
    });
}

// Without a hub there is nothing to restore into, so the data is ignored.
void ProjectFileManager::restoreRecoveredSession(const model::SessionRecoveryData& data)
{
    if (!services_.hub)
        return;
    // The host lives on the stack for this one call, so the manager and hub it references outlive
    // it.
    RestoreHost host(*this, *services_.hub);
    project::restoreRecoveredSession(host, data);
}

}  // namespace tv::project
