#pragma once
// The rules by which the stage compositor writes a layer's properties: the
// clamped static write of each keyframeable property, the keyframe write
// at a time offset (update within 0.05 s, else insert), and the property
// and frame changes that write keyframes at the playhead where a property
// is animated. They change one layer in place; the editing model runs them
// inside its named, undoable edits and checks locks first. A value that is
// not finite is no value: its write is skipped, so a document never holds
// a number that its encoder refuses. Pure functions; any thread.

#include "compositor/LayerGeometry.h"
#include "model/KeyframeEasing.h"
#include "model/KeyframeProperty.h"

#include <QUuid>

#include <optional>

namespace tv::model {
struct Layer;
}

namespace tv::compositor {

// A keyframe counts as lying at a time offset within this many seconds.
inline constexpr double kKeyframeTolerance = 0.05;
// While the playhead stands at most this far into a layer (or before it),
// an animated edit writes the static value besides the keyframe.
inline constexpr double kStaticWriteWindow = 0.05;  // seconds
inline constexpr double kNewKeyframeTangentReach = 0.33;

// Whether a static size may overflow the canvas (a fill) or not.
enum class SizeLimit { canvas, fill };

// The value as stored in the property's static field: opacity and volume
// 0...1, position -1...2 (-1.5...2 for a fill, which centres its overflow),
// size 0.02...1 (0.02...4 for a fill), rotation the
// remainder of a division by 360 with the value's sign. None when the value
// is not finite.
[[nodiscard]] std::optional<double> clampedPropertyValue(model::KeyframeProperty property, double value,
                                                         SizeLimit sizeLimit = SizeLimit::canvas);
// The property's static field.
[[nodiscard]] double staticPropertyValue(const model::Layer& layer, model::KeyframeProperty property);
// Writes the static field with its clamp; false, writing nothing, for a
// value that is not finite.
bool setPropertyValue(model::Layer& layer, model::KeyframeProperty property, double value,
                      SizeLimit sizeLimit = SizeLimit::canvas);

// The keyframe offset of an edit at timeline time `time`: the offset into
// the layer held inside its span. None for a time that is not finite.
[[nodiscard]] std::optional<double> keyframeTimeOffset(const model::Layer& layer, double time);

// Updates the first keyframe of `property` within kKeyframeTolerance of
// `timeOffset` (its value, and its easing when one is given; its time
// stays) or appends a new one (offset at least 0, easing the given one or
// easeInOut, tangents 0.33 / 0), then sorts the keyframes by time offset
// (stable). The keyframe's id; none, writing nothing, when the offset or
// the value is not finite.
std::optional<QUuid> upsertKeyframe(model::Layer& layer, model::KeyframeProperty property,
                                    std::optional<model::KeyframeEasing> easing, double timeOffset, double value);

// What a property or frame change did: whether it went to keyframes, and
// the last keyframe written (the model selects it).
struct KeyframedWrite {
    bool wroteKeyframe = false;
    std::optional<QUuid> keyframeID;
};

// One property set at timeline time `time` (the playhead unless the caller
// names one): the static value when the property has no keyframe, else a
// keyframe at the time's offset, and the static value too while the time
// is at most 0.05 s into the layer. Nothing for a time or value that is
// not finite.
KeyframedWrite adjustPropertyValue(model::Layer& layer, model::KeyframeProperty property, double time, double value);

// A change of any part of a layer's frame; a missing or non-finite part
// stays as it is.
struct FrameChange {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> rotation;  // degrees
    SizeLimit sizeLimit = SizeLimit::canvas;

    [[nodiscard]] static FrameChange of(const LayerFrame& frame, SizeLimit sizeLimit = SizeLimit::canvas);
    [[nodiscard]] static FrameChange position(double x, double y);
};

// The layer transform at the playhead `playhead`, written in the order
// position, size, rotation. An animated position (keyframes of either
// axis, or `animationLaneOpen`) or size (keyframes of either axis) gets a
// keyframe pair at the playhead's offset, the missing axis holding its
// animated value, and the static values too while the playhead is at most
// 0.05 s into the layer; otherwise the given static values are written.
KeyframedWrite transformLayerFrame(model::Layer& layer, const FrameChange& change, bool animationLaneOpen,
                                   double playhead);

}  // namespace tv::compositor
