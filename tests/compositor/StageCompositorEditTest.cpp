// The stage compositor's editing state and edit frame: the selection rule,
// curve lanes, named coalescing undo steps, nesting, undo and redo, the
// debounced source preparation and the mirror into the edited cue.

#include "compositor/StageCompositorFakes.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace tv::compositor::editing_test {
namespace {

class StageCompositorEdit : public ::testing::Test {
protected:
    // Two tracks: track 0 holds 0–10 and 10–20, and track 1 holds 5–8.
    StageCompositorEdit() : model(rig.make(compositionOf({{{0, 10}, {10, 20}}, {{5, 8}}}))) {}

    [[nodiscard]] const model::Layer& layer(size_t track, size_t index) const
    {
        return model->timeline().tracks[track].layers[index];
    }
    // One edit of the layer's opacity, under its layer key or none.
    void editOpacity(size_t track, size_t index, double value, bool keyed = true)
    {
        const QUuid id = layer(track, index).id;
        // Every keyed edit of one layer uses the same layerKey, so edits close in time can merge
        // into one step. A keyless edit passes nullopt and never merges.
        model->performEdit(QStringLiteral("Edit Layer"), keyed ? std::optional<QString>(layerKey(id)) : std::nullopt,
                           [&] { model->mutateLayer(id, [&](model::Layer& l) { l.opacity = value; }); });
    }

    CompositorRig rig;
    std::unique_ptr<StageCompositorViewModel> model;
};

// Each case clears the primary, sets the multi-selection, sets the primary, then assigns a new
// primary. Only that last assignment is under test.
TEST_F(StageCompositorEdit, SelectionRuleKeepsOrReplacesTheSet)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    struct Case {
        const char* what;
        std::optional<QUuid> primary;
        QSet<QUuid> set;
        std::optional<QUuid> assigned;
        QSet<QUuid> expected;
    } cases[] = {
        {"the same id leaves the set", a, {a, b}, a, {a, b}},
        {"a member keeps the multi-selection", a, {a, b}, b, {a, b}},
        {"another id becomes the whole set", a, {a, b}, c, {c}},
        {"none empties the set", a, {a, b}, std::nullopt, {}},
    };
    for (const auto& k : cases) {
        model->setSelectedLayerID(std::nullopt);
        model->setSelectedLayerIDs(k.set);
        model->setSelectedLayerID(k.primary);
        model->setSelectedLayerID(k.assigned);
        EXPECT_EQ(model->selectedLayerIDs(), k.expected) << k.what;
    }
}

TEST_F(StageCompositorEdit, CurveLanesUnfoldWhereTheyApplyAndTheRowHeightIsStored)
{
    auto still = videoLayer(0, 5);
    still.source.mediaType = model::MediaType::image;
    model::CompositionTrack track;
    track.layers = {videoLayer(0, 5), still};
    model->setTimeline(model::CompositionTimeline{});
    auto timeline = compositionOf({});
    timeline.tracks.push_back(track);
    model->setTimeline(timeline);
    const QUuid video = track.layers[0].id, image = track.layers[1].id;
    // A still has no volume lane, so the toggle is ignored. Toggling animation twice on the image
    // removes its last lane, and the image's map entry must then disappear.
    model->toggleCurveUnfolded(image, UnfoldedCurveType::volume);
    EXPECT_FALSE(model->isCurveUnfolded(image, UnfoldedCurveType::volume)) << "a still has no sound";
    model->toggleCurveUnfolded(video, UnfoldedCurveType::opacity);
    model->toggleCurveUnfolded(video, UnfoldedCurveType::volume);
    model->toggleCurveUnfolded(image, UnfoldedCurveType::animation);
    EXPECT_EQ(model->unfoldedCurveTypes(video),
              (std::set<UnfoldedCurveType>{UnfoldedCurveType::opacity, UnfoldedCurveType::volume}));
    model->setTrackHeight(TimelineTrackHeight::expanded);
    // The expanded height is written as 96 under "StageCompositor_TrackHeight". A second model
    // built on the same rig shares those defaults but still starts at standard height.
    EXPECT_EQ(rig.defaults->doubleValue(QStringLiteral("StageCompositor_TrackHeight")), 96.0);
    model->toggleCurveUnfolded(image, UnfoldedCurveType::animation);
    EXPECT_EQ(model->unfoldedCurves().count(image), 0U) << "an emptied set leaves no entry";
    EXPECT_EQ(rig.make()->trackHeight(), TimelineTrackHeight::standard) << "a new model ignores the stored height";
}

