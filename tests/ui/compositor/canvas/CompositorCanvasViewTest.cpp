// The stage canvas on a model with fake neighbours: the page and its zoom
// and pan, frames moved, resized and turned by the pointer (one undo step
// a drag, a click only selects), locked layers, the warp grid, the frame's
// menu, the zoom strip, the inspector pane's tabs and the motion path's
// waypoints, tangent dots and menu. Grabs are probed for colours at named
// points.

#include "compositor/StageCompositorFakes.h"
#include "media/FrameBus.h"
#include "output/MeshWarpRenderer.h"
#include "output/WarpMeshPreviewCache.h"
#include "support/ManualStepScheduler.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/canvas/CanvasRules.h"
#include "ui/compositor/canvas/CanvasZoomControlsView.h"
#include "ui/compositor/canvas/MotionPathRules.h"
#include "ui/compositor/canvas/CompositorCanvasView.h"
#include "ui/compositor/inspector/CompositorInspectorPane.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QSemaphore>
#include <QTest>
#include <QStyleHints>
#include <QThreadPool>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace canvas_view_test {

using compositor::editing_test::CompositorRig;
using Property = model::KeyframeProperty;

bool closeTo(QColor actual, QColor expected, int tolerance = 40)
{
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// The pixels whose channels differ by more than `tolerance`.
int pixelsApart(const QImage& a, const QImage& b, int tolerance)
{
    // Two images of different sizes count every pixel of `a` as apart, so a size mismatch can
    // never pass an expectation of zero.
    if (a.size() != b.size())
        return a.width() * a.height();
    int apart = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            // The alpha channel is checked here on its own because closeTo compares only red,
            // green and blue; a pixel counts once even if several channels differ.
            if (!closeTo(p, q, tolerance) || std::abs(p.alpha() - q.alpha()) > tolerance)
                ++apart;
        }
    }
    return apart;
}

// Fixture for widget tests on a real window: build() fills the `layer` member, show() copies it
// into a one-track timeline and opens a 1000 x 700 view on it, and the helpers map page fractions
// to view points and drive the overlay with the mouse.
class CanvasView : public ::testing::Test {
protected:
    // Every test here shows and grabs a window, so without an X display the whole fixture is
    // skipped rather than failed.
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    }

    // One track of one looping layer at (x, y, w, h); the model then the view.
    model::Layer& build(double x, double y, double w, double h)
    {
        // Each call gives the layer a fresh id, so a test that calls build() again gets a layer
        // the previous model never held.
        layer.id = QUuid::createUuid();
        layer.source.mediaType = model::MediaType::video;
        layer.source.name = u"Clip"_s;
        layer.x = x;
        layer.y = y;
        layer.width = w;
        layer.height = h;
        // The clip spans 0 to 10 s, so the default playhead at 0 and the scrub times the tests use
        // (2, 4 and 8 s) all fall inside it.
        layer.timelineIn = 0;
        layer.timelineOut = 10;
        // Returns the fixture's own layer so a test can set title, keys, lock or mesh before
        // show(); after show() the model holds a copy, and changes must go through the model's
        // edit calls instead.
        return layer;
    }
    // Order matters: the model first, then the view state made over it, then the view made over
    // the state. Calling show() again replaces all three, which is why tests destroy the old view
    // before rebuilding.
    void show()
    {
        model::CompositionTimeline timeline;
        model::CompositionTrack track;
        track.layers = {layer};
        timeline.tracks = {track};
        // The model is rebuilt from a copy of `layer`, so current() rather than `layer` reflects
        // edits made through the view.
        model = rig.make(timeline);
        canvasState = std::make_unique<CompositorViewState>(*model, CompositorViewState::Options{rig.defaults.get()});
        CompositorCanvasView::Options options;
        options.surface.frameBus = &bus;
        options.steps = &steps;
        // The renderer, cache and pool given here are the fixture's members, so a test that
        // replaces `warps` must do so before show() for the view to use it.
        options.warpRenderer = warps;
        options.warpPreviews = &previews;
        options.warpPool = &pool;
        view = std::make_unique<CompositorCanvasView>(options, *canvasState);
        // All the page numbers in these tests follow from this size: at zoom 1 and no pan the page
        // fills (84, 116, 832, 468) of the view.
        view->resize(1000, 700);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // Dereferences the model's lookup without a check, so it must only be called while the layer
    // is still in the model.
    [[nodiscard]] const model::Layer& current() const { return *model->findLayer(layer.id); }
    // Maps a page fraction to a view point at the current zoom and pan and rounds it. For example,
    // at zoom 1 with no pan, at(0.1, 0.1) is 84 + 83.2 and 116 + 46.8, rounding to (167, 163).
    [[nodiscard]] QPoint at(double fx, double fy) const { return view->viewPoint(QPointF(fx, fy)).toPoint(); }
    // Presses at `from`, moves through each point and releases at the last one; an empty path
    // releases where it pressed, which makes the drag a plain click.
    void drag(QPoint from, std::initializer_list<QPoint> path)
    {
        QWidget* overlay = view->overlay();
        QTest::mousePress(overlay, Qt::LeftButton, {}, from);
        for (const QPoint& p : path) {
            QTest::mouseMove(overlay, p);
            // Posted events are flushed after each move so the view's queued updates land before
            // the next move is judged.
            QCoreApplication::sendPostedEvents();
        }
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, path.size() ? *std::prev(path.end()) : from);
        QCoreApplication::sendPostedEvents();
    }
    // Sends a native pinch at the view's centre; as the pan-and-zoom test traces, each zoom step
    // multiplies the scale by one plus `value`, and Begin/End bracket one gesture.
    void pinch(Qt::NativeGestureType type, double value)
    {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(500, 350),
                                  QPointF(500, 350), view->mapToGlobal(QPointF(500, 350)), value, QPointF());
        QApplication::sendEvent(view->overlay(), &event);
    }
    // Grabs the whole view for one pixel, so each call repaints; tests that probe several points
    // grab once and read the image instead.
    [[nodiscard]] QColor pixel(QPoint point) { return view->grab().toImage().pixelColor(point); }

    CompositorRig rig;
    // The bus is made without a device; the view only receives it through its surface options.
    media::FrameBus bus{nullptr};
    model::Layer layer;
    std::unique_ptr<compositor::StageCompositorViewModel> model;
    std::unique_ptr<CompositorViewState> canvasState;  // the model's, shared by its views
    // Timers in the view run on this scheduler, so time passes only when a test calls
    // steps.advance().
    tv::test::ManualStepScheduler steps;
    // Warps without a GPU (the perspective fallback), made on the test's own
    // pool, which is emptied before the cache goes.
    std::shared_ptr<output::MeshWarpRenderer> warps = std::make_shared<output::MeshWarpRenderer>(nullptr, nullptr, nullptr);
    output::WarpMeshPreviewCache previews;
    QThreadPool pool;
    // Declared last so it is destroyed first, before the pool, cache and renderer it was handed.
    std::unique_ptr<CompositorCanvasView> view;
};

