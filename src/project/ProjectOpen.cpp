// Opening a document: read and decode off the main thread, then the fixed
// order of apply steps on it, then the reachability check and the re-finding
// of missing media. Members of ProjectFileManager.

#include "diagnostics/AppError.h"
#include "diagnostics/ErrorManager.h"
#include "media/MediaReachabilityCache.h"
#include "playout/PlaylistService.h"
#include "project/CueNumbering.h"
#include "project/MediaIndex.h"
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
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace tv::project {

// What the cue-list step reports of one cue's bookmark, in list order.
struct OpenBookmarkNote {
    enum class Kind { unresolved, renewalFailed };
    Kind kind = Kind::unresolved;
    QString cueName;
    QString failure;  // unresolved: the resolver's text
    QUrl url;         // renewalFailed: where the stale bookmark led
};

// A decoded document made ready on the thread pool: its bookmarks resolved
// there, so the apply steps on the main thread only store and report.
struct ProjectFileManager::OpenOutcome {
    // Every block but the cues, the compositor's layers resolved.
    std::optional<model::ProjectData> project;
    std::vector<model::PlaylistItem> items;  // resolved, in document order
    std::vector<OpenBookmarkNote> notes;
    int shortenedNames = 0;
    QString firstShortenedName;  // already shortened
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

// Names past the bound are cut, on the thread pool, before they reach the
// main thread: every status line, error entry and list row that shows a
// name copies it there, and one name of 64 Mi characters held the main
// thread for seconds at each. A cut never splits a surrogate pair.
struct NameBound {
    int shortened = 0;
    QString first;

    void apply(QString& name)
    {
        if (name.size() <= ProjectFileManager::kMaximumNameLength)
            return;
        qsizetype keep = ProjectFileManager::kMaximumNameLength;
        if (name.at(keep - 1).isHighSurrogate())
            --keep;
        name.truncate(keep);
        name.squeeze();
        if (shortened++ == 0)
            first = name;
    }
    void applyToLayers(model::CompositionTimeline& timeline)
    {
        for (auto& track : timeline.tracks) {
            for (auto& layer : track.layers)
                apply(layer.source.name);
        }
    }
    [[nodiscard]] static bool needed(const model::CompositionTimeline& timeline)
    {
        for (const auto& track : timeline.tracks) {
            for (const auto& layer : track.layers) {
                if (layer.source.name.size() > ProjectFileManager::kMaximumNameLength)
                    return true;
            }
        }
        return false;
    }
};

// Layers whose bookmark resolves point at its location. Staleness is not
// consulted and nothing is reported: a layer that does not resolve stays as
// it is.
void resolveLayers(ProjectBookmarks* bookmarks, model::CompositionTimeline& timeline)
{
    if (!bookmarks)
        return;
    for (auto& track : timeline.tracks) {
        for (auto& layer : track.layers) {
            if (!layer.source.bookmarkData)
                continue;
            if (auto resolved = bookmarks->resolve(*layer.source.bookmarkData))
                layer.source = layer.source.relinked(resolved->url);
        }
    }
}

// One cue with its bookmark resolved (a stale one renewed) and, for a
// composition, its layers'; what must be reported goes to `notes`.
model::PlaylistItem resolveCue(ProjectBookmarks* bookmarks, model::PlaylistItem cue,
                               std::vector<OpenBookmarkNote>& notes)
{
    if (cue.bookmarkData && bookmarks) {
        auto resolved = bookmarks->resolve(*cue.bookmarkData);
        if (resolved) {
            cue = cue.relinked(resolved->url);
            if (resolved->isStale) {
                if (auto renewed = bookmarks->create(resolved->url))
                    cue.bookmarkData = *renewed;
                else
                    notes.push_back({OpenBookmarkNote::Kind::renewalFailed, cue.name, {}, resolved->url});
            }
        } else {
            notes.push_back({OpenBookmarkNote::Kind::unresolved, cue.name, resolved.error(), {}});
        }
    }
    if (cue.mediaType == model::MediaType::composition && cue.compositionTimeline && bookmarks) {
        auto timeline = *cue.compositionTimeline;
        resolveLayers(bookmarks, timeline);
        cue.compositionTimeline = std::make_shared<const model::CompositionTimeline>(std::move(timeline));
    }
    return cue;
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
    ProjectBookmarks* bookmarks = services_.bookmarks;
    QThreadPool::globalInstance()->start([self, generation, target, bookmarks] {
        OpenOutcome outcome;
        if (auto bytes = readDocumentFile(target.toLocalFile()); !bytes)
            outcome.readFailure = bytes.error();
        else if (auto decoded = playout::PlaylistService::decodeProjectNow(*bytes); !decoded)
            outcome.decodeFailure = decoded.error();
        else
            outcome = prepareOpen(bookmarks, *decoded);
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
    applyProject(url, outcome);
}

ProjectFileManager::OpenOutcome ProjectFileManager::prepareOpen(ProjectBookmarks* bookmarks,
                                                                const model::ProjectData& decoded)
{
    OpenOutcome outcome;
    NameBound bound;
    outcome.items.reserve(decoded.items().size());
    for (const auto& cue : decoded.items()) {
        outcome.items.push_back(resolveCue(bookmarks, cue, outcome.notes));
        model::PlaylistItem& resolved = outcome.items.back();
        bound.apply(resolved.name);
        if (resolved.compositionTimeline && NameBound::needed(*resolved.compositionTimeline)) {
            auto layers = *resolved.compositionTimeline;
            bound.applyToLayers(layers);
            resolved.compositionTimeline = std::make_shared<const model::CompositionTimeline>(std::move(layers));
        }
    }
    auto timeline = decoded.stageCompositorTimeline();
    if (timeline) {
        resolveLayers(bookmarks, *timeline);
        bound.applyToLayers(*timeline);
    }
    outcome.shortenedNames = bound.shortened;
    outcome.firstShortenedName = std::move(bound.first);
    outcome.project = model::ProjectData(decoded.version(), {}, decoded.canvasDisplays(), decoded.watchfolders(),
                                         std::move(timeline), decoded.stageCompositorState(),
                                         decoded.projectSettings(), decoded.externalControlSettings(),
                                         decoded.outputRoutingSettings());
    return outcome;
}

void ProjectFileManager::reportBookmarkNotes(const std::vector<OpenBookmarkNote>& notes)
{
    for (const auto& note : notes) {
        QPointer<ProjectFileManager> self(this);
        if (note.kind == OpenBookmarkNote::Kind::renewalFailed) {
            // Reported after the apply steps, which run unbroken.
            QMetaObject::invokeMethod(
                this,
                [self, url = note.url] {
                    if (self)
                        self->errors().reportAppError(diagnostics::AppError::bookmarkCreationFailed(url), false);
                },
                Qt::QueuedConnection);
            continue;
        }
        logStatus(QString::fromLatin1(kBookmarkFailedStatus) + note.cueName + QStringLiteral(": ") + note.failure);
        errors().log(diagnostics::ErrorSeverity::error, diagnostics::KnownErrorCategory::mediaFileNotFound,
                     QStringLiteral("Media File Not Found"),
                     QStringLiteral("Could not locate file for '%1'. It may have been moved, renamed, or deleted.")
                         .arg(note.cueName),
                     QString::fromLatin1(kLocateShowFolder), [self] {
                         if (self)
                             self->batchRelinkFromShowFolder();
                     });
    }
}

void ProjectFileManager::resolveLayerBookmarks(model::CompositionTimeline& timeline) const
{
    resolveLayers(services_.bookmarks, timeline);
}

void ProjectFileManager::applyProject(const QUrl& url, OpenOutcome& prepared)
{
    auto* hub = services_.hub;
    auto* routing = services_.routing;
    const model::ProjectData& project = *prepared.project;
    hub->endAll();
    hub->clearPreview();
    reportBookmarkNotes(prepared.notes);
    if (prepared.shortenedNames > 0) {
        errors().log(diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::general,
                     QString::fromLatin1(kNamesShortenedTitle),
                     QString::fromLatin1(kNamesShortenedMessage)
                         .arg(prepared.shortenedNames)
                         .arg(kMaximumNameLength)
                         .arg(prepared.firstShortenedName.left(kNameExcerptLength)));
    }
    // The list being replaced is let go on the thread pool: freeing a long
    // show's cues is no work for the main thread.
    auto replaced = hub->sharedItems();
    hub->setItems(std::move(prepared.items));
    QThreadPool::globalInstance()->start([replaced = std::move(replaced)]() mutable { replaced.reset(); });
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
    const auto loaded = hub->sharedItems();
    if (services_.loadCueMetadata) {
        for (const auto& cue : *loaded) {
            if (isFileBacked(cue.mediaType))
                services_.loadCueMetadata(cue);
        }
    }
    if (!loaded->empty())
        hub->selectAndLoad(loaded->front());
    setCurrentProjectURL(url);
    if (services_.recentProjects && services_.recentProjects->addRecentProject(url))
        setRecentProjects(services_.recentProjects->loadRecentProjects());
    hub->clearUndoHistory();
    markShowSaved(gatherSettings());
    checkReachabilityThenRebase();
    logStatus(QString::fromLatin1(kLoadedStatus) + url.toLocalFile());
}

void ProjectFileManager::applyStageCompositor(const model::ProjectData& project)
{
    auto* hub = services_.hub;
    auto* compositor = services_.compositor;
    if (!project.stageCompositorTimeline()) {
        // The show before's composition would otherwise be saved into this one.
        if (compositor)
            compositor->newComposition();
        if (hub->isCompositorMode())
            hub->leaveCompositorMode();
        return;
    }
    if (!compositor)
        return;
    // Its layers were resolved with the cues, off the main thread. Undo
    // must not bring the show before's composition back.
    compositor->setTimeline(*project.stageCompositorTimeline());
    compositor->clearEditHistory();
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
    auto* hub = services_.hub;
    // Every newly numbered cue is its own store of the list, edited in place.
    // Chosen before the stores; the share is let go first, so each store
    // edits the list in place.
    const auto numbers = missingCueNumbers(*hub->sharedItems());
    for (const auto& numbered : numbers) {
        hub->editItems([&numbered](ProjectHub::CueList& current) {
            if (numbered.first < current.size())
                current[numbered.first].cueID = numbered.second;
        });
    }
}

void ProjectFileManager::checkReachabilityThenRebase()
{
    auto* cache = services_.reachabilityCache;
    if (!cache) {
        rebaseMediaPaths();
        return;
    }
    auto candidates = media::MediaReachabilityCache::candidates(*services_.hub->sharedItems());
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

bool ProjectFileManager::hasRebaseWork()
{
    if (!services_.hub->sharedItems()->empty())
        return true;
    if (!services_.compositor)
        return false;
    const auto timeline = services_.compositor->timeline();
    return std::any_of(timeline.tracks.begin(), timeline.tracks.end(),
                       [](const model::CompositionTrack& track) { return !track.layers.empty(); });
}

void ProjectFileManager::rebaseMediaPaths()
{
    if (!services_.hub || !hasRebaseWork())
        return;
    // A newer run supersedes this one: its index is dropped unused.
    const std::uint64_t generation = ++rebaseGeneration_;
    if (!currentProjectURL_) {
        applyRebase(generation, nullptr);
        return;
    }
    // The document's folder tree is walked on the thread pool: a show
    // folder on a slow or large volume must not hold up the main thread.
    const QString folder = QFileInfo(currentProjectURL_->toLocalFile()).absolutePath();
    QPointer<ProjectFileManager> self(this);
    QThreadPool::globalInstance()->start([self, generation, folder] {
        auto index = std::make_shared<const MediaIndex>(buildMediaIndex(folder));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, index] {
                if (self)
                    self->applyRebase(generation, index.get());
            },
            Qt::QueuedConnection);
    });
}

void ProjectFileManager::applyRebase(std::uint64_t generation, const MediaIndex* index)
{
    auto* hub = services_.hub;
    if (generation != rebaseGeneration_ || !hub || !hasRebaseWork())
        return;
    std::optional<model::CompositionTimeline> timeline;
    if (services_.compositor)
        timeline = services_.compositor->timeline();
    auto* cache = services_.reachabilityCache;
    // Read from the list as it is now; the stores below leave this share
    // alone, and each cue is read before its own store.
    const auto items = hub->sharedItems();
    const size_t count = items->size();
    // The moved file, by the name rules of the index; a relinked cue keeps
    // its id and settings, gets a bookmark of its new place and has its
    // metadata loaded again (layers do not).
    const auto find = [&](const model::PlaylistItem& item, bool isCue) -> std::optional<model::PlaylistItem> {
        if (!index)
            return std::nullopt;
        const auto found = matchMissingFile(item.url, item.mediaType, *index);
        if (!found)
            return std::nullopt;
        model::PlaylistItem relinkedItem = item.relinked(*found);
        if (services_.bookmarks) {
            if (auto made = services_.bookmarks->create(*found))
                relinkedItem.bookmarkData = std::move(*made);
        }
        if (isCue && services_.loadCueMetadata)
            services_.loadCueMetadata(relinkedItem);
        return relinkedItem;
    };
    std::vector<QString> missing;
    int relinked = 0;
    for (size_t i = 0; i < count; ++i) {
        const model::PlaylistItem& original = (*items)[i];
        // A copy only for a cue that changes.
        std::optional<model::PlaylistItem> changed;
        if (isMissing(original, cache)) {
            if (auto found = find(original, true)) {
                changed = std::move(*found);
                ++relinked;
            } else {
                missing.push_back(original.name);
            }
        }
        const model::PlaylistItem& cue = changed ? *changed : original;
        if (cue.mediaType == model::MediaType::composition && cue.compositionTimeline) {
            auto layers = *cue.compositionTimeline;
            bool layerChanged = false;
            for (auto& track : layers.tracks) {
                for (auto& layer : track.layers) {
                    if (!isMissing(layer.source, nullptr))
                        continue;
                    if (auto found = find(layer.source, false)) {
                        layer.source = *found;
                        layerChanged = true;
                        ++relinked;
                    } else {
                        missing.push_back(layer.source.name);
                    }
                }
            }
            if (layerChanged) {
                if (!changed)
                    changed = original;
                changed->compositionTimeline = std::make_shared<const model::CompositionTimeline>(std::move(layers));
            }
        }
        // Each changed cue is its own store of the list.
        if (changed) {
            hub->editItems([&](ProjectHub::CueList& current) {
                if (i < current.size())
                    current[i] = std::move(*changed);
            });
        }
    }
    if (timeline) {
        bool layerChanged = false;
        for (auto& track : timeline->tracks) {
            for (auto& layer : track.layers) {
                if (!isMissing(layer.source, nullptr))
                    continue;
                if (auto found = find(layer.source, false)) {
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
