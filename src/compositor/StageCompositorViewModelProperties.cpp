// Properties and transforms: the generic layer edit, one property at the
// playhead, the frame transform and its canvas front ends, the keyframe
// write, effects and the warp mesh. An animated property is never changed
// by overwriting its static value alone: it gets a keyframe at the
// playhead (LayerPropertyRules).

#include "compositor/ChromaKeyFilter.h"
#include "compositor/StageCompositorViewModel.h"
#include "platform/MainThread.h"

#include <QThreadPool>

#include <cmath>

namespace tv::compositor {

using namespace Qt::Literals::StringLiterals;

namespace {

// Upper-case ID without braces; it forms the key strings handed to performEdit below.
QString propertyIdText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

}  // namespace

bool StageCompositorViewModel::isAnimationLaneOpen(const QUuid& layerID) const
{
    return isCurveUnfolded(layerID, UnfoldedCurveType::animation);
}

// Layer commands funnel here: mutateLayer runs inside a performEdit titled Edit Layer and keyed by
// the layer ID, so commands that call editLayer inside their own performEdit nest one edit within
// another.
void StageCompositorViewModel::editLayer(const QUuid& layerID, const std::function<void(model::Layer&)>& mutation)
{
    platform::requireMainThread("editLayer");
    performEdit(u"Edit Layer"_s, u"layer:"_s + propertyIdText(layerID), [&] { mutateLayer(layerID, mutation); });
}

void StageCompositorViewModel::adjustProperty(const QUuid& layerID, model::KeyframeProperty property,
                                              std::optional<double> time, double value)
{
    platform::requireMainThread("adjustProperty");
    // A missing or locked layer takes no change.
    const model::Layer* layer = findLayer(layerID);
    // A value or time that is no number is no value: nothing to record.
    if (!layer || layer->isLocked || !std::isfinite(value) || (time && !std::isfinite(*time)))
        return;
    // Without an explicit time the write lands at the playhead.
    const double at = time.value_or(scrubTime_);
    // Filled inside the edit; keyframeID is set only when adjustPropertyValue reports one.
    KeyframedWrite written;
    performEdit(u"Adjust Property"_s, u"property:"_s + propertyIdText(layerID) + u':' + model::toString(property), [&] {
        editLayer(layerID, [&](model::Layer& target) { written = adjustPropertyValue(target, property, at, value); });
    });
    // Without a keyframe ID the selection stays as it was.
    if (written.keyframeID)
        setSelectedKeyframeID(written.keyframeID);
}

void StageCompositorViewModel::transformLayer(const QUuid& layerID, const FrameChange& change)
{
    platform::requireMainThread("transformLayer");
    const model::Layer* layer = findLayer(layerID);
    if (!layer || layer->isLocked)
        return;
    // Read before the edit and passed in with the playhead, so transformLayerFrame decides how the
    // frame change is written.
    const bool laneOpen = isAnimationLaneOpen(layerID);
    KeyframedWrite written;
    performEdit(u"Transform Layer"_s, u"transform:"_s + propertyIdText(layerID), [&] {
        editLayer(layerID,
                  [&](model::Layer& target) { written = transformLayerFrame(target, change, laneOpen, scrubTime_); });
    });
    if (written.keyframeID)
        setSelectedKeyframeID(written.keyframeID);
}

void StageCompositorViewModel::setLayerFrame(const QUuid& layerID, double dx, double dy, double originX,
                                             double originY)
{
    platform::requireMainThread("setLayerFrame");
    // The absolute position is the drag origin plus the offset: origin (100, 40) with dx 15, dy -5
    // gives (115, 35).
    transformLayer(layerID, FrameChange::position(originX + dx, originY + dy));
}

void StageCompositorViewModel::resetLayerRotation(const QUuid& layerID)
{
    platform::requireMainThread("resetLayerRotation");
    // Sends a change with rotation 0 through transformLayer, so the lock check and keyframed write
    // apply as for any transform.
    FrameChange change;
    change.rotation = 0.0;
    transformLayer(layerID, change);
}

std::optional<QUuid> StageCompositorViewModel::upsertKeyframe(const QUuid& layerID, model::KeyframeProperty property,
                                                              std::optional<model::KeyframeEasing> easing,
                                                              double timeOffset, double value)
{
    platform::requireMainThread("upsertKeyframe");
    // Stays empty unless the mutation runs and compositor::upsertKeyframe returns an ID; this
    // method opens no edit beyond editLayer, and setKeyframe wraps it in one.
    std::optional<QUuid> keyframeID;
    editLayer(layerID, [&](model::Layer& layer) {
        keyframeID = compositor::upsertKeyframe(layer, property, easing, timeOffset, value);
    });
    return keyframeID;
}

void StageCompositorViewModel::setKeyframe(const QUuid& layerID, model::KeyframeProperty property, double timeOffset,
                                           double value, std::optional<model::KeyframeEasing> easing)
{
    platform::requireMainThread("setKeyframe");
    std::optional<QUuid> keyframeID;
    performEdit(u"Edit Keyframe"_s, std::nullopt,
                [&] { keyframeID = upsertKeyframe(layerID, property, easing, timeOffset, value); });
    // A write that was refused (no layer, no number) leaves the selection.
    if (keyframeID)
        setSelectedKeyframeID(keyframeID);
}

void StageCompositorViewModel::editLayerFX(const QUuid& layerID, const std::function<void(model::LayerFX&)>& mutation)
{
    platform::requireMainThread("editLayerFX");
    // The effects are copied inside the mutation, after it ran, only when chroma key ends up
    // enabled; the prewarm starts once the edit is done.
    std::optional<model::LayerFX> keyed;
    editLayer(layerID, [&](model::Layer& layer) {
        mutation(layer.fx);
        if (layer.fx.isChromaKeyEnabled)
            keyed = layer.fx;
    });
    if (keyed)
        prewarmChromaKey(*keyed);
}

// fx is captured by value, so the worker keeps its own copy after this call returns; the prewarm's
// result is discarded.
void StageCompositorViewModel::prewarmChromaKey(const model::LayerFX& fx)
{
    // The first keyed frame would otherwise build the cube on the render path.
    workers().start([fx] { (void)ChromaKeyFilter::shared().prewarm(fx); });
}

void StageCompositorViewModel::resetLayerFX(const QUuid& layerID)
{
    platform::requireMainThread("resetLayerFX");
    // Restores default-constructed effects.
    editLayer(layerID, [](model::Layer& layer) { layer.fx = model::LayerFX{}; });
}

void StageCompositorViewModel::editWarpMesh(const QUuid& layerID,
                                            const std::function<void(model::ProjectionWarpMesh&)>& mutation)
{
    platform::requireMainThread("editWarpMesh");
    editLayer(layerID, [&](model::Layer& layer) {
        // A layer without a mesh gets a default one, so the mutation always receives a mesh.
        if (!layer.warpMesh)
            layer.warpMesh = model::ProjectionWarpMesh{};
        mutation(*layer.warpMesh);
    });
}

void StageCompositorViewModel::resetWarpMesh(const QUuid& layerID)
{
    platform::requireMainThread("resetWarpMesh");
    editLayer(layerID, [](model::Layer& layer) {
        // Only the control points go back to the default grid for the current columns and rows; a
        // missing mesh or one without usable counts is left as it is.
        if (layer.warpMesh && layer.warpMesh->hasUsableCounts())
            layer.warpMesh->controlPoints =
                model::ProjectionWarpMesh::defaultControlPoints(layer.warpMesh->columns, layer.warpMesh->rows);
    });
}

}  // namespace tv::compositor
