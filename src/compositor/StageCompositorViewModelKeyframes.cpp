// Keyframe and audio-matrix commands: toggles at the playhead, removals,
// keyframe navigation, easings and smoothed tangents of one keyframe or of
// a motion-path waypoint, matrix presets and crosspoints (KeyframeEdits).

#include "compositor/CompositionPreview.h"
#include "compositor/KeyframeEdits.h"
#include "compositor/StageCompositorViewModel.h"
#include "platform/MainThread.h"

#include <cmath>

namespace tv::compositor {

using namespace Qt::Literals::StringLiterals;

void StageCompositorViewModel::toggleKeyframe(const QUuid& layerID, model::KeyframeProperty property)
{
    platform::requireMainThread("toggleKeyframe");
    // An unknown layer returns before an edit is opened.
    if (!findLayer(layerID))
        return;
    KeyframeToggle toggle;
    performEdit(u"Toggle Keyframe"_s, std::nullopt, [&] {
        // The keyframe is toggled at the playhead. The result says whether a keyframe was added or
        // removed and gives its id.
        editLayer(layerID, [&](model::Layer& layer) { toggle = toggleKeyframeAt(layer, property, scrubTime_); });
    });
    // The keyframe selection follows the toggle. A removed selected keyframe is deselected, and an
    // added one becomes selected.
    if (toggle.removedID && selectedKeyframeID_ == toggle.removedID)
        setSelectedKeyframeID(std::nullopt);
    if (toggle.addedID)
        setSelectedKeyframeID(toggle.addedID);
    refreshRenderedFrameImages();
}

void StageCompositorViewModel::removeKeyframe(const QUuid& layerID, const QUuid& keyframeID)
{
    platform::requireMainThread("removeKeyframe");
    performEdit(u"Remove Keyframe"_s, std::nullopt, [&] {
        editLayer(layerID, [&](model::Layer& layer) { removeKeyframeByID(layer, keyframeID); });
    });
    // The selection is cleared by id even when the layer or keyframe was not found.
    if (selectedKeyframeID_ == keyframeID)
        setSelectedKeyframeID(std::nullopt);
}

void StageCompositorViewModel::removeKeyframes(const QUuid& layerID, model::KeyframeProperty property)
{
    platform::requireMainThread("removeKeyframes");
    // Every keyframe of the given property is cleared through editLayer, with no named edit of its
    // own.
    editLayer(layerID, [&](model::Layer& layer) { removeKeyframesOf(layer, property); });
}

void StageCompositorViewModel::goToPreviousKeyframe(const QUuid& layerID,
                                                    const std::optional<model::KeyframeProperty>& property)
{
    platform::requireMainThread("goToPreviousKeyframe");
    // The property filter is passed through unchanged. An unknown layer leaves the playhead where
    // it is.
    if (const model::Layer* layer = findLayer(layerID))
        setScrubTime(false, previousKeyframeTime(*layer, property, scrubTime_));
}

void StageCompositorViewModel::goToNextKeyframe(const QUuid& layerID,
                                                const std::optional<model::KeyframeProperty>& property)
{
    platform::requireMainThread("goToNextKeyframe");
    if (const model::Layer* layer = findLayer(layerID))
        setScrubTime(false, nextKeyframeTime(*layer, property, scrubTime_));
}

void StageCompositorViewModel::setEasingForKeyframe(const QUuid& layerID, const QUuid& keyframeID,
                                                    model::KeyframeEasing easing)
{
    platform::requireMainThread("setEasingForKeyframe");
    // The easing goes to the keyframe with this id on the layer. Missing ids are left to the
    // KeyframeEdits function.
    editLayer(layerID, [&](model::Layer& layer) { compositor::setEasingForKeyframe(layer, keyframeID, easing); });
}

void StageCompositorViewModel::smoothKeyframeTangents(const QUuid& layerID, const QUuid& keyframeID)
{
    platform::requireMainThread("smoothKeyframeTangents");
    editLayer(layerID, [&](model::Layer& layer) { compositor::smoothKeyframeTangents(layer, keyframeID); });
}

void StageCompositorViewModel::setKeyframeEasing(const QUuid& layerID, model::KeyframeEasing easing,
                                                 double timeOffset)
{
    platform::requireMainThread("setKeyframeEasing");
    const model::Layer* layer = findLayer(layerID);
    // Locked layers, unknown layers and non-finite offsets all return before an edit is opened.
    // The two commands below follow the same rule.
    if (!layer || layer->isLocked || !std::isfinite(timeOffset))
        return;
    performEdit(u"Set Keyframe Easing"_s, std::nullopt, [&] {
        // The position keyframes at timeOffset get the easing, which is how a motion-path waypoint
        // is eased.
        editLayer(layerID, [&](model::Layer& target) { setPositionKeyframeEasing(target, easing, timeOffset); });
    });
}

void StageCompositorViewModel::smoothPositionKeyframes(const QUuid& layerID, double timeOffset)
{
    platform::requireMainThread("smoothPositionKeyframes");
    const model::Layer* layer = findLayer(layerID);
    if (!layer || layer->isLocked || !std::isfinite(timeOffset))
        return;
    performEdit(u"Smooth Keyframe"_s, std::nullopt, [&] {
        editLayer(layerID, [&](model::Layer& target) { compositor::smoothPositionKeyframes(target, timeOffset); });
    });
}

void StageCompositorViewModel::removePositionKeyframes(const QUuid& layerID, double timeOffset)
{
    platform::requireMainThread("removePositionKeyframes");
    const model::Layer* layer = findLayer(layerID);
    if (!layer || layer->isLocked || !std::isfinite(timeOffset))
        return;
    performEdit(u"Remove Keyframe"_s, std::nullopt, [&] {
        editLayer(layerID, [&](model::Layer& target) { compositor::removePositionKeyframes(target, timeOffset); });
    });
}

void StageCompositorViewModel::applyAudioMatrixPreset(const QUuid& layerID, model::AudioMatrixPreset preset)
{
    platform::requireMainThread("applyAudioMatrixPreset");
    performEdit(u"Apply Audio Matrix Preset"_s, std::nullopt, [&] {
        editLayer(layerID, [&](model::Layer& layer) { layer.audioMatrix.applyPreset(preset); });
    });
    // The preview is resynced after every preset, whether or not anything changed.
    resyncPreviewAfterMatrixChange();
}

void StageCompositorViewModel::toggleAudioCrosspoint(const QUuid& layerID, qint64 input, qint64 output)
{
    platform::requireMainThread("toggleAudioCrosspoint");
    bool toggled = false;
    performEdit(u"Toggle Audio Crosspoint"_s, std::nullopt, [&] {
        editLayer(layerID, [&](model::Layer& layer) { toggled = toggleLayerAudioCrosspoint(layer, input, output); });
    });
    // The preview resyncs when a crosspoint flipped or when the layer no longer exists. A toggle
    // that changed nothing on an existing layer skips the seek.
    if (toggled || !findLayer(layerID))
        resyncPreviewAfterMatrixChange();
}

void StageCompositorViewModel::resyncPreviewAfterMatrixChange()
{
    // The changed routing is heard at once.
    if (options_.preview)
        options_.preview->previewSeek(timeline_, isScrubPlaying_, scrubTime_);
}

}  // namespace tv::compositor
