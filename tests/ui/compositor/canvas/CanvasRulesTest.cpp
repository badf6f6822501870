// The stage canvas's rules: the page in the view, zoom and pan steps, the
// layers that get a frame, frame rectangles, resizes per corner, turns of
// the rotation handle, guides and read-outs.

#include "model/CompositionTimeline.h"
#include "ui/compositor/canvas/CanvasRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui::canvas {
namespace canvas_rules_test {

void expectRect(const QRectF& actual, const QRectF& expected, double tolerance = 0.01)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

model::Layer layerAt(double x, double y, double width, double height, qint64 zIndex = 0,
                     model::MediaType type = model::MediaType::video)
{
    model::Layer layer;
    layer.id = QUuid::createUuid();
    layer.source.mediaType = type;
    layer.x = x;
    layer.y = y;
    layer.width = width;
    layer.height = height;
    layer.zIndex = zIndex;
    return layer;
}

TEST(CanvasRules, PageFitsTheViewWithItsMargins)
{
    struct Case {
        QSizeF view;
        QRectF page;
    };
    const Case cases[] = {
        {{1000, 700}, {84, 116, 832, 468}},
        {{150, 100}, {28.78, 24, 92.44, 52}},
        // m = 180: the margin stays 180, 90 each side.
        {{2000, 1500}, {90, 238.125, 1820, 1023.75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view.width());
        expectRect(pageRect(c.view, 1920, 1080), c.page);
    }
    const QRectF tiny = pageRect(QSizeF(10, 10), 1920, 1080);
    EXPECT_GE(tiny.width(), 1.0);
    EXPECT_GE(tiny.height(), 1.0 / (1920.0 / 1080.0) - 1e-9);
}

TEST(CanvasRules, ZoomStepsStopAtTheBoundsAndTruncateTheLabel)
{
    EXPECT_DOUBLE_EQ(zoomedOut(0.6), 0.5);
    EXPECT_DOUBLE_EQ(zoomedIn(3.9), 4.0);
    EXPECT_DOUBLE_EQ(zoomedIn(1.0), 1.25);
    EXPECT_EQ(zoomLabel(1.25), u"125%"_s);
    EXPECT_EQ(zoomLabel(1.237), u"123%"_s);
    EXPECT_EQ(zoomLabel(std::numeric_limits<double>::quiet_NaN()), u"--"_s);
    EXPECT_NEAR(wheelZoom(1.0, 120), 1.1, 1e-12);
    EXPECT_NEAR(wheelZoom(1.1, -120), 1.0, 1e-12);
    EXPECT_NEAR(wheelZoom(1.0, 240), 1.21, 1e-12);
    EXPECT_DOUBLE_EQ(wheelZoom(3.9, 1200), 4.0);
}

TEST(CanvasRules, PanTranslationIsBoundByTheView)
{
    const QSizeF pan = pannedOffset(QSizeF(0, 0), QPointF(5000, -20), QSizeF(1000, 700));
    EXPECT_DOUBLE_EQ(pan.width(), 1000.0);
    EXPECT_DOUBLE_EQ(pan.height(), -20.0);
    EXPECT_TRUE(isClick(QPointF(1.5, -1.9)));
    EXPECT_FALSE(isClick(QPointF(0, 2)));
}

TEST(CanvasRules, ShownLayersFollowTheDurationAndSkipSoundAndGroups)
{
    model::CompositionTimeline timeline;
    model::CompositionTrack muted;
    muted.isMuted = true;
    model::Layer top = layerAt(0, 0, 1, 1, 5);
    top.isLooping = true;
    model::Layer audio = layerAt(0, 0, 1, 1, 1, model::MediaType::audio);
    audio.isLooping = true;
    muted.layers = {top, audio};
    model::CompositionTrack plain;
    model::Layer bottom = layerAt(0, 0, 1, 1, 2);
    bottom.isLooping = true;
    model::Layer group = layerAt(0, 0, 1, 1, 0, model::MediaType::group);
    group.isLooping = true;
    plain.layers = {bottom, group};
    timeline.tracks = {muted, plain};
    // Every layer loops: no duration, so every picture layer shows, muted or not, by zIndex.
    ASSERT_LE(timeline.duration(), 0.0);
    const auto shown = shownLayers(timeline, 0.0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].id, bottom.id);
    EXPECT_EQ(shown[1].id, top.id);
}

TEST(CanvasRules, FramesKeepEightPointsAndDeltasDivideByTheZoom)
{
    model::Layer thin = layerAt(0.1, 0.2, 0.001, 0.5);
    const QRectF frame = frameRect(animatedFrame(thin, 0.0), QSizeF(1000, 500));
    expectRect(frame, QRectF(100, 100, 8, 250));
    const QPointF delta = fractionDelta(QPointF(100, 0), 2.0, QSizeF(500, 300));
    EXPECT_DOUBLE_EQ(delta.x(), 0.1);
    // A collapsed pane divides by one point, never by zero.
    EXPECT_DOUBLE_EQ(fractionDelta(QPointF(3, 0), 0.0, QSizeF(0, 0)).x(), 3.0);
}

TEST(CanvasRules, CornersMoveTheirOwnEdges)
{
    const QRectF base(0.1, 0.2, 0.3, 0.4);
    struct Case {
        ResizeCorner corner;
        QPointF delta;
        QRectF result;
    };
    const Case cases[] = {
        {ResizeCorner::topLeft, {0.35, 0}, {0.45, 0.2, 0.02, 0.4}},
        {ResizeCorner::topLeft, {-0.1, -0.1}, {0.0, 0.1, 0.4, 0.5}},
        {ResizeCorner::topRight, {0.1, 0.1}, {0.1, 0.3, 0.4, 0.3}},
        {ResizeCorner::bottomLeft, {0.1, 0.1}, {0.2, 0.2, 0.2, 0.5}},
        {ResizeCorner::bottomRight, {-0.5, -0.5}, {0.1, 0.2, 0.02, 0.02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.corner));
        expectRect(resizedFrame(c.corner, base, c.delta), c.result, 1e-9);
    }
}

TEST(CanvasRules, RotationFollowsTheHandleFromWhereItIsDrawn)
{
    const QSizeF frame(200, 100);
    // From the rest position of an unturned frame: the handle sits 59 points above the centre.
    struct Case {
        QPointF translation;
        double degrees;
    };
    const Case cases[] = {
        {{159, 59}, 90},   // straight right of the centre
        {{0, 159}, 180},   // straight below
        {{-159, 59}, 270}, // straight left
        {{0, -20}, 0},     // straight above
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_NEAR(draggedRotation(frame, 0.0, c.translation, 1.0), c.degrees, 1e-9);
    }
    // At zoom 2 the same window translation reaches half as far.
    EXPECT_NEAR(draggedRotation(frame, 0.0, QPointF(318, 118), 2.0), 90.0, 1e-9);
    // A turned layer keeps its rotation on a grab and turns on from there.
    EXPECT_NEAR(draggedRotation(frame, 90.0, QPointF(0, 1), 1.0), 90.0 + std::atan(1.0 / 59.0) * 180 / M_PI, 1e-9);
    EXPECT_NEAR(draggedRotation(frame, 90.0, QPointF(0, 0), 1.0), 90.0, 1e-9);
}

TEST(CanvasRules, GuidesAndRotationReadouts)
{
    EXPECT_EQ(centreGuides(0.25, 0.1, 0.5, 0.2), (Guides{0.5, std::nullopt}));
    EXPECT_EQ(centreGuides(0.26, 0.39, 0.5, 0.2), (Guides{0.5, 0.5}));
    EXPECT_EQ(centreGuides(0.3, 0.5, 0.5, 0.2), (Guides{}));
    EXPECT_EQ(rotationReadout(0.05), std::nullopt);
    EXPECT_EQ(rotationReadout(-12.7), std::optional<QString>(u"-12\u00b0"_s));
    EXPECT_EQ(rotationReadout(std::numeric_limits<double>::infinity()), std::optional<QString>(u"--"_s));
    EXPECT_EQ(rotationReadout(1e30), std::optional<QString>(u"9223372036854775807\u00b0"_s));
}

}  // namespace canvas_rules_test
}  // namespace tv::ui::canvas
