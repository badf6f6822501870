/*
 * Tests keyframes: the texts of the property and easing enumerations, the easing curves, JSON
 * coding, and Bezier evaluation and tangent smoothing between neighbouring keyframes. key() builds
 * a positionX keyframe with a fresh id, so keyframes from it differ unless they are copied. The
 * Bezier tests compare bezierSegmentValue with a cubic solved independently. The smoothing tests
 * trace how each tangent's dv comes from a neighbour slope times the span to that neighbour.
 */
#include "model/Keyframe.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tv::model;

namespace {

QJsonValue parseKeyframe(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// The tangents default to KeyframeTangent::defaultTangent, which decodes as {0.33, 0.0} further
// below.
Keyframe key(double time, double value, KeyframeEasing easing = KeyframeEasing::bezier,
             KeyframeTangent out = KeyframeTangent::defaultTangent, KeyframeTangent in = KeyframeTangent::defaultTangent)
{
    return Keyframe(QUuid::createUuid(), KeyframeProperty::positionX, time, value, easing, out, in);
}

}  // namespace

TEST(KeyframeProperty, NamesRoundTripAndUnknownNamesGiveNothing)
{
    // Every listed case must go to its text and back. Display texts and unknown names such as
    // "Opacity" give nothing.
    for (KeyframeProperty p : kAllKeyframeProperties)
        EXPECT_EQ(fromString(toString(p), static_cast<KeyframeProperty*>(nullptr)), p);
    EXPECT_FALSE(fromString(u"Opacity", static_cast<KeyframeProperty*>(nullptr)));
    EXPECT_EQ(displayName(KeyframeProperty::scaleX), QStringLiteral("Width"));
    EXPECT_EQ(displayName(KeyframeProperty::positionY), QStringLiteral("Position Y"));
    EXPECT_EQ(iconName(KeyframeProperty::volume), QStringLiteral("speaker.wave.2.fill"));
}

TEST(KeyframeEasing, NamesRoundTripAndUnknownNamesGiveNothing)
{
    for (KeyframeEasing e : kAllKeyframeEasings)
        EXPECT_EQ(fromString(toString(e), static_cast<KeyframeEasing*>(nullptr)), e);
    EXPECT_FALSE(fromString(u"ease", static_cast<KeyframeEasing*>(nullptr)));
    EXPECT_EQ(displayName(KeyframeEasing::easeInOut), QStringLiteral("Ease In / Out"));
    EXPECT_EQ(displayName(KeyframeEasing::hold), QStringLiteral("Hold (Stepped)"));
    EXPECT_EQ(iconName(KeyframeEasing::bezier), QStringLiteral("point.topleft.down.curvedto.point.bottomright.up"));
}

TEST(KeyframeEasing, ApplyFollowsEachCurveAndClampsTheFraction)
{
    struct Case {
        KeyframeEasing easing;
        double u;
        double expected;
    };
    // Fractions are clamped to [0, 1] first. At u = 0.25: easeIn gives u² = 0.0625, easeOut gives
    // 1 - (1 - u)² = 0.4375, and easeInOut gives u²(3 - 2u) = 0.15625. bezier gives the same
    // 0.15625 through apply. hold stays 0 until u reaches 1.
    const Case cases[] = {
        {KeyframeEasing::linear, 0.25, 0.25},
        {KeyframeEasing::easeInOut, 0.25, 0.15625},
        {KeyframeEasing::easeIn, 0.25, 0.0625},
        {KeyframeEasing::easeOut, 0.25, 0.4375},
        {KeyframeEasing::hold, 0.25, 0.0},
        {KeyframeEasing::hold, 0.999, 0.0},
        {KeyframeEasing::hold, 1.0, 1.0},
        {KeyframeEasing::bezier, 0.25, 0.15625},
        {KeyframeEasing::linear, 1.5, 1.0},
        {KeyframeEasing::linear, -0.5, 0.0},
        {KeyframeEasing::easeOut, 2.0, 1.0},
        {KeyframeEasing::hold, 3.0, 1.0},
        {KeyframeEasing::easeIn, -1.0, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(apply(c.easing, c.u), c.expected) << toString(c.easing).toStdString() << " at " << c.u;
}

TEST(Keyframe, ConstructorClampsNegativeTimeButDecodingKeepsIt)
{
    // The constructor clamps negative and NaN times to 0.
    EXPECT_EQ(key(-2.0, 1.0).timeOffset, 0.0);
    EXPECT_EQ(key(std::numeric_limits<double>::quiet_NaN(), 1.0).timeOffset, 0.0);
    EXPECT_EQ(key(1.5, 1.0).timeOffset, 1.5);

    // A decoded -2 is kept, so code that reads keyframes from files can't rely on times being
    // non-negative.
    auto decoded = Keyframe::fromJson(parseKeyframe(
        R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","property":"opacity","timeOffset":-2,"value":0.5,"easing":"hold"})"));
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(decoded->timeOffset, -2.0);
}

TEST(Keyframe, MissingTangentsReadAsTheDefaultTangent)
{
    auto decoded = Keyframe::fromJson(parseKeyframe(
        R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","property":"rotation","timeOffset":1,"value":90,"easing":"easeIn","outTangent":null})"));
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(decoded->property, KeyframeProperty::rotation);
    EXPECT_EQ(decoded->easing, KeyframeEasing::easeIn);
    EXPECT_EQ(decoded->value, 90.0);
    EXPECT_EQ(decoded->outTangent, (KeyframeTangent{0.33, 0.0}));
    EXPECT_EQ(decoded->inTangent, (KeyframeTangent{0.33, 0.0}));
}

TEST(Keyframe, EncodesAllSevenKeysAndDecodesToAnEqualKeyframe)
{
    const Keyframe original = key(2.5, -0.75, KeyframeEasing::bezier, {0.4, 0.2}, {0.1, -3.0});
    auto encoded = original.toJson();
    ASSERT_TRUE(encoded);
    const QJsonObject object = encoded->toObject();
    // The seven keys are id, property, timeOffset, value, easing, outTangent and inTangent.
    // Tangents are written even when they equal the default.
    EXPECT_EQ(object.size(), 7);
    EXPECT_EQ(object.value(QLatin1StringView("property")).toString(), QStringLiteral("positionX"));
    EXPECT_EQ(object.value(QLatin1StringView("easing")).toString(), QStringLiteral("bezier"));
    EXPECT_EQ(object.value(QLatin1StringView("id")).toString(), original.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(object.value(QLatin1StringView("inTangent")).toObject().value(QLatin1StringView("dv")).toDouble(), -3.0);
    auto decoded = Keyframe::fromJson(*encoded);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, original);
}

TEST(Keyframe, DecodingFailuresNameTheKey)
{
    struct Case {
        const char* json;
        const char* error;
    };
    // Each error is the key path, then the message. Unknown enumeration texts are quoted with the
    // type's name. A missing tangent member is named by its nested path, such as outTangent.dv.
    const Case cases[] = {
        {R"({"property":"opacity","timeOffset":0,"value":0,"easing":"linear"})", "id: required key is missing or null"},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","timeOffset":0,"value":0,"easing":"linear"})",
         "property: required key is missing or null"},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","property":"opacity","value":0,"easing":"linear"})",
         "timeOffset: required key is missing or null"},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","property":"opacity","timeOffset":0,"value":null,"easing":"linear"})",
         "value: required key is missing or null"},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","property":"opacity","timeOffset":0,"value":0})",
         "easing: required key is missing or null"},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","property":"alpha","timeOffset":0,"value":0,"easing":"linear"})",
         "property: \"alpha\" is not a valid KeyframeProperty"},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","property":"opacity","timeOffset":0,"value":0,"easing":"smooth"})",
         "easing: \"smooth\" is not a valid KeyframeEasing"},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","property":"opacity","timeOffset":"0","value":0,"easing":"linear"})",
         "timeOffset: expected number but found string"},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","property":"opacity","timeOffset":0,"value":0,"easing":"linear","outTangent":{"dt":0.3}})",
         "outTangent.dv: required key is missing or null"},
        {R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","property":"opacity","timeOffset":0,"value":0,"easing":"linear","inTangent":[0.3,0]})",
         "inTangent: expected object but found array"},
    };
    for (const auto& c : cases) {
        auto decoded = Keyframe::fromJson(parseKeyframe(c.json));
        ASSERT_FALSE(decoded) << c.json;
        EXPECT_EQ(decoded.error().toStdString(), c.error);
    }
}

