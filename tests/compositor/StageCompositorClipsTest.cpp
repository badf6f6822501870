// The stage compositor's clip commands through the model: removal and its
// selection, the clipboard (also between two running programs), duplicate,
// loop, split, trims with ripple and moves between tracks.

#include "compositor/StageCompositorFakes.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tv::compositor::editing_test {
namespace {

using namespace Qt::Literals::StringLiterals;

// make() replaces the model, and layer() and id() read the current timeline. A reference from
// layer() is therefore taken again after each edit rather than held across one.
class StageCompositorClips : public ::testing::Test {
protected:
    void make(const std::vector<std::vector<std::pair<double, double>>>& tracks)
    {
        model = rig.make(compositionOf(tracks));
    }
    [[nodiscard]] const model::Layer& layer(size_t track, size_t index) const
    {
        return model->timeline().tracks[track].layers[index];
    }
    [[nodiscard]] QUuid id(size_t track, size_t index) const { return layer(track, index).id; }

    CompositorRig rig;
    // Declared after rig, so the model is destroyed before the host, preview and scheduler it was
    // given.
    std::unique_ptr<StageCompositorViewModel> model;
};

TEST_F(StageCompositorClips, RemovalDropsTheRemovedFromTheSelection)
{
    // Track 0 holds two layers and track 1 holds one. The selection is a and b, with a as the
    // primary.
    make({{{0, 1}, {1, 2}}, {{0, 1}}});
    const QUuid a = id(0, 0), b = id(0, 1), c = id(1, 0);
    model->setSelectedLayerIDs({a, b});
    model->setSelectedLayerID(a);
    // Removing a non-primary member shrinks the set and leaves the primary as it was.
    model->removeLayer(b);
    EXPECT_EQ(model->selectedLayerIDs(), QSet<QUuid>{a});
    EXPECT_EQ(model->selectedLayerID(), a);
    model->removeLayer(a);
    EXPECT_TRUE(model->selectedLayerIDs().isEmpty());
    EXPECT_FALSE(model->selectedLayerID());
    // Two real removals gave two steps. The unknown id adds none, and the newest step keeps the
    // name "Remove Layer".
    model->removeLayer(QUuid::createUuid());
    EXPECT_EQ(undoSteps(*model), 2) << "an unknown id records nothing";
    EXPECT_EQ(model->undoManager().undoActionName(), u"Remove Layer"_s);
    (void)c;
}

TEST_F(StageCompositorClips, RemovingTheSelectionIsOneStep)
{
    make({{{0, 1}}, {{0, 1}}, {{0, 1}}});
    const model::CompositionTimeline before = model->timeline();
    model->selectAllLayers();
    // Removing three layers on three tracks is one step, and a single undo restores the whole
    // timeline.
    model->removeSelectedLayers(u"Remove Layers"_s);
    EXPECT_TRUE(model->timeline().tracks[2].layers.empty());
    EXPECT_EQ(undoSteps(*model), 1);
    model->undoManager().undo();
    EXPECT_EQ(model->timeline(), before);
}

TEST_F(StageCompositorClips, PasteGoesToThePlayheadKeepingDistances)
{
    // Track 0 holds layers 10–11 and 12–14, and track 1 is empty. Copying with nothing selected
    // must leave the clipboard empty.
    make({{{10, 11}, {12, 14}}, {}});
    model->copySelectedLayers();
    EXPECT_TRUE(model->layerClipboard().empty()) << "nothing selected keeps the clipboard";
    model->pasteLayers(u"Paste Layers"_s);
    EXPECT_EQ(undoSteps(*model), 0) << "an empty clipboard pastes nothing";

    model->selectAllLayers();
    model->copySelectedLayers();
    // With the playhead at 3, the first pasted layer starts at 3 and keeps its length of 1, giving
    // 3–4. The second keeps its 2 s offset from the first (12 - 10), giving 5–7. Both are appended
    // to the source track at indices 2 and 3 and become the selection.
    model->setScrubTime(false, 3.0);
    model->pasteLayers(u"Paste Layers"_s);
    const auto& pasted = model->timeline().tracks[0].layers;
    ASSERT_EQ(pasted.size(), 4u);
    EXPECT_DOUBLE_EQ(pasted[2].timelineIn, 3.0);
    EXPECT_DOUBLE_EQ(pasted[2].timelineOut, 4.0);
    EXPECT_DOUBLE_EQ(pasted[3].timelineIn, 5.0);
    EXPECT_DOUBLE_EQ(pasted[3].timelineOut, 7.0);
    EXPECT_EQ(model->selectedLayerIDs(), (QSet<QUuid>{pasted[2].id, pasted[3].id}));
    EXPECT_TRUE(model->selectedLayerIDs().contains(*model->selectedLayerID()));

    // The source track gone: the first unlocked track; every track locked: a new one.
    const QUuid source = model->timeline().tracks[0].id;
    // After the source track is removed, the former empty track is index 0 and receives the paste.
    // Once it is locked, the next paste creates "Track 2" for the layers.
    model->performEdit(u"Remove Track"_s, std::nullopt, [&] { model->removeTrack(source); });
    model->pasteLayers(u"Paste Layers"_s);
    EXPECT_EQ(model->timeline().tracks[0].layers.size(), 2u);
    model->toggleTrackLock(model->timeline().tracks[0].id);
    model->pasteLayers(u"Paste Layers"_s);
    ASSERT_EQ(model->timeline().tracks.size(), 2u);
    EXPECT_EQ(model->timeline().tracks[1].name, u"Track 2"_s);
    EXPECT_EQ(model->timeline().tracks[1].layers.size(), 2u);
}

TEST_F(StageCompositorClips, LayersCopiedInAnotherProgramArriveThroughTheClipboard)
{
    make({{{10, 11}, {12, 14}}});
    model->selectAllLayers();
    model->copySelectedLayers();
    ASSERT_TRUE(rig.pasteboard.held) << "the copy went to the system clipboard";

    // Another running program, with its own clipboard connection.
    CompositorRig other;
    auto otherModel = other.make(compositionOf({{}}));
    // The held bytes are handed to a second rig as if from another process. Its clipboard must
    // match exactly, and its paste at 3 places the second layer at 5 as before.
    other.pasteboard.receiveFromAnotherProgram(rig.pasteboard.held);
    EXPECT_EQ(otherModel->layerClipboard(), model->layerClipboard());
    otherModel->setScrubTime(false, 3.0);
    otherModel->pasteLayers(u"Paste Layers"_s);
    ASSERT_EQ(otherModel->timeline().tracks[0].layers.size(), 2u);
    EXPECT_DOUBLE_EQ(otherModel->timeline().tracks[0].layers[1].timelineIn, 5.0);

    // Other content leaves the copied layers; bad data warns once and keeps them.
    const auto kept = otherModel->layerClipboard();
    // Clipboard content that is not layers leaves the copied layers in place and raises no
    // warning.
    other.pasteboard.receiveFromAnotherProgram(std::nullopt);
    EXPECT_EQ(otherModel->layerClipboard(), kept);
    EXPECT_EQ(other.warnings(), 0);
    other.pasteboard.receiveFromAnotherProgram(QByteArray("{\"version\": 1, \"entries\": [{\"layer\": 5}]}"));
    // Posted events are delivered before counting, so a warning that arrives through the event
    // queue is seen.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(otherModel->layerClipboard(), kept);
    EXPECT_EQ(other.warnings(), 1);
}

TEST_F(StageCompositorClips, DuplicatesFollowTheirLayerNudgedAndSelected)
{
    // The layer spans 4–6 and the duplicate lands right after it, at 6–8. Its x goes from 0.88 to
    // 0.9, and it alone becomes the selection and the primary.
    make({{{4, 6}}});
    model->mutateLayer(id(0, 0), [](model::Layer& l) { l.x = 0.88; });
    model->selectLayer(id(0, 0), false);
    model->duplicateSelectedLayers(u"Duplicate Layers"_s);
    ASSERT_EQ(model->timeline().tracks[0].layers.size(), 2u);
    const model::Layer& copy = layer(0, 1);
    EXPECT_DOUBLE_EQ(copy.timelineIn, 6.0);
    EXPECT_DOUBLE_EQ(copy.timelineOut, 8.0);
    EXPECT_DOUBLE_EQ(copy.x, 0.9);
    EXPECT_EQ(model->selectedLayerIDs(), QSet<QUuid>{copy.id});
    EXPECT_EQ(model->selectedLayerID(), copy.id);
}

TEST_F(StageCompositorClips, LoopToggleSwitchesOnUnlessAllLoop)
{
    struct Case {
        bool first, second, expected;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, true}};
    for (const auto& k : cases) {
        make({{{0, 1}, {1, 2}}});
        model->mutateLayer(id(0, 0), [&](model::Layer& l) { l.isLooping = k.first; });
        model->mutateLayer(id(0, 1), [&](model::Layer& l) { l.isLooping = k.second; });
        model->selectAllLayers();
        model->toggleLoopForSelectedLayers(u"Toggle Loop"_s);
        EXPECT_EQ(layer(0, 0).isLooping, k.expected);
        EXPECT_EQ(layer(0, 1).isLooping, k.expected);
        EXPECT_EQ(undoSteps(*model), 1);
    }
}

