// The scrub playhead: moving it (throttled preview resyncs), playing the
// composition on the 1/60 s tick, looping, and the markers it jumps to.

#include "compositor/CompositionPreview.h"
#include "compositor/StageCompositorViewModel.h"
#include "compositor/TimelineEdits.h"
#include "compositor/TimelineSnapping.h"
#include "platform/MainThread.h"
#include "platform/StepScheduler.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tv::compositor {

namespace {

// Converts fractional seconds to nanoseconds; duration_cast truncates, so 0.25 s gives 250,000,000
// ns and any sub-nanosecond remainder is dropped.
std::chrono::nanoseconds previewDelay(double seconds)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

}  // namespace

// The scrub range ends at the later of the timeline's duration and its latest marker, and never
// below zero: duration 10 with markers at 4 and 12 gives 12.
double StageCompositorViewModel::playheadEnd() const
{
    double lastMarker = 0.0;
    for (const auto& marker : timeline_.markers)
        lastMarker = std::max(lastMarker, marker.time);
    return std::max(timeline_.duration(), lastMarker);
}

void StageCompositorViewModel::setScrubTime(bool snap, double time)
{
    platform::requireMainThread("setScrubTime");
    // NaN passes every clamp below; infinity has no place on a timeline.
    if (!std::isfinite(time))
        return;
    // Snaps with no layer excluded, using the playhead's own threshold.
    if (snap)
        time = snapTime(std::nullopt, time, kPlayheadSnapPoints);
    const double end = playheadEnd();
    // With a positive end the time is clamped into [0, end], so 9.5 with end 8 gives 8; when end
    // is zero only negative times are lifted to 0.
    setScrubTimeValue(end > 0 ? std::max(std::min(time, end), 0.0) : std::max(time, 0.0));
    // Re-anchors wall-clock playback, so a running playback carries on from the new position.
    scrubPlaybackStartWallTime_ = now();
    scrubPlaybackStartScrubTime_ = scrubTime_;
    scheduleScrubResync();
}

void StageCompositorViewModel::scheduleScrubResync()
{
    platform::requireMainThread("scheduleScrubResync");
    // A deferred resync is already waiting; resetting its context object drops that step.
    const bool pending = scrubResync_ != nullptr;
    scrubResync_.reset();
    // Resyncs at once only with nothing pending and either no resync yet or a full interval since
    // the last. Otherwise a new step waits a full interval; each later call finds it pending, so a
    // continuous scrub resyncs at its start and then once it rests for kScrubResyncInterval.
    if (!pending && (!hasResyncedScrub_ || now() - lastScrubResyncWallTime_ >= kScrubResyncInterval)) {
        resyncPreviewAtPlayhead();
        return;
    }
    scrubResync_ = std::make_unique<QObject>();
    scheduler().schedule(previewDelay(kScrubResyncInterval), scrubResync_.get(), [this] {
        // Cleared first so the next call sees nothing pending and may resync at once.
        scrubResync_.reset();
        resyncPreviewAtPlayhead();
    });
}

void StageCompositorViewModel::resyncPreviewAtPlayhead()
{
    platform::requireMainThread("resyncPreviewAtPlayhead");
    lastScrubResyncWallTime_ = now();
    hasResyncedScrub_ = true;
    if (options_.preview)
        options_.preview->previewSeek(timeline_, isScrubPlaying_, scrubTime_);
    // Returns early while playing, so stills update only for a standing playhead.
    refreshRenderedFrameImages();
}

void StageCompositorViewModel::startScrubPlayback()
{
    platform::requireMainThread("startScrubPlayback");
    const double duration = timeline_.duration();
    // The negated test also refuses a NaN duration; an empty timeline does not play.
    if (!(duration > 0))
        return;
    if (scrubTime_ >= duration)
        setScrubTimeValue(0.0);
    setIsScrubPlaying(true);
    scrubPlaybackStartWallTime_ = now();
    scrubPlaybackStartScrubTime_ = scrubTime_;
    if (options_.preview)
        options_.preview->previewSeek(timeline_, true, scrubTime_);
    // Replacing the context deletes any earlier one, and with it a tick chain left from a previous
    // start.
    scrubTimer_ = std::make_unique<QObject>();
    scheduleNextTick();
}

void StageCompositorViewModel::scheduleNextTick()
{
    // A repeating timer as a chain of steps on the timer's context:
    // stopping deletes the context and with it the next step.
    QObject* context = scrubTimer_.get();
    // The step re-arms only while scrubTimer_ still holds its own context: a tick that stopped
    // playback, or a restart that made a new context, ends this chain.
    scheduler().schedule(previewDelay(kPlaybackTickInterval), context, [this, context] {
        scrubPlaybackTick();
        if (scrubTimer_.get() == context)
            scheduleNextTick();
    });
}