TEST(Keyframe, EncodingRefusesNonFiniteNumbersWithTheKeyPath)
{
    // An infinite dv can't be written, so encoding fails and names the nested path outTangent.dv.
    Keyframe k = key(1.0, 0.0);
    k.outTangent.dv = std::numeric_limits<double>::infinity();
    auto encoded = k.toJson();
    ASSERT_FALSE(encoded);
    EXPECT_EQ(encoded.error(), QStringLiteral("outTangent.dv: cannot encode a non-finite number"));
}

TEST(Keyframe, EqualityComparesAllFields)
{
    // Changing any one field, the tangent, the easing or the id, makes two keyframes unequal.
    const Keyframe base = key(1.0, 2.0);
    Keyframe other = base;
    EXPECT_EQ(base, other);
    other.inTangent.dt = 0.5;
    EXPECT_NE(base, other);
    other = base;
    other.easing = KeyframeEasing::linear;
    EXPECT_NE(base, other);
    other = base;
    other.id = QUuid::createUuid();
    EXPECT_NE(base, other);
}

TEST(KeyframeBezier, SegmentsShorterThanTheMinimumGiveTheEndValue)
{
    // A span of 0.00005 s counts as too short, so every time, even one before the start, gives b's
    // value of 20.
    const Keyframe a = key(1.0, 10.0);
    const Keyframe b = key(1.00005, 20.0);
    for (double t : {0.0, 1.0, 1.00002, 5.0})
        EXPECT_EQ(Keyframe::bezierSegmentValue(a, b, t), 20.0) << t;
    // Swapped keyframes give a negative span, which also takes the end value, here a's 10.
    EXPECT_EQ(Keyframe::bezierSegmentValue(b, a, 1.0), 10.0);  // negative duration
}

