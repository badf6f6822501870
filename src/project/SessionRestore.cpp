#include "project/SessionRestore.h"

#include "project/CueNumbering.h"

#include <QLocale>

#include <memory>

namespace tv::project {

namespace {

using model::MediaType;
using model::PlaylistItem;
using namespace Qt::Literals::StringLiterals;

bool loadsMetadata(MediaType type)
{
    switch (type) {
    case MediaType::video:
    case MediaType::audio:
    case MediaType::image:
    case MediaType::imageSequence:
    case MediaType::trackRouter:
        return true;
    default:
        return false;
    }
}

std::vector<PlaylistItem> resolvedCues(SessionRestoreHost& host, const std::vector<PlaylistItem>& stored)
{
    std::vector<PlaylistItem> cues;
    cues.reserve(stored.size());
    for (const PlaylistItem& cue : stored) {
        PlaylistItem resolved = cue;
        if (cue.bookmarkData) {
            if (const auto url = host.resolveBookmark(*cue.bookmarkData))
                resolved = cue.relinked(*url);
        }
        if (resolved.mediaType == MediaType::composition && resolved.compositionTimeline) {
            model::CompositionTimeline timeline = *resolved.compositionTimeline;
            host.resolveLayerBookmarks(timeline);
            resolved.compositionTimeline = std::make_shared<const model::CompositionTimeline>(std::move(timeline));
        }
        cues.push_back(std::move(resolved));
    }
    return cues;
}

void assignMissingNumbers(SessionRestoreHost& host)
{
    for (const auto& [position, number] : missingCueNumbers(host.items()))
        host.setCueNumber(position, number);  // one list write per numbered cue
}

void restoreCompositor(SessionRestoreHost& host, const model::ProjectData& project)
{
    if (!project.stageCompositorTimeline()) {
        host.newCompositorComposition();
        host.leaveCompositorMode();
        return;
    }
    model::CompositionTimeline timeline = *project.stageCompositorTimeline();
    host.resolveLayerBookmarks(timeline);
    host.setCompositorTimeline(timeline);
    const auto& state = project.stageCompositorState();
    if (!state)
        return;
    host.applyCompositorState(*state);
    if (state->isCompositorMode) {
        if (state->editingItemID)
            host.beginEditingItem(*state->editingItemID);
        else
            host.prepareCompositorPreview();
        host.enterCompositorMode();
    } else {
        host.leaveCompositorMode();
    }
}

}  // namespace

QString mediumDateShortTime(const QDateTime& moment)
{
    const QLocale locale;
    const QDateTime local = moment.toLocalTime();
    return locale.toString(local.date(), u"MMM d, yyyy"_s) + u", "_s
           + locale.toString(local.time(), QLocale::ShortFormat);
}

void restoreRecoveredSession(SessionRestoreHost& host, const model::SessionRecoveryData& data)
{
    const model::ProjectData& project = data.projectData;
    host.endAll();
    host.clearPreview();

    std::optional<QUrl> projectURL = data.originalProjectURL;
    if (data.originalProjectBookmark) {
        if (const auto resolved = host.resolveBookmark(*data.originalProjectBookmark))
            projectURL = resolved;
    }

    std::vector<PlaylistItem> cues = resolvedCues(host, project.items());
    const std::optional<QUuid> firstCue = cues.empty() ? std::nullopt : std::optional<QUuid>(cues.front().id);
    host.setItems(std::move(cues));

    host.setRestoringProject(true);
    host.setCanvasDisplays(project.canvasDisplays().value_or(std::vector<model::CanvasDisplayConfig>{}));
    host.autoAssignPhysicalDisplays();
    if (project.outputRoutingSettings())
        host.applyOutputRoutingConfig(*project.outputRoutingSettings());
    host.recomputeEffectiveCanvasSize();
    host.setRestoringProject(false);

    if (project.watchfolders() && !project.watchfolders()->empty())
        host.setWatchfolders(*project.watchfolders());

    assignMissingNumbers(host);
    host.clearUndoHistory();
    restoreCompositor(host, project);

    if (project.projectSettings())
        host.applyProjectSettingsConfig(*project.projectSettings());
    if (project.externalControlSettings())
        host.applyExternalControlConfig(*project.externalControlSettings());
    // Outside the restoring window this time, so the layout is rebuilt too.
    if (project.outputRoutingSettings())
        host.applyOutputRoutingConfig(*project.outputRoutingSettings());

    for (const PlaylistItem& cue : host.items()) {
        if (loadsMetadata(cue.mediaType))
            host.loadCueMetadata(cue);
    }
    if (firstCue)
        host.selectItem(*firstCue);

    host.setCurrentProjectURL(projectURL);
    if (projectURL)
        host.addRecentProject(*projectURL);
    host.rebaseMediaPaths();
    host.setDirty(true);

    const QString count = QString::number(project.items().size());
    host.reportInformation(u"Session crash recovery restored "_s + count + u" cue(s) from autosaved session ("_s
                           + mediumDateShortTime(data.timestamp) + u")."_s);
    host.logStatus(u"[SessionRecovery] Restored "_s + count + u" cue(s) from session crash recovery."_s);
}

}  // namespace tv::project