// Covers the page's fit, Ctrl+wheel and pinch zooming, and how zoom and pan move both the view's
// mapping and the surface widget.
TEST_F(CanvasView, PageZoomAndPanFollowTheModel)
{
    build(0.1, 0.1, 0.3, 0.3);
    show();
    const QRectF page = view->pageRect();
    EXPECT_EQ(page, QRectF(84, 116, 832, 468));
    // The surface widget sits exactly on the page rectangle, so its geometry moves with zoom and
    // pan as well.
    EXPECT_EQ(view->surface()->geometry(), QRect(84, 116, 832, 468));
    // Ctrl+wheel: x1.1 a notch; a plain wheel leaves the zoom.
    QWheelEvent plain(QPointF(500, 350), view->mapToGlobal(QPointF(500, 350)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->overlay(), &plain);
    // Without Ctrl the wheel does not zoom.
    EXPECT_DOUBLE_EQ(canvasState->canvasZoomScale(), 1.0);
    QWheelEvent notch(QPointF(500, 350), view->mapToGlobal(QPointF(500, 350)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->overlay(), &notch);
    // One notch of 120 at Ctrl gives 1.0 x 1.1.
    EXPECT_NEAR(canvasState->canvasZoomScale(), 1.1, 1e-9);
    // A pinch of 3 from 2 stops at 4; the next pinch of 0.5 starts from 4.
    canvasState->setCanvasZoomScale(2.0);
    pinch(Qt::BeginNativeGesture, 0);
    pinch(Qt::ZoomNativeGesture, 0.5);
    pinch(Qt::ZoomNativeGesture, 1.0);  // 1.5 x 2 = 3
    pinch(Qt::EndNativeGesture, 0);
    EXPECT_DOUBLE_EQ(canvasState->canvasZoomScale(), 4.0);
    pinch(Qt::BeginNativeGesture, 0);
    // A new gesture starts from the clamped 4, not from 6: 4 x (1 - 0.5) = 2.
    pinch(Qt::ZoomNativeGesture, -0.5);
    pinch(Qt::EndNativeGesture, 0);
    EXPECT_DOUBLE_EQ(canvasState->canvasZoomScale(), 2.0);
    // The page is scaled about the view's centre and panned.
    canvasState->setCanvasPanOffset(QSizeF(10, -20));
    QCoreApplication::sendPostedEvents();
    // The page point is centre + zoom x (unzoomed point - centre) + pan. For the page's top-left:
    // 500 + 2 x (84 - 500) + 10 = -322 and 350 + 2 x (116 - 350) - 20 = -138.
    EXPECT_EQ(view->viewPoint(QPointF(0, 0)), QPointF(500 + 2 * (84 - 500) + 10, 350 + 2 * (116 - 350) - 20));
    EXPECT_EQ(view->surface()->geometry().topLeft(), QPoint(500 + 2 * (84 - 500) + 10, 350 + 2 * (116 - 350) - 20));
}

// Presses on empty page outside the frame (0.1 to 0.3), where a drag pans instead of selecting.
TEST_F(CanvasView, EmptyDragPansAndAnEmptyClickClearsTheSelection)
{
    build(0.1, 0.1, 0.2, 0.2);
    show();
    model->selectLayer(layer.id, false);
    // A 30-point move is no click, so it pans by exactly the pointer's move and keeps the
    // selection.
    drag(at(0.8, 0.8), {at(0.8, 0.8) + QPoint(30, 5)});
    EXPECT_EQ(canvasState->canvasPanOffset(), QSizeF(30, 5));
    EXPECT_EQ(model->selectedLayerID(), layer.id);
    // A one-point move counts as a click: the selection clears, yet the move still adds to the
    // pan, giving (31, 5).
    drag(at(0.8, 0.8), {at(0.8, 0.8) + QPoint(1, 0)});
    EXPECT_EQ(model->selectedLayerID(), std::nullopt);
    EXPECT_TRUE(model->selectedLayerIDs().isEmpty());
    EXPECT_EQ(canvasState->canvasPanOffset(), QSizeF(31, 5));  // the tiny movement still pans
}

// Checks that a frame drag shows a guide only when the centre reaches the canvas's centre line,
// that the guide goes on release, and that the whole drag is a single undo step.
TEST_F(CanvasView, AFrameDragMovesTheLayerAsOneStepWithGuides)
{
    build(0.1, 0.1, 0.3, 0.3);
    show();
    const QPoint grab = at(0.2, 0.2);
    QWidget* overlay = view->overlay();
    QTest::mousePress(overlay, Qt::LeftButton, {}, grab);
    // 0.25 of the page right: the centre lands on the canvas's vertical centre line.
    const QPoint centred = grab + QPoint(qRound(0.25 * 832), 0);
    QTest::mouseMove(overlay, grab + QPoint(40, 0));
    QCoreApplication::sendPostedEvents();
    // 40 points moves the centre only to about 0.298, too far from 0.5 for a guide.
    EXPECT_EQ(view->guideX(), std::nullopt);
    QTest::mouseMove(overlay, centred);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view->guideX(), 0.5);
    EXPECT_EQ(view->guideY(), std::nullopt);
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, centred);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view->guideX(), std::nullopt);
    // The result follows the pointer in whole points: 0.1 + 208 / 832.
    EXPECT_NEAR(current().x, 0.1 + qRound(0.25 * 832) / 832.0, 1e-9);  // not snapped to 0.35
    EXPECT_DOUBLE_EQ(current().y, 0.1);
    EXPECT_EQ(model->selectedLayerID(), layer.id);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Transform Layer"_s);
    model->undoManager().undo();
    EXPECT_DOUBLE_EQ(current().x, 0.1);
    // Both moves of the drag were recorded as one step: a single undo returns x to 0.1 and leaves
    // nothing more to undo.
    EXPECT_FALSE(model->undoManager().canUndo());
}

// Checks that a click inside an animated frame selects the layer without writing any key or undo
// step.
TEST_F(CanvasView, AClickOnAnAnimatedLayerOnlySelectsIt)
{
    // Eased position keys: a key written at the playhead would reshape the curve.
    build(0.1, 0.1, 0.3, 0.3);
    layer.keyframes = {model::Keyframe(QUuid::createUuid(), Property::positionX, 0.0, 0.1, model::KeyframeEasing::easeInOut),
                       model::Keyframe(QUuid::createUuid(), Property::positionX, 4.0, 0.5, model::KeyframeEasing::easeInOut)};
    show();
    model->setScrubTime(false, 2.0);
    const auto before = current().keyframes;
    // At 2 s the eased X key puts the frame somewhere between 0.1 and 0.5, so the click point is
    // computed from the animated frame rather than from the layer's stored x.
    const canvas::FrameValues frame = canvas::animatedFrame(current(), 2.0);
    drag(at(frame.x + 0.05, frame.y + 0.05), {});
    EXPECT_EQ(model->selectedLayerID(), layer.id);
    EXPECT_EQ(current().keyframes, before);
    EXPECT_FALSE(model->undoManager().canUndo());
}

