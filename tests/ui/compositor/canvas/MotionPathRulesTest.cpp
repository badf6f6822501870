// The canvas motion path's rules: samples and tick dots over the clip's
// length, the key times that get handles, the position waypoints and their
// bezier segments, the easing a double click sets and the values waypoint
// and tangent drags write.

#include "ui/compositor/canvas/MotionPathRules.h"

#include <gtest/gtest.h>

namespace tv::ui::canvas {
namespace motion_path_rules_test {

using P = model::KeyframeProperty;
using E = model::KeyframeEasing;

// Checks, on an 800 x 450 canvas, the pure functions that turn a layer's keyframes into
// motion-path geometry and turn canvas drags back into keyframe values. Each test builds a layer
// with clip, appends keyframes with key, calls a rule and compares points with expectPoint. The
// layer's static box is x 0.1, y 0.2, width 0.4, height 0.5, so with no animation its centre is
// (0.3, 0.45) in canvas fractions, that is (240, 202.5) in points. Keyframe times are offsets from
// the clip's in point, while layerCentre takes a timeline time.
const QSizeF kCanvas(800, 450);

// Builds a video layer whose box fractions give the static centre used throughout; in and out are
// timeline seconds, and out equal to in gives a zero-length clip.
model::Layer clip(double in, double out)
{
    model::Layer layer;
    layer.id = QUuid::createUuid();
    layer.source.mediaType = model::MediaType::video;
    layer.x = 0.1;
    layer.y = 0.2;
    layer.width = 0.4;
    layer.height = 0.5;
    layer.timelineIn = in;
    layer.timelineOut = out;
    return layer;
}

// Appends a keyframe with a fresh id and returns it so a test can read its id or set a tangent;
// every caller uses the reference at once, before the next append.
model::Keyframe& key(model::Layer& layer, P property, double time, double value, E easing = E::linear)
{
    layer.keyframes.emplace_back(QUuid::createUuid(), property, time, value, easing);
    return layer.keyframes.back();
}

// Compares both coordinates within 1e-6, since centres come from floating products such as 800 *
// 0.3.
void expectPoint(QPointF actual, QPointF expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6);
}

TEST(MotionPathRules, WithoutPositionKeysThePathStaysOnTheStaticCentre)
{
    model::Layer layer = clip(2, 6);
    // Opacity keys do not move the path, yet they still count as key times, so keyTimes reports 0
    // and 3 while waypoints and segments stay empty.
    key(layer, P::opacity, 0, 1);
    key(layer, P::opacity, 3, 0);
    const std::vector<QPointF> samples = pathSamples(layer, kCanvas);
    // A 4-second clip gives 61 samples, and the empty clip below also gets 61, so the count does
    // not follow the length.
    ASSERT_EQ(samples.size(), 61u);
    for (const QPointF& sample : samples)
        expectPoint(sample, QPointF(800 * 0.3, 450 * 0.45));
    EXPECT_EQ(keyTimes(layer), (std::vector<double>{0, 3}));
    EXPECT_TRUE(positionWaypoints(layer).empty());
    EXPECT_TRUE(bezierSegments(layer).empty());
}

TEST(MotionPathRules, SamplesFollowTheAnimatedCentreFromInToOut)
{
    model::Layer layer = clip(10, 14);
    key(layer, P::positionX, 0, 0.0);
    key(layer, P::positionX, 4, 0.5);
    key(layer, P::scaleX, 0, 0.2);
    key(layer, P::scaleX, 4, 0.6);
    // positionX acts as the box's left edge and scaleX as its width, so the centre is positionX +
    // scaleX / 2: 0 + 0.1 at the start and 0.5 + 0.3 at the end, while Y stays on 0.45.
    const std::vector<QPointF> samples = pathSamples(layer, kCanvas);
    expectPoint(samples.front(), QPointF(800 * (0.0 + 0.1), 450 * 0.45));
    expectPoint(samples.back(), QPointF(800 * (0.5 + 0.3), 450 * 0.45));
    // Sample 30 of 61 is halfway, offset 2 of 4, which is timeline time 12 because the clip starts
    // at 10.
    expectPoint(samples[30], layerCentre(layer, 12, kCanvas));
}

TEST(MotionPathRules, TickDotsFourASecondAtMostFortyOne)
{
    const struct {
        double length;
        std::size_t dots;
    } cases[] = {{0.2, 0}, {0.24, 0}, {0.25, 2}, {1.0, 5}, {2.6, 11}, {10.0, 41}, {500.0, 41}, {1e12, 41}};
    for (const auto& c : cases) {
        model::Layer layer = clip(3, 3 + c.length);
        EXPECT_EQ(tickDots(layer, kCanvas).size(), c.dots) << c.length;
    }
    model::Layer empty = clip(5, 5);  // taken as 0.1 s: no dots, 61 samples
    EXPECT_TRUE(tickDots(empty, kCanvas).empty());
    EXPECT_EQ(pathSamples(empty, kCanvas).size(), 61u);
}

TEST(MotionPathRules, KeyTimesRoundToHundredthsAndMerge)
{
    model::Layer layer = clip(0, 10);
    key(layer, P::opacity, 2.004, 1);
    key(layer, P::positionX, 1.999, 0);
    key(layer, P::rotation, 0.125, 0);
    key(layer, P::positionY, 0.5, 0);
    // Times round to hundredths before merging: 2.004 and 1.999 both become 2.0 and appear once,
    // 0.125 rounds up to 0.13, and the list is sorted across all properties.
    EXPECT_EQ(keyTimes(layer), (std::vector<double>{0.13, 0.5, 2.0}));
}

TEST(MotionPathRules, WaypointsPairEachXWithTheFirstNearbyY)
{
    model::Layer layer = clip(0, 10);
    const QUuid x0id = key(layer, P::positionX, 1.0, 0.1).id;
    const QUuid y0id = key(layer, P::positionY, 1.04, 0.2).id;
    key(layer, P::positionY, 1.02, 0.3);  // later in the list, earlier in time: the partner
    key(layer, P::positionX, 1.03, 0.4);  // shares the same Y
    key(layer, P::positionX, 3.0, 0.5);   // no Y within 0.05 s
    // X at 1.0 has Y keys at 1.04 and 1.02 within 0.05 s and pairs with 1.02, not with the one
    // listed first; X at 1.03 takes the same Y, so one Y can serve two waypoints, and X at 3.0 is
    // dropped for lack of a partner.
    const std::vector<PositionWaypoint> waypoints = positionWaypoints(layer);
    ASSERT_EQ(waypoints.size(), 2u);
    EXPECT_EQ(waypoints[0].x.id, x0id);
    EXPECT_DOUBLE_EQ(waypoints[0].y.value, 0.3);
    EXPECT_DOUBLE_EQ(waypoints[1].x.value, 0.4);
    EXPECT_DOUBLE_EQ(waypoints[1].y.value, 0.3);
    EXPECT_NE(waypoints[0].y.id, y0id);
}

TEST(MotionPathRules, OnlySegmentsLeavingABezierWaypointGetTangents)
{
    model::Layer layer = clip(0, 10);
    key(layer, P::positionX, 0, 0.1, E::bezier);
    key(layer, P::positionY, 0, 0.1);
    key(layer, P::positionX, 2, 0.2, E::linear);
    key(layer, P::positionY, 2, 0.2);
    key(layer, P::positionX, 4, 0.3, E::bezier);
    key(layer, P::positionY, 4, 0.3);
    key(layer, P::positionX, 6, 0.4, E::bezier);  // the last: begins no segment
    key(layer, P::positionY, 6, 0.4);
    // A segment joins consecutive waypoints only when the starting X keyframe is bezier; the Y
    // keys stay linear here, so the X easing alone decides: 0 to 2 and 4 to 6 qualify, 2 to 4 does
    // not because 2 is linear.
    const std::vector<BezierSegment> segments = bezierSegments(layer);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_DOUBLE_EQ(segments[0].startX.timeOffset, 0);
    EXPECT_DOUBLE_EQ(segments[0].endX.timeOffset, 2);
    EXPECT_DOUBLE_EQ(segments[1].startX.timeOffset, 4);
    EXPECT_DOUBLE_EQ(segments[1].endY.timeOffset, 6);
}

TEST(MotionPathRules, ADoubleClickTogglesBetweenBezierAndEaseInOut)
{
    model::Layer layer = clip(0, 10);
    key(layer, P::positionX, 1, 0, E::bezier);
    key(layer, P::positionX, 2, 0, E::hold);
    key(layer, P::opacity, 3, 0, E::bezier);
    // 1.04 still finds the positionX key at 1; bezier toggles to easeInOut, and another easing
    // such as hold toggles to bezier.
    EXPECT_EQ(toggledWaypointEasing(layer, 1.04), E::easeInOut);
    EXPECT_EQ(toggledWaypointEasing(layer, 2), E::bezier);
    EXPECT_EQ(toggledWaypointEasing(layer, 3), E::bezier);  // no positionX keyframe there
    // The opacity key at 3 is ignored: with no positionX key there, waypointEasing gives no value
    // and the toggle falls back to bezier.
    EXPECT_EQ(waypointEasing(layer, 3), std::nullopt);
}

TEST(MotionPathRules, AWaypointDragKeepsTheClipsCornerOnTheCanvas)
{
    model::Layer layer = clip(5, 15);
    key(layer, P::scaleX, 0, 0.2);
    key(layer, P::scaleX, 10, 0.6);  // at offset 5: width 0.4
    // Scale is 0.2 at offset 0 and 0.6 at offset 10, so at offset 5, timeline time 10, the width
    // is 0.4 and the centre is (0.3, 0.45), as for the static box.
    const QPointF start = layerCentre(layer, 10, kCanvas);
    const struct {
        QPointF translation;
        QPointF expected;
    } cases[] = {
        {{0, 0}, {0.1, 0.2}},
        {{80, -45}, {0.2, 0.1}},
        {{-1000, -1000}, {0, 0}},
        {{5000, 5000}, {1, 1}},
    };
    // The result is the box's top-left corner: the dragged centre over the canvas size minus half
    // the width and height, held in 0..1. A drag of (80, -45) adds 80 / 800 = 0.1 and takes 45 /
    // 450 = 0.1, giving (0.2, 0.1); on the zero-size canvas below, point (0.5, 0.5) gives (0.5 -
    // 0.2, 0.5 - 0.25).
    for (const auto& c : cases)
        expectPoint(draggedWaypointPosition(layer, 5, start, c.translation, kCanvas), c.expected);
    // A canvas side below one point divides by one.
    expectPoint(draggedWaypointPosition(layer, 5, QPointF(0.5, 0.5), {}, QSizeF(0, 0)), QPointF(0.3, 0.25));
}

TEST(MotionPathRules, TangentHandlesSitAroundTheCentreAtEachWaypointsTime)
{
    model::Layer layer = clip(0, 10);
    key(layer, P::scaleX, 0, 0.2);
    key(layer, P::scaleX, 4, 0.6);
    key(layer, P::positionX, 0, 0.1, E::bezier).outTangent = {0.4, 0.05};
    key(layer, P::positionY, 0, 0.2, E::bezier).outTangent = {0.4, 0.0};
    key(layer, P::positionX, 4, 0.5).inTangent = {0.3, 0.1};
    key(layer, P::positionY, 4, 0.6).inTangent = {0.3, -0.2};
    // Tangents are stored as {dt, dv}, and the handles are offset only by dv times the canvas
    // size.
    const BezierSegment segment = bezierSegments(layer).at(0);
    const TangentHandles handles = tangentHandles(layer, segment, kCanvas);
    // The start handle is the centre at offset 0, 0.1 + 0.2 / 2 = 0.2 across; the out handle adds
    // X's dv of 0.05 to give 0.25.
    expectPoint(handles.start, QPointF(800 * 0.2, 450 * 0.45));
    expectPoint(handles.out, QPointF(800 * 0.25, 450 * 0.45));  // dv 0 in Y: on the centre's line
    // At offset 4 the centre is 0.5 + 0.6 / 2 = 0.8 across and 0.6 + 0.25 = 0.85 down; the in
    // handle subtracts dv, so 0.8 - 0.1 = 0.7 and 0.85 + 0.2 = 1.05, past the canvas edge.
    expectPoint(handles.end, QPointF(800 * 0.8, 450 * 0.85));
    expectPoint(handles.in, QPointF(800 * 0.7, 450 * 1.05));
}

TEST(MotionPathRules, TangentDragsRewriteDvAndBringDtIntoRange)
{
    model::Layer layer = clip(0, 10);
    key(layer, P::positionX, 0, 0.1, E::bezier).outTangent = {1.7, 0};
    key(layer, P::positionY, 0, 0.2, E::bezier).outTangent = {-0.5, 0};
    key(layer, P::positionX, 4, 0.5).inTangent = {0.25, 0};
    key(layer, P::positionY, 4, 0.6).inTangent = {0.5, 0};
    const BezierSegment segment = bezierSegments(layer).at(0);
    const TangentHandles handles = tangentHandles(layer, segment, kCanvas);

    // Both out handles start on the start centre because dv is 0, so the new dv is the drag over
    // the canvas size: 80 / 800 and 45 / 450, both 0.1. dt is held to 0..1, so 1.7 becomes 1.0 and
    // -0.5 becomes 0.
    const DraggedTangents out = draggedTangents(layer, segment, TangentEnd::out, handles.out, {80, 45}, kCanvas);
    EXPECT_EQ(out.x.dt, 1.0);
    EXPECT_EQ(out.y.dt, 0.0);
    EXPECT_NEAR(out.x.dv, 0.1, 1e-9);
    EXPECT_NEAR(out.y.dv, 0.1, 1e-9);

    // The in handle points back: moving it right shortens the entering reach.
    const DraggedTangents in = draggedTangents(layer, segment, TangentEnd::in, handles.in, {80, -90}, kCanvas);
    // The in dv is measured from the moved handle back to the end centre: -80 / 800 = -0.1 and 90
    // / 450 = 0.2, while dt values already inside 0..1 stay as they were.
    EXPECT_EQ(in.x.dt, 0.25);
    EXPECT_EQ(in.y.dt, 0.5);
    EXPECT_NEAR(in.x.dv, -0.1, 1e-9);
    EXPECT_NEAR(in.y.dv, 0.2, 1e-9);
}

}  // namespace motion_path_rules_test
}  // namespace tv::ui::canvas
