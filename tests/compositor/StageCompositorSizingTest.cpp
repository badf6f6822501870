// The stage compositor's canvas commands, one-click sizes and arrangement,
// through the model on landscape and portrait canvases: the frames stored,
// the steps recorded, locked layers left alone.

#include "compositor/StageCompositorFakes.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>

namespace tv::compositor::editing_test {
namespace {

using namespace Qt::Literals::StringLiterals;

// A remote video whose picture size is that of its thumbnail.
model::Layer pictureLayer(int width, int height, double x = 0.1, double y = 0.1)
{
    // Built from videoLayer(0, 10). The thumbnail's width and height are what the one-click sizes
    // read as the picture size, so a 640x480 thumbnail gives a 4:3 source. The frame starts at 0.3
    // by 0.3 of the canvas at (x, y), so every command below has something to move or resize.
    model::Layer layer = videoLayer(0, 10);
    layer.source.url = QUrl(u"https://example.org/clip.mov"_s);
    layer.source.thumbnail = std::make_shared<const QImage>(width, height, QImage::Format_ARGB32);
    layer.x = x;
    layer.y = y;
    layer.width = 0.3;
    layer.height = 0.3;
    return layer;
}

// compositionOf({{}}) gives a composition with a single track. Its layers are then replaced
// wholesale, so the given layers keep their ids and order and can be read back as
// tracks[0].layers[i].
model::CompositionTimeline withLayers(std::vector<model::Layer> layers)
{
    model::CompositionTimeline timeline = compositionOf({{}});
    timeline.tracks[0].layers = std::move(layers);
    return timeline;
}

// Frames are canvas fractions computed in floating point, so each of the four fields is compared
// within 1e-9 rather than exactly. The what text labels the failing case.
void expectFrame(const model::Layer& layer, LayerFrame expected, const char* what)
{
    EXPECT_NEAR(layer.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(layer.y, expected.y, 1e-9) << what;
    EXPECT_NEAR(layer.width, expected.width, 1e-9) << what;
    EXPECT_NEAR(layer.height, expected.height, 1e-9) << what;
}

// Each case starts from presetBefore and lists the exact canvas calls the host fake records, in
// order. Worked: a custom size of 100 by 5000 first switches the preset to Custom, then writes
// width 320 (the minimum), height 5000 as given, then one rebuild. A height of 0 becomes 240. A
// custom side alone rebuilds only when the preset is already Custom, and choosing the Custom
// preset writes no sides.
TEST(StageCompositorCanvas, CanvasCommandsWriteTheRoutingWithItsMinimums)
{
    struct Case {
        const char* what;
        model::CanvasResolutionPreset presetBefore;
        std::function<void(StageCompositorViewModel&)> command;
        QStringList calls;
    } cases[] = {
        {"a narrow custom width is raised to 320", model::CanvasResolutionPreset::r1920x1080,
         [](auto& m) { m.setCustomCanvasWidth(100); }, {u"width(320)"_s}},
        {"a custom side lays the custom canvas out", model::CanvasResolutionPreset::custom,
         [](auto& m) { m.setCustomCanvasHeight(0); }, {u"height(240)"_s, u"rebuild"_s}},
        {"a preset also sets the custom sides", model::CanvasResolutionPreset::r1920x1080,
         [](auto& m) { m.setCanvasResolutionPreset(model::CanvasResolutionPreset::r3840x2160); },
         {u"preset(3840x2160)"_s, u"width(3840)"_s, u"height(2160)"_s, u"rebuild"_s}},
        {"custom leaves the sides", model::CanvasResolutionPreset::r1920x1080,
         [](auto& m) { m.setCanvasResolutionPreset(model::CanvasResolutionPreset::custom); },
         {u"preset(Custom)"_s, u"rebuild"_s}},
        {"a custom size switches to custom", model::CanvasResolutionPreset::r1920x1080,
         [](auto& m) { m.setCustomCanvasSize(100, 5000); },
         {u"preset(Custom)"_s, u"width(320)"_s, u"height(5000)"_s, u"rebuild"_s}},
    };
    for (const auto& k : cases) {
        // A new rig per case keeps canvasCalls and the spy from carrying calls over from the
        // previous case.
        CompositorRig rig;
        auto model = rig.make();
        rig.host->preset = k.presetBefore;
        QSignalSpy announced(model.get(), &StageCompositorViewModel::objectWillChange);
        k.command(*model);
        EXPECT_EQ(rig.host->canvasCalls, k.calls) << k.what;
        // However many canvas calls a command makes, it announces objectWillChange exactly once.
        // Canvas settings never enter the undo history.
        EXPECT_EQ(announced.count(), 1) << k.what;
        EXPECT_EQ(undoSteps(*model), 0) << k.what;
    }
}

TEST(StageCompositorCanvas, OneClickSizesOnLandscapeAndPortraitCanvases)
{
    // A 16:9 picture fitted to a 1080x1920 canvas takes the full width. Its height is 1080 /
    // (16/9) = 607.5 pixels out of 1920.
    const double portraitFit = 1080.0 / (16.0 / 9.0) / 1920.0;  // 0.31640625
    // Filling the same canvas keeps the full height: 1920 pixels tall at 16:9 is about 3413 pixels
    // wide, about 3.16 canvas widths, centred so it overflows equally on both sides.
    const double portraitFill = (16.0 / 9.0) * 1920.0 / 1080.0;
    const auto fit = [](StageCompositorViewModel& m, const QUuid& id) { m.fitToCanvas(SizingStep::perLayer, id); };
    const auto fill = [](StageCompositorViewModel& m, const QUuid& id) { m.fillToCanvas(id); };
    const auto native = [](StageCompositorViewModel& m, const QUuid& id) { m.setNativeResolution(id); };
    const auto stretch = [](StageCompositorViewModel& m, const QUuid& id) {
        m.stretchToCanvas(SizingStep::perLayer, id);
    };
    const auto centre = [](StageCompositorViewModel& m, const QUuid& id) {
        m.centerOnCanvas(SizingStep::perLayer, id);
    };
    // Worked on 1920x1080: a 640x480 fit is full height and 1440/1920 = 0.75 wide at x 0.125. The
    // fill is full width and 1440/1080 = 4/3 tall at y −1/6. A native 960x540 is 0.5 by 0.5;
    // starting at x 0.8 it would end at 1.3, so it is pulled back to x 0.5 while y 0.1 stays. A
    // 3840x2160 native size is capped at the whole canvas.
    struct Case {
        const char* what;
        QSize canvas;
        QSize source;
        double x;
        void (*command)(StageCompositorViewModel&, const QUuid&);
        const char* stepName;
        LayerFrame expected;
    } cases[] = {
        {"fit of 4:3 on 16:9", {1920, 1080}, {640, 480}, 0.1, fit,
         "Fit Layer to Canvas", {0.125, 0, 0.75, 1}},
        {"fill of 4:3 on 16:9 keeps its computed size", {1920, 1080}, {640, 480}, 0.1,
         fill, "Fill Layer to Canvas", {0, -1.0 / 6.0, 1, 4.0 / 3.0}},
        {"native 960x540 pulled in from x 0.8", {1920, 1080}, {960, 540}, 0.8,
         native, "Set Native Resolution", {0.5, 0.1, 0.5, 0.5}},
        {"native larger than the canvas", {1920, 1080}, {3840, 2160}, 0.1,
         native, "Set Native Resolution", {0, 0, 1, 1}},
        {"stretch", {1920, 1080}, {640, 480}, 0.1, stretch, "Transform Layer",
         {0, 0, 1, 1}},
        {"centre", {1920, 1080}, {640, 480}, 0.1, centre, "Transform Layer",
         {0.35, 0.35, 0.3, 0.3}},
        {"fit of 16:9 on 9:16", {1080, 1920}, {1920, 1080}, 0.1, fit,
         "Fit Layer to Canvas", {0, (1 - portraitFit) / 2, 1, portraitFit}},
        {"fill of 16:9 on 9:16 overflows sideways", {1080, 1920}, {1920, 1080}, 0.1,
         fill, "Fill Layer to Canvas",
         {(1 - portraitFill) / 2, 0, portraitFill, 1}},
        {"native 1080x1920 fills the portrait canvas", {1080, 1920}, {1080, 1920}, 0.1,
         native, "Set Native Resolution", {0, 0, 1, 1}},
    };
    // Stretch ignores the aspect and covers the canvas. Centre keeps the 0.3 size and puts the
    // layer at (1 − 0.3) / 2 = 0.35 on both axes.
    for (const auto& k : cases) {
        CompositorRig rig;
        rig.host->canvasSize = k.canvas;
        auto model = rig.make(withLayers({pictureLayer(k.source.width(), k.source.height(), k.x)}));
        const QUuid id = model->timeline().tracks[0].layers[0].id;
        k.command(*model, id);
        expectFrame(model->timeline().tracks[0].layers[0], k.expected, k.what);
        // Each per-layer command records exactly one undo step under its own name. Stretch and
        // centre share the name "Transform Layer".
        EXPECT_EQ(undoSteps(*model), 1) << k.what;
        EXPECT_EQ(model->undoManager().undoActionName(), QString::fromLatin1(k.stepName)) << k.what;

        // A locked layer refuses every one of them.
        CompositorRig lockedRig;
        lockedRig.host->canvasSize = k.canvas;
        model::Layer locked = pictureLayer(k.source.width(), k.source.height(), k.x);
        locked.isLocked = true;
        auto lockedModel = lockedRig.make(withLayers({locked}));
        k.command(*lockedModel, locked.id);
        // Comparing the whole layer with the copy built before the command shows that no field
        // changed, not only the frame.
        EXPECT_EQ(lockedModel->timeline().tracks[0].layers[0], locked) << k.what;
        EXPECT_EQ(undoSteps(*lockedModel), 0) << k.what;
    }
}

// The first nativeSize query for a file with no known size returns 1920x1080 and starts a
// background measurement. A second query while it runs must not start another. rig.settle() lets
// the measurement finish; the result then announces a change once and is returned from then on,
// here the probe's portrait 1080x1920.
TEST(StageCompositorCanvas, AnUnmeasuredFileIsMeasuredOnceInTheBackground)
{
    CompositorRig rig;
    auto model = rig.make();
    tv::test::TempFolder folder;
    const QUrl url = QUrl::fromLocalFile(folder.filePath(u"portrait.mov"_s));
    // The probe fake answers by file name.
    rig.probe.sizes[u"portrait.mov"_s] = QSize(1080, 1920);
    model::PlaylistItem item(url, u"portrait"_s, model::MediaType::video);

    EXPECT_EQ(model->nativeSize(item), QSize(1920, 1080)) << "the fallback while it is measured";
    EXPECT_EQ(model->nativeSize(item), QSize(1920, 1080));
    QSignalSpy announced(model.get(), &StageCompositorViewModel::objectWillChange);
    rig.settle();
    EXPECT_EQ(rig.probe.sizeCalls, 1) << "one measurement per file at a time";
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(model->nativeSize(item), QSize(1080, 1920));
    // The aspect ratio is the measured width over the height, 1080/1920 = 0.5625.
    EXPECT_DOUBLE_EQ(model->nativeAspectRatio(item), 1080.0 / 1920.0);
}

// makeRow gives the layers y 0.2, 0.4, 0.6 and heights 0.1, 0.2, 0.3. The row's box therefore
// spans x 0.1 to 0.8 and y 0.2 to 0.9, and all three layers are selected.
class StageCompositorArrangement : public ::testing::Test {
protected:
    // Three selected layers at x 0.1, 0.3, 0.5 (widths 0.2, 0.2, 0.3).
    void makeRow(QSize canvas = {1920, 1080})
    {
        // The old model is released before its rig is replaced, so it never outlives the rig it
        // was made from.
        model.reset();
        rig = std::make_unique<CompositorRig>();
        rig->host->canvasSize = canvas;
        std::vector<model::Layer> layers;
        const double xs[] = {0.1, 0.3, 0.5};
        const double widths[] = {0.2, 0.2, 0.3};
        for (int i = 0; i < 3; ++i) {
            model::Layer layer = pictureLayer(1920, 1080, xs[i], 0.2 * (i + 1));
            layer.width = widths[i];
            layer.height = 0.1 * (i + 1);
            layers.push_back(layer);
        }
        model = rig->make(withLayers(layers));
        model->selectAllLayers();
    }
    [[nodiscard]] const model::Layer& layer(int i) const
    {
        return model->timeline().tracks[0].layers[static_cast<size_t>(i)];
    }
    [[nodiscard]] QUuid id(int i) const { return layer(i).id; }

    // Declared before model, so at teardown the model is destroyed first.
    std::unique_ptr<CompositorRig> rig;
    std::unique_ptr<StageCompositorViewModel> model;
};

// Worked from the box x 0.1–0.8, y 0.2–0.9. Centre puts each middle at 0.45, so x = 0.45 − width/2
// gives 0.35, 0.35, 0.3. Right puts each right edge at 0.8 (x = 0.8 − width). Bottom puts each
// bottom at 0.9 (y = 0.9 − height gives 0.8, 0.7, 0.6).
TEST_F(StageCompositorArrangement, AlignmentMovesOnlyTheNamedCoordinateInOneStep)
{
    struct Case {
        LayerAlignment alignment;
        double expected[3];
        bool horizontal;
    } cases[] = {
        {LayerAlignment::left, {0.1, 0.1, 0.1}, true},
        {LayerAlignment::center, {0.35, 0.35, 0.3}, true},
        {LayerAlignment::right, {0.6, 0.6, 0.5}, true},
        {LayerAlignment::top, {0.2, 0.2, 0.2}, false},
        {LayerAlignment::bottom, {0.8, 0.7, 0.6}, false},
    };
    for (const auto& k : cases) {
        makeRow();
        model->alignLayers(k.alignment);
        for (int i = 0; i < 3; ++i) {
            // Starting x values, checked in the vertical cases. In the horizontal cases the
            // unchanged y is 0.2 × (i + 1).
            const double untouched[] = {0.1, 0.3, 0.5};
            EXPECT_NEAR(k.horizontal ? layer(i).x : layer(i).y, k.expected[i], 1e-9)
                << helpText(k.alignment).toStdString();
            EXPECT_NEAR(k.horizontal ? layer(i).y : layer(i).x, k.horizontal ? 0.2 * (i + 1) : untouched[i], 1e-9)
                << "the other coordinate stays";
        }
        // The whole selection moves in a single undo step.
        EXPECT_EQ(undoSteps(*model), 1);
        EXPECT_EQ(model->undoManager().undoActionName(), u"Align Layers"_s);
    }
}

// One selected layer is too few to align, and two are too few to distribute. Neither records a
// step.
TEST_F(StageCompositorArrangement, TooFewLayersAlignOrDistributeNothing)
{
    makeRow();
    // Passing false replaces the selection with layer 0 alone. Passing true below adds layer 1.
    model->selectLayer(id(0), false);
    model->alignLayers(LayerAlignment::right);
    model->selectLayer(id(1), true);
    model->distributeLayersHorizontally();
    EXPECT_EQ(undoSteps(*model), 0);
}

// Distribution keeps the outer layers and spaces the inner ones evenly. From 0 to 0.8 + 0.2 = 1.0,
// the widths take 0.4, leaving 0.6 for two gaps. The middle layer belongs at 0.1 + 0.3 = 0.4, but
// while it is locked it stays at 0.2. The other two already sit at the ends.
TEST_F(StageCompositorArrangement, DistributionKeepsLockedLayersButCountsTheirWidth)
{
    makeRow();
    // x 0, 0.2 (locked), 0.8 with widths 0.1, 0.1, 0.2: gap 0.3.
    model->performEdit(u"setup"_s, std::nullopt, [&] {
        const double xs[] = {0.0, 0.2, 0.8};
        const double widths[] = {0.1, 0.1, 0.2};
        for (int i = 0; i < 3; ++i) {
            model->mutateLayer(id(i), [&](model::Layer& l) {
                l.x = xs[i];
                l.width = widths[i];
                l.isLocked = i == 1;
            });
        }
    });
    model->distributeLayersHorizontally();
    EXPECT_NEAR(layer(0).x, 0.0, 1e-9);
    EXPECT_NEAR(layer(1).x, 0.2, 1e-9) << "locked";
    EXPECT_NEAR(layer(2).x, 0.8, 1e-9);
    model->mutateLayer(id(1), [](model::Layer& l) { l.isLocked = false; });
    model->distributeLayersHorizontally();
    EXPECT_NEAR(layer(1).x, 0.4, 1e-9);
}

TEST_F(StageCompositorArrangement, PictureInPictureOnLandscapeAndPortraitIsOneStep)
{
    struct Case {
        QSize canvas;
        PIPPosition position;
        LayerFrame expected;
    } cases[] = {
        {{1920, 1080}, PIPPosition::topLeft, {0.02, 0.02, 0.35, 0.35}},
        {{1920, 1080}, PIPPosition::bottomRight, {0.63, 0.63, 0.35, 0.35}},
        {{1080, 1920}, PIPPosition::topLeft, {0.02, 0.02, 0.96, 0.30375}},
        {{1080, 1920}, PIPPosition::splitRight, {0.5, 0, 0.5, 1}},
    };
    for (const auto& k : cases) {
        makeRow(k.canvas);
        model->mutateLayer(id(2), [](model::Layer& l) { l.rotation = 45; });
        model->applyPIPPreset(k.position, {id(0), id(1), id(2)});
        for (int i = 0; i < 3; ++i) {
            expectFrame(layer(i), k.expected, "pip");
            EXPECT_EQ(layer(i).rotation, 0.0);
        }
        EXPECT_EQ(undoSteps(*model), 1);
        EXPECT_EQ(model->undoManager().undoActionName(), u"Apply PIP Preset"_s);
    }
}

// On 1920x1080, a full-height 1:1 frame is 1080/1920 = 0.5625 wide, centred at x 0.21875. A 9:16
// fit is full height and 607.5/1920 = 0.31640625 wide, at x (1 − 0.31640625)/2 = 0.341796875.
TEST_F(StageCompositorArrangement, FitFillCentreAndAspectOfTheTargets)
{
    makeRow();
    model->mutateLayer(id(0), [](model::Layer& l) {
        l.x = 0;
        l.y = 0;
        l.width = 1;
        l.height = 1;
        l.rotation = 30;
    });
    model->applyAspectRatio(StandardAspectRatio::ratio1_1, id(0));
    expectFrame(layer(0), {0.21875, 0, 0.5625, 1}, "1:1 of a full-canvas layer");
    model->fitToCanvas(SizingStep::allTargets, id(1), 9.0 / 16.0);
    expectFrame(layer(1), {0.341796875, 0, 0.31640625, 1}, "fit of 9:16");
    model->centerOnCanvas(SizingStep::allTargets, id(0));
    EXPECT_EQ(layer(0).rotation, 30.0) << "centring keeps rotation";
    model->stretchToCanvas(SizingStep::allTargets, id(0));
    expectFrame(layer(0), {0, 0, 1, 1}, "fill");
    EXPECT_EQ(layer(0).rotation, 0.0);
    const int steps = undoSteps(*model);
    // A NaN aspect is treated as no aspect: nothing changes and no undo step is added.
    model->fitToCanvas(SizingStep::allTargets, id(1), std::nan(""));
    EXPECT_EQ(undoSteps(*model), steps) << "an aspect that is no number is none";

    // Without an id: the selection.
    model->centerOnCanvas(SizingStep::allTargets);
    // With no id, all three selected layers are centred, each by its own width, in one step named
    // "Center Layer".
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(layer(i).x, (1 - layer(i).width) / 2, 1e-9);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Center Layer"_s);
}

// perLayer records one step per selected layer. allTargets groups them into one step under a
// different name. Stretch and centre share a per-layer name but differ as groups.
TEST_F(StageCompositorArrangement, TheSizingStepGroupsTheSelectionsChanges)
{
    struct Case {
        const char* what;
        void (*command)(StageCompositorViewModel&, SizingStep);
        const char* perLayerStep;
        const char* allTargetsStep;
    } cases[] = {
        {"fit", [](StageCompositorViewModel& m, SizingStep s) { m.fitToCanvas(s); }, "Fit Layer to Canvas",
         "Fit to Canvas"},
        {"stretch", [](StageCompositorViewModel& m, SizingStep s) { m.stretchToCanvas(s); }, "Transform Layer",
         "Fill Canvas"},
        {"centre", [](StageCompositorViewModel& m, SizingStep s) { m.centerOnCanvas(s); }, "Transform Layer",
         "Center Layer"},
    };
    for (const auto& k : cases) {
        makeRow();
        k.command(*model, SizingStep::perLayer);
        EXPECT_EQ(undoSteps(*model), 3) << k.what << ": a step per selected layer";
        EXPECT_EQ(model->undoManager().undoActionName(), QString::fromLatin1(k.perLayerStep)) << k.what;
        makeRow();
        k.command(*model, SizingStep::allTargets);
        EXPECT_EQ(undoSteps(*model), 1) << k.what << ": one step for the selection";
        EXPECT_EQ(model->undoManager().undoActionName(), QString::fromLatin1(k.allTargetsStep)) << k.what;
    }
}

// The positionX keyframe makes the layer animated. Centring it at playhead 3.0 then writes exactly
// one positionX and one positionY keyframe at 3.0 and leaves the static x and y as they were.
TEST_F(StageCompositorArrangement, CentringAnAnimatedLayerKeysAPairAtThePlayhead)
{
    makeRow();
    model->setKeyframe(id(0), model::KeyframeProperty::positionX, 0, 0.1);
    const double staticX = layer(0).x;
    const double staticY = layer(0).y;
    model->setScrubTime(false, 3.0);
    model->centerOnCanvas(SizingStep::allTargets, id(0));
    int xs = 0, ys = 0;
    for (const auto& keyframe : layer(0).keyframes) {
        // Keyframes at any other time, beyond 1e-9, are not counted.
        if (std::abs(keyframe.timeOffset - 3.0) > 1e-9)
            continue;
        xs += keyframe.property == model::KeyframeProperty::positionX;
        ys += keyframe.property == model::KeyframeProperty::positionY;
    }
    EXPECT_EQ(xs, 1);
    EXPECT_EQ(ys, 1);
    EXPECT_EQ(layer(0).x, staticX);
    EXPECT_EQ(layer(0).y, staticY);
}

}  // namespace
}  // namespace tv::compositor::editing_test
