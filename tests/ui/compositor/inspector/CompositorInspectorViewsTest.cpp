// The compositor inspector's Clip Properties and Canvas tabs on the editing
// model with recording fakes, and the Canvas tab on a real output routing.

#include "compositor/StageCompositorFakes.h"
#include "devices/capture/FakeCaptureBackend.h"
#include "devices/capture/VideoCaptureDeviceDiscovery.h"
#include "output/OutputRoutingManager.h"
#include "ui/common/DoubleSlider.h"
#include "ui/common/ScrubbableNumberField.h"
#include "ui/common/SwitchButton.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/inspector/CanvasPropertiesView.h"
#include "ui/compositor/inspector/ClipPropertiesView.h"
#include "ui/compositor/inspector/WarpMeshMiniEditorView.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tv;
using namespace tv::compositor::editing_test;
using namespace Qt::Literals::StringLiterals;
using Section = tv::ui::ClipPropertiesView::Section;

namespace {

// The canvas of the compositor on a real routing, as the hub's host does it.
class RoutedInspectorHost final : public compositor::StageCompositorHost {
public:
    // The host keeps only a reference to the routing, so the routing must outlive it. In
    // CompositorCanvasTab the routing member is declared before the model that owns this host, so
    // it is destroyed after the model.
    explicit RoutedInspectorHost(output::OutputRoutingManager& routing) : routing_(routing) {}
    // No playlist item is ever found through this host, so nothing the compositor looks up in the
    // playlist resolves here.
    std::optional<model::PlaylistItem> item(const QUuid&) override { return std::nullopt; }
    bool hasItem(const QUuid&) override { return false; }
    // Every mirror request is declined by returning false, whatever timeline or time is passed.
    bool mirrorComposition(const QUuid&, const model::CompositionTimeline&, double, const std::optional<QString>&) override
    {
        return false;
    }
    QString nextCueNumber() override { return QStringLiteral("1"); }
    bool isCompositorMode() override { return true; }
    bool isCompositionOnAir() override { return false; }
    std::vector<model::RecentProject> loadRecentCompositions() override { return {}; }
    model::Result<void> addRecentComposition(const QUrl&) override { return {}; }
    // Any path fails with a message, so no composition document can be opened through this host.
    model::Result<model::CompositionProjectData> readCompositionDocument(const QString&) override
    {
        return model::fail(QStringLiteral("no documents here"));
    }
    // Width and height are the routing's effective canvas, narrowed to int. On a video wall this
    // is the whole wall: on a 2 x 1 wall of 1920 x 1080 outputs the model sees 3840 x 1080.
    int canvasWidth() override { return static_cast<int>(routing_.effectiveCanvasWidth()); }
    int canvasHeight() override { return static_cast<int>(routing_.effectiveCanvasHeight()); }
    // The preset is read from and written to the routing, so the model and the Canvas tab's
    // routing share one canvas setting.
    model::CanvasResolutionPreset canvasResolutionPreset() override { return routing_.canvasResolutionPreset(); }
    void setCanvasResolutionPreset(model::CanvasResolutionPreset preset) override
    {
        routing_.setCanvasResolutionPreset(preset);
    }
    void setCustomCanvasWidth(qint64 pixels) override { routing_.setCustomCanvasWidth(pixels); }
    void setCustomCanvasHeight(qint64 pixels) override { routing_.setCustomCanvasHeight(pixels); }
    // The routing's current column and row counts are passed back to it, so a rebuild keeps the
    // grid and only lays the outputs out again.
    void rebuildCanvasLayout() override
    {
        routing_.rebuildCanvasLayout(routing_.canvasGridColumns(), routing_.canvasGridRows());
    }
    // The theme is fixed to dark. observeChanges drops its callback, so the host never notifies
    // the model of changes.
    model::AppTheme appTheme() override { return model::AppTheme::darkMode; }
    void observeChanges(std::function<void()>) override {}

private:
    output::OutputRoutingManager& routing_;
};

// Starts from the rig's videoLayer(0, 10) and changes only the media type and the title, so the
// cases of a table differ in their kind alone.
model::Layer inspectedLayer(model::MediaType kind)
{
    model::Layer layer = videoLayer(0, 10);
    layer.source.mediaType = kind;
    layer.title = QStringLiteral("Clip");
    return layer;
}

// Wraps the layer in a timeline of one track named "Main", with fresh ids. The track name is what
// the track read-out and the router picker show.
model::CompositionTimeline oneClip(const model::Layer& layer)
{
    model::CompositionTimeline timeline;
    timeline.id = QUuid::createUuid();
    model::CompositionTrack track;
    track.id = QUuid::createUuid();
    track.name = QStringLiteral("Main");
    track.layers.push_back(layer);
    timeline.tracks.push_back(std::move(track));
    return timeline;
}

class CompositorInspector : public ::testing::Test {
protected:
    // The views are real widgets, so without a DISPLAY the test is skipped instead of failing.
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    }
    // A model holding `layer` selected, and the clip inspector on it.
    void inspect(const model::Layer& layer)
    {
        // Each call replaces the model, the view state and the view, so a table loop inspects a
        // fresh clip per case. The selection is set before the view is built, so the view opens on
        // that clip.
        model = rig.make(oneClip(layer));
        state = std::make_unique<ui::CompositorViewState>(*model, ui::CompositorViewState::Options{rig.defaults.get()});
        model->setSelectedLayerID(layer.id);
        // The second argument is the theme source. TheThemeColoursTheColumn passes a callback
        // there; here there is none.
        view = std::make_unique<ui::ClipPropertiesView>(state.get(), nullptr);
        view->resize(380, 900);
    }
    // Reads the first clip of the first track straight from the model, so it shows what an edit
    // stored and not what the view shows. at() throws if the track or the clip is gone.
    [[nodiscard]] const model::Layer& stored() const { return model->timeline().tracks.at(0).layers.at(0); }
    // The deferred edits and the view's refresh.
    static void nextTurns() { QTest::qWait(0), QCoreApplication::sendPostedEvents(), QTest::qWait(0); }

    // The rig holds the fakes (clock, scheduler, preview, probe, pasteboard). Declared first, it
    // is destroyed after the model and the views that use it.
    CompositorRig rig;
    std::unique_ptr<compositor::StageCompositorViewModel> model;
    std::unique_ptr<ui::CompositorViewState> state;
    std::unique_ptr<ui::ClipPropertiesView> view;
};

}  // namespace

// For every kind in the table, the audio section follows the kind, animation stays hidden without
// keyframes, and timing is shown.
TEST_F(CompositorInspector, SectionsFollowTheSourceKindAndTheKeyframes)
{
    struct Case {
        model::MediaType kind;
        bool audio;
    };
    for (const Case& c : {Case{model::MediaType::video, true}, Case{model::MediaType::audio, true},
                          Case{model::MediaType::image, false}, Case{model::MediaType::composition, false},
                          Case{model::MediaType::generator, false}, Case{model::MediaType::captureDevice, false},
                          Case{model::MediaType::trackRouter, false}}) {
        inspect(inspectedLayer(c.kind));
        EXPECT_EQ(view->isSectionShown(Section::audio), c.audio) << model::toString(c.kind).toStdString();
        EXPECT_FALSE(view->isSectionShown(Section::animation)) << "no keyframes";
        EXPECT_TRUE(view->isSectionShown(Section::timing));
    }
    // After the loop the inspected clip is the last case, the track router. Its first opacity
    // keyframe must show the animation section and open it expanded.
    model->toggleKeyframe(stored().id, model::KeyframeProperty::opacity);
    nextTurns();
    EXPECT_TRUE(view->isSectionShown(Section::animation)) << "a first keyframe shows the section";
    EXPECT_TRUE(view->sectionContent(Section::animation)->isVisibleTo(view.get())) << "expanded";
}

// The collapsed state of a section belongs to the column, not to the clip: it survives a change of
// selection, and a second header click expands the section again.
TEST_F(CompositorInspector, SectionFlagsSurviveANewSelection)
{
    model::Layer first = inspectedLayer(model::MediaType::video);
    inspect(first);
    QTest::mouseClick(view->sectionHeader(Section::timing), Qt::LeftButton);
    EXPECT_FALSE(view->sectionContent(Section::timing)->isVisibleTo(view.get()));
    model::Layer second = inspectedLayer(model::MediaType::video);
    // The second clip is pushed inside an undoable edit, so the model notifies its observers as it
    // does for a user edit.
    model->performEdit(QStringLiteral("Add"), std::nullopt, [&] {
        model->editableTimeline().tracks[0].layers.push_back(second);
    });
    model->setSelectedLayerID(second.id);
    nextTurns();
    EXPECT_EQ(view->shownState().layerID, second.id);
    EXPECT_FALSE(view->sectionContent(Section::timing)->isVisibleTo(view.get())) << "still collapsed";
    QTest::mouseClick(view->sectionHeader(Section::timing), Qt::LeftButton);
    EXPECT_TRUE(view->sectionContent(Section::timing)->isVisibleTo(view.get())) << "twice restores it";
}

// Colour and lock are 0.3 s apart on the rig's clock, inside the coalescing window, so they form
// one "Edit Layer" step. One undo then reverts both the colour and the lock.
TEST_F(CompositorInspector, ColourThenLockWithinTheWindowIsOneStepAndUndoRestoresBoth)
{
    inspect(inspectedLayer(model::MediaType::video));
    QTest::mouseClick(view->swatches().at(2), Qt::LeftButton);  // orange
    rig.advance(0.3);
    QTest::mouseClick(view->lockButton(), Qt::LeftButton);
    EXPECT_EQ(stored().color, model::CueColor::orange);
    EXPECT_TRUE(stored().isLocked);
    EXPECT_EQ(undoSteps(*model), 1);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Edit Layer");
    // The tooltip and the title lock icon come from the deferred refresh, so the events are run
    // before they are read.
    nextTurns();
    EXPECT_EQ(view->lockButton()->toolTip(), u"Unlock Clip");
    EXPECT_TRUE(view->titleLock()->isVisibleTo(view.get()));
    model->undoManager().undo();
    EXPECT_EQ(stored().color, model::CueColor::none);
    EXPECT_FALSE(stored().isLocked);
    nextTurns();
    EXPECT_EQ(view->lockButton()->toolTip(), u"Lock Clip");
}

