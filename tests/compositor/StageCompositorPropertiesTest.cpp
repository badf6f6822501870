// The stage compositor's property, transform and keyframe commands through
// the model: clamps, numbers that are none, keyframe pairs at the playhead,
// locks, drags merged into one step, toggles and jumps, waypoints, the
// audio matrix, and the canvas stills.

#include "compositor/StageCompositorFakes.h"
#include "media/PixelBuffer.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tv::compositor::editing_test {
namespace {

using namespace Qt::Literals::StringLiterals;
using model::KeyframeProperty;

// The one track holds layers spanning 2–12 s and 0–4 s, so layer 0 is 10 s long and starts 2 s in.
class StageCompositorProperties : public ::testing::Test {
protected:
    StageCompositorProperties() : model(rig.make(compositionOf({{{2, 12}, {0, 4}}})))
    {
        model->performEdit(u"setup"_s, std::nullopt, [&] {
            model->mutateLayer(id(), [](model::Layer& l) {
                l.x = 0.1;
                l.y = 0.2;
                l.width = 0.5;
                l.height = 0.5;
            });
        });
        // Drops the setup step so that every test counts only its own undo steps.
        model->undoManager().removeAllActions();
    }
    [[nodiscard]] const model::Layer& layer(size_t index = 0) const
    {
        return model->timeline().tracks[0].layers[index];
    }
    [[nodiscard]] QUuid id(size_t index = 0) const { return layer(index).id; }
    // Counts keyframes of `property` at `offset` seconds after the layer's start, within 1e-9.
    [[nodiscard]] int keyframesAt(KeyframeProperty property, double offset, size_t index = 0) const
    {
        return static_cast<int>(std::count_if(layer(index).keyframes.begin(), layer(index).keyframes.end(),
                                              [&](const model::Keyframe& k) {
                                                  return k.property == property && std::abs(k.timeOffset - offset) < 1e-9;
                                              }));
    }
    // Searches layer 0 only, and returns null when no id is given or no keyframe has it.
    [[nodiscard]] const model::Keyframe* keyframe(const std::optional<QUuid>& keyframeID) const
    {
        for (const auto& k : layer().keyframes) {
            if (keyframeID && k.id == *keyframeID)
                return &k;
        }
        return nullptr;
    }

    CompositorRig rig;
    std::unique_ptr<StageCompositorViewModel> model;
};

TEST_F(StageCompositorProperties, StaticValuesAreClampedNeverRefused)
{
    // Clamp examples: opacity 1.4 becomes 1, rotation 370 becomes 10 while −30 keeps its sign,
    // width 0 becomes 0.02, and x is held within −1 to 2.
    struct Case {
        const char* what;
        std::function<void(StageCompositorViewModel&, const QUuid&)> command;
        std::function<double(const model::Layer&)> field;
        double expected;
    } cases[] = {
        {"opacity above 1", [](auto& m, auto& i) { m.adjustProperty(i, KeyframeProperty::opacity, std::nullopt, 1.4); },
         [](const model::Layer& l) { return l.opacity; }, 1.0},
        {"rotation past a turn", [](auto& m, auto& i) { m.adjustProperty(i, KeyframeProperty::rotation, std::nullopt, 370); },
         [](const model::Layer& l) { return l.rotation; }, 10.0},
        {"a negative rotation keeps its sign", [](auto& m, auto& i) { m.adjustProperty(i, KeyframeProperty::rotation, std::nullopt, -30); },
         [](const model::Layer& l) { return l.rotation; }, -30.0},
        {"no width", [](auto& m, auto& i) { FrameChange c; c.width = 0; m.transformLayer(i, c); },
         [](const model::Layer& l) { return l.width; }, 0.02},
        {"far right", [](auto& m, auto& i) { FrameChange c; c.x = 5; m.transformLayer(i, c); },
         [](const model::Layer& l) { return l.x; }, 2.0},
        {"far left", [](auto& m, auto& i) { FrameChange c; c.x = -3; m.transformLayer(i, c); },
         [](const model::Layer& l) { return l.x; }, -1.0},
    };
    // The cases run in order on the same layer, each checking only the field it set.
    for (const auto& k : cases) {
        k.command(*model, id());
        EXPECT_DOUBLE_EQ(k.field(layer()), k.expected) << k.what;
    }
}

TEST_F(StageCompositorProperties, NumbersThatAreNoneChangeNothingAndRecordNoStep)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const model::CompositionTimeline before = model->timeline();
    // NaN or infinity in a value, a time, a frame field or an easing argument must leave the
    // timeline unchanged and record no step.
    model->adjustProperty(id(), KeyframeProperty::opacity, std::nullopt, nan);
    model->adjustProperty(id(), KeyframeProperty::positionX, inf, 0.5);
    FrameChange change;
    change.x = nan;
    change.width = inf;
    model->transformLayer(id(), change);
    model->setLayerFrame(id(), nan, 0, 0, 0.2);
    model->setKeyframe(id(), KeyframeProperty::opacity, nan, 0.5);
    model->setKeyframe(id(), KeyframeProperty::opacity, 1.0, -inf);
    model->setKeyframeEasing(id(), model::KeyframeEasing::bezier, nan);
    EXPECT_EQ(model->timeline(), before);
    EXPECT_EQ(undoSteps(*model), 0);
}