TEST(KeyframeBezier, DefaultTangentsGiveAnSCurveThroughTheMean)
{
    const Keyframe a = key(0.0, 10.0);
    const Keyframe b = key(2.0, 20.0);
    // With default tangents the curve is symmetric, so the midpoint time gives the mean of 10 and
    // 20. Times outside the span clamp to the end values.
    EXPECT_NEAR(Keyframe::bezierSegmentValue(a, b, 1.0), 15.0, 1e-9);
    EXPECT_DOUBLE_EQ(Keyframe::bezierSegmentValue(a, b, 0.0), 10.0);
    EXPECT_DOUBLE_EQ(Keyframe::bezierSegmentValue(a, b, 2.0), 20.0);
    EXPECT_DOUBLE_EQ(Keyframe::bezierSegmentValue(a, b, -3.0), 10.0);
    EXPECT_DOUBLE_EQ(Keyframe::bezierSegmentValue(a, b, 9.0), 20.0);
    // Flat handles make the curve ease: slower than linear near the ends.
    const double early = Keyframe::bezierSegmentValue(a, b, 0.2);
    const double late = Keyframe::bezierSegmentValue(a, b, 1.8);
    EXPECT_GT(early, 10.0);
    EXPECT_LT(early, 11.0);
    EXPECT_LT(late, 20.0);
    EXPECT_GT(late, 19.0);
    // The distance above the start at 0.2 s equals the distance below the end at 1.8 s.
    EXPECT_NEAR(early - 10.0, 20.0 - late, 1e-6);
}

TEST(KeyframeBezier, FollowsTheCubicAtTheSolvedParameter)
{
    // x1 = 0.1, x2 = 0.6: solve x(s) = u independently and compare y(s).
    const Keyframe a = key(0.0, 0.0, KeyframeEasing::bezier, {0.1, 5.0});
    // The control points in unit terms are x1 = out.dt = 0.1, y1 = out.dv = 5, then x2 = 1 - in.dt
    // = 0.6 and y2 = 1 - in.dv = 1 + 2 = 3. The y lambda uses the same values.
    const Keyframe b = key(1.0, 1.0, KeyframeEasing::bezier, KeyframeTangent::defaultTangent, {0.4, -2.0});
    const auto x = [](double s) { return 3 * (1 - s) * (1 - s) * s * 0.1 + 3 * (1 - s) * s * s * 0.6 + s * s * s; };
    const auto y = [](double s) {
        return 3 * (1 - s) * (1 - s) * s * 5.0 + 3 * (1 - s) * s * s * (1.0 + 2.0) + s * s * s * 1.0;
    };
    for (double u : {0.1, 0.3, 0.5, 0.7, 0.95}) {
        double lo = 0.0;
        double hi = 1.0;
        // x(s) rises for these control points, so halving 60 times finds the s where x(s) = u to
        // far below the 1e-3 tolerance.
        for (int i = 0; i < 60; ++i) {
            const double mid = (lo + hi) / 2;
            (x(mid) < u ? lo : hi) = mid;
        }
        EXPECT_NEAR(Keyframe::bezierSegmentValue(a, b, u), y(lo), 1e-3) << u;
    }
}

TEST(KeyframeBezier, HandlesOutsideTheUnitRangeAreClamped)
{
    // dt of 5 on both ends clamps to x1 = 1, x2 = 0; the result stays finite and within the values.
    const Keyframe a = key(0.0, 0.0, KeyframeEasing::bezier, {5.0, 0.0});
    const Keyframe b = key(1.0, 1.0, KeyframeEasing::bezier, KeyframeTangent::defaultTangent, {5.0, 0.0});
    // With dv 0 the y control points are the end values 0 and 1, so each sample must stay within
    // them, allowing for rounding.
    for (double u = 0.0; u <= 1.0; u += 0.05) {
        const double v = Keyframe::bezierSegmentValue(a, b, u);
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_GE(v, -1e-9);
        EXPECT_LE(v, 1.0 + 1e-9);
    }
}

