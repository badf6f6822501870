// Track commands: adding, removing, reordering and renaming tracks, their
// flags, and the stacking rule that derives every layer's zIndex from the
// track order (TimelineEdits).

#include "compositor/CompositionPreview.h"
#include "compositor/StageCompositorViewModel.h"
#include "compositor/TimelineEdits.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <utility>

namespace tv::compositor {

using namespace Qt::Literals::StringLiterals;

namespace {

// Pointer into the timeline's track list, or null for an unknown ID; it is valid only until that
// list changes.
model::CompositionTrack* trackWithID(model::CompositionTimeline& timeline, const QUuid& trackID)
{
    const std::optional<std::size_t> index = trackIndexOf(timeline, trackID);
    return index ? &timeline.tracks[*index] : nullptr;
}

}  // namespace

// Track commands run their change against timeline_ here; a false return means nothing changed, so
// times are not re-bounded and timelineWritten is not called.
void StageCompositorViewModel::changeTimeline(const std::function<bool(model::CompositionTimeline&)>& change)
{
    if (!change(timeline_))
        return;
    // Whatever the command was given, the composition keeps only times the
    // timeline can show and play.
    (void)boundTimelineTimes(timeline_);
    timelineWritten();
}

// Adds a track as one Add Track edit; appendTrack alone opens no edit.
QUuid StageCompositorViewModel::addTrack(const QString& name)
{
    platform::requireMainThread("addTrack");
    QUuid id;
    performEdit(u"Add Track"_s, std::nullopt, [&] { id = appendTrack(name); });
    return id;
}

QUuid StageCompositorViewModel::appendTrack(const QString& name)
{
    platform::requireMainThread("appendTrack");
    QUuid id;
    changeTimeline([&](model::CompositionTimeline& timeline) {
        id = compositor::appendTrack(timeline, name);
        // Always reports a change.
        return true;
    });
    return id;
}

void StageCompositorViewModel::normalizeZIndices()
{
    platform::requireMainThread("normalizeZIndices");
    changeTimeline([](model::CompositionTimeline& timeline) {
        bool changed = false;
        // stackingIndex derives each clip's zIndex from the track count, its track index and its
        // place in the track.
        const std::size_t count = timeline.tracks.size();
        for (std::size_t i = 0; i < count; ++i) {
            auto& layers = timeline.tracks[i].layers;
            for (std::size_t j = 0; j < layers.size(); ++j) {
                // Only a clip whose index changes is written (and so copied).
                const qint64 z = stackingIndex(count, i, j);
                if (std::as_const(layers)[j].zIndex == z)
                    continue;
                changed = true;
                layers[j].zIndex = z;
            }
        }
        // With no index changed this returns false, so changeTimeline skips timelineWritten.
        return changed;
    });
}

void StageCompositorViewModel::removeTrack(const QUuid& trackID)
{
    platform::requireMainThread("removeTrack");
    const std::optional<std::size_t> index = trackIndexOf(timeline_, trackID);
    if (!index)
        return;
    const auto& layers = timeline_.tracks[*index].layers;
    // If any selected clip sits on this track the whole selection is cleared, before removal, so
    // it never names a removed layer.
    const bool holdsSelection = std::any_of(layers.begin(), layers.end(), [&](const model::Layer& layer) {
        return selectedLayerIDs_.contains(layer.id);
    });
    if (holdsSelection)
        clearSelection();
    changeTimeline([&](model::CompositionTimeline& timeline) {
        std::erase_if(timeline.tracks, [&](const model::CompositionTrack& track) { return track.id == trackID; });
        // Track indices shift after the erase, so every zIndex is derived anew.
        compositor::normalizeZIndices(timeline);
        return true;
    });
}

void StageCompositorViewModel::toggleTrackMute(const QUuid& trackID)
{
    platform::requireMainThread("toggleTrackMute");
    changeTimeline([&](model::CompositionTimeline& timeline) {
        model::CompositionTrack* track = trackWithID(timeline, trackID);
        // The comma expression flips the flag and yields true; an unknown ID yields false and
        // changes nothing.
        return track && (track->isMuted = !track->isMuted, true);
    });
}

void StageCompositorViewModel::toggleTrackSolo(const QUuid& trackID)
{
    platform::requireMainThread("toggleTrackSolo");
    changeTimeline([&](model::CompositionTimeline& timeline) {
        model::CompositionTrack* track = trackWithID(timeline, trackID);
        return track && (track->isSoloed = !track->isSoloed, true);
    });
}

void StageCompositorViewModel::toggleTrackLock(const QUuid& trackID)
{
    platform::requireMainThread("toggleTrackLock");
    changeTimeline([&](model::CompositionTimeline& timeline) {
        model::CompositionTrack* track = trackWithID(timeline, trackID);
        return track && (track->isLocked = !track->isLocked, true);
    });
}

void StageCompositorViewModel::renameTrack(const QUuid& trackID, const QString& name)
{
    platform::requireMainThread("renameTrack");
    changeTimeline([&](model::CompositionTimeline& timeline) {
        model::CompositionTrack* track = trackWithID(timeline, trackID);
        // Renaming to the same name counts as no change.
        if (!track || track->name == name)
            return false;
        track->name = name;
        return true;
    });
}

void StageCompositorViewModel::moveTracks(qsizetype source, qsizetype destination)
{
    platform::requireMainThread("moveTracks");
    changeTimeline(
        [&](model::CompositionTimeline& timeline) { return compositor::moveTracks(timeline, source, destination); });
}

void StageCompositorViewModel::toggleTrackAudioMute(const QUuid& trackID)
{
    platform::requireMainThread("toggleTrackAudioMute");
    // Unlike mute, solo and lock here, audio mute runs inside its own performEdit.
    performEdit(u"Mute Track Audio"_s, std::nullopt, [&] {
        changeTimeline([&](model::CompositionTimeline& timeline) {
            model::CompositionTrack* track = trackWithID(timeline, trackID);
            return track && (track->isAudioMuted = !track->isAudioMuted, true);
        });
    });
    // Heard at once, not after the re-preparation's debounce.
    if (options_.preview)
        options_.preview->prepare(timeline_);
}

void StageCompositorViewModel::moveTrackUp(const QUuid& trackID)
{
    platform::requireMainThread("moveTrackUp");
    const std::optional<std::size_t> index = trackIndexOf(timeline_, trackID);
    // The top track cannot move up.
    if (!index || *index == 0)
        return;
    const auto i = static_cast<qsizetype>(*index);
    performEdit(u"Move Track"_s, std::nullopt, [&] { moveTracks(i, i - 1); });
}

void StageCompositorViewModel::moveTrackDown(const QUuid& trackID)
{
    platform::requireMainThread("moveTrackDown");
    const std::optional<std::size_t> index = trackIndexOf(timeline_, trackID);
    // The bottom track cannot move down.
    if (!index || *index + 1 >= timeline_.tracks.size())
        return;
    const auto i = static_cast<qsizetype>(*index);
    // Passes i + 2 here but i - 1 in moveTrackUp; both go unchanged to compositor::moveTracks,
    // whose reading of the destination decides the result.
    performEdit(u"Move Track"_s, std::nullopt, [&] { moveTracks(i, i + 2); });
}

}  // namespace tv::compositor