// Checks resizing from the bottom-right corner, then that grabbing the rotation handle of an
// already-turned layer keeps its turn.
TEST_F(CanvasView, CornersResizeAndTheTurnStartsFromTheDrawnHandle)
{
    build(0.1, 0.1, 0.3, 0.3);
    show();
    model->selectLayer(layer.id, false);
    // Bottom-right corner by 0.1 of the page each way.
    const QPoint corner = at(0.4, 0.4);
    // The last step is qRound(83.2) = 83 and qRound(46.8) = 47 points, so the expected sizes add
    // 83 / 832 and 47 / 468.
    drag(corner, {corner + QPoint(40, 20), corner + QPoint(qRound(0.1 * 832), qRound(0.1 * 468))});
    EXPECT_NEAR(current().width, 0.3 + qRound(0.1 * 832) / 832.0, 1e-9);
    EXPECT_NEAR(current().height, 0.3 + qRound(0.1 * 468) / 468.0, 1e-9);
    // A bottom-right resize moves only the right and bottom edges, so x stays put.
    EXPECT_DOUBLE_EQ(current().x, 0.1);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Transform Layer"_s);

    // A layer turned to 90: its handle is drawn right of the centre; a
    // one-point grab there keeps about 90 degrees.
    model->editLayer(layer.id, [](model::Layer& l) {
        l.width = 0.3;
        l.height = 0.3;
        l.rotation = 90;
    });
    const QRectF frame = canvas::frameRect(canvas::animatedFrame(current(), 0), view->pageRect().size());
    const QPointF centre = view->pageTransform().map(frame.center());
    // With a 90-degree turn the handle is drawn to the right of the centre, at half the frame's
    // unturned height plus a fixed gap, instead of above it.
    const QPoint handle = (centre + QPointF(frame.height() / 2 + 17, 0)).toPoint();
    drag(handle, {handle + QPoint(0, 1)});
    // A one-point move this far from the centre turns by well under a degree; the two-degree
    // tolerance also covers the handle's rounding to whole points.
    EXPECT_NEAR(current().rotation, 90.0, 2.0);
}

// Checks that a locked layer draws no corner handle, ignores a drag and guides, yet is still
// selected by the press, with no undo step.
TEST_F(CanvasView, ALockedLayerShowsNoHandlesAndDoesNotMoveButSelects)
{
    build(0.1, 0.1, 0.3, 0.3);
    layer.isLocked = true;
    show();
    model->selectLayer(layer.id, false);
    const QPoint corner = at(0.4, 0.4);
    // Just inside the corner, where a selected unlocked frame would draw its cyan handle.
    EXPECT_FALSE(closeTo(pixel(corner + QPoint(3, 3)), system_color::cyan(), 60));
    model->selectLayer(std::nullopt, false);
    drag(at(0.2, 0.2), {at(0.2, 0.2) + QPoint(100, 50)});
    EXPECT_DOUBLE_EQ(current().x, 0.1);
    EXPECT_EQ(view->guideX(), std::nullopt);
    EXPECT_EQ(model->selectedLayerID(), layer.id);
    EXPECT_FALSE(model->undoManager().canUndo());
}

// Checks the unselected outline, the selected outline and warp points, and that a warp point
// dragged past the frame's edge is pinned to it.
TEST_F(CanvasView, SelectionOutlineHandlesAndWarpGridAreDrawn)
{
    build(0.2, 0.2, 0.5, 0.5);
    layer.warpMesh = model::ProjectionWarpMesh(true, 3, 3);
    show();
    const QPoint edge = at(0.2, 0.45) + QPoint(0, 0);
    // On the frame's left edge, halfway down.
    EXPECT_FALSE(closeTo(pixel(edge), system_color::cyan(), 30));  // unselected: a thin white outline
    model->selectLayer(layer.id, false);
    QCoreApplication::sendPostedEvents();
    const QImage selected = view->grab().toImage();
    EXPECT_TRUE(closeTo(selected.pixelColor(at(0.7, 0.3)), system_color::cyan()));
    // The warp grid: corner points cyan, the middle point yellow.
    EXPECT_TRUE(closeTo(selected.pixelColor(at(0.45, 0.45)), system_color::yellow()));
    EXPECT_TRUE(closeTo(selected.pixelColor(at(0.7, 0.7) + QPoint(-1, -1)), system_color::cyan()));

    // Dragging a point past the frame's edge pins it to the edge.
    drag(at(0.45, 0.45), {at(0.45, 0.45) + QPoint(5, 0), at(0.95, 0.45)});
    const QPointF moved = current().warpMesh->controlPoint(1, 1);
    EXPECT_DOUBLE_EQ(moved.x(), 1.0);
    EXPECT_NEAR(moved.y(), 0.5, 0.01);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Edit Warp Mesh"_s);
}

// Checks that a mesh with an unusable column count draws no warp points while the frame and its
// handles still draw.
TEST_F(CanvasView, AMeshOfUnusableCountsShowsNoGrid)
{
    build(0.2, 0.2, 0.5, 0.5);
    model::ProjectionWarpMesh huge(true, 3, 3);
    huge.columns = 1'000'000'000;
    layer.warpMesh = huge;
    show();
    model->selectLayer(layer.id, false);
    QCoreApplication::sendPostedEvents();
    const QImage image = view->grab().toImage();
    EXPECT_FALSE(closeTo(image.pixelColor(at(0.45, 0.45)), system_color::yellow()));
    // The frame and its handles still are.
    EXPECT_TRUE(closeTo(image.pixelColor(at(0.7, 0.7) + QPoint(-1, -1)), system_color::cyan()));
}

