/*
 * Checks the compositor's rules for writing layer properties: the range each property is held to
 * under the canvas or fill size limit, that non-finite values and times write nothing, where a
 * keyframe's time lands inside the layer, and when a write updates an existing keyframe or inserts
 * a new one. It also checks how adjusting one property, or transforming the whole frame, chooses
 * between the static field and a keyframe at the playhead. Each test starts from a fresh layer
 * built by propertyLayer, so no state is shared between tests.
 */
#include "compositor/LayerPropertyRules.h"
#include "model/Keyframe.h"
#include "model/Layer.h"

#include <gtest/gtest.h>

#include <limits>

namespace tv::compositor {
namespace layer_property_rules_test {

using model::KeyframeEasing;
using model::KeyframeProperty;

// Fed to every writing entry point to prove that a non-finite value or time is refused rather than
// stored.
constexpr double kPropertyNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPropertyInf = std::numeric_limits<double>::infinity();

// A 10 s layer from 10 s to 20 s, half the canvas, centred.
model::Layer propertyLayer()
{
    model::Layer layer;
    layer.id = QUuid::createUuid();
    layer.x = 0.25;
    layer.y = 0.25;
    layer.width = 0.5;
    layer.height = 0.5;
    layer.timelineIn = 10.0;
    layer.timelineOut = 20.0;
    return layer;
}

// Appends straight to the keyframe list, skipping the upsert rules under test, so a test can set
// up an animated property at an exact offset.
void addKeyframe(model::Layer& layer, KeyframeProperty property, double offset, double value)
{
    layer.keyframes.emplace_back(QUuid::createUuid(), property, offset, value);
}

// Shows the ranges by example: opacity 0 to 1; canvas position -1 to 2 and canvas scale 0.02 to 1;
// fill widens scale to 4 and lets position go down to -1.5. Rotation is not clamped: 370 and -370
// lose one whole turn to give 10 and -10, keeping their sign.
TEST(LayerPropertyRules, ClampsEachPropertyToItsRange)
{
    struct Case {
        KeyframeProperty property;
        double value;
        SizeLimit limit;
        // An empty result means the value is refused and nothing may be stored.
        std::optional<double> stored;
    };
    const Case cases[] = {
        {KeyframeProperty::opacity, 1.4, SizeLimit::canvas, 1.0},
        {KeyframeProperty::opacity, -0.2, SizeLimit::canvas, 0.0},
        {KeyframeProperty::volume, 0.5, SizeLimit::canvas, 0.5},
        {KeyframeProperty::positionX, 5.0, SizeLimit::canvas, 2.0},
        {KeyframeProperty::positionY, -3.0, SizeLimit::canvas, -1.0},
        {KeyframeProperty::scaleX, 0.0, SizeLimit::canvas, 0.02},
        {KeyframeProperty::scaleY, 1.5, SizeLimit::canvas, 1.0},
        {KeyframeProperty::scaleY, 1.5, SizeLimit::fill, 1.5},
        {KeyframeProperty::scaleX, 5.0, SizeLimit::fill, 4.0},
        {KeyframeProperty::positionX, -1.08, SizeLimit::fill, -1.08},
        {KeyframeProperty::positionX, -1.6, SizeLimit::fill, -1.5},
        {KeyframeProperty::rotation, 370.0, SizeLimit::canvas, 10.0},
        {KeyframeProperty::rotation, -30.0, SizeLimit::canvas, -30.0},
        {KeyframeProperty::rotation, -370.0, SizeLimit::canvas, -10.0},
        {KeyframeProperty::opacity, kPropertyNaN, SizeLimit::canvas, std::nullopt},
        {KeyframeProperty::positionX, kPropertyInf, SizeLimit::canvas, std::nullopt},
        {KeyframeProperty::rotation, -kPropertyInf, SizeLimit::canvas, std::nullopt},
        {KeyframeProperty::scaleX, kPropertyNaN, SizeLimit::fill, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> clamped = clampedPropertyValue(c.property, c.value, c.limit);
        // The property name and the input are printed so a failing row can be told apart from the
        // others.
        EXPECT_EQ(clamped, c.stored) << model::toString(c.property).toStdString() << " " << c.value;
    }
}

// A NaN stored in a layer made every later save fail (encoders refuse it)
// and made the layer unequal to itself, so every edit recorded a step.
TEST(LayerPropertyRules, NonFiniteValuesWriteNothing)
{
    // Every property meets NaN, +inf and -inf through each writing call, first with no keyframes
    // and then while animated.
    for (const KeyframeProperty property : model::kAllKeyframeProperties) {
        for (const double value : {kPropertyNaN, kPropertyInf, -kPropertyInf}) {
            model::Layer layer = propertyLayer();
            const model::Layer before = layer;
            // With no keyframes, adjusting at 12 s (2 s into the layer) takes the static path,
            // which must also refuse the value.
            EXPECT_FALSE(setPropertyValue(layer, property, value));
            adjustPropertyValue(layer, property, 12.0, value);
            // One keyframe makes the property animated, so the calls below take the keyframe
            // paths.
            addKeyframe(layer, property, 0.0, 0.5);
            const model::Layer keyed = layer;
            // The first upsert passes a non-finite value and the second a non-finite time; both
            // must report that no keyframe was written.
            EXPECT_FALSE(upsertKeyframe(layer, property, std::nullopt, 1.0, value));
            EXPECT_FALSE(upsertKeyframe(layer, property, std::nullopt, value, 0.3));
            // A non-finite playhead with a finite value must not turn into a keyframe time either.
            adjustPropertyValue(layer, property, value, 0.3);
            EXPECT_EQ(layer, keyed) << model::toString(property).toStdString();
            layer.keyframes.clear();
            // Removing the one added keyframe must give back the original layer, which proves the
            // static fields were never touched.
            EXPECT_EQ(layer, before) << model::toString(property).toStdString();
        }
    }
    model::Layer layer = propertyLayer();
    const model::Layer before = layer;
    FrameChange change;
    change.x = kPropertyNaN;
    change.width = kPropertyInf;
    change.rotation = kPropertyNaN;
    // Every part given in this change is non-finite, so the frame must stay exactly as it was.
    transformLayerFrame(layer, change, true, 12.0);
    EXPECT_EQ(layer, before);
    // The finite part of a change is still written.
    change.y = 0.4;
    // x and width are still NaN and inf here, so only y is written; a single bad part does not
    // block the rest of the change.
    transformLayerFrame(layer, change, false, 12.0);
    EXPECT_EQ(layer.x, 0.25);
    EXPECT_EQ(layer.y, 0.4);
    EXPECT_EQ(layer.width, 0.5);
}

// The offset is the playhead less timelineIn, held to 0 to 10 s for this layer: 12.5 gives 2.5, 25
// gives 10 and 3 gives 0. A NaN playhead gives no offset.
TEST(LayerPropertyRules, KeyframeOffsetIsHeldInsideTheLayer)
{
    const model::Layer layer = propertyLayer();
    EXPECT_EQ(keyframeTimeOffset(layer, 12.5), 2.5);
    EXPECT_EQ(keyframeTimeOffset(layer, 25.0), 10.0);
    EXPECT_EQ(keyframeTimeOffset(layer, 3.0), 0.0);
    EXPECT_FALSE(keyframeTimeOffset(layer, kPropertyNaN));
}

TEST(LayerPropertyRules, UpsertUpdatesWithinTheToleranceAndInsertsBeyond)
{
    model::Layer layer = propertyLayer();
    // A new keyframe with no easing given gets easeInOut and tangents of (0.33, 0) on both sides.
    const std::optional<QUuid> first = upsertKeyframe(layer, KeyframeProperty::opacity, std::nullopt, 2.0, 0.5);
    ASSERT_TRUE(first);
    ASSERT_EQ(layer.keyframes.size(), 1u);
    EXPECT_EQ(layer.keyframes[0].easing, KeyframeEasing::easeInOut);
    EXPECT_EQ(layer.keyframes[0].outTangent, (model::KeyframeTangent{0.33, 0.0}));
    EXPECT_EQ(layer.keyframes[0].inTangent, (model::KeyframeTangent{0.33, 0.0}));

    // 0.04 s away: the same keyframe, its time kept, its easing changed when given.
    EXPECT_EQ(upsertKeyframe(layer, KeyframeProperty::opacity, KeyframeEasing::hold, 2.04, 0.7), first);
    ASSERT_EQ(layer.keyframes.size(), 1u);
    EXPECT_EQ(layer.keyframes[0].timeOffset, 2.0);
    EXPECT_EQ(layer.keyframes[0].value, 0.7);
    EXPECT_EQ(layer.keyframes[0].easing, KeyframeEasing::hold);

    // 0.06 s away, another property at the same time, an earlier time: new keyframes, sorted.
    EXPECT_NE(upsertKeyframe(layer, KeyframeProperty::opacity, std::nullopt, 2.06, 0.1), first);
    upsertKeyframe(layer, KeyframeProperty::volume, std::nullopt, 2.0, 0.1);
    // A time of -1 s is held to offset 0 before the insert.
    upsertKeyframe(layer, KeyframeProperty::opacity, std::nullopt, -1.0, 0.2);
    // The list stays sorted by offset: 0.0, 2.0, 2.0, 2.06. Of the two keys at 2.0, the earlier
    // opacity key comes before the newly inserted volume key.
    ASSERT_EQ(layer.keyframes.size(), 4u);
    EXPECT_EQ(layer.keyframes[0].timeOffset, 0.0);
    EXPECT_EQ(layer.keyframes[1].id, *first);
    EXPECT_EQ(layer.keyframes[2].property, KeyframeProperty::volume);
    EXPECT_EQ(layer.keyframes[3].timeOffset, 2.06);
}

// Adjusting opacity to 1.4 shows the rule. With no keyframes, the static field is clamped to 1.0.
// When the property is animated, a keyframe is written at the held offset, and the static field is
// also written when that offset is 0.03 s or less into the layer, or when the playhead is before
// the layer.
TEST(LayerPropertyRules, AdjustWritesAKeyframeWhereThePropertyIsAnimated)
{
    struct Case {
        const char* name;
        bool keyframed;
        double time;
        bool keyframeWritten;
        double staticOpacity;
    };
    const Case cases[] = {
        {"static: clamped value", false, 12.0, false, 1.0},
        {"keyframed, 2 s in: keyframe only", true, 12.0, true, 0.8},
        {"keyframed, 0.03 s in: keyframe and static", true, 10.03, true, 1.0},
        {"keyframed, before the start: keyframe at 0 and static", true, 8.0, true, 1.0},
    };
    for (const Case& c : cases) {
        model::Layer layer = propertyLayer();
        layer.opacity = 0.8;
        if (c.keyframed)
            addKeyframe(layer, KeyframeProperty::opacity, 5.0, 0.3);
        const KeyframedWrite write = adjustPropertyValue(layer, KeyframeProperty::opacity, c.time, 1.4);
        EXPECT_EQ(write.wroteKeyframe, c.keyframeWritten) << c.name;
        EXPECT_EQ(layer.opacity, c.staticOpacity) << c.name;
        if (c.keyframeWritten) {
            ASSERT_TRUE(write.keyframeID) << c.name;
            // The written keyframe is found by its returned ID, because the insert keeps the list
            // sorted and its index is not fixed.
            const auto kf = std::find_if(layer.keyframes.begin(), layer.keyframes.end(),
                                         [&](const model::Keyframe& k) { return k.id == *write.keyframeID; });
            ASSERT_NE(kf, layer.keyframes.end());
            EXPECT_EQ(kf->value, 1.4) << c.name << ": keyframe values are not clamped";
            // At 8 s, before the layer, the keyframe is stored at offset 0.
            EXPECT_EQ(kf->timeOffset, *keyframeTimeOffset(layer, c.time)) << c.name;
        }
    }
}

// Only the parts that are given are written, each clamped as in the table above: x 5 gives 2,
// width 0 gives 0.02, rotation 370 gives 10. y and height keep their values.
TEST(LayerPropertyRules, TransformOfAStaticLayerClampsTheGivenParts)
{
    model::Layer layer = propertyLayer();
    FrameChange change;
    change.x = 5.0;
    change.width = 0.0;
    change.rotation = 370.0;
    const KeyframedWrite write = transformLayerFrame(layer, change, false, 12.0);
    EXPECT_FALSE(write.wroteKeyframe);
    EXPECT_EQ(layer.x, 2.0);
    EXPECT_EQ(layer.y, 0.25);
    EXPECT_EQ(layer.width, 0.02);
    EXPECT_EQ(layer.height, 0.5);
    EXPECT_EQ(layer.rotation, 10.0);
}

// A fill stored its size held at 1: a 4:3 layer on a 16:9 canvas sat at
// y -1/6 with height 1 and left the bottom sixth of the canvas empty.
TEST(LayerPropertyRules, FillKeepsItsOverflowingSize)
{
    // On a 16:9 canvas a 4:3 source at full width is (16/9)/(4/3) = 4/3 canvas heights tall, so
    // centring puts y at (1 - 4/3)/2 = -1/6.
    const LayerFrame fill = fillFrame(4.0 / 3.0, CanvasSize::of(1920, 1080));
    model::Layer layer = propertyLayer();
    // Passing the fill limit lets the height stay at 4/3 instead of being clamped to the canvas's
    // 1.
    transformLayerFrame(layer, FrameChange::of(fill, SizeLimit::fill), false, 12.0);
    EXPECT_EQ(layer.x, 0.0);
    EXPECT_NEAR(layer.y, -1.0 / 6.0, 1e-12);
    EXPECT_EQ(layer.width, 1.0);
    EXPECT_NEAR(layer.height, 4.0 / 3.0, 1e-12);
    EXPECT_GE(layer.y + layer.height, 1.0) << "the frame covers the canvas's bottom edge";

    model::Layer held = propertyLayer();
    // Without the limit argument the same frame has its height clamped to 1.
    transformLayerFrame(held, FrameChange::of(fill), false, 12.0);
    EXPECT_EQ(held.height, 1.0) << "every other command keeps the canvas limit";
}

// Changing only x on a layer whose y is animated writes an x keyframe and a y keyframe at the
// playhead, the y key holding the value y had there, so the layer does not jump. The static fields
// follow only near the layer's start or before it.
TEST(LayerPropertyRules, AnimatedPositionGetsAKeyframePairAtThePlayhead)
{
    struct Case {
        const char* name;
        double playhead;
        bool staticWritten;
    };
    const Case cases[] = {
        {"2 s into the layer", 12.0, false},
        {"0.03 s into the layer", 10.03, true},
        {"before the layer", 9.0, true},
    };
    for (const Case& c : cases) {
        model::Layer layer = propertyLayer();
        addKeyframe(layer, KeyframeProperty::positionY, 0.0, 0.2);
        addKeyframe(layer, KeyframeProperty::positionY, 4.0, 0.6);
        // Read before the transform, because the new y keyframe changes the animated curve.
        const double animatedY = layer.animatedValue(KeyframeProperty::positionY, c.playhead);
        FrameChange change;
        change.x = 0.3;
        const KeyframedWrite write = transformLayerFrame(layer, change, false, c.playhead);
        EXPECT_TRUE(write.wroteKeyframe) << c.name;
        const auto xs = layer.keyframesForProperty(KeyframeProperty::positionX);
        const auto ys = layer.keyframesForProperty(KeyframeProperty::positionY);
        ASSERT_EQ(xs.size(), 1u) << c.name;
        const double offset = *keyframeTimeOffset(layer, c.playhead);
        EXPECT_EQ(xs[0].timeOffset, offset) << c.name;
        EXPECT_EQ(xs[0].value, 0.3) << c.name;
        // The y key is matched within the tolerance, because at 10.03 s and 9 s the existing key
        // at offset 0 is updated in place and keeps time 0.
        const auto y = std::find_if(ys.begin(), ys.end(), [&](const model::Keyframe& k) {
            return std::abs(k.timeOffset - offset) <= kKeyframeTolerance;
        });
        ASSERT_NE(y, ys.end()) << c.name;
        EXPECT_NEAR(y->value, animatedY, 1e-12) << c.name;
        EXPECT_EQ(layer.x, c.staticWritten ? 0.3 : 0.25) << c.name;
        EXPECT_NEAR(layer.y, c.staticWritten ? animatedY : 0.25, 1e-12) << c.name;
    }
}

// With the boolean set, position goes to keyframes on both axes while width and height go straight
// to the static fields; no scale keyframes are created.
TEST(LayerPropertyRules, AnOpenCurveLaneAnimatesThePositionButNotTheSize)
{
    model::Layer layer = propertyLayer();
    FrameChange change = FrameChange::of({0.1, 0.2, 0.3, 0.4});
    const KeyframedWrite write = transformLayerFrame(layer, change, true, 13.0);
    EXPECT_TRUE(write.wroteKeyframe);
    EXPECT_EQ(layer.keyframesForProperty(KeyframeProperty::positionX).size(), 1u);
    EXPECT_EQ(layer.keyframesForProperty(KeyframeProperty::positionY).size(), 1u);
    EXPECT_FALSE(layer.hasKeyframes(KeyframeProperty::scaleX));
    EXPECT_EQ(layer.x, 0.25);
    EXPECT_EQ(layer.width, 0.3);
    EXPECT_EQ(layer.height, 0.4);
    // The last keyframe written is the one the model selects.
    EXPECT_EQ(write.keyframeID, layer.keyframesForProperty(KeyframeProperty::positionY)[0].id);
}

// A keyframed rotation takes the 370 unwrapped as the value of a new keyframe at offset 5, sorted
// after the key at 0, and the static rotation stays 0.
TEST(LayerPropertyRules, KeyframedRotationTurnsByKeyframe)
{
    model::Layer layer = propertyLayer();
    addKeyframe(layer, KeyframeProperty::rotation, 0.0, 0.0);
    FrameChange change;
    change.rotation = 370.0;
    const KeyframedWrite write = transformLayerFrame(layer, change, false, 15.0);
    EXPECT_TRUE(write.wroteKeyframe);
    const auto turns = layer.keyframesForProperty(KeyframeProperty::rotation);
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[1].value, 370.0);
    EXPECT_EQ(layer.rotation, 0.0);
}

}  // namespace layer_property_rules_test
}  // namespace tv::compositor
