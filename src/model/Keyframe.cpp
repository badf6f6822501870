/*
 * Encodes keyframes and their bezier handles as JSON and evaluates the curve between two
 * keyframes. bezierSegmentValue treats a segment as a cubic bezier on a 0...1 time axis whose
 * inner control points come from the handles' dt (horizontal) and dv (vertical). It finds the
 * curve parameter whose x equals the elapsed fraction, by Newton's method and then bisection, and
 * returns y there. smoothedTangents derives handles from the slope across a keyframe's neighbours
 * and leaves each side that has no neighbour as it was.
 */
#include "model/Keyframe.h"

#include "model/JsonCoding.h"

#include <QLatin1StringView>

#include <algorithm>
#include <cmath>

namespace tv::model {

namespace {

constexpr QLatin1StringView kDtKey("dt");
constexpr QLatin1StringView kDvKey("dv");
constexpr QLatin1StringView kKeyframeIdKey("id");
constexpr QLatin1StringView kPropertyKey("property");
constexpr QLatin1StringView kTimeOffsetKey("timeOffset");
constexpr QLatin1StringView kValueKey("value");
constexpr QLatin1StringView kEasingKey("easing");
constexpr QLatin1StringView kOutTangentKey("outTangent");
constexpr QLatin1StringView kInTangentKey("inTangent");

// Segments shorter than this, in seconds, jump straight to their end value.
constexpr double kKeyframeMinimumSegmentDuration = 0.0001;
// Newton's search stops when x(s) is this close to the target fraction.
constexpr double kNewtonTolerance = 0.0001;
// A slope this flat makes Newton's step useless; bisection takes over.
constexpr double kFlatSlope = 0.000001;
constexpr int kNewtonSteps = 8;
constexpr int kBisectionSteps = 20;
// Handle reach used when a tangent has none of its own.
constexpr double kDefaultReach = 0.33;

double clampKeyframeUnit(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

Result<KeyframeTangent> KeyframeTangent::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    KeyframeTangent tangent;
    tangent.dt = reader.required<double>(kDtKey);
    tangent.dv = reader.required<double>(kDvKey);
    if (!reader.ok())
        return reader.failure();
    return tangent;
}

Result<QJsonValue> KeyframeTangent::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kDtKey, dt);
    writer.put(kDvKey, dv);
    return writer.finish();
}

Keyframe::Keyframe(QUuid id, KeyframeProperty property, double timeOffset, double value, KeyframeEasing easing,
                   KeyframeTangent outTangent, KeyframeTangent inTangent)
    : id(id),
      property(property),
      timeOffset(timeOffset >= 0.0 ? timeOffset : 0.0),
      value(value),
      easing(easing),
      outTangent(outTangent),
      inTangent(inTangent)
{
}

double Keyframe::bezierSegmentValue(const Keyframe& start, const Keyframe& end, double time)
{
    const double duration = end.timeOffset - start.timeOffset;
    // Written as a negated comparison so that a NaN duration also returns the end value, just as a
    // 0.00005 s segment does.
    if (!(duration > kKeyframeMinimumSegmentDuration))
        return end.value;
    // Start 2 s, end 4 s: time 3 gives u 0.5, while time 5 is clamped to 1.
    const double u = clampKeyframeUnit((time - start.timeOffset) / duration);

    const double x1 = clampKeyframeUnit(start.outTangent.dt);
    const double x2 = clampKeyframeUnit(1.0 - end.inTangent.dt);
    const double a = start.value;
    const double b = end.value;
    // Vertical control points: with a 0, b 10, leaving dv 2 and entering dv 3, c1 is 2 and c2 is
    // 7.
    const double c1 = a + start.outTangent.dv;
    const double c2 = b - end.inTangent.dv;

    // The bezier's x with end points 0 and 1, so the terms for those ends reduce to s cubed.
    const auto x = [&](double s) {
        const double r = 1.0 - s;
        return 3.0 * r * r * s * x1 + 3.0 * r * s * s * x2 + s * s * s;
    };
    const auto y = [&](double s) {
        const double r = 1.0 - s;
        return r * r * r * a + 3.0 * r * r * s * c1 + 3.0 * r * s * s * c2 + s * s * s * b;
    };

    // Starting at u is exact for default handles: with x1 1/3 and x2 2/3, x(s) equals s, so the
    // first check returns at once.
    double s = u;
    for (int step = 0; step < kNewtonSteps; ++step) {
        const double error = x(s) - u;
        if (std::fabs(error) < kNewtonTolerance)
            return y(s);
        // dx/ds, the derivative of x at s.
        const double slope = 3.0 * (1.0 - x2) * s * s + 3.0 * x1 * (1.0 - s) * (1.0 - s) + 6.0 * (x2 - x1) * s * (1.0 - s);
        if (std::fabs(slope) < kFlatSlope)
            break;
        s -= error / slope;
        // A step that leaves 0...1 or turns non-finite is dropped, and bisection restarts from the
        // full interval.
        if (!std::isfinite(s) || s < 0.0 || s > 1.0)
            break;
    }

    double lo = 0.0;
    double hi = 1.0;
    // Twenty halvings narrow the bracket to 2^-20 of its width, and y is taken at its middle.
    for (int step = 0; step < kBisectionSteps; ++step) {
        const double mid = (lo + hi) / 2.0;
        if (x(mid) < u)
            lo = mid;
        else
            hi = mid;
    }
    return y((lo + hi) / 2.0);
}

