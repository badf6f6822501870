// The rules of the keyframe curve lanes: lane size and value mapping per
// property, the curve's path per easing and its edge runs, the exposed-span
// cut (same picture, bounded work for a clip hours long), dot and tangent
// hit areas and drags, keyframe moves with partners, header layout and the
// read-outs.

#include "model/Layer.h"
#include "ui/compositor/timeline/BezierTangentHandleOverlay.h"
#include "ui/compositor/timeline/CurveLaneRules.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

using model::Keyframe;
using model::KeyframeEasing;
using model::KeyframeProperty;

// Builds a keyframe with a fresh random id, so keyframes made with equal arguments still differ
// and can be told apart by id in lookups and order checks.
Keyframe keyframeAt(double time, double value, KeyframeEasing easing = KeyframeEasing::linear,
                    KeyframeProperty property = KeyframeProperty::opacity)
{
    return Keyframe(QUuid::createUuid(), property, time, value, easing);
}

// Fills the geometry fields directly rather than from a layer, so a test picks the duration and
// zoom outright; the width then follows from duration times pixelsPerSecond, e.g. 4 s at 100 gives
// 400 points.
CurveLaneGeometry laneOf(double duration, double pixelsPerSecond, KeyframeProperty property,
                         double height = kCurveLaneHeight)
{
    CurveLaneGeometry geometry;
    geometry.duration = duration;
    geometry.pixelsPerSecond = pixelsPerSecond;
    geometry.laneHeight = height;
    geometry.scale = curveLaneScale(property);
    return geometry;
}

// One path element flattened to its type and point, so a path's elements compare position by
// position.
struct PathElement {
    QPainterPath::ElementType type;
    QPointF point;
};

// Lists every element of the path in order, including the two CurveToDataElement entries that
// follow each CurveToElement.
std::vector<PathElement> elementsOf(const QPainterPath& path)
{
    std::vector<PathElement> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        out.push_back({e.type, QPointF(e.x, e.y)});
    }
    return out;
}