// Pictures of warped layers: a 64 x 36 picture, red left, blue right, on a
// frame of the same shape at (0.1, 0.1), 0.4 of the page on each side.
class CanvasWarp : public CanvasView {
protected:
    // 0.4 of an 832 x 468 page is 332.8 x 187.2, the same 16:9 shape as the 64 x 36 picture, and
    // stretch scaling fills the frame with it.
    void buildWarped(const model::ProjectionWarpMesh& mesh)
    {
        build(0.1, 0.1, 0.4, 0.4);
        QImage picture(64, 36, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::red);
        // The temporary painter ends with this statement, so its fill is finished before the image
        // is copied into the thumbnail.
        QPainter(&picture).fillRect(32, 0, 32, 36, Qt::blue);
        layer.source.thumbnail = std::make_shared<const QImage>(picture);
        layer.scalingMode = model::LayerScalingMode::stretch;
        layer.warpMesh = mesh;
    }
    // The frame's colour at a fraction of its width, halfway down.
    [[nodiscard]] QColor frameColor(const QImage& grab, double fx) const
    {
        // Halfway down the frame, which spans 0.1 to 0.5 vertically.
        return grab.pixelColor(at(0.1 + 0.4 * fx, 0.3));
    }
    // Lets the pool's warps finish and their results land.
    QImage settled()
    {
        (void)view->grab();
        pool.waitForDone();
        QCoreApplication::sendPostedEvents();
        return view->grab().toImage();
    }
    // The right column of a 2 x 2 mesh at `x`: the picture squeezed into 0 ... x of the frame.
    [[nodiscard]] static model::ProjectionWarpMesh squeezed(double x)
    {
        // Moving both points of the right column to `x` squeezes the picture into the left part of
        // the frame: for 0.5, red covers 0 to 0.25, blue 0.25 to 0.5, and nothing covers the rest.
        model::ProjectionWarpMesh mesh(true, 2, 2);
        mesh.setControlPoint(1, 0, {x, 0.0});
        mesh.setControlPoint(1, 1, {x, 1.0});
        return mesh;
    }
};

// Checks that the unwarped picture stands in until the warp arrives, and that a changed mesh is
// warped anew while the old result stands in.
TEST_F(CanvasWarp, AWarpedLayerShowsItsPictureWarpedUntilItsMeshChanges)
{
    buildWarped(squeezed(0.5));
    show();
    // Before the warp arrives the picture stands in unwarped.
    const QImage first = view->grab().toImage();
    // At 0.375 the unwarped picture is still in its red left half.
    EXPECT_TRUE(closeTo(frameColor(first, 0.375), Qt::red));
    const QImage warped = settled();
    EXPECT_TRUE(closeTo(frameColor(warped, 0.125), Qt::red));
    EXPECT_TRUE(closeTo(frameColor(warped, 0.375), Qt::blue));
    EXPECT_TRUE(closeTo(frameColor(warped, 0.75), Qt::black));  // the warp left it clear: the page shows
    // The one warp made is held in the fixture's cache.
    EXPECT_EQ(previews.size(), 1u);

    // A new mesh is warped anew; the old warp stands in until then.
    model->performEdit(u"Edit Warp Mesh"_s, u"warp"_s, [&] {
        model->editWarpMesh(layer.id, [](model::ProjectionWarpMesh& mesh) {
            mesh.setControlPoint(1, 0, {1.0, 0.0});
            mesh.setControlPoint(1, 1, {1.0, 1.0});
        });
    });
    QCoreApplication::sendPostedEvents();
    const QImage whole = settled();
    EXPECT_TRUE(closeTo(frameColor(whole, 0.375), Qt::red));
    EXPECT_TRUE(closeTo(frameColor(whole, 0.75), Qt::blue));
    // The cache now holds results for both meshes.
    EXPECT_EQ(previews.size(), 2u);
}

// Runs the same squeeze through a renderer created on the shared frame bus and expects the same
// colours.
TEST_F(CanvasWarp, TheApplicationsRendererWarpsThePictureAlike)
{
    // On the shared bus's GPU device, waited for on the pool's thread.
    warps = output::MeshWarpRenderer::create(media::FrameBus::shared());
    buildWarped(squeezed(0.5));
    show();
    const QImage warped = settled();
    EXPECT_TRUE(closeTo(frameColor(warped, 0.125), Qt::red));
    EXPECT_TRUE(closeTo(frameColor(warped, 0.375), Qt::blue));
    EXPECT_TRUE(closeTo(frameColor(warped, 0.75), Qt::black));
}

// Checks three meshes the view must not warp: one with an unusable row count, one switched off,
// and one with a point that is not a number.
TEST_F(CanvasWarp, AnUnusableOrSwitchedOffMeshShowsThePlainPicture)
{
    model::ProjectionWarpMesh huge = squeezed(0.5);
    huge.rows = 1'000'000'000;
    model::ProjectionWarpMesh off = squeezed(0.5);
    off.isEnabled = false;
    model::ProjectionWarpMesh unkeyed = squeezed(0.5);
    unkeyed.setControlPoint(0, 0, {std::nan(""), 0.0});
    for (const model::ProjectionWarpMesh& mesh : {huge, off, unkeyed}) {
        // The old view goes before show() replaces the model and state it was built on.
        view.reset();
        buildWarped(mesh);
        show();
        model->selectLayer(layer.id, false);
        QCoreApplication::sendPostedEvents();
        const QImage image = settled();
        EXPECT_TRUE(closeTo(frameColor(image, 0.375), Qt::red)) << mesh.rows;
        EXPECT_TRUE(closeTo(frameColor(image, 0.75), Qt::blue)) << mesh.rows;
        // The cache outlives every iteration, so zero at the end means none of the three meshes
        // asked for a warp.
        EXPECT_EQ(previews.size(), 0u) << "no warp is asked for";
    }
}

// Checks that a warp finished after its view was destroyed still lands in the cache but reaches no
// view.
TEST_F(CanvasWarp, AViewClosedWhileItsWarpIsMadeDropsTheResult)
{
    // One thread, held: the view's request waits behind the hold.
    pool.setMaxThreadCount(1);
    QSemaphore hold;
    // The pool's only thread blocks on the semaphore, so the view's warp request queues behind it.
    pool.start([&hold] { hold.acquire(); });
    buildWarped(squeezed(0.5));
    show();
    (void)view->grab();
    // The view is destroyed while its request is still waiting.
    view.reset();
    hold.release();
    // Releasing the hold lets the queued warp run; the wait ensures it has finished before the
    // cache is counted.
    pool.waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(previews.size(), 1u);  // made, and handed to no one
}