TEST_F(StageCompositorProperties, AnAnimatedPositionGetsKeyframePairsAtThePlayhead)
{
    // Layer 0 spans 2–12 s, so the keyframe offset is the playhead minus 2, held to between 0 and
    // 10. A playhead of 1 gives offset 0 and a playhead of 20 gives 10. Only keyframes at or near
    // the start, such as 0 and 0.03, also set the static x.
    struct Case {
        const char* what;
        double playhead;
        double offset;
        bool staticToo;
    } cases[] = {
        {"2 s in", 4.0, 2.0, false},
        {"0.03 s in", 2.03, 0.03, true},
        {"before the start", 1.0, 0.0, true},
        {"past the end", 20.0, 10.0, false},
    };
    for (const auto& k : cases) {
        model->removeKeyframes(id(), KeyframeProperty::positionX);
        model->removeKeyframes(id(), KeyframeProperty::positionY);
        // A Y keyframe at 5 s makes the position animated before each drag.
        model->setKeyframe(id(), KeyframeProperty::positionY, 5.0, 0.6);
        model->setScrubTime(false, k.playhead);
        const double x = layer().x;
        FrameChange change;
        change.x = 0.3;
        model->transformLayer(id(), change);
        EXPECT_EQ(keyframesAt(KeyframeProperty::positionX, k.offset), 1) << k.what;
        EXPECT_EQ(keyframesAt(KeyframeProperty::positionY, k.offset), 1) << k.what << ": the pair's other half";
        // Away from the start, the static x must keep the value read before the drag.
        EXPECT_DOUBLE_EQ(layer().x, k.staticToo ? 0.3 : x) << k.what;
    }
}

TEST_F(StageCompositorProperties, AnOpenAnimationLaneKeysPositionButNotSize)
{
    // With the animation lane open, a playhead at 5 s keys position at offset 3 while the width
    // changes statically.
    model->toggleCurveUnfolded(id(), UnfoldedCurveType::animation);
    model->setScrubTime(false, 5.0);
    FrameChange change;
    change.x = 0.3;
    change.width = 0.4;
    model->transformLayer(id(), change);
    EXPECT_EQ(keyframesAt(KeyframeProperty::positionX, 3.0), 1);
    EXPECT_EQ(keyframesAt(KeyframeProperty::scaleX, 3.0), 0);
    EXPECT_DOUBLE_EQ(layer().width, 0.4);
}

