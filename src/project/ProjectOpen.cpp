// Opening a document: read and decode off the main thread, then the fixed
// order of apply steps on it, then the reachability check and the re-finding
// of missing media. Members of ProjectFileManager.

#include "diagnostics/AppError.h"
#include "diagnostics/ErrorManager.h"
#include "media/MediaReachabilityCache.h"
#include "project/CueNumbering.h"
#include "project/OutputRoutingTarget.h"
#include "project/ProjectBookmarks.h"
#include "project/ProjectDocumentCoding.h"
#include "project/ProjectDocumentFile.h"
#include "project/ProjectFileManager.h"
#include "project/ProjectHub.h"
#include "project/ProjectPanels.h"
#include "project/RecentProjectsStore.h"
#include "project/StageCompositorTarget.h"
#include "project/WatchFolderTarget.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace tv::project {

struct ProjectFileManager::OpenOutcome {
    std::optional<model::ProjectData> project;
    QString readFailure;    // the file could not be read
    QString decodeFailure;  // the bytes are no project
};

namespace {

// Cues whose media is a file or folder on disk.
bool isFileBacked(model::MediaType type)
{
    switch (type) {
    case model::MediaType::video:
    case model::MediaType::audio:
    case model::MediaType::image:
    case model::MediaType::imageSequence:
    case model::MediaType::trackRouter:
        return true;
    default:
        return false;
    }
}

// A cue the reachability cache answered for is not tested again.
bool isMissing(const model::PlaylistItem& item, const media::MediaReachabilityCache* cache)
{
    if (!isFileBacked(item.mediaType))
        return false;
    if (cache) {
        if (const auto reachable = cache->cachedReachability(item.id))
            return !*reachable;
    }
    return !QFileInfo::exists(item.url.toLocalFile());
}

}  // namespace

void ProjectFileManager::showOpenPanel()
{
    if (!services_.panels)
        return;
    QPointer<ProjectFileManager> self(this);
    services_.panels->chooseDocumentToOpen([self](std::optional<QUrl> chosen) {
        if (self && chosen && !chosen->isEmpty())
            self->openProject(*chosen);
    });
}

void ProjectFileManager::openProject(const QUrl& url, const std::optional<QByteArray>& bookmark)
{
    if (!services_.hub)
        return;
    QUrl target = url;
    if (bookmark && services_.bookmarks) {
        auto resolved = services_.bookmarks->resolve(*bookmark);
        if (!resolved) {
            errors().reportAppError(diagnostics::AppError::bookmarkResolutionFailed(), false);
            return;
        }
        target = resolved->url;
    }
    // The last open started wins: an older one finishing later is dropped.
    const std::uint64_t generation = ++openGeneration_;
    QPointer<ProjectFileManager> self(this);
    QThreadPool::globalInstance()->start([self, generation, target] {
        OpenOutcome outcome;
        if (auto bytes = readDocumentFile(target.toLocalFile()); !bytes)
            outcome.readFailure = bytes.error();
        else if (auto decoded = decodeProjectDocument(*bytes); !decoded)
            outcome.decodeFailure = decoded.error();
        else
            outcome.project = std::move(*decoded);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, target, outcome = std::move(outcome)]() mutable {
                if (self)
                    self->finishOpen(generation, target, std::move(outcome));
            },
            Qt::QueuedConnection);
    });
}

void ProjectFileManager::finishOpen(std::uint64_t generation, const QUrl& url, OpenOutcome outcome)
{
    if (generation != openGeneration_ || !services_.hub)
        return;
    if (!outcome.readFailure.isEmpty()) {
        logStatus(QString::fromLatin1(kLoadFailedStatus) + outcome.readFailure);
        errors().reportAppError(diagnostics::AppError::projectLoadFailed(outcome.readFailure), false);
        return;
    }
    if (!outcome.decodeFailure.isEmpty()) {
        errors().reportAppError(diagnostics::AppError::projectFileCorrupted(outcome.decodeFailure), false);
        return;
    }
    applyProject(url, *outcome.project);
}

