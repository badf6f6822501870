// The curve lanes on the editing model: clicks, dot and tangent drags,
// double-clicks, the dot menu, reset and clear, the add button, the
// animation lane's pairs and property menu, with the undo steps they leave;
// and the painted lane probed at named points in a small host widget.

#include "compositor/StageCompositorFakes.h"
#include "ui/compositor/timeline/ClipAnimationCurveLaneView.h"
#include "ui/compositor/timeline/ClipOpacityCurveLaneView.h"
#include "ui/compositor/timeline/ClipVolumeCurveLaneView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

using compositor::editing_test::CompositorRig;
using compositor::editing_test::undoSteps;
using model::Keyframe;
using model::KeyframeEasing;
using model::KeyframeProperty;

// Hosts one lane at (10, 10) as the track area does: paints the exposed
// rectangle and passes pointer events in lane coordinates.
class LaneHost final : public QWidget {
public:
    // Offset of the lane inside the host in both directions; paintEvent, pointerOf and the pixel
    // helper below all shift by it, so changing it moves every probed point together.
    static constexpr QPointF kOrigin{10, 10};

    // Holds the lane by reference, so the lane must outlive the host.
    explicit LaneHost(ClipCurveLane& lane) : lane_(lane)
    {
        // Twenty points wider and taller than the lane, so a 10-point black margin surrounds it on
        // every side; the paint tests probe that margin.
        resize((lane.size() + QSizeF(20, 20)).toSize());
        // With tracking off, Qt delivers moves only while a button is held, so the lane sees only
        // drag moves.
        setMouseTracking(false);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        // Translating before painting lets the lane draw in its own coordinates, with (0, 0) at
        // its top-left corner.
        painter.translate(kOrigin);
        // The exposed widget rectangle is shifted by -kOrigin into lane coordinates; for a full
        // repaint of a 420 x 72 host that gives (-10, -10, 420, 72).
        lane_.paint(painter, QRectF(event->rect()).translated(-kOrigin));
    }
    void mousePressEvent(QMouseEvent* event) override { lane_.mousePress(pointerOf(event), this); }
    void mouseMoveEvent(QMouseEvent* event) override { lane_.mouseMove(pointerOf(event)); }
    void mouseReleaseEvent(QMouseEvent* event) override { lane_.mouseRelease(pointerOf(event)); }

private:
    static CurveLanePointer pointerOf(QMouseEvent* event)
    {
        // The local position becomes lane-relative by subtracting the origin; the global position
        // and the button pass through unchanged.
        return {event->position() - kOrigin, event->globalPosition().toPoint(), event->button()};
    }
    ClipCurveLane& lane_;
};

// Each test gets a fresh rig and model, so undo counts start at zero and keyframes start empty.
class ClipCurveLanes : public ::testing::Test {
protected:
    // One video clip from 0 s to 4 s on one track; 100 points per second
    // make its lanes 400 x 52.
    void SetUp() override
    {
        auto timeline = compositor::editing_test::compositionOf({{{0, 4}}});
        // These positions are the static X and Y that the animation-lane tests expect to find in
        // partner keyframes and after a clear.
        timeline.tracks[0].layers[0].x = 0.1;
        timeline.tracks[0].layers[0].y = 0.2;
        layerID = timeline.tracks[0].layers[0].id;
        model = rig.make(std::move(timeline));
    }

    // Looks the layer up anew on each call; the layer must still exist, because the lookup result
    // is dereferenced without a check.
    [[nodiscard]] const model::Layer& layer() const { return *model->findLayer(layerID); }

    void setKeyframes(std::vector<Keyframe> keyframes)
    {
        // Goes through mutateLayer, so setting keyframes this way also notifies timelineChanged
        // and keeps the lanes already made in step.
        model->mutateLayer(layerID, [&](model::Layer& l) { l.keyframes = std::move(keyframes); });
    }

    // A lane the test keeps in step with the model, as the host does.
    template <typename Lane>
    std::unique_ptr<Lane> lane(double height = kCurveLaneHeight)
    {
        // Passes 100 points per second, so a lane x of 150 is 1.5 s into the clip.
        auto made = std::make_unique<Lane>(*model, layer(), 100.0, height);
        Lane* raw = made.get();
        // The follower is the connection's context object: this connection stays up until it is
        // disconnected or the fixture ends, and it captures the raw pointer, so a test that
        // destroys a lane early must cut the connection first, as the dot-menu test does.
        QObject::connect(model.get(), &compositor::StageCompositorViewModel::timelineChanged, &follower, [this, raw] {
            // When the layer is gone the lane keeps its last copy, which is the state the
            // removed-clip test relies on.
            if (const model::Layer* l = model->findLayer(layerID))
                raw->setLayer(*l);
        });
        return made;
    }

    // The global position is left null and the button is always left, so these helpers test only
    // lane-local, left-button behaviour.
    static CurveLanePointer at(double x, double y) { return {QPointF(x, y), QPoint(), Qt::LeftButton}; }

    // Passes no widget, so any lane code that needs a parent for a menu or cursor receives
    // nullptr.
    static void click(ClipCurveLane& lane, double x, double y)
    {
        lane.mousePress(at(x, y), nullptr);
        lane.mouseRelease(at(x, y));
    }