TEST_F(StageCompositorProperties, KeyframeWritesUpdateWithinToleranceAndSelectTheKeyframe)
{
    model->setScrubTime(false, 5.0);
    // An opacity keyframe at 0 makes opacity animated, so the adjust below writes a keyframe
    // instead.
    model->setKeyframe(id(), KeyframeProperty::opacity, 0, 1.0);
    model->adjustProperty(id(), KeyframeProperty::opacity, std::nullopt, 1.4);
    EXPECT_DOUBLE_EQ(layer().opacity, 1.0) << "the static value stays 3 s in";
    const model::Keyframe* written = keyframe(model->selectedKeyframeID());
    ASSERT_TRUE(written);
    // The new keyframe at offset 3 is expected to be easeInOut with an outTangent dt of 0.33.
    EXPECT_DOUBLE_EQ(written->value, 1.4) << "keyframe values are not clamped";
    EXPECT_EQ(written->easing, model::KeyframeEasing::easeInOut);
    EXPECT_DOUBLE_EQ(written->outTangent.dt, 0.33);
    // At 3.04 the gap to 3.0 is 0.04, under 0.05, so the existing keyframe is updated; at 3.06 the
    // gap of 0.06 adds a third keyframe.
    model->setKeyframe(id(), KeyframeProperty::opacity, 3.04, 0.2);
    EXPECT_EQ(layer().keyframes.size(), 2u) << "within 0.05 s: the same keyframe";
    EXPECT_DOUBLE_EQ(keyframe(model->selectedKeyframeID())->timeOffset, 3.0);
    model->setKeyframe(id(), KeyframeProperty::opacity, 3.06, 0.2);
    EXPECT_EQ(layer().keyframes.size(), 3u);
}

TEST_F(StageCompositorProperties, LocksRefuseTransformsButNotLayerEdits)
{
    // Locks layer 0 directly with mutateLayer.
    model->mutateLayer(id(), [](model::Layer& l) { l.isLocked = true; });
    const model::CompositionTimeline before = model->timeline();
    // Each of these transform commands must be refused on the locked layer.
    model->setLayerFrame(id(), 0.1, 0.1, 0.1, 0.2);
    model->resetLayerRotation(id());
    model->adjustProperty(id(), KeyframeProperty::opacity, std::nullopt, 0.5);
    model->removePositionKeyframes(id(), 0);
    EXPECT_EQ(model->timeline(), before);
    EXPECT_EQ(undoSteps(*model), 0);
    // editLayer and toggleKeyframe still apply to a locked layer.
    model->editLayer(id(), [](model::Layer& l) { l.opacity = 0.5; });
    model->toggleKeyframe(id(), KeyframeProperty::volume);
    EXPECT_EQ(layer().opacity, 0.5);
    EXPECT_FALSE(layer().keyframes.empty()) << "a toggle still edits a locked layer";
}

TEST_F(StageCompositorProperties, ACanvasDragOfTwoSecondsIsOneStep)
{
    // Eleven frame changes 0.2 s apart span two seconds and must merge into a single "Transform
    // Layer" step.
    for (int i = 0; i <= 10; ++i) {
        model->setLayerFrame(id(), 0.01 * i, 0.02 * i, 0.1, 0.2);
        rig.advance(0.2);
    }
    EXPECT_DOUBLE_EQ(layer().x, 0.2);
    EXPECT_EQ(undoSteps(*model), 1);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Transform Layer"_s);
    model->undoManager().undo();
    // One undo goes back past the whole drag to the fixture's x of 0.1.
    EXPECT_DOUBLE_EQ(layer().x, 0.1);
}

TEST_F(StageCompositorProperties, EffectsAndTheWarpMesh)
{
    model->resetWarpMesh(id());
    // A reset on a layer that has no warp mesh records nothing.
    EXPECT_EQ(undoSteps(*model), 0) << "no mesh to reset";
    // The first edit creates a disabled three-column mesh; the reset then puts control point 4 at
    // (0.5, 0.5).
    model->editWarpMesh(id(), [](model::ProjectionWarpMesh& mesh) { mesh.controlPoints[4] = QPointF(0.6, 0.5); });
    ASSERT_TRUE(layer().warpMesh);
    EXPECT_FALSE(layer().warpMesh->isEnabled);
    EXPECT_EQ(layer().warpMesh->columns, 3);
    EXPECT_EQ(layer().warpMesh->controlPoints[4], QPointF(0.6, 0.5));
    model->resetWarpMesh(id());
    EXPECT_EQ(layer().warpMesh->controlPoints[4], QPointF(0.5, 0.5));
    model->editLayerFX(id(), [](model::LayerFX& fx) { fx.isChromaKeyEnabled = true; });
    // Lets pending work run before checking that the effect edit took hold.
    rig.settle();
    EXPECT_TRUE(layer().fx.isChromaKeyEnabled);
    model->resetLayerFX(id());
    EXPECT_EQ(layer().fx, model::LayerFX{});
}

// ---- keyframe commands ----