TEST_F(StageCompositorClips, SplitsNeedRoomAndAnUnlockedTrack)
{
    // The layer on track 0 spans 2–10 with source inPoint 1, and track 1 is locked.
    make({{{2, 10}}, {{2, 10}}});
    model->mutateLayer(id(0, 0), [](model::Layer& l) { l.source.inPoint = 1.0; });
    model->toggleTrackLock(model->timeline().tracks[1].id);
    auto split = [&](const QUuid& layerID, double t) {
        std::optional<std::pair<QUuid, QUuid>> halves;
        model->performEdit(u"Split Layer"_s, std::nullopt, [&] { halves = model->splitLayer(layerID, t); });
        return halves;
    };
    // The split at 2.1 is refused, since a piece exactly 0.1 s long is too short. These refusals
    // record no undo step.
    EXPECT_FALSE(split(id(0, 0), 2.1)) << "exactly 0.1 s in";
    EXPECT_FALSE(split(id(1, 0), 5.0)) << "a locked track";
    EXPECT_FALSE(split(id(0, 0), std::nan("")));
    EXPECT_EQ(undoSteps(*model), 0);
    // Splitting 2–10 at 5 gives 2–5 and 5–10. The second half's source inPoint moves by the 3 s
    // cut off: 1 + 3 = 4. Only that second half stays selected.
    const auto halves = split(id(0, 0), 5.0);
    ASSERT_TRUE(halves);
    EXPECT_DOUBLE_EQ(layer(0, 0).timelineOut, 5.0);
    EXPECT_DOUBLE_EQ(layer(0, 1).timelineIn, 5.0);
    EXPECT_DOUBLE_EQ(layer(0, 1).timelineOut, 10.0);
    EXPECT_DOUBLE_EQ(layer(0, 1).source.inPoint, 4.0);
    EXPECT_EQ(model->selectedLayerIDs(), QSet<QUuid>{halves->second});
}