    // As Qt delivers one: press, release, double-click, release.
    static bool doubleClick(ClipCurveLane& lane, QPointF point)
    {
        click(lane, point.x(), point.y());
        // Returns whether the lane took the double-click; the empty-lane case expects false.
        const bool taken = lane.mouseDoubleClick(at(point.x(), point.y()));
        lane.mouseRelease(at(point.x(), point.y()));
        return taken;
    }

    // Returns a pointer into the current layer's keyframe vector, or nullptr once the keyframe is
    // gone; tests call it again after each edit instead of keeping the pointer.
    [[nodiscard]] const Keyframe* keyframe(const QUuid& id) const
    {
        for (const Keyframe& k : layer().keyframes)
            if (k.id == id)
                return &k;
        return nullptr;
    }

    [[nodiscard]] QString undoName() const { return model->undoManager().undoActionName(); }

    // Delivers posted events: the tests call it wherever a deferred drag update must land before
    // they read the model.
    static void turn() { QCoreApplication::sendPostedEvents(); }

    CompositorRig rig;
    std::unique_ptr<compositor::StageCompositorViewModel> model;
    QUuid layerID;
    QObject follower;
};

// Each call makes a new id, so two calls with the same time and value give two distinct keyframes.
Keyframe opacityAt(double time, double value, KeyframeEasing easing = KeyframeEasing::linear)
{
    return Keyframe(QUuid::createUuid(), KeyframeProperty::opacity, time, value, easing);
}

TEST_F(ClipCurveLanes, AClickSetsAKeyframeThereAndAClickNearItOnlyChangesItsValue)
{
    auto opacity = lane<ClipOpacityCurveLaneView>();
    // The click is at x 150 and y 26: 150 / 100 gives 1.5 s, and y 26 is halfway between value 1
    // at y 7 and value 0 at y 45, so 0.5.
    click(*opacity, 150, 26);
    ASSERT_EQ(layer().keyframes.size(), 1u);
    const Keyframe added = layer().keyframes.front();
    EXPECT_EQ(added.property, KeyframeProperty::opacity);
    EXPECT_DOUBLE_EQ(added.timeOffset, 1.5);
    EXPECT_DOUBLE_EQ(added.value, 0.5);
    // A click sets easeInOut, while opacityAt defaults to linear; that difference lets later tests
    // tell keyframes made by clicks from seeded ones.
    EXPECT_EQ(added.easing, KeyframeEasing::easeInOut);
    EXPECT_EQ(added.outTangent, model::KeyframeTangent::defaultTangent);
    EXPECT_EQ(model->selectedKeyframeID(), added.id);
    EXPECT_EQ(undoSteps(*model), 1);
    EXPECT_EQ(undoName(), u"Edit Keyframe"_s);

    click(*opacity, 154, 7);  // 1.54 s: within 0.05 s of it
    ASSERT_EQ(layer().keyframes.size(), 1u);
    EXPECT_DOUBLE_EQ(layer().keyframes.front().timeOffset, 1.5);
    // The second click at y 7 sets the top of the band, value 1, and leaves the time at 1.5 s.
    EXPECT_DOUBLE_EQ(layer().keyframes.front().value, 1.0);
    EXPECT_EQ(undoSteps(*model), 2);
}

TEST_F(ClipCurveLanes, ADotDragIsOneStepAndItsReleaseAppliesTheLastPosition)
{
    const Keyframe dot = opacityAt(1, 0.5);  // at (100, 26)
    setKeyframes({opacityAt(0, 1), dot});
    auto opacity = lane<ClipOpacityCurveLaneView>();
    // The press at (101, 27) is one point off the dot's centre and still grabs it, so the dot hit
    // area is wider than a single point.
    ASSERT_TRUE(opacity->mousePress(at(101, 27), nullptr));
    opacity->mouseMove(at(150, 26));
    // After one turn the first move has landed: x 150 gives 1.5 s.
    turn();
    EXPECT_DOUBLE_EQ(keyframe(dot.id)->timeOffset, 1.5);
    opacity->mouseMove(at(200, 7));
    opacity->mouseMove(at(250, 45));  // the same turn: one change, from the last pointer
    // x 250 gives 2.5 s and y 45, the bottom of the band, gives value 0.
    opacity->mouseRelease(at(250, 45));
    EXPECT_DOUBLE_EQ(keyframe(dot.id)->timeOffset, 2.5);
    EXPECT_DOUBLE_EQ(keyframe(dot.id)->value, 0.0);
    turn();
    EXPECT_DOUBLE_EQ(keyframe(dot.id)->timeOffset, 2.5);
    EXPECT_EQ(undoSteps(*model), 1);
    // The whole drag, with its several applied positions, is recorded as a single Edit Layer step.
    EXPECT_EQ(undoName(), u"Edit Layer"_s);
    // Undoing that one step restores both the time and the value from before the press.
    model->undoManager().undo();
    EXPECT_DOUBLE_EQ(keyframe(dot.id)->timeOffset, 1.0);
    EXPECT_DOUBLE_EQ(keyframe(dot.id)->value, 0.5);
}