// The tooltip a help event at `at` shows on the overlay; empty when none.
// The last tip is closed first: a hidden tip lingers with its text.
QString toolTipAt(QWidget* overlay, QPoint at)
{
    // Tooltip windows are top-level widgets of this class, and deleting them lets a stale tip's
    // text not answer for the next query.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->inherits("QTipLabel"))
            delete window;
    }
    // The help event carries both the overlay-local point and its screen position.
    QHelpEvent help(QEvent::ToolTip, at, overlay->mapToGlobal(at));
    QCoreApplication::sendEvent(overlay, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Checks the tooltip for each hit area of a selected, warped frame, and that locking the layer
// replaces them with the layer's name.
TEST_F(CanvasView, EachHitAreaOfAFrameExplainsItself)
{
    build(0.2, 0.2, 0.5, 0.5);
    layer.title = u"Logo"_s;
    layer.warpMesh = model::ProjectionWarpMesh(true, 3, 3);
    show();
    model->selectLayer(layer.id, false);
    QCoreApplication::sendPostedEvents();
    const struct {
        const char* where;
        QPoint at;
        QString text;
    } cases[] = {
        {"inside", at(0.3, 0.3), u"Logo: drag to move"_s},
        {"beside the bottom-right pin", at(0.7, 0.7) + QPoint(10, 10), u"Drag to resize"_s},
        {"above the top edge", at(0.45, 0.2) + QPoint(0, -15), u"Drag to rotate"_s},
        {"on the middle pin", at(0.45, 0.45), u"Warp point 2, 2: drag to bend the picture"_s},
        {"on the bottom-right pin", at(0.7, 0.7) + QPoint(-1, -1), u"Warp point 3, 3: drag to bend the picture"_s},
        {"empty page", at(0.9, 0.9), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolTipAt(view->overlay(), c.at), c.text) << c.where;
    model->mutateLayer(layer.id, [](model::Layer& l) { l.isLocked = true; });
    QCoreApplication::sendPostedEvents();
    // Over the middle warp point a locked layer offers no edit, only its title marked as locked.
    EXPECT_EQ(toolTipAt(view->overlay(), at(0.45, 0.45)), u"Logo (locked)"_s);
}

// Checks the overlay's accessible canvas: one child per frame named by title, with track and
// times, hit by screen point, reflecting selection and gone after removal.
TEST_F(CanvasView, FramesAreAccessibleChildrenNamedByTitleWithTrackAndTimes)
{
    build(0.2, 0.2, 0.3, 0.3);
    layer.title = u"Logo"_s;
    layer.timelineOut = 8.5;
    show();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view->overlay());
    ASSERT_TRUE(face);
    EXPECT_EQ(face->role(), QAccessible::Canvas);
    ASSERT_EQ(face->childCount(), 1);
    QAccessibleInterface* frame = face->child(0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->text(QAccessible::Name), u"Logo"_s);
    EXPECT_EQ(frame->text(QAccessible::Description),
              model->timeline().tracks[0].name + u", 0.00 s to 8.50 s"_s);
    EXPECT_EQ(face->indexOfChild(frame), 0);
    EXPECT_EQ(frame->parent(), face);
    // Accessible rectangles and childAt work in screen coordinates, so the view point is mapped to
    // global first.
    const QPoint centre = view->overlay()->mapToGlobal(at(0.35, 0.35));
    EXPECT_TRUE(frame->rect().contains(centre));
    EXPECT_EQ(face->childAt(centre.x(), centre.y()), frame);
    const QPoint empty = view->overlay()->mapToGlobal(at(0.8, 0.8));
    EXPECT_EQ(face->childAt(empty.x(), empty.y()), nullptr);
    EXPECT_FALSE(frame->state().selected);
    model->selectLayer(layer.id, false);
    EXPECT_TRUE(frame->state().selected);
    // A removed layer leaves no child, and its old face answers as gone.
    model->removeLayer(layer.id);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(face->childCount(), 0);
    // After removal, the interface the test still holds reports itself invalid instead of a live
    // frame.
    EXPECT_FALSE(frame->isValid());
}

// Each change repaints only the part of the picture it touched: after
// every one the canvas must show what a view opened on the model now shows.
TEST_F(CanvasView, APartlyRepaintedPictureMatchesAFreshView)
{
    // A solid picture in place of media, so every frame paints the same opaque colour.
    QImage picture(160, 90, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(200, 80, 40));
    build(0.1, 0.1, 0.3, 0.3);
    layer.source.thumbnail = std::make_shared<const QImage>(picture);
    // The copies share the picture and size but get new ids and higher zIndex, and are placed to
    // overlap the first frame, so each change to it touches its neighbours' pixels.
    model::Layer under = layer;
    under.id = QUuid::createUuid();
    under.x = 0.35;
    under.y = 0.25;
    under.zIndex = 1;
    under.source.name = u"Under"_s;
    model::Layer over = under;
    over.id = QUuid::createUuid();
    over.x = 0.5;
    over.y = 0.4;
    over.zIndex = 2;
    over.source.name = u"Over"_s;
    model::CompositionTimeline timeline;
    model::CompositionTrack track;
    track.layers = {layer, under, over};
    timeline.tracks = {track};
    model = rig.make(timeline);
    canvasState = std::make_unique<CompositorViewState>(*model, CompositorViewState::Options{rig.defaults.get()});
    CompositorCanvasView::Options options;
    options.surface.frameBus = &bus;
    options.steps = &steps;
    // Built by hand because the fixture's show() makes a one-layer timeline; no warp options are
    // given, since none of these layers has a mesh.
    view = std::make_unique<CompositorCanvasView>(options, *canvasState);
    view->resize(1000, 700);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    (void)view->grab();  // the whole picture painted once

    const QUuid moved = layer.id;
    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"selected", [&] { model->selectLayer(moved, false); }},
        {"dragged over its neighbours", [&] { drag(at(0.2, 0.2), {at(0.25, 0.22), at(0.3, 0.3), at(0.42, 0.33)}); }},
        {"resized by its corner", [&] { drag(at(0.62, 0.63) - QPoint(1, 1), {at(0.6, 0.6), at(0.55, 0.5)}); }},
        {"turned", [&] { model->editLayer(moved, [](model::Layer& l) { l.rotation = 33; }); }},
        {"retitled longer", [&] { model->editLayer(moved, [](model::Layer& l) { l.title = u"A title far longer than the frame it names, reaching well past its edge"_s; }); }},
        {"faded", [&] { model->editLayer(moved, [](model::Layer& l) { l.opacity = 0.3; }); }},
        {"another selected", [&] { model->selectLayer(over.id, false); }},
        {"locked", [&] { model->editLayer(over.id, [](model::Layer& l) { l.isLocked = true; }); }},
    };
    // The changes build on each other in order, so each comparison covers all the edits so far.
    for (const auto& [change, apply] : changes) {
        apply();
        QCoreApplication::sendPostedEvents();
        const QImage shown = view->grab().toImage();
        // A new view made on the same state and options paints the whole picture from scratch,
        // which is what the partly repainted view must equal.
        CompositorCanvasView fresh(options, *canvasState);
        fresh.resize(view->size());
        // A turned picture sampled from another span start may round one level apart.
        EXPECT_EQ(pixelsApart(shown, fresh.grab().toImage(), 2), 0) << "a stale picture after the frame was " << change;
    }
}