TEST_F(StageCompositorClips, TrimsKeepTheMediaAndRippleUnlockedTracks)
{
    struct Case {
        const char* what;
        bool looping;
        model::MediaType type;
        bool trimEnd;
        double to;
        double expectedIn, expectedOut;
        bool expectedLooping;
    } cases[] = {
        {"a video cannot start before its first frame", false, model::MediaType::video, false, 1.0, 4, 9, false},
        {"a looping clip starts earlier down to 0", true, model::MediaType::video, false, -3.0, 0, 9, true},
        {"never shorter than 0.1 s", false, model::MediaType::video, false, 20.0, 8.9, 9, false},
        {"a 5 s video trimmed to 6 s loops", false, model::MediaType::video, true, 10.0, 4, 10, true},
        {"a still's end is its new length", false, model::MediaType::image, true, 12.0, 4, 12, false},
    };
    for (const auto& k : cases) {
        make({{{4, 9}}});
        model->mutateLayer(id(0, 0), [&](model::Layer& l) {
            l.isLooping = k.looping;
            l.source.mediaType = k.type;
            l.source.duration = 5.0;
        });
        model->performEdit(k.trimEnd ? u"Trim Layer Out"_s : u"Trim Layer In"_s, std::nullopt, [&] {
            if (k.trimEnd)
                model->trimLayerOut(id(0, 0), false, k.to);
            else
                model->trimLayerIn(id(0, 0), false, k.to);
        });
        EXPECT_NEAR(layer(0, 0).timelineIn, k.expectedIn, 1e-9) << k.what;
        EXPECT_NEAR(layer(0, 0).timelineOut, k.expectedOut, 1e-9) << k.what;
        EXPECT_EQ(layer(0, 0).isLooping, k.expectedLooping) << k.what;
        if (k.type == model::MediaType::image) {
            EXPECT_NEAR(*layer(0, 0).source.duration, 8.0, 1e-9) << k.what;
        }
    }

    // Extending the end of 0–10 to 12 pushes later clips on unlocked tracks by 2 s. So 10–12
    // becomes 12–14 and 11 becomes 13. Locked track 1 and the clip at 5 on track 2 stay where they
    // are.
    make({{{0, 10}, {10, 12}}, {{10, 11}}, {{11, 13}, {5, 6}}});
    model->toggleTrackLock(model->timeline().tracks[1].id);
    model->setIsRippleEditEnabled(true);
    model->performEdit(u"Trim Layer Out"_s, std::nullopt, [&] { model->trimLayerOut(id(0, 0), false, 12.0); });
    EXPECT_DOUBLE_EQ(layer(0, 1).timelineIn, 12.0);
    EXPECT_DOUBLE_EQ(layer(0, 1).timelineOut, 14.0);
    EXPECT_DOUBLE_EQ(layer(1, 0).timelineIn, 10.0) << "a locked track stays";
    EXPECT_DOUBLE_EQ(layer(2, 0).timelineIn, 13.0);
    EXPECT_DOUBLE_EQ(layer(2, 1).timelineIn, 5.0) << "earlier clips stay";
    EXPECT_EQ(undoSteps(*model), 1) << "the ripple belongs to the trim's step";
    // A NaN trim time is ignored, so the count stays at the one ripple step.
    model->performEdit(u"Trim Layer In"_s, std::nullopt, [&] { model->trimLayerIn(id(0, 0), false, std::nan("")); });
    EXPECT_EQ(undoSteps(*model), 1) << "a time that is no number";
}