TEST_F(ClipCurveLanes, ADotPressWithoutMovementOnlySelects)
{
    const Keyframe dot = opacityAt(1, 0.5);
    setKeyframes({dot});
    auto opacity = lane<ClipOpacityCurveLaneView>();
    const auto before = model->timeline();
    // The second pass releases half a point right and 0.4 down; movement that small still counts
    // as a press and not a drag.
    for (const QPointF release : {QPointF(100, 26), QPointF(100.5, 26.4)}) {
        model->setSelectedKeyframeID(std::nullopt);
        opacity->mousePress(at(100, 26), nullptr);
        opacity->mouseMove(at(release.x(), release.y()));
        opacity->mouseRelease(at(release.x(), release.y()));
        turn();
        EXPECT_EQ(model->selectedKeyframeID(), dot.id);
    }
    // The selection changes but the timeline does not, so no undo step is recorded.
    EXPECT_EQ(model->timeline(), before);
    EXPECT_EQ(undoSteps(*model), 0);
}

TEST_F(ClipCurveLanes, DragsAreClampedToTheClipAndTheBandAndPassNeighbours)
{
    const Keyframe first = opacityAt(1, 0.5);
    const Keyframe second = opacityAt(2, 0.5);
    setKeyframes({first, second});
    auto opacity = lane<ClipOpacityCurveLaneView>();
    struct Case {
        QPointF pointer;
        double time, value;
    };
    // Cases: (-50, -40) clamps to 0 s and value 1; (900, 200) clamps to the 4 s clip end and value
    // 0; (300, 26) gives 3 s and 0.5, which carries it past the keyframe at 2 s.
    for (const Case& c : {Case{{-50, -40}, 0, 1}, Case{{900, 200}, 4, 0}, Case{{300, 26}, 3, 0.5}}) {
        // Recomputed each pass because the previous case has moved the dot.
        const QPointF from = dotCentre(*keyframe(first.id), opacity->geometry());
        opacity->mousePress(at(from.x(), from.y()), nullptr);
        opacity->mouseMove(at(c.pointer.x(), c.pointer.y()));
        opacity->mouseRelease(at(c.pointer.x(), c.pointer.y()));
        EXPECT_DOUBLE_EQ(keyframe(first.id)->timeOffset, c.time) << c.pointer.x();
        EXPECT_DOUBLE_EQ(keyframe(first.id)->value, c.value) << c.pointer.x();
    }
    // Past its neighbour, the dragged keyframe comes after it.
    EXPECT_EQ(layer().keyframes.back().id, first.id);
}

TEST_F(ClipCurveLanes, APauseOfHalfASecondInADragStartsANewStep)
{
    const Keyframe dot = opacityAt(1, 0.5);
    setKeyframes({dot});
    auto opacity = lane<ClipOpacityCurveLaneView>();
    // The press is on the dot at (100, 26).
    opacity->mousePress(at(100, 26), nullptr);
    opacity->mouseMove(at(120, 26));
    turn();
    // After 0.3 s on the rig's clock the drag continues in the same undo step.
    rig.advance(0.3);
    opacity->mouseMove(at(140, 26));
    turn();
    EXPECT_EQ(undoSteps(*model), 1);
    // After a further 0.6 s gap, the next move opens a second step.
    rig.advance(0.6);
    opacity->mouseMove(at(160, 26));
    turn();
    opacity->mouseRelease(at(160, 26));
    EXPECT_EQ(undoSteps(*model), 2);
}

TEST_F(ClipCurveLanes, ATangentDragStoresTheHandleAndLeavesTheOtherSegments)
{
    // A bezier start makes the segment from 1 s to 3 s, x 100 to 300, draw tangent handles.
    Keyframe start = opacityAt(1, 0.5, KeyframeEasing::bezier);  // (100, 26)
    Keyframe end = opacityAt(3, 0.5);                            // (300, 26)
    const model::KeyframeTangent endOut{0.4, 0.7};
    end.outTangent = endOut;
    setKeyframes({start, end});
    auto opacity = lane<ClipOpacityCurveLaneView>();
    // Handle at x 166, which is 100 + 0.33 x 200, on the flat line at y 26.
    EXPECT_EQ(opacity->hitTest({166, 26}).part, CurveLanePart::tangentHandle);
    ASSERT_TRUE(opacity->mousePress(at(166, 26), nullptr));
    opacity->mouseMove(at(150, 6));
    opacity->mouseRelease(at(150, 6));
    // dt is (150 - 100) / 200 = 0.25 of the segment's width.
    EXPECT_DOUBLE_EQ(keyframe(start.id)->outTangent.dt, 0.25);
    // dv matches the 20-point rise from y 26 to y 6, over the 38 points between value 1 at y 7 and
    // value 0 at y 45.
    EXPECT_NEAR(keyframe(start.id)->outTangent.dv, 20.0 / 38.0, 1e-12);
    EXPECT_EQ(keyframe(start.id)->inTangent, start.inTangent);
    EXPECT_EQ(keyframe(end.id)->outTangent, endOut);
    EXPECT_EQ(undoName(), u"Edit Layer"_s);

    // The in handle, dragged past the segment's start, stops at dt 1.
    const QPointF in(300 - 0.33 * 200, 26);
    // Here the in handle sits 0.33 of the 200-point segment left of its end at x 300.
    ASSERT_TRUE(opacity->mousePress(at(in.x(), in.y()), nullptr));
    opacity->mouseMove(at(0, 26));
    opacity->mouseRelease(at(0, 26));
    // Dragging to x 0 would give (300 - 0) / 200 = 1.5; it stops at 1.
    EXPECT_DOUBLE_EQ(keyframe(end.id)->inTangent.dt, 1.0);
}