TEST_F(StageCompositorProperties, ToggleFreezesTheValueAndAddsAStartKeyframeWhenLate)
{
    // On a layer starting at 2 s, a toggle at the playhead keys that offset. A late toggle, at 2.0
    // or at 10 past the end, also adds a keyframe at 0, while 0.08 does not. The keyframes are
    // checked in stored order, and the last one is selected.
    struct Case {
        const char* what;
        double playhead;
        std::vector<double> offsets;
    } cases[] = {
        {"2 s in", 4.0, {0.0, 2.0}},
        {"0.08 s in", 2.08, {0.08}},
        {"past the end", 30.0, {0.0, 10.0}},
    };
    for (const auto& k : cases) {
        model->removeKeyframes(id(), KeyframeProperty::opacity);
        model->setScrubTime(false, k.playhead);
        model->toggleKeyframe(id(), KeyframeProperty::opacity);
        ASSERT_EQ(layer().keyframes.size(), k.offsets.size()) << k.what;
        for (size_t i = 0; i < k.offsets.size(); ++i)
            EXPECT_NEAR(layer().keyframes[i].timeOffset, k.offsets[i], 1e-9) << k.what;
        EXPECT_EQ(model->selectedKeyframeID(), layer().keyframes.back().id) << k.what;
        EXPECT_EQ(model->undoManager().undoActionName(), u"Toggle Keyframe"_s);
    }
    model->setScrubTime(false, 4.0);
    model->removeKeyframes(id(), KeyframeProperty::opacity);
    model->toggleKeyframe(id(), KeyframeProperty::opacity);
    model->setScrubTime(false, 4.04);
    // 4.04 is 0.04 from the keyframe at 4.0, so the toggle removes it, keeps the start keyframe
    // and clears the keyframe selection.
    model->toggleKeyframe(id(), KeyframeProperty::opacity);
    ASSERT_EQ(layer().keyframes.size(), 1u) << "the toggle at a keyframe removes it";
    EXPECT_DOUBLE_EQ(layer().keyframes[0].timeOffset, 0.0);
    EXPECT_FALSE(model->selectedKeyframeID());
}

TEST_F(StageCompositorProperties, KeyframeJumpsSkipTheOneUnderThePlayhead)
{
    // With the layer at 2–12 s, the jump targets are 2, 3, 5 and 12.
    model->setKeyframe(id(), KeyframeProperty::opacity, 1.0, 0.5);
    model->setKeyframe(id(), KeyframeProperty::volume, 3.0, 0.5);
    struct Case {
        bool next;
        double offset;
        std::optional<KeyframeProperty> property;
        double expectedTime;
    } cases[] = {
        {true, 1.02, std::nullopt, 5.0},  {true, 2.96, std::nullopt, 12.0}, {false, 1.03, std::nullopt, 2.0},
        {false, 1.06, std::nullopt, 3.0}, {true, 0.0, KeyframeProperty::volume, 5.0},
        {true, 1.5, KeyframeProperty::opacity, 12.0},
    };
    for (const auto& k : cases) {
        model->setScrubTime(false, 2.0 + k.offset);
        if (k.next)
            model->goToNextKeyframe(id(), k.property);
        else
            model->goToPreviousKeyframe(id(), k.property);
        EXPECT_NEAR(model->scrubTime(), k.expectedTime, 1e-9) << (k.next ? "next from " : "previous from ") << k.offset;
    }
}