// Key clicks 0.3 s apart join one step; 0.6 s apart they start a new one. These two gaps bracket
// the half-second window the test name gives.
TEST_F(CompositorInspector, TitleTypingCoalescesUnlessItPausesHalfASecond)
{
    inspect(inspectedLayer(model::MediaType::video));
    // The field must be shown and focused for the key clicks to reach it. selectAll makes the
    // first typed text replace the old title.
    view->show();
    view->titleField()->setFocus();
    view->titleField()->selectAll();
    QTest::keyClicks(view->titleField(), QStringLiteral("Ab"));
    nextTurns();
    rig.advance(0.3);
    QTest::keyClicks(view->titleField(), QStringLiteral("c"));
    nextTurns();
    EXPECT_EQ(stored().title, u"Abc");
    EXPECT_EQ(undoSteps(*model), 1) << "0.3 s apart: one step";
    rig.advance(0.6);
    QTest::keyClicks(view->titleField(), QStringLiteral("d"));
    nextTurns();
    EXPECT_EQ(stored().title, u"Abcd");
    EXPECT_EQ(undoSteps(*model), 2) << "0.6 s apart: a new step";
    // The refresh after each edit must not overwrite the text of the field that has focus.
    EXPECT_EQ(view->titleField()->text(), u"Abcd") << "the focused field kept its text";
}

// With no clip selected, the view model's setters and toggles find no clip and record no step.
TEST_F(CompositorInspector, NothingSelectedShowsThePlaceholderAndEditsNothing)
{
    inspect(inspectedLayer(model::MediaType::video));
    model->setSelectedLayerID(std::nullopt);
    nextTurns();
    EXPECT_TRUE(view->emptyLabel()->isVisibleTo(view.get()));
    view->viewModel().setColor(model::CueColor::red);
    view->viewModel().toggleLock();
    EXPECT_EQ(undoSteps(*model), 0);
    EXPECT_EQ(stored().color, model::CueColor::none);
}

// Opacity 0.999 reads "99%", so the read-out cuts the fraction instead of rounding. The track
// read-out is the "Main" track that oneClip made.
TEST_F(CompositorInspector, ReadOutsAndTimingWritesKeepWhatWasTyped)
{
    model::Layer layer = inspectedLayer(model::MediaType::video);
    layer.opacity = 0.999;
    inspect(layer);
    EXPECT_EQ(view->opacityLabel()->text(), u"99%");
    EXPECT_EQ(view->trackLabel()->text(), u"Main");

    // An out point before the in point is stored as typed, with neither swapped nor clamped. A
    // negative fade-in is stored as 0, and a NaN in point leaves 8 in place.
    view->viewModel().setTimelineIn(8);
    view->viewModel().setTimelineOut(2);  // before the in point: stored as typed
    view->viewModel().setFadeIn(-5);
    EXPECT_EQ(stored().timelineIn, 8);
    EXPECT_EQ(stored().timelineOut, 2);
    EXPECT_EQ(stored().fadeInDuration, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    view->viewModel().setTimelineIn(nan);
    EXPECT_EQ(stored().timelineIn, 8) << "no number is no value";
    // A keyframe toggle and an opacity step on the crossed clip do not abort.
    model->toggleKeyframe(layer.id, model::KeyframeProperty::opacity);
    // On a clip whose in point lies after its out point, a keyframe toggle and an opacity step
    // must still leave a clip that serialises.
    view->viewModel().adjustLayerProperty(model::KeyframeProperty::opacity, 0.5);
    nextTurns();
    EXPECT_TRUE(stored().toJson().ok()) << "the clip still saves";
}

// The slider's valueEdited signal is emitted directly, as a drag would emit it. On a locked clip
// the opacity keeps its 1.0 and no step is recorded.
TEST_F(CompositorInspector, TheOpacitySliderOnALockedClipChangesNothing)
{
    model::Layer layer = inspectedLayer(model::MediaType::video);
    layer.isLocked = true;
    inspect(layer);
    emit view->opacitySlider()->valueEdited(0.25);
    nextTurns();
    EXPECT_EQ(stored().opacity, 1.0);
    EXPECT_EQ(undoSteps(*model), 0);
}

// Every refresh set a new icon on each keyframe toggle, so each opacity
// step of a drag repainted all of them and redrew their symbols.
TEST_F(CompositorInspector, AKeyframeToggleKeepsItsIconUntilItsLookChanges)
{
    // cacheKey identifies the icon's data, so an equal key after the edit and the refresh shows
    // that the toggle was not given a new icon.
    inspect(inspectedLayer(model::MediaType::video));
    nextTurns();
    QToolButton* toggle = view->keyframeToggle(model::KeyframeProperty::positionX);
    const qint64 drawn = toggle->icon().cacheKey();
    emit view->opacitySlider()->valueEdited(0.25);
    nextTurns();
    // An explicit refresh on top of the deferred one checks that a direct refresh also keeps the
    // icon.
    view->refresh();
    ASSERT_EQ(stored().opacity, 0.25);
    EXPECT_EQ(toggle->icon().cacheKey(), drawn) << "no keyframe changed: the icon stays";

    // Clicking the toggle adds a position X keyframe at the playhead, so now the icon must change.
    toggle->click();
    nextTurns();
    ASSERT_EQ(stored().keyframes.size(), 1U);
    EXPECT_NE(toggle->icon().cacheKey(), drawn) << "a keyframe at the playhead fills the diamond";
}

// The warp section: a 24-px editor reported NaN points, and every later
// save of the composition failed.
TEST_F(CompositorInspector, ANarrowWarpEditorWritesNothing)
{
    // The callback counts reports and writes each one to point (0, 0), ignoring its two integer
    // arguments. The stored point therefore shows where a dragged handle ended.
    model::Layer layer = inspectedLayer(model::MediaType::video);
    layer.warpMesh = model::ProjectionWarpMesh(true, 3, 3);
    inspect(layer);
    int reported = 0;
    ui::WarpMeshMiniEditorView editor([&](qint64, qint64, QPointF point) {
        ++reported;
        view->viewModel().updateWarpPoint(0, 0, point);
    });
    editor.setMesh(*layer.warpMesh);
    // At 24 px wide the editor has no drawing area (compare the existing note on its paint), so
    // the drag below must report nothing.
    editor.resize(24, 120);
    (void)editor.grab();  // paints without a drawing area
    QTest::mousePress(&editor, Qt::LeftButton, {}, QPoint(12, 12));
    QTest::mouseMove(&editor, QPoint(12, 40));  // 0 / 0 across
    QTest::mouseRelease(&editor, Qt::LeftButton, {}, QPoint(12, 40));
    nextTurns();
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(stored().warpMesh, layer.warpMesh);
    EXPECT_TRUE(stored().toJson().ok());

    // At 224 x 120, (112, 60) is the centre of the 3 x 3 grid. The drag ends left of the widget
    // and below its bottom, so the reported point is pinned to x 0 and y 1.
    editor.resize(224, 120);
    QTest::mousePress(&editor, Qt::LeftButton, {}, QPoint(112, 60));  // the centre handle
    QTest::mouseMove(&editor, QPoint(0, 200));
    QTest::mouseRelease(&editor, Qt::LeftButton, {}, QPoint(0, 200));
    nextTurns();
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(stored().warpMesh->controlPoint(0, 0), QPointF(0, 1)) << "pinned at the edges";
    EXPECT_EQ(model->undoManager().undoActionName(), u"Edit Warp Mesh");
}

// A stored mesh of 10^9 columns hung the main thread when its clip was selected.
TEST_F(CompositorInspector, AHugeStoredMeshIsNamedAndADensityRebuildsIt)
{
    // A mesh of 1'000'000'000 x 1'000'000'000 is named by its counts in the editor's description.
    // No density segment matches it, and selecting the clip stores nothing.
    model::Layer layer = inspectedLayer(model::MediaType::video);
    model::ProjectionWarpMesh huge;
    huge.isEnabled = true;
    huge.columns = 1'000'000'000;
    huge.rows = 1'000'000'000;
    layer.warpMesh = huge;
    inspect(layer);
    view->show();
    (void)view->grab();
    EXPECT_EQ(view->warpEditor()->accessibleDescription(), u"1000000000 × 1000000000");
    for (auto* segment : view->warpDensities()->buttons())
        EXPECT_FALSE(segment->isChecked()) << segment->text().toStdString();
    EXPECT_EQ(stored().warpMesh, huge) << "selecting the clip writes nothing";

    // Per the comments here and in WarpSwitchDensityAndResetSteps, segment 0 is 3x3 and segment 1
    // is 4x4. Choosing one replaces the huge mesh with a usable 4-column one.
    view->warpDensities()->button(1)->click();  // "4x4"
    nextTurns();
    ASSERT_TRUE(stored().warpMesh);
    EXPECT_EQ(stored().warpMesh->columns, 4);
    EXPECT_TRUE(stored().warpMesh->hasUsableCounts());
    EXPECT_TRUE(view->warpDensities()->button(1)->isChecked());
    EXPECT_TRUE(stored().toJson().ok());
}

// Switching warp on creates an enabled 3 x 3 mesh. The clock is not advanced before the point
// update, so switch and update coalesce into one step.
TEST_F(CompositorInspector, WarpSwitchDensityAndResetSteps)
{
    inspect(inspectedLayer(model::MediaType::video));
    view->warpSwitch()->click();
    nextTurns();
    ASSERT_TRUE(stored().warpMesh);
    EXPECT_TRUE(stored().warpMesh->isEnabled);
    EXPECT_EQ(stored().warpMesh->columns, 3);
    EXPECT_TRUE(view->warpDensities()->button(0)->isChecked()) << "3x3";
    view->viewModel().updateWarpPoint(1, 1, QPointF(0.7, 0.3));
    nextTurns();
    EXPECT_EQ(undoSteps(*model), 1) << "switch and drag within the window: one step";
    // Reset is a step of its own, named "Reset Warp Mesh". A second reset on the already regular
    // grid changes nothing, so the count stays at 2.
    view->warpResetButton()->click();
    EXPECT_EQ(undoSteps(*model), 2);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Reset Warp Mesh");
    view->warpResetButton()->click();
    EXPECT_EQ(undoSteps(*model), 2) << "a regular grid again records nothing";
}

namespace {

// The Canvas tab runs on a real OutputRoutingManager. The model is built by hand instead of
// through rig.make, so that its host is a RoutedInspectorHost whose canvas size and preset come
// from that routing.
class CompositorCanvasTab : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        // The routing takes the fixture's own temporary defaults and the rig's error manager.
        output::OutputRoutingManager::Options options;
        options.defaults = defaults.get();
        options.errorManager = &rig.errors.manager();
        routing = std::make_unique<output::OutputRoutingManager>(options);
        // Video-wall mode with one display: the canvas is one output of 1920 x 1080. Later grids
        // multiply it, for example to 3840 on 2 x 1.
        routing->setCanvasDistributionMode(model::CanvasDistributionMode::videoWall);
        routing->appendCanvasDisplay();
        compositor::StageCompositorViewModel::Options modelOptions;
        modelOptions.host = std::make_shared<RoutedInspectorHost>(*routing);
        modelOptions.preview = &rig.preview;
        modelOptions.scheduler = &rig.scheduler;
        // The clock reads the fake scheduler's time in seconds, so rig.advance drives the
        // coalescing windows here as in the other fixture.
        modelOptions.clock = [this] { return std::chrono::duration<double>(rig.scheduler.now()).count(); };
        modelOptions.defaults = rig.defaults.get();
        modelOptions.errors = &rig.errors.manager();
        modelOptions.pasteboard = &rig.pasteboard;
        modelOptions.mediaProbe = &rig.probe;
        modelOptions.workers = &rig.workers;
        model = std::make_unique<compositor::StageCompositorViewModel>(std::move(modelOptions), model::CompositionTimeline{});
        // The preset is set through the model, which passes it to the routing by way of the host.
        model->setCanvasResolutionPreset(model::CanvasResolutionPreset::r1920x1080);
        state = std::make_unique<ui::CompositorViewState>(*model, ui::CompositorViewState::Options{rig.defaults.get()});
        // The view gets the routing too, for the grid steppers and the display count.
        view = std::make_unique<ui::CanvasPropertiesView>(state.get(), routing.get(), nullptr);
    }
    // Sets the grid on the routing, rebuilds the outputs for it and refreshes the view. For
    // example, wall(12, 1) leaves 12 canvas displays.
    void wall(qint64 columns, qint64 rows)
    {
        routing->setCanvasGridColumns(columns);
        routing->setCanvasGridRows(rows);
        routing->rebuildCanvasLayout(columns, rows);
        view->refresh();
    }

    CompositorRig rig;
    // Initialised when the fixture is constructed, before SetUp, so the routing options can use
    // it. Declared before the routing, it is destroyed after it.
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    std::unique_ptr<output::OutputRoutingManager> routing;
    std::unique_ptr<compositor::StageCompositorViewModel> model;
    std::unique_ptr<ui::CompositorViewState> state;
    std::unique_ptr<ui::CanvasPropertiesView> view;
};

}  // namespace