TEST_F(ClipCurveLanes, ADoubleClickTogglesBetweenBezierAndEaseInOut)
{
    const Keyframe held = opacityAt(1, 0.2, KeyframeEasing::hold);
    // The held keyframe has neighbours on both sides, so smoothing has values on each side to work
    // from.
    setKeyframes({opacityAt(0, 0), held, opacityAt(3, 1)});
    auto opacity = lane<ClipOpacityCurveLaneView>();
    const QPointF dot = dotCentre(held, opacity->geometry());
    // The dot itself gets the double-click, so it turns into a bezier keyframe rather than gaining
    // a new one beside it.
    ASSERT_TRUE(doubleClick(*opacity, dot));
    EXPECT_EQ(keyframe(held.id)->easing, KeyframeEasing::bezier);
    EXPECT_NE(keyframe(held.id)->outTangent, held.outTangent);  // smoothed from its neighbours
    EXPECT_EQ(undoName(), u"Set Keyframe Easing"_s);
    // With one bezier keyframe in the lane, one tangent overlay is produced for this geometry.
    EXPECT_EQ(bezierTangentOverlays(layerID, layer().keyframesForProperty(KeyframeProperty::opacity),
                                    opacity->geometry())
                  .size(),
              1u);
    ASSERT_TRUE(doubleClick(*opacity, dot));
    EXPECT_EQ(keyframe(held.id)->easing, KeyframeEasing::easeInOut);
    // Toggling changes the easing only; no keyframe is added or removed.
    EXPECT_EQ(layer().keyframes.size(), 3u);

    // On the empty lane the first click of the pair sets a keyframe; the
    // second does not turn it into a bezier keyframe under the pointer.
    EXPECT_FALSE(doubleClick(*opacity, {350, 40}));
    // The pair's first click added a keyframe at 3.5 s, which sorts last.
    ASSERT_EQ(layer().keyframes.size(), 4u);
    // That keyframe kept the easeInOut given to clicked keyframes.
    EXPECT_EQ(layer().keyframes.back().easing, KeyframeEasing::easeInOut);
}

QStringList menuTexts(const QMenu& menu)
{
    // Separators are listed as "-" so an expected list can show where they fall.
    QStringList texts;
    for (QAction* action : menu.actions())
        texts << (action->isSeparator() ? u"-"_s : action->text());
    return texts;
}

// Searches depth first, one submenu at a time, and returns the first match or nullptr.
QAction* actionNamed(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction* inner = actionNamed(*action->menu(), text))
                return inner;
    }
    return nullptr;
}

TEST_F(ClipCurveLanes, TheDotMenuOffersEasingsSmoothingForBezierAndDelete)
{
    const Keyframe plain = opacityAt(1.25, 0.5);
    const Keyframe curved = opacityAt(3, 1, KeyframeEasing::bezier);
    setKeyframes({plain, curved});
    auto opacity = lane<ClipOpacityCurveLaneView>();
    // Away from any dot there is no menu at all.
    EXPECT_EQ(opacity->contextMenu({200, 40}, nullptr), nullptr);

    // Menu for the linear keyframe at 1.25 s, value 0.5.
    auto menu = opacity->contextMenu(dotCentre(plain, opacity->geometry()), nullptr);
    ASSERT_NE(menu, nullptr);
    // The title gives the value as a percentage and the time in seconds.
    EXPECT_EQ(menuTexts(*menu), (QStringList{u"Opacity Keyframe: 50% @ 1.25s"_s, u"-"_s, u"Easing Curve (Linear)"_s,
                                             u"-"_s, u"Delete Keyframe"_s}));
    QStringList easings;
    // Index 2 holds the easing submenu, after the title and the first separator.
    for (QAction* action : menu->actions()[2]->menu()->actions())
        easings << action->text();
    EXPECT_EQ(easings, (QStringList{u"Linear"_s, u"Ease In / Out"_s, u"Ease In"_s, u"Ease Out"_s,
                                    u"Hold (Stepped)"_s, u"Bezier"_s}));
    // The keyframe already has linear easing, so choosing it again records no step.
    actionNamed(*menu, u"Linear"_s)->trigger();  // the easing it has: no step
    EXPECT_EQ(undoSteps(*model), 0);
    actionNamed(*menu, u"Hold (Stepped)"_s)->trigger();
    EXPECT_EQ(keyframe(plain.id)->easing, KeyframeEasing::hold);
    EXPECT_EQ(undoName(), u"Set Keyframe Easing"_s);

    // For a bezier keyframe, Smooth Tangents is added at index 3, just after the easing submenu.
    auto bezierMenu = opacity->contextMenu(dotCentre(curved, opacity->geometry()), nullptr);
    EXPECT_EQ(menuTexts(*bezierMenu).mid(3, 1), QStringList{u"Smooth Tangents"_s});
    actionNamed(*bezierMenu, u"Smooth Tangents"_s)->trigger();
    EXPECT_EQ(undoName(), u"Smooth Keyframe"_s);

    // Deleting the selected keyframe clears the selection; the lane may be
    // gone by then.
    model->setSelectedKeyframeID(curved.id);
    // The connection holds the lane's raw pointer, so it is cut before the lane goes.
    QObject::disconnect(model.get(), nullptr, &follower, nullptr);
    opacity.reset();
    // The menu outlives its lane here, and its action still deletes the keyframe through the
    // model.
    actionNamed(*bezierMenu, u"Delete Keyframe"_s)->trigger();
    EXPECT_EQ(keyframe(curved.id), nullptr);
    EXPECT_FALSE(model->selectedKeyframeID().has_value());
    EXPECT_EQ(undoName(), u"Remove Keyframe"_s);
}

