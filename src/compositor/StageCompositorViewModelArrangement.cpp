// Arrangement on the canvas: align, distribute, fit, stretch, centre, a
// standard aspect ratio and picture-in-picture, each one named step whose
// moves are nested layer transforms (locked or vanished layers skipped,
// animated properties keyed at the playhead), or for fit, stretch and
// centre one step per layer.

#include "compositor/StageCompositorViewModel.h"
#include "platform/MainThread.h"

#include <cmath>

namespace tv::compositor {

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds the frame from the layer's x, y, width and height alone, so the helpers below work on the
// plain rectangle.
LayerFrame arrangedFrameOf(const model::Layer& layer) { return {layer.x, layer.y, layer.width, layer.height}; }

}  // namespace

// Targets are chosen in priority order: an explicit layerID wins, then the multi-selection, then
// the single selected layer. With none of these the result is empty and every caller below makes
// no change. The multi-selection comes from QSet iteration, so its order is unspecified.
std::vector<QUuid> StageCompositorViewModel::arrangementTargets(const std::optional<QUuid>& layerID) const
{
    if (layerID)
        return {*layerID};
    if (!selectedLayerIDs_.isEmpty())
        return {selectedLayerIDs_.cbegin(), selectedLayerIDs_.cend()};
    if (selectedLayerID_)
        return {*selectedLayerID_};
    return {};
}

// All moves run inside one performEdit named actionName, so the arrangement is a single named
// step. An empty id list returns before any edit is opened. frameFor may return nullopt to leave
// one layer untouched while the others still move.
void StageCompositorViewModel::transformTargets(
    const QString& actionName, const std::vector<QUuid>& ids,
    const std::function<std::optional<FrameChange>(const model::Layer&)>& frameFor)
{
    if (ids.empty())
        return;
    performEdit(actionName, std::nullopt, [&] {
        for (const QUuid& id : ids) {
            // Looked up afresh before each move; transformLayer skips locked layers.
            const model::Layer* layer = findLayer(id);
            // A layer removed or locked since the ids were gathered is skipped, and the remaining
            // layers still move.
            if (!layer || layer->isLocked)
                continue;
            if (const std::optional<FrameChange> change = frameFor(*layer))
                transformLayer(id, *change);
        }
    });
}

namespace {

// The selected layers in composition order, as they are before the command.
std::vector<PlacedFrame> selectedFrames(const model::CompositionTimeline& timeline, const QSet<QUuid>& selection)
{
    std::vector<PlacedFrame> frames;
    for (const auto& track : timeline.tracks) {
        for (const auto& layer : track.layers) {
            if (selection.contains(layer.id))
                frames.push_back({layer.id, arrangedFrameOf(layer)});
        }
    }
    return frames;
}

}  // namespace

void StageCompositorViewModel::alignLayers(LayerAlignment alignment)
{
    platform::requireMainThread("alignLayers");
    // Only the multi-selection is read here; the single selected layer is ignored, unlike in
    // arrangementTargets.
    const std::vector<PlacedFrame> frames = selectedFrames(timeline_, selectedLayerIDs_);
    std::vector<LayerFrame> plain;
    plain.reserve(frames.size());
    for (const auto& placed : frames)
        plain.push_back(placed.frame);
    const std::optional<AlignmentBounds> bounds = alignmentBounds(plain);
    // Without bounds nothing is opened, so no named step is recorded.
    if (!bounds)
        return;
    std::map<QUuid, FrameChange> changes;
    std::vector<QUuid> ids;
    for (const auto& placed : frames) {
        // Each alignment sets a single axis. The coordinate says whether it is x or y, and the
        // other field of the FrameChange keeps its default, so the layer keeps that value.
        const AlignedCoordinate coordinate = alignedCoordinate(alignment, *bounds, placed.frame);
        FrameChange change;
        (coordinate.axis == AlignedCoordinate::Axis::x ? change.x : change.y) = coordinate.value;
        changes.emplace(placed.id, change);
        ids.push_back(placed.id);
    }
    // changes holds every id passed in ids, so at() finds each layer that transformTargets
    // reaches.
    transformTargets(u"Align Layers"_s, ids, [&](const model::Layer& layer) { return changes.at(layer.id); });
}

void StageCompositorViewModel::distributeLayersHorizontally()
{
    platform::requireMainThread("distributeLayersHorizontally");
    // Positions are computed from the frames as they were before any move, so one layer's new x
    // never depends on an earlier move in the same step. Only x is written; y and size stay as
    // they are.
    const auto positions = distributedPositions(selectedFrames(timeline_, selectedLayerIDs_),
                                                DistributionAxis::horizontal);
    std::map<QUuid, double> xs;
    std::vector<QUuid> ids;
    for (const auto& position : positions) {
        xs.emplace(position.id, position.value);
        ids.push_back(position.id);
    }
    transformTargets(u"Distribute Layers Horizontally"_s, ids, [&](const model::Layer& layer) {
        FrameChange change;
        change.x = xs.at(layer.id);
        return change;
    });
}

