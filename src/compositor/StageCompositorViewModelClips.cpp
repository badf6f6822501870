// Removal, the layer clipboard, duplication, looping, splits, trims with
// ripple and moves between tracks. The clipboard also goes to the system
// clipboard through the LayerPasteboard, so layers copied in another
// running program arrive here.

#include "compositor/LayerPasteboard.h"
#include "compositor/StageCompositorViewModel.h"
#include "compositor/TimelineEdits.h"
#include "compositor/TimelineSnapping.h"
#include "diagnostics/ErrorManager.h"
#include "platform/MainThread.h"

#include <cmath>

namespace tv::compositor {

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds the coalesce key that the trim commands pass to performEdit: the text "layer:" followed
// by the layer's UUID in upper case without braces. The key is the same for every trim of one
// layer and different between layers.
QString layerKeyOf(const QUuid& id) { return u"layer:"_s + id.toString(QUuid::WithoutBraces).toUpper(); }

}  // namespace

// Selects every id in ids and makes one of them the primary layer. An empty list returns at once
// and keeps the current selection. Duplicate ids collapse in the set.
void StageCompositorViewModel::selectExactly(const std::vector<QUuid>& ids)
{
    if (ids.empty())
        return;
    QSet<QUuid> set(ids.begin(), ids.end());
    // The primary is whichever id the QSet iterates first. Because that is hash order, it need not
    // be ids.front().
    const QUuid primary = *set.cbegin();
    setSelectedLayerIDs(std::move(set));
    setSelectedLayerID(primary);
}

void StageCompositorViewModel::removeLayer(const QUuid& layerID)
{
    platform::requireMainThread("removeLayer");
    // The removal is a named edit with no coalesce key. Whatever removeLayerEverywhere returns
    // tells changeTimeline whether anything changed.
    performEdit(u"Remove Layer"_s, std::nullopt, [&] {
        changeTimeline([&](model::CompositionTimeline& timeline) { return removeLayerEverywhere(timeline, layerID); });
    });
    // The selection is pruned after the edit. Both the primary id and the multi-selection set must
    // stop naming the removed layer.
    if (selectedLayerID_ == layerID)
        setSelectedLayerID(std::nullopt);
    if (selectedLayerIDs_.contains(layerID)) {
        // The setter takes the set by value, so a pruned copy is built rather than the member
        // being edited in place.
        QSet<QUuid> kept = selectedLayerIDs_;
        kept.remove(layerID);
        setSelectedLayerIDs(std::move(kept));
    }
}

void StageCompositorViewModel::removeSelectedLayers(const QString& actionName,
                                                    const std::optional<QString>& coalesceKey)
{
    platform::requireMainThread("removeSelectedLayers");
    performEdit(actionName, coalesceKey, [&] {
        // The loop walks a copy because each removeLayer call shrinks selectedLayerIDs_. Iterating
        // the member itself would be invalidated mid-loop. Each removal opens its own performEdit
        // nested inside this one.
        const QSet<QUuid> selection = selectedLayerIDs_;
        for (const QUuid& id : selection)
            removeLayer(id);
    });
}

void StageCompositorViewModel::copySelectedLayers()
{
    platform::requireMainThread("copySelectedLayers");
    // If nothing selected is found, copyLayers returns no entries. The earlier clipboard contents
    // then stay, and no signal fires.
    std::vector<LayerClipboardEntry> entries = copyLayers(timeline_, selectedLayerIDs_);
    if (entries.empty())
        return;
    layerClipboard_ = std::move(entries);
    Q_EMIT layerClipboardChanged();
    // Without a pasteboard the copy stays inside this model only.
    if (!options_.pasteboard)
        return;
    // A failed system write is only a warning. The internal clipboard already holds the new
    // entries and still pastes them.
    if (const model::Result<void> written = options_.pasteboard->writeEntries(layerClipboard_); !written) {
        errors().report(u"The copied layers could not be put on the clipboard: %1"_s.arg(written.error()),
                        diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::general);
    }
}