void StageCompositorViewModel::scrubPlaybackTick()
{
    platform::requireMainThread("scrubPlaybackTick");
    if (!isScrubPlaying_)
        return;
    // Position comes from elapsed wall time, not a tick count, so late ticks do not drift:
    // anchored at scrub 2.0 with 1.5 s elapsed gives 3.5.
    const double time = now() - scrubPlaybackStartWallTime_ + scrubPlaybackStartScrubTime_;
    const double duration = timeline_.duration();
    if (time < duration) {
        setScrubTimeValue(time);
        if (options_.preview)
            options_.preview->syncToTime(timeline_, scrubTime_);
    } else if (isLoopPlaybackEnabled_) {
        scrubPlaybackStartWallTime_ = now();
        scrubPlaybackStartScrubTime_ = 0.0;
        setScrubTimeValue(0.0);
        if (options_.preview)
            options_.preview->previewSeek(timeline_, true, 0.0);
    } else {
        // Playback ends at the duration, not at playheadEnd, so it stops at the last clip even
        // when a marker lies later.
        setScrubTimeValue(duration);
        stopScrubPlayback();
    }
}

void StageCompositorViewModel::stopScrubPlayback()
{
    platform::requireMainThread("stopScrubPlayback");
    // The flag falls first so the refreshRenderedFrameImages call at the end is not skipped as it
    // is during playback.
    setIsScrubPlaying(false);
    scrubTimer_.reset();
    if (options_.preview)
        options_.preview->pauseAll();
    refreshRenderedFrameImages();
}

void StageCompositorViewModel::toggleScrubPlayback()
{
    if (isScrubPlaying_)
        stopScrubPlayback();
    else
        startScrubPlayback();
}

void StageCompositorViewModel::preparePreview()
{
    platform::requireMainThread("preparePreview");
    if (options_.preview) {
        options_.preview->prepare(timeline_);
        options_.preview->previewSeek(timeline_, isScrubPlaying_, scrubTime_);
    }
    refreshRenderedFrameImages();
}

// ---- markers ----

void StageCompositorViewModel::sortMarkers()
{
    auto& markers = editableTimeline().markers;
    // A stable sort keeps markers of equal time in insertion order; the marker jumps rely on
    // ascending order to find the nearest one.
    std::stable_sort(markers.begin(), markers.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
}

void StageCompositorViewModel::insertMarker(model::CompositionMarker marker)
{
    platform::requireMainThread("insertMarker");
    if (!std::isfinite(marker.time))
        return;
    // Kept to a time the timeline allows.
    marker.time = boundedTimelineTime(marker.time);
    editableTimeline().markers.push_back(std::move(marker));
    sortMarkers();
}

void StageCompositorViewModel::deleteMarker(const QUuid& markerID)
{
    platform::requireMainThread("deleteMarker");
    const auto& markers = timeline_.markers;
    // Searches the read-only timeline first, so an unknown ID returns before editableTimeline() is
    // asked for.
    if (std::none_of(markers.begin(), markers.end(), [&](const auto& m) { return m.id == markerID; }))
        return;
    auto& edited = editableTimeline().markers;
    edited.erase(std::remove_if(edited.begin(), edited.end(), [&](const auto& m) { return m.id == markerID; }),
                 edited.end());
}

void StageCompositorViewModel::updateMarker(const QUuid& markerID, const std::optional<QString>& name,
                                            std::optional<double> time, std::optional<model::CueColor> color)
{
    platform::requireMainThread("updateMarker");
    // A time that is no number is no value: the other fields still apply.
    const bool setsTime = time.has_value() && std::isfinite(time.value_or(0.0));
    // Bounded before the lookup; unused when setsTime is false.
    const double newTime = setsTime ? boundedTimelineTime(time.value_or(0.0)) : 0.0;
    auto& markers = timeline_.markers;
    const auto found = std::find_if(markers.begin(), markers.end(), [&](const auto& m) { return m.id == markerID; });
    if (found == markers.end())
        return;
    // The index found in timeline_ is reused in editableTimeline().markers, which must hold the
    // markers in the same order.
    auto& marker = editableTimeline().markers[static_cast<size_t>(found - markers.begin())];
    if (name)
        marker.name = *name;
    if (setsTime)
        marker.time = newTime;
    if (color)
        marker.color = *color;
    sortMarkers();
}

void StageCompositorViewModel::goToNextMarker()
{
    platform::requireMainThread("goToNextMarker");
    for (const auto& marker : timeline_.markers) {
        // Markers within the tolerance ahead are skipped, so a playhead resting on a marker moves
        // on to the next one.
        if (marker.time > scrubTime_ + kMarkerJumpTolerance) {
            setScrubTime(false, marker.time);
            return;
        }
    }
    // With no marker ahead the playhead goes to the duration.
    setScrubTime(false, timeline_.duration());
}

void StageCompositorViewModel::goToPreviousMarker()
{
    platform::requireMainThread("goToPreviousMarker");
    const auto& markers = timeline_.markers;
    for (auto it = markers.rbegin(); it != markers.rend(); ++it) {
        // Walks backwards for the nearest marker clearly behind the playhead; with none, it
        // returns to the start.
        if (it->time < scrubTime_ - kMarkerJumpTolerance) {
            setScrubTime(false, it->time);
            return;
        }
    }
    setScrubTime(false, 0.0);
}

}  // namespace tv::compositor