TEST(CurveLaneRules, LaneWidthIsTheClipAtLeastATenthOfASecondAndThirtySixPoints)
{
    struct Case {
        double in, out, pixelsPerSecond, width;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Width is (out − in) × pixelsPerSecond, raised to at least 0.1 s × pixelsPerSecond and at
    // least 36 points: 0.05 s at 100 gives 5, lifted to 36; at 400 the tenth of a second gives 40.
    // A reversed span (5 to 4) or a NaN end also falls back to 0.1 s, giving 40.
    for (const Case& c : {Case{2, 12, 30, 300}, Case{0, 0.05, 100, 36}, Case{0, 0.05, 400, 40},
                          Case{5, 4, 400, 40}, Case{0, nan, 400, 40}, Case{0, 100, 1, 100}}) {
        model::Layer layer;
        layer.timelineIn = c.in;
        layer.timelineOut = c.out;
        const auto geometry = curveLaneGeometry(layer, c.pixelsPerSecond, 52, curveLaneScale(KeyframeProperty::opacity));
        EXPECT_DOUBLE_EQ(geometry.width(), c.width) << c.in << "..." << c.out << " at " << c.pixelsPerSecond;
    }
}

TEST(CurveLaneRules, ValuesMapOntoTheBandAndPointersBackIntoTheRange)
{
    struct Case {
        KeyframeProperty property;
        double value;
        double y;  // in a 52-point lane
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In a 52-point lane the band runs from y 7 (top of the range) to y 45 (bottom), 38 points
    // tall. Opacity spans 0..1; volume, positionX and rotation reach y 7 at 2, 1.5 and 180 (the
    // pointer cases below show these), and values past the range stick to the edge. +inf clamps to
    // the top; −inf and NaN both land at the bottom.
    for (const Case& c : {Case{KeyframeProperty::opacity, 1, 7}, Case{KeyframeProperty::opacity, 0, 45},
                          Case{KeyframeProperty::opacity, 0.5, 26}, Case{KeyframeProperty::opacity, 1.5, 7},
                          Case{KeyframeProperty::volume, 1, 26}, Case{KeyframeProperty::volume, 3, 7},
                          Case{KeyframeProperty::volume, 2, 7}, Case{KeyframeProperty::positionX, -0.5, 45},
                          Case{KeyframeProperty::positionX, 0.5, 26}, Case{KeyframeProperty::scaleY, 1, 26},
                          Case{KeyframeProperty::rotation, 270, 7}, Case{KeyframeProperty::rotation, 0, 26},
                          Case{KeyframeProperty::opacity, inf, 7}, Case{KeyframeProperty::opacity, -inf, 45},
                          Case{KeyframeProperty::opacity, nan, 45}}) {
        const auto geometry = laneOf(10, 30, c.property);
        EXPECT_DOUBLE_EQ(geometry.yForValue(c.value), c.y) << model::toString(c.property).toStdString() << " " << c.value;
    }
    struct Pointer {
        KeyframeProperty property;
        double y;
        double value;
    };
    // The inverse mapping clamps too: y −30 above the band reads as opacity 1 and y 80 below it as
    // 0; rotation's y 7 reads 180, the top of its range.
    for (const Pointer& c : {Pointer{KeyframeProperty::opacity, 26, 0.5}, Pointer{KeyframeProperty::opacity, -30, 1},
                             Pointer{KeyframeProperty::opacity, 80, 0}, Pointer{KeyframeProperty::volume, 7, 2},
                             Pointer{KeyframeProperty::volume, 26, 1}, Pointer{KeyframeProperty::positionY, 45, -0.5},
                             Pointer{KeyframeProperty::rotation, 7, 180}, Pointer{KeyframeProperty::rotation, 26, 0}}) {
        const auto geometry = laneOf(10, 30, c.property);
        EXPECT_DOUBLE_EQ(*geometry.valueAt(c.y), c.value) << model::toString(c.property).toStdString() << " at y " << c.y;
    }
    // timeAt divides x by pixelsPerSecond and clamps into 0..duration: x 150 at 100 per second is
    // 1.5 s, x 900 caps at the 2-s duration, and a NaN x reads as 0.
    const auto lane = laneOf(2, 100, KeyframeProperty::opacity);
    EXPECT_DOUBLE_EQ(lane.timeAt(-40), 0);
    EXPECT_DOUBLE_EQ(lane.timeAt(150), 1.5);
    EXPECT_DOUBLE_EQ(lane.timeAt(900), 2);
    EXPECT_DOUBLE_EQ(lane.timeAt(nan), 0);
}

TEST(CurveLaneRules, LanesOfFourteenPointsOrLessHaveNoBandAndTakeNoValue)
{
    // The band is the lane height less 14 points of margin, so at 14 or less it has no height and
    // no value is read.
    for (const double height : {0.0, 10.0, 14.0}) {
        const auto geometry = laneOf(10, 30, KeyframeProperty::opacity, height);
        EXPECT_FALSE(geometry.hasValueBand()) << height;
        EXPECT_FALSE(geometry.valueAt(5).has_value()) << height;
        EXPECT_EQ(geometry.pointsPerValueUnit(), 0.0) << height;
    }
    // A 15-point lane leaves a 1-point band, so one opacity unit spans exactly one point.
    const auto thin = laneOf(10, 30, KeyframeProperty::opacity, 15);
    EXPECT_TRUE(thin.hasValueBand());
    EXPECT_DOUBLE_EQ(thin.pointsPerValueUnit(), 1.0);
}

TEST(CurveLaneRules, EachEasingDrawsItsSegment)
{
    // Opacity 0.5 -> 1 from 1 s to 3 s at 100 points per second, a 4-s clip:
    // (100, 26) -> (300, 7), with a flat lead-in and tail.
    const auto geometry = laneOf(4, 100, KeyframeProperty::opacity);
    using T = QPainterPath::ElementType;
    struct Case {
        KeyframeEasing easing;
        std::vector<PathElement> segment;  // after the lead-in to (100, 26)
    };
    // 52 − 14 = 38 points of band for opacity's 0..1 range.
    const double k = 38;  // points per opacity unit
    // Eased segments are cubics over the 200-point span: easeInOut puts its controls at 45% and
    // 55% of the width on the end levels, easeIn pulls both controls toward the end, easeOut
    // toward the start, and hold runs flat then jumps. Bezier control 1 is start + (0.25·200,
    // −0.2·38) and control 2 is end + (−0.5·200, −0.1·38), from a's outTangent and b's inTangent.
    const std::vector<Case> cases = {
        {KeyframeEasing::linear, {{T::LineToElement, {300, 7}}}},
        {KeyframeEasing::easeInOut,
         {{T::CurveToElement, {190, 26}}, {T::CurveToDataElement, {210, 7}}, {T::CurveToDataElement, {300, 7}}}},
        {KeyframeEasing::easeIn,
         {{T::CurveToElement, {200, 26}}, {T::CurveToDataElement, {300, 7}}, {T::CurveToDataElement, {300, 7}}}},
        {KeyframeEasing::easeOut,
         {{T::CurveToElement, {100, 26}}, {T::CurveToDataElement, {200, 7}}, {T::CurveToDataElement, {300, 7}}}},
        {KeyframeEasing::hold, {{T::LineToElement, {300, 26}}, {T::LineToElement, {300, 7}}}},
        {KeyframeEasing::bezier,
         {{T::CurveToElement, {100 + 200 * 0.25, 26 - k * 0.2}},
          {T::CurveToDataElement, {300 - 200 * 0.5, 7 + k * -0.1}},
          {T::CurveToDataElement, {300, 7}}}},
    };
    for (const Case& c : cases) {
        Keyframe a = keyframeAt(1, 0.5, c.easing);
        a.outTangent = {0.25, 0.2};
        Keyframe b = keyframeAt(3, 1);
        b.inTangent = {0.5, -0.1};
        // The static value 0.8 is passed but unused here: with keyframes present the lead-in sits
        // at the first keyframe's value, y 26.
        const CurvePaths paths = curvePaths({a, b}, 0.8, geometry, 0, geometry.width());
        std::vector<PathElement> expected = {{T::MoveToElement, {0, 26}}, {T::LineToElement, {100, 26}}};
        expected.insert(expected.end(), c.segment.begin(), c.segment.end());
        expected.push_back({T::LineToElement, {400, 7}});
        const auto line = elementsOf(paths.line);
        ASSERT_EQ(line.size(), expected.size()) << model::toString(c.easing).toStdString();
        for (std::size_t i = 0; i < line.size(); ++i) {
            EXPECT_EQ(line[i].type, expected[i].type) << model::toString(c.easing).toStdString() << " element " << i;
            EXPECT_NEAR(line[i].point.x(), expected[i].point.x(), 1e-9) << model::toString(c.easing).toStdString() << " " << i;
            EXPECT_NEAR(line[i].point.y(), expected[i].point.y(), 1e-9) << model::toString(c.easing).toStdString() << " " << i;
        }
        // The area rises from the lane's bottom-left, follows the same
        // points and closes at the bottom-right.
        const auto area = elementsOf(paths.area);
        // The area is a move to the bottom-left (0, 52), every line element, then the bottom-right
        // (400, 52) and a return to (0, 52): three more elements than the line.
        ASSERT_EQ(area.size(), expected.size() + 3) << model::toString(c.easing).toStdString();
        EXPECT_EQ(area.front().point, QPointF(0, 52));
        EXPECT_EQ(area[1].point, QPointF(0, 26));
        EXPECT_EQ(area[area.size() - 2].point, QPointF(400, 52));
        EXPECT_EQ(area.back().point, QPointF(0, 52));
    }
}

TEST(CurveLaneRules, EdgeRunsFollowTheKeyframesAtTheEnds)
{
    const auto geometry = laneOf(4, 100, KeyframeProperty::opacity);
    using T = QPainterPath::ElementType;
    struct Case {
        const char* what;
        std::vector<Keyframe> keyframes;
        double staticValue;
        std::vector<QPointF> line;
    };
    // Each case's line points: with no keyframes the static value draws the whole line; a keyframe
    // at time 0 starts the line on itself; a keyframe past the 4-s clip ends the line at x 600,
    // beyond the 400-point lane; equal times draw a vertical step.
    const std::vector<Case> cases = {
        {"no keyframes: one flat line at the static value", {}, 0.5, {{0, 26}, {400, 26}}},
        {"a static opacity of 1.5 sits at the top", {}, 1.5, {{0, 7}, {400, 7}}},
        {"one keyframe at 2 s: flat to it and on", {keyframeAt(2, 0)}, 1, {{0, 45}, {200, 45}, {400, 45}}},
        {"a keyframe at 0 has no lead-in", {keyframeAt(0, 1), keyframeAt(4, 0)}, 1, {{0, 7}, {400, 45}}},
        {"a last keyframe past the edge has no tail", {keyframeAt(1, 1), keyframeAt(6, 0)}, 1,
         {{0, 7}, {100, 7}, {600, 45}}},
        {"two keyframes at one time step straight up", {keyframeAt(1, 0), keyframeAt(1, 1)}, 1,
         {{0, 45}, {100, 45}, {100, 7}, {400, 7}}},
    };
    for (const Case& c : cases) {
        const CurvePaths paths = curvePaths(c.keyframes, c.staticValue, geometry, 0, geometry.width());
        const auto line = elementsOf(paths.line);
        ASSERT_EQ(line.size(), c.line.size()) << c.what;
        for (std::size_t i = 0; i < line.size(); ++i) {
            EXPECT_EQ(line[i].type, i == 0 ? T::MoveToElement : T::LineToElement) << c.what;
            EXPECT_EQ(line[i].point, c.line[i]) << c.what << " element " << i;
        }
        const auto area = elementsOf(paths.area);
        // From the last curve point straight to the bottom-right corner.
        EXPECT_EQ(area[area.size() - 3].point, c.line.back()) << c.what;
        EXPECT_EQ(area[area.size() - 2].point, QPointF(400, 52)) << c.what;
    }
    // Nothing to draw on a lane without a size.
    EXPECT_TRUE(curvePaths({}, 1, laneOf(4, 100, KeyframeProperty::opacity, 0), 0, 400).line.isEmpty());
}

// Paints the area in translucent red and the line as a 2-point round-capped white stroke on black,
// into an image the size of the window, so two path sets can be compared pixel for pixel over that
// span.
QImage rendered(const CurvePaths& paths, const QRectF& window)
{
    QImage image(window.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shifting by the window's top-left makes lane x = window.left() land on image column 0.
    painter.translate(-window.topLeft());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 0, 0, 120));
    painter.drawPath(paths.area);
    painter.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(paths.line);
    return image;
}

TEST(CurveLaneRules, TheExposedSpanDrawsTheSamePictureFromItsOwnSegments)
{
    // Every easing, keyframes every 2 s over 200 s at 30 points per second.
    std::vector<Keyframe> keyframes;
    for (int i = 0; i < 100; ++i) {
        // Values are (i·37 mod 11)/10, somewhere in 0..1; easings cycle through six entries, and
        // out tangents rotate through dv −0.3, 0 and 0.3, so every segment kind appears with
        // varied handles.
        Keyframe keyframe = keyframeAt(1 + 2.0 * i, (i * 37 % 11) / 10.0, model::kAllKeyframeEasings[i % 6]);
        keyframe.outTangent = {0.4, (i % 3) * 0.3 - 0.3};
        keyframe.inTangent = {0.2, 0.1};
        keyframes.push_back(keyframe);
    }
    // A 202-s lane at 30 points per second is 6060 points wide; the window at 5900 therefore ends
    // on the lane's right edge, where the tail and the area's closing corner fall inside it.
    const auto geometry = laneOf(202, 30, KeyframeProperty::opacity);
    const CurvePaths whole = curvePaths(keyframes, 1, geometry, 0, geometry.width());
    for (const double from : {0.0, 1234.5, 3000.0, 5900.0}) {
        const QRectF window(from, 0, 160, 52);
        const CurvePaths cut = curvePaths(keyframes, 1, geometry, window.left(), window.right());
        // The cut must build fewer than a quarter of the whole curve's elements yet render
        // identically inside the window.
        EXPECT_LT(cut.line.elementCount(), whole.line.elementCount() / 4) << from;
        EXPECT_EQ(rendered(cut, window), rendered(whole, window)) << "span from " << from;
    }
}

// The largest difference of one channel between two pictures.
int largestDifference(const QImage& a, const QImage& b)
{
    // Compares red, green and blue only, and reads b at a's size, so both images must share
    // dimensions.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            largest = std::max({largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                std::abs(p.blue() - q.blue())});
        }
    return largest;
}

