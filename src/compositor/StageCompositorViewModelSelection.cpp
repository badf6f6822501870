// Selection of clips: single and extending, all, by marquee; the primary
// layer; the host's theme and next cue number.

#include "compositor/StageCompositorHost.h"
#include "compositor/StageCompositorViewModel.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <utility>

namespace tv::compositor {

namespace {

// Takes the first member in QSet iteration order, which is unspecified, so a primary chosen from a
// set is arbitrary; an empty set gives nullopt.
std::optional<QUuid> anyMember(const QSet<QUuid>& ids)
{
    return ids.isEmpty() ? std::nullopt : std::optional<QUuid>(*ids.cbegin());
}

}  // namespace

const model::Layer* StageCompositorViewModel::selectedLayer() const
{
    // Null when there is no primary ID or that layer is no longer found.
    return selectedLayerID_ ? findLayer(*selectedLayerID_) : nullptr;
}

void StageCompositorViewModel::selectLayer(const std::optional<QUuid>& layerID, bool extending)
{
    platform::requireMainThread("selectLayer");
    // No layer: a plain click clears the selection, an extending one keeps it.
    if (!layerID) {
        if (!extending)
            clearSelection();
        return;
    }
    if (!extending) {
        setSelectedLayerIDs({*layerID});
        setSelectedLayerID(layerID);
        return;
    }
    // Extending toggles membership: a new layer joins and becomes primary; a present one leaves,
    // and if it was primary another member, or none, takes over.
    QSet<QUuid> ids = selectedLayerIDs_;
    if (!ids.contains(*layerID)) {
        ids.insert(*layerID);
        setSelectedLayerIDs(std::move(ids));
        setSelectedLayerID(layerID);
        return;
    }
    ids.remove(*layerID);
    setSelectedLayerIDs(ids);
    if (selectedLayerID_ == layerID)
        setSelectedLayerID(anyMember(ids));
}

void StageCompositorViewModel::selectAllLayers()
{
    platform::requireMainThread("selectAllLayers");
    QSet<QUuid> ids;
    for (const auto& track : timeline_.tracks) {
        for (const auto& layer : track.layers)
            ids.insert(layer.id);
    }
    setSelectedLayerIDs(ids);
    setSelectedLayerID(anyMember(ids));
}

void StageCompositorViewModel::selectLayersInMarquee(int firstTrack, int lastTrack, bool extending, double startTime,
                                                     double endTime)
{
    platform::requireMainThread("selectLayersInMarquee");
    const int first = std::max(firstTrack, 0);
    // The track range is clamped to existing tracks; an empty timeline gives last -1 and no
    // iteration.
    const int last = std::min(lastTrack, static_cast<int>(timeline_.tracks.size()) - 1);
    QSet<QUuid> hit;
    for (int index = first; index <= last; ++index) {
        for (const auto& layer : std::as_const(timeline_).tracks[static_cast<size_t>(index)].layers) {
            // Touching ends overlap; a time that is no number overlaps nothing.
            if (std::max(startTime, layer.timelineIn) <= std::min(endTime, layer.timelineOut))
                hit.insert(layer.id);
        }
    }
    // A plain marquee replaces the selection, even when nothing was hit.
    if (!extending) {
        setSelectedLayerIDs(hit);
        setSelectedLayerID(anyMember(hit));
        return;
    }
    QSet<QUuid> united = selectedLayerIDs_;
    united.unite(hit);
    setSelectedLayerIDs(united);
    // An extending marquee keeps the current primary and only fills it when there is none.
    if (!selectedLayerID_)
        setSelectedLayerID(anyMember(united));
}

model::AppTheme StageCompositorViewModel::appTheme() const
{
    // Theme and cue number come straight from the host.
    return options_.host->appTheme();
}

QString StageCompositorViewModel::nextCueNumber() const
{
    return options_.host->nextCueNumber();
}

}  // namespace tv::compositor
