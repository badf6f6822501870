/*
 * Writes a layer's transform and volume, either as static fields or as keyframes. Each static
 * value passes through clampedPropertyValue, which rejects non-finite input and clamps by
 * property, with wider bounds for a fill. A property that already has keyframes (or a position
 * while its curve lane is open) gets a keyframe upserted at the playhead's offset into the layer.
 * The static field is also written while the playhead sits within kStaticWriteWindow of the
 * layer's start. transformLayerFrame first copies the layer, so that an axis missing from a change
 * is keyframed at its value from before the change.
 */
#include "compositor/LayerPropertyRules.h"

#include "model/Keyframe.h"
#include "model/Layer.h"

#include <algorithm>
#include <cmath>

namespace tv::compositor {

namespace {

using model::KeyframeProperty;

constexpr double kFullTurn = 360.0;  // degrees

// Raises a value at or below `low` to `low`, then lowers one above `high`.
double clampedBetween(double value, double low, double high)
{
    // A NaN fails both comparisons and passes through unchanged; callers reject non-finite values
    // first.
    if (value <= low)
        value = low;
    if (value > high)
        value = high;
    return value;
}

std::optional<double> finiteOrNone(std::optional<double> value)
{
    if (value && !std::isfinite(*value))
        return std::nullopt;
    return value;
}

// The layer's double for the property; const for a const layer.
template <typename AnyLayer>
auto& staticField(AnyLayer& layer, KeyframeProperty property)
{
    // scaleX and scaleY map to the frame's width and height, which are canvas fractions rather
    // than multipliers.
    switch (property) {
    case KeyframeProperty::opacity: return layer.opacity;
    case KeyframeProperty::positionX: return layer.x;
    case KeyframeProperty::positionY: return layer.y;
    case KeyframeProperty::scaleX: return layer.width;
    case KeyframeProperty::scaleY: return layer.height;
    case KeyframeProperty::rotation: return layer.rotation;
    case KeyframeProperty::volume: return layer.volume;
    }
    // Reached only for a value outside the enum, and falls back to opacity.
    return layer.opacity;
}

// One axis pair of the transform: position (x, y) or size (width, height).
struct AxisPair {
    KeyframeProperty first;
    KeyframeProperty second;
    std::optional<double> firstValue;
    std::optional<double> secondValue;
    bool animated = false;
};

void writeAxisPair(model::Layer& layer, const model::Layer& before, const AxisPair& pair, SizeLimit sizeLimit,
                   double playhead, KeyframedWrite& outcome)
{
    // With neither coordinate given, nothing is written and the outcome is left as it was.
    if (!pair.firstValue && !pair.secondValue)
        return;
    // Not animated: each given coordinate is clamped and set on its own, and a rejected value is
    // skipped without a trace.
    if (!pair.animated) {
        if (pair.firstValue)
            setPropertyValue(layer, pair.first, *pair.firstValue, sizeLimit);
        if (pair.secondValue)
            setPropertyValue(layer, pair.second, *pair.secondValue, sizeLimit);
        return;
    }
    const std::optional<double> offset = keyframeTimeOffset(layer, playhead);
    // The offset fails only for a non-finite playhead, and then nothing at all is written.
    if (!offset)
        return;
    // A missing coordinate is keyframed at its animated value from before the change, so both
    // lanes get a keyframe at the same offset. A change of x alone keys y at the old animated y.
    const double first = pair.firstValue.value_or(before.animatedValue(pair.first, playhead));
    const double second = pair.secondValue.value_or(before.animatedValue(pair.second, playhead));
    outcome.wroteKeyframe = true;
    // Keyframes take the values unclamped; only the static writes below clamp.
    outcome.keyframeID = upsertKeyframe(layer, pair.first, std::nullopt, *offset, first);
    // keyframeID ends up as the second axis's id when that keyframe was written, otherwise as the
    // first axis's id.
    if (auto id = upsertKeyframe(layer, pair.second, std::nullopt, *offset, second))
        outcome.keyframeID = id;
    // Measured from the timelineIn held before the change; a playhead before the start also
    // qualifies.
    if (playhead - before.timelineIn <= kStaticWriteWindow) {
        setPropertyValue(layer, pair.first, first, sizeLimit);
        setPropertyValue(layer, pair.second, second, sizeLimit);
    }
}

}  // namespace

std::optional<double> clampedPropertyValue(KeyframeProperty property, double value, SizeLimit sizeLimit)
{
    if (!std::isfinite(value))
        return std::nullopt;
    switch (property) {
    case KeyframeProperty::opacity:
    case KeyframeProperty::volume: return clampedBetween(value, 0.0, 1.0);
    case KeyframeProperty::positionX:
    case KeyframeProperty::positionY:
        // A fill lets x and y go down to (1 - 4) / 2 = -1.5 instead of -1.0; the upper bound stays
        // 2.0 either way.
        return clampedBetween(value, sizeLimit == SizeLimit::fill ? kMinFillPosition : kMinLayerPosition,
                              kMaxLayerPosition);
    case KeyframeProperty::scaleX:
    case KeyframeProperty::scaleY:
        return clampedBetween(value, kMinLayerSize, sizeLimit == SizeLimit::fill ? kMaxFillSize : kMaxLayerSize);
    // The sign is kept: 370 gives 10, -370 gives -10 and 720 gives 0.
    case KeyframeProperty::rotation: return std::fmod(value, kFullTurn);
    }
    // Reached only for a value outside the enum.
    return std::nullopt;
}

double staticPropertyValue(const model::Layer& layer, KeyframeProperty property)
{
    return staticField(layer, property);
}

bool setPropertyValue(model::Layer& layer, KeyframeProperty property, double value, SizeLimit sizeLimit)
{
    const std::optional<double> clamped = clampedPropertyValue(property, value, sizeLimit);
    if (!clamped)
        return false;
    staticField(layer, property) = *clamped;
    return true;
}

std::optional<double> keyframeTimeOffset(const model::Layer& layer, double time)
{
    if (!std::isfinite(time))
        return std::nullopt;
    // Clamped to [0, timelineOut - timelineIn]: with in 2 and out 6, time 9 gives 4 and time 1
    // gives 0. If out is before in, the result is 0.
    return std::max(0.0, std::min(time - layer.timelineIn, layer.timelineOut - layer.timelineIn));
}

std::optional<QUuid> upsertKeyframe(model::Layer& layer, KeyframeProperty property,
                                    std::optional<model::KeyframeEasing> easing, double timeOffset, double value)
{
    if (!std::isfinite(timeOffset) || !std::isfinite(value))
        return std::nullopt;
    std::optional<QUuid> written;
    for (model::Keyframe& keyframe : layer.keyframes) {
        // Only the first keyframe of the same property within kKeyframeTolerance is updated. It
        // keeps its id and tangents.
        if (keyframe.property == property && std::abs(keyframe.timeOffset - timeOffset) <= kKeyframeTolerance) {
            keyframe.value = value;
            // Without an easing, an updated keyframe keeps its old easing; a new one gets
            // easeInOut.
            if (easing)
                keyframe.easing = *easing;
            written = keyframe.id;
            break;
        }
    }
    if (!written) {
        const model::KeyframeTangent tangent{kNewKeyframeTangentReach, 0.0};
        layer.keyframes.emplace_back(QUuid::createUuid(), property, std::max(timeOffset, 0.0), value,
                                     easing.value_or(model::KeyframeEasing::easeInOut), tangent, tangent);
        written = layer.keyframes.back().id;
    }
    // The stable sort keeps the insertion order among equal offsets, across every property in the
    // one list.
    std::stable_sort(layer.keyframes.begin(), layer.keyframes.end(),
                     [](const model::Keyframe& a, const model::Keyframe& b) { return a.timeOffset < b.timeOffset; });
    return written;
}

KeyframedWrite adjustPropertyValue(model::Layer& layer, KeyframeProperty property, double time, double value)
{
    KeyframedWrite outcome;
    if (!std::isfinite(time) || !std::isfinite(value))
        return outcome;
    // Without keyframes, only the static field is written, with no size-limit argument, and the
    // outcome reports no keyframe.
    if (!layer.hasKeyframes(property)) {
        setPropertyValue(layer, property, value);
        return outcome;
    }
    // Not clamped: a time before the layer's start gives a negative offset, which falls inside the
    // window, so the static value is written as well.
    const double startOffset = time - layer.timelineIn;
    if (const std::optional<double> offset = keyframeTimeOffset(layer, time)) {
        outcome.wroteKeyframe = true;
        outcome.keyframeID = upsertKeyframe(layer, property, std::nullopt, *offset, value);
    }
    if (startOffset <= kStaticWriteWindow)
        setPropertyValue(layer, property, value);
    return outcome;
}

FrameChange FrameChange::of(const LayerFrame& frame, SizeLimit sizeLimit)
{
    FrameChange change;
    change.x = frame.x;
    change.y = frame.y;
    change.width = frame.width;
    change.height = frame.height;
    change.sizeLimit = sizeLimit;
    return change;
}

FrameChange FrameChange::position(double x, double y)
{
    FrameChange change;
    change.x = x;
    change.y = y;
    return change;
}

KeyframedWrite transformLayerFrame(model::Layer& layer, const FrameChange& change, bool animationLaneOpen,
                                   double playhead)
{
    KeyframedWrite outcome;
    const model::Layer before = layer;
    // Non-finite coordinates count as not given. The position is animated if either axis has
    // keyframes or the lane is open.
    const AxisPair position{KeyframeProperty::positionX, KeyframeProperty::positionY, finiteOrNone(change.x),
                            finiteOrNone(change.y),
                            before.hasKeyframes(KeyframeProperty::positionX) ||
                                before.hasKeyframes(KeyframeProperty::positionY) || animationLaneOpen};
    writeAxisPair(layer, before, position, change.sizeLimit, playhead, outcome);
    // An open curve lane makes a position animated, never a size.
    const AxisPair size{KeyframeProperty::scaleX, KeyframeProperty::scaleY, finiteOrNone(change.width),
                        finiteOrNone(change.height),
                        before.hasKeyframes(KeyframeProperty::scaleX) || before.hasKeyframes(KeyframeProperty::scaleY)};
    writeAxisPair(layer, before, size, change.sizeLimit, playhead, outcome);
    // Rotation takes no size limit and is keyframed only if it already has keyframes. Its keyframe
    // id, when one is written, replaces the position or size id.
    if (const std::optional<double> rotation = finiteOrNone(change.rotation)) {
        const KeyframedWrite turned = adjustPropertyValue(layer, KeyframeProperty::rotation, playhead, *rotation);
        if (turned.wroteKeyframe) {
            outcome.wroteKeyframe = true;
            outcome.keyframeID = turned.keyframeID;
        }
    }
    return outcome;
}

}  // namespace tv::compositor
