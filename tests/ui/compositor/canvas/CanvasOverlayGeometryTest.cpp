// The stage canvas overlay's geometry without a widget: what a point hits
// (frames, corner and rotation handles, warp points, waypoints and tangent
// dots), the hit areas' tooltips, and how far a frame's drawing reaches.

#include "ui/compositor/canvas/CanvasOverlayGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui::canvas {
namespace canvas_overlay_geometry_test {

// An 800 x 450 page drawn 100 points right and 50 down; the frame at
// (0.1, 0.2) of 0.25 x 0.2 covers (180, 140) to (380, 230) in view points.
constexpr QSizeF kPage(800, 450);
// 100 + 0.1 x 800 = 180 and 50 + 0.2 x 450 = 140; 180 + 0.25 x 800 = 380 and 140 + 0.2 x 450 =
// 230.
constexpr QPointF kTopLeft(180, 140);
constexpr QPointF kBottomRight(380, 230);
constexpr QPointF kCentre(280, 185);

model::Layer frameLayer(const QString& title)
{
    model::Layer layer;
    // A new id on each call lets two frames built here be told apart by id.
    layer.id = QUuid::createUuid();
    layer.source.mediaType = model::MediaType::video;
    layer.source.name = title;
    layer.x = 0.1;
    layer.y = 0.2;
    layer.width = 0.25;
    layer.height = 0.2;
    layer.timelineOut = 10;
    return layer;
}

OverlayScene sceneOf(std::optional<QUuid> selected)
{
    OverlayScene scene;
    scene.page = kPage;
    // A pure translation, so a view point is its page point plus (100, 50).
    scene.pageToView = QTransform::fromTranslate(100, 50);
    scene.selectedLayerID = selected;
    return scene;
}

struct HitCase {
    const char* what;
    QPointF point;
    Gesture gesture;
    // Read only when the expected gesture is corner.
    ResizeCorner corner = ResizeCorner::topLeft;
};

void expectHits(const OverlayScene& scene, const std::vector<model::Layer>& shown, std::initializer_list<HitCase> cases)
{
    for (const HitCase& c : cases) {
        const OverlayHit hit = hitTest(scene, c.point, shown);
        EXPECT_EQ(hit.gesture, c.gesture) << c.what;
        if (c.gesture == Gesture::corner) {
            EXPECT_EQ(hit.corner, c.corner) << c.what;
        }
        // A pan hit carries no layer, and every other gesture names one.
        EXPECT_EQ(hit.layer == nullptr, c.gesture == Gesture::pan) << c.what;
    }
}

TEST(CanvasOverlayGeometry, TheSelectedFrameAnswersWithItsHandles)
{
    const model::Layer layer = frameLayer(u"Clip"_s);
    // The corner reach is 14 points on both axes, but 15 to the side misses. The rotation handle
    // sits 15 above the top edge, and its bar ends between 143 and 145.
    expectHits(sceneOf(layer.id), {layer},
               {
                   {"inside", kCentre, Gesture::move},
                   {"top-left corner", kTopLeft, Gesture::corner, ResizeCorner::topLeft},
                   {"within reach of the corner", kTopLeft + QPointF(-14, -14), Gesture::corner, ResizeCorner::topLeft},
                   {"past the corner's reach", kTopLeft + QPointF(-15, 0), Gesture::pan},
                   {"top-right corner", QPointF(380, 140), Gesture::corner, ResizeCorner::topRight},
                   {"bottom-left corner", QPointF(180, 230), Gesture::corner, ResizeCorner::bottomLeft},
                   {"bottom-right corner", kBottomRight, Gesture::corner, ResizeCorner::bottomRight},
                   {"rotation handle above the top edge", QPointF(280, 125), Gesture::rotate},
                   {"the handle's bar reaches into the frame", QPointF(280, 143), Gesture::rotate},
                   {"beside the handle", QPointF(290, 125), Gesture::pan},
                   {"below the handle's bar", QPointF(280, 145), Gesture::move},
                   {"the page", QPointF(50, 50), Gesture::pan},
               });
}

TEST(CanvasOverlayGeometry, UnselectedAndLockedFramesOnlyMove)
{
    model::Layer layer = frameLayer(u"Clip"_s);
    const HitCase plain[] = {
        {"corner", kTopLeft, Gesture::move},
        {"outside the corner", kTopLeft + QPointF(-10, -10), Gesture::pan},
        {"rotation handle", QPointF(280, 125), Gesture::pan},
    };
    // Each case runs alone against an unselected frame.
    for (const HitCase& c : plain)
        expectHits(sceneOf(std::nullopt), {layer}, {c});
    layer.isLocked = true;
    // A locked frame behaves like an unselected one even when it is selected.
    for (const HitCase& c : plain)
        expectHits(sceneOf(layer.id), {layer}, {c});
}

TEST(CanvasOverlayGeometry, TheTopmostFrameWinsAndTurnedFramesTurnTheirHandles)
{
    model::Layer under = frameLayer(u"Under"_s);
    model::Layer over = frameLayer(u"Over"_s);
    // The upper frame now spans 260 to 460 across. 300 lies in both frames, while 200 lies only in
    // the lower one.
    over.x = 0.2;
    const OverlayScene scene = sceneOf(std::nullopt);
    EXPECT_EQ(hitTest(scene, QPointF(300, 185), {under, over}).layer->id, over.id) << "the later frame lies above";
    EXPECT_EQ(hitTest(scene, QPointF(200, 185), {under, over}).layer->id, under.id);

    // Turned a quarter clockwise about its centre, the top-left corner lies at
    // the top right.
    model::Layer turned = frameLayer(u"Turned"_s);
    turned.rotation = 90;
    const OverlayScene selected = sceneOf(turned.id);
    // The frame's top-left is (-100, -45) from its centre. A quarter turn clockwise with y
    // pointing down moves it to (45, -100).
    const OverlayHit corner = hitTest(selected, kCentre + QPointF(45, -100), {turned});
    EXPECT_EQ(corner.gesture, Gesture::corner);
    EXPECT_EQ(corner.corner, ResizeCorner::topLeft);
    // The turned frame's bounds swap to 90 wide by 200 tall about the same centre.
    const QRectF bounds = frameBounds(selected, turned);
    EXPECT_NEAR(bounds.width(), 90, 1e-6);
    EXPECT_NEAR(bounds.height(), 200, 1e-6);
    EXPECT_NEAR(bounds.center().x(), kCentre.x(), 1e-6);
    EXPECT_NEAR(bounds.center().y(), kCentre.y(), 1e-6);
}

TEST(CanvasOverlayGeometry, WarpPointsOfTheSelectedFrameComeBeforeItsCorners)
{
    model::Layer layer = frameLayer(u"Warped"_s);
    layer.warpMesh = model::ProjectionWarpMesh(true, 3, 3);
    // Point (1, 1) moved to a quarter across and halfway down the frame: 180 + 0.25 x 200 = 230
    // and 140 + 0.5 x 90 = 185, which is kTopLeft + (50, 45).
    layer.warpMesh->setControlPoint(1, 1, {0.25, 0.5});
    const OverlayScene scene = sceneOf(layer.id);
    const struct {
        QPointF point;
        qint64 column;
        qint64 row;
    } points[] = {{kTopLeft, 0, 0}, {kTopLeft + QPointF(50, 45), 1, 1}, {kBottomRight + QPointF(-4, 0), 2, 2}};
    for (const auto& p : points) {
        const OverlayHit hit = hitTest(scene, p.point, {layer});
        EXPECT_EQ(hit.gesture, Gesture::warpPoint);
        EXPECT_EQ(hit.column, p.column);
        EXPECT_EQ(hit.row, p.row);
    }
    EXPECT_EQ(hitTest(scene, kCentre, {layer}).gesture, Gesture::move) << "the moved point left the centre";
    // The tooltip counts columns and rows from one, so point (1, 1) reads 2, 2.
    EXPECT_EQ(toolTip(hitTest(scene, kTopLeft + QPointF(50, 45), {layer})),
              u"Warp point 2, 2: drag to bend the picture"_s);
    layer.warpMesh->isEnabled = false;
    EXPECT_EQ(hitTest(scene, kTopLeft, {layer}).gesture, Gesture::corner) << "a switched-off mesh has no points";
}

// A clip moving from (0.1, 0.2) at 0 s to (0.5, 0.4) at 4 s: its centre
// runs from (280, 185) to (600, 275) in view points.
model::Layer pathLayer(model::KeyframeEasing easing)
{
    model::Layer layer = frameLayer(u"Path"_s);
    using P = model::KeyframeProperty;
    layer.keyframes = {model::Keyframe(QUuid::createUuid(), P::positionX, 0.0, 0.1, easing),
                       model::Keyframe(QUuid::createUuid(), P::positionY, 0.0, 0.2, easing),
                       model::Keyframe(QUuid::createUuid(), P::positionX, 4.0, 0.5, easing),
                       model::Keyframe(QUuid::createUuid(), P::positionY, 4.0, 0.4, easing)};
    return layer;
}

TEST(CanvasOverlayGeometry, WaypointsLieAboveTheFramesAndTangentDotsAboveTheWaypoints)
{
    const model::Layer eased = pathLayer(model::KeyframeEasing::easeInOut);
    OverlayScene scene = sceneOf(eased.id);
    scene.motionPathLayer = &eased;
    // The first waypoint is at the frame's centre. A point 13 off on each axis still hits it,
    // ahead of the frame's move area.
    const OverlayHit first = hitTest(scene, kCentre + QPointF(13, -13), {eased});
    EXPECT_EQ(first.gesture, Gesture::waypoint) << "over the frame's own move area";
    EXPECT_EQ(first.timeOffset, 0.0);
    // handlePoint is in page points: (280, 185) minus (100, 50) is (180, 135).
    EXPECT_EQ(first.handlePoint, QPointF(180, 135));
    const OverlayHit last = hitMotionPath(scene, QPointF(600, 275));
    EXPECT_EQ(last.gesture, Gesture::waypoint);
    EXPECT_EQ(last.timeOffset, 4.0);
    // 15 points to the side of the last waypoint is out of its reach.
    EXPECT_EQ(hitMotionPath(scene, QPointF(600, 275) + QPointF(15, 0)).gesture, Gesture::none);

    const model::Layer layer = pathLayer(model::KeyframeEasing::bezier);
    scene.selectedLayerID = layer.id;
    scene.motionPathLayer = &layer;
    const std::vector<BezierSegment> segments = bezierSegments(layer);
    // Two position times give one segment between 0 s and 4 s.
    ASSERT_EQ(segments.size(), 1u);
    const TangentHandles handles = tangentHandles(layer, segments.front(), kPage);
    for (const auto& [end, at] : {std::pair{TangentEnd::out, handles.out}, std::pair{TangentEnd::in, handles.in}}) {
        // The page-point handle is mapped to the view and offset one point short of the dot's
        // reach.
        const OverlayHit dot = hitTest(scene, scene.pageToView.map(at) + QPointF(kTangentDotReach - 1, 0), {layer});
        EXPECT_EQ(dot.gesture, Gesture::tangent);
        EXPECT_EQ(dot.end, end);
        EXPECT_EQ(dot.handlePoint, at);
        EXPECT_EQ(toolTip(dot), u"Bezier tangent: drag to shape the path"_s);
    }

    model::Layer locked = layer;
    locked.isLocked = true;
    // The same path, locked: its tangent dots are gone, and the waypoint tooltip notes the lock.
    scene.motionPathLayer = &locked;
    EXPECT_NE(hitMotionPath(scene, scene.pageToView.map(handles.out)).gesture, Gesture::tangent)
        << "a locked clip shows no tangent dots";
    EXPECT_EQ(toolTip(hitMotionPath(scene, QPointF(600, 275))),
              u"Position Waypoint @ 4.00s (clip is locked): click to jump here"_s);
    scene.motionPathLayer = nullptr;
    // With no motion path layer set, nothing on the path can be hit.
    EXPECT_EQ(hitMotionPath(scene, QPointF(600, 275)).gesture, Gesture::none) << "no path drawn, no waypoints";
}

TEST(CanvasOverlayGeometry, EachHitAreaNamesItsGesture)
{
    model::Layer layer = frameLayer(u"Clip"_s);
    const OverlayScene scene = sceneOf(layer.id);
    const struct {
        QPointF point;
        QString tip;
    } cases[] = {
        {kCentre, u"Clip: drag to move"_s},
        {kTopLeft, u"Drag to resize"_s},
        {QPointF(280, 125), u"Drag to rotate"_s},
        {QPointF(50, 50), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolTip(hitTest(scene, c.point, {layer})), c.tip);
    layer.title = u"Titled"_s;
    layer.isLocked = true;
    // Once titled and locked, the move area's tooltip shows the title and the lock instead of the
    // drag hint.
    EXPECT_EQ(toolTip(hitTest(scene, kCentre, {layer})), u"Titled (locked)"_s);
    EXPECT_EQ(frameTitle(layer), u"Titled"_s);
}

TEST(CanvasOverlayGeometry, AFramesReachCoversItsBadgeAndWhenSelectedItsHandles)
{
    const model::Layer layer = frameLayer(u"Clip"_s);
    const OverlayScene scene = sceneOf(layer.id);
    // A 40 x 14 badge fits within the box, so only the box and its margin count.
    const QRectF plain = frameReach(scene, layer, false, QSizeF(40, 14));
    // The box, 4 points of pen and antialiasing on each side.
    EXPECT_EQ(plain, QRectF(kTopLeft - QPointF(4, 4), kBottomRight + QPointF(4, 4)));
    const QRectF wideBadge = frameReach(scene, layer, false, QSizeF(300, 14));
    // A 300-wide badge reaches 180 + 4 + 300 + 4 = 488, past the box's own right side at 384.
    EXPECT_EQ(wideBadge.right(), kTopLeft.x() + 4 + 300 + 4);
    const QRectF selected = frameReach(scene, layer, true, QSizeF(40, 14));
    // The rotation handle's top lies kRotationHandleY from the frame's top, less half the handle's
    // height.
    const double handleTop = kTopLeft.y() + kRotationHandleY - kRotationHandleHeight / 2;
    EXPECT_LE(selected.top(), handleTop - 1);
    // Corner handles stick out half a side past the frame's edges.
    EXPECT_LE(selected.left(), kTopLeft.x() - kHandleSide / 2);
    EXPECT_GE(selected.bottom(), kBottomRight.y() + kHandleSide / 2);
}

}  // namespace canvas_overlay_geometry_test
}  // namespace tv::ui::canvas
