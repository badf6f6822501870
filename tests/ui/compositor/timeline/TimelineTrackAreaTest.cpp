// The compositor timeline as the operator uses it: header switches, rename
// and reorder (with a drag that ends elsewhere), clip moves in time and
// across rows, locked clips, trims, lane toggles, the marquee, the ruler
// and its flags, drops on the bottom zone, the empty state, and a layer of
// a billion seconds painted.

#include "compositor/StageCompositorFakes.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/timeline/CompositorTimelineView.h"
#include "ui/compositor/timeline/TimelineRules.h"
#include "ui/compositor/timeline/TimelineTrackArea.h"
#include "ui/compositor/timeline/TimelineTrackHeader.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDrag>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace tv::ui::timeline {
namespace {

using compositor::editing_test::CompositorRig;
using compositor::editing_test::compositionOf;
using compositor::editing_test::undoSteps;
using namespace Qt::Literals::StringLiterals;

// Runs the event loop three times rather than once, so work posted while earlier posted events are
// handled has also run before a test reads the model or grabs pixels. The file drop, for example,
// adds its layer on a later turn.
void settleTrackArea()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Builds a mouse event at a point in the target's own coordinates and takes the global position
// from mapToGlobal. The changed button is Left for press and release and None for a move, while
// `buttons` says what is held. sendEvent delivers it synchronously, so the target has handled it
// before this returns.
void send(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// Press, a few moves, release, as a hand would.
void drag(QWidget* target, QPointF from, QPointF to)
{
    // The four moves step a quarter of the way each, so the last one lands exactly on `to`, where
    // the release also happens. Example: from x 100 to x 160 gives moves at 115, 130, 145 and 160.
    send(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i)
        send(target, QEvent::MouseMove, from + (to - from) * (i / 4.0), Qt::LeftButton);
    send(target, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

void click(QWidget* target, QPointF at)
{
    // Press and release at the same point with no move between them, so the area sees a click and
    // not a drag, even on a clip that could be moved.
    send(target, QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(target, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Owns the editing rig, the view model, its view state and one track area, sized and shown. The
// area's context holds raw pointers to the model and view state. Members are destroyed in reverse
// order of declaration, so the area goes before the view state and the model it points into.
struct AreaRig {
    explicit AreaRig(model::CompositionTimeline timeline)
    {
        model = rig.make(std::move(timeline));
        view = std::make_unique<CompositorViewState>(*model, CompositorViewState::Options{rig.defaults.get()});
        // Snapping is off and the zoom is fixed at 30 points per second, so point distances in the
        // gestures below map to exact times: 60 points is 2 s and 30 points is 1 s.
        model->setIsSnappingEnabled(false);
        model->setPixelsPerSecond(30);
        TimelineContext context;
        context.model = model.get();
        context.view = view.get();
        context.loadFrameThumbnails = false;
        // Every drag the area starts runs this instead of a system drag loop. It counts the drag
        // and returns IgnoreAction at once, the result Esc gives, so a header drag ends without a
        // drop and the test never blocks.
        context.execDrag = [this](QDrag&) {
            ++drags;
            return Qt::IgnoreAction;  // Esc
        };
        area = std::make_unique<TimelineTrackArea>(std::move(context));
        // A fixed 1000 by 500 size, shown and settled, gives the viewport real geometry. Clip
        // rectangles, hit tests and grabs then work from a finished first layout.
        area->resize(1000, 500);
        area->show();
        settleTrackArea();
    }
    [[nodiscard]] QWidget* viewport() const { return area->viewport(); }
    [[nodiscard]] const model::Layer& layer(size_t track, size_t index) const
    {
        return model->timeline().tracks[track].layers[index];
    }
    [[nodiscard]] QPointF clipCentre(size_t track, size_t index) const
    {
        // clipBarRect is in content coordinates, and viewportPoint maps it into the viewport,
        // which is where the mouse events go.
        return area->viewportPoint(area->clipBarRect(layer(track, index).id).center());
    }
    // The name of the undo action on top of the stack. Tests use it to tell which edit a gesture
    // made: a move, a move to another track, a trim, a keyframe.
    [[nodiscard]] std::string lastStep() const { return model->undoManager().undoActionName().toStdString(); }
    // What the area shows once it has laid out what changed.
    QImage shown()
    {
        // Forces the area to lay out pending changes now, then lets posted work run before
        // grabbing. Calling it twice with no change between is how the tests get a clip or a page
        // seen twice as it is.
        area->refreshNow();
        settleTrackArea();
        return viewport()->grab().toImage();
    }
    // What an area opened on the model now shows at this area's scroll.
    [[nodiscard]] QImage freshAtSameScroll() const
    {
        // A second area on the same model and view state. It has painted nothing before this call,
        // so its grab is the reference for what the current model should look like. It sets no
        // execDrag, since it takes no input.
        TimelineContext context;
        context.model = model.get();
        context.view = view.get();
        context.loadFrameThumbnails = false;
        TimelineTrackArea fresh(std::move(context));
        fresh.resize(area->size());
        fresh.show();
        settleTrackArea();
        // Scroll values are copied only after the fresh area has been shown and settled, so its
        // scroll ranges come from its own laid-out content.
        fresh.verticalScrollBar()->setValue(area->verticalScrollBar()->value());
        fresh.horizontalScrollBar()->setValue(area->horizontalScrollBar()->value());
        settleTrackArea();
        return fresh.viewport()->grab().toImage();
    }

    CompositorRig rig;
    std::unique_ptr<compositor::StageCompositorViewModel> model;
    std::unique_ptr<CompositorViewState> view;  // the model's
    std::unique_ptr<TimelineTrackArea> area;
    // Incremented by the execDrag hook once for each drag the area starts.
    int drags = 0;
};

QColor trackAreaColourAt(QWidget& widget, QPointF at)
{
    // Grabs the whole widget and reads one pixel. The point is rounded by toPoint.
    return widget.grab().toImage().pixelColor(at.toPoint());
}

// The pixels of two pictures of one size more than two levels apart in a
// channel: a clip drawn onto its picture first may round one level apart.
int pixelsApart(const QImage& picture, const QImage& expected)
{
    // Counts pixels whose largest red, green or blue difference exceeds 2. Alpha is ignored. Both
    // images must be the same size; each caller asserts that first.
    int apart = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor a = picture.pixelColor(x, y);
            const QColor b = expected.pixelColor(x, y);
            if (std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())}) > 2)
                ++apart;
        }
    }
    return apart;
}

TEST(TimelineTrackHeaders, SwitchesEditTheTrackAndShowItsState)
{
    // Two tracks. All four switches are clicked on track 0's header. Each must set its flag on the
    // model's track and leave its own named undo step.
    AreaRig rig(compositionOf({{{0, 10}}, {{0, 5}}}));
    TimelineTrackHeader* header = rig.area->header(0);
    ASSERT_NE(header, nullptr);
    const struct {
        int index;
        const char* step;
        // A pointer to a bool member lets one loop check each flag with tracks[0].*c.flag.
        bool model::CompositionTrack::*flag;
    } cases[] = {{0, "Mute Track", &model::CompositionTrack::isMuted},
                 {1, "Solo Track", &model::CompositionTrack::isSoloed},
                 {2, "Lock Track", &model::CompositionTrack::isLocked},
                 {3, "Mute Track Audio", &model::CompositionTrack::isAudioMuted}};
    // The switches are clicked in index order and none is clicked again, so all four are on when
    // the loop ends.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        header->switchButton(c.index)->click();
        settleTrackArea();
        EXPECT_TRUE(rig.model->timeline().tracks[0].*c.flag);
        EXPECT_EQ(rig.lastStep(), c.step);
    }
    // The mute switch shows orange while on.
    QAbstractButton* mute = header->switchButton(0);
    // Read after the loop, with mute still on. The corner pixel of the switch must be strongly red
    // and weakly blue.
    const QColor chip = trackAreaColourAt(*mute, QPointF(2, 2));
    EXPECT_GT(chip.red(), 200);
    EXPECT_LT(chip.blue(), 80);
    // Audio mute is on after the loop, so its tooltip offers the reverse action.
    EXPECT_EQ(header->switchButton(3)->toolTip(), u"Unmute Track Audio"_s);
}

TEST(TimelineTrackHeaders, MenuEnablementFollowsThePlaceOfTheTrack)
{
    // Two tracks. The first two menu actions are checked as move up and move down: the top track
    // can only go down, the bottom track only up.
    AreaRig rig(compositionOf({{{0, 1}}, {{0, 1}}}));
    const struct {
        qsizetype track;
        bool up;
        bool down;
    } cases[] = {{0, false, true}, {1, true, false}};
    for (const auto& c : cases) {
        QMenu menu;
        rig.area->header(c.track)->fillMenu(menu);
        const QList<QAction*> actions = menu.actions();
        EXPECT_EQ(actions[0]->isEnabled(), c.up) << c.track;
        EXPECT_EQ(actions[1]->isEnabled(), c.down) << c.track;
    }
}

TEST(TimelineTrackHeaders, RenameCommitsOnReturnAndEscAbandons)
{
    AreaRig rig(compositionOf({{{0, 1}}}));
    TimelineTrackHeader* header = rig.area->header(0);
    // Return commits the typed name as one Rename Track step. Esc on a second rename must end
    // editing, keep the first name and add no undo step.
    header->startRenaming();
    ASSERT_TRUE(header->nameField());
    header->nameField()->setText(u"Titles"_s);
    QTest::keyClick(header->nameField(), Qt::Key_Return);
    settleTrackArea();
    EXPECT_EQ(rig.model->timeline().tracks[0].name, u"Titles"_s);
    EXPECT_EQ(rig.lastStep(), "Rename Track");
    // The step count before the Esc path, to show that abandoning a rename pushes nothing.
    const int steps = undoSteps(*rig.model);
    header->startRenaming();
    header->nameField()->setText(u"Lower Thirds"_s);
    QTest::keyClick(header->nameField(), Qt::Key_Escape);
    settleTrackArea();
    EXPECT_FALSE(header->isEditingName());
    EXPECT_EQ(rig.model->timeline().tracks[0].name, u"Titles"_s);
    EXPECT_EQ(undoSteps(*rig.model), steps);
}

void sendDragEnter(QWidget* target, const QMimeData& data)
{
    // Only a drag-enter is sent, at a fixed point inside the target, with a move action. No move
    // or drop follows, so any reorder must come from entering alone.
    QDragEnterEvent enter(QPoint(20, 20), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
}

TEST(TimelineTrackHeaders, AHeaderDragReordersOnEnteringAnotherHeader)
{
    // Three tracks. Entering the last header with the first track's ID moves that track to index 2
    // as one Move Track step, with no drop event.
    AreaRig rig(compositionOf({{{0, 1}}, {{0, 1}}, {{0, 1}}}));
    const QUuid first = rig.model->timeline().tracks[0].id;
    QMimeData data;
    // The ID goes both under the track-ID MIME type and as plain text, uppercase and without
    // braces.
    data.setData(QString::fromLatin1(kTrackIDMimeType), first.toString(QUuid::WithoutBraces).toUpper().toLatin1());
    data.setText(first.toString(QUuid::WithoutBraces).toUpper());
    sendDragEnter(rig.area->header(2), data);
    settleTrackArea();
    EXPECT_EQ(rig.model->timeline().tracks[2].id, first);
    EXPECT_EQ(rig.lastStep(), "Move Track");
}

TEST(TimelineTrackHeaders, ADragEndingElsewhereLeavesNoStaleReorder)
{
    // Before the fix the header stayed highlighted after Esc, and a later
    // text drag over the headers reordered the tracks.
    AreaRig rig(compositionOf({{{0, 1}}, {{0, 1}}}));
    // A header drag ended by the rig's execDrag, as Esc ends it. Afterwards there must be no
    // dragged track and no highlight. A later plain-text drag carrying a track ID must neither
    // reorder the tracks nor add a step.
    TimelineTrackHeader* header = rig.area->header(0);
    const QPointF grip(6, 30);
    // Pressing on the grip and moving 40 points down starts the header drag. The rig's hook ends
    // it at once, so exactly one drag is counted.
    send(header, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    send(header, QEvent::MouseMove, grip + QPointF(0, 40), Qt::LeftButton);
    send(header, QEvent::MouseButtonRelease, grip + QPointF(0, 40), Qt::NoButton);
    settleTrackArea();
    ASSERT_EQ(rig.drags, 1);
    EXPECT_FALSE(rig.area->draggedTrack());
    // A pixel near the header's bottom-right corner. The highlight is recognised as blue far above
    // red, so a gap under 60 means it has cleared.
    const QColor background = trackAreaColourAt(*header, QPointF(header->width() - 3, header->height() - 3));
    EXPECT_LT(background.blue() - background.red(), 60) << "the header is still drag-highlighted";
    const auto order = rig.model->timeline().tracks;
    const int steps = undoSteps(*rig.model);
    // Text only, without the track-ID MIME type. A bare text drag naming a track must not be read
    // as a reorder.
    QMimeData text;
    text.setText(order[0].id.toString(QUuid::WithoutBraces).toUpper());
    sendDragEnter(rig.area->header(1), text);
    settleTrackArea();
    EXPECT_EQ(rig.model->timeline().tracks[0].id, order[0].id);
    EXPECT_EQ(undoSteps(*rig.model), steps);
}

TEST(TimelineClipGestures, AMoveInTimeIsOneEditAndAcrossRowsAMoveToTrack)
{
    // Track 0 holds a clip at 0 to 10 s, track 1 a clip at 20 to 25 s. 60 points right at 30
    // points per second is 2 s, so the clip becomes 2 to 12 s in one Edit Layer step.
    AreaRig rig(compositionOf({{{0, 10}}, {{20, 25}}}));
    const QUuid id = rig.layer(0, 0).id;
    drag(rig.viewport(), rig.clipCentre(0, 0), rig.clipCentre(0, 0) + QPointF(60, 0));
    settleTrackArea();
    EXPECT_DOUBLE_EQ(rig.layer(0, 0).timelineIn, 2.0);
    EXPECT_DOUBLE_EQ(rig.layer(0, 0).timelineOut, 12.0);
    EXPECT_EQ(rig.lastStep(), "Edit Layer");
    // 35 points down at the standard pitch of 69: one row.
    drag(rig.viewport(), rig.clipCentre(0, 0), rig.clipCentre(0, 0) + QPointF(0, 35));
    settleTrackArea();
    // The clip joins track 1 after the clip already there, as index 1, and the edit is recorded as
    // Move Layer to Track.
    ASSERT_EQ(rig.model->timeline().tracks[1].layers.size(), 2U);
    EXPECT_EQ(rig.layer(1, 1).id, id);
    EXPECT_EQ(rig.lastStep(), "Move Layer to Track");
}

TEST(TimelineClipGestures, ALockedClipDoesNotMoveButAClickSelectsIt)
{
    // The lock is set on the clip itself, not its track. A 90-point drag must change neither the
    // clip's time nor the undo stack, yet a click on the clip still selects it.
    auto timeline = compositionOf({{{0, 10}}});
    timeline.tracks[0].layers[0].isLocked = true;
    AreaRig rig(std::move(timeline));
    const int steps = undoSteps(*rig.model);
    drag(rig.viewport(), rig.clipCentre(0, 0), rig.clipCentre(0, 0) + QPointF(90, 0));
    settleTrackArea();
    EXPECT_DOUBLE_EQ(rig.layer(0, 0).timelineIn, 0.0);
    EXPECT_EQ(undoSteps(*rig.model), steps);
    click(rig.viewport(), rig.clipCentre(0, 0));
    settleTrackArea();
    EXPECT_EQ(rig.model->selectedLayerID(), rig.layer(0, 0).id);
    // No trim handles: the bar's end is body.
    const QRectF bar = rig.area->clipBarRect(rig.layer(0, 0).id);
    // Four points inside the right edge would be a trim handle on an unlocked clip. Here it hits
    // the body.
    EXPECT_EQ(rig.area->clipPartAt(rig.area->viewportPoint(QPointF(bar.right() - 4, bar.center().y()))),
              ClipPart::body);
}

TEST(TimelineClipGestures, TrimOutAndTheLaneToggleDots)
{
    // The point 8 inside the bar's right edge is the trim-out handle. Dragging it 30 points, which
    // is 1 s, moves the out-point from 10 to 11 s.
    AreaRig rig(compositionOf({{{0, 10}}}));
    const QRectF bar = rig.area->clipBarRect(rig.layer(0, 0).id);
    const QPointF handle = rig.area->viewportPoint(QPointF(bar.right() - 8, bar.center().y()));
    ASSERT_EQ(rig.area->clipPartAt(handle), ClipPart::trimOut);
    drag(rig.viewport(), handle, handle + QPointF(30, 0));
    settleTrackArea();
    EXPECT_DOUBLE_EQ(rig.layer(0, 0).timelineOut, 11.0);
    EXPECT_EQ(rig.lastStep(), "Trim Layer Out");
    // The opacity dot opens its lane without an undo step, and the row grows.
    const int steps = undoSteps(*rig.model);
    const double rowBefore = rig.area->rowTop(1);
    QPointF dot;
    // The opacity dot's height within the bar is not fixed by the test. The bar is scanned in
    // half-point steps at 26 points from its left edge until a hit test reports the dot.
    for (double y = bar.top(); y < bar.bottom(); y += 0.5) {
        const QPointF at = rig.area->viewportPoint(QPointF(bar.left() + 16 + 6 + 4, y));
        if (rig.area->clipPartAt(at) == ClipPart::opacityDot) {
            dot = at;
            break;
        }
    }
    ASSERT_FALSE(dot.isNull());
    click(rig.viewport(), dot);
    settleTrackArea();
    EXPECT_TRUE(rig.model->isCurveUnfolded(rig.layer(0, 0).id, compositor::UnfoldedCurveType::opacity));
    EXPECT_EQ(undoSteps(*rig.model), steps);
    // Opening the lane pushes the next row down by 58 points and leaves the undo stack as it was.
    EXPECT_DOUBLE_EQ(rig.area->rowTop(1), rowBefore + 58);
}

TEST(TimelineClipGestures, AnOpenLaneLiesUnderItsClipAndTakesItsOwnClicks)
{
    // With the opacity lane open, the lane starts 3 points below the bar, is 52 tall and ends
    // above row 1.
    AreaRig rig(compositionOf({{{0, 10}}, {{0, 10}}}));
    const QUuid id = rig.layer(0, 0).id;
    rig.model->toggleCurveUnfolded(id, compositor::UnfoldedCurveType::opacity);
    settleTrackArea();
    const std::vector<TimelineTrackArea::OpenLane> lanes = rig.area->openLanes(id);
    ASSERT_EQ(lanes.size(), 1U);
    const QRectF bar = rig.area->clipBarRect(id);
    EXPECT_DOUBLE_EQ(lanes[0].rect.top(), bar.bottom() + 3);
    EXPECT_DOUBLE_EQ(lanes[0].rect.height(), 52);
    EXPECT_LT(lanes[0].rect.bottom(), rig.area->rowTop(1));
    // A click on the lane's band is the lane's: it keys the opacity there.
    const QPointF at = rig.area->viewportPoint(QPointF(bar.left() + 150, lanes[0].rect.center().y()));
    click(rig.viewport(), at);
    settleTrackArea();
    EXPECT_TRUE(rig.layer(0, 0).hasKeyframes(model::KeyframeProperty::opacity));
    EXPECT_EQ(rig.lastStep(), "Edit Keyframe");
    EXPECT_DOUBLE_EQ(rig.layer(0, 0).timelineIn, 0.0);
}

TEST(TimelineClipGestures, TheMarqueeCountsRowsAtTheBasePitchWithLanesOpen)
{
    // Three tracks, each with a clip at 0 to 10 s, which is 300 points wide. Track 0's opacity
    // lane is open, so its row is taller than the base pitch.
    AreaRig rig(compositionOf({{{0, 10}}, {{0, 10}}, {{0, 10}}}));
    rig.model->toggleCurveUnfolded(rig.layer(0, 0).id, compositor::UnfoldedCurveType::opacity);
    settleTrackArea();
    // From an empty spot of row 0 (right of its clip) down 100 points and left over the clips.
    const QPointF from = rig.area->viewportPoint(QPointF(400, kRulerHeight + 60));
    // Up and left by 300 points crosses all three clips in time, and 100 points down reaches the
    // third row at the base pitch. Lanes are not counted.
    drag(rig.viewport(), from, from + QPointF(-300, 100));
    settleTrackArea();
    // Rows at 69: y 92 → row 0, y 192 → row 2, whatever the open lane.
    EXPECT_EQ(rig.model->selectedLayerIDs().size(), 3U);
    EXPECT_FALSE(rig.area->isMarqueeDragging());
}

TEST(TimelineRuler, AClickScrubsAndAFlagJumpsExactly)
{
    // A clip 100 s long, so the clicks fall inside the composition. One marker, Verse, at 12.5 s.
    auto timeline = compositionOf({{{0, 100}}});
    model::CompositionMarker marker;
    marker.id = QUuid::createUuid();
    marker.name = u"Verse"_s;
    marker.time = 12.5;
    timeline.markers.push_back(marker);
    AreaRig rig(std::move(timeline));
    // Content x 90 at 30 points per second scrubs to 3 s.
    click(rig.viewport(), rig.area->viewportPoint(QPointF(90, 20)));
    settleTrackArea();
    EXPECT_DOUBLE_EQ(rig.model->scrubTime(), 3.0);
    rig.model->setIsSnappingEnabled(true);
    // 20 points right of the marker's x, near the ruler's top, falls on its flag. With snapping
    // on, the scrub lands on 12.5 s exactly and not at 395 / 30, which is about 13.17 s.
    click(rig.viewport(), rig.area->viewportPoint(QPointF(12.5 * 30 + 20, 8)));
    settleTrackArea();
    EXPECT_DOUBLE_EQ(rig.model->scrubTime(), 12.5);
    // Delete is one step; a second marker's delete another.
    QMenu menu;
    rig.area->fillMarkerMenu(menu, marker.id);
    // The marker menu has four actions: the second renames, and triggering the fourth removes the
    // marker in one Remove Marker step.
    ASSERT_EQ(menu.actions().size(), 4);
    EXPECT_EQ(menu.actions()[1]->text(), u"Rename Marker\u2026"_s);
    menu.actions()[3]->trigger();
    EXPECT_TRUE(rig.model->timeline().markers.empty());
    EXPECT_EQ(rig.lastStep(), "Remove Marker");
}

TEST(TimelineRuler, RenameCommitsTheNameAsOneStep)
{
    auto timeline = compositionOf({{{0, 100}}});
    model::CompositionMarker marker;
    marker.id = QUuid::createUuid();
    marker.name = u"Verse"_s;
    timeline.markers.push_back(marker);
    AreaRig rig(std::move(timeline));
    // The popover's line edit starts with the marker's current name. Return commits the new one as
    // a single Edit Marker step.
    QWidget* popover = rig.area->renameMarker(marker.id);
    ASSERT_TRUE(popover);
    auto* field = popover->findChild<QLineEdit*>();
    EXPECT_EQ(field->text(), u"Verse"_s);
    field->setText(u"Chorus"_s);
    QTest::keyClick(field, Qt::Key_Return);
    settleTrackArea();
    EXPECT_EQ(rig.model->timeline().markers[0].name, u"Chorus"_s);
    EXPECT_EQ(rig.lastStep(), "Edit Marker");
}

TEST(TimelineDrops, AFileOnTheBottomZoneMakesANewTrack)
{
    // A real 16 by 9 PNG in a temporary directory, so the drop has a readable image file to add.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"still.png"_s);
    QImage picture(16, 9, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(path));
    AreaRig rig(compositionOf({{{0, 10}}}));
    const QRectF zone = rig.area->bottomZoneRect();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // 60 points into the lanes, which is 2 s at 30 points per second, inside the zone below the
    // last track.
    const QPointF at(kHeaderColumnWidth + 60, zone.top() + 20);
    ASSERT_TRUE(rig.area->dropAt(at, data));
    // dropAt accepts at once, but the new track and layer appear only after events run.
    EXPECT_EQ(rig.model->timeline().tracks.size(), 1U) << "the layer is added on a later turn";
    settleTrackArea();
    // On failure the message shows the last error the rig recorded, if any.
    ASSERT_EQ(rig.model->timeline().tracks.size(), 2U) << (rig.rig.errors.history().isEmpty() ? std::string()
                                                          : rig.rig.errors.history().last().message.toStdString());
    EXPECT_DOUBLE_EQ(rig.layer(1, 0).timelineIn, 2.0);
}

TEST(TimelineDrops, ALockedLaneRefusesADrop)
{
    // The only track is locked. dropAt must refuse a text payload over its lane, and no layer may
    // appear even after events run.
    auto timeline = compositionOf({{{0, 10}}});
    timeline.tracks[0].isLocked = true;
    AreaRig rig(std::move(timeline));
    QMimeData data;
    data.setText(u"capture:dummy"_s);
    EXPECT_FALSE(rig.area->dropAt(rig.area->viewportPoint(QPointF(300, kRulerHeight + 30)), data));
    settleTrackArea();
    EXPECT_EQ(rig.model->timeline().allLayers().size(), 1U);
}

TEST(TimelinePane, TheEmptyStateAddsTheFirstTrackAndTheTrackAreaFollows)
{
    // A composition with no tracks shows the empty state. Its only button adds Track 1 and brings
    // the track area into view.
    CompositorRig rig;
    auto model = rig.make(model::CompositionTimeline{});
    CompositorViewState state(*model, {rig.defaults.get()});
    TimelineContext context;
    context.model = model.get();
    context.view = &state;
    CompositorTimelineView view(std::move(context), {});
    view.resize(900, 400);
    view.show();
    settleTrackArea();
    EXPECT_TRUE(view.emptyState()->isVisible());
    auto* add = view.emptyState()->findChild<QAbstractButton*>();
    ASSERT_TRUE(add);
    add->click();
    settleTrackArea();
    ASSERT_EQ(model->timeline().tracks.size(), 1U);
    EXPECT_EQ(model->timeline().tracks[0].name, u"Track 1"_s);
    EXPECT_TRUE(view.trackArea()->isVisible());
    // Zoom to fit on a track with no clips must still leave at least one point per second.
    view.zoomToFit(900);
    EXPECT_GE(model->pixelsPerSecond(), 1.0);
}

TEST(TimelineAccess, LanesClipsAndCurveLanesAreChildrenNamedByTitleTrackAndTimes)
{
    // Two tracks. The second is named Titles and holds a clip titled Logo at 2 to 4.5 s. Logo's
    // opacity lane is opened before the accessibility tree is read.
    auto timeline = compositionOf({{{0, 10}}, {{2, 4.5}}});
    timeline.tracks[1].name = u"Titles"_s;
    timeline.tracks[1].layers[0].title = u"Logo"_s;
    AreaRig rig(std::move(timeline));
    const QUuid logoID = rig.layer(1, 0).id;
    rig.model->toggleCurveUnfolded(logoID, compositor::UnfoldedCurveType::opacity);
    settleTrackArea();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(rig.viewport());
    ASSERT_TRUE(face);
    // Each track's lane, then its clips, each followed by its open curve lanes.
    ASSERT_EQ(face->childCount(), 5);
    QAccessibleInterface* titles = face->child(2);
    QAccessibleInterface* logo = face->child(3);
    QAccessibleInterface* curve = face->child(4);
    ASSERT_TRUE(titles && logo && curve);
    EXPECT_EQ(titles->role(), QAccessible::Row);
    EXPECT_EQ(titles->text(QAccessible::Name), u"Titles"_s);
    EXPECT_EQ(titles->text(QAccessible::Description), u"1 clip"_s);
    EXPECT_EQ(logo->text(QAccessible::Name), u"Logo"_s);
    EXPECT_EQ(logo->text(QAccessible::Description), u"Titles, 2.00 s to 4.50 s"_s);
    EXPECT_EQ(curve->text(QAccessible::Name), u"Opacity Curve"_s);
    EXPECT_EQ(curve->text(QAccessible::Description), u"Logo, Titles, 2.00 s to 4.50 s"_s);
    EXPECT_EQ(face->indexOfChild(logo), 3);
    EXPECT_EQ(face->indexOfChild(curve), 4);

    // The pointer finds the clip, its curve lane, and the lane around them.
    const auto global = [&](QPointF viewportPoint) { return rig.viewport()->mapToGlobal(viewportPoint.toPoint()); };
    const QPoint onClip = global(rig.clipCentre(1, 0));
    EXPECT_EQ(face->childAt(onClip.x(), onClip.y()), logo);
    const QPoint onCurve = global(rig.area->viewportPoint(rig.area->openLanes(logoID)[0].rect.center()));
    EXPECT_EQ(face->childAt(onCurve.x(), onCurve.y()), curve);
    const QRectF lane = rig.area->laneRect(1);
    // 8 s times 30 is 240 points, past Logo's end at 4.5 s, so the point lies in the Titles lane
    // but on no clip.
    const QPoint besideClip = global(rig.area->viewportPoint(QPointF(8 * 30, lane.top() + 10)));
    EXPECT_EQ(face->childAt(besideClip.x(), besideClip.y()), titles);
    EXPECT_GE(curve->rect().top(), logo->rect().bottom());

    // A folded lane and a deleted clip answer as gone.
    rig.model->toggleCurveUnfolded(logoID, compositor::UnfoldedCurveType::opacity);
    settleTrackArea();
    EXPECT_FALSE(curve->isValid());
    EXPECT_EQ(face->childCount(), 4);
    rig.model->removeLayer(logoID);
    settleTrackArea();
    EXPECT_FALSE(logo->isValid());
    EXPECT_EQ(face->childCount(), 3);
}

TEST(TimelineHelp, EachHitAreaExplainsItself)
{
    auto timeline = compositionOf({{{0, 10}}});
    timeline.tracks[0].layers[0].title = u"Logo"_s;
    AreaRig rig(std::move(timeline));
    // Sends a tooltip help event at a viewport point and returns the shown text, or an empty
    // string when no tip is visible.
    const auto tip = [&](QPointF at) {
        // The last tip is closed first: a hidden tip lingers with its text.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // The tooltip window is found by its class name and deleted, so a tip from the
            // previous case cannot be read as this case's answer.
            if (window->inherits("QTipLabel"))
                delete window;
        }
        QHelpEvent help(QEvent::ToolTip, at.toPoint(), rig.viewport()->mapToGlobal(at.toPoint()));
        QCoreApplication::sendEvent(rig.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QRectF bar = rig.area->clipBarRect(rig.layer(0, 0).id);
    const QRectF lane = rig.area->laneRect(0);
    const struct {
        const char* where;
        QPointF at;  // content point
        QString text;
    } cases[] = {
        {"body", bar.center(), u"Logo \u2014 0.00 s to 10.00 s"_s},
        {"start handle", {bar.left() + 1, bar.center().y()}, u"Drag to trim the start"_s},
        {"end handle", {bar.right() - 1, bar.center().y()}, u"Drag to trim the end"_s},
        {"empty lane", {20 * 30, lane.center().y()}, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tip(rig.area->viewportPoint(c.at)), c.text) << c.where;
    // A locked clip has no trim handles: its edge names the clip.
    rig.model->mutateLayer(rig.layer(0, 0).id, [](model::Layer& layer) { layer.isLocked = true; });
    settleTrackArea();
    EXPECT_EQ(tip(rig.area->viewportPoint({bar.left() + 1, bar.center().y()})), u"Logo \u2014 0.00 s to 10.00 s"_s);
}

TEST(TimelinePainting, ABillionSecondLayerPaintsItsClipAndPlayhead)
{
    // One clip spanning 10^9 s. At 400 points per second that is 4 * 10^11 points, far past what a
    // scroll bar can hold, so the content width is capped. Scrolling to the maximum still shows
    // the clip under x 700 of the first row.
    auto timeline = compositionOf({{{0, 1e9}}});
    AreaRig rig(std::move(timeline));
    rig.model->setPixelsPerSecond(400);
    rig.area->refreshNow();
    rig.area->horizontalScrollBar()->setValue(rig.area->horizontalScrollBar()->maximum());
    settleTrackArea();
    EXPECT_EQ(rig.area->contentWidth(), kMaxContentWidth);
    const QImage picture = rig.viewport()->grab().toImage();
    // Inside the clip at the far right: the track's colour, not the lane's.
    const QColor clip = picture.pixelColor(700, static_cast<int>(kRulerHeight + 40));
    const QColor lane = toQColor(model::backgroundColor(model::AppTheme::darkMode));
    // The summed channel difference from the theme's dark background must exceed 60, so the pixel
    // belongs to the clip bar and not to an empty lane.
    EXPECT_GT(std::abs(clip.red() - lane.red()) + std::abs(clip.green() - lane.green()) +
                  std::abs(clip.blue() - lane.blue()),
              60);
}

// A clip at rest is drawn from the picture it last painted: after each
// change the area must show what an area opened on the model now shows.
TEST(TimelinePainting, AKeptClipPictureFollowsEveryChangeItShows)
{
    // Track 0 holds clips at 0 to 10 and 12 to 20 s, track 1 a clip at 3 to 9 s. Only the first
    // clip or its track is changed, while the other clips keep their kept pictures.
    AreaRig rig(compositionOf({{{0, 10}, {12, 20}}, {{3, 9}}}));
    const QUuid first = rig.layer(0, 0).id;
    const QUuid track = rig.model->timeline().tracks[0].id;
    (void)rig.shown();
    (void)rig.shown();  // seen twice as it is: drawn from pictures from now on
    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"retitled", [&] { rig.model->editLayer(first, [](model::Layer& l) { l.title = u"Another name"_s; }); }},
        {"coloured", [&] { rig.model->editLayer(first, [](model::Layer& l) { l.color = model::CueColor::green; }); }},
        {"faded in", [&] { rig.model->editLayer(first, [](model::Layer& l) { l.fadeInDuration = 3; }); }},
        {"selected", [&] { rig.model->selectLayer(first, false); }},
        {"its track locked", [&] { rig.model->toggleTrackLock(track); }},
        {"its lane opened", [&] { rig.model->toggleCurveUnfolded(first, compositor::UnfoldedCurveType::opacity); }},
        {"zoomed", [&] { rig.model->setPixelsPerSecond(45); }},
    };
    // The changes are not undone, so each applies on top of the ones before. Showing twice first
    // puts every clip back onto kept pictures before the next change lands.
    for (const auto& [change, apply] : changes) {
        (void)rig.shown();
        (void)rig.shown();
        apply();
        const QImage picture = rig.shown();
        const QImage expected = rig.freshAtSameScroll();
        ASSERT_EQ(picture.size(), expected.size());
        EXPECT_EQ(pixelsApart(picture, expected), 0) << "a stale clip after it was " << change;
    }
}

// The lanes are kept in tiles once a page has been shown twice as it is:
// after a scroll and then a change, the area must show what an area opened
// on the model now, at the same scroll, shows.
TEST(TimelinePainting, KeptLaneTilesFollowEveryChangeAfterAScroll)
{
    std::vector<std::vector<std::pair<double, double>>> tracks;
    // 14 tracks of three clips. The last clip's length grows with the track, so rows differ and
    // the rows reach below the 500-point view.
    for (int t = 0; t < 14; ++t)
        tracks.push_back({{0, 10}, {12, 20}, {24, 30.0 + t}});
    AreaRig rig(compositionOf(tracks));
    QScrollBar* vertical = rig.area->verticalScrollBar();
    ASSERT_GT(vertical->maximum(), 100) << "the rows must reach below the view";
    const QUuid changed = rig.layer(9, 1).id;
    const QUuid track = rig.model->timeline().tracks[9].id;
    // Row 7's top, capped at the scroll maximum, so scrolling there brings track 9 onto the page.
    const int page = std::min(vertical->maximum(), static_cast<int>(rig.area->rowTop(7)));
    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"retitled", [&] { rig.model->editLayer(changed, [](model::Layer& l) { l.title = u"Another name"_s; }); }},
        {"moved", [&] {
             rig.model->editLayer(changed, [](model::Layer& l) {
                 l.timelineIn += 1.5;
                 l.timelineOut += 1.5;
             });
         }},
        {"selected", [&] { rig.model->selectLayer(changed, false); }},
        {"its track muted", [&] { rig.model->toggleTrackMute(track); }},
        {"its lane opened", [&] { rig.model->toggleCurveUnfolded(changed, compositor::UnfoldedCurveType::opacity); }},
        {"the playhead moved over its open lane", [&] { rig.model->setScrubTime(false, 15.5); }},
        {"zoomed", [&] { rig.model->setPixelsPerSecond(37); }},
    };
    // Shown at the top, then shown twice at the page so its tiles are made. The area then goes
    // back to the top and returns, so the page is laid from kept tiles when the change lands.
    for (const auto& [change, apply] : changes) {
        vertical->setValue(0);
        (void)rig.shown();
        vertical->setValue(page);
        (void)rig.shown();
        (void)rig.shown();  // seen twice as it is: laid from tiles from now on
        vertical->setValue(0);
        (void)rig.shown();
        vertical->setValue(page);
        // The change is applied after the scroll back but before any refresh, so the first paint
        // at this scroll must already show it.
        apply();
        const QImage picture = rig.shown();
        const QImage wanted = rig.freshAtSameScroll();
        ASSERT_EQ(picture.size(), wanted.size());
        EXPECT_EQ(pixelsApart(picture, wanted), 0) << "stale lanes after the clip was " << change;
    }
}

// Tiles that go give their images to the next tiles made: a tile made from
// an image that showed other rows must show none of them, neither where it
// is first painted nor where a later scroll shows more of it.
TEST(TimelinePainting, TilesMadeFromImagesOfEarlierTilesShowOnlyTheirOwnRows)
{
    std::vector<std::vector<std::pair<double, double>>> tracks;
    for (int t = 0; t < 14; ++t)
        tracks.push_back({{0.5 * t, 10}, {12, 20 + 0.5 * t}, {24, 30.0 + t}});
    AreaRig rig(compositionOf(tracks));
    QScrollBar* vertical = rig.area->verticalScrollBar();
    ASSERT_GT(vertical->maximum(), 100) << "the rows must reach below the view";
    const int page = std::min(vertical->maximum(), static_cast<int>(rig.area->rowTop(7)));
    int retitles = 0;
    // Both directions are run: tiles made at the page are dropped and their images are reused at
    // the top, and then the reverse.
    for (const int from : {page, 0}) {
        const int to = from == 0 ? page : 0;
        vertical->setValue(from);
        (void)rig.shown();
        (void)rig.shown();  // tiles made here
        // The counter gives each retitle a new name, so the second pass also changes the picture.
        rig.model->editLayer(rig.layer(3, 0).id, [&](model::Layer& l) { l.title = u"Name %1"_s.arg(++retitles); });
        (void)rig.shown();  // the tiles go
        vertical->setValue(to);
        (void)rig.shown();
        // Tiles made here from the images that went, painted as far as they
        // show; a strip scrolled in then shows more of them.
        for (const int at : {to, to == 0 ? 40 : to - 40}) {
            vertical->setValue(at);
            const QImage picture = rig.shown();
            const QImage wanted = rig.freshAtSameScroll();
            ASSERT_EQ(picture.size(), wanted.size());
            EXPECT_EQ(pixelsApart(picture, wanted), 0) << "rows of earlier tiles showed at " << at;
        }
    }
}

}  // namespace
}  // namespace tv::ui::timeline
