/*
 * Edits on a composition timeline held as tracks of clips: finding clips and tracks, adding and
 * reordering tracks, placing new, pasted, duplicated, split and moved clips, trimming clip edges
 * with a ripple, and clamping times into bounds. Stacking comes from position: stackingIndex gives
 * each track a band and each clip a place in it. Reordering or adding tracks renormalizes every
 * zIndex, and appended clips get theirs from where they land. Lists are read through const access
 * and only the clips that change are written, so untouched clips stay shared with other copies of
 * the composition. Most edits skip locked tracks.
 */
#include "compositor/TimelineEdits.h"

#include "compositor/LayerGeometry.h"
#include "model/CompositionTimeline.h"
#include "model/MediaType.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tv::compositor {

namespace {

using model::CompositionTimeline;
using model::CompositionTrack;
using model::Layer;

// None when there are no tracks or every track is locked.
std::optional<std::size_t> firstUnlockedTrack(const CompositionTimeline& timeline)
{
    for (std::size_t index = 0; index < timeline.tracks.size(); ++index) {
        if (!timeline.tracks[index].isLocked)
            return index;
    }
    return std::nullopt;
}

// The start stops at 0 while the length is kept. For example, in 1 and out 4 shifted by -3 become
// in 0 and out 3, a shift of only -1.
void shiftKeepingLength(Layer& layer, double delta)
{
    const double length = layer.timelineOut - layer.timelineIn;
    layer.timelineIn = std::max(layer.timelineIn + delta, 0.0);
    layer.timelineOut = layer.timelineIn + length;
}

}  // namespace

Layer* findLayer(CompositionTimeline& timeline, const QUuid& id)
{
    // Searched without changing anything: only the track that holds the
    // layer stops sharing its layers with the composition's other copies.
    for (CompositionTrack& track : timeline.tracks) {
        const auto& layers = std::as_const(track.layers);
        for (std::size_t index = 0; index < layers.size(); ++index) {
            if (layers[index].id == id)
                return &track.layers[index];
        }
    }
    return nullptr;
}

const Layer* findLayer(const CompositionTimeline& timeline, const QUuid& id)
{
    for (const CompositionTrack& track : timeline.tracks) {
        for (const Layer& layer : track.layers) {
            if (layer.id == id)
                return &layer;
        }
    }
    return nullptr;
}

// Checks only the clip's own lock, not its track's.
Layer* findUnlockedLayer(CompositionTimeline& timeline, const QUuid& id)
{
    Layer* layer = findLayer(timeline, id);
    return layer != nullptr && !layer->isLocked ? layer : nullptr;
}

std::optional<std::size_t> trackIndexOfLayer(const CompositionTimeline& timeline, const QUuid& layerID)
{
    for (std::size_t index = 0; index < timeline.tracks.size(); ++index) {
        const auto& layers = timeline.tracks[index].layers;
        if (std::any_of(layers.begin(), layers.end(), [&](const Layer& layer) { return layer.id == layerID; }))
            return index;
    }
    return std::nullopt;
}

std::optional<std::size_t> trackIndexOf(const CompositionTimeline& timeline, const QUuid& trackID)
{
    for (std::size_t index = 0; index < timeline.tracks.size(); ++index) {
        if (timeline.tracks[index].id == trackID)
            return index;
    }
    return std::nullopt;
}

// One-based: with two tracks, the next name is "Track 3".
QString defaultTrackName(std::size_t trackCount)
{
    return QStringLiteral("Track %1").arg(static_cast<qulonglong>(trackCount) + 1);
}

// Earlier tracks stack higher. Each track gets a band of kTrackStackingStep, and within a band
// later clips stack above earlier ones. For example, with 3 tracks, track 0 clip 2 gets 3×step+2
// and track 2 clip 0 gets 1×step.
qint64 stackingIndex(std::size_t trackCount, std::size_t trackIndex, std::size_t layerIndex)
{
    return (static_cast<qint64>(trackCount) - static_cast<qint64>(trackIndex)) * kTrackStackingStep +
           static_cast<qint64>(layerIndex);
}