Keyframe::Tangents Keyframe::smoothedTangents(const std::optional<Keyframe>& previous, const Keyframe& current,
                                              const std::optional<Keyframe>& next)
{
    const auto slopeBetween = [](const Keyframe& from, const Keyframe& to) {
        const double span = to.timeOffset - from.timeOffset;
        // A span at or below the minimum segment gives slope 0 instead of dividing by a tiny or
        // zero span.
        return span > kKeyframeMinimumSegmentDuration ? (to.value - from.value) / span : 0.0;
    };
    double slope = 0.0;
    // With both neighbours the slope skips `current`: previous (0 s, 0) and next (2 s, 10) give 5
    // per second.
    if (previous && next)
        slope = slopeBetween(*previous, *next);
    else if (previous)
        slope = slopeBetween(*previous, current);
    else if (next)
        slope = slopeBetween(current, *next);

    // A dt of 0 or less, or NaN, falls back to the 0.33 reach.
    const double reachOut = current.outTangent.dt > 0.0 ? current.outTangent.dt : kDefaultReach;
    const double reachIn = current.inTangent.dt > 0.0 ? current.inTangent.dt : kDefaultReach;

    Tangents result{current.outTangent, current.inTangent};
    // The handle's height uses the reach before it is capped at 1.
    if (next)
        result.outTangent = {std::min(reachOut, 1.0), reachOut * slope * (next->timeOffset - current.timeOffset)};
    if (previous)
        result.inTangent = {std::min(reachIn, 1.0), reachIn * slope * (current.timeOffset - previous->timeOffset)};
    return result;
}

Result<Keyframe> Keyframe::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    Keyframe keyframe;
    keyframe.id = reader.required<QUuid>(kKeyframeIdKey);
    keyframe.property = reader.required<KeyframeProperty>(kPropertyKey);
    keyframe.timeOffset = reader.required<double>(kTimeOffsetKey);
    keyframe.value = reader.required<double>(kValueKey);
    keyframe.easing = reader.required<KeyframeEasing>(kEasingKey);
    // Absent or null yields the default handle, but a present tangent lacking dt or dv fails the
    // whole keyframe under this key.
    keyframe.outTangent = reader.value<KeyframeTangent>(kOutTangentKey, KeyframeTangent::defaultTangent);
    keyframe.inTangent = reader.value<KeyframeTangent>(kInTangentKey, KeyframeTangent::defaultTangent);
    if (!reader.ok())
        return reader.failure();
    return keyframe;
}

Result<QJsonValue> Keyframe::toJson() const
{
    // Both tangents are always written, even when default, and a non-finite value or timeOffset
    // makes the writer fail under that key.
    json::ObjectWriter writer;
    writer.put(kKeyframeIdKey, id);
    writer.put(kPropertyKey, property);
    writer.put(kTimeOffsetKey, timeOffset);
    writer.put(kValueKey, value);
    writer.put(kEasingKey, easing);
    writer.put(kOutTangentKey, outTangent);
    writer.put(kInTangentKey, inTangent);
    return writer.finish();
}

}  // namespace tv::model