TEST_F(ClipCurveLanes, ResetClearsOnlyItsPropertyAndRestoresTheStaticValue)
{
    // The volume keyframe checks that reset leaves other properties' keyframes alone.
    const Keyframe volume(QUuid::createUuid(), KeyframeProperty::volume, 1, 0.5);
    setKeyframes({opacityAt(1, 0.2), volume});
    model->mutateLayer(layerID, [](model::Layer& l) { l.opacity = 0.5; });
    auto opacity = lane<ClipOpacityCurveLaneView>();
    opacity->reset();
    EXPECT_FALSE(layer().hasKeyframes(KeyframeProperty::opacity));
    EXPECT_DOUBLE_EQ(layer().opacity, 1.0);
    EXPECT_NE(keyframe(volume.id), nullptr);
    EXPECT_EQ(opacity->accessibleName(), u"Opacity curve, 100%"_s);
    // Reset takes two steps, the keyframe removal and then the restored static value; the last is
    // undone first.
    EXPECT_EQ(undoSteps(*model), 2);
    EXPECT_EQ(undoName(), u"Edit Layer"_s);
    model->undoManager().undo();
    EXPECT_EQ(undoName(), u"Remove Keyframes"_s);
    model->undoManager().redo();

    // With no keyframes to remove and the value already 1.0, reset records nothing.
    opacity->reset();  // nothing left to change
    EXPECT_EQ(undoSteps(*model), 2);

    auto volumeLane = lane<ClipVolumeCurveLaneView>();
    // The volume lane resets its own static value the same way, back to 1.0.
    model->mutateLayer(layerID, [](model::Layer& l) { l.volume = 0.3; });
    volumeLane->reset();
    EXPECT_FALSE(layer().hasKeyframes(KeyframeProperty::volume));
    EXPECT_DOUBLE_EQ(layer().volume, 1.0);
}

TEST_F(ClipCurveLanes, TheAddButtonKeysThePlayheadsValueFromTheClipsStart)
{
    // The clip now runs from 2 s to 6 s and its static opacity is 0.4.
    model->mutateLayer(layerID, [](model::Layer& l) {
        l.timelineIn = 2;
        l.timelineOut = 6;
        l.opacity = 0.4;
    });
    auto opacity = lane<ClipOpacityCurveLaneView>();
    // A playhead at 1 s lies before the clip's start.
    model->setScrubTime(false, 1);
    opacity->addKeyframeAtPlayhead();
    ASSERT_EQ(layer().keyframes.size(), 1u);
    // The offset is clamped to the clip start: 1 - 2 would be -1, and it gives 0.
    EXPECT_DOUBLE_EQ(layer().keyframes.front().timeOffset, 0);
    // With no opacity keyframes yet, the value comes from the static opacity.
    EXPECT_DOUBLE_EQ(layer().keyframes.front().value, 0.4);
    EXPECT_EQ(model->selectedKeyframeID(), layer().keyframes.front().id);

    // Through the header's button, at a playhead inside the clip.
    model->setScrubTime(false, 3.5);
    // A point in the band away from the header is plain surface, not a button.
    const CurveLaneHit miss = opacity->hitTest({200, 40});
    EXPECT_EQ(miss.part, CurveLanePart::surface);
    QPointF addButton;
    // Scans y 10, the header row, from the right edge leftwards until the add button is hit.
    for (double x = opacity->size().width(); x > 0 && addButton.isNull(); x -= 1)
        if (opacity->hitTest({x, 10}).part == CurveLanePart::addButton)
            addButton = {x, 10};
    ASSERT_FALSE(addButton.isNull());
    EXPECT_EQ(opacity->toolTip(addButton), u"Add Opacity Keyframe at Playhead"_s);
    click(*opacity, addButton.x(), addButton.y());
    ASSERT_EQ(layer().keyframes.size(), 2u);
    // The playhead at 3.5 s, minus the clip start at 2 s, gives an offset of 1.5 s.
    EXPECT_DOUBLE_EQ(layer().keyframes.back().timeOffset, 1.5);
}

TEST_F(ClipCurveLanes, ALaneOfAClipNoLongerThereChangesNothing)
{
    auto opacity = lane<ClipOpacityCurveLaneView>();
    // The lane still holds its copy of the removed layer, because the follower only updates it
    // when the layer is found.
    model->performEdit(u"Remove Layer"_s, std::nullopt, [&] { model->removeLayer(layerID); });
    const int steps = undoSteps(*model);
    const auto before = model->timeline();
    // The click, the add and the reset all find no layer, so the timeline and the undo history
    // stay as they were.
    click(*opacity, 150, 26);
    opacity->addKeyframeAtPlayhead();
    opacity->reset();
    EXPECT_EQ(model->timeline(), before);
    EXPECT_EQ(undoSteps(*model), steps);
    EXPECT_FALSE(model->selectedKeyframeID().has_value());
}