TEST_F(StageCompositorProperties, EasingsWaypointsAndTheAudioMatrix)
{
    model->setKeyframe(id(), KeyframeProperty::positionX, 0.0, 0.1, model::KeyframeEasing::linear);
    model->setKeyframe(id(), KeyframeProperty::positionX, 1.0, 0.5, model::KeyframeEasing::linear);
    // The selected keyframe after this write is the X keyframe at 1 s, which the easing checks
    // use.
    const QUuid middle = *model->selectedKeyframeID();
    model->setKeyframe(id(), KeyframeProperty::positionY, 1.0, 0.5, model::KeyframeEasing::bezier);
    model->setKeyframe(id(), KeyframeProperty::opacity, 1.0, 0.5);
    model->setKeyframe(id(), KeyframeProperty::positionX, 2.0, 0.2, model::KeyframeEasing::linear);
    const auto tangentOf = [&](const QUuid& k) { return keyframe(k)->outTangent; };
    const auto untouched = tangentOf(middle);
    model->setEasingForKeyframe(id(), middle, model::KeyframeEasing::bezier);
    EXPECT_NE(tangentOf(middle), untouched) << "from linear: smoothed";
    // Writes the old tangent back onto the now-bezier keyframe, so the next call starts from
    // bezier with the original tangent.
    model->mutateLayer(id(), [&](model::Layer& l) {
        for (auto& k : l.keyframes)
            if (k.id == middle)
                k.outTangent = untouched;
    });
    model->setEasingForKeyframe(id(), middle, model::KeyframeEasing::bezier);
    EXPECT_EQ(tangentOf(middle), untouched) << "already bezier: kept";

    // 1.02 removes both the X and Y position keyframes at 1.0, but not the opacity keyframe there.
    model->removePositionKeyframes(id(), 1.02);
    EXPECT_EQ(keyframesAt(KeyframeProperty::positionX, 1.0), 0);
    EXPECT_EQ(keyframesAt(KeyframeProperty::positionY, 1.0), 0);
    EXPECT_EQ(keyframesAt(KeyframeProperty::opacity, 1.0), 1);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Remove Keyframe"_s);

    const model::AudioChannelMatrix matrix = layer().audioMatrix;
    const int steps = undoSteps(*model);
    rig.preview.calls.clear();
    model->toggleAudioCrosspoint(id(), 2, 5);
    // The second toggle restores the matrix, but each toggle is its own step and its own preview
    // seek.
    model->toggleAudioCrosspoint(id(), 2, 5);
    EXPECT_EQ(layer().audioMatrix, matrix);
    EXPECT_EQ(undoSteps(*model), steps + 2);
    EXPECT_EQ(rig.preview.count(u"previewSeek"_s), 2) << "heard at once";
    // Channel 65 is out of range, so the toggle records nothing.
    model->toggleAudioCrosspoint(id(), 65, 1);
    EXPECT_EQ(undoSteps(*model), steps + 2) << "channel 65 does not exist";
    model->applyAudioMatrixPreset(id(), model::AudioMatrixPreset::mono);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Apply Audio Matrix Preset"_s);
}

// ---- stills ----

TEST_F(StageCompositorProperties, HalfFloatStillsArriveUnlessANewerFrameCameFirst)
{
    // Both buffers are 4×2, one half-float and one 8-bit.
    const auto half = media::PixelBuffer::create(4, 2, media::PixelFormat::rgba16f);
    const auto eight = media::PixelBuffer::create(4, 2, media::PixelFormat::bgra8);
    ASSERT_TRUE(half && eight);
    rig.preview.frames = {{id(0), half}, {id(1), half}};
    model->refreshRenderedFrameImages();
    // Half-float frames are converted in the background, so no still appears straight away.
    EXPECT_TRUE(model->renderedFrameImages().isEmpty()) << "converted off the main thread";
    // An 8-bit frame for layer 1 arrives before its half-float conversion finishes.
    rig.preview.frames = {{id(1), eight}};
    model->refreshRenderedFrameImages();
    rig.settle();
    ASSERT_EQ(model->renderedFrameImages().size(), 2);
    EXPECT_EQ(model->renderedFrameImages().value(id(0)).size(), QSize(4, 2));
    // Layer 1's still must share the 8-bit buffer's pixel memory, not the late converted frame.
    EXPECT_EQ(model->renderedFrameImages().value(id(1)).constBits(), eight->imageView().constBits())
        << "the newer 8-bit frame stays";

    model->removeLayer(id(1));
    rig.preview.frames.clear();
    model->refreshRenderedFrameImages();
    // Removing layer 1 drops its still, while layer 0 keeps its still even with no new frames.
    EXPECT_EQ(model->renderedFrameImages().size(), 1) << "a gone layer loses its still";
    model->startScrubPlayback();
    rig.preview.frames = {{id(0), eight}};
    const auto stills = model->renderedFrameImages();
    model->refreshRenderedFrameImages();
    // During scrub playback, a refresh must leave the existing still untouched.
    EXPECT_EQ(model->renderedFrameImages().value(id(0)).constBits(), stills.value(id(0)).constBits())
        << "untouched while playing";
    model->stopScrubPlayback();
}

}  // namespace
}  // namespace tv::compositor::editing_test