model::PlaylistItem ProjectFileManager::resolveCue(const model::PlaylistItem& cue)
{
    model::PlaylistItem result = cue;
    if (cue.bookmarkData && services_.bookmarks) {
        auto resolved = services_.bookmarks->resolve(*cue.bookmarkData);
        if (resolved) {
            result = cue.relinked(resolved->url);
            if (resolved->isStale) {
                if (auto renewed = services_.bookmarks->create(resolved->url)) {
                    result.bookmarkData = *renewed;
                } else {
                    // Reported after the apply steps, which run unbroken.
                    QPointer<ProjectFileManager> self(this);
                    const QUrl resolvedURL = resolved->url;
                    QMetaObject::invokeMethod(
                        this,
                        [self, resolvedURL] {
                            if (self)
                                self->errors().reportAppError(
                                    diagnostics::AppError::bookmarkCreationFailed(resolvedURL), false);
                        },
                        Qt::QueuedConnection);
                }
            }
        } else {
            logStatus(QString::fromLatin1(kBookmarkFailedStatus) + cue.name + QStringLiteral(": ") +
                      resolved.error());
            QPointer<ProjectFileManager> self(this);
            errors().log(diagnostics::ErrorSeverity::error, diagnostics::KnownErrorCategory::mediaFileNotFound,
                         QStringLiteral("Media File Not Found"),
                         QStringLiteral("Could not locate file for '%1'. It may have been moved, renamed, or deleted.")
                             .arg(cue.name),
                         QString::fromLatin1(kLocateShowFolder), [self] {
                             if (self)
                                 self->batchRelinkFromShowFolder();
                         });
        }
    }
    if (result.mediaType == model::MediaType::composition && result.compositionTimeline) {
        auto timeline = *result.compositionTimeline;
        resolveLayerBookmarks(timeline);
        result.compositionTimeline = std::make_shared<const model::CompositionTimeline>(std::move(timeline));
    }
    return result;
}

void ProjectFileManager::resolveLayerBookmarks(model::CompositionTimeline& timeline) const
{
    if (!services_.bookmarks)
        return;
    for (auto& track : timeline.tracks) {
        for (auto& layer : track.layers) {
            if (!layer.source.bookmarkData)
                continue;
            // Staleness is not consulted here and nothing is reported: a
            // layer that does not resolve stays as it is.
            if (auto resolved = services_.bookmarks->resolve(*layer.source.bookmarkData))
                layer.source = layer.source.relinked(resolved->url);
        }
    }
}

void ProjectFileManager::applyProject(const QUrl& url, const model::ProjectData& project)
{
    auto* hub = services_.hub;
    auto* routing = services_.routing;
    hub->endAll();
    hub->clearPreview();
    std::vector<model::PlaylistItem> items;
    items.reserve(project.items().size());
    for (const auto& cue : project.items())
        items.push_back(resolveCue(cue));
    hub->setItems(std::move(items));
    if (routing) {
        routing->setRestoringProject(true);
        routing->setCanvasDisplays(project.canvasDisplays().value_or(std::vector<model::CanvasDisplayConfig>{}));
        routing->autoAssignPhysicalDisplays();
        if (project.outputRoutingSettings())
            applyOutputRoutingConfig(*project.outputRoutingSettings());
        routing->recomputeEffectiveCanvasSize();
        routing->setRestoringProject(false);
    }
    if (services_.watchFolders && project.watchfolders() && !project.watchfolders()->empty()) {
        services_.watchFolders->setWatchfolders(*project.watchfolders());
        services_.watchFolders->restartMonitoring();
    }
    numberMissingCues();
    hub->clearUndoHistory();
    applyStageCompositor(project);
    if (project.projectSettings())
        applyProjectSettingsConfig(*project.projectSettings());
    if (project.externalControlSettings())
        applyExternalControlConfig(*project.externalControlSettings());
    // Again, after the settings and control blocks and outside the
    // restoring window, keeping its own remember-and-restore of the flag.
    if (project.outputRoutingSettings())
        applyOutputRoutingConfig(*project.outputRoutingSettings());
    const auto loaded = hub->items();
    if (services_.loadCueMetadata) {
        for (const auto& cue : loaded) {
            if (isFileBacked(cue.mediaType))
                services_.loadCueMetadata(cue);
        }
    }
    if (!loaded.empty())
        hub->selectAndLoad(loaded.front());
    setCurrentProjectURL(url);
    if (services_.recentProjects && services_.recentProjects->addRecentProject(url))
        setRecentProjects(services_.recentProjects->loadRecentProjects());
    hub->clearUndoHistory();
    hub->setIsDirty(false);
    checkReachabilityThenRebase();
    logStatus(QString::fromLatin1(kLoadedStatus) + url.toLocalFile());
}

void ProjectFileManager::applyStageCompositor(const model::ProjectData& project)
{
    auto* hub = services_.hub;
    auto* compositor = services_.compositor;
    if (!project.stageCompositorTimeline()) {
        if (hub->isCompositorMode())
            hub->leaveCompositorMode();
        return;
    }
    if (!compositor)
        return;
    auto timeline = *project.stageCompositorTimeline();
    resolveLayerBookmarks(timeline);
    compositor->setTimeline(std::move(timeline));
    const auto& state = project.stageCompositorState();
    if (!state)
        return;
    compositor->applyStateConfig(*state);
    if (state->isCompositorMode) {
        if (state->editingItemID)
            compositor->beginEditingItem(*state->editingItemID);
        else
            compositor->preparePreview();
        hub->setIsCompositorMode(true);
    } else {
        hub->leaveCompositorMode();
    }
}

