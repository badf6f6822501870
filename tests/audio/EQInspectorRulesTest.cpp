// The equaliser inspector's rules: texts, the writes of a handle drag in
// each mode, the drag session's undo step, and the "Reset" writes.

#include "audio/EQInspectorRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using tv::audio::EQDragSession;
using tv::audio::EQDragUndoStep;
using tv::audio::EQDragWrites;
using tv::model::ParametricEQBand;
namespace eqinspector = tv::audio::eqinspector;

namespace {

// Checks the inspector's rule functions and its drag session: the texts for each mode, the gain
// and frequency lists a handle drag produces, when a finished drag yields an undo step, and the
// stepwise Reset writes. The drag function takes the mode flag, handle index, pointer position,
// area size and both current lists, and returns new lists. The session keeps the lists given to
// its first change and compares them with the lists passed to finish. kFlat is an eight-value
// graphic list at 0 dB, and twoBands is the parametric list every case starts from.
const std::vector<float> kFlat(8, 0.0F);

std::vector<ParametricEQBand> twoBands()
{
    // The second band is disabled and has a nonzero gain, so cases can show that a drag ignores
    // isEnabled and keeps the other fields.
    return {{100.0F, 0.0F, 1.0F, true}, {1000.0F, -3.0F, 2.0F, false}};
}

}  // namespace

TEST(EQInspectorRules, TextsFollowTheMode)
{
    EXPECT_EQ(eqinspector::title(true), QStringLiteral("PARAMETRIC EQ"));
    EXPECT_EQ(eqinspector::title(false), QStringLiteral("GRAPHIC EQ"));
    EXPECT_TRUE(eqinspector::showsResetButton(false));
    EXPECT_FALSE(eqinspector::showsResetButton(true));
    EXPECT_EQ(eqinspector::graphicBandLabels(),
              (QStringList{"64Hz", "125Hz", "250Hz", "500Hz", "1k", "2k", "4k", "8k"}));
}

TEST(EQInspectorRules, GraphicDragWritesOnlyTheGrabbedGain)
{
    struct Case {
        size_t handle;
        double x;
        double y;
        float gain;
    };
    // The area is 400 x 100; x never matters in the graphic mode.
    const Case cases[] = {{0, 25.0, 50.0, 0.0F}, {3, -500.0, 25.0, 6.0F}, {7, 9000.0, -20.0, 12.0F},
                          {5, 100.0, 250.0, -12.0F}};
    // Gain runs linearly from +12 at the top edge to -12 at the bottom and is clamped. With height
    // 100, y=25 gives 12 - 24*25/100 = 6, y=-20 clamps to 12 and y=250 clamps to -12.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handle);
        const auto writes = tv::audio::eqDragWrites(false, c.handle, c.x, c.y, 400.0, 100.0, kFlat, twoBands());
        auto expected = kFlat;
        expected[c.handle] = c.gain;
        // A graphic drag yields exactly one graphic list and no parametric list.
        EXPECT_EQ(writes, (EQDragWrites{{expected}, {}}));
    }
}

TEST(EQInspectorRules, ParametricDragWritesGainThenFrequency)
{
    // Width 300 spans 20 Hz to 20 kHz on a log scale, so x=200 gives 20 * 1000^(200/300) = 2000
    // Hz, and y=25 gives +6 dB as in the graphic mode.
    const auto writes = tv::audio::eqDragWrites(true, 1, 200.0, 25.0, 300.0, 100.0, kFlat, twoBands());
    ASSERT_TRUE(writes.eqBands.empty());
    // There are two parametric lists: the first changes only the gain, and the second also sets
    // the frequency, so the second one carries both edits.
    ASSERT_EQ(writes.parametricBands.size(), 2U);
    auto afterGain = twoBands();
    afterGain[1].gain = 6.0F;
    EXPECT_EQ(writes.parametricBands[0], afterGain);
    EXPECT_NEAR(writes.parametricBands[1][1].frequency, 2000.0F, 0.01F);
    EXPECT_EQ(writes.parametricBands[1][1].gain, 6.0F);
    EXPECT_FALSE(writes.parametricBands[1][1].isEnabled);  // disabled bands can be dragged
    EXPECT_EQ(writes.parametricBands[1][0], twoBands()[0]);

    // Past the left edge and at the top, the values clamp to 20 Hz and +12 dB; past the right edge
    // and below the bottom, they clamp to 20 kHz and -12 dB.
    const auto left = tv::audio::eqDragWrites(true, 0, -50.0, 0.0, 300.0, 100.0, kFlat, twoBands());
    ASSERT_EQ(left.parametricBands.size(), 2U);
    EXPECT_EQ(left.parametricBands[1][0], (ParametricEQBand{20.0F, 12.0F, 1.0F, true}));
    const auto right = tv::audio::eqDragWrites(true, 0, 350.0, 200.0, 300.0, 100.0, kFlat, twoBands());
    ASSERT_EQ(right.parametricBands.size(), 2U);
    EXPECT_EQ(right.parametricBands[1][0], (ParametricEQBand{20000.0F, -12.0F, 1.0F, true}));
}