TEST_F(StageCompositorClips, MovesBetweenTracks)
{
    make({{{0, 1}}, {{2, 3}}});
    const QUuid top = id(0, 0), bottom = id(1, 0);
    const QUuid lowerTrack = model->timeline().tracks[1].id;
    model->setSelectedLayerIDs({top, bottom});
    model->setSelectedLayerID(top);
    // Starting from tracks 0 and 1, the 5 carries past the last track, and both layers end on
    // track 1 with their times unchanged.
    model->moveSelectedLayersToTrack(u"Move Layers to Track"_s, std::nullopt, 5);
    EXPECT_EQ(model->trackIndex(top), 1u);
    EXPECT_EQ(model->trackIndex(bottom), 1u);
    EXPECT_DOUBLE_EQ(model->findLayer(top)->timelineIn, 0.0) << "times kept";
    EXPECT_EQ(model->findLayer(top)->zIndex, 1001);
    EXPECT_EQ(undoSteps(*model), 1);
    model->setSelectedLayerIDs({top, bottom});
    // When no layer can move, no step is recorded.
    model->moveSelectedLayersToTrack(u"Move Layers to Track"_s, std::nullopt, 1);
    EXPECT_EQ(undoSteps(*model), 1) << "all already on the last track";

    const model::CompositionTimeline before = model->timeline();
    // An unknown track id and a NaN start are both refused, leaving the timeline unchanged and
    // adding no step.
    model->performEdit(u"Move Layer to Track"_s, std::nullopt,
                       [&] { model->moveLayerToTrack(top, QUuid::createUuid(), 4.0, false); });
    model->performEdit(u"Move Layer to Track"_s, std::nullopt,
                       [&] { model->moveLayerToTrack(top, lowerTrack, std::nan(""), false); });
    EXPECT_EQ(model->timeline(), before) << "a missing track or a start that is no number";
    EXPECT_EQ(undoSteps(*model), 1);
    // Moving onto track 0 at 4 keeps the length of 1, giving 4–5, and the selection narrows to the
    // moved layer.
    model->performEdit(u"Move Layer to Track"_s, std::nullopt,
                       [&] { model->moveLayerToTrack(top, model->timeline().tracks[0].id, 4.0, false); });
    EXPECT_DOUBLE_EQ(model->findLayer(top)->timelineIn, 4.0);
    EXPECT_DOUBLE_EQ(model->findLayer(top)->timelineOut, 5.0);
    EXPECT_EQ(model->selectedLayerIDs(), QSet<QUuid>{top});
}

}  // namespace
}  // namespace tv::compositor::editing_test