void StageCompositorViewModel::receiveForeignClipboard()
{
    // Other content leaves the copied layers as they are.
    const auto read = options_.pasteboard->readEntries();
    // An empty outer optional means the clipboard holds no layers. The inner Result carries a read
    // failure, which is reported and leaves the clipboard as it was.
    if (!read)
        return;
    if (!*read) {
        errors().report(u"The layers on the clipboard could not be read: %1"_s.arg(read->error()),
                        diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::general);
        return;
    }
    // A readable but empty list is ignored, so an empty foreign copy cannot wipe the layers copied
    // here.
    if ((**read).empty())
        return;
    layerClipboard_ = **read;
    Q_EMIT layerClipboardChanged();
}

void StageCompositorViewModel::pasteLayers(const QString& actionName, const std::optional<QString>& coalesceKey)
{
    platform::requireMainThread("pasteLayers");
    // An empty clipboard returns before performEdit, so no edit is recorded.
    if (layerClipboard_.empty())
        return;
    performEdit(actionName, coalesceKey, [&] {
        std::vector<QUuid> pasted;
        changeTimeline([&](model::CompositionTimeline& timeline) {
            // Layers are pasted at the playhead. The lambda returns false when nothing was pasted,
            // so changeTimeline sees no change.
            pasted = compositor::pasteLayers(timeline, layerClipboard_, scrubTime_);
            return !pasted.empty();
        });
        // The pasted layers become the whole selection. An empty result leaves the selection alone
        // because selectExactly returns early.
        selectExactly(pasted);
    });
}

void StageCompositorViewModel::duplicateSelectedLayers(const QString& actionName,
                                                       const std::optional<QString>& coalesceKey)
{
    platform::requireMainThread("duplicateSelectedLayers");
    performEdit(actionName, coalesceKey, [&] {
        std::vector<QUuid> copies;
        changeTimeline([&](model::CompositionTimeline& timeline) {
            // As with paste, the new copies replace the selection, and no copies means no timeline
            // change.
            copies = duplicateLayers(timeline, selectedLayerIDs_);
            return !copies.empty();
        });
        selectExactly(copies);
    });
}

void StageCompositorViewModel::toggleLoopForSelectedLayers(const QString& actionName,
                                                           const std::optional<QString>& coalesceKey)
{
    platform::requireMainThread("toggleLoopForSelectedLayers");
    performEdit(actionName, coalesceKey, [&] {
        // One loop state is computed for the whole selection before any layer changes. Every
        // selected layer then gets that same value, so a mixed selection ends up uniform.
        const bool looping = loopTargetForSelection(timeline_, selectedLayerIDs_);
        const QSet<QUuid> selection = selectedLayerIDs_;
        for (const QUuid& id : selection)
            editLayer(id, [&](model::Layer& layer) { layer.isLooping = looping; });
    });
}

std::optional<std::pair<QUuid, QUuid>> StageCompositorViewModel::splitLayer(const QUuid& layerID, double time)
{
    platform::requireMainThread("splitLayer");
    std::optional<SplitHalves> halves;
    // splitLayerAt decides whether the split happens. When it declines, the timeline is reported
    // unchanged and nullopt is returned with the selection untouched.
    changeTimeline([&](model::CompositionTimeline& timeline) {
        halves = splitLayerAt(timeline, layerID, time);
        return halves.has_value();
    });
    if (!halves)
        return std::nullopt;
    // After a split the second half is selected, and the pair returned is (first half, second
    // half).
    selectLayer(halves->second, false);
    return std::pair{halves->first, halves->second};
}