TEST(CurveLaneRules, ACurveFarWiderThanTheSpanIsCutToItWithTheSameShape)
{
    // Segments of 3000 points under a 160-point window: each eased one is
    // cut to its part over the window; the picture differs by no more than
    // the flattening of a shorter curve.
    std::vector<Keyframe> keyframes;
    for (int i = 0; i < 7; ++i) {
        Keyframe keyframe = keyframeAt(100.0 * i, (i % 2) ? 0.1 : 0.9, model::kAllKeyframeEasings[i % 6]);
        keyframe.outTangent = {0.6, 0.4};
        keyframe.inTangent = {0.3, -0.2};
        keyframes.push_back(keyframe);
    }
    // 600 s at 30 points per second makes each 100-s segment 3000 points wide, against a 160-point
    // window.
    const auto geometry = laneOf(600, 30, KeyframeProperty::opacity);
    const CurvePaths whole = curvePaths(keyframes, 1, geometry, 0, geometry.width());
    for (const double from : {1000.0, 4500.0, 7400.0, 10000.0, 16000.0}) {
        const QRectF window(from, 0, 160, 52);
        const CurvePaths cut = curvePaths(keyframes, 1, geometry, window.left(), window.right());
        // Exact equality is not required here: a cut curve is flattened differently when stroked,
        // so up to 24 levels of difference in any channel are allowed.
        EXPECT_LE(largestDifference(rendered(cut, window), rendered(whole, window)), 24) << "span from " << from;
    }
}