void normalizeZIndices(CompositionTimeline& timeline)
{
    const std::size_t count = timeline.tracks.size();
    for (std::size_t trackIndex = 0; trackIndex < count; ++trackIndex) {
        auto& layers = timeline.tracks[trackIndex].layers;
        for (std::size_t layerIndex = 0; layerIndex < layers.size(); ++layerIndex) {
            // Only a clip whose index changes is written (and so copied).
            const qint64 z = stackingIndex(count, trackIndex, layerIndex);
            if (std::as_const(layers)[layerIndex].zIndex != z)
                layers[layerIndex].zIndex = z;
        }
    }
}

// Adding a track changes trackCount and so every band, which is why all indices are recomputed.
QUuid appendTrack(CompositionTimeline& timeline, const QString& name)
{
    CompositionTrack track;
    track.id = QUuid::createUuid();
    track.name = name;
    timeline.tracks.push_back(std::move(track));
    normalizeZIndices(timeline);
    return timeline.tracks.back().id;
}

// destination is an insertion point from 0 to count in the list before removal. For example, with
// 3 tracks, source 0 and destination 3 give landing 2, the end, while source 0 and destination 1
// give landing 0, which is no move.
bool moveTracks(CompositionTimeline& timeline, qsizetype source, qsizetype destination)
{
    const auto count = static_cast<qsizetype>(timeline.tracks.size());
    if (source < 0 || source == destination || source >= count || destination < 0 || destination > count)
        return false;
    // The offset counts the moved track itself: landing right behind it is no move.
    const qsizetype landing = destination > source ? destination - 1 : destination;
    if (landing == source)
        return false;
    CompositionTrack moved = std::move(timeline.tracks[static_cast<std::size_t>(source)]);
    timeline.tracks.erase(timeline.tracks.begin() + source);
    timeline.tracks.insert(timeline.tracks.begin() + landing, std::move(moved));
    normalizeZIndices(timeline);
    return true;
}

// None when a new track is forced or every track is locked; a locked or unknown given track falls
// back to the first unlocked one.
std::optional<std::size_t> newLayerTargetTrack(const CompositionTimeline& timeline, const std::optional<QUuid>& trackID,
                                               bool forceNewTrack)
{
    if (forceNewTrack)
        return std::nullopt;
    if (trackID) {
        const std::optional<std::size_t> given = trackIndexOf(timeline, *trackID);
        if (given && !timeline.tracks[*given].isLocked)
            return given;
    }
    return firstUnlockedTrack(timeline);
}

// trackIndex must be valid, since it is not checked. The clip's zIndex is taken from the current
// list size, so it stacks above the track's existing clips.
void appendLayerToTrack(CompositionTimeline& timeline, std::size_t trackIndex, Layer layer)
{
    auto& layers = timeline.tracks[trackIndex].layers;
    layer.zIndex = stackingIndex(timeline.tracks.size(), trackIndex, layers.size());
    layers.push_back(std::move(layer));
}

double mediaLength(const model::PlaylistItem& source) { return source.duration.value_or(kUnknownMediaLength); }

// Checks no locks. removed sits after the erase in the expression so the erase runs on every
// track, even after an earlier match.
bool removeLayerEverywhere(CompositionTimeline& timeline, const QUuid& id)
{
    bool removed = false;
    for (CompositionTrack& track : timeline.tracks)
        removed = track.layers.eraseIf([&](const Layer& layer) { return layer.id == id; }) > 0 || removed;
    return removed;
}

// Entries come in timeline order, not selection order, each tagged with the id of the track it
// came from.
std::vector<LayerClipboardEntry> copyLayers(const CompositionTimeline& timeline, const QSet<QUuid>& selection)
{
    std::vector<LayerClipboardEntry> entries;
    for (const CompositionTrack& track : timeline.tracks) {
        for (const Layer& layer : track.layers) {
            if (selection.contains(layer.id))
                entries.push_back({track.id, layer});
        }
    }
    return entries;
}

std::optional<std::size_t> pasteTargetTrackIndex(const CompositionTimeline& timeline, const QUuid& sourceTrackID)
{
    for (std::size_t index = 0; index < timeline.tracks.size(); ++index) {
        if (timeline.tracks[index].id == sourceTrackID && !timeline.tracks[index].isLocked)
            return index;
    }
    return firstUnlockedTrack(timeline);
}