// Checks the frame menu's PIP preset, then that a locked layer's menu names the lock and leaves
// only deletion enabled.
TEST_F(CanvasView, TheFrameMenuActsOnItsLayerAndFollowsTheLock)
{
    build(0.3, 0.3, 0.2, 0.2);
    layer.rotation = 30;
    show();
    std::unique_ptr<QMenu> menu(view->makeLayerMenu(current(), nullptr));
    QMenu* pip = nullptr;
    // The preset entries live in a submenu found by its title.
    for (QAction* action : menu->actions())
        if (action->menu() && action->text() == u"Picture-in-Picture (PIP)"_s)
            pip = action->menu();
    ASSERT_NE(pip, nullptr);
    for (QAction* action : pip->actions())
        if (action->text() == u"Top-Left"_s)
            action->trigger();
    // The preset places and sizes the frame and resets the 30-degree rotation to 0.
    EXPECT_NEAR(current().x, 0.02, 1e-9);
    EXPECT_NEAR(current().width, 0.35, 1e-9);
    EXPECT_NEAR(current().height, 0.35, 1e-9);
    EXPECT_DOUBLE_EQ(current().rotation, 0.0);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Apply PIP Preset"_s);

    model->editLayer(layer.id, [](model::Layer& l) { l.isLocked = true; });
    std::unique_ptr<QMenu> locked(view->makeLayerMenu(current(), nullptr));
    QStringList enabled;
    for (QAction* action : locked->actions())
        if (action->isEnabled() && !action->isSeparator())
            enabled << action->text();
    EXPECT_EQ(locked->actions().first()->text(), u"Clip is Locked"_s);
    EXPECT_EQ(enabled, QStringList{u"Delete Clip"_s});
    for (QAction* action : locked->actions())
        if (action->text() == u"Delete Clip"_s)
            action->trigger();
    // Deleting from the menu works even while the layer is locked.
    EXPECT_EQ(model->findLayer(layer.id), nullptr);
}

// Checks the zoom strip's steps at both bounds, the buttons being disabled there, and a reset of
// zoom and pan.
TEST_F(CanvasView, TheZoomStripStepsAndResets)
{
    build(0.1, 0.1, 0.3, 0.3);
    show();
    CanvasZoomControlsView strip(*canvasState, nullptr);
    canvasState->setCanvasZoomScale(0.6);
    // One step out from 0.6 lands on the 0.5 lower bound, which disables the zoom-out button.
    strip.zoomOutButton()->click();
    EXPECT_DOUBLE_EQ(canvasState->canvasZoomScale(), 0.5);
    EXPECT_FALSE(strip.zoomOutButton()->isEnabled());
    EXPECT_EQ(strip.zoomText(), u"50%"_s);
    canvasState->setCanvasZoomScale(3.9);
    // One step in from 3.9 lands on the 4.0 upper bound, which disables the zoom-in button.
    strip.zoomInButton()->click();
    EXPECT_DOUBLE_EQ(canvasState->canvasZoomScale(), 4.0);
    EXPECT_FALSE(strip.zoomInButton()->isEnabled());
    canvasState->setCanvasPanOffset(QSizeF(40, 40));
    strip.resetButton()->click();
    EXPECT_DOUBLE_EQ(canvasState->canvasZoomScale(), 1.0);
    EXPECT_EQ(canvasState->canvasPanOffset(), QSizeF(0, 0));
    EXPECT_EQ(strip.resetButton()->toolTip(), u"Reset Canvas Zoom & Pan"_s);
}

// Checks which inspector tab shows for each selection state, and that a chosen tab is kept apart
// from the tab shown.
TEST_F(CanvasView, TheInspectorPaneTabsFollowTheSelection)
{
    build(0.1, 0.1, 0.3, 0.3);
    show();
    PanelServices services;
    int clipPanels = 0;
    // Counts the clip panels the pane asks for, to see when it builds one anew.
    services.clipInspector = [&clipPanels](compositor::StageCompositorViewModel*, QWidget* parent) {
        ++clipPanels;
        return new QWidget(parent);
    };
    CompositorInspectorPane pane(*canvasState, services);
    pane.resize(380, 500);
    pane.show();
    const auto settle = [] { QCoreApplication::sendPostedEvents(); };
    const auto clip = pane.tabButton(CompositorInspectorTab::clip);
    const auto canvasTab = pane.tabButton(CompositorInspectorTab::canvas);
    // Nothing selected: the canvas tab, black on cyan; the clip tab dimmed and inert.
    EXPECT_EQ(pane.shownTab(), CompositorInspectorTab::canvas);
    EXPECT_FALSE(clip->isEnabled());
    // Samples the canvas tab's left edge, halfway down, for its cyan background.
    EXPECT_TRUE(closeTo(canvasTab->grab().toImage().pixelColor(3, canvasTab->height() / 2), system_color::cyan()));
    // The clip tab is disabled while nothing is selected, so the click changes nothing.
    clip->click();
    EXPECT_EQ(pane.shownTab(), CompositorInspectorTab::canvas);
    // A selection opens the clip tab chosen from the start.
    model->selectLayer(layer.id, false);
    settle();
    EXPECT_EQ(pane.shownTab(), CompositorInspectorTab::clip);
    EXPECT_EQ(clipPanels, 1);
    // The canvas tab chosen stays over new selections; the empty canvas panel keeps its title.
    canvasTab->click();
    EXPECT_EQ(pane.shownTab(), CompositorInspectorTab::canvas);
    model->selectLayer(std::nullopt, false);
    settle();
    model->selectLayer(layer.id, false);
    settle();
    EXPECT_EQ(pane.shownTab(), CompositorInspectorTab::canvas);
    clip->click();
    EXPECT_EQ(pane.shownTab(), CompositorInspectorTab::clip);
    // Showing the clip tab again builds a new clip panel.
    EXPECT_EQ(clipPanels, 2);
    // A removed layer is no selection.
    model->removeLayer(layer.id);
    settle();
    EXPECT_EQ(pane.shownTab(), CompositorInspectorTab::canvas);
    // With no selection the canvas tab shows, yet the tab chosen stays clip.
    EXPECT_EQ(pane.selectedTab(), CompositorInspectorTab::clip);
}

TEST(CompositorInspectorTabs, TitlesAndEnablement)
{
    EXPECT_EQ(title(CompositorInspectorTab::clip), u"Clip Properties"_s);
    EXPECT_EQ(title(CompositorInspectorTab::canvas), u"Canvas"_s);
    // The first argument is whether a layer is selected; without one, a choice of clip falls back
    // to canvas.
    EXPECT_EQ(effectiveTab(false, CompositorInspectorTab::clip), CompositorInspectorTab::canvas);
    EXPECT_EQ(effectiveTab(true, CompositorInspectorTab::clip), CompositorInspectorTab::clip);
    EXPECT_EQ(effectiveTab(true, CompositorInspectorTab::canvas), CompositorInspectorTab::canvas);
    EXPECT_FALSE(isTabEnabled(CompositorInspectorTab::clip, false));
    EXPECT_TRUE(isTabEnabled(CompositorInspectorTab::canvas, false));
}

}  // namespace canvas_view_test
}  // namespace tv::ui