TEST(CurveLaneRules, AClipOfAThousandMillionSecondsBuildsOnlyItsExposedSegments)
{
    // A keyframe every 10 s: a hundred million of them would be the whole
    // curve; the exposed span holds a handful.
    std::vector<Keyframe> keyframes;
    for (int i = 0; i < 100000; ++i)
        keyframes.push_back(keyframeAt(5e8 + 10.0 * i, (i % 2) * 1.0, KeyframeEasing::easeInOut));
    // At 400 points per second over 1e9 s the lane is 4e11 points wide; the keyframes start at 5e8
    // s and fill only a million seconds of it.
    const auto geometry = laneOf(1e9, 400, KeyframeProperty::opacity);
    // The window starts on keyframe 500 (5e8 + 5000 s) and its 2000 points cover 5 s, half of the
    // gap to the next keyframe.
    const double from = (5e8 + 10.0 * 500) * 400;
    const CurvePaths cut = curvePaths(keyframes, 1, geometry, from, from + 2000);
    // Bounds on element counts prove only the few segments touching the window were built, and the
    // finite bounding width shows no coordinate overflowed.
    EXPECT_LT(cut.line.elementCount(), 40);
    EXPECT_LT(cut.area.elementCount(), 45);
    EXPECT_TRUE(std::isfinite(cut.area.boundingRect().width()));
}

