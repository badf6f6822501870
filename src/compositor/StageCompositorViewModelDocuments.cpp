// Which composition the model edits: a new one, one read from a document,
// the one of a playlist cue; the recent-composition list; the editor's
// state as a project stores it.

#include "compositor/CompositionPreview.h"
#include "compositor/StageCompositorHost.h"
#include "compositor/StageCompositorViewModel.h"
#include "diagnostics/AppError.h"
#include "diagnostics/ErrorManager.h"
#include "platform/Bookmark.h"
#include "platform/MainThread.h"
#include "platform/UndoManager.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace tv::compositor {

namespace {

// Names given to the composition and its single track by untitledComposition.
constexpr const char* kNewCompositionName = "Untitled Composition";
constexpr const char* kFirstTrackName = "Track 1";
// Log texts. The last four are prefixes that get a path or an error message appended.
constexpr const char* kCreatedMessage = "[StageCompositor] Created new empty composition project.";
constexpr const char* kBookmarkFallbackMessage = "[StageCompositor] Bookmark resolution fallback for ";
constexpr const char* kLoadedMessage = "[StageCompositor] Successfully loaded composition from ";
constexpr const char* kLoadFailedMessage = "[StageCompositor] Failed to load composition: ";
constexpr const char* kRecentFailedMessage = "Failed to add composition to recents: ";

// Each call creates fresh UUIDs for the timeline and its track, so two new compositions never
// share ids. The result has exactly one empty track.
model::CompositionTimeline untitledComposition()
{
    model::CompositionTimeline timeline;
    timeline.id = QUuid::createUuid();
    timeline.name = QString::fromLatin1(kNewCompositionName);
    model::CompositionTrack track;
    track.id = QUuid::createUuid();
    track.name = QString::fromLatin1(kFirstTrackName);
    timeline.tracks.push_back(std::move(track));
    return timeline;
}

}  // namespace

void StageCompositorViewModel::clearSelection()
{
    // Both the set and the primary id are cleared, so neither can name a layer of the replaced
    // timeline.
    setSelectedLayerIDs({});
    setSelectedLayerID(std::nullopt);
}

void StageCompositorViewModel::previewAtStart()
{
    // Seeks the preview, paused, to time 0 when one is attached. The rendered frame images are
    // refreshed either way.
    if (options_.preview)
        options_.preview->previewSeek(timeline_, false, 0.0);
    refreshRenderedFrameImages();
}

void StageCompositorViewModel::newComposition()
{
    platform::requireMainThread("newComposition");
    // Playback is stopped before the timeline is swapped. The cue link and document URL are
    // dropped, so the new composition belongs to neither.
    stopScrubPlayback();
    setEditingItemID(std::nullopt);
    setCurrentCompositionURL(std::nullopt);
    assignTimeline(untitledComposition());
    // History is cleared after the new timeline is assigned, so undo cannot step back into the
    // previous composition.
    clearEditHistory();
    setIsDirty(false);
    clearSelection();
    setScrubTimeValue(0.0);
    previewAtStart();
    reportInfo(QString::fromLatin1(kCreatedMessage));
}

void StageCompositorViewModel::openComposition(const QUrl& url, const std::optional<QByteArray>& bookmark)
{
    platform::requireMainThread("openComposition");
    QUrl held = url;
    // A bookmark that resolves replaces the given URL with its resolved local path. If it fails to
    // resolve, the given URL is used and the fallback is logged.
    if (bookmark) {
        if (auto resolved = platform::Bookmark::resolve(*bookmark))
            held = QUrl::fromLocalFile(resolved->path);
        else
            reportInfo(QString::fromLatin1(kBookmarkFallbackMessage) + url.toLocalFile());
    }
    // Whether access started is carried along so that every path that ends the open can stop
    // access again.
    const bool accessing = platform::Bookmark::startAccessingSecurityScopedResource(held);
    // The newest open wins: an older read that finishes later is dropped.
    const quint64 generation = ++openGeneration_;
    // The QPointer lets the posted callback notice that the model was destroyed while the read
    // ran.
    QPointer<StageCompositorViewModel> self(this);
    // The document is read on the global thread pool. The result is posted with a queued
    // invokeMethod on the application object, so finishOpen runs on that object's thread.
    QThreadPool::globalInstance()->start([self, host = options_.host, held, accessing, generation] {
        auto read = host->readCompositionDocument(held.toLocalFile());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, held, accessing, generation, read = std::move(read)]() mutable {
                if (!self || generation != self->openGeneration_) {
                    if (accessing)
                        platform::Bookmark::stopAccessingSecurityScopedResource(held);
                    return;
                }
                self->finishOpen(held, accessing, std::move(read));
            },
            Qt::QueuedConnection);
    });
}