// At 1920 x 1080, preset 0 is the checked one. "Vertical" swaps the size to 1080 x 1920 and moves
// the check. Each click of the link button flips its tooltip between locked and unlocked.
TEST_F(CompositorCanvasTab, ShowsTheCanvasAndTheSelectedQuickPreset)
{
    EXPECT_EQ(view->sizeLabel()->text(), u"1920 × 1080 px");
    EXPECT_EQ(view->summaryLabel()->text(), u"16:9 • 1080p HD");
    EXPECT_TRUE(view->quickPresetButtons().at(0)->isChecked());
    EXPECT_FALSE(view->quickPresetButtons().at(1)->isChecked());
    view->quickPresetButtons().at(4)->click();  // "Vertical"
    view->refresh();
    EXPECT_EQ(view->sizeLabel()->text(), u"1080 × 1920 px");
    EXPECT_TRUE(view->quickPresetButtons().at(4)->isChecked());
    EXPECT_FALSE(view->quickPresetButtons().at(0)->isChecked());
    EXPECT_EQ(view->linkButton()->toolTip(), u"Aspect Ratio Locked");
    view->linkButton()->click();
    EXPECT_EQ(view->linkButton()->toolTip(), u"Aspect Ratio Unlocked");
}

// "+" on a 12-column wall clamped it to 8 and the rebuild dropped four
// columns of outputs with their settings.
TEST_F(CompositorCanvasTab, GridSteppersNeverShrinkALargerWall)
{
    // On a wall of 12 columns, stepping up keeps 12 and drops no output; stepping down gives 11.
    wall(12, 1);
    ASSERT_EQ(routing->canvasDisplays().size(), 12);
    view->columnsStepper()->stepBy(1);
    EXPECT_EQ(routing->canvasGridColumns(), 12);
    EXPECT_EQ(routing->canvasDisplays().size(), 12) << "no output dropped";
    view->columnsStepper()->stepBy(-1);
    EXPECT_EQ(routing->canvasGridColumns(), 11);
    // A 3 x 2 wall counts 6 displays. Two steps down from 2 rows stop at 1.
    wall(3, 2);
    view->refresh();
    EXPECT_EQ(view->displayCountLabel()->text(), u"6");
    view->rowsStepper()->stepBy(-1);
    view->rowsStepper()->stepBy(-1);
    EXPECT_EQ(routing->canvasGridRows(), 1) << "not below 1";
}

// On a 2 x 1 wall the shown width committed again doubled the canvas.
TEST_F(CompositorCanvasTab, SizeFieldsOnAWallKeepTheWholeCanvasAsShown)
{
    // On 2 x 1 the width field holds the whole wall, 3840, so committing 3840 changes nothing.
    // 3840 x 1080 is already 32:9, so applying that ratio changes nothing either. Committing 1920
    // keeps 32:9 and gives 1920 x 9 / 32 = 540.
    wall(2, 1);
    ASSERT_EQ(model->canvasWidth(), 3840);
    view->viewModel().commitField(ui::CanvasSizeField::width, 3840);
    EXPECT_EQ(model->canvasWidth(), 3840);
    EXPECT_EQ(model->canvasHeight(), 1080);
    view->viewModel().applyRatio(32.0 / 9.0);
    EXPECT_EQ(model->canvasWidth(), 3840);
    EXPECT_EQ(model->canvasHeight(), 1080);
    view->viewModel().commitField(ui::CanvasSizeField::width, 1920);
    EXPECT_EQ(model->canvasWidth(), 1920) << "the whole wall 1920 wide";
    EXPECT_EQ(model->canvasHeight(), 540);
}

// The operator undoes a bulk fit clip by clip: each changed clip is a step
// of its own, newest (the last clip of the last track) first.
TEST_F(CompositorCanvasTab, BulkFitAndFillRecordAStepPerChangedClip)
{
    // On an empty timeline both bulk buttons record no step.
    view->fitAllButton()->click();
    view->fillAllButton()->click();
    EXPECT_EQ(undoSteps(*model), 0) << "empty: nothing";

    // Two tracks of two generator clips each, all at x 0.3 with a 0.2 x 0.2 frame. The first clip
    // of the second track is locked, so three clips can change.
    model::CompositionTimeline timeline = compositionOf({{{0, 5}, {5, 10}}, {{0, 10}, {10, 20}}});
    for (auto& track : timeline.tracks)
        for (auto& layer : track.layers) {
            layer.source.mediaType = model::MediaType::generator;
            layer.x = 0.3;
            layer.width = 0.2;
            layer.height = 0.2;
        }
    timeline.tracks[1].layers[0].isLocked = true;
    model->setTimeline(timeline);
    // A snapshot of the placed timeline, compared against after every undo of a case.
    const model::CompositionTimeline placed = model->timeline();
    const auto widthOf = [&](std::size_t track, std::size_t layer) {
        return model->timeline().tracks[track].layers[layer].width;
    };

    // Each case picks its button through a pointer to a member function of the view.
    struct Case {
        const char* button;
        QToolButton* (ui::CanvasPropertiesView::*press)() const;
        const char16_t* stepName;
        double width;  // of a changed clip
    } cases[] = {
        {"Fit All", &ui::CanvasPropertiesView::fitAllButton, u"Fit Layer to Canvas", 1.0},
        {"Fill All", &ui::CanvasPropertiesView::fillAllButton, u"Fill Layer to Canvas", 1.0},
    };
    // Changed clips in the order of their steps; the locked one is not among them.
    const std::pair<std::size_t, std::size_t> changed[] = {{0, 0}, {0, 1}, {1, 1}};
    for (const auto& k : cases) {
        (view.get()->*k.press)()->click();
        // One step per unlocked clip: three, because the locked clip is skipped.
        ASSERT_EQ(undoSteps(*model), 3) << k.button << ": one step per unlocked clip";
        EXPECT_EQ(model->timeline().tracks[1].layers[0].x, 0.3) << k.button << ": the locked clip keeps its frame";
        for (const auto& [track, layer] : changed)
            EXPECT_EQ(widthOf(track, layer), k.width) << k.button;
        (view.get()->*k.press)()->click();
        EXPECT_EQ(undoSteps(*model), 3) << k.button << " again: clips at their frames add no step";

        // Undo walks the steps newest first. After undo number n, the last n clips of `changed`
        // are back at 0.2. After the first undo only clip (1, 1) is restored; after the third, all
        // three are.
        for (std::size_t undone = 0; undone < std::size(changed); ++undone) {
            EXPECT_EQ(model->undoManager().undoActionName(), QString::fromUtf16(k.stepName)) << k.button;
            model->undoManager().undo();
            for (std::size_t i = 0; i < std::size(changed); ++i) {
                // Clip i is restored once i >= 2 - undone: for undone 0 only i 2, for undone 1 i 1
                // and 2, for undone 2 every clip.
                const bool restored = i >= std::size(changed) - 1 - undone;
                EXPECT_EQ(widthOf(changed[i].first, changed[i].second), restored ? 0.2 : k.width)
                    << k.button << ": after " << undone + 1 << " undo(s), clip " << i;
            }
        }
        // After three undos no step remains, and the timeline equals the placed snapshot.
        EXPECT_EQ(undoSteps(*model), 0) << k.button;
        EXPECT_EQ(model->timeline(), placed) << k.button << ": every clip back where it was";
    }
}