TEST(CurveLaneRules, DotsTakeClicksOnTheirCirclesTheLaterOnTop)
{
    const auto geometry = laneOf(4, 100, KeyframeProperty::opacity);
    const Keyframe a = keyframeAt(1, 0.5);  // (100, 26)
    const Keyframe b = keyframeAt(1.05, 0.5);  // (105, 26)
    // The hit radius lies between 3.9 and 4.2 points: (103, 29) misses because it is √18 ≈ 4.24
    // away diagonally.
    EXPECT_EQ(dotAt({a}, geometry, {100, 26}), a.id);
    EXPECT_EQ(dotAt({a}, geometry, {103.9, 26}), a.id);
    EXPECT_FALSE(dotAt({a}, geometry, {104.2, 26}).has_value());
    EXPECT_FALSE(dotAt({a}, geometry, {103, 29}).has_value());
    // At 102.5 both dots are 2.5 points away; the one drawn later, b, wins.
    EXPECT_EQ(dotAt({a, b}, geometry, {102.5, 26}), b.id);
}

TEST(CurveLaneRules, TangentHandlesSitOnTheBezierControlsAndStoreTheDrag)
{
    const auto geometry = laneOf(4, 100, KeyframeProperty::opacity);  // k = 38
    Keyframe a = keyframeAt(1, 0.5, KeyframeEasing::bezier);  // (100, 26)
    Keyframe b = keyframeAt(3, 0.5, KeyframeEasing::linear);  // (300, 26)
    Keyframe c = keyframeAt(4, 0, KeyframeEasing::bezier);    // last: no segment
    const QUuid layerID = QUuid::createUuid();
    // Only a bezier keyframe that has a following keyframe gets an overlay: a yields one toward b,
    // b is linear, and c is last, so exactly one results.
    const auto overlays = bezierTangentOverlays(layerID, {a, b, c}, geometry);
    ASSERT_EQ(overlays.size(), 1u);
    const BezierTangentHandleOverlay& overlay = overlays.front();
    EXPECT_EQ(overlay.startKeyframeID, a.id);
    EXPECT_EQ(overlay.endKeyframeID, b.id);
    // Negative because lane y grows downward while values grow upward: 38 points per opacity unit,
    // flipped.
    EXPECT_DOUBLE_EQ(overlay.pixelsPerValueUnit, -38);
    // With the tangents left at their defaults the handles sit 66 points inside each end of the
    // 200-point segment, on the end values' level.
    EXPECT_EQ(overlay.handlePoint(TangentHandle::out), QPointF(166, 26));
    EXPECT_EQ(overlay.handlePoint(TangentHandle::in), QPointF(234, 26));
    // Both hits are about 7.2 points from their handle (√(36+16)); (200, 26) is 34 points from
    // either and misses.
    EXPECT_EQ(tangentHandleAt(overlays, {172, 30})->handle, TangentHandle::out);
    EXPECT_EQ(tangentHandleAt(overlays, {228, 22})->handle, TangentHandle::in);
    EXPECT_FALSE(tangentHandleAt(overlays, {200, 26}).has_value());

    struct Drag {
        TangentHandle handle;
        QPointF pointer;
        double dt, dv;
    };
    // The out handle gives dt = (x − 100)/200 and dv = (26 − y)/38; the in handle measures dt back
    // from the end, (300 − x)/200, with dv of the opposite sign. dt clamps into 0..1 (x 40 gives
    // 0, x 0 for the in handle gives 1) while dv is not clamped: y −100 yields 126/38.
    for (const Drag& d : {Drag{TangentHandle::out, {100, 6}, 0, 20.0 / 38}, Drag{TangentHandle::out, {150, 26}, 0.25, 0},
                          Drag{TangentHandle::out, {40, 26}, 0, 0}, Drag{TangentHandle::out, {900, -100}, 1, 126.0 / 38},
                          Drag{TangentHandle::in, {250, 6}, 0.25, -20.0 / 38},
                          Drag{TangentHandle::in, {500, 26}, 0, 0}, Drag{TangentHandle::in, {0, 26}, 1, 0}}) {
        const auto tangent = overlay.draggedTangent(d.handle, d.pointer);
        ASSERT_TRUE(tangent.has_value());
        EXPECT_DOUBLE_EQ(tangent->dt, d.dt) << d.pointer.x() << "," << d.pointer.y();
        EXPECT_NEAR(tangent->dv, d.dv, 1e-12) << d.pointer.x() << "," << d.pointer.y();
    }
    // A zero-width segment cannot turn a pointer x into a fraction of its span, so no tangent
    // results.
    BezierTangentHandleOverlay sameTime = overlay;
    sameTime.endPoint.setX(sameTime.startPoint.x());
    EXPECT_FALSE(sameTime.draggedTangent(TangentHandle::out, {150, 10}).has_value());
    // With no points per value unit the pointer's height cannot map back to a value, so no tangent
    // results.
    BezierTangentHandleOverlay noBand = overlay;
    noBand.pixelsPerValueUnit = 0;
    EXPECT_FALSE(noBand.draggedTangent(TangentHandle::out, {150, 10}).has_value());
}