void StageCompositorViewModel::finishOpen(const QUrl& url, bool accessing,
                                          model::Result<model::CompositionProjectData> read)
{
    // On a failed read, the error is logged and raised as an app error, access is released, and
    // the composition being edited stays as it was.
    if (!read) {
        reportInfo(QString::fromLatin1(kLoadFailedMessage) + read.error());
        errors().reportAppError(diagnostics::AppError::projectLoadFailed(read.error()), false);
        if (accessing)
            platform::Bookmark::stopAccessingSecurityScopedResource(url);
        return;
    }
    stopScrubPlayback();
    // The observer has mirrored the composition into the edited cue
    // already; the three writes are repeated as the document open does.
    assignTimeline(std::move(read->timeline));
    // History and the dirty flag are reset after the loaded timeline is assigned, so the freshly
    // opened document counts as unmodified.
    clearEditHistory();
    setIsDirty(false);
    setCurrentCompositionURL(url);
    clearSelection();
    setScrubTimeValue(0.0);
    addToRecentCompositions(url);
    // When a cue is being edited, the loaded timeline, its duration and its name are pushed into
    // that cue. An empty name is passed as nullopt.
    if (editingItemID_) {
        options_.host->mirrorComposition(*editingItemID_, timeline_, timeline_.duration(),
                                         timeline_.name.isEmpty() ? std::nullopt
                                                                  : std::optional<QString>(timeline_.name));
    }
    previewAtStart();
    reportInfo(QString::fromLatin1(kLoadedMessage) + url.toLocalFile());
    // Access is released only after the whole open has finished.
    if (accessing)
        platform::Bookmark::stopAccessingSecurityScopedResource(url);
}

void StageCompositorViewModel::beginEditingItem(const QUuid& itemID)
{
    platform::requireMainThread("beginEditingItem");
    // An unknown item id returns before anything changes.
    auto cue = options_.host->item(itemID);
    if (!cue)
        return;
    setEditingItemID(itemID);
    // A cue with no timeline gets an empty one named after the cue, with a fresh id and no tracks.
    // The dirty flag and the document URL are not touched.
    if (cue->compositionTimeline) {
        assignTimeline(*cue->compositionTimeline);
    } else {
        model::CompositionTimeline empty;
        empty.id = QUuid::createUuid();
        empty.name = cue->name;
        assignTimeline(std::move(empty));
    }
    clearEditHistory();
    clearSelection();
    stopScrubPlayback();
    setScrubTimeValue(0.0);
    previewAtStart();
}

void StageCompositorViewModel::addToRecentCompositions(const QUrl& url)
{
    platform::requireMainThread("addToRecentCompositions");
    // If the entry cannot be added, the error is only logged and the displayed recent list is not
    // reloaded.
    if (const model::Result<void> added = options_.host->addRecentComposition(url); !added) {
        reportInfo(QString::fromLatin1(kRecentFailedMessage) + added.error());
        return;
    }
    setRecentCompositions(options_.host->loadRecentCompositions());
}

model::StageCompositorStateConfig StageCompositorViewModel::makeStateConfig() const
{
    platform::requireMainThread("makeStateConfig");
    // The snapshot holds view settings, unfolded curves as their string names, the selection and
    // the playhead. The multi-selection is stored in the QSet's iteration order.
    model::StageCompositorStateConfig state;
    state.isCompositorMode = options_.host->isCompositorMode();
    state.editingItemID = editingItemID_;
    state.trackHeight = trackHeightPoints(trackHeight_);
    state.pixelsPerSecond = pixelsPerSecond_;
    state.isSnappingEnabled = isSnappingEnabled_;
    state.isTimecodeChaseEnabled = isTimecodeChaseEnabled_;
    state.timecodeChaseOffset = timecodeChaseOffset_;
    for (const auto& [layerID, types] : unfoldedCurves_) {
        auto& names = state.unfoldedCurves[layerID];
        for (UnfoldedCurveType type : types)
            names.push_back(toString(type));
    }
    state.selectedLayerID = selectedLayerID_;
    state.selectedLayerIDs = std::vector<QUuid>(selectedLayerIDs_.cbegin(), selectedLayerIDs_.cend());
    state.scrubTime = scrubTime_;
    return state;
}

void StageCompositorViewModel::applyStateConfig(const model::StageCompositorStateConfig& state)
{
    platform::requireMainThread("applyStateConfig");
    // A track height that trackHeightFromPoints cannot convert keeps the current height.
    if (auto height = trackHeightFromPoints(state.trackHeight))
        setTrackHeight(*height);
    // Only NaN is replaced by kMinPixelsPerSecond. Any other value goes to the setter as it is.
    setPixelsPerSecond(std::isnan(state.pixelsPerSecond) ? kMinPixelsPerSecond : state.pixelsPerSecond);
    setIsSnappingEnabled(state.isSnappingEnabled);
    setIsTimecodeChaseEnabled(state.isTimecodeChaseEnabled);
    setTimecodeChaseOffset(state.timecodeChaseOffset);
    UnfoldedCurves curves;
    for (const auto& [layerID, names] : state.unfoldedCurves) {
        std::set<UnfoldedCurveType> types;
        for (const auto& name : names) {
            // Curve names that do not parse are dropped. A layer left with no known curves gets no
            // entry at all.
            if (auto type = unfoldedCurveFromString(name))
                types.insert(*type);
        }
        if (!types.empty())
            curves.emplace(layerID, std::move(types));
    }
    setUnfoldedCurves(std::move(curves));
    setSelectedLayerID(state.selectedLayerID);
    // A missing multi-selection falls back to a set holding just the primary. If both are missing,
    // the current set stays.
    if (state.selectedLayerIDs)
        setSelectedLayerIDs(QSet<QUuid>(state.selectedLayerIDs->cbegin(), state.selectedLayerIDs->cend()));
    else if (state.selectedLayerID)
        setSelectedLayerIDs({*state.selectedLayerID});
    setEditingItemID(state.editingItemID);
    setScrubTime(false, state.scrubTime);
}

}  // namespace tv::compositor
