#pragma once
// One animation point of a compositor layer: at `timeOffset` seconds from the
// layer's in-point, `property` has `value`; the segment from here to the next
// keyframe of the same property follows `easing`. Bezier segments are shaped
// by the first keyframe's leaving handle and the second one's entering
// handle. Plain value; any thread.

#include "model/KeyframeEasing.h"
#include "model/KeyframeProperty.h"
#include "model/Result.h"

#include <QJsonValue>
#include <QUuid>

#include <optional>

namespace tv::model {

// A bezier handle.
struct KeyframeTangent {
    // Horizontal reach as a fraction of the segment's duration, used within 0...1.
    double dt = 0.33;
    // Vertical offset from the keyframe's value, in the property's unit: the
    // leaving handle sits at value + dv, the entering handle at value - dv.
    double dv = 0.0;

    static const KeyframeTangent defaultTangent;

    friend bool operator==(const KeyframeTangent&, const KeyframeTangent&) = default;

    // Both "dt" and "dv" are required.
    [[nodiscard]] static Result<KeyframeTangent> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

inline constexpr KeyframeTangent KeyframeTangent::defaultTangent{0.33, 0.0};

struct Keyframe {
    QUuid id;
    KeyframeProperty property = KeyframeProperty::opacity;
    double timeOffset = 0.0;  // seconds from the layer's in-point
    double value = 0.0;       // in the property's own unit
    KeyframeEasing easing = KeyframeEasing::linear;
    KeyframeTangent outTangent;  // leaving handle, when this keyframe starts a bezier segment
    KeyframeTangent inTangent;   // entering handle, when this keyframe ends a bezier segment

    Keyframe() = default;
    // A time offset below 0, or NaN, becomes 0. Decoding keeps what the
    // document holds instead.
    Keyframe(QUuid id, KeyframeProperty property, double timeOffset, double value,
             KeyframeEasing easing = KeyframeEasing::linear,
             KeyframeTangent outTangent = KeyframeTangent::defaultTangent,
             KeyframeTangent inTangent = KeyframeTangent::defaultTangent);

    friend bool operator==(const Keyframe&, const Keyframe&) = default;

    // The value of the bezier segment from `start` to `end` (two keyframes of
    // one property) at `time`, which is layer-local like timeOffset.
    [[nodiscard]] static double bezierSegmentValue(const Keyframe& start, const Keyframe& end, double time);

    struct Tangents {
        KeyframeTangent outTangent;
        KeyframeTangent inTangent;
    };
    // Automatic tangents for `current` from its neighbours in time order
    // (keyframes of the same property). A missing neighbour leaves the
    // tangent on its side unchanged.
    [[nodiscard]] static Tangents smoothedTangents(const std::optional<Keyframe>& previous, const Keyframe& current,
                                                   const std::optional<Keyframe>& next);

    // "id", "property", "timeOffset", "value" and "easing" are required; a
    // missing tangent is the default tangent.
    [[nodiscard]] static Result<Keyframe> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

}  // namespace tv::model