TEST(CurveLaneRules, AMovedKeyframeTakesItsPartnerAndKeepsTheTimeOrder)
{
    model::Layer layer;
    const Keyframe x1 = keyframeAt(1, 0.1, KeyframeEasing::linear, KeyframeProperty::positionX);
    const Keyframe y1 = keyframeAt(1.04, 0.2, KeyframeEasing::linear, KeyframeProperty::positionY);
    const Keyframe y2 = keyframeAt(1.05, 0.3, KeyframeEasing::linear, KeyframeProperty::positionY);
    const Keyframe x2 = keyframeAt(3, 0.4, KeyframeEasing::linear, KeyframeProperty::positionX);
    const Keyframe r = keyframeAt(1, 10, KeyframeEasing::linear, KeyframeProperty::rotation);
    layer.keyframes = {x1, y1, y2, x2, r};

    // x1's partner is the positionY keyframe y1, 0.04 s away, not y2 at 0.05 s; the partner must
    // be of the other position axis and close in time.
    EXPECT_EQ(partnerKeyframe(layer, x1.id), y1.id);
    EXPECT_FALSE(partnerKeyframe(layer, x2.id).has_value());  // y2 is 1.95 s away
    EXPECT_FALSE(partnerKeyframe(layer, r.id).has_value());   // rotation moves alone
    EXPECT_FALSE(partnerKeyframe(layer, QUuid::createUuid()).has_value());

    // Moving x1 to 4 s with value 0.9 carries y1 to the same time; afterwards the list is
    // reordered by time.
    ASSERT_TRUE(moveKeyframe(layer, x1.id, 4, 0.9, y1.id));
    std::vector<QUuid> order;
    for (const Keyframe& k : layer.keyframes)
        order.push_back(k.id);
    // Equal times keep their list order: the moved x1 comes before y1.
    EXPECT_EQ(order, (std::vector<QUuid>{r.id, y2.id, x2.id, x1.id, y1.id}));
    EXPECT_DOUBLE_EQ(layer.keyframes[3].value, 0.9);
    EXPECT_DOUBLE_EQ(layer.keyframes[4].timeOffset, 4);
    EXPECT_DOUBLE_EQ(layer.keyframes[4].value, 0.2);  // the partner keeps its value
    // An id not on the layer moves nothing and reports false.
    EXPECT_FALSE(moveKeyframe(layer, QUuid::createUuid(), 1, 1));
}

