/*
 * Turns editing-model values into the toolbar's texts, enablement flags, zoom steps and new-object
 * defaults, each as a pure function sharing no state with the others. The toolbar widget calls
 * these and applies the results; nothing here touches a widget or the model, so each can be
 * checked alone with plain inputs.
 */
#include "ui/compositor/toolbar/TimelineToolbarRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tv::ui::toolbar_rules {

using compositor::StageCompositorViewModel;
using compositor::TimelineTrackHeight;
using namespace Qt::StringLiterals;

QString formatTimecode(double seconds)
{
    // Negative, NaN and infinite inputs all read as zero, so no field of the readout can go
    // negative.
    if (!std::isfinite(seconds) || seconds < 0.0)
        seconds = 0.0;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    // Frames come from the unrounded seconds: 1.5 s gives 45 frames, 45 % 30 = 15, shown as
    // 00:00:01:15; hours do not wrap, so 90000 s shows 25:00:00:00.
    const double frameTime = seconds * kTimecodeFramesPerSecond;
    // 2^63 is exactly representable: anything at or above it saturates.
    const qint64 totalFrames = frameTime >= 9223372036854775808.0 ? kMax : static_cast<qint64>(frameTime);
    // Whole seconds are truncated apart from the frames, and a double at or above 2^63 cannot be
    // cast to qint64, so it saturates to the largest value first.
    const qint64 wholeSeconds =
        seconds >= 9223372036854775808.0 ? kMax : static_cast<qint64>(seconds);
    return QString::asprintf("%02lld:%02lld:%02lld:%02lld", wholeSeconds / 3600, (wholeSeconds / 60) % 60,
                             wholeSeconds % 60, totalFrames % kTimecodeFramesPerSecond);
}

ChaseState chaseState(bool chaseEnabled, bool locked)
{
    // With chase off the lock flag is ignored; only an enabled chase chooses between syncing and
    // locked.
    if (!chaseEnabled)
        return ChaseState::off;
    return locked ? ChaseState::locked : ChaseState::syncing;
}

QString chaseText(ChaseState state, const QString& incomingTimecode)
{
    switch (state) {
    case ChaseState::off:
        return u"LTC CHASE"_s;
    case ChaseState::syncing:
        return u"LTC: SYNCING"_s;
    case ChaseState::locked:
        // The incoming timecode appears only when locked; the other states ignore it.
        return u"LTC: "_s + incomingTimecode;
    }
    // Reached only for a value outside the enum, giving an empty caption.
    return {};
}

QString chaseTooltip(bool chaseEnabled)
{
    return chaseEnabled ? u"SMPTE Chase Active (Click to Disable)"_s : u"Enable SMPTE Timecode Chase Lock"_s;
}

QString loopTooltip(bool loopEnabled)
{
    return u"Loop Playback ("_s + (loopEnabled ? u"Enabled"_s : u"Disabled"_s) + u')';
}

QString withShortcut(const QString& base, const std::optional<QString>& key)
{
    // An absent key and an empty key both leave the base text alone; "Split" with key "S" gives
    // "Split (S)".
    if (!key || key->isEmpty())
        return base;
    return base + u" ("_s + *key + u')';
}

ClipEditEnablement clipEditEnablement(bool hasSelectedLayer, bool hasClipboard)
{
    // Paste depends only on the clipboard; split, duplicate, copy and delete all need a selected
    // layer, in the struct's field order.
    return {hasSelectedLayer, hasSelectedLayer, hasSelectedLayer, hasClipboard, hasSelectedLayer};
}

bool showsDistributionGroup(qsizetype selectedCount)
{
    return selectedCount >= 2;
}

bool showsDistributeButtons(qsizetype selectedCount)
{
    // With exactly two selected the count badge shows while the distribute buttons stay hidden.
    return selectedCount >= 3;
}

QString selectionCountText(qsizetype selectedCount)
{
    return QString::number(selectedCount) + u" clips"_s;
}

model::CompositionMarker newMarker(double scrubTime)
{
    model::CompositionMarker marker;
    // A fresh id on each call keeps two markers at the same time distinct.
    marker.id = QUuid::createUuid();
    marker.name = u"Cue"_s;
    // The same clamp as the readout: a NaN, infinite or negative playhead puts the cue at 0.
    marker.time = std::isfinite(scrubTime) && scrubTime >= 0.0 ? scrubTime : 0.0;
    marker.color = model::CueColor::blue;
    return marker;
}

double zoomedOut(double pixelsPerSecond)
{
    // One step of kZoomStep held within the model's limits: 100 becomes 90 here and 110 in
    // zoomedIn, unless that passes a limit.
    return std::max(StageCompositorViewModel::kMinPixelsPerSecond, pixelsPerSecond - kZoomStep);
}

double zoomedIn(double pixelsPerSecond)
{
    return std::min(StageCompositorViewModel::kMaxPixelsPerSecond, pixelsPerSecond + kZoomStep);
}

std::optional<double> sliderZoom(double value)
{
    // NaN would come through std::clamp unchanged, since every comparison with it is false, so it
    // is turned away first; infinities clamp to the limits.
    if (std::isnan(value))
        return std::nullopt;
    return std::clamp(value, StageCompositorViewModel::kMinPixelsPerSecond,
                      StageCompositorViewModel::kMaxPixelsPerSecond);
}

QString newTrackName(std::size_t trackCount)
{
    // Only the count matters: with three tracks the next is "Track 4" even if a track already has
    // that name.
    return u"Track "_s + QString::number(trackCount + 1);
}

QString densityTitle(TimelineTrackHeight height)
{
    switch (height) {
    case TimelineTrackHeight::compact:
        return u"Compact"_s;
    case TimelineTrackHeight::standard:
        return u"Standard"_s;
    case TimelineTrackHeight::expanded:
        return u"Expanded"_s;
    }
    // An empty title for a value outside the enum.
    return {};
}

QString densityIcon(TimelineTrackHeight height)
{
    switch (height) {
    case TimelineTrackHeight::compact:
        return u"rectangle.compress.vertical"_s;
    case TimelineTrackHeight::standard:
        return u"rectangle"_s;
    case TimelineTrackHeight::expanded:
        return u"rectangle.expand.vertical"_s;
    }
    return {};
}

}  // namespace tv::ui::toolbar_rules