TEST_F(ClipCurveLanes, ALaneWithoutABandTakesNoValueClicksOrDrags)
{
    const Keyframe dot = opacityAt(1, 0.5);
    setKeyframes({dot});
    // At height 14 the lane has no band, only its header.
    auto thin = lane<ClipOpacityCurveLaneView>(14);
    // Even at the dot's time, the hit test does not report the dot.
    EXPECT_NE(thin->hitTest({100, 7}).part, CurveLanePart::dot);
    thin->mousePress(at(100, 7), nullptr);
    thin->mouseMove(at(200, 2));
    turn();
    thin->mouseRelease(at(200, 2));
    click(*thin, 300, 7);
    EXPECT_EQ(layer().keyframes, std::vector<Keyframe>{dot});
    EXPECT_EQ(undoSteps(*model), 0);
}

TEST_F(ClipCurveLanes, LanesEditLockedClips)
{
    // The clip is locked, yet the lane's click below still adds a keyframe.
    model->mutateLayer(layerID, [](model::Layer& l) { l.isLocked = true; });
    auto opacity = lane<ClipOpacityCurveLaneView>();
    click(*opacity, 150, 26);
    EXPECT_EQ(layer().keyframes.size(), 1u);
}

TEST_F(ClipCurveLanes, TheAnimationLaneWritesPositionAndSizePairsAtOneTime)
{
    // A new animation lane starts on position X.
    auto animation = lane<ClipAnimationCurveLaneView>();
    EXPECT_EQ(animation->property(), KeyframeProperty::positionX);
    // The click at y 26 is the band's middle, which maps to X 0.5 here.
    click(*animation, 150, 26);  // 1.5 s, X = 0.5
    const auto xs = layer().keyframesForProperty(KeyframeProperty::positionX);
    const auto ys = layer().keyframesForProperty(KeyframeProperty::positionY);
    ASSERT_EQ(xs.size(), 1u);
    ASSERT_EQ(ys.size(), 1u);
    EXPECT_DOUBLE_EQ(xs[0].value, 0.5);
    // The Y partner is keyed at the same time with the clip's Y as it stands, 0.2 from SetUp.
    EXPECT_DOUBLE_EQ(ys[0].value, 0.2);  // the clip's Y at that time
    EXPECT_DOUBLE_EQ(ys[0].timeOffset, 1.5);
    EXPECT_EQ(xs[0].easing, KeyframeEasing::easeInOut);
    EXPECT_EQ(model->selectedKeyframeID(), ys[0].id);
    // One click writes one step for each keyframe of the pair.
    EXPECT_EQ(undoSteps(*model), 2);

    // Chosen in the badge's menu: no step. A click then keys the width as
    // it stands first and the clicked height second, which ends selected.
    auto menu = animation->propertyMenu(nullptr);
    // Switching property records nothing.
    actionNamed(*menu, u"Height / Scale Y"_s)->trigger();
    EXPECT_EQ(animation->property(), KeyframeProperty::scaleY);
    EXPECT_EQ(undoSteps(*model), 2);
    // y 7 is the top of the band, which maps to a height of 2 for scale Y.
    click(*animation, 300, 7);  // 3 s, height 2
    const auto widths = layer().keyframesForProperty(KeyframeProperty::scaleX);
    const auto heights = layer().keyframesForProperty(KeyframeProperty::scaleY);
    ASSERT_EQ(widths.size(), 1u);
    ASSERT_EQ(heights.size(), 1u);
    // The width partner keeps the clip's current 1.0.
    EXPECT_DOUBLE_EQ(widths[0].value, 1.0);
    EXPECT_DOUBLE_EQ(heights[0].value, 2.0);
    EXPECT_EQ(model->selectedKeyframeID(), heights[0].id);

    // Rotation has no partner property.
    actionNamed(*animation->propertyMenu(nullptr), u"Rotation"_s)->trigger();
    const int steps = undoSteps(*model);
    click(*animation, 100, 7);
    // One keyframe, so one step.
    EXPECT_EQ(undoSteps(*model), steps + 1);
    // The top of the band maps to 180 for rotation.
    EXPECT_DOUBLE_EQ(layer().keyframesForProperty(KeyframeProperty::rotation).at(0).value, 180);
}