// "Top-R" places the clip at x 0.63, y 0.02, width 0.35 and sets the 30° rotation back to 0. One
// undo after "Split Right" returns the clip to the corner, so the two presets are separate steps
// even without advancing the clock.
TEST_F(CompositorInspector, PresetsPlaceTheClipAndUndoRestoresTheCorner)
{
    model::Layer layer = inspectedLayer(model::MediaType::generator);
    layer.rotation = 30;
    inspect(layer);
    view->sizingButton(QStringLiteral("Top-R"))->click();
    EXPECT_NEAR(stored().x, 0.63, 1e-9);
    EXPECT_NEAR(stored().y, 0.02, 1e-9);
    EXPECT_NEAR(stored().width, 0.35, 1e-9);
    EXPECT_EQ(stored().rotation, 0) << "upright";
    EXPECT_EQ(model->undoManager().undoActionName(), u"Apply PIP Preset");
    view->sizingButton(QStringLiteral("Split Right"))->click();
    EXPECT_EQ(stored().x, 0.5);
    EXPECT_EQ(stored().height, 1);
    model->undoManager().undo();
    EXPECT_NEAR(stored().x, 0.63, 1e-9) << "back in the corner";
}

// The view is built by hand so it can take a theme callback that reads the local `theme`. Each
// refresh then redraws the column in the theme the callback returns at that moment.
TEST_F(CompositorInspector, TheThemeColoursTheColumn)
{
    model::AppTheme theme = model::AppTheme::darkMode;
    model = rig.make(oneClip(inspectedLayer(model::MediaType::video)));
    state = std::make_unique<ui::CompositorViewState>(*model, ui::CompositorViewState::Options{rig.defaults.get()});
    model->setSelectedLayerID(model->timeline().tracks[0].layers[0].id);
    view = std::make_unique<ui::ClipPropertiesView>(state.get(), [&theme] { return theme; });
    view->resize(380, 700);
    for (const auto shown : {model::AppTheme::darkMode, model::AppTheme::lightMode}) {
        theme = shown;
        view->refresh();
        // The grab renders the whole view, so the pixel at (4, 300) shows the column's own
        // background for the theme.
        const QImage picture = view->grab().toImage();
        // Inside the 14-px margin, left of the scroll bar: the column's own background.
        EXPECT_EQ(picture.pixelColor(4, 300).rgb(), ui::toQColor(model::surfaceColor(shown)).rgb())
            << model::toString(shown).toStdString();
    }
}

// The clip measures 640 x 480 (4:3) on a 16:9 canvas. Fill covers the canvas: width 1, height
// (16/9)/(4/3) = 4/3, y (1 - 4/3)/2 = -1/6. Fit keeps it inside: height 1, width 0.75, x (1 -
// 0.75)/2 = 0.125.
TEST_F(CompositorCanvasTab, FillAllCoversTheCanvasWithAFourByThreeClip)
{
    model::CompositionTimeline timeline = compositionOf({{{0, 5}}});
    auto& layer = timeline.tracks[0].layers[0];
    layer.source = model::PlaylistItem(QUrl::fromLocalFile(QStringLiteral("/media/four.mov")), QStringLiteral("four"),
                                       model::MediaType::video);
    // The fake probe looks sizes up by file name, so this entry answers the measurement of the
    // clip's URL.
    rig.probe.sizes[QStringLiteral("four.mov")] = QSize(640, 480);
    model->setTimeline(timeline);
    (void)model->nativeAspectRatio(model->timeline().tracks[0].layers[0].source);  // starts the measurement
    // Runs the pending measurement, so the bulk fill can use the 4:3 ratio.
    rig.settle();
    view->fillAllButton()->click();
    const auto& filled = model->timeline().tracks[0].layers[0];
    EXPECT_NEAR(filled.width, 1.0, 1e-9);
    EXPECT_NEAR(filled.height, 4.0 / 3.0, 1e-9);
    EXPECT_NEAR(filled.x, 0.0, 1e-9);
    EXPECT_NEAR(filled.y, -1.0 / 6.0, 1e-9);
    view->fitAllButton()->click();
    EXPECT_NEAR(model->timeline().tracks[0].layers[0].width, 0.75, 1e-9);
    EXPECT_NEAR(model->timeline().tracks[0].layers[0].x, 0.125, 1e-9);
}

// The layer starts at 10, so the opacity keyframes lie at 11, 12 and 13 and the volume keyframe at
// 11.5. The count label counts all four, whatever their property.
TEST_F(CompositorInspector, KeyframeJumpsEasingAndClearAll)
{
    model::Layer layer = inspectedLayer(model::MediaType::video);
    layer.timelineIn = 10;
    layer.timelineOut = 20;
    for (const double offset : {1.0, 2.0, 3.0})
        layer.keyframes.emplace_back(QUuid::createUuid(), model::KeyframeProperty::opacity, offset, 0.5);
    layer.keyframes.emplace_back(QUuid::createUuid(), model::KeyframeProperty::volume, 1.5, 0.5);
    inspect(layer);
    EXPECT_EQ(view->keyframeCountLabel()->text(), u"4 keyframes");
    // From 12, "previous" skips the opacity keyframe at 12 (the existing note gives a 0.05
    // tolerance) and lands on the volume one at 11.5. "Next" goes to 13.
    model->setScrubTime(false, 12.0);
    view->keyframeButton(QStringLiteral("Jump to Previous Keyframe"))->click();
    EXPECT_DOUBLE_EQ(model->scrubTime(), 11.5) << "the volume keyframe counts; 2.0 lies within 0.05";
    model->setScrubTime(false, 12.0);
    view->keyframeButton(QStringLiteral("Jump to Next Keyframe"))->click();
    EXPECT_DOUBLE_EQ(model->scrubTime(), 13.0);

    // None selected: every keyframe, each its own step.
    model->setSelectedKeyframeID(std::nullopt);
    nextTurns();
    // With no keyframe selected, choosing an easing changes all four keyframes, one step each, so
    // the count reaches 4.
    EXPECT_EQ(view->easingMenuButton()->text(), u"Ease In / Out");
    view->viewModel().chooseEasing(model::KeyframeEasing::hold);
    EXPECT_EQ(undoSteps(*model), 4);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Set Keyframe Easing");
    // One selected: that one alone; a foreign one: nothing.
    model->setSelectedKeyframeID(layer.keyframes[0].id);
    view->viewModel().chooseEasing(model::KeyframeEasing::linear);
    EXPECT_EQ(undoSteps(*model), 5);
    EXPECT_EQ(stored().keyframes[0].easing, model::KeyframeEasing::linear);
    EXPECT_EQ(stored().keyframes[1].easing, model::KeyframeEasing::hold);
    nextTurns();
    EXPECT_EQ(view->easingMenuButton()->text(), u"Linear");
    model->setSelectedKeyframeID(QUuid::createUuid());
    view->viewModel().chooseEasing(model::KeyframeEasing::easeIn);
    EXPECT_EQ(undoSteps(*model), 5) << "a foreign keyframe changes nothing";

    // Clear All empties the keyframes and hides the animation section. Undo brings back all four
    // and the section.
    view->keyframeButton(QStringLiteral("Clear All"))->click();
    EXPECT_TRUE(stored().keyframes.empty());
    nextTurns();
    EXPECT_FALSE(view->isSectionShown(Section::animation));
    model->undoManager().undo();
    nextTurns();
    EXPECT_EQ(stored().keyframes.size(), 4u);
    EXPECT_TRUE(view->isSectionShown(Section::animation));
}

// The generator block appears only for a generator, and the router block only for a track router.
// No clip here has a sequence descriptor, so the sequence block stays hidden. The kind label is
// the kind's name in upper case.
TEST_F(CompositorInspector, SourceBlocksFollowTheKind)
{
    struct Case {
        model::MediaType kind;
        bool generator;
        bool router;
    };
    for (const Case& c : {Case{model::MediaType::video, false, false}, Case{model::MediaType::generator, true, false},
                          Case{model::MediaType::trackRouter, false, true}, Case{model::MediaType::image, false, false}}) {
        inspect(inspectedLayer(c.kind));
        EXPECT_EQ(view->generatorBlock()->isVisibleTo(view.get()), c.generator) << model::toString(c.kind).toStdString();
        EXPECT_EQ(view->routerBlock()->isVisibleTo(view.get()), c.router);
        EXPECT_FALSE(view->sequenceBlock()->isVisibleTo(view.get())) << "no descriptor";
        EXPECT_EQ(view->sourceKindLabel()->text(), model::toString(c.kind).toUpper());
    }
}

