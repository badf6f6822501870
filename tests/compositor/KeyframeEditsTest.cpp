/*
 * Tests the keyframe edits on a model::Layer that starts at 10 s and ends at 20 s. Playheads are
 * given in timeline seconds and keyframes store offsets from the layer's start, so 12 s becomes
 * offset 2; playheads outside the layer fall back to its start or length. The edits are toggling a
 * keyframe at the playhead, moving to the previous or next keyframe, changing easing and tangents,
 * removing the keyframes of one waypoint, by id or by property, and toggling audio crosspoints.
 * Each test builds its own layer with keyedLayer and keyAt.
 */
#include "compositor/KeyframeEdits.h"
#include "model/Keyframe.h"
#include "model/Layer.h"

#include <gtest/gtest.h>

#include <limits>

namespace tv::compositor {
namespace keyframe_edits_test {

using model::Keyframe;
using model::KeyframeEasing;
using model::KeyframeProperty;

// A layer from 10 s to 20 s with opacity 0.8.
model::Layer keyedLayer()
{
    // The in and out points give a length of 10 s; opacity 0.8 is the value an unkeyed toggle
    // stores.
    model::Layer layer;
    layer.id = QUuid::createUuid();
    layer.opacity = 0.8;
    layer.timelineIn = 10.0;
    layer.timelineOut = 20.0;
    return layer;
}

QUuid keyAt(model::Layer& layer, KeyframeProperty property, double offset, double value,
            KeyframeEasing easing = KeyframeEasing::linear)
{
    // keyAt appends, so the keyframes are in the order the test adds them.
    layer.keyframes.emplace_back(QUuid::createUuid(), property, offset, value, easing);
    return layer.keyframes.back().id;
}

TEST(KeyframeEdits, FirstToggleLaterInTheLayerAlsoKeysTheStart)
{
    model::Layer layer = keyedLayer();
    // Playhead 12 is offset 2; the first keyframe of a property also adds one at offset 0, and
    // both take the current opacity 0.8.
    const KeyframeToggle toggle = toggleKeyframeAt(layer, KeyframeProperty::opacity, 12.0);
    ASSERT_TRUE(toggle.addedID);
    ASSERT_EQ(layer.keyframes.size(), 2u);
    EXPECT_EQ(layer.keyframes[0].timeOffset, 0.0);
    EXPECT_EQ(layer.keyframes[0].value, 0.8);
    EXPECT_EQ(layer.keyframes[1].timeOffset, 2.0);
    EXPECT_EQ(layer.keyframes[1].value, 0.8);
    EXPECT_EQ(layer.keyframes[1].id, *toggle.addedID);

    // Toggling within 0.05 s of it removes it; the one at the start stays.
    const KeyframeToggle again = toggleKeyframeAt(layer, KeyframeProperty::opacity, 12.04);
    EXPECT_EQ(again.removedID, toggle.addedID);
    EXPECT_FALSE(again.addedID);
    ASSERT_EQ(layer.keyframes.size(), 1u);
    EXPECT_EQ(layer.keyframes[0].timeOffset, 0.0);
}

TEST(KeyframeEdits, ToggleOffsets)
{
    struct Case {
        const char* name;
        double playhead;
        std::vector<double> offsets;
    };
    // Playhead 10.08 is offset 0.08 and adds only one keyframe; 25 is past the end and lands at
    // the length, 10, together with the start keyframe; 5 is before the start and adds a single
    // keyframe at 0.
    const Case cases[] = {
        {"0.08 s in: one keyframe", 10.08, {0.08}},
        {"past the end: at the layer's length", 25.0, {0.0, 10.0}},
        {"before the start: at 0", 5.0, {0.0}},
    };
    for (const Case& c : cases) {
        model::Layer layer = keyedLayer();
        toggleKeyframeAt(layer, KeyframeProperty::opacity, c.playhead);
        ASSERT_EQ(layer.keyframes.size(), c.offsets.size()) << c.name;
        for (std::size_t i = 0; i < c.offsets.size(); ++i)
            EXPECT_NEAR(layer.keyframes[i].timeOffset, c.offsets[i], 1e-12) << c.name;
    }
    model::Layer layer = keyedLayer();
    // A NaN playhead adds nothing.
    toggleKeyframeAt(layer, KeyframeProperty::opacity, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(layer.keyframes.empty());
}

TEST(KeyframeEdits, ToggleFreezesTheAnimatedValue)
{
    model::Layer layer = keyedLayer();
    keyAt(layer, KeyframeProperty::opacity, 0.0, 0.0);
    keyAt(layer, KeyframeProperty::opacity, 4.0, 1.0);
    const KeyframeToggle toggle = toggleKeyframeAt(layer, KeyframeProperty::opacity, 12.0);
    ASSERT_TRUE(toggle.addedID);
    ASSERT_EQ(layer.keyframes.size(), 3u);
    // Offset 2 lies halfway between 0 (value 0) and 4 (value 1) under linear easing, so the new
    // keyframe holds 0.5 and sits at index 1, between the two.
    EXPECT_NEAR(layer.keyframes[1].value, 0.5, 1e-12);
}

TEST(KeyframeEdits, NavigationSkipsKeyframesWithinTheMargin)
{
    model::Layer layer = keyedLayer();
    keyAt(layer, KeyframeProperty::opacity, 3.0, 0.2);
    keyAt(layer, KeyframeProperty::opacity, 1.0, 0.1);
    keyAt(layer, KeyframeProperty::volume, 2.0, 0.1);
    struct Case {
        const char* name;
        std::optional<KeyframeProperty> property;
        double playhead;
        double previous;
        double next;
    };
    // Opacity keys sit at 13 s and 11 s and volume at 12 s. From 11.02 and 11.03 the key at 11 is
    // within the margin and skipped, so previous falls back to the start, 10; from 11.06 it
    // counts. From 12.96 the key at 13 is skipped and next falls back to the end, 20. No property
    // given searches every property.
    const Case cases[] = {
        {"1.02 s in", KeyframeProperty::opacity, 11.02, 10.0, 13.0},
        {"past 2.95 s", KeyframeProperty::opacity, 12.96, 11.0, 20.0},
        {"1.03 s in", KeyframeProperty::opacity, 11.03, 10.0, 13.0},
        {"1.06 s in", KeyframeProperty::opacity, 11.06, 11.0, 13.0},
        {"all properties", std::nullopt, 11.5, 11.0, 12.0},
        {"no keyframes of volume after", KeyframeProperty::volume, 12.5, 12.0, 20.0},
        {"no keyframes of rotation", KeyframeProperty::rotation, 15.0, 10.0, 20.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(previousKeyframeTime(layer, c.property, c.playhead), c.previous) << c.name;
        EXPECT_DOUBLE_EQ(nextKeyframeTime(layer, c.property, c.playhead), c.next) << c.name;
    }
}

TEST(KeyframeEdits, BezierEasingSmoothsOnlyWhenItIsNew)
{
    model::Layer layer = keyedLayer();
    keyAt(layer, KeyframeProperty::opacity, 0.0, 0.0);
    const QUuid middle = keyAt(layer, KeyframeProperty::opacity, 2.0, 0.5);
    keyAt(layer, KeyframeProperty::opacity, 4.0, 1.0);
    const Keyframe::Tangents expected = Keyframe::smoothedTangents(layer.keyframes[0], layer.keyframes[1],
                                                                   layer.keyframes[2]);
    // Were the smoothed tangent the default, the checks below could not tell smoothing from no
    // change.
    ASSERT_NE(expected.outTangent, model::KeyframeTangent::defaultTangent);

    EXPECT_TRUE(setEasingForKeyframe(layer, middle, KeyframeEasing::bezier));
    EXPECT_EQ(layer.keyframes[1].easing, KeyframeEasing::bezier);
    EXPECT_EQ(layer.keyframes[1].outTangent, expected.outTangent);
    EXPECT_EQ(layer.keyframes[1].inTangent, expected.inTangent);

    // Already bezier: hand-made tangents stay.
    layer.keyframes[1].outTangent = {0.5, 0.9};
    // Setting bezier again returns false and leaves hand-made tangents alone; an unknown id also
    // returns false.
    EXPECT_FALSE(setEasingForKeyframe(layer, middle, KeyframeEasing::bezier));
    EXPECT_EQ(layer.keyframes[1].outTangent, (model::KeyframeTangent{0.5, 0.9}));
    EXPECT_FALSE(setEasingForKeyframe(layer, QUuid::createUuid(), KeyframeEasing::linear));
    // Smoothing on request recomputes them from the neighbours.
    const Keyframe::Tangents resmoothed = Keyframe::smoothedTangents(layer.keyframes[0], layer.keyframes[1],
                                                                     layer.keyframes[2]);
    EXPECT_TRUE(smoothKeyframeTangents(layer, middle));
    EXPECT_EQ(layer.keyframes[1].outTangent, resmoothed.outTangent);
    EXPECT_EQ(layer.keyframes[1].inTangent, resmoothed.inTangent);
}

TEST(KeyframeEdits, WaypointCommandsTouchOnlyThePositionPair)
{
    model::Layer layer = keyedLayer();
    keyAt(layer, KeyframeProperty::positionX, 2.0, 0.1);
    keyAt(layer, KeyframeProperty::positionY, 2.03, 0.2);
    keyAt(layer, KeyframeProperty::opacity, 2.0, 0.5);
    keyAt(layer, KeyframeProperty::positionX, 5.0, 0.4);

    // positionX at 2.0 and positionY at 2.03 count as one waypoint at 2.0; opacity at the same
    // time and positionX at 5.0 keep their easing.
    EXPECT_TRUE(setPositionKeyframeEasing(layer, KeyframeEasing::bezier, 2.0));
    EXPECT_EQ(layer.keyframes[0].easing, KeyframeEasing::bezier);
    EXPECT_EQ(layer.keyframes[1].easing, KeyframeEasing::bezier);
    EXPECT_EQ(layer.keyframes[2].easing, KeyframeEasing::linear);

    // No position keyframe is near 3.5, so nothing is removed; at 2.0 both halves of the pair go,
    // leaving opacity and positionX at 5.0.
    EXPECT_FALSE(removePositionKeyframes(layer, 3.5));
    EXPECT_TRUE(removePositionKeyframes(layer, 2.0));
    ASSERT_EQ(layer.keyframes.size(), 2u);
    EXPECT_EQ(layer.keyframes[0].property, KeyframeProperty::opacity);
    EXPECT_EQ(layer.keyframes[1].timeOffset, 5.0);
}

TEST(KeyframeEdits, RemovalsByIdAndByProperty)
{
    model::Layer layer = keyedLayer();
    const QUuid first = keyAt(layer, KeyframeProperty::opacity, 1.0, 0.1);
    keyAt(layer, KeyframeProperty::volume, 2.0, 0.1);
    keyAt(layer, KeyframeProperty::opacity, 3.0, 0.1);
    EXPECT_TRUE(removeKeyframeByID(layer, first));
    EXPECT_FALSE(removeKeyframeByID(layer, first));
    // Removes every opacity keyframe at once, which leaves only volume.
    EXPECT_TRUE(removeKeyframesOf(layer, KeyframeProperty::opacity));
    ASSERT_EQ(layer.keyframes.size(), 1u);
    EXPECT_EQ(layer.keyframes[0].property, KeyframeProperty::volume);
}

TEST(KeyframeEdits, CrosspointToggleStaysWithinTheMatrix)
{
    model::Layer layer = keyedLayer();
    const model::AudioChannelMatrix before = layer.audioMatrix;
    // Index 0, 65 and negative indices are refused and leave the matrix as it was, while 64 is
    // accepted; toggling 2 to 3 sets its gain to 1, and toggling it again restores the matrix.
    for (const auto& [input, output] : std::vector<std::pair<qint64, qint64>>{{0, 1}, {1, 65}, {65, 1}, {-1, -1}})
        EXPECT_FALSE(toggleLayerAudioCrosspoint(layer, input, output)) << input << "->" << output;
    EXPECT_EQ(layer.audioMatrix, before);
    EXPECT_TRUE(toggleLayerAudioCrosspoint(layer, 2, 3));
    EXPECT_EQ(layer.audioMatrix.gain(2, 3), 1.0);
    EXPECT_TRUE(toggleLayerAudioCrosspoint(layer, 2, 3));
    EXPECT_EQ(layer.audioMatrix, before);
    EXPECT_TRUE(toggleLayerAudioCrosspoint(layer, 64, 64));
}

}  // namespace keyframe_edits_test
}  // namespace tv::compositor