TEST_F(ClipCurveLanes, AnAnimationDragTakesThePartnerWithinAFiftiethOfASecond)
{
    const Keyframe x(QUuid::createUuid(), KeyframeProperty::positionX, 1, 0.5);
    // This Y sits 0.04 s after X, and the drag moves it together with X.
    const Keyframe y(QUuid::createUuid(), KeyframeProperty::positionY, 1.04, 0.2);
    const Keyframe farY(QUuid::createUuid(), KeyframeProperty::positionY, 2, 0.3);
    // Rotation at the same time as X belongs to another property and stays where it is.
    const Keyframe rotation(QUuid::createUuid(), KeyframeProperty::rotation, 1, 10);
    setKeyframes({x, y, farY, rotation});
    auto animation = lane<ClipAnimationCurveLaneView>();
    const QPointF dot = dotCentre(x, animation->geometry());
    animation->mousePress(at(dot.x(), dot.y()), nullptr);
    animation->mouseMove(at(200, dot.y()));
    turn();
    animation->mouseMove(at(300, dot.y()));
    animation->mouseRelease(at(300, dot.y()));
    EXPECT_DOUBLE_EQ(keyframe(x.id)->timeOffset, 3);
    // The partner lands on X's new time, 3 s, and keeps its value.
    EXPECT_DOUBLE_EQ(keyframe(y.id)->timeOffset, 3);
    EXPECT_DOUBLE_EQ(keyframe(y.id)->value, 0.2);
    // The Y at 2 s is not X's partner, so it stays put.
    EXPECT_DOUBLE_EQ(keyframe(farY.id)->timeOffset, 2);
    EXPECT_DOUBLE_EQ(keyframe(rotation.id)->timeOffset, 1);

    // Clear removes X only; the clip's stored X stays.
    animation->reset();
    // Clearing the animation lane removes only the position X keyframes.
    EXPECT_FALSE(layer().hasKeyframes(KeyframeProperty::positionX));
    EXPECT_EQ(layer().keyframesForProperty(KeyframeProperty::positionY).size(), 2u);
    EXPECT_DOUBLE_EQ(layer().x, 0.1);
    EXPECT_EQ(undoName(), u"Remove Keyframes"_s);
}

QColor pixel(const QImage& image, QPointF lanePoint)
{
    // Converts a lane point to host image pixels by adding the origin and rounding.
    return image.pixelColor((lanePoint + LaneHost::kOrigin).toPoint());
}

TEST_F(ClipCurveLanes, ThePaintedLaneShowsItsBandCurveAndDots)
{
    // Painting through QWidget::grab needs a display; without one the test is skipped.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    // Opacity 0 until 1 s, then a linear rise to 1 at 3 s.
    setKeyframes({opacityAt(1, 0), opacityAt(3, 1)});
    // Band geometry as the other tests use it: value 0 at y 45 and value 1 at y 7.
    auto opacity = lane<ClipOpacityCurveLaneView>();
    LaneHost host(*opacity);
    // The host is never shown; grab renders it offscreen.
    const QImage image = host.grab().toImage();
    // The stroke along the bottom of the band before the rise: red.
    const QColor stroke = pixel(image, {50, 45});
    // (50, 45) is at 0.5 s, on the flat part at value 0.
    EXPECT_GT(stroke.red(), 180);
    EXPECT_LT(stroke.green(), 90);
    // Above the curve: the lane's dark red background, no fill.
    const QColor background = pixel(image, {60, 30});
    EXPECT_NEAR(background.red(), 49, 14);
    EXPECT_LT(background.green(), 20);
    // The white ring of the dot at 3 s, around its red core.
    const QColor ring = pixel(image, {302.5, 7});
    // The ring is 2.5 points right of the dot's centre at (300, 7).
    EXPECT_GT(ring.green(), 150);
    const QColor core = pixel(image, {300, 7});
    EXPECT_GT(core.red(), 180);
    EXPECT_LT(core.green(), 100);
    // Outside the lane: the host's black, also where the stroke's round cap
    // at the lane's start would reach.
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::black));
    // A point one left of the lane's start stays black, so the paint is kept inside the lane.
    EXPECT_EQ(pixel(image, {-1, 45}), QColor(Qt::black));

    // The volume lane's unity line runs through the middle in green.
    auto volume = lane<ClipVolumeCurveLaneView>();
    // The volume lane was made first, and clearing the keyframes leaves it with the static value.
    setKeyframes({});
    model->mutateLayer(layerID, [](model::Layer& l) { l.volume = 2.0; });
    // Updates the lane by hand as well as through the follower.
    volume->setLayer(layer());
    LaneHost volumeHost(*volume);
    const QImage volumeImage = volumeHost.grab().toImage();
    // y 26 is the middle of the band: the unity line shows there.
    const QColor unity = pixel(volumeImage, {200, 26});
    EXPECT_GT(unity.green(), unity.red() + 40);
    const QColor top = pixel(volumeImage, {200, 7});  // the curve at 200 %
    EXPECT_GT(top.green(), 180);

    // Without a band: background and header only, no curve.
    auto thin = lane<ClipOpacityCurveLaneView>(14);
    // The thin lane gets the same rising curve as the first lane.
    setKeyframes({opacityAt(1, 0), opacityAt(3, 1)});
    thin->setLayer(layer());
    LaneHost thinHost(*thin);
    const QImage thinImage = thinHost.grab().toImage();
    // Along y 10 these x values span the curve's times; a dim red there means no curve is drawn.
    for (const double x : {100.0, 200.0, 300.0})
        EXPECT_LT(pixel(thinImage, {x, 10}).red(), 120) << x;
}