namespace tv::ui {
namespace canvas_motion_path_test {

using Easing = model::KeyframeEasing;
using Property = model::KeyframeProperty;

// Fixture for the motion path: a selected layer whose X and Y position keys at 0 s and 4 s draw
// two waypoints on the page.
class CanvasMotionPath : public canvas_view_test::CanvasView {
protected:
    // A 10 s clip moving from (0.1, 0.1) at 0 s to (0.5, 0.4) at 4 s, selected.
    void showPath(Easing easing)
    {
        // With a 0.2 x 0.2 frame, the centre sits at (0.2, 0.2) at 0 s and at (0.6, 0.5) at 4 s,
        // which are where the tests find the waypoints.
        build(0.1, 0.1, 0.2, 0.2);
        layer.keyframes = {model::Keyframe(QUuid::createUuid(), Property::positionX, 0.0, 0.1, easing),
                           model::Keyframe(QUuid::createUuid(), Property::positionY, 0.0, 0.1, easing),
                           model::Keyframe(QUuid::createUuid(), Property::positionX, 4.0, 0.5, easing),
                           model::Keyframe(QUuid::createUuid(), Property::positionY, 4.0, 0.4, easing)};
        show();
        model->selectLayer(layer.id, false);
        // At 8 s, past the last key, the frame rests at the end position, clear of the 0 s
        // waypoint.
        model->setScrubTime(false, 8.0);
        QCoreApplication::processEvents();
    }
    // Matches a key by property and time within 1e-9 and throws when there is none, which gtest
    // reports as a failure of the test.
    [[nodiscard]] const model::Keyframe& keyAt(Property property, double time) const
    {
        for (const model::Keyframe& keyframe : current().keyframes) {
            if (keyframe.property == property && std::abs(keyframe.timeOffset - time) < 1e-9)
                return keyframe;
        }
        throw std::runtime_error("no keyframe");
    }
};

// Checks the waypoint tooltip, and that a locked clip offers only the jump.
TEST_F(CanvasMotionPath, AWaypointExplainsItself)
{
    showPath(Easing::linear);
    EXPECT_EQ(canvas_view_test::toolTipAt(view->overlay(), at(0.2, 0.2)),
              u"Position Waypoint @ 0.00s: drag to move, click to jump here, double-click to switch bezier"_s);
    model->mutateLayer(layer.id, [](model::Layer& l) { l.isLocked = true; });
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(canvas_view_test::toolTipAt(view->overlay(), at(0.2, 0.2)),
              u"Position Waypoint @ 0.00s (clip is locked): click to jump here"_s);
}

TEST_F(CanvasMotionPath, ATangentDotExplainsItself)
{
    showPath(Easing::bezier);
    const QSizeF page = view->pageRect().size();
    const std::vector<canvas::BezierSegment> segments = canvas::bezierSegments(current());
    ASSERT_FALSE(segments.empty());
    // The first segment's outgoing tangent dot, in page coordinates, is mapped to the view to aim
    // the help event.
    const QPointF dot = canvas::tangentHandles(current(), segments[0], page).out;
    EXPECT_EQ(canvas_view_test::toolTipAt(view->overlay(), view->pageTransform().map(dot).toPoint()),
              u"Bezier tangent: drag to shape the path"_s);
}

// Checks that a waypoint drag moves both axes' keys at that time by the pointer's move, adds no
// key, and undoes as one step.
TEST_F(CanvasMotionPath, AWaypointDragMovesBothAxesAsOneStepUnderThePointer)
{
    showPath(Easing::linear);
    const QSizeF page = view->pageRect().size();
    const QPoint handle = at(0.2, 0.2);  // the centre at 0 s
    drag(handle, {handle + QPoint(20, 10), handle + QPoint(40, 30), handle + QPoint(83, 47)});
    // The 83-point move is 83 / page width in page fractions.
    EXPECT_NEAR(keyAt(Property::positionX, 0).value, 0.1 + 83 / page.width(), 1e-9);
    EXPECT_NEAR(keyAt(Property::positionY, 0).value, 0.1 + 47 / page.height(), 1e-9);
    EXPECT_DOUBLE_EQ(keyAt(Property::positionX, 4).value, 0.5);
    EXPECT_EQ(current().keyframes.size(), 4u);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Adjust Property"_s);
    model->undoManager().undo();
    EXPECT_DOUBLE_EQ(keyAt(Property::positionX, 0).value, 0.1);
    EXPECT_DOUBLE_EQ(keyAt(Property::positionY, 0).value, 0.1);
    EXPECT_FALSE(model->undoManager().canUndo());
}

// Checks that a click on a waypoint jumps the playhead only once a double click can no longer
// follow, and that a double click switches both axes to bezier without jumping.
TEST_F(CanvasMotionPath, AClickJumpsThePlayheadAndADoubleClickTogglesBezier)
{
    showPath(Easing::linear);
    const QPoint second = at(0.6, 0.5);  // the centre at 4 s
    QTest::mouseClick(view->overlay(), Qt::LeftButton, {}, second);
    const auto interval = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    // Advancing one millisecond short of the double-click interval leaves the jump still pending.
    steps.advance(interval - std::chrono::milliseconds(1));
    EXPECT_DOUBLE_EQ(model->scrubTime(), 8.0);  // waits out a double click first
    steps.advance(std::chrono::milliseconds(1));
    EXPECT_DOUBLE_EQ(model->scrubTime(), 4.0);
    // Jumping the playhead is no edit, so nothing is recorded.
    EXPECT_FALSE(model->undoManager().canUndo());

    model->setScrubTime(false, 8.0);
    QTest::mouseDClick(view->overlay(), Qt::LeftButton, {}, at(0.2, 0.2));
    EXPECT_EQ(keyAt(Property::positionX, 0).easing, Easing::bezier);
    EXPECT_EQ(keyAt(Property::positionY, 0).easing, Easing::bezier);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Set Keyframe Easing"_s);
    // Even after two intervals the playhead stays at 8 s: the double click dropped the pending
    // jump.
    steps.advance(2 * interval);
    EXPECT_DOUBLE_EQ(model->scrubTime(), 8.0);
}

// Checks that on a locked clip neither a drag nor a double click changes any key, and that the
// waypoint menu offers nothing but the lock notice.
TEST_F(CanvasMotionPath, ALockedClipsWaypointOnlyMovesThePlayhead)
{
    showPath(Easing::linear);
    model->mutateLayer(layer.id, [](model::Layer& l) { l.isLocked = true; });
    const auto before = current().keyframes;
    const QPoint handle = at(0.2, 0.2);
    drag(handle, {handle + QPoint(30, 30)});
    QTest::mouseDClick(view->overlay(), Qt::LeftButton, {}, handle);
    EXPECT_EQ(current().keyframes, before);
    EXPECT_FALSE(model->undoManager().canUndo());
    std::unique_ptr<QMenu> menu(view->makeWaypointMenu(current(), 0.0, nullptr));
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    // A separator's text is empty, which is the empty string between the title and the lock
    // notice.
    EXPECT_EQ(texts, (QStringList{u"Position Waypoint @ 0.00s"_s, QString(), u"Clip is Locked"_s}));
}

// Checks that dragging the first waypoint's out dot sets the outgoing tangent of both axes, leaves
// values and the next key's in tangent alone, and undoes as one step.
TEST_F(CanvasMotionPath, AnOutDotDragShapesBothAxesOfTheFirstWaypointOnly)
{
    showPath(Easing::bezier);
    const QSizeF page = view->pageRect().size();
    // dv 0: the out dot lies on the first waypoint's centre, above its handle.
    const QPoint dot = at(0.2, 0.2);
    drag(dot, {dot + QPoint(10, 5), dot + QPoint(52, -26)});
    // The tangent is stored in page fractions: 52 points over the page width, -26 over its height.
    EXPECT_NEAR(keyAt(Property::positionX, 0).outTangent.dv, 52 / page.width(), 1e-9);
    EXPECT_NEAR(keyAt(Property::positionY, 0).outTangent.dv, -26 / page.height(), 1e-9);
    EXPECT_EQ(keyAt(Property::positionX, 0).value, 0.1);
    EXPECT_EQ(keyAt(Property::positionX, 4).inTangent, model::KeyframeTangent::defaultTangent);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Edit Layer"_s);
    model->undoManager().undo();
    EXPECT_EQ(keyAt(Property::positionX, 0).outTangent.dv, 0.0);
    EXPECT_FALSE(model->undoManager().canUndo());
}

// Checks that the playhead marker is drawn at the interpolated position and that a waypoint's
// diamond is outlined in cyan.
TEST_F(CanvasMotionPath, PathWaypointsAndPlayheadMarkerAreDrawn)
{
    showPath(Easing::linear);
    // Linear keys at 2 s put the centre halfway between (0.2, 0.2) and (0.6, 0.5), which is (0.4,
    // 0.35).
    model->setScrubTime(false, 2.0);  // the marker halfway, at (0.4, 0.35)
    QCoreApplication::processEvents();
    const QImage picture = view->grab().toImage();
    EXPECT_TRUE(canvas_view_test::closeTo(picture.pixelColor(at(0.4, 0.35)), system_color::red()));
    // The waypoint at 4 s: its diamond's outline in cyan left of the centre.
    const QPoint second = at(0.6, 0.5);
    bool cyan = false;
    // Scans three to six points left of the 4 s waypoint's centre, where the diamond's outline
    // falls, allowing for antialiasing.
    for (int dx = -6; dx <= -3; ++dx)
        cyan = cyan || canvas_view_test::closeTo(picture.pixelColor(second + QPoint(dx, 0)), system_color::cyan(), 60);
    EXPECT_TRUE(cyan);
}

}  // namespace canvas_motion_path_test
}  // namespace tv::ui