TEST(KeyframeSmoothing, NeighboursDecideWhichTangentsChange)
{
    const Keyframe previous = key(0.0, 0.0);
    const Keyframe current = key(1.0, 5.0);
    const Keyframe next = key(3.0, 10.0);

    // Both neighbours: slope (10 - 0) / 3 over the outer pair.
    auto both = Keyframe::smoothedTangents(previous, current, next);
    EXPECT_DOUBLE_EQ(both.outTangent.dt, 0.33);
    // The slope is (10 - 0) / (3 - 0) = 10/3. Each dv is the reach 0.33 times that slope times the
    // span to that side: 2 s ahead and 1 s behind.
    EXPECT_DOUBLE_EQ(both.outTangent.dv, 0.33 * (10.0 / 3.0) * 2.0);
    EXPECT_DOUBLE_EQ(both.inTangent.dt, 0.33);
    EXPECT_DOUBLE_EQ(both.inTangent.dv, 0.33 * (10.0 / 3.0) * 1.0);

    Keyframe first = current;
    first.inTangent = {0.7, 9.0};
    // Without a previous keyframe the slope is taken to the next one only: (10 - 5) / (3 - 1) =
    // 2.5 over a 2 s span. inTangent keeps its given value.
    auto onlyNext = Keyframe::smoothedTangents(std::nullopt, first, next);
    EXPECT_DOUBLE_EQ(onlyNext.outTangent.dv, 0.33 * 2.5 * 2.0);
    EXPECT_EQ(onlyNext.inTangent, (KeyframeTangent{0.7, 9.0}));

    Keyframe last = current;
    last.outTangent = {0.2, -4.0};
    // Without a next keyframe the slope is (5 - 0) / 1 = 5 over a 1 s span, and outTangent keeps
    // its given value.
    auto onlyPrevious = Keyframe::smoothedTangents(previous, last, std::nullopt);
    EXPECT_EQ(onlyPrevious.outTangent, (KeyframeTangent{0.2, -4.0}));
    EXPECT_DOUBLE_EQ(onlyPrevious.inTangent.dv, 0.33 * 5.0 * 1.0);

    Keyframe alone = current;
    alone.outTangent = {0.5, 1.0};
    alone.inTangent = {0.6, 2.0};
    // With no neighbours both tangents come back unchanged.
    auto none = Keyframe::smoothedTangents(std::nullopt, alone, std::nullopt);
    EXPECT_EQ(none.outTangent, alone.outTangent);
    EXPECT_EQ(none.inTangent, alone.inTangent);
}

TEST(KeyframeSmoothing, ReachDefaultsForZeroAndIsCappedAfterTheHeight)
{
    const Keyframe next = key(2.0, 4.0);
    Keyframe current = key(0.0, 0.0);
    current.outTangent = {0.0, 0.0};
    // A reach of 0 is replaced by 0.33. The slope (4 - 0) / 2 = 2 and the 2 s span give dv = 0.33
    // × 2 × 2.
    auto zero = Keyframe::smoothedTangents(std::nullopt, current, next);
    EXPECT_DOUBLE_EQ(zero.outTangent.dt, 0.33);
    EXPECT_DOUBLE_EQ(zero.outTangent.dv, 0.33 * 2.0 * 2.0);

    current.outTangent = {1.5, 0.0};
    auto wide = Keyframe::smoothedTangents(std::nullopt, current, next);
    // A reach of 1.5 is capped to dt 1.0, but dv is worked out from the reach before the cap: 1.5
    // × 2 × 2 = 6.
    EXPECT_DOUBLE_EQ(wide.outTangent.dt, 1.0);
    EXPECT_DOUBLE_EQ(wide.outTangent.dv, 1.5 * 2.0 * 2.0);
}

TEST(KeyframeSmoothing, CoincidentNeighboursGiveAFlatSlope)
{
    const Keyframe previous = key(1.0, 0.0);
    const Keyframe current = key(1.00005, 3.0);
    // The neighbours are 0.00005 s apart, which counts as the same time, so the slope is 0 instead
    // of a huge quotient.
    auto tangents = Keyframe::smoothedTangents(previous, current, std::nullopt);
    EXPECT_EQ(tangents.inTangent.dv, 0.0);
}