TEST_F(ClipCurveLanes, ADragWithTheMouseThroughAHostWidget)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    const Keyframe dot = opacityAt(1, 0.5);
    setKeyframes({dot});
    auto opacity = lane<ClipOpacityCurveLaneView>();
    LaneHost host(*opacity);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // The lane points (100, 26) and (200, 7) are converted to host coordinates by adding the
    // origin.
    const QPoint from = (QPointF(100, 26) + LaneHost::kOrigin).toPoint();
    const QPoint to = (QPointF(200, 7) + LaneHost::kOrigin).toPoint();
    QTest::mousePress(&host, Qt::LeftButton, {}, from);
    // The move is sent by hand with the left button held, because tracking is off and only a
    // held-button move reaches the lane.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), host.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&host, &move);
    QTest::mouseRelease(&host, Qt::LeftButton, {}, to);
    // x 200 gives 2 s and y 7 gives value 1.
    EXPECT_DOUBLE_EQ(keyframe(dot.id)->timeOffset, 2);
    EXPECT_DOUBLE_EQ(keyframe(dot.id)->value, 1);
    EXPECT_EQ(undoSteps(*model), 1);
}

// A lane at rest is drawn from the picture it last painted: after each
// change it must show what a lane made now shows.
TEST_F(ClipCurveLanes, AKeptLanePictureFollowsEveryChangeItShows)
{
    // Three keyframes, one of them easeIn, so the picture holds several curve shapes.
    setKeyframes({opacityAt(0.5, 0.2), opacityAt(2, 0.9, KeyframeEasing::easeIn), opacityAt(3.5, 0.4)});
    double pixelsPerSecond = 100;
    QPointF origin(10, 10);
    // Captures the zoom and origin by reference, so every change applied below reaches both the
    // kept lane and the fresh one.
    const auto paintAt = [&](const ClipCurveLane& lane) {
        // At 840 x 72 the image covers the lane plus its origin even after the zoom doubles it to
        // 800 points.
        QImage image(840, 72, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(30, 30, 30));
        QPainter painter(&image);
        painter.translate(origin);
        // The painted rectangle is the whole image expressed in lane coordinates.
        lane.paint(painter, QRectF(-origin, QSizeF(image.size())));
        return image;
    };
    // Built once and kept through every change below, unlike the fresh lane made on each pass.
    ClipOpacityCurveLaneView kept(*model, layer(), pixelsPerSecond);

    // The removal matches on the id, because the keyframes' indices shift as they change.
    const QUuid second = layer().keyframes[1].id;
    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"a keyframe's value", [&] { model->mutateLayer(layerID, [&](model::Layer& l) { l.keyframes[1].value = 0.1; }); }},
        {"a keyframe's easing",
         [&] { model->mutateLayer(layerID, [&](model::Layer& l) { l.keyframes[0].easing = KeyframeEasing::hold; }); }},
        {"a keyframe removed", [&] { model->mutateLayer(layerID, [&](model::Layer& l) { std::erase_if(l.keyframes, [&](const Keyframe& k) { return k.id == second; }); }); }},
        {"the zoom", [&] { pixelsPerSecond = 200; }},
        {"the playhead (the badge's read-out)", [&] { model->setScrubTime(false, 3.8); }},
        {"a fraction of a point of scroll", [&] { origin += QPointF(0.5, 0.25); }},
    };
    // The changes build on one another; none is undone before the next.
    for (const auto& [change, apply] : changes) {
        (void)paintAt(kept);
        (void)paintAt(kept);  // seen twice as it is: drawn from its picture from now on
        // The change is applied only after two paints at rest, so the kept lane already holds its
        // picture.
        apply();
        kept.setLayer(layer());
        kept.setPixelsPerSecond(pixelsPerSecond);
        // A lane made after the change is the reference for what the kept one should show.
        const ClipOpacityCurveLaneView fresh(*model, layer(), pixelsPerSecond);
        const QImage shown = paintAt(kept);
        const QImage expected = paintAt(fresh);
        // Counts pixels where any channel differs by more than 2 levels.
        int apart = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QColor a = shown.pixelColor(x, y);
                const QColor b = expected.pixelColor(x, y);
                // Drawn onto the picture first, the lane may round one level apart.
                if (std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())}) > 2)
                    ++apart;
            }
        }
        EXPECT_EQ(apart, 0) << "a stale lane after " << change;
    }
}

TEST_F(ClipCurveLanes, AClipOfAThousandMillionSecondsPaintsItsExposedPart)
{
    // Keyframes at 0 s, 5e8 s and 1e9 s make a single peak in the middle of the clip.
    model->mutateLayer(layerID, [](model::Layer& l) {
        l.timelineOut = 1e9;
        l.keyframes = {opacityAt(0, 0), opacityAt(5e8, 1, KeyframeEasing::easeInOut), opacityAt(1e9, 0)};
    });
    model->setPixelsPerSecond(400);
    // Made directly, without the follower, because the test mutates nothing after this.
    auto opacity = std::make_unique<ClipOpacityCurveLaneView>(*model, layer(), 400.0);
    // 1e9 s at 400 points per second gives 4e11 points.
    EXPECT_DOUBLE_EQ(opacity->size().width(), 4e11);
    QImage image(800, 52, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    // The peak is at 5e8 x 400 = 2e11 points; starting the view 400 earlier puts the peak at image
    // x 400.
    const double from = 5e8 * 400 - 400;
    painter.translate(-from, 0);
    // Only the exposed 800 x 52 rectangle is asked for, far out along the lane.
    opacity->paint(painter, QRectF(from, 0, 800, 52));
    painter.end();
    // The peak at 5e8 s sits at the top of the band in the middle of the image.
    EXPECT_GT(image.pixelColor(400, 7).red(), 150);
}

}  // namespace
}  // namespace tv::ui
