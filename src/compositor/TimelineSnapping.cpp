#include "compositor/TimelineSnapping.h"

#include "model/CompositionTimeline.h"

#include <algorithm>
#include <cmath>

namespace tv::compositor {

namespace {

// Visits the candidates in their order of precedence: 0, the playhead, the
// markers in list order, then the in and out point of every layer not
// excluded, tracks and layers in order.
template <typename Excluded, typename Visit>
void visitSnapCandidates(const SnapScene& scene, const Excluded& isExcluded, Visit&& visit)
{
    visit(0.0);
    visit(scene.playhead);
    for (const auto& marker : scene.timeline.markers)
        visit(marker.time);
    for (const auto& track : scene.timeline.tracks) {
        for (const auto& layer : track.layers) {
            if (isExcluded(layer.id))
                continue;
            visit(layer.timelineIn);
            visit(layer.timelineOut);
        }
    }
}

// A candidate wins only when strictly nearer than the best so far, so of
// equal distances the earlier candidate stays.
struct NearestCandidate {
    double target;
    double best;
    double result;
    void offer(double candidate)
    {
        const double distance = std::abs(candidate - target);
        if (distance < best) {
            best = distance;
            result = candidate;
        }
    }
};

}  // namespace

double pointsToSeconds(double points, double pixelsPerSecond)
{
    return points / std::max(pixelsPerSecond, 1.0);
}

double zoomToFitPixelsPerSecond(double width, double duration)
{
    return std::clamp(width / std::max(duration, 1.0), kMinPixelsPerSecond, kMaxPixelsPerSecond);
}

double snapTime(const SnapScene& scene, const std::optional<QUuid>& excluded, double time, double thresholdPoints)
{
    if (!scene.enabled)
        return time;
    NearestCandidate nearest{time, pointsToSeconds(thresholdPoints, scene.pixelsPerSecond), time};
    visitSnapCandidates(
        scene, [&](const QUuid& id) { return excluded && id == *excluded; },
        [&](double candidate) { nearest.offer(candidate); });
    return nearest.result;
}

double snapMovedClip(const SnapScene& scene, const QSet<QUuid>& excluded, double start, double length,
                     double thresholdPoints)
{
    if (!scene.enabled)
        return std::max(start, 0.0);
    double best = pointsToSeconds(thresholdPoints, scene.pixelsPerSecond);
    double result = start;
    const double end = start + length;
    visitSnapCandidates(
        scene, [&](const QUuid& id) { return excluded.contains(id); },
        [&](double candidate) {
            if (const double byStart = std::abs(candidate - start); byStart < best) {
                best = byStart;
                result = std::max(candidate, 0.0);
            }
            if (const double byEnd = std::abs(candidate - end); byEnd < best) {
                best = byEnd;
                result = std::max(candidate - length, 0.0);
            }
        });
    return result;
}

double snapTrimOut(const SnapScene& scene, const model::Layer& layer, double end, double thresholdPoints)
{
    const double shortestEnd = layer.timelineIn + kShortestClip;
    if (!scene.enabled)
        return std::max(end, shortestEnd);
    const double threshold = pointsToSeconds(thresholdPoints, scene.pixelsPerSecond);
    NearestCandidate nearest{end, threshold, end};
    visitSnapCandidates(
        scene, [&](const QUuid& id) { return id == layer.id; }, [&](double candidate) { nearest.offer(candidate); });
    if (layer.source.mediaType != model::MediaType::image) {
        const double sourceLength =
            std::max(layer.source.duration.value_or(kUnknownSourceDuration) - layer.source.inPoint, kShortestClip);
        const double repeats = std::ceil((threshold + (end - layer.timelineIn)) / sourceLength);
        // At most 100 boundaries, however far the end was pulled; one for
        // an end before the start (or one that is no number).
        const int count = !(repeats >= 0) ? 1 : static_cast<int>(std::min(repeats + 2.0, 100.0));
        for (int k = 1; k <= count; ++k)
            nearest.offer(layer.timelineIn + k * sourceLength);
    }
    return std::max(nearest.result, shortestEnd);
}

}  // namespace tv::compositor