void StageCompositorViewModel::trimLayerIn(const QUuid& layerID, bool snap, double time)
{
    platform::requireMainThread("trimLayerIn");
    // A non-finite time or an unknown layer returns before any edit is opened.
    if (!std::isfinite(time) || !findLayer(layerID))
        return;
    performEdit(u"Edit Layer"_s, layerKeyOf(layerID), [&] {
        // The in-point snaps against kPlayheadSnapPoints; trimLayerOut uses kClipSnapPoints
        // instead.
        const double target = snap ? snapTime(layerID, time, kPlayheadSnapPoints) : time;
        std::optional<TrimmedEdge> edge;
        changeTimeline([&](model::CompositionTimeline& timeline) {
            model::Layer* layer = compositor::findLayer(timeline, layerID);
            edge = layer ? trimLayerStart(*layer, target) : std::nullopt;
            return edge.has_value();
        });
        // Ripple runs only when the trim happened, ripple editing is on, and the edge moved by
        // more than kRippleThreshold. For example, a delta of 0 never ripples. The ripple's
        // changeTimeline runs inside the same performEdit as the trim.
        if (edge && isRippleEditEnabled_ && std::abs(edge->delta) > kRippleThreshold) {
            changeTimeline([&](model::CompositionTimeline& timeline) {
                rippleAfterTrim(timeline, layerID, *edge);
                return true;
            });
        }
    });
}

void StageCompositorViewModel::trimLayerOut(const QUuid& layerID, bool snap, double time)
{
    platform::requireMainThread("trimLayerOut");
    const model::Layer* found = findLayer(layerID);
    if (!std::isfinite(time) || !found)
        return;
    performEdit(u"Edit Layer"_s, layerKeyOf(layerID), [&] {
        // The layer is looked up again inside the edit, and snapping is skipped if it is gone by
        // then.
        const model::Layer* current = findLayer(layerID);
        const double target = snap && current ? snapTrimOut(*current, time, kClipSnapPoints) : time;
        std::optional<TrimmedEdge> edge;
        changeTimeline([&](model::CompositionTimeline& timeline) {
            model::Layer* layer = compositor::findLayer(timeline, layerID);
            edge = layer ? trimLayerEnd(*layer, target) : std::nullopt;
            return edge.has_value();
        });
        if (edge && isRippleEditEnabled_ && std::abs(edge->delta) > kRippleThreshold) {
            changeTimeline([&](model::CompositionTimeline& timeline) {
                rippleAfterTrim(timeline, layerID, *edge);
                return true;
            });
        }
    });
}

void StageCompositorViewModel::moveLayerToTrack(const QUuid& layerID, const QUuid& targetTrackID, double start,
                                                bool keepTimes)
{
    platform::requireMainThread("moveLayerToTrack");
    bool moved = false;
    changeTimeline([&](model::CompositionTimeline& timeline) {
        // keepTimes and start are passed straight to the timeline move. The layer is selected only
        // when the move really happened.
        moved = compositor::moveLayerToTrack(timeline, layerID, targetTrackID, start, keepTimes);
        return moved;
    });
    if (moved)
        selectLayer(layerID, false);
}

void StageCompositorViewModel::moveSelectedLayersToTrack(const QString& actionName,
                                                         const std::optional<QString>& coalesceKey,
                                                         qint64 trackOffset)
{
    platform::requireMainThread("moveSelectedLayersToTrack");
    performEdit(actionName, coalesceKey, [&] {
        // A copy of the selection is walked because each move reselects a layer.
        const QSet<QUuid> selection = selectedLayerIDs_;
        for (const QUuid& id : selection) {
            // Layers that sit on no track are skipped.
            const std::optional<std::size_t> index = trackIndexOfLayer(timeline_, id);
            if (!index)
                continue;
            // The target index comes from offsetTrackIndex given the current index, the offset and
            // the track count. When the result is the layer's own track, the layer is left where
            // it is.
            const std::size_t target = offsetTrackIndex(*index, trackOffset, timeline_.tracks.size());
            if (target == *index)
                continue;
            // The target track's id is read now, before the move changes timeline_.
            const QUuid targetTrackID = timeline_.tracks[target].id;
            // Each move is a nested edit that keeps the layer's times, which is why start is
            // passed as 0.0.
            performEdit(u"Move Layer to Track"_s, std::nullopt,
                        [&] { moveLayerToTrack(id, targetTrackID, 0.0, true); });
        }
    });
}

std::optional<std::size_t> StageCompositorViewModel::trackIndex(const QUuid& layerID) const
{
    // Read-only lookup of the index of the track holding the layer, or nullopt when no track holds
    // it.
    return trackIndexOfLayer(timeline_, layerID);
}

}  // namespace tv::compositor
