#pragma once
// The keyframe and audio-matrix edits of the stage compositor on one layer,
// in place: toggling a keyframe at the playhead, removals, easings and
// smoothed bezier tangents of one keyframe or of a motion-path waypoint
// (the position keyframe pair at one time offset), the playhead targets of
// keyframe navigation, and the checked crosspoint toggle. The editing model
// runs them inside its named, undoable edits. Pure functions; any thread.

#include "model/KeyframeEasing.h"
#include "model/KeyframeProperty.h"

#include <QUuid>

#include <optional>

namespace tv::model {
struct Layer;
}

namespace tv::compositor {

// The first keyframe of a property toggled more than this far into its
// layer comes with one at the layer's start holding the static value.
inline constexpr double kFirstKeyframeThreshold = 0.1;  // seconds

struct KeyframeToggle {
    std::optional<QUuid> removedID;  // the keyframe the toggle removed...
    std::optional<QUuid> addedID;    // ...or the one it added at the playhead
};
// Removes the keyframe of `property` at the playhead (within 0.05 s), or
// freezes the value seen at the playhead in a new keyframe. Nothing for a
// playhead that is not finite.
KeyframeToggle toggleKeyframeAt(model::Layer& layer, model::KeyframeProperty property, double playhead);

// The timeline time of the last keyframe more than 0.05 s before the
// playhead's offset, else the layer's start. Without a property every
// keyframe counts.
[[nodiscard]] double previousKeyframeTime(const model::Layer& layer,
                                          const std::optional<model::KeyframeProperty>& property, double playhead);
// The first keyframe more than 0.05 s after the playhead's offset, else the layer's end.
[[nodiscard]] double nextKeyframeTime(const model::Layer& layer, const std::optional<model::KeyframeProperty>& property,
                                      double playhead);

// Each is true when it changed the layer.
bool removeKeyframeByID(model::Layer& layer, const QUuid& keyframeID);
bool removeKeyframesOf(model::Layer& layer, model::KeyframeProperty property);
// A keyframe switched to bezier from another easing gets smoothed tangents.
bool setEasingForKeyframe(model::Layer& layer, const QUuid& keyframeID, model::KeyframeEasing easing);
// The keyframe's tangents from its neighbours of the same property.
bool smoothKeyframeTangents(model::Layer& layer, const QUuid& keyframeID);
// The waypoint at `timeOffset`: the first positionX and the first positionY
// keyframe within 0.05 s of it.
bool setPositionKeyframeEasing(model::Layer& layer, model::KeyframeEasing easing, double timeOffset);
bool smoothPositionKeyframes(model::Layer& layer, double timeOffset);
// Every positionX and positionY keyframe within 0.05 s of `timeOffset`.
bool removePositionKeyframes(model::Layer& layer, double timeOffset);

// Toggles one crosspoint of the layer's channel matrix; channels are
// 1-based and a channel outside 1...64 changes nothing.
bool toggleLayerAudioCrosspoint(model::Layer& layer, qint64 input, qint64 output);

}  // namespace tv::compositor