void StageCompositorViewModel::distributeLayersVertically()
{
    platform::requireMainThread("distributeLayersVertically");
    // This mirrors the horizontal case on the y axis, with x and size left unchanged.
    const auto positions = distributedPositions(selectedFrames(timeline_, selectedLayerIDs_),
                                                DistributionAxis::vertical);
    std::map<QUuid, double> ys;
    std::vector<QUuid> ids;
    for (const auto& position : positions) {
        ys.emplace(position.id, position.value);
        ids.push_back(position.id);
    }
    transformTargets(u"Distribute Layers Vertically"_s, ids, [&](const model::Layer& layer) {
        FrameChange change;
        change.y = ys.at(layer.id);
        return change;
    });
}

void StageCompositorViewModel::fitToCanvas(SizingStep step, const std::optional<QUuid>& layerID,
                                           std::optional<double> aspect)
{
    platform::requireMainThread("fitToCanvas");
    // A given aspect must be finite and positive: 0, -1.5 or NaN ends the call with no edit at
    // all, while an absent aspect falls back to each layer's native ratio.
    if (aspect && !(std::isfinite(*aspect) && *aspect > 0.0))
        return;
    const CanvasSize size = canvas();
    const auto fitted = [&](const model::Layer& layer) {
        return FrameChange::of(fitFrame(aspect ? *aspect : nativeAspectRatio(layer.source), size));
    };
    // In the per-layer step each target becomes its own named edit through sizeLayer, and rotation
    // is kept. The combined path below also sets rotation to 0.
    if (step == SizingStep::perLayer) {
        for (const QUuid& id : arrangementTargets(layerID))
            sizeLayer(id, u"Fit Layer to Canvas"_s, fitted);
        return;
    }
    transformTargets(u"Fit to Canvas"_s, arrangementTargets(layerID), [&](const model::Layer& layer) {
        FrameChange change = fitted(layer);
        change.rotation = 0.0;
        return change;
    });
}

void StageCompositorViewModel::stretchToCanvas(SizingStep step, const std::optional<QUuid>& layerID)
{
    platform::requireMainThread("stretchToCanvas");
    if (step == SizingStep::perLayer) {
        // Each target is moved directly with transformLayer, and its rotation is kept.
        for (const QUuid& id : arrangementTargets(layerID)) {
            const model::Layer* layer = findLayer(id);
            if (layer && !layer->isLocked)
                transformLayer(id, FrameChange::of(stretchFrame()));
        }
        return;
    }
    // stretchFrame takes no layer or canvas argument here, so every target gets the same frame.
    transformTargets(u"Fill Canvas"_s, arrangementTargets(layerID), [](const model::Layer&) {
        FrameChange change = FrameChange::of(stretchFrame());
        change.rotation = 0.0;
        return change;
    });
}

void StageCompositorViewModel::centerOnCanvas(SizingStep step, const std::optional<QUuid>& layerID)
{
    platform::requireMainThread("centerOnCanvas");
    // The centre is derived from the layer's own width and height, so only the position moves and
    // the size is unchanged.
    const auto centred = [](const model::Layer& layer) {
        const CanvasPoint centre = centeredPosition(layer.width, layer.height);
        return FrameChange::position(centre.x, centre.y);
    };
    if (step == SizingStep::perLayer) {
        for (const QUuid& id : arrangementTargets(layerID)) {
            const model::Layer* layer = findLayer(id);
            if (layer && !layer->isLocked)
                transformLayer(id, centred(*layer));
        }
        return;
    }
    // Unlike fit and stretch, centring keeps the layer's rotation.
    transformTargets(u"Center Layer"_s, arrangementTargets(layerID), centred);
}

void StageCompositorViewModel::applyAspectRatio(StandardAspectRatio ratio, const std::optional<QUuid>& layerID)
{
    platform::requireMainThread("applyAspectRatio");
    const CanvasSize size = canvas();
    transformTargets(u"Apply Aspect Ratio"_s, arrangementTargets(layerID), [&](const model::Layer& layer) {
        // The layer's current frame is reshaped toward the ratio's value within the canvas size.
        // The canvas size is read once, before any layer moves.
        return FrameChange::of(aspectRatioFrame(arrangedFrameOf(layer), aspectValue(ratio), size));
    });
}

void StageCompositorViewModel::applyPIPPreset(PIPPosition position, const std::vector<QUuid>& layerIDs)
{
    platform::requireMainThread("applyPIPPreset");
    // The frame is computed once from the position and the canvas and shared by every target, so
    // several layers land on the same rectangle. Targets come only from layerIDs; the selection is
    // not consulted.
    FrameChange change = FrameChange::of(pipFrame(position, canvas()));
    change.rotation = 0.0;
    transformTargets(u"Apply PIP Preset"_s, layerIDs, [&](const model::Layer&) { return change; });
}

}  // namespace tv::compositor