TEST(EQInspectorRules, DragOnAMissingBandOrAnEmptyAreaWritesNothing)
{
    const std::vector<float> shortList = {1.0F, 2.0F};
    const EQDragWrites none;
    // Handle 2 lies beyond the two-value graphic list and beyond the two bands. An empty band
    // list, a zero height in graphic mode and a zero width in parametric mode also give the
    // default, empty writes.
    EXPECT_EQ(tv::audio::eqDragWrites(false, 2, 0, 50, 400, 100, shortList, twoBands()), none);
    EXPECT_EQ(tv::audio::eqDragWrites(true, 2, 0, 50, 400, 100, kFlat, twoBands()), none);
    EXPECT_EQ(tv::audio::eqDragWrites(true, 0, 0, 50, 400, 100, kFlat, {}), none);
    EXPECT_EQ(tv::audio::eqDragWrites(false, 0, 0, 50, 400, 0, kFlat, twoBands()), none);
    EXPECT_EQ(tv::audio::eqDragWrites(true, 0, 0, 50, 0, 100, kFlat, twoBands()), none);
}

TEST(EQInspectorRules, FinishedDragOffersTheStartListOfTheCurrentMode)
{
    struct Case {
        const char* name;
        bool parametricAtEnd;
        bool changeGraphic;
        bool changeParametric;
        bool expectStep;
    };
    const Case cases[] = {
        {"graphic changed", false, true, false, true},
        {"graphic unchanged", false, false, true, false},
        {"parametric changed", true, false, true, true},
        {"parametric unchanged", true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EQDragSession session;
        EXPECT_FALSE(session.isActive());
        std::vector<float> graphic = kFlat;
        auto bands = twoBands();
        // The start lists are those of the first change event only.
        (void)session.change(false, 0, 0, 0, 100, 100, graphic, bands);
        // The second change alters one list or the other, yet the session's start lists must still
        // match the values given to the first change.
        if (c.changeGraphic)
            graphic[2] = 4.5F;
        if (c.changeParametric)
            bands[0].frequency = 250.0F;
        (void)session.change(false, 0, 0, 0, 100, 100, graphic, bands);
        EXPECT_EQ(session.initialEQBands(), kFlat);
        EXPECT_EQ(session.initialParametricBands(), twoBands());

        // Only the list of the mode passed to finish is compared, so a change to the other mode's
        // list yields no step.
        const auto step = session.finish(c.parametricAtEnd, graphic, bands);
        EXPECT_FALSE(session.isActive());
        ASSERT_EQ(step.has_value(), c.expectStep);
        if (!step)
            continue;
        // The step carries the start list, not the list at finish.
        EXPECT_EQ(step->isParametric, c.parametricAtEnd);
        if (c.parametricAtEnd) {
            EXPECT_EQ(step->actionName, QStringLiteral("Adjust Parametric EQ"));
            EXPECT_EQ(step->parametricBands, twoBands());
        } else {
            EXPECT_EQ(step->actionName, QStringLiteral("Adjust Graphic EQ"));
            EXPECT_EQ(step->eqBands, kFlat);
        }
    }
}

TEST(EQInspectorRules, FinishWithoutAChangeEventOffersNothing)
{
    EQDragSession session;
    std::vector<float> graphic = {3.0F};
    // With no change recorded, the session holds no start lists, so finish returns nullopt even
    // though graphic differs from kFlat.
    EXPECT_EQ(session.finish(false, graphic, twoBands()), std::nullopt);
    // A previous drag's start values do not leak into the next one.
    session.noteChange(kFlat, twoBands());
    EXPECT_TRUE(session.finish(false, graphic, twoBands()).has_value());
    // The previous finish ended the session, so this finish has nothing to compare against.
    EXPECT_EQ(session.finish(false, kFlat, twoBands()), std::nullopt);
}

TEST(EQInspectorRules, ResetWritesZeroOneValueAtATime)
{
    struct Case {
        std::vector<float> gains;
    };
    const Case cases[] = {{{}}, {{4.0F}}, {{1, -2, 3, -4, 5, -6, 7, -8}}, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gains.size());
        // The k-th write zeroes values 0 through k and keeps the rest. An eight-value list gives
        // eight writes with the last all zero, and an empty list gives no writes.
        const auto writes = eqinspector::resetWrites(c.gains);
        ASSERT_EQ(writes.size(), c.gains.size());
        for (size_t k = 0; k < writes.size(); ++k) {
            ASSERT_EQ(writes[k].size(), c.gains.size());
            for (size_t i = 0; i < c.gains.size(); ++i)
                EXPECT_EQ(writes[k][i], i <= k ? 0.0F : c.gains[i]) << "write " << k << " value " << i;
        }
    }
}

TEST(EQInspectorRules, SingleValueEditsRefuseMissingIndices)
{
    // Index 8 of an eight-value list, index 0 of an empty list and index 2 of two bands are each
    // refused with nullopt rather than clamped.
    EXPECT_EQ(eqinspector::eqBandsWithGain(kFlat, 8, 1.0F), std::nullopt);
    EXPECT_EQ(eqinspector::bandsWithGain({}, 0, 1.0F), std::nullopt);
    EXPECT_EQ(eqinspector::bandsWithFrequency(twoBands(), 2, 1.0F), std::nullopt);
    const auto edited = eqinspector::bandsWithFrequency(twoBands(), 1, 440.0F);
    ASSERT_TRUE(edited.has_value());
    // Only the chosen band's frequency changes; the gain, the third value and the disabled flag
    // stay as they were.
    EXPECT_EQ((*edited)[1], (ParametricEQBand{440.0F, -3.0F, 2.0F, false}));
}
