// The compositor timeline toolbar: its rules (timecode, chase pill, clip
// edits, zoom, track names) and the widget on an editing model: transport,
// markers, clip edits, distribution, trailing controls, tooltips that name
// the current key bindings, a narrow window that scrolls, and a restyle of
// the whole row only for a new theme.

#include "app/KeyboardHandler.h"
#include "app/KeyboardShortcutStore.h"
#include "compositor/StageCompositorFakes.h"
#include "ui/common/DoubleSlider.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/toolbar/CompositorTimelineToolbar.h"
#include "ui/compositor/toolbar/TimelineToolbarRules.h"

#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

namespace tbr = toolbar_rules;
using compositor::editing_test::CompositorRig;
using compositor::editing_test::compositionOf;
using compositor::editing_test::undoSteps;

// Checks the pure functions in toolbar_rules against tables of inputs and expected outputs, then
// drives a real CompositorTimelineToolbar through ToolbarRig. The rig makes a view model from a
// timeline and wraps it in a CompositorViewState. It hands that state to the toolbar together with
// a callback that counts zoom-to-fit requests. Each widget test builds its own rig, clicks
// children found by object name, and reads back model state, labels, tooltips, grabbed pixels or
// scroll ranges. A child whose objectName changes is no longer found, and its lookup returns null.
TEST(TimelineToolbarRules, FormatTimecode)
{
    // Frames are counted at 30 per second and truncated, not rounded: 0.999 s is 29.97 frames and
    // shows 29, and 3725.5 s is 1 h 2 min 5 s plus half a second, which is frame 15. NaN, infinity
    // and negatives all show zero, and the hours field grows past two digits (360000 s is 100 h).
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00:00"},
        {0.999, "00:00:00:29"},
        {0.1, "00:00:00:03"},
        {3725.5, "01:02:05:15"},
        {360000, "100:00:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:00:00"},
        {inf, "00:00:00:00"},
        {-5, "00:00:00:00"},
        {1e30, "2562047788015215:30:07:07"},  // saturated at 2^63 - 1 frames and seconds
    };
    for (const auto& c : cases)
        EXPECT_EQ(tbr::formatTimecode(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(TimelineToolbarRules, ChasePill)
{
    // The locked flag only matters while chase is enabled: disabled with locked still gives the
    // off state. The tooltip depends on the enabled flag alone. Only the locked state embeds the
    // timecode passed to chaseText.
    const struct {
        bool enabled, locked;
        tbr::ChaseState state;
        QString text, tooltip;
    } cases[] = {
        {false, false, tbr::ChaseState::off, u"LTC CHASE"_s, u"Enable SMPTE Timecode Chase Lock"_s},
        {false, true, tbr::ChaseState::off, u"LTC CHASE"_s, u"Enable SMPTE Timecode Chase Lock"_s},
        {true, false, tbr::ChaseState::syncing, u"LTC: SYNCING"_s, u"SMPTE Chase Active (Click to Disable)"_s},
        {true, true, tbr::ChaseState::locked, u"LTC: 01:00:00:00"_s, u"SMPTE Chase Active (Click to Disable)"_s},
    };
    for (const auto& c : cases) {
        const tbr::ChaseState state = tbr::chaseState(c.enabled, c.locked);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(tbr::chaseText(state, u"01:00:00:00"_s), c.text);
        EXPECT_EQ(tbr::chaseTooltip(c.enabled), c.tooltip);
    }
}

TEST(TimelineToolbarRules, ClipEditsDistributionZoomAndNames)
{
    // Of the five flags, the fourth follows only the second argument and the other four only the
    // first, so each argument can be flipped without touching the other's flags.
    EXPECT_EQ(tbr::clipEditEnablement(false, false), (tbr::ClipEditEnablement{false, false, false, false, false}));
    EXPECT_EQ(tbr::clipEditEnablement(false, true), (tbr::ClipEditEnablement{false, false, false, true, false}));
    EXPECT_EQ(tbr::clipEditEnablement(true, false), (tbr::ClipEditEnablement{true, true, true, false, true}));
    const struct {
        qsizetype count;
        bool group, buttons;
    } selections[] = {{0, false, false}, {1, false, false}, {2, true, false}, {3, true, true}};
    for (const auto& s : selections) {
        EXPECT_EQ(tbr::showsDistributionGroup(s.count), s.group) << s.count;
        EXPECT_EQ(tbr::showsDistributeButtons(s.count), s.buttons) << s.count;
    }
    EXPECT_EQ(tbr::selectionCountText(2), u"2 clips"_s);
    const struct {
        double from, out, in;
    } zooms[] = {{5, 1, 15}, {1, 1, 11}, {395, 385, 400}, {400, 390, 400}, {30, 20, 40}};
    for (const auto& z : zooms) {
        EXPECT_EQ(tbr::zoomedOut(z.from), z.out) << z.from;
        EXPECT_EQ(tbr::zoomedIn(z.from), z.in) << z.from;
    }
    // A slider value outside the range is clamped to the same 1..400 bounds. NaN gives no zoom at
    // all, which reads as false.
    EXPECT_EQ(tbr::sliderZoom(-3), 1.0);
    EXPECT_EQ(tbr::sliderZoom(900), 400.0);
    EXPECT_FALSE(tbr::sliderZoom(std::numeric_limits<double>::quiet_NaN()));
    // The argument is the current track count, so the new name numbers the next track: 3 tracks
    // give "Track 4". A negative marker time is moved to 0.
    EXPECT_EQ(tbr::newTrackName(3), u"Track 4"_s);
    EXPECT_EQ(tbr::newMarker(-2).time, 0.0);
    EXPECT_EQ(tbr::newMarker(12.5).name, u"Cue"_s);
    // The binding is appended in parentheses only when one exists; without one the label is
    // returned unchanged.
    EXPECT_EQ(tbr::withShortcut(u"Stop Playhead"_s, std::nullopt), u"Stop Playhead"_s);
    EXPECT_EQ(tbr::withShortcut(u"Stop Playhead"_s, u"←"_s), u"Stop Playhead (←)"_s);
}

// Members are destroyed in reverse order of declaration, so the toolbar goes first, then the view
// state it references, then the model the view state references. Reordering these fields would
// leave a reference dangling during teardown. make, defaults and host come from CompositorRig.
struct ToolbarRig : CompositorRig {
    std::unique_ptr<compositor::StageCompositorViewModel> model;
    std::unique_ptr<CompositorViewState> view;  // the model's
    // Counts each call of the zoom-to-fit callback given to the toolbar.
    int fits = 0;
    std::unique_ptr<CompositorTimelineToolbar> toolbar;

    explicit ToolbarRig(model::CompositionTimeline timeline = {},
                        CompositorTimelineToolbar::Options options = {})
    {
        model = make(std::move(timeline));
        view = std::make_unique<CompositorViewState>(*model, CompositorViewState::Options{defaults.get()});
        toolbar = std::make_unique<CompositorTimelineToolbar>(*view, [this] { ++fits; }, options);
        toolbar->resize(1800, toolbar->height());
        toolbar->show();
    }
    QToolButton* button(const char* name) const
    {
        return toolbar->findChild<QToolButton*>(QString::fromLatin1(name));
    }
    QString label(const char* name) const { return toolbar->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    // A real left click through QTest, so the button's own click handling runs rather than a
    // direct call into the toolbar.
    void press(const char* name) const { QTest::mouseClick(button(name), Qt::LeftButton); }
};

TEST(CompositorTimelineToolbar, PlayIsDimmedOnAnEmptyCompositionAndTheReadoutShowsTheLength)
{
    // With nothing to play, the play button is disabled and a click on it starts nothing.
    ToolbarRig empty;
    EXPECT_FALSE(empty.button("playPause")->isEnabled());
    EXPECT_EQ(empty.label("totalTime"), u"00:00:00:00"_s);
    empty.press("playPause");
    EXPECT_FALSE(empty.model->isScrubPlaying());

    ToolbarRig ten(compositionOf({{{0, 10}}}));
    EXPECT_TRUE(ten.button("playPause")->isEnabled());
    EXPECT_EQ(ten.label("totalTime"), u"00:00:10:00"_s);
    ten.model->setScrubTime(false, 4.0);
    EXPECT_EQ(ten.label("currentTime"), u"00:00:04:00"_s);
    ten.press("playPause");
    EXPECT_TRUE(ten.model->isScrubPlaying());
    // Returning to start rewinds while playback is running and keeps it running.
    ten.press("returnToStart");
    EXPECT_EQ(ten.model->scrubTime(), 0.0);
    EXPECT_TRUE(ten.model->isScrubPlaying());  // goes on from 0
    ten.model->setScrubTime(false, 3.0);
    // Stop both halts playback and rewinds, here from 3 s back to 0.
    ten.press("stop");
    EXPECT_FALSE(ten.model->isScrubPlaying());
    EXPECT_EQ(ten.model->scrubTime(), 0.0);
}

TEST(CompositorTimelineToolbar, LoopAndChaseToggleWithoutUndoSteps)
{
    // Loop and chase change only model flags, so none of the presses below leaves an undo step.
    // Chase is checked with endsWith because the caption may carry a leading symbol.
    ToolbarRig rig;
    EXPECT_EQ(rig.button("loop")->toolTip(), u"Loop Playback (Disabled)"_s);
    rig.press("loop");
    EXPECT_TRUE(rig.model->isLoopPlaybackEnabled());
    EXPECT_EQ(rig.button("loop")->toolTip(), u"Loop Playback (Enabled)"_s);
    rig.press("chase");
    EXPECT_TRUE(rig.model->isTimecodeChaseEnabled());
    EXPECT_TRUE(rig.button("chase")->text().endsWith(u"LTC: SYNCING"_s));
    rig.press("chase");
    EXPECT_TRUE(rig.button("chase")->text().endsWith(u"LTC CHASE"_s));
    EXPECT_EQ(undoSteps(*rig.model), 0);
}

TEST(CompositorTimelineToolbar, AddCueMarksThePlayheadOneStepPerPress)
{
    // The two existing markers are at 5 and 20 s, so the markers added at 12.5 s sort between
    // them. That puts the first new one at index 1.
    model::CompositionTimeline timeline = compositionOf({{{0, 30}}});
    timeline.markers = {{QUuid::createUuid(), u"A"_s, 5, model::CueColor::red},
                        {QUuid::createUuid(), u"B"_s, 20, model::CueColor::red}};
    ToolbarRig rig(timeline);
    rig.model->setScrubTime(false, 12.5);
    rig.press("addMarker");
    // Two presses at the same playhead time add two markers and two undo steps; a duplicate time
    // is not merged.
    rig.press("addMarker");
    const auto& markers = rig.model->timeline().markers;
    ASSERT_EQ(markers.size(), 4u);
    EXPECT_EQ(markers[1].time, 12.5);
    EXPECT_EQ(markers[1].name, u"Cue"_s);
    EXPECT_EQ(markers[1].color, model::CueColor::blue);
    EXPECT_EQ(undoSteps(*rig.model), 2);
    // From 10.03 the previous marker is the one at 5. From 5 the next one is the first added at
    // 12.5.
    rig.model->setScrubTime(false, 10.03);
    rig.press("previousMarker");
    EXPECT_EQ(rig.model->scrubTime(), 5.0);
    rig.press("nextMarker");
    EXPECT_EQ(rig.model->scrubTime(), 12.5);
}

TEST(CompositorTimelineToolbar, ClipEditsFollowTheSelectionAndTheClipboard)
{
    // Three clips on one track at 2–10, 20–25 and 30–31 s. With nothing selected and an empty
    // clipboard, every clip edit starts disabled.
    ToolbarRig rig(compositionOf({{{2, 10}, {20, 25}, {30, 31}}}));
    for (const char* name : {"split", "duplicate", "copy", "paste", "delete"})
        EXPECT_FALSE(rig.button(name)->isEnabled()) << name;
    const auto& layers = rig.model->timeline().tracks[0].layers;
    rig.model->setSelectedLayerID(layers[0].id);
    rig.model->setScrubTime(false, 6.0);
    // Splitting the selected clip 2–10 at 6 s makes it 2–6 plus 6–10, so the track goes from three
    // layers to four.
    rig.press("split");
    ASSERT_EQ(rig.model->timeline().tracks[0].layers.size(), 4u);
    EXPECT_EQ(rig.model->timeline().tracks[0].layers[0].timelineOut, 6.0);
    // Copy fills the clipboard, which enables paste, but it adds no undo step: the count below is
    // still one after split and copy.
    rig.press("copy");
    EXPECT_TRUE(rig.button("paste")->isEnabled());
    rig.model->setScrubTime(false, 9.95);
    rig.press("split");  // inside 0.1 s of the new clip's end: nothing
    EXPECT_EQ(rig.model->timeline().tracks[0].layers.size(), 4u);
    EXPECT_EQ(undoSteps(*rig.model), 1);
    // Delete removes the selected clip and leaves nothing selected, so split becomes disabled
    // again.
    rig.press("delete");
    EXPECT_EQ(rig.model->timeline().tracks[0].layers.size(), 3u);
    EXPECT_FALSE(rig.button("split")->isEnabled());
}

TEST(CompositorTimelineToolbar, TheDistributionGroupShowsFromTwoSelectedAndItsButtonsFromThree)
{
    ToolbarRig rig(compositionOf({{{0, 1}, {2, 3}, {4, 5}}}));
    const auto& layers = rig.model->timeline().tracks[0].layers;
    // Visibility is checked right after each selection change with no event processing, so the
    // toolbar must follow the selection at once.
    QWidget* group = rig.toolbar->findChild<QWidget*>(u"distribution"_s);
    EXPECT_FALSE(group->isVisible());
    rig.model->setSelectedLayerIDs({layers[0].id, layers[1].id});
    EXPECT_TRUE(group->isVisible());
    EXPECT_TRUE(rig.label("selectionCount").endsWith(u"2 clips"_s));
    EXPECT_FALSE(rig.button("distributeHorizontally")->isVisible());
    rig.model->setSelectedLayerIDs({layers[0].id, layers[1].id, layers[2].id});
    EXPECT_TRUE(rig.button("distributeHorizontally")->isVisible());
    rig.model->setSelectedLayerIDs({layers[0].id});
    EXPECT_FALSE(group->isVisible());
}

TEST(CompositorTimelineToolbar, ZoomTracksSnapAndCanvasControls)
{
    // Three empty tracks, so the new track below is the fourth.
    ToolbarRig rig(compositionOf({{}, {}, {}}));
    rig.model->setPixelsPerSecond(30);
    for (int i = 0; i < 3; ++i)
        rig.press("zoomIn");
    EXPECT_EQ(rig.model->pixelsPerSecond(), 60.0);
    rig.model->setPixelsPerSecond(5);
    // One step out from 5 would reach -5, so it clamps to the minimum of 1. The slider follows the
    // model's value.
    rig.press("zoomOut");
    EXPECT_EQ(rig.model->pixelsPerSecond(), 1.0);
    auto* slider = rig.toolbar->findChild<DoubleSlider*>(u"zoomSlider"_s);
    EXPECT_EQ(slider->doubleValue(), 1.0);
    rig.press("zoomToFit");
    EXPECT_EQ(rig.fits, 1);
    rig.press("addTrack");
    EXPECT_EQ(rig.model->timeline().tracks.back().name, u"Track 4"_s);
    EXPECT_TRUE(rig.model->isSnappingEnabled());
    rig.press("snap");
    EXPECT_FALSE(rig.model->isSnappingEnabled());
    EXPECT_EQ(rig.button("canvas")->text(), u"Detach Canvas"_s);
    rig.model->setIsCanvasDetached(true);
    EXPECT_EQ(rig.button("canvas")->text(), u"Canvas Popped Out"_s);
    // Picks the density by triggering the menu action whose text matches, as a menu click would.
    // The button's caption then follows the chosen height.
    for (QAction* action : rig.button("density")->menu()->actions()) {
        if (action->text() == u"Expanded"_s)
            action->trigger();
    }
    EXPECT_EQ(rig.model->trackHeight(), compositor::TimelineTrackHeight::expanded);
    EXPECT_EQ(rig.button("density")->text(), u"Expanded"_s);
}

TEST(CompositorTimelineToolbar, PillsAreDrawnInTheirStateColours)
{
    ToolbarRig rig;
    // The pill as the window shows it, its own background included.
    const auto centreColour = [&](const char* name) {
        QToolButton* pill = rig.button(name);
        QCoreApplication::processEvents();
        const QImage image = rig.toolbar->grab().toImage();
        const QPoint at = pill->mapTo(rig.toolbar.get(), QPoint(3, pill->height() / 2));
        return image.pixelColor(at);
    };
    rig.model->setIsSnappingEnabled(false);
    const QColor off = centreColour("snap");
    rig.model->setIsSnappingEnabled(true);
    const QColor on = centreColour("snap");
    // Cyan at 20 % over the bar: the blue and green channels lift, red does not.
    EXPECT_GT(on.blue(), off.blue());
    EXPECT_GT(on.green(), off.green());
    // The exit pill is compared channel by channel with the theme's cyan, allowing 8 levels of
    // difference.
    const QColor exit = centreColour("exitCompositor");
    EXPECT_NEAR(exit.red(), system_color::cyan().red(), 8);
    EXPECT_NEAR(exit.blue(), system_color::cyan().blue(), 8);
}

TEST(CompositorTimelineToolbar, TooltipsNameTheCurrentBindingsAndNoneWhenUnbound)
{
    // An in-memory shortcut store keeps these rebinds out of the user's saved bindings. The
    // toolbar reads its bindings from the handler passed in its options.
    app::InMemoryShortcutStore shortcuts;
    app::KeyboardHandler::Options keyboardOptions;
    keyboardOptions.store = &shortcuts;
    app::KeyboardHandler keyboard(keyboardOptions);
    CompositorTimelineToolbar::Options options;
    options.keyboard = &keyboard;
    ToolbarRig rig({}, options);
    // Dereferences the optional shortcut, so it is used only for actions that are bound at that
    // moment.
    const auto binding = [&](app::KeyboardAction action) { return keyboard.shortcut(action)->displayString(); };
    EXPECT_EQ(rig.button("returnToStart")->toolTip(), u"Return to Start"_s);
    // The stop button's tooltip shows the binding of the clearPreview action.
    EXPECT_EQ(rig.button("stop")->toolTip(), u"Stop Playhead ("_s + binding(app::KeyboardAction::clearPreview) + u')');
    EXPECT_EQ(rig.button("snap")->toolTip(),
              u"Toggle Magnetic Snapping ("_s + binding(app::KeyboardAction::compositorToggleSnapping) + u')');
    // A rebind after the toolbar was built updates the tooltip without rebuilding the toolbar.
    // Removing the split binding leaves the tooltip text bare.
    keyboard.setShortcut(app::KeyboardShortcut::withCharacter(u"q"_s, 0), app::KeyboardAction::compositorAddMarker);
    EXPECT_EQ(rig.button("addMarker")->toolTip(),
              u"Add Cue Marker at Playhead ("_s + binding(app::KeyboardAction::compositorAddMarker) + u')');
    keyboard.setShortcut(std::nullopt, app::KeyboardAction::compositorSplitClip);
    EXPECT_EQ(rig.button("split")->toolTip(), u"Split Selected Clip at Playhead"_s);
}

// Counts the style changes a widget receives.
class StyleChanges final : public QObject {
public:
    // Installs itself as the widget's event filter when constructed; the count only grows from
    // then on.
    explicit StyleChanges(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        // Returning false lets every event, style changes included, still reach the widget.
        return false;
    }
};

// Every change notice re-polished the whole row, one per step of a keystone
// corner dragged in the patch bay.
TEST(CompositorTimelineToolbar, OnlyANewThemeRestylesTheWholeRow)
{
    ToolbarRig rig;
    StyleChanges snap(*rig.button("snap"));
    // A change notice with the theme unchanged must send no style change to the button and leave
    // the sheet as it was.
    const QString darkSheet = rig.toolbar->styleSheet();
    rig.host->changed();
    EXPECT_EQ(snap.count, 0);
    EXPECT_EQ(rig.toolbar->styleSheet(), darkSheet);

    // Only after the theme itself differs does the next notice restyle the row and rewrite the
    // sheet.
    rig.host->theme = model::AppTheme::lightMode;
    rig.host->changed();
    EXPECT_GT(snap.count, 0);
    EXPECT_NE(rig.toolbar->styleSheet(), darkSheet);
}

TEST(CompositorTimelineToolbar, ANarrowWindowScrollsTheRow)
{
    ToolbarRig rig;
    auto* scroll = rig.toolbar->findChild<QScrollArea*>(u"toolbarScroll"_s);
    // processEvents lets the layout run after each resize before the scroll bar range is read. A
    // 400 px window gives the row a scroll range, and 4000 px leaves none.
    rig.toolbar->resize(400, rig.toolbar->height());
    QCoreApplication::processEvents();
    EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0);
    rig.toolbar->resize(4000, rig.toolbar->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
}

TEST(CompositorTimelineToolbar, EveryButtonWithoutACaptionShowsASymbol)
{
    ToolbarRig rig(compositionOf({{{0, 10}}}));
    // Pressing play first turns the button into pause, so the pause symbol is checked too.
    rig.press("playPause");  // the pause symbol too
    int symbols = 0;
    for (QToolButton* button : rig.toolbar->findChildren<QToolButton*>()) {
        // Skips buttons that have a caption and no icon; every other button must render a
        // non-empty symbol.
        if (!button->text().isEmpty() && button->icon().isNull())
            continue;
        ++symbols;
        const QImage image = button->icon().pixmap(QSize(14, 14)).toImage();
        EXPECT_FALSE(image.isNull()) << button->objectName().toStdString();
        bool drawn = false;
        // Stops scanning at the first pixel with any alpha, since one drawn pixel is enough.
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << button->objectName().toStdString() << " has an empty symbol";
    }
    // At least 15 buttons must have gone through the symbol check.
    EXPECT_GE(symbols, 15);
}

TEST(CompositorTimelineToolbar, CaptionsSetAfterBuildingAreNeverCutShort)
{
    ToolbarRig rig;
    // The widths are checked in order, wide then narrow, so a caption that grows after the first
    // layout is caught at both sizes.
    for (const int width : {1600, 900}) {
        rig.toolbar->resize(width, rig.toolbar->height());
        QCoreApplication::processEvents();
        for (QToolButton* button : rig.toolbar->findChildren<QToolButton*>()) {
            if (!button->isVisible())
                continue;
            EXPECT_GE(button->width(), button->sizeHint().width())
                << button->objectName().toStdString() << " \"" << button->text().toStdString() << "\" at " << width;
        }
    }
}

}  // namespace
}  // namespace tv::ui