// Pasted clips keep their offsets from the earliest one, which lands on the playhead. For example,
// clips at 5 and 8 pasted at 20 land at 20 and 23, with each start clamped to 0. Each entry goes
// to its source track when that exists and is unlocked, else to the first unlocked track, else to
// a newly made track that later entries can then reuse.
std::vector<QUuid> pasteLayers(CompositionTimeline& timeline, const std::vector<LayerClipboardEntry>& entries,
                               double playhead)
{
    std::vector<QUuid> pasted;
    if (entries.empty() || !std::isfinite(playhead))
        return pasted;
    double base = entries.front().layer.timelineIn;
    for (const LayerClipboardEntry& entry : entries)
        base = std::min(base, entry.layer.timelineIn);
    for (const LayerClipboardEntry& entry : entries) {
        std::optional<std::size_t> target = pasteTargetTrackIndex(timeline, entry.sourceTrackID);
        if (!target)
            target = trackIndexOf(timeline, appendTrack(timeline, defaultTrackName(timeline.tracks.size())));
        if (!target)
            continue;
        Layer layer = entry.layer;
        layer.id = QUuid::createUuid();
        layer.timelineIn = std::max(entry.layer.timelineIn - base + playhead, 0.0);
        layer.timelineOut = layer.timelineIn + (entry.layer.timelineOut - entry.layer.timelineIn);
        pasted.push_back(layer.id);
        appendLayerToTrack(timeline, *target, std::move(layer));
    }
    return pasted;
}

// Each copy follows its original directly, with the same length and a nudged position. For
// example, in 2 and out 5 give a copy from 5 to 8, with x and y capped at kDuplicateMaxPosition.
std::vector<QUuid> duplicateLayers(CompositionTimeline& timeline, const QSet<QUuid>& selection)
{
    std::vector<QUuid> duplicates;
    for (std::size_t trackIndex = 0; trackIndex < timeline.tracks.size(); ++trackIndex) {
        // The duplicates appended during the walk are not visited again.
        const std::size_t present = timeline.tracks[trackIndex].layers.size();
        for (std::size_t layerIndex = 0; layerIndex < present; ++layerIndex) {
            const Layer& original = std::as_const(timeline.tracks[trackIndex].layers)[layerIndex];
            if (!selection.contains(original.id))
                continue;
            Layer copy = original;
            copy.id = QUuid::createUuid();
            copy.timelineIn = original.timelineOut;
            copy.timelineOut = original.timelineOut + (original.timelineOut - original.timelineIn);
            copy.x = std::min(original.x + kDuplicateOffset, kDuplicateMaxPosition);
            copy.y = std::min(original.y + kDuplicateOffset, kDuplicateMaxPosition);
            duplicates.push_back(copy.id);
            appendLayerToTrack(timeline, trackIndex, std::move(copy));
        }
    }
    return duplicates;
}

// Counts the selected clips that loop, and answers true unless every selected id was counted. For
// example, 3 selected with 2 looping gives true. A selected id not on the timeline counts as not
// looping.
bool loopTargetForSelection(const CompositionTimeline& timeline, const QSet<QUuid>& selection)
{
    qsizetype looping = 0;
    for (const CompositionTrack& track : timeline.tracks) {
        for (const Layer& layer : track.layers) {
            if (layer.isLooping && selection.contains(layer.id))
                ++looping;
        }
    }
    return looping < selection.size();
}

// The cut must leave more than kMinimumClipLength on each side. For example, in 0, out 10 and time
// 4 give 0 to 4 and a second half from 4 to 10 whose source in-point moves on by 4. The second
// half goes to the end of its track's list.
std::optional<SplitHalves> splitLayerAt(CompositionTimeline& timeline, const QUuid& id, double time)
{
    for (std::size_t trackIndex = 0; trackIndex < timeline.tracks.size(); ++trackIndex) {
        CompositionTrack& track = timeline.tracks[trackIndex];
        if (track.isLocked)
            continue;
        const auto& layers = std::as_const(track.layers);
        for (std::size_t index = 0; index < layers.size(); ++index) {
            if (layers[index].id != id)
                continue;
            Layer& layer = track.layers[index];  // only the split clip is written (and so copied)
            if (!(time > layer.timelineIn + kMinimumClipLength && time < layer.timelineOut - kMinimumClipLength))
                return std::nullopt;
            Layer second = layer;
            second.id = QUuid::createUuid();
            second.timelineIn = time;
            second.source.inPoint = layer.source.inPoint + (time - layer.timelineIn);
            layer.timelineOut = time;
            const SplitHalves halves{layer.id, second.id};
            appendLayerToTrack(timeline, trackIndex, std::move(second));
            return halves;
        }
    }
    return std::nullopt;
}