// A picked rate sets the length to frames / rate and the out point to in + length. 250 at 25 fps
// gives 10 s and an out point of 12. 600 at 59.94 fps gives about 10.01 s. 0 frames give 0 s and
// an out point of 2.
TEST_F(CompositorInspector, SequenceRatesSetTheLengthAndTheOutPoint)
{
    struct Case {
        qint64 frames;
        double rate;
        double seconds;
        const char* label;
    };
    for (const Case& c : {Case{250, 25, 10, "25 fps"}, Case{600, 59.94, 600 / 59.94, "59.940 fps"},
                          Case{0, 25, 0, "25 fps"}}) {
        model::Layer layer = inspectedLayer(model::MediaType::imageSequence);
        layer.timelineIn = 2;
        model::ImageSequenceDescriptor descriptor;
        descriptor.frameCount = c.frames;
        // The descriptor starts at 24 fps, so every rate in the table is a change and records
        // exactly one step.
        descriptor.frameRate = 24;
        layer.source.imageSequenceDescriptor = descriptor;
        inspect(layer);
        ASSERT_TRUE(view->sequenceBlock()->isVisibleTo(view.get()));
        // The label is found by its text; "59.940 fps" shows the rate to three decimals. activated
        // is emitted directly, as a user's pick would emit it.
        const int index = view->frameRatePicker()->findText(QString::fromUtf8(c.label));
        ASSERT_GE(index, 0) << c.label;
        emit view->frameRatePicker()->activated(index);
        EXPECT_DOUBLE_EQ(stored().source.imageSequenceDescriptor->frameRate, c.rate);
        EXPECT_DOUBLE_EQ(*stored().source.duration, c.seconds);
        EXPECT_DOUBLE_EQ(stored().timelineOut, 2 + c.seconds);
        EXPECT_EQ(undoSteps(*model), 1);
    }
}

// Picking "Solid Color" sets the pattern type, the source name and a thumbnail. Hex text that is
// no valid colour is stored as typed, the tooltip gives the format, and the clip still serialises.
TEST_F(CompositorInspector, PatternHexAndRouterWrites)
{
    model::Layer generator = inspectedLayer(model::MediaType::generator);
    inspect(generator);
    const int solid = view->patternPicker()->findText(QStringLiteral("Solid Color"));
    emit view->patternPicker()->activated(solid);
    EXPECT_EQ(stored().source.generatorType, model::GeneratorPatternType::solidColor);
    EXPECT_EQ(stored().source.name, u"Solid Color");
    ASSERT_TRUE(stored().source.thumbnail);
    nextTurns();
    view->show();
    view->hexField()->setFocus();
    view->hexField()->selectAll();
    QTest::keyClicks(view->hexField(), QStringLiteral("#12zz"));
    nextTurns();
    EXPECT_EQ(stored().source.generatorColorHex, u"#12zz") << "kept as typed";
    EXPECT_EQ(view->hexField()->toolTip(), u"#RRGGBB or #RRGGBBAA");
    EXPECT_TRUE(stored().toJson().ok());

    model::Layer router = inspectedLayer(model::MediaType::trackRouter);
    inspect(router);
    // A router with no track reads offline. Index 0 of the picker is a placeholder, and every
    // track follows it, the router's own track included.
    EXPECT_TRUE(view->routerStatusLabel()->text().contains(u"Offline"));
    const int own = view->routerTrackPicker()->findText(QStringLiteral("Main"));
    ASSERT_EQ(own, 1) << "after the placeholder, every track, its own included";
    emit view->routerTrackPicker()->activated(own);
    EXPECT_EQ(stored().source.routerTrackID, model->timeline().tracks[0].id);
    EXPECT_EQ(stored().source.name, u"Router (Main)");
    nextTurns();
    // The router's own track holds only this router, so the status stays offline. Picking the
    // placeholder clears the routed track.
    EXPECT_TRUE(view->routerStatusLabel()->text().contains(u"Offline")) << "a track of routers only";
    emit view->routerTrackPicker()->activated(0);
    EXPECT_FALSE(stored().source.routerTrackID.has_value());
}

// The backend lists cam-a and cam-b, while the clip names "cam-gone". The picker lists the two
// cameras, selects none, and leaves the stored id as it was.
TEST_F(CompositorInspector, CaptureDevicePickerWritesAndKeepsAGoneDevice)
{
    devices::test::FakeCaptureBackend backend;
    backend.connected = {devices::test::cameraNamed(u"cam-a"_s, u"Camera A"_s),
                         devices::test::cameraNamed(u"cam-b"_s, u"Camera B"_s)};
    devices::VideoCaptureDeviceDiscovery discovery(backend);
    model::Layer layer = inspectedLayer(model::MediaType::captureDevice);
    layer.source.captureDeviceID = u"cam-gone"_s;
    layer.source.name = u"Old Camera"_s;
    inspect(layer);
    view->setDeviceSources(&discovery, nullptr);
    EXPECT_EQ(view->captureDevicePicker()->count(), 2);
    EXPECT_EQ(view->captureDevicePicker()->currentIndex(), -1) << "a gone device matches no entry";
    EXPECT_EQ(stored().source.captureDeviceID, u"cam-gone") << "shown, not rewritten";
    // Picking index 1 stores cam-b's id and its display name as the source name.
    emit view->captureDevicePicker()->activated(1);
    EXPECT_EQ(stored().source.captureDeviceID, u"cam-b");
    EXPECT_EQ(stored().source.name, u"Camera B");

    // With no camera connected, a refresh of the discovery and of the view leaves one placeholder
    // entry. Picking it clears the id, but no listed device means no new name, so "Camera B"
    // stays.
    backend.connected.clear();
    discovery.refreshDevices();
    view->refresh();
    ASSERT_EQ(view->captureDevicePicker()->count(), 1);
    EXPECT_EQ(view->captureDevicePicker()->itemText(0), u"No Devices Detected");
    emit view->captureDevicePicker()->activated(0);
    EXPECT_EQ(stored().source.captureDeviceID, u"");
    EXPECT_EQ(stored().source.name, u"Camera B") << "no listed device, no new name";
}