TEST(CurveLaneRules, HeaderButtonsKeepRightOfTheBadge)
{
    // In a 300-point lane the badge sits at (6, 4) with the given 80×14 size; the reset button is
    // right-aligned at 300 − 6 − 20 = 274, and the 9-wide add button sits 5 points left of it at
    // 260. Both buttons are 12 tall at y 5, centred on the badge's midline of 11.
    const CurveLaneHeaderLayout layout = curveLaneHeaderLayout(300, 80, 14, 9, 20, 12);
    EXPECT_EQ(layout.badge, QRectF(6, 4, 80, 14));
    EXPECT_EQ(layout.resetButton, QRectF(274, 5, 20, 12));
    EXPECT_EQ(layout.addButton, QRectF(260, 5, 9, 12));
    // A lane narrower than its header keeps the buttons inside it.
    const CurveLaneHeaderLayout narrow = curveLaneHeaderLayout(36, 80, 14, 9, 20, 12);
    // A 36-point lane cannot fit the 80-point badge, yet the buttons stay within its 6-point
    // margin and right edge.
    EXPECT_GE(narrow.addButton.left(), 6);
    EXPECT_LE(narrow.resetButton.right(), 36);
}

TEST(CurveLaneRules, ReadOutsTakeTheIntegerPartAndShowDashesForNoNumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Percent {
        double value;
        QString text;
    };
    // Percent readouts truncate toward zero: 0.999 is 99% and −0.015 (−1.5%) is −1%. Non-finite
    // values show "--", and huge magnitudes saturate at the 64-bit integer limits.
    for (const Percent& c : {Percent{0.75, u"75%"_s}, Percent{0.999, u"99%"_s}, Percent{2, u"200%"_s},
                             Percent{0, u"0%"_s}, Percent{-0.015, u"-1%"_s}, Percent{nan, u"--"_s},
                             Percent{inf, u"--"_s}, Percent{-inf, u"--"_s},
                             Percent{1e30, u"9223372036854775807%"_s},
                             Percent{-1e30, u"-9223372036854775808%"_s}})
        EXPECT_EQ(percentReadout(c.value), c.text) << c.value;
    // Decimal readouts use two places; −0.125 shows as −0.13.
    EXPECT_EQ(decimalReadout(270), u"270.00"_s);
    EXPECT_EQ(decimalReadout(-0.125), u"-0.13"_s);
    EXPECT_EQ(decimalReadout(nan), u"--"_s);
    // A huge value prints as 2^63, so its magnitude is capped there before formatting rather than
    // printed in full.
    EXPECT_EQ(decimalReadout(1e300), u"9223372036854775808.00"_s);

    // A title is the given prefix, the percent readout, " @ ", then the keyframe time with two
    // decimals and "s"; a NaN value still gets its time.
    EXPECT_EQ(percentKeyframeTitle(u"Opacity Keyframe: "_s, keyframeAt(1.25, 0.5)), u"Opacity Keyframe: 50% @ 1.25s"_s);
    EXPECT_EQ(percentKeyframeTitle(u"Volume Keyframe: "_s, keyframeAt(0, 1)), u"Volume Keyframe: 100% @ 0.00s"_s);
    EXPECT_EQ(percentKeyframeTitle(u"Volume Keyframe: "_s, keyframeAt(0, nan)), u"Volume Keyframe: -- @ 0.00s"_s);
    // Animation titles take a label from the property, so scaleX reads "Width", followed by the
    // decimal readout.
    EXPECT_EQ(animationKeyframeTitle(keyframeAt(1.5, 12, KeyframeEasing::linear, KeyframeProperty::rotation)),
              u"Rotation: 12.00 @ 1.50s"_s);
    EXPECT_EQ(animationKeyframeTitle(keyframeAt(0, 0.25, KeyframeEasing::linear, KeyframeProperty::scaleX)),
              u"Width: 0.25 @ 0.00s"_s);
    EXPECT_EQ(easingSubmenuTitle(KeyframeEasing::easeInOut), u"Easing Curve (Ease In / Out)"_s);
    // The toggle flips bezier to easeInOut and turns linear, easeInOut and hold into bezier.
    EXPECT_EQ(toggledEasing(KeyframeEasing::bezier), KeyframeEasing::easeInOut);
    for (const KeyframeEasing easing : {KeyframeEasing::linear, KeyframeEasing::easeInOut, KeyframeEasing::hold})
        EXPECT_EQ(toggledEasing(easing), KeyframeEasing::bezier);
}

}  // namespace
}  // namespace tv::ui