namespace tv::ui {
namespace canvas_motion_path_test {

// Checks the waypoint menu's entries for each easing, and that deleting removes only the position
// keys at that time.
TEST_F(CanvasMotionPath, TheWaypointMenuNamesTheEasingAndDeletesOnlyPositionKeys)
{
    showPath(Easing::bezier);
    // Opacity keys at 2 s and 4 s: one at a time with no position key, and one sharing 4 s with
    // the position keys.
    model->performEdit(u"Edit Layer"_s, std::nullopt, [&] {
        model->mutateLayer(layer.id, [](model::Layer& l) {
            l.keyframes.emplace_back(QUuid::createUuid(), Property::opacity, 2.0, 0.5, Easing::linear);
            l.keyframes.emplace_back(QUuid::createUuid(), Property::opacity, 4.0, 1.0, Easing::linear);
        });
    });
    // Separators appear as empty strings, so the lists below also check where they fall.
    const auto titles = [](QMenu& menu) {
        QStringList texts;
        for (QAction* action : menu.actions())
            texts << action->text();
        return texts;
    };
    std::unique_ptr<QMenu> plain(view->makeWaypointMenu(current(), 2.0, nullptr));
    EXPECT_EQ(titles(*plain), (QStringList{u"Position Waypoint @ 2.00s"_s, QString(), u"Easing Curve (Ease In / Out)"_s,
                                           QString(), u"Delete Keyframe"_s}));
    std::unique_ptr<QMenu> bezier(view->makeWaypointMenu(current(), 4.0, nullptr));
    // Bezier easing adds a tangent-smoothing entry after the easing name.
    EXPECT_EQ(titles(*bezier), (QStringList{u"Position Waypoint @ 4.00s"_s, QString(), u"Easing Curve (Bezier)"_s,
                                            u"Smooth Tangents"_s, QString(), u"Delete Keyframe"_s}));
    // The last entry is Delete; at 4 s it removes the X and Y position keys and keeps the opacity
    // key there, leaving two position keys at 0 s and two opacity keys.
    bezier->actions().last()->trigger();
    ASSERT_EQ(current().keyframes.size(), 4u);
    for (const model::Keyframe& keyframe : current().keyframes)
        EXPECT_TRUE(keyframe.timeOffset == 0.0 || keyframe.property == Property::opacity);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Remove Keyframe"_s);
}

}  // namespace canvas_motion_path_test
}  // namespace tv::ui

namespace tv::ui {
namespace canvas_motion_path_test {

// Checks that mid-drag the waypoint's diamond is drawn under the pointer, with the drag's
// translation applied once, not added again on top of keys already moved.
TEST_F(CanvasMotionPath, ADraggedWaypointStaysUnderThePointerWhileItsEditsLand)
{
    showPath(Easing::linear);
    const QPoint handle = at(0.2, 0.2);
    const QPoint pointer = handle + QPoint(60, 40);
    QWidget* overlay = view->overlay();
    QTest::mousePress(overlay, Qt::LeftButton, {}, handle);
    QTest::mouseMove(overlay, handle + QPoint(30, 20));
    QCoreApplication::sendPostedEvents();
    QTest::mouseMove(overlay, pointer);
    // After the second move the keys already include the whole 60 x 40 translation.
    QCoreApplication::sendPostedEvents();  // the waypoint has moved by the whole translation
    const QImage picture = view->grab().toImage();
    const auto cyanLeftOf = [&](QPoint centre) {
        for (int dx = -6; dx <= -3; ++dx) {
            if (canvas_view_test::closeTo(picture.pixelColor(centre + QPoint(dx, 0)), system_color::cyan(), 60))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(cyanLeftOf(pointer));
    // Where the diamond would be if the translation were applied a second time; no outline must be
    // drawn there.
    EXPECT_FALSE(cyanLeftOf(pointer + QPoint(60, 40)));
    // Releasing ends the drag so it does not stay open when the view is destroyed.
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, pointer);
}

}  // namespace canvas_motion_path_test
}  // namespace tv::ui