// x 0.25 shows as 480 px, so the canvas is 1920 wide. On it, 960 px is 0.5. The 1280 x 720 source
// is 16:9 like the canvas, so a linked width of 0.5 gives a height of 0.5 too.
TEST_F(CompositorInspector, TransformFieldsWorkInCanvasPixelsAndLinkToTheSource)
{
    model::Layer layer = inspectedLayer(model::MediaType::video);
    layer.source = model::PlaylistItem(QUrl::fromLocalFile(u"/media/wide.mov"_s), u"wide"_s, model::MediaType::video);
    layer.x = 0.25;
    layer.width = 0.2;
    layer.height = 0.2;
    rig.probe.sizes[u"wide.mov"_s] = QSize(1280, 720);
    inspect(layer);
    (void)model->nativeAspectRatio(stored().source);  // starts the measurement
    rig.settle();
    EXPECT_EQ(view->shownState().x, 480.0);

    auto& inspector = view->viewModel();
    inspector.setPixelX(960);
    EXPECT_DOUBLE_EQ(stored().x, 0.5);
    inspector.setPixelWidth(960);
    EXPECT_DOUBLE_EQ(stored().width, 0.5);
    EXPECT_DOUBLE_EQ(stored().height, 0.5) << "linked to the 16:9 source";
    // With the link off, a width of 480 px gives 0.25 and the height stays 0.5. The clock never
    // advanced, so all these edits are one step.
    inspector.isProportionalScalingLocked = false;
    inspector.setPixelWidth(480);
    EXPECT_DOUBLE_EQ(stored().width, 0.25);
    EXPECT_DOUBLE_EQ(stored().height, 0.5) << "unlinked: the width alone";
    EXPECT_EQ(undoSteps(*model), 1) << "one \"Transform Layer\" step within the window";
    // An infinite X is ignored, and x keeps 0.5.
    inspector.setPixelX(std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(stored().x, 0.5) << "no number is no value";
    inspector.setRotation(-45);
    EXPECT_DOUBLE_EQ(stored().rotation, -45);
    nextTurns();
    EXPECT_TRUE(view->resetRotationButton()->isEnabled());
    view->resetRotationButton()->click();
    EXPECT_DOUBLE_EQ(stored().rotation, 0);

    // A locked clip refuses the transform; its keyframe toggles still work.
    view->viewModel().toggleLock();
    inspector.setPixelX(0);
    EXPECT_DOUBLE_EQ(stored().x, 0.5);
    view->keyframeToggle(model::KeyframeProperty::positionX)->click();
    EXPECT_TRUE(stored().hasKeyframes(model::KeyframeProperty::positionX));
    nextTurns();
    EXPECT_EQ(view->keyframeToggle(model::KeyframeProperty::positionX)->toolTip(),
              u"Remove Position X Keyframe at Playhead");
    EXPECT_EQ(view->keyframeToggle(model::KeyframeProperty::scaleX)->toolTip(), u"Add Width Keyframe at Playhead");
}

// The custom key selects neither key button. A tolerance of 0.9 reads "90%", while its slider is
// pinned at 0.6, its upper end, and the stored 0.9 is left as it was.
TEST_F(CompositorInspector, ChromaKeyControlsAdjustTheLayerFX)
{
    model::Layer layer = inspectedLayer(model::MediaType::video);
    layer.fx.chromaKeyColor = model::ChromaKeyColor::custom(1, 0, 1);
    layer.fx.chromaTolerance = 0.9;  // stored outside the slider's range
    inspect(layer);
    EXPECT_FALSE(view->chromaKeyPanel()->isVisibleTo(view.get()));
    view->chromaKeySwitch()->click();
    nextTurns();
    EXPECT_TRUE(stored().fx.isChromaKeyEnabled);
    EXPECT_TRUE(view->chromaKeyPanel()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->keyColorButton(false)->isChecked()) << "a custom key selects neither";
    EXPECT_FALSE(view->keyColorButton(true)->isChecked());
    EXPECT_EQ(view->chromaValueLabel(0)->text(), u"90%") << "shown as stored";
    EXPECT_DOUBLE_EQ(view->chromaSlider(0)->doubleValue(), 0.6) << "pinned";
    EXPECT_DOUBLE_EQ(stored().fx.chromaTolerance, 0.9) << "never written back";

    // Key button true stores the blue key. Slider 2 stores spill suppression. The switch, key and
    // slider all fall in one "Adjust Layer FX" step because the clock is not advanced.
    view->keyColorButton(true)->click();
    emit view->chromaSlider(2)->valueEdited(0.25);
    nextTurns();
    EXPECT_EQ(stored().fx.chromaKeyColor, model::ChromaKeyColor::blue());
    EXPECT_DOUBLE_EQ(stored().fx.spillSuppression, 0.25);
    EXPECT_EQ(undoSteps(*model), 1) << "switch, key and slider within the window";
    EXPECT_EQ(model->undoManager().undoActionName(), u"Adjust Layer FX");
    EXPECT_TRUE(view->keyColorButton(true)->isChecked());
    EXPECT_EQ(view->chromaValueLabel(2)->text(), u"25%");
}

// The read-outs cut toward zero: hue -12.7 shows "-12°", blur 4.9 shows "4px". A temperature of
// 0.01 reads "Warm" and -0.01 "Cool". Rows 0 and 1 show the defaults "+0.00" and "1.00x".
TEST_F(CompositorInspector, GradingReadOutsSlidersAndResetAllFX)
{
    model::Layer layer = inspectedLayer(model::MediaType::video);
    layer.fx.hue = -12.7;
    layer.fx.blurRadius = 4.9;
    layer.fx.temperature = 0.01;
    inspect(layer);
    struct Case {
        int row;
        const char* text;
    };
    for (const Case& c : {Case{0, "+0.00"}, Case{1, "1.00x"}, Case{3, "-12°"}, Case{4, "Warm"}, Case{5, "4px"}})
        EXPECT_EQ(view->gradingValueLabel(c.row)->text(), QString::fromUtf8(c.text)) << c.row;
    EXPECT_TRUE(view->resetFXButton()->isVisibleTo(view.get()));
    emit view->gradingSlider(4)->valueEdited(-0.01);
    nextTurns();
    EXPECT_EQ(view->gradingValueLabel(4)->text(), u"Cool");
    // Reset stores a default LayerFX as "Reset Layer FX" and hides the button. A second reset on
    // the defaults records nothing.
    view->resetFXButton()->click();
    EXPECT_EQ(stored().fx, model::LayerFX{});
    EXPECT_EQ(model->undoManager().undoActionName(), u"Reset Layer FX");
    nextTurns();
    EXPECT_FALSE(view->resetFXButton()->isVisibleTo(view.get())) << "nothing left to reset";
    const int steps = undoSteps(*model);
    view->viewModel().resetAllFX();
    EXPECT_EQ(undoSteps(*model), steps) << "a second reset records nothing";
}

namespace {

// Types `text` into the field and commits it with Return.
void typeInto(ui::ScrubbableNumberField* field, const QString& text)
{
    // Selecting and deleting first makes the typed text replace the field's content. Return
    // commits it as a user would.
    field->editor()->selectAll();
    field->editor()->del();
    QTest::keyClicks(field->editor(), text);
    QTest::keyClick(field->editor(), Qt::Key_Return);
}

}  // namespace

// For a W x H canvas the fields take x in [-W, 2W] and y in [-H, 2H], width in [1, 4W] and height
// up to 4H. At 1920 x 1080 that gives 3840 and 7680; at 1080 x 1920, 2160 and 4320.
TEST_F(CompositorInspector, PositionAndSizeFieldsFollowTheCanvas)
{
    struct Case {
        QSize canvas;
        double xUpper;
        double widthUpper;
    };
    for (const Case& c : {Case{{1920, 1080}, 3840, 7680}, Case{{1080, 1920}, 2160, 4320}}) {
        // The rig's host is set before inspect, so the new model reads this canvas size.
        rig.host->canvasSize = c.canvas;
        inspect(inspectedLayer(model::MediaType::generator));
        auto* x = view->transformField(model::KeyframeProperty::positionX);
        auto* y = view->transformField(model::KeyframeProperty::positionY);
        auto* w = view->transformField(model::KeyframeProperty::scaleX);
        auto* h = view->transformField(model::KeyframeProperty::scaleY);
        EXPECT_EQ(x->lower(), -c.canvas.width());
        EXPECT_EQ(x->upper(), c.xUpper);
        EXPECT_EQ(y->lower(), -c.canvas.height());
        EXPECT_EQ(y->upper(), 2 * c.canvas.height());
        EXPECT_EQ(w->lower(), 1);
        EXPECT_EQ(w->upper(), c.widthUpper);
        EXPECT_EQ(h->upper(), 4 * c.canvas.height());
        EXPECT_EQ(w->text(), QString::number(stored().width * c.canvas.width())) << "no group separator to crowd out a digit";
        // 99999 px is clamped to the top of the range, 2W, which is x 2. -99999 is clamped to -H,
        // which is y -1.
        typeInto(x, QStringLiteral("99999"));
        nextTurns();
        EXPECT_EQ(stored().x, 2) << "two canvases right of the corner at most";
        typeInto(y, QStringLiteral("-99999"));
        nextTurns();
        EXPECT_EQ(stored().y, -1) << "one canvas above at most";
    }
}

// Typed text that is no finite number used to revert without a word.
TEST_F(CompositorInspector, TypedTextThatIsNoNumberIsRefusedAloudAndStoresNothing)
{
    // x 0.25 shows as 480 on the 1920-wide canvas. Each refused text leaves x there, writes 480
    // back into the field and shows the notice. "1e999" overflows to infinity, and the empty text
    // is the last case, so its message is the one read after the loop.
    model::Layer layer = inspectedLayer(model::MediaType::generator);
    layer.x = 0.25;
    inspect(layer);
    auto* x = view->transformField(model::KeyframeProperty::positionX);
    for (const char* typed : {"abc", "nan", "inf", "-inf", "1e999", ""}) {
        typeInto(x, QString::fromUtf8(typed));
        nextTurns();
        EXPECT_EQ(stored().x, 0.25) << typed;
        EXPECT_EQ(x->text(), u"480") << typed << ": the field shows the value again";
        EXPECT_TRUE(view->transformNotice()->isVisibleTo(view.get())) << typed;
    }
    EXPECT_EQ(view->transformNotice()->text(), u"An empty field is not a finite number: X is unchanged.");
    // The notice text is set when the entry is committed, before any event runs, and it quotes the
    // typed text.
    typeInto(x, QStringLiteral("nan"));
    EXPECT_EQ(view->transformNotice()->text(), u"\u201Cnan\u201D is not a finite number: X is unchanged.");
    EXPECT_EQ(undoSteps(*model), 0);
    EXPECT_TRUE(stored().toJson().ok()) << "the clip still saves";

    // The timing field refuses in the same way, in its own notice, naming "Fade in".
    typeInto(view->fadeInField(), QStringLiteral("inf"));
    EXPECT_EQ(view->timingNotice()->text(), u"\u201Cinf\u201D is not a finite number: Fade in is unchanged.");
    EXPECT_EQ(stored().fadeInDuration, 0);

    // A finite 960 is taken as x 0.5 and clears the notice.
    typeInto(x, QStringLiteral("960"));
    nextTurns();
    EXPECT_EQ(stored().x, 0.5);
    EXPECT_FALSE(view->transformNotice()->isVisibleTo(view.get())) << "a number taken clears the notice";
}

// Volume 0.756 reads "75%", cut and not rounded. The slider is enabled while the clip is audible.
TEST_F(CompositorInspector, AudioRowReadsTheLevelAndMutingStopsTheSlider)
{
    model::Layer layer = inspectedLayer(model::MediaType::video);
    layer.volume = 0.756;
    inspect(layer);
    EXPECT_EQ(view->volumeLabel()->text(), u"75%");
    EXPECT_TRUE(view->volumeSlider()->isEnabled());
    EXPECT_EQ(view->muteSwitch()->text(), u"Mute Audio");
    EXPECT_EQ(view->speakerSymbol()->accessibleName(), u"Audible");

    emit view->volumeSlider()->valueEdited(1.0);
    nextTurns();
    EXPECT_EQ(stored().volume, 1.0);
    EXPECT_EQ(view->volumeLabel()->text(), u"100%");
    EXPECT_EQ(model->undoManager().undoActionName(), u"Adjust Property");

    // Mute records a separate "Edit Layer" step after the slider's "Adjust Property" step, though
    // the clock never advanced. It disables the slider and keeps the level at 1.0.
    view->muteSwitch()->click();
    nextTurns();
    EXPECT_TRUE(stored().isAudioMuted);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Edit Layer");
    EXPECT_EQ(undoSteps(*model), 2) << "muting after a drag is its own step";
    EXPECT_FALSE(view->volumeSlider()->isEnabled());
    EXPECT_EQ(stored().volume, 1.0) << "muting keeps the level";
    EXPECT_EQ(view->speakerSymbol()->accessibleName(), u"Muted");
    // The muted symbol is drawn orange.
    const QImage symbol = view->speakerSymbol()->pixmap().toImage();
    bool orange = false;
    // Scans the pixmap until the first fully opaque pixel of exactly the system orange; the
    // `!orange` conditions end both loops there.
    for (int py = 0; py < symbol.height() && !orange; ++py) {
        for (int px = 0; px < symbol.width() && !orange; ++px) {
            const QColor at = symbol.pixelColor(px, py);
            orange = at.alpha() == 255 && at.rgb() == ui::system_color::orange().rgb();
        }
    }
    EXPECT_TRUE(orange);

    // A volume-keyframed clip: the row follows the playhead.
    model::Layer keyed = inspectedLayer(model::MediaType::video);
    // The volume keyframes go from 0.2 at 0 s to 0.8 at 10 s. At 5 s the read-out is 50%, halfway
    // between them.
    keyed.keyframes.emplace_back(QUuid::createUuid(), model::KeyframeProperty::volume, 0.0, 0.2);
    keyed.keyframes.emplace_back(QUuid::createUuid(), model::KeyframeProperty::volume, 10.0, 0.8);
    inspect(keyed);
    model->setScrubTime(false, 5.0);
    nextTurns();
    EXPECT_EQ(view->volumeLabel()->text(), u"50%");
}

// Motion blur starts on, and turning it off is a "Adjust Layer FX" step. It does not count as an
// effect to reset, so the reset button stays hidden.
TEST_F(CompositorInspector, MotionBlurMaskAndVignetteControls)
{
    inspect(inspectedLayer(model::MediaType::video));
    EXPECT_TRUE(view->motionBlurSwitch()->isChecked()) << "on by default";
    EXPECT_FALSE(view->maskPanel()->isVisibleTo(view.get()));
    view->motionBlurSwitch()->click();
    nextTurns();
    EXPECT_FALSE(stored().fx.isMotionBlurEnabled);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Adjust Layer FX");
    EXPECT_FALSE(view->resetFXButton()->isVisibleTo(view.get())) << "motion blur is no effect to reset";

    // The mask shows its panel and the reset button and starts as a rectangle (button 0). Corner
    // controls appear only for the rounded rectangle (button 2).
    view->maskSwitch()->click();
    nextTurns();
    EXPECT_TRUE(stored().fx.isMaskEnabled);
    EXPECT_TRUE(view->maskPanel()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->resetFXButton()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->maskShapes()->button(0)->isChecked()) << "Rectangle";
    EXPECT_FALSE(view->maskCornerRow()->isVisibleTo(view.get())) << "corners only for a rounded rectangle";
    view->maskShapes()->button(2)->click();
    nextTurns();
    EXPECT_EQ(stored().fx.maskShape, model::MaskShape::roundedRectangle);
    EXPECT_TRUE(view->maskCornerRow()->isVisibleTo(view.get()));
    using EffectSlider = ui::ClipInspectorViewModel::EffectSlider;
    // Mask scale 0.5 reads "50%", and feather 12.7 reads "12px", cut. All mask and vignette edits
    // come before any clock advance and form one step; an infinite intensity is ignored.
    emit view->effectSlider(EffectSlider::maskScaleX)->valueEdited(0.5);
    emit view->effectSlider(EffectSlider::maskFeather)->valueEdited(12.7);
    nextTurns();
    EXPECT_EQ(stored().fx.maskScaleX, 0.5);
    EXPECT_EQ(view->effectValueLabel(EffectSlider::maskScaleX)->text(), u"50%");
    EXPECT_EQ(view->effectValueLabel(EffectSlider::maskFeather)->text(), u"12px");
    view->maskInvertSwitch()->click();
    view->vignetteSwitch()->click();
    emit view->effectSlider(EffectSlider::vignetteIntensity)->valueEdited(0.4);
    nextTurns();
    EXPECT_TRUE(stored().fx.maskInvert);
    EXPECT_TRUE(stored().fx.isVignetteEnabled);
    EXPECT_EQ(stored().fx.vignetteIntensity, 0.4);
    EXPECT_EQ(undoSteps(*model), 1) << "one clip's effects within the window: one step";
    emit view->effectSlider(EffectSlider::vignetteIntensity)->valueEdited(std::numeric_limits<double>::infinity());
    nextTurns();
    EXPECT_EQ(stored().fx.vignetteIntensity, 0.4) << "no number is no value";

    // Reset returns every effect to the LayerFX defaults, which turns mask and vignette off and
    // motion blur on again.
    view->resetFXButton()->click();
    nextTurns();
    EXPECT_EQ(stored().fx, model::LayerFX{}) << "mask and vignette off, motion blur back on";
    EXPECT_TRUE(view->motionBlurSwitch()->isChecked());
    EXPECT_FALSE(view->maskPanel()->isVisibleTo(view.get()));
    EXPECT_TRUE(stored().toJson().ok());
}

// A stored feather of 500 pins the slider at 100 while the label shows "500px". Neither showing
// nor the refresh writes the value back or records a step.
TEST_F(CompositorInspector, AStoredMaskOutsideTheSliderRangeShowsPinnedAndIsNotWrittenBack)
{
    model::Layer layer = inspectedLayer(model::MediaType::video);
    layer.fx.isMaskEnabled = true;
    layer.fx.maskFeather = 500;
    inspect(layer);
    using EffectSlider = ui::ClipInspectorViewModel::EffectSlider;
    EXPECT_EQ(view->effectSlider(EffectSlider::maskFeather)->doubleValue(), 100) << "pinned";
    EXPECT_EQ(view->effectValueLabel(EffectSlider::maskFeather)->text(), u"500px");
    nextTurns();
    EXPECT_EQ(stored().fx.maskFeather, 500);
    EXPECT_EQ(undoSteps(*model), 0);
}

namespace {

// The darkest and the brightest grey inside `area` of `image`.
std::pair<int, int> greyExtremes(const QImage& image, const QRect& area)
{
    // Starts at the far ends, so an area outside the image returns (255, 0). The intersection
    // keeps every read inside the image.
    int darkest = 255;
    int brightest = 0;
    const QRect inside = area.intersected(image.rect());
    for (int py = inside.top(); py <= inside.bottom(); ++py) {
        for (int px = inside.left(); px <= inside.right(); ++px) {
            const int grey = qGray(image.pixel(px, py));
            darkest = std::min(darkest, grey);
            brightest = std::max(brightest, grey);
        }
    }
    return {darkest, brightest};
}

// Maps a 0-1 level to 0-255, rounded: channel(0.08) is 20, channel(0.35) is 89, channel(0.5) is
// 128, channel(0.6) is 153.
int channel(double level) { return static_cast<int>(std::lround(level * 255)); }

}  // namespace

// Below a theme brightness of 0.45 the dark theme writes white on its
// panel; from 0.45 on, near-black text and darker lines on the lifted one.
TEST_F(CompositorInspector, TheColumnSwitchesItsTextAtBrightnessPointFortyFive)
{
    struct Case {
        double brightness;
        bool darkText;
    };
    struct BrightnessBack {
        ~BrightnessBack() { model::AppThemeBrightness::setCurrentBrightness(0.0); }
    } restore;  // for the tests after this one, also when an assertion ends it early
    // 0.44 and 0.45 lie on either side of the threshold named above this test.
    for (const Case& c : {Case{0.44, false}, Case{0.45, true}}) {
        SCOPED_TRACE(c.brightness);
        (void)rig.defaults->setDouble(QString::fromLatin1(ui::CompositorViewState::kThemeBrightnessKey),
                                      c.brightness);
        // The brightness goes into both the defaults key and the process-wide setting before
        // inspect, so the new view state and the drawing both use it.
        model::AppThemeBrightness::setCurrentBrightness(c.brightness);
        inspect(inspectedLayer(model::MediaType::video));
        const QImage picture = view->grab().toImage();
        const model::AppTheme theme = model::AppTheme::darkMode;
        // The expected surface at (4, 300) is the dark theme's surface lifted by this brightness.
        const QColor surface = ui::toQColor(model::surfaceColor(theme, c.brightness));
        EXPECT_EQ(picture.pixelColor(4, 300).rgb(), surface.rgb()) << "the lifted panel";

        // The section title: white text, or text at white level 0.08.
        auto* title = view->sectionHeader(Section::media)->findChild<QLabel*>();
        ASSERT_NE(title, nullptr);
        const QRect titleArea(title->mapTo(view.get(), QPoint(0, 0)), title->size());
        const auto [titleDark, titleBright] = greyExtremes(picture, titleArea);
        if (c.darkText) {
            // Dark text: the darkest title grey is within 6 of channel(0.08) = 20, and nothing
            // reaches 128. White text: the brightest grey is 249 or above.
            EXPECT_LE(titleDark, channel(0.08) + 6);
            EXPECT_LT(titleBright, channel(0.5)) << "no white text left";
        } else {
            EXPECT_GE(titleBright, 249);
        }

        // A caption: secondary text at white level 0.6, then 0.35.
        QLabel* caption = nullptr;
        // The caption is the label reading "TYPE"; if several match, the last one wins.
        for (auto* label : view->findChildren<QLabel*>()) {
            if (label->text() == u"TYPE")
                caption = label;
        }
        ASSERT_NE(caption, nullptr);
        const QRect captionArea(caption->mapTo(view.get(), QPoint(0, 0)), caption->size());
        EXPECT_NEAR(greyExtremes(picture, captionArea).second, channel(c.darkText ? 0.35 : 0.6), 6);

        // The divider over the panel: grey at 30 %, then black at 20 %.
        auto* line = view->divider(Section::timing);
        // The middle of the divider's top row, in view coordinates.
        const QPoint onLine = line->mapTo(view.get(), QPoint(line->width() / 2, 0));
        const double under = surface.redF();
        // The surface's red channel is taken as its grey level u. The dark-text divider is black
        // at 20 %: u x 0.8. The other is grey 0.5 at 30 %: 0.15 + 0.7 u. For u = 0.2 that gives
        // 0.16 and 0.29.
        const double expected = c.darkText ? under * 0.8 : 0.5 * 0.3 + under * 0.7;
        EXPECT_NEAR(qGray(picture.pixel(onLine)), channel(expected), 2);
    }
}

// Unrounded sizes are cut: 640.9 x 480.2 gives 640 x 480. Rounded ones go halves away from zero:
// 1920.5 gives 1921, -0.5 gives -1, 2.5 gives 3. NaN shows "--", and 1e30 shows as the largest
// qint64.
TEST(ClipInspectorTexts, PixelSizesCutOrRoundHalvesAwayFromZero)
{
    struct Case {
        double width;
        double height;
        bool rounded;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {Case{640.9, 480.2, false, "640 × 480 px"}, Case{1920.5, 1079.4, true, "1921 × 1079 px"},
                          Case{-0.5, 2.5, true, "-1 × 3 px"}, Case{nan, 1080, true, "-- × 1080 px"},
                          Case{1e30, 0, false, "9223372036854775807 × 0 px"}}) {
        EXPECT_EQ(ui::pixelSizeText(c.width, c.height, c.rounded), QString::fromUtf8(c.text)) << c.text;
    }
}

// The 640 x 480 clip at width 0.5 and height 0.25 is 960 x 270 px on 1920 x 1080 and 540 x 480 px
// on 1080 x 1920. Fit Native puts 4:3 into the canvas: 0.75 x 1 on 16:9, and 1 x 810/1920 =
// 0.421875 on 9:16.
TEST_F(CompositorInspector, SizingReadOutFitAndFillRowAndScaling)
{
    struct Case {
        QSize canvas;
        const char* onCanvas;
        double fitWidth;
        double fitHeight;
    };
    // A 640 x 480 source at x 0.1, y 0.2, half the width, a quarter of the height.
    for (const Case& c : {Case{{1920, 1080}, "960 × 270 px", 0.75, 1.0}, Case{{1080, 1920}, "540 × 480 px", 1.0, 0.421875}}) {
        SCOPED_TRACE(c.onCanvas);
        rig.host->canvasSize = c.canvas;
        model::Layer layer = inspectedLayer(model::MediaType::video);
        // The fake probe answers by file name, so setting only the URL is enough to give this clip
        // 640 x 480.
        layer.source.url = QUrl::fromLocalFile(QStringLiteral("/media/four.mov"));
        rig.probe.sizes[QStringLiteral("four.mov")] = QSize(640, 480);
        layer.x = 0.1;
        layer.y = 0.2;
        layer.width = 0.5;
        layer.height = 0.25;
        layer.rotation = 30;
        inspect(layer);
        rig.settle();
        nextTurns();
        EXPECT_EQ(view->nativeSizeLabel()->text(), u"640 × 480 px");
        EXPECT_EQ(view->canvasPixelsLabel()->text(), QString::fromUtf8(c.onCanvas));
        EXPECT_EQ(view->sizingButton(QStringLiteral("Center on Canvas"))->text(), QString()) << "a symbol only";

        view->sizingButton(QStringLiteral("Fit Native"))->click();
        EXPECT_EQ(model->undoManager().undoActionName(), u"Fit to Canvas");
        EXPECT_NEAR(stored().width, c.fitWidth, 1e-9);
        EXPECT_NEAR(stored().height, c.fitHeight, 1e-9);
        EXPECT_EQ(stored().rotation, 0) << "upright";
        // Fill Canvas stores a full 1 x 1 frame at x 0. Half the canvas width in pixels is 0.5,
        // which Center then places at x (1 - 0.5) / 2 = 0.25.
        view->sizingButton(QStringLiteral("Fill Canvas"))->click();
        EXPECT_EQ(model->undoManager().undoActionName(), u"Fill Canvas");
        EXPECT_EQ(stored().width, 1);
        EXPECT_EQ(stored().height, 1);
        EXPECT_EQ(stored().x, 0);
        view->viewModel().setPixelWidth(c.canvas.width() / 2.0);
        view->sizingButton(QStringLiteral("Center"))->click();
        EXPECT_EQ(model->undoManager().undoActionName(), u"Center Layer");
        EXPECT_NEAR(stored().x, 0.25, 1e-9);

        // Scaling mode button 1 stores fill as an "Edit Layer" step, and the refresh checks that
        // button.
        view->scalingModes()->button(1)->click();
        EXPECT_EQ(stored().scalingMode, model::LayerScalingMode::fill);
        EXPECT_EQ(model->undoManager().undoActionName(), u"Edit Layer");
        nextTurns();
        EXPECT_TRUE(view->scalingModes()->button(1)->isChecked());
    }
}

TEST_F(CompositorInspector, AlignmentButtonsAreSymbolsNamedByTheirHelp)
{
    inspect(inspectedLayer(model::MediaType::generator));
    nextTurns();
    // Each alignment button has no text, only an icon, and is found and named by the same
    // accessible name.
    for (const char* name : {"Align Left", "Align Center", "Align Right", "Align Top", "Align Middle", "Align Bottom"}) {
        QToolButton* button = view->sizingButton(QString::fromUtf8(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), QString()) << name << ": a glyph the interface font may lack";
        EXPECT_FALSE(button->icon().isNull()) << name;
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(name));
    }
}

