// Save and save as: gathering on the main thread, bookmarks, encoding and the
// atomic write on the save queue, the outcome back on the main thread.
// Members of ProjectFileManager.

#include "diagnostics/AppError.h"
#include "diagnostics/ErrorManager.h"
#include "platform/SerialQueue.h"
#include "playout/PlaylistService.h"
#include "project/GatheredProject.h"
#include "project/LayerBookmarks.h"
#include "project/OutputRoutingTarget.h"
#include "project/ProjectBookmarks.h"
#include "project/ProjectDocumentFile.h"
#include "project/ProjectFileManager.h"
#include "project/ProjectHub.h"
#include "project/ProjectPanels.h"
#include "project/RecentProjectsStore.h"
#include "project/StageCompositorTarget.h"
#include "project/WatchFolderTarget.h"

#include <QCoreApplication>
#include <QPointer>

namespace tv::project {

// Passes the bookmarks service pointer on as it is, which may be null when the manager has none.
void ProjectFileManager::createMissingLayerBookmarks(model::CompositionTimeline& timeline) const
{
    addMissingLayerBookmarks(services_.bookmarks, timeline);
}

// Takes only what the main thread must: the hub's shared list (no cue
// copied) and the neighbours' small blocks.
GatheredProject ProjectFileManager::gatherProject()
{
    // Dereferences services_.hub without checking it; each caller here checks for the hub first.
    GatheredProject project = gatherSettings();
    project.items = services_.hub->sharedItems();
    // Without a compositor, the timeline and state stay at their default values.
    if (auto* compositor = services_.compositor) {
        project.timeline = compositor->timeline();
        project.state = compositor->makeStateConfig();
    }
    return project;
}

// Both lists are always written, empty when their neighbour is not there.
GatheredProject ProjectFileManager::gatherSettings()
{
    // Each settings block is an optional: the make functions below return nullopt when their
    // neighbour is missing.
    GatheredProject project;
    project.projectSettings = makeProjectSettingsConfig();
    project.externalControl = makeExternalControlConfig();
    project.outputRouting = makeOutputRoutingConfig();
    project.canvasDisplays =
        services_.routing ? services_.routing->canvasDisplays() : std::vector<model::CanvasDisplayConfig>{};
    project.watchfolders =
        services_.watchFolders ? services_.watchFolders->watchfolders() : std::vector<model::WatchfolderConfig>{};
    return project;
}

// The gathered settings become the baseline that showSettingsChanged compares against.
void ProjectFileManager::markShowSaved(const GatheredProject& saved)
{
    if (services_.hub)
        services_.hub->setIsDirty(false);
    savedSettings_ = saved.settingsOnly();
}

// Compares the current settings with the last baseline. A difference replaces the baseline, so a
// change marks the show dirty once, not on every call. For example, changing the theme from A to B
// marks the show dirty; a second call with B still set finds no difference.
void ProjectFileManager::showSettingsChanged()
{
    if (!services_.hub)
        return;
    GatheredProject now = gatherSettings();
    if (now.hasSameSettings(savedSettings_))
        return;
    savedSettings_ = std::move(now);
    if (!services_.hub->isDirty())
        services_.hub->setIsDirty(true);
}

// Without a hub the save fails at once. Without a current URL the save becomes a save as, which
// asks for a location.
void ProjectFileManager::saveProject(Completion completion)
{
    if (!services_.hub) {
        if (completion)
            completion(false);
        return;
    }
    if (!currentProjectURL_) {
        saveProjectAs(std::move(completion));
        return;
    }
    startSave(*currentProjectURL_, false, std::move(completion));
}

void ProjectFileManager::saveProjectAs(Completion completion)
{
    // Wraps a completion that may be empty, so each failure path can call it unconditionally.
    const auto finish = [completion](bool ok) {
        if (completion)
            completion(ok);
    };
    // Under the test harness, save as fails without ever showing a panel.
    if (!services_.hub || !services_.panels || runsUnderTestHarness()) {
        finish(false);
        return;
    }
    // The panel starts from the current file's name, or from the default document name when there
    // is no file yet.
    const QString suggested =
        currentProjectURL_ ? currentProjectURL_->fileName() : QString::fromLatin1(kDefaultDocumentName);
    QPointer<ProjectFileManager> self(this);
    services_.panels->chooseSaveLocation(suggested, [self, finish](std::optional<QUrl> chosen) {
        if (!self || !self->services_.hub || !chosen || chosen->isEmpty()) {
            finish(false);
            return;
        }
        QUrl target = *chosen;
        // The document suffix is appended only when the chosen path does not already end with it.
        if (!target.path().endsWith(QLatin1String(kDocumentSuffix)))
            target.setPath(target.path() + QLatin1String(kDocumentSuffix));
        self->startSave(target, true, finish);
    });
}

void ProjectFileManager::startSave(const QUrl& target, bool isSaveAs, Completion completion)
{
    // The project is gathered here on the main thread. A shared_ptr lets the queue task and the
    // main-thread callback use the same gathered project.
    auto project = std::make_shared<GatheredProject>(gatherProject());
    QPointer<ProjectFileManager> self(this);
    // The error manager is captured as a raw pointer, so a failure can still be reported after the
    // manager itself is destroyed.
    diagnostics::ErrorManager* errorManager = &errors();
    ProjectBookmarks* bookmarks = services_.bookmarks;
    saveQueue_->async([self, errorManager, bookmarks, project, target, isSaveAs, completion] {
        QString failure;
        // Encoding runs first, and the file is written only when encoding succeeds. The first
        // error message is the one kept.
        if (auto bytes = playout::PlaylistService::encodeProjectNow(project->takeProject(bookmarks)); !bytes)
            failure = bytes.error();
        else if (auto written = writeDocumentFile(target.toLocalFile(), *bytes); !written)
            failure = written.error();
        // The outcome is queued back to the application object, so finishSave and the completion
        // run on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, errorManager, project, target, isSaveAs, completion, failure] {
                if (self)
                    self->finishSave(target, isSaveAs, failure, *project);
                else if (!failure.isEmpty())
                    errorManager->reportAppError(diagnostics::AppError::projectSaveFailed(failure), false);
                // The completion gets true exactly when no failure message was recorded, whether
                // or not the manager still exists.
                if (completion)
                    completion(failure.isEmpty());
            },
            Qt::QueuedConnection);
    });
}

void ProjectFileManager::finishSave(const QUrl& target, bool isSaveAs, const QString& failure,
                                    const GatheredProject& saved)
{
    // On failure the status is logged and the error reported. The URL, the recent list and the
    // dirty flag are left as they were.
    if (!failure.isEmpty()) {
        logStatus(QString::fromLatin1(kSaveFailedStatus) + failure);
        errors().reportAppError(diagnostics::AppError::projectSaveFailed(failure), false);
        return;
    }
    // Only save as changes the current project URL; a plain save keeps it.
    if (isSaveAs)
        setCurrentProjectURL(target);
    if (services_.recentProjects && services_.recentProjects->addRecentProject(target))
        setRecentProjects(services_.recentProjects->loadRecentProjects());
    // The baseline is the project gathered before writing, so it matches exactly what is in the
    // file.
    markShowSaved(saved);
    // Settings changed while the file was written are not in it.
    showSettingsChanged();
    logStatus(QString::fromLatin1(kSavedStatus) + target.toLocalFile());
}

}  // namespace tv::project
