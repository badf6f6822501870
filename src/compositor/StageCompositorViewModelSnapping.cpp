// Snapping at the model's timeline zoom and playhead, and the group drag
// of the selected clips.

#include "compositor/StageCompositorViewModel.h"
#include "compositor/TimelineSnapping.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <cmath>

namespace tv::compositor {

namespace {

// A clip that left the composition during its drag counts as this long.
constexpr double kMissingClipLength = 1.0;  // seconds

}  // namespace

// These three forward to the free snapping functions with the model's timeline, zoom, playhead and
// snapping switch as context.
double StageCompositorViewModel::snapTime(const std::optional<QUuid>& excludedLayerID, double time,
                                          double thresholdPoints) const
{
    return compositor::snapTime({timeline_, pixelsPerSecond_, scrubTime_, isSnappingEnabled_}, excludedLayerID, time,
                                thresholdPoints);
}

double StageCompositorViewModel::snapMovedClip(const QSet<QUuid>& excludedLayerIDs, double start, double length,
                                               double thresholdPoints) const
{
    return compositor::snapMovedClip({timeline_, pixelsPerSecond_, scrubTime_, isSnappingEnabled_}, excludedLayerIDs,
                                     start, length, thresholdPoints);
}

double StageCompositorViewModel::snapTrimOut(const model::Layer& layer, double end, double thresholdPoints) const
{
    return compositor::snapTrimOut({timeline_, pixelsPerSecond_, scrubTime_, isSnappingEnabled_}, layer, end,
                                   thresholdPoints);
}

void StageCompositorViewModel::dragSelectedLayers(const std::map<QUuid, double>& dragBeginStarts,
                                                  const QUuid& pointerLayerID, bool snap, double timeOffset)
{
    platform::requireMainThread("dragSelectedLayers");
    const auto pointerStart = dragBeginStarts.find(pointerLayerID);
    // The pointer clip's recorded start anchors the drag; without it, or with a non-finite offset,
    // nothing moves.
    if (pointerStart == dragBeginStarts.end() || !std::isfinite(timeOffset))
        return;
    const model::Layer* pointerLayer = findLayer(pointerLayerID);
    const double length = pointerLayer ? pointerLayer->timelineOut - pointerLayer->timelineIn : kMissingClipLength;
    // The pointer's start never goes below 0: begun at 3.0 with offset -5 gives 0.
    double newStart = std::max(0.0, pointerStart->second + timeOffset);
    // The selected clips are excluded, so they do not snap to themselves.
    if (snap)
        newStart = snapMovedClip(selectedLayerIDs_, newStart, length, kClipSnapPoints);
    // Every selected clip moves by the pointer's snapped shift: begun at 4.0, offset 1.3 gives
    // 5.3, snapped to 5.0 gives shift 1.0, so a clip begun at 10.0 lands at 11.0.
    const double shift = newStart - pointerStart->second;
    // Walks a copy: an edit body could change the selection.
    const QSet<QUuid> moved = selectedLayerIDs_;
    for (const QUuid& id : moved) {
        const auto start = dragBeginStarts.find(id);
        // Clips with no recorded start, or a non-finite one, stay put.
        if (start == dragBeginStarts.end() || !std::isfinite(start->second))
            continue;
        // One edit per clip, keyed like editLayer.
        performEdit(QStringLiteral("Edit Layer"), QStringLiteral("layer:") + id.toString(QUuid::WithoutBraces).toUpper(),
                    [&] {
                        mutateLayer(id, [&](model::Layer& layer) {
                            if (layer.isLocked)
                                return;
                            const double previousLength = layer.timelineOut - layer.timelineIn;
                            // Each clip is clamped to 0 on its own and keeps its length, so a
                            // negative shift can bunch clips at 0: shift -3 puts a clip begun at
                            // 1.0 at 0.
                            layer.timelineIn = std::max(start->second + shift, 0.0);
                            layer.timelineOut = layer.timelineIn + previousLength;
                        });
                    });
    }
}

}  // namespace tv::compositor
