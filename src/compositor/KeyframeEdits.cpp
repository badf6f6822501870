/*
 * Edits one layer's keyframe list in place. Keyframe times are offsets from layer.timelineIn: the
 * playhead functions take timeline times and subtract timelineIn, while the waypoint edits take
 * offsets directly. Keyframes are found by id, or by property and offset within
 * kKeyframeTolerance. Smoothing reads a property's neighbours from the copied curve that
 * keyframesForProperty returns, then writes the tangents into the keyframe stored in
 * layer.keyframes. Pointers from the lookups point into that vector, so an erase or insert leaves
 * them dangling.
 */
#include "compositor/KeyframeEdits.h"

#include "compositor/LayerPropertyRules.h"
#include "model/AudioChannelMatrix.h"
#include "model/Keyframe.h"
#include "model/Layer.h"

#include <algorithm>
#include <cmath>

namespace tv::compositor {

namespace {

using model::Keyframe;
using model::KeyframeEasing;
using model::KeyframeProperty;

// The tolerance is inclusive: with the header's 0.05 s, offsets 1.00 and 1.04 match while 1.00 and
// 1.10 do not, and a keyframe of another property never matches.
bool lies(const Keyframe& keyframe, KeyframeProperty property, double timeOffset)
{
    return keyframe.property == property && std::abs(keyframe.timeOffset - timeOffset) <= kKeyframeTolerance;
}

Keyframe* keyframeWithID(model::Layer& layer, const QUuid& id)
{
    const auto found = std::find_if(layer.keyframes.begin(), layer.keyframes.end(),
                                    [&](const Keyframe& keyframe) { return keyframe.id == id; });
    return found == layer.keyframes.end() ? nullptr : &*found;
}

// Storage order decides: when several keyframes lie within tolerance, the one earliest in
// layer.keyframes is returned, not the nearest one.
Keyframe* firstKeyframeAt(model::Layer& layer, KeyframeProperty property, double timeOffset)
{
    const auto found = std::find_if(layer.keyframes.begin(), layer.keyframes.end(),
                                    [&](const Keyframe& keyframe) { return lies(keyframe, property, timeOffset); });
    return found == layer.keyframes.end() ? nullptr : &*found;
}

// Without a property every keyframe is merged and sorted by offset; the stable sort keeps
// keyframes with equal offsets in their stored order.
std::vector<Keyframe> navigationKeyframes(const model::Layer& layer, const std::optional<KeyframeProperty>& property)
{
    if (property)
        return layer.keyframesForProperty(*property);
    std::vector<Keyframe> all = layer.keyframes;
    std::stable_sort(all.begin(), all.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.timeOffset < b.timeOffset; });
    return all;
}

// The neighbours are the keyframes beside this id in the copied curve. The result is false when
// the id is not in that curve, and also when the new tangents equal the old ones, so it reports
// only a real change.
bool smoothTangentsOf(model::Layer& layer, Keyframe& keyframe)
{
    const std::vector<Keyframe> curve = layer.keyframesForProperty(keyframe.property);
    const auto at = std::find_if(curve.begin(), curve.end(), [&](const Keyframe& k) { return k.id == keyframe.id; });
    if (at == curve.end())
        return false;
    const std::optional<Keyframe> previous = at == curve.begin() ? std::nullopt : std::optional(*(at - 1));
    const std::optional<Keyframe> next = at + 1 == curve.end() ? std::nullopt : std::optional(*(at + 1));
    const Keyframe::Tangents tangents = Keyframe::smoothedTangents(previous, keyframe, next);
    const bool changed = keyframe.outTangent != tangents.outTangent || keyframe.inTangent != tangents.inTangent;
    keyframe.outTangent = tangents.outTangent;
    keyframe.inTangent = tangents.inTangent;
    return changed;
}

bool setEasingOf(model::Layer& layer, Keyframe& keyframe, KeyframeEasing easing)
{
    // Only a switch into bezier smooths. A keyframe that is already bezier keeps its tangents, and
    // the returned flag covers the easing alone, so linear to bezier gives true while bezier to
    // bezier gives false and touches nothing.
    const bool becomesBezier = easing == KeyframeEasing::bezier && keyframe.easing != KeyframeEasing::bezier;
    const bool changed = keyframe.easing != easing;
    keyframe.easing = easing;
    if (becomesBezier)
        smoothTangentsOf(layer, keyframe);
    return changed;
}

}  // namespace