TEST_F(CompositorInspector, TheFitAndFillRowLeavesALockedClipAlone)
{
    model::Layer layer = inspectedLayer(model::MediaType::generator);
    layer.isLocked = true;
    layer.x = 0.3;
    layer.width = 0.2;
    inspect(layer);
    // Every sizing and placement button leaves a locked clip's x and width alone, and none records
    // a step.
    for (const char* button : {"Fill Canvas", "Fit Native", "Center", "1:1 Native", "Fit", "Fill", "Stretch",
                               "Center on Canvas"}) {
        view->sizingButton(QString::fromUtf8(button))->click();
        EXPECT_EQ(stored().x, 0.3) << button;
        EXPECT_EQ(stored().width, 0.2) << button;
    }
    EXPECT_EQ(undoSteps(*model), 0);
}


// Stretch, Center on Canvas and a typed X come 0.2 s apart, inside the window, so they form one
// "Transform Layer" step. 96 px on the 1920-wide canvas is x 0.05.
TEST_F(CompositorInspector, StretchCentreAndATypedXWithinTheWindowAreOneStep)
{
    model::Layer layer = inspectedLayer(model::MediaType::generator);
    layer.x = 0.3;
    layer.y = 0.4;
    layer.width = 0.2;
    layer.height = 0.2;
    inspect(layer);
    view->sizingButton(QStringLiteral("Stretch"))->click();
    rig.advance(0.2);
    view->sizingButton(QStringLiteral("Center on Canvas"))->click();
    rig.advance(0.2);
    typeInto(view->transformField(model::KeyframeProperty::positionX), QStringLiteral("96"));
    nextTurns();
    EXPECT_EQ(stored().width, 1);
    EXPECT_NEAR(stored().x, 0.05, 1e-9);
    EXPECT_EQ(undoSteps(*model), 1);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Transform Layer");
    model->undoManager().undo();
    EXPECT_EQ(stored().x, 0.3) << "one undo restores all three";
    EXPECT_EQ(stored().width, 0.2);
    EXPECT_EQ(stored().y, 0.4);
}