void ProjectFileManager::numberMissingCues()
{
    auto items = services_.hub->items();
    // Every newly numbered cue is its own store of the list.
    for (const size_t position : assignMissingCueNumbers(items)) {
        auto current = services_.hub->items();
        if (position < current.size()) {
            current[position].cueID = items[position].cueID;
            services_.hub->setItems(std::move(current));
        }
    }
}

void ProjectFileManager::checkReachabilityThenRebase()
{
    auto* cache = services_.reachabilityCache;
    if (!cache) {
        rebaseMediaPaths();
        return;
    }
    auto candidates = media::MediaReachabilityCache::candidates(services_.hub->items());
    if (candidates.empty()) {
        rebaseMediaPaths();
        return;
    }
    QPointer<ProjectFileManager> self(this);
    cache->checkCandidates(std::move(candidates), true, [self] {
        if (self)
            self->rebaseMediaPaths();
    });
}

void ProjectFileManager::rebaseMediaPaths()
{
    auto* hub = services_.hub;
    if (!hub)
        return;
    std::optional<model::CompositionTimeline> timeline;
    if (services_.compositor)
        timeline = services_.compositor->timeline();
    bool hasLayers = false;
    if (timeline) {
        for (const auto& track : timeline->tracks)
            hasLayers = hasLayers || !track.layers.empty();
    }
    auto* cache = services_.reachabilityCache;
    const size_t count = hub->items().size();
    if (count == 0 && !hasLayers)
        return;
    std::optional<QString> folder;
    if (currentProjectURL_)
        folder = QFileInfo(currentProjectURL_->toLocalFile()).absolutePath();
    const auto find = [&](const model::PlaylistItem& item) -> std::optional<model::PlaylistItem> {
        if (!folder || !services_.findMovedMedia)
            return std::nullopt;
        return services_.findMovedMedia(item, *folder);
    };
    std::vector<QString> missing;
    int relinked = 0;
    // Only this loop stores the list while it runs (main thread), so one
    // copy kept in step with each store reads the same as a fresh read.
    auto items = hub->items();
    for (size_t i = 0; i < count && i < items.size(); ++i) {
        auto cue = items[i];
        bool changed = false;
        if (isMissing(cue, cache)) {
            if (auto found = find(cue)) {
                cue = *found;
                changed = true;
                ++relinked;
            } else {
                missing.push_back(cue.name);
            }
        }
        if (cue.mediaType == model::MediaType::composition && cue.compositionTimeline) {
            auto layers = *cue.compositionTimeline;
            bool layerChanged = false;
            for (auto& track : layers.tracks) {
                for (auto& layer : track.layers) {
                    if (!isMissing(layer.source, nullptr))
                        continue;
                    if (auto found = find(layer.source)) {
                        layer.source = *found;
                        layerChanged = true;
                        ++relinked;
                    } else {
                        missing.push_back(layer.source.name);
                    }
                }
            }
            if (layerChanged) {
                cue.compositionTimeline = std::make_shared<const model::CompositionTimeline>(std::move(layers));
                changed = true;
            }
        }
        if (changed) {
            items[i] = std::move(cue);
            hub->setItems(items);
        }
    }
    if (timeline) {
        bool layerChanged = false;
        for (auto& track : timeline->tracks) {
            for (auto& layer : track.layers) {
                if (!isMissing(layer.source, nullptr))
                    continue;
                if (auto found = find(layer.source)) {
                    layer.source = *found;
                    layerChanged = true;
                    ++relinked;
                } else {
                    missing.push_back(layer.source.name);
                }
            }
        }
        if (layerChanged)
            services_.compositor->setTimeline(std::move(*timeline));
    }
    if (relinked > 0)
        logStatus(QStringLiteral("Auto-healed %1 media file path(s) relative to project folder.").arg(relinked));
    reportMissingMedia(missing);
}

void ProjectFileManager::reportMissingMedia(const std::vector<QString>& missingNames)
{
    if (missingNames.empty()) {
        errors().dismissBanner(diagnostics::KnownErrorCategory::mediaFileNotFound);
        return;
    }
    const auto n = static_cast<qsizetype>(missingNames.size());
    const QString title = n == 1 ? QStringLiteral("Media File Not Found") : QStringLiteral("%1 Media Files Missing").arg(n);
    const QString message =
        n == 1 ? QStringLiteral("Could not locate media file for '%1'. It may have been moved, renamed, or deleted.")
                     .arg(missingNames.front())
               : QStringLiteral("Could not locate %1 media files (e.g. '%2'). Click 'Locate Show Folder' to batch relink.")
                     .arg(n)
                     .arg(missingNames.front());
    QPointer<ProjectFileManager> self(this);
    errors().log(diagnostics::ErrorSeverity::error, diagnostics::KnownErrorCategory::mediaFileNotFound, title, message,
                 QString::fromLatin1(kLocateShowFolder), [self] {
                     if (self)
                         self->batchRelinkFromShowFolder();
                 });
}

}  // namespace tv::project