KeyframeToggle toggleKeyframeAt(model::Layer& layer, KeyframeProperty property, double playhead)
{
    KeyframeToggle toggle;
    if (!std::isfinite(playhead))
        return toggle;
    const double playheadOffset = playhead - layer.timelineIn;
    if (const Keyframe* existing = firstKeyframeAt(layer, property, playheadOffset)) {
        toggle.removedID = existing->id;
        removeKeyframeByID(layer, existing->id);
        return toggle;
    }
    // The value is read before the anchor keyframe below is inserted, so the new keyframe freezes
    // what was seen rather than a value the anchor could change.
    const double seen = layer.animatedValue(property, playhead);
    // A property with no keyframes that is toggled, say, 3 s into its layer first gets a keyframe
    // at offset 0 holding its static value, so its curve starts from that value at the layer's
    // start.
    if (!layer.hasKeyframes(property) && playheadOffset > kFirstKeyframeThreshold)
        upsertKeyframe(layer, property, std::nullopt, 0.0, staticPropertyValue(layer, property));
    // keyframeTimeOffset may give no offset. Nothing is then added at the playhead and addedID
    // stays empty, though an anchor may already have been inserted.
    if (const std::optional<double> offset = keyframeTimeOffset(layer, playhead))
        toggle.addedID = upsertKeyframe(layer, property, std::nullopt, *offset, seen);
    return toggle;
}

double previousKeyframeTime(const model::Layer& layer, const std::optional<KeyframeProperty>& property,
                            double playhead)
{
    const double playheadOffset = playhead - layer.timelineIn;
    const std::vector<Keyframe> curve = navigationKeyframes(layer, property);
    // Scanning from the end finds the latest qualifying keyframe. With timelineIn 10, offsets 1
    // and 2.98 and a playhead at 13, the playhead offset is 3; 2.98 lies within tolerance and is
    // skipped, so the result is 11.
    for (auto it = curve.rbegin(); it != curve.rend(); ++it) {
        if (it->timeOffset < playheadOffset - kKeyframeTolerance)
            return layer.timelineIn + it->timeOffset;
    }
    return layer.timelineIn;
}

double nextKeyframeTime(const model::Layer& layer, const std::optional<KeyframeProperty>& property, double playhead)
{
    const double playheadOffset = playhead - layer.timelineIn;
    // The forward scan returns the earliest keyframe strictly beyond the tolerance, or the layer's
    // timelineOut when there is none.
    for (const Keyframe& keyframe : navigationKeyframes(layer, property)) {
        if (keyframe.timeOffset > playheadOffset + kKeyframeTolerance)
            return layer.timelineIn + keyframe.timeOffset;
    }
    return layer.timelineOut;
}

bool removeKeyframeByID(model::Layer& layer, const QUuid& keyframeID)
{
    // erase_if returns how many keyframes it erased, so removing an unknown id reports false.
    return std::erase_if(layer.keyframes, [&](const Keyframe& keyframe) { return keyframe.id == keyframeID; }) > 0;
}

bool removeKeyframesOf(model::Layer& layer, KeyframeProperty property)
{
    return std::erase_if(layer.keyframes, [&](const Keyframe& keyframe) { return keyframe.property == property; }) > 0;
}

bool setEasingForKeyframe(model::Layer& layer, const QUuid& keyframeID, KeyframeEasing easing)
{
    Keyframe* keyframe = keyframeWithID(layer, keyframeID);
    // An unknown id gives false before any edit is made.
    return keyframe != nullptr && setEasingOf(layer, *keyframe, easing);
}

bool smoothKeyframeTangents(model::Layer& layer, const QUuid& keyframeID)
{
    Keyframe* keyframe = keyframeWithID(layer, keyframeID);
    return keyframe != nullptr && smoothTangentsOf(layer, *keyframe);
}

bool setPositionKeyframeEasing(model::Layer& layer, KeyframeEasing easing, double timeOffset)
{
    bool changed = false;
    for (const KeyframeProperty axis : {KeyframeProperty::positionX, KeyframeProperty::positionY}) {
        // setEasingOf comes first in the `||` so that it still runs on positionY after positionX
        // has already reported a change.
        if (Keyframe* keyframe = firstKeyframeAt(layer, axis, timeOffset))
            changed = setEasingOf(layer, *keyframe, easing) || changed;
    }
    return changed;
}

bool smoothPositionKeyframes(model::Layer& layer, double timeOffset)
{
    bool changed = false;
    for (const KeyframeProperty axis : {KeyframeProperty::positionX, KeyframeProperty::positionY}) {
        if (Keyframe* keyframe = firstKeyframeAt(layer, axis, timeOffset))
            changed = smoothTangentsOf(layer, *keyframe) || changed;
    }
    return changed;
}

bool removePositionKeyframes(model::Layer& layer, double timeOffset)
{
    // Unlike the easing and smoothing edits, which touch only the first match on each axis, this
    // removes every match.
    return std::erase_if(layer.keyframes, [&](const Keyframe& keyframe) {
               return lies(keyframe, KeyframeProperty::positionX, timeOffset) ||
                      lies(keyframe, KeyframeProperty::positionY, timeOffset);
           }) > 0;
}

bool toggleLayerAudioCrosspoint(model::Layer& layer, qint64 input, qint64 output)
{
    // kMaxChannelCount bounds both channels, and zero and negative channels are rejected before
    // the matrix is touched.
    const auto valid = [](qint64 channel) { return channel >= 1 && channel <= model::AudioChannelMatrix::kMaxChannelCount; };
    if (!valid(input) || !valid(output))
        return false;
    layer.audioMatrix.toggleCrosspoint(input, output);
    return true;
}

}  // namespace tv::compositor