TEST_F(CompositorInspector, TheLinkButtonIsCyanWhileLinkedAndDimmedWithoutTheLink)
{
    inspect(inspectedLayer(model::MediaType::video));
    // Counts pixels whose red, green and blue differences from the system cyan add up to less than
    // 24. Each comparison adds 1 or 0.
    const auto cyanPixels = [](const QImage& image) {
        int count = 0;
        const QColor cyan = ui::system_color::cyan();
        for (int py = 0; py < image.height(); ++py) {
            for (int px = 0; px < image.width(); ++px) {
                const QColor at = image.pixelColor(px, py);
                count += std::abs(at.red() - cyan.red()) + std::abs(at.green() - cyan.green()) +
                             std::abs(at.blue() - cyan.blue()) <
                         24;
            }
        }
        return count;
    };
    auto* link = view->scalingLink();
    EXPECT_EQ(link->toolTip(), u"Proportional Aspect Ratio Scaling: Locked");
    // Linked, the button draws more than 4 cyan pixels; unlinked, none. Toggling it changes view
    // state only and records no step.
    EXPECT_GT(cyanPixels(link->grab().toImage()), 4);
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_FALSE(view->viewModel().isProportionalScalingLocked);
    EXPECT_EQ(link->toolTip(), u"Proportional Aspect Ratio Scaling: Unlocked");
    EXPECT_EQ(cyanPixels(link->grab().toImage()), 0);
    EXPECT_EQ(undoSteps(*model), 0) << "view state, no step";
}

TEST_F(CompositorCanvasTab, TypedCanvasSizesThatAreNoNumberAreRefusedAloud)
{
    // Each refused width leaves the canvas at 1920, writes "1920" back into the field and shows
    // the notice, which quotes the last text, "nan". The events are flushed by hand because
    // nextTurns belongs to the other fixture.
    for (const char* typed : {"wide", "inf", "nan"}) {
        typeInto(view->widthField(), QString::fromUtf8(typed));
        QCoreApplication::sendPostedEvents();
        QTest::qWait(0);
        EXPECT_EQ(model->canvasWidth(), 1920) << typed;
        EXPECT_EQ(view->widthField()->text(), u"1920") << typed << ": shown again, without a group separator";
        EXPECT_TRUE(view->sizeNotice()->isVisibleTo(view.get())) << typed;
    }
    EXPECT_EQ(view->sizeNotice()->text(), u"\u201Cnan\u201D is not a finite number: Width is unchanged.");
    EXPECT_EQ(undoSteps(*model), 0);
}