// For images, the duration and out-point follow the new length. For looping clips, only the start
// moves. For other media, the edge moves while the media in-point moves with it.
std::optional<TrimmedEdge> trimLayerStart(Layer& layer, double time)
{
    if (!std::isfinite(time))
        return std::nullopt;
    const double oldIn = layer.timelineIn;
    if (layer.source.mediaType == model::MediaType::image) {
        const double newIn = std::max(std::min(time, layer.timelineOut - kMinimumClipLength), 0.0);
        const double length = std::max(layer.timelineOut - newIn, kMinimumClipLength);
        layer.source.duration = length;
        layer.source.outPoint = length;
        layer.timelineIn = newIn;
        return TrimmedEdge{oldIn, newIn - oldIn};
    }
    if (layer.isLooping) {
        layer.timelineIn = std::max(std::min(time, layer.timelineOut - kMinimumClipLength), 0.0);
        return TrimmedEdge{oldIn, layer.timelineIn - oldIn};
    }
    // The media cannot start before its first frame, nor end up shorter than the minimum.
    double delta = std::min(std::max(layer.timelineOut - oldIn - kMinimumClipLength, 0.0), time - oldIn);
    delta = std::max(delta, -layer.source.inPoint);
    layer.source.inPoint =
        std::max(std::min(mediaLength(layer.source) - kMinimumClipLength, layer.source.inPoint + delta), 0.0);
    layer.timelineIn = std::max(oldIn + delta, 0.0);
    return TrimmedEdge{oldIn, delta};
}

// The end stays at least kMinimumClipLength after the start. For non-image media, the out-point
// follows the new length, and looping is switched on when that length exceeds what the media
// holds; it is never switched off here.
std::optional<TrimmedEdge> trimLayerEnd(Layer& layer, double time)
{
    if (!std::isfinite(time))
        return std::nullopt;
    const double oldOut = layer.timelineOut;
    const double newOut = std::max(time, layer.timelineIn + kMinimumClipLength);
    layer.timelineOut = newOut;
    const double length = newOut - layer.timelineIn;
    if (layer.source.mediaType == model::MediaType::image) {
        layer.source.duration = length;
        layer.source.outPoint = length;
    } else {
        const double available = mediaLength(layer.source) - layer.source.inPoint;
        // Longer than what the media holds after its in-point: the rest is played by looping.
        if (available >= kMinimumClipLength ? length > available : length > kMinimumClipLength)
            layer.isLooping = true;
        layer.source.outPoint = layer.source.inPoint + length;
    }
    return TrimmedEdge{oldOut, newOut - oldOut};
}

// Clips on unlocked tracks, on any track, that start at or after edge.reference shift by delta,
// keeping their lengths; the trimmed clip itself does not move. Shifts no larger than
// kRippleThreshold do nothing.
void rippleAfterTrim(CompositionTimeline& timeline, const QUuid& trimmedID, const TrimmedEdge& edge)
{
    if (!(std::abs(edge.delta) > kRippleThreshold))
        return;
    for (CompositionTrack& track : timeline.tracks) {
        if (track.isLocked)
            continue;
        const auto& layers = std::as_const(track.layers);
        for (std::size_t index = 0; index < layers.size(); ++index) {
            // Only the clips that move are written (and so copied).
            if (layers[index].id != trimmedID && layers[index].timelineIn >= edge.reference)
                shiftKeepingLength(track.layers[index], edge.delta);
        }
    }
}

// When times are not kept, the length is at least kMinimumClipLength and the start is clamped to
// 0. The clip goes to the end of the target track, so a move within the same track puts it last.
bool moveLayerToTrack(CompositionTimeline& timeline, const QUuid& id, const QUuid& targetTrackID, double start,
                      bool keepTimes)
{
    // The target is checked first: a layer taken out with nowhere to go would be lost.
    const std::optional<std::size_t> target = trackIndexOf(timeline, targetTrackID);
    if (!target || (!keepTimes && !std::isfinite(start)))
        return false;
    for (CompositionTrack& track : timeline.tracks) {
        const auto& layers = std::as_const(track.layers);
        const auto found = std::find_if(layers.begin(), layers.end(), [&](const Layer& layer) { return layer.id == id; });
        if (found == layers.end())
            continue;
        Layer moved = *found;  // a copy: the clip may be shared with other copies of the composition
        track.layers.erase(found);
        if (!keepTimes) {
            const double length = std::max(moved.timelineOut - moved.timelineIn, kMinimumClipLength);
            moved.timelineIn = std::max(start, 0.0);
            moved.timelineOut = moved.timelineIn + length;
        }
        appendLayerToTrack(timeline, *target, std::move(moved));
        return true;
    }
    return false;
}