TEST_F(StageCompositorEdit, SameKeyEditsMergeWithinTheWindow)
{
    struct Case {
        const char* what;
        // Each pair is (gap before the edit in seconds, kind). Kind 0 is a keyed opacity edit, 1
        // is a keyless one, and 2 is an empty edit under another key.
        std::vector<std::pair<double, int>> edits;  // seconds after the previous edit; 0 keyed, 1 keyless, 2 other key unchanged
        int expectedSteps;
    } cases[] = {
        {"0.3 s apart: one step", {{0, 0}, {0.3, 0}}, 1},
        {"0.6 s apart: two steps", {{0, 0}, {0.6, 0}}, 2},
        {"a keyless edit ends the series", {{0, 0}, {0.1, 1}, {0.1, 0}}, 3},
        {"a changeless edit with another key neither ends nor renews it", {{0, 0}, {0.2, 2}, {0.2, 0}}, 1},
    };
    for (const auto& k : cases) {
        // The expected counts cover only the edits of the current case, so each case begins with a
        // new composition and the three-layer timeline.
        model->newComposition();
        model->setTimeline(compositionOf({{{0, 10}, {10, 20}}, {{5, 8}}}));
        double value = 0.5;
        for (const auto& [after, kind] : k.edits) {
            rig.advance(after);
            // Each edit lowers the value by 0.01, so every opacity edit is a real change. A
            // changeless edit would record nothing.
            value -= 0.01;
            if (kind == 2)
                model->performEdit(QStringLiteral("Other"), QStringLiteral("layer:other"), [] {});
            else
                editOpacity(0, 0, value, kind == 0);
        }
        EXPECT_EQ(model->undoManager().undoCount(), k.expectedSteps) << k.what;
    }
}

TEST_F(StageCompositorEdit, FiveSecondDragIsOneStepUndoneToItsStart)
{
    // There are 25 edits 0.2 s apart, 5 s in all. Each gap is within the merge window, so together
    // they form one step.
    for (int i = 0; i < 25; ++i) {
        editOpacity(0, 0, 0.9 - i * 0.01);
        rig.advance(0.2);
    }
    EXPECT_EQ(model->undoManager().undoCount(), 1);
    EXPECT_EQ(model->undoManager().undoActionName(), QStringLiteral("Edit Layer"));
    model->undoManager().undo();
    // A single undo returns the opacity to its value before the first edit of the series, 1.0.
    EXPECT_EQ(layer(0, 0).opacity, 1.0);
    editOpacity(0, 0, 0.3);
    rig.advance(0.1);
    editOpacity(0, 0, 0.2);
    // The new edit after the undo clears the redo stack and starts its own step, and the edit 0.1
    // s later merges into it.
    EXPECT_EQ(model->undoManager().undoCount(), 1) << "after undo the same key records anew, then merges";
    EXPECT_EQ(model->undoManager().redoCount(), 0);
}

TEST_F(StageCompositorEdit, ChangelessAndNonFiniteEditsLeaveNoStep)
{
    // Setting opacity to its current value of 1.0 records nothing. A NaN scrub time leaves the
    // time at 0, and a marker at infinity is not inserted.
    editOpacity(0, 0, 1.0, false);
    model->setScrubTime(false, std::numeric_limits<double>::quiet_NaN());
    model->performEdit(QStringLiteral("Add Marker"), std::nullopt, [&] {
        model::CompositionMarker marker;
        marker.time = std::numeric_limits<double>::infinity();
        model->insertMarker(marker);
    });
    EXPECT_EQ(model->undoManager().undoCount(), 0);
    EXPECT_FALSE(model->isDirty());
    EXPECT_TRUE(model->timeline().markers.empty());
    EXPECT_EQ(model->scrubTime(), 0.0);
}

TEST_F(StageCompositorEdit, NestedEditsAreOneStepUnderTheOuterName)
{
    // The two edits on track 0 and the one on track 1 are nested inside the outer edit. They
    // collapse into a single step named after the outer edit.
    model->performEdit(QStringLiteral("Apply PIP Preset"), std::nullopt, [&] {
        for (size_t i = 0; i < 2; ++i)
            editOpacity(0, i, 0.5);
        editOpacity(1, 0, 0.5);
    });
    EXPECT_EQ(model->undoManager().undoCount(), 1);
    EXPECT_EQ(model->undoManager().undoActionName(), QStringLiteral("Apply PIP Preset"));
}

