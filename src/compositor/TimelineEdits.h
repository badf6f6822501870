#pragma once
// The arithmetic of the stage compositor's track and clip commands on a
// composition, in place: finding layers and tracks without copying them,
// the stacking rule, track order, paste, duplicate, split, trims with
// ripple and moves between tracks. The editing model runs them inside its
// named, undoable edits and owns the selection; these functions touch only
// the composition. A time that is not finite is no value: the edit that
// needs it changes nothing. Pure functions; any thread.

#include "compositor/LayerClipboardEntry.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <optional>
#include <vector>

namespace tv::model {
struct CompositionTimeline;
struct Layer;
struct PlaylistItem;
}  // namespace tv::model

namespace tv::compositor {

inline constexpr double kMinimumClipLength = 0.1;    // seconds
inline constexpr double kUnknownMediaLength = 3600.0;  // seconds, for a source without a known duration
inline constexpr double kRippleThreshold = 0.001;    // seconds; smaller trims move nothing else
inline constexpr qint64 kTrackStackingStep = 1000;   // zIndex distance between neighbouring tracks
// The latest time a composition holds, seconds (about 31 years). The
// timeline draws at least one point per second and scrolls over at most
// 2^31 points, with room after the last clip for a quarter of its length:
// 1.7e9 s. Later times, and the lengths that lead there, are clamped to it.
inline constexpr double kLatestTimelineTime = 1.0e9;

// ---- bounds ----
// `time` held within 0 … kLatestTimelineTime; a time that is no number stays one.
[[nodiscard]] double boundedTimelineTime(double time);
// Holds a clip's start and end, its media's in and out points and
// duration, its fades and its keyframes' offsets within what the timeline
// represents (start before end stays so). Whether anything changed.
bool boundLayerTimes(model::Layer& layer);
// The same for every clip, and every marker's time; writes (and so copies)
// only the clips that lie outside.
bool boundTimelineTimes(model::CompositionTimeline& timeline);

// ---- lookup, in place ----
// The first layer with the id, tracks in order, layers in order; null for none.
[[nodiscard]] model::Layer* findLayer(model::CompositionTimeline& timeline, const QUuid& id);
[[nodiscard]] const model::Layer* findLayer(const model::CompositionTimeline& timeline, const QUuid& id);
// The same, null too when the layer is locked: the lock check of the
// commands that refuse locked layers.
[[nodiscard]] model::Layer* findUnlockedLayer(model::CompositionTimeline& timeline, const QUuid& id);
// The index of the first track holding the layer.
[[nodiscard]] std::optional<std::size_t> trackIndexOfLayer(const model::CompositionTimeline& timeline,
                                                           const QUuid& layerID);
[[nodiscard]] std::optional<std::size_t> trackIndexOf(const model::CompositionTimeline& timeline,
                                                      const QUuid& trackID);

// ---- tracks ----
// "Track " and the track count plus one; existing names are not consulted.
[[nodiscard]] QString defaultTrackName(std::size_t trackCount);
// Upper tracks draw above lower ones, later layers of a track above earlier ones.
[[nodiscard]] qint64 stackingIndex(std::size_t trackCount, std::size_t trackIndex, std::size_t layerIndex);
void normalizeZIndices(model::CompositionTimeline& timeline);
// A new empty track at the end, then the stacking rule; its id.
QUuid appendTrack(model::CompositionTimeline& timeline, const QString& name);
// Moves the track at `source` before the track at offset `destination`
// (the track count moves it to the end), then the stacking rule. False,
// changing nothing, for an index outside the list or an offset that
// leaves the track where it is.
bool moveTracks(model::CompositionTimeline& timeline, qsizetype source, qsizetype destination);
// The track a new layer goes to: the given track when it exists and is not
// locked, else the first unlocked track; none when a track must be added
// (no unlocked track, or `forceNewTrack`).
[[nodiscard]] std::optional<std::size_t> newLayerTargetTrack(const model::CompositionTimeline& timeline,
                                                             const std::optional<QUuid>& trackID,
                                                             bool forceNewTrack);
// Appends the layer to the track with the stacking index of its new place.
void appendLayerToTrack(model::CompositionTimeline& timeline, std::size_t trackIndex, model::Layer layer);

// ---- layers ----
// The source's duration, or kUnknownMediaLength without one.
[[nodiscard]] double mediaLength(const model::PlaylistItem& source);
// Removes every layer with the id from every track, locked ones too.
bool removeLayerEverywhere(model::CompositionTimeline& timeline, const QUuid& id);
// The selected layers, tracks in order, layers in order, with their tracks.
[[nodiscard]] std::vector<LayerClipboardEntry> copyLayers(const model::CompositionTimeline& timeline,
                                                          const QSet<QUuid>& selection);
// The track a pasted entry goes to: its own track when it exists unlocked,
// else the first unlocked track; none when a track must be added.
[[nodiscard]] std::optional<std::size_t> pasteTargetTrackIndex(const model::CompositionTimeline& timeline,
                                                               const QUuid& sourceTrackID);
// New copies of the entries with the earliest one at `playhead`, the others
// keeping their distances to it; a track is added when every track is
// locked. The new layers' ids.
std::vector<QUuid> pasteLayers(model::CompositionTimeline& timeline, const std::vector<LayerClipboardEntry>& entries,
                               double playhead);
// A copy of every selected layer right after it on its track, nudged down
// and right on the canvas. The new layers' ids.
std::vector<QUuid> duplicateLayers(model::CompositionTimeline& timeline, const QSet<QUuid>& selection);
// The looping state a toggle gives the selection: on unless every selected
// id names a looping layer.
[[nodiscard]] bool loopTargetForSelection(const model::CompositionTimeline& timeline, const QSet<QUuid>& selection);

struct SplitHalves {
    QUuid first;   // the layer, ending at the split
    QUuid second;  // the new layer, from the split to the old end
};
// Splits the first layer with the id on an unlocked track at `time`, which
// must lie more than the minimum clip length inside it. Both halves keep
// keyframes, fades, effects and the rest; the second's media starts later
// by the split's distance from the layer's start.
std::optional<SplitHalves> splitLayerAt(model::CompositionTimeline& timeline, const QUuid& id, double time);

// What a trim moved: the edge's old time (the ripple's reference) and by
// how much.
struct TrimmedEdge {
    double reference = 0.0;
    double delta = 0.0;
};
// The start of the layer to `time` (already snapped): a still image grows
// or shrinks freely, a looping layer's start moves down to 0, other media
// cannot start before their first frame; never shorter than the minimum.
std::optional<TrimmedEdge> trimLayerStart(model::Layer& layer, double time);
// The end of the layer to `time` (already snapped): a still image takes
// the new length as its duration; other media loop when longer than what
// the source holds after its in-point.
std::optional<TrimmedEdge> trimLayerEnd(model::Layer& layer, double time);
// Shifts every other layer of an unlocked track that starts at or after
// the edge's reference by its delta, keeping lengths, starts at least 0.
void rippleAfterTrim(model::CompositionTimeline& timeline, const QUuid& trimmedID, const TrimmedEdge& edge);

// Takes the first layer with the id out of its track (locked tracks
// searched too) and appends it to the target track, starting at `start`
// unless `keepTimes`. Nothing when the target track or the layer is
// missing, or a start is needed and is not finite.
bool moveLayerToTrack(model::CompositionTimeline& timeline, const QUuid& id, const QUuid& targetTrackID,
                      double start, bool keepTimes);
// The track index `offset` tracks away, held within the list.
[[nodiscard]] std::size_t offsetTrackIndex(std::size_t index, qint64 offset, std::size_t trackCount);

}  // namespace tv::compositor
