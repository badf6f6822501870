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

namespace {

// Takes only what the main thread must: the hub's shared list (no cue
// copied) and the neighbours' small blocks. Both lists are always written,
// empty when their neighbour is not there.
GatheredProject gather(ProjectFileManager& manager, ProjectHub& hub, OutputRoutingTarget* routing,
                       StageCompositorTarget* compositor, WatchFolderTarget* watchFolders)
{
    GatheredProject project;
    project.items = hub.sharedItems();
    if (compositor) {
        project.timeline = compositor->timeline();
        project.state = compositor->makeStateConfig();
    }
    project.projectSettings = manager.makeProjectSettingsConfig();
    project.externalControl = manager.makeExternalControlConfig();
    project.outputRouting = manager.makeOutputRoutingConfig();
    project.canvasDisplays = routing ? routing->canvasDisplays() : std::vector<model::CanvasDisplayConfig>{};
    project.watchfolders = watchFolders ? watchFolders->watchfolders() : std::vector<model::WatchfolderConfig>{};
    return project;
}

}  // namespace

void ProjectFileManager::createMissingLayerBookmarks(model::CompositionTimeline& timeline) const
{
    addMissingLayerBookmarks(services_.bookmarks, timeline);
}

GatheredProject ProjectFileManager::gatherProject()
{
    return gather(*this, *services_.hub, services_.routing, services_.compositor, services_.watchFolders);
}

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
    const auto finish = [completion](bool ok) {
        if (completion)
            completion(ok);
    };
    if (!services_.hub || !services_.panels || runsUnderTestHarness()) {
        finish(false);
        return;
    }
    const QString suggested =
        currentProjectURL_ ? currentProjectURL_->fileName() : QString::fromLatin1(kDefaultDocumentName);
    QPointer<ProjectFileManager> self(this);
    services_.panels->chooseSaveLocation(suggested, [self, finish](std::optional<QUrl> chosen) {
        if (!self || !self->services_.hub || !chosen || chosen->isEmpty()) {
            finish(false);
            return;
        }
        QUrl target = *chosen;
        if (!target.path().endsWith(QLatin1String(kDocumentSuffix)))
            target.setPath(target.path() + QLatin1String(kDocumentSuffix));
        self->startSave(target, true, finish);
    });
}

void ProjectFileManager::startSave(const QUrl& target, bool isSaveAs, Completion completion)
{
    auto project = std::make_shared<GatheredProject>(gatherProject());
    QPointer<ProjectFileManager> self(this);
    diagnostics::ErrorManager* errorManager = &errors();
    ProjectBookmarks* bookmarks = services_.bookmarks;
    saveQueue_->async([self, errorManager, bookmarks, project, target, isSaveAs, completion] {
        QString failure;
        if (auto bytes = playout::PlaylistService::encodeProjectNow(project->takeProject(bookmarks)); !bytes)
            failure = bytes.error();
        else if (auto written = writeDocumentFile(target.toLocalFile(), *bytes); !written)
            failure = written.error();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, errorManager, target, isSaveAs, completion, failure] {
                if (self)
                    self->finishSave(target, isSaveAs, failure);
                else if (!failure.isEmpty())
                    errorManager->reportAppError(diagnostics::AppError::projectSaveFailed(failure), false);
                if (completion)
                    completion(failure.isEmpty());
            },
            Qt::QueuedConnection);
    });
}

void ProjectFileManager::finishSave(const QUrl& target, bool isSaveAs, const QString& failure)
{
    if (!failure.isEmpty()) {
        logStatus(QString::fromLatin1(kSaveFailedStatus) + failure);
        errors().reportAppError(diagnostics::AppError::projectSaveFailed(failure), false);
        return;
    }
    if (isSaveAs)
        setCurrentProjectURL(target);
    if (services_.recentProjects && services_.recentProjects->addRecentProject(target))
        setRecentProjects(services_.recentProjects->loadRecentProjects());
    if (services_.hub)
        services_.hub->setIsDirty(false);
    logStatus(QString::fromLatin1(kSavedStatus) + target.toLocalFile());
}

}  // namespace tv::project