TEST_F(StageCompositorEdit, UndoPrunesTheSelectionRedoDoesNotSelectAndDirtyStays)
{
    const auto added = videoLayer(30, 40);
    model->performEdit(QStringLiteral("Add Layer"), std::nullopt,
                       [&] { model->editableTimeline().tracks[1].layers.push_back(added); });
    model->selectLayer(layer(0, 0).id, false);
    // The second call adds to the selection instead of replacing it, so the added layer joins
    // layer (0, 0).
    model->selectLayer(added.id, true);
    ASSERT_TRUE(model->isDirty());
    model->undoManager().undo();
    // Undo removes the added layer and drops it from the selection. Redo restores the layer but
    // does not select it again.
    EXPECT_EQ(model->selectedLayerIDs(), QSet<QUuid>{layer(0, 0).id});
    EXPECT_EQ(model->selectedLayerID(), layer(0, 0).id);
    EXPECT_TRUE(model->isDirty()) << "undo keeps the dirty flag";
    model->undoManager().redo();
    ASSERT_EQ(model->timeline().tracks[1].layers.size(), 2U);
    EXPECT_FALSE(model->selectedLayerIDs().contains(added.id));
    EXPECT_EQ(model->undoManager().undoActionName(), QStringLiteral("Add Layer"));
    EXPECT_GE(rig.preview.count(QStringLiteral("previewSeek")), 2) << "undo and redo seek the restored composition";
}

TEST_F(StageCompositorEdit, BurstOfEditsPreparesTheSourcesOnceWithTheLast)
{
    // In compositor mode, five edits 0.02 s apart and then 0.1 s of quiet lead to one prepare.
    // That prepare carries the final timeline.
    rig.host->compositorMode = true;
    rig.preview.prepared.clear();
    for (int i = 0; i < 5; ++i) {
        editOpacity(0, 0, 0.1 * i, false);
        rig.advance(0.02);
    }
    rig.advance(0.1);
    ASSERT_EQ(rig.preview.prepared.size(), 1U);
    EXPECT_EQ(rig.preview.prepared.front(), model->timeline());
    // Neither compositor mode nor on-air is set, so the same edit and wait prepare nothing.
    rig.host->compositorMode = false;
    editOpacity(0, 0, 0.9, false);
    rig.advance(0.2);
    EXPECT_EQ(rig.preview.prepared.size(), 1U) << "neither shown nor on air: no preparation";
}

TEST_F(StageCompositorEdit, EditsMirrorOnceIntoTheEditedCue)
{
    model::PlaylistItem cue;
    cue.id = QUuid::createUuid();
    cue.name = QStringLiteral("Opening");
    cue.mediaType = model::MediaType::composition;
    rig.host->items = {cue};
    model->setTimeline(compositionOf({{{0, 10}, {10, 20}}, {{5, 8}}}));
    // The state config names the cue as the one being edited, which makes later edits mirror into
    // it.
    model->applyStateConfig([&] {
        model::StageCompositorStateConfig s;
        s.editingItemID = cue.id;
        s.trackHeight = 68;
        s.pixelsPerSecond = 30;
        return s;
    }());
    auto timeline = model->timeline();
    timeline.name.clear();
    model->setTimeline(timeline);
    // The counter is reset so that only the edit below is counted.
    rig.host->mirrors = 0;
    model->performEdit(QStringLiteral("Move Layers"), std::nullopt, [&] {
        for (int i = 0; i < 100; ++i)
            model->mutateLayer(layer(0, 1).id, [&](model::Layer& l) { l.timelineOut = 20 + i; });
    });
    EXPECT_EQ(rig.host->mirrors, 1) << "one copy into the cue per outermost edit";
    const auto& mirrored = rig.host->items.front();
    EXPECT_EQ(mirrored.name, QStringLiteral("Opening")) << "an unnamed composition keeps the cue's name";
    // The last of the 100 mutations sets timelineOut to 20 + 99 = 119. The mirrored duration
    // follows that end.
    EXPECT_EQ(mirrored.duration, 119.0);
    EXPECT_EQ(*mirrored.compositionTimeline, model->timeline());
}

}  // namespace
}  // namespace tv::compositor::editing_test