// Clamps the result to 0 through trackCount-1. For example, index 1 with offset -5 gives 0; with
// no tracks the answer is 0.
std::size_t offsetTrackIndex(std::size_t index, qint64 offset, std::size_t trackCount)
{
    if (trackCount == 0)
        return 0;
    const qint64 moved = static_cast<qint64>(index) + offset;
    return static_cast<std::size_t>(std::clamp<qint64>(moved, 0, static_cast<qint64>(trackCount) - 1));
}

// ---- bounds ----

double boundedTimelineTime(double time)
{
    // NaN passes through unchanged; every other value is clamped to 0 through kLatestTimelineTime.
    return std::isnan(time) ? time : std::clamp(time, 0.0, kLatestTimelineTime);
}

namespace {

bool outOfBounds(double time) { return time < 0.0 || time > kLatestTimelineTime; }
// Lengths and offsets are held within the span, in either direction.
bool spanOutOfBounds(double span) { return std::abs(span) > kLatestTimelineTime; }
double boundedSpan(double span) { return std::clamp(span, -kLatestTimelineTime, kLatestTimelineTime); }

bool layerOutOfBounds(const model::Layer& layer)
{
    const model::PlaylistItem& source = layer.source;
    if (outOfBounds(layer.timelineIn) || outOfBounds(layer.timelineOut) || spanOutOfBounds(layer.fadeInDuration)
        || spanOutOfBounds(layer.fadeOutDuration) || spanOutOfBounds(source.inPoint)
        || (source.outPoint && spanOutOfBounds(*source.outPoint))
        || (source.duration && spanOutOfBounds(*source.duration)))
        return true;
    return std::any_of(layer.keyframes.begin(), layer.keyframes.end(),
                       [](const model::Keyframe& keyframe) { return spanOutOfBounds(keyframe.timeOffset); });
}

void boundLayer(model::Layer& layer)
{
    // The start keeps room for the shortest clip before the latest time.
    layer.timelineIn = std::clamp(layer.timelineIn, 0.0, kLatestTimelineTime - kMinimumClipLength);
    layer.timelineOut = boundedTimelineTime(layer.timelineOut);
    layer.fadeInDuration = boundedSpan(layer.fadeInDuration);
    layer.fadeOutDuration = boundedSpan(layer.fadeOutDuration);
    model::PlaylistItem& source = layer.source;
    source.inPoint = boundedSpan(source.inPoint);
    if (source.outPoint)
        source.outPoint = boundedSpan(*source.outPoint);
    if (source.duration)
        source.duration = boundedSpan(*source.duration);
    for (model::Keyframe& keyframe : layer.keyframes)
        keyframe.timeOffset = boundedSpan(keyframe.timeOffset);
}

}  // namespace

// True only when something was out of bounds; then every time of the clip is clamped, not just the
// faulty one.
bool boundLayerTimes(model::Layer& layer)
{
    if (!layerOutOfBounds(layer))
        return false;
    boundLayer(layer);
    return true;
}

bool boundTimelineTimes(model::CompositionTimeline& timeline)
{
    bool changed = false;
    for (model::CompositionTrack& track : timeline.tracks) {
        const auto& layers = std::as_const(track.layers);
        for (std::size_t i = 0; i < layers.size(); ++i) {
            // Read through the shared copy; only a layer out of bounds is written (and so copied).
            if (!layerOutOfBounds(layers[i]))
                continue;
            boundLayer(track.layers[i]);
            changed = true;
        }
    }
    for (model::CompositionMarker& marker : timeline.markers) {
        // A NaN time fails both comparisons in outOfBounds, so such a marker is left as it is.
        if (outOfBounds(marker.time)) {
            marker.time = boundedTimelineTime(marker.time);
            changed = true;
        }
    }
    return changed;
}

}  // namespace tv::compositor
