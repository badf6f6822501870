// The external-control commands, the inspector's and the row's changes of
// the selected cues: what each writes, from which argument, and who
// receives it.

#include "CueListFixture.h"

#include "playout/CueBatchOperations.h"

#include <cmath>
#include <limits>

namespace tv::playout::test {
namespace {

using Ops = CueBatchOperations;
using model::CueColor;

// A NaN argument; every numeric command here maps it to its upper bound.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class CueBatchOps : public CueListFixture {
protected:
    // Two cues selected (c1 previewed), c3 not selected.
    void twoSelected(std::vector<model::PlaylistItem> list)
    {
        // The undo stack is emptied first, so the undo checks see only the command under test. Cue
        // 0 is previewed, cues 0 and 1 are selected, and cue 2 is left out.
        undo().removeAllActions();
        load(list, 0, {0, 1});
    }
};

// Arguments as the external control reads them: "2.5" reads as the number
// 2.5, "abc" as no number; the float 1.9 reads as the integer 1.
struct NumberCase {
    // start is every cue's value before the command; expect is the value each selected cue must
    // end with.
    const char* what;
    double start;
    std::optional<double> argument;
    double expect;
};

TEST_F(CueBatchOps, RateSetsTheLimitedRate)
{
    // Rate is clamped to [0.1, 4], and no argument resets it to 1. The rate is not rounded, so 1.9
    // stays 1.9. NaN lands on 4.
    const NumberCase cases[] = {
        {"no argument", 2.0, std::nullopt, 1.0},  {"10 is cut to 4", 1.0, 10.0, 4.0},
        {"0 is raised to 0.1", 1.0, 0.0, 0.1},    {"-10 is raised to 0.1", 1.0, -10.0, 0.1},
        {"text 2.5", 1.0, 2.5, 2.5},              {"text that is no number", 2.0, std::nullopt, 1.0},
        {"NaN gives the upper bound", 1.0, kNaN, 4.0}, {"1.9 unchanged", 1.0, 1.9, 1.9},
    };
    for (const NumberCase& k : cases) {
        SCOPED_TRACE(k.what);
        auto list = waits(3);
        for (auto& c : list)
            c.playbackSpeed = k.start;
        twoSelected(list);
        Ops::rate(hub(), k.argument);
        EXPECT_EQ(at(0).playbackSpeed, k.expect);
        EXPECT_EQ(at(1).playbackSpeed, k.expect);
        // The unselected third cue keeps its starting rate.
        EXPECT_EQ(at(2).playbackSpeed, k.start);
    }
}

TEST_F(CueBatchOps, RateBumpAddsTheLimitedStep)
{
    // The default step is 0.05, so 1.0 becomes 1.05. A cue at 4 gets 4.05, which is cut back to 4.
    // 0.12 − 0.05 = 0.07 is raised to the floor of 0.1.
    const NumberCase cases[] = {
        {"no argument adds 0.05", 1.0, std::nullopt, 1.05}, {"a cue at 4 stays", 4.0, std::nullopt, 4.0},
        {"0.12 - 0.05 stops at 0.1", 0.12, -0.05, 0.1},     {"+10", 1.0, 10.0, 4.0},
        {"-10", 1.0, -10.0, 0.1},                           {"NaN", 1.0, kNaN, 4.0},
    };
    for (const NumberCase& k : cases) {
        SCOPED_TRACE(k.what);
        auto list = waits(2);
        list[0].playbackSpeed = list[1].playbackSpeed = k.start;
        twoSelected(list);
        Ops::rateBump(hub(), k.argument);
        EXPECT_DOUBLE_EQ(at(0).playbackSpeed, k.expect);
    }
}

TEST_F(CueBatchOps, VolumeSpeaksInLevelsWhileTheCueHoldsAPercentage)
{
    // The argument is a level from 0 to 1, stored as a percentage: 0.25 becomes 25. Levels outside
    // the range are clamped, and no argument sets 100.
    const NumberCase set[] = {
        {"level 1", 40.0, 1.0, 100.0}, {"level 0", 40.0, 0.0, 0.0},     {"level 2 is cut", 40.0, 2.0, 100.0},
        {"0.25", 40.0, 0.25, 25.0},    {"none", 40.0, std::nullopt, 100.0}, {"NaN", 40.0, kNaN, 100.0},
        {"-10", 40.0, -10.0, 0.0},     {"+10", 40.0, 10.0, 100.0},
    };
    for (const NumberCase& k : set) {
        SCOPED_TRACE(k.what);
        auto list = waits(2);
        list[0].volume = list[1].volume = k.start;
        twoSelected(list);
        Ops::volume(hub(), k.argument);
        EXPECT_DOUBLE_EQ(at(0).volume, k.expect);
        EXPECT_DOUBLE_EQ(at(1).volume, k.expect);
    }
    // The bump step is also a level: with no argument it adds 5 points, and 0.1 adds 10, giving 40
    // + 10 = 50. 98 + 5 is capped at 100.
    const NumberCase bump[] = {
        {"none adds 5", 40.0, std::nullopt, 45.0}, {"0.1 adds 10", 40.0, 0.1, 50.0},
        {"capped at 100", 98.0, std::nullopt, 100.0}, {"-10 floors at 0", 40.0, -10.0, 0.0},
        {"NaN", 40.0, kNaN, 100.0},
    };
    for (const NumberCase& k : bump) {
        SCOPED_TRACE(k.what);
        auto list = waits(2);
        list[0].volume = list[1].volume = k.start;
        twoSelected(list);
        Ops::volumeBump(hub(), k.argument);
        EXPECT_DOUBLE_EQ(at(0).volume, k.expect);
    }
}

TEST_F(CueBatchOps, ScaleBumpSetsCustomAndLimitsTheScale)
{
    // The horizontal scale moves by 0.05 by default and is clamped to [0.05, 8]: 7.98 + 0.05 =
    // 8.03 ends at 8, and 1 − 10 ends at 0.05. Each bump also switches gravity to custom and
    // leaves the vertical scale at 1.
    const NumberCase cases[] = {
        {"no argument", 1.0, std::nullopt, 1.05}, {"7.98 ends at 8", 7.98, std::nullopt, 8.0},
        {"-10 leaves 0.05", 1.0, -10.0, 0.05},    {"NaN", 1.0, kNaN, 8.0},
    };
    for (const NumberCase& k : cases) {
        SCOPED_TRACE(k.what);
        auto list = waits(2);
        list[0].customScaleX = list[1].customScaleX = k.start;
        twoSelected(list);
        Ops::scaleBump(hub(), true, k.argument);
        EXPECT_DOUBLE_EQ(at(0).customScaleX, k.expect);
        EXPECT_EQ(at(0).videoGravity, QStringLiteral("custom"));
        EXPECT_EQ(at(0).customScaleY, 1.0);
    }
    twoSelected(waits(2));
    // false bumps the vertical scale instead: 1 + 0.5 = 1.5, with the horizontal scale untouched.
    Ops::scaleBump(hub(), false, 0.5);
    EXPECT_EQ(at(1).customScaleY, 1.5);
    EXPECT_EQ(at(1).customScaleX, 1.0);
    // Reset puts the scale back to 1 and the gravity back to fit.
    Ops::scaleReset(hub());
    EXPECT_EQ(at(1).customScaleY, 1.0);
    EXPECT_EQ(at(1).videoGravity, QStringLiteral("fit"));
}

struct TextCase {
    const char* what;
    std::optional<QString> argument;
    std::optional<QString> expect;  // none: nothing changes, no step
};

TEST_F(CueBatchOps, GravityAcceptsOnlyTheFourModes)
{
    // The name is matched regardless of case, but with no trimming, so " fit" is refused. No
    // argument means fit.
    const TextCase cases[] = {
        {"capitals", QStringLiteral("FILL"), QStringLiteral("fill")},
        {"no argument", std::nullopt, QStringLiteral("fit")},
        {"a blank around it", QStringLiteral(" fit"), std::nullopt},
        {"another word", QStringLiteral("abc"), std::nullopt},
        {"a number as text", QStringLiteral("2"), std::nullopt},
    };
    for (const TextCase& k : cases) {
        SCOPED_TRACE(k.what);
        auto list = waits(2);
        list[0].videoGravity = list[1].videoGravity = QStringLiteral("stretch");
        twoSelected(list);
        Ops::gravity(hub(), k.argument);
        // The turn is ended before the undo stack is read, so a refused argument can be shown to
        // leave no step at all.
        endTurn();
        EXPECT_EQ(at(0).videoGravity, k.expect.value_or(QStringLiteral("stretch")));
        EXPECT_EQ(undo().canUndo(), k.expect.has_value());
    }
}

TEST_F(CueBatchOps, ColorTakesACaseInsensitiveName)
{
    // Colour names match regardless of case. No argument means none, and a number is not read as a
    // colour.
    const TextCase cases[] = {
        {"RED", QStringLiteral("RED"), QStringLiteral("red")},
        {"no argument", std::nullopt, QStringLiteral("none")},
        {"no colour", QStringLiteral("abc"), std::nullopt},
        {"a number", QStringLiteral("1"), std::nullopt},
    };
    for (const TextCase& k : cases) {
        SCOPED_TRACE(k.what);
        auto list = waits(2);
        list[0].cueColor = list[1].cueColor = CueColor::blue;
        twoSelected(list);
        Ops::color(hub(), k.argument);
        endTurn();
        EXPECT_EQ(model::toString(at(1).cueColor), k.expect.value_or(QStringLiteral("blue")));
        EXPECT_EQ(undo().canUndo(), k.expect.has_value());
    }
}

struct FlagCase {
    const char* what;
    bool selectedStart;
    bool otherStart;
    std::optional<qint64> argument;
    bool expect;
};

TEST_F(CueBatchOps, LoopAndMuteTakeTheIntegerOrFlipTheSelectedCue)
{
    // 1 turns the flag on and any other integer turns it off. With no integer, every selected cue
    // gets the opposite of the previewed cue's flag: c1 is off here, so c2 goes on as well even
    // though it was already set.
    const FlagCase cases[] = {
        {"1 sets", false, false, 1, true},
        {"0 clears", true, true, 0, false},
        {"2 clears", true, true, 2, false},
        {"1.9 reads as 1", false, false, 1, true},
        {"no integer: opposite of the selected cue, alike for all", false, true, std::nullopt, true},
        {"no integer from a set selected cue", true, false, std::nullopt, false},
    };
    for (const FlagCase& k : cases) {
        SCOPED_TRACE(k.what);
        auto list = waits(2);
        list[0].isLooping = list[0].isMuted = k.selectedStart;
        list[1].isLooping = list[1].isMuted = k.otherStart;
        twoSelected(list);
        // Loop and mute get the same argument in the same iteration and are checked side by side.
        Ops::loop(hub(), k.argument);
        Ops::mute(hub(), k.argument);
        EXPECT_EQ(at(0).isLooping, k.expect);
        EXPECT_EQ(at(1).isLooping, k.expect);
        EXPECT_EQ(at(0).isMuted, k.expect);
        EXPECT_EQ(at(1).isMuted, k.expect);
    }
}

TEST_F(CueBatchOps, LoopWithoutArgumentOrSelectedCueTurnsLoopingOn)
{
    // No cue is previewed and only c2 is selected. With no cue to flip from, loop turns on.
    load(waits(2), std::nullopt, {1});
    Ops::loop(hub(), std::nullopt);
    EXPECT_TRUE(at(1).isLooping);
}

struct ModeCase {
    const char* what;
    std::optional<qint64> argument;
    bool linked, up, first, looping, jump;
};

TEST_F(CueBatchOps, ContinueModeSetsOneSettingAndClearsLoopingAndJumpForAMode)
{
    // Mode 1 links to the next cue, 2 to the previous, and 3 to the first; each of these clears
    // looping and the jump target. 0, or no argument, clears the link flags but keeps looping and
    // the jump. Any other integer clears all of them. Hold-last-frame is untouched in every case.
    const ModeCase cases[] = {
        {"2: previous", 2, false, true, false, false, false},
        {"0 keeps looping and jump", 0, false, false, false, true, true},
        {"7 clears everything", 7, false, false, false, false, false},
        {"1.9 reads as 1", 1, true, false, false, false, false},
        {"3: first", 3, false, false, true, false, false},
        {"none acts as 0", std::nullopt, false, false, false, true, true},
    };
    for (const ModeCase& k : cases) {
        SCOPED_TRACE(k.what);
        auto list = waits(3);
        for (auto& c : list) {
            c.isLinked = true;
            c.isLooping = true;
            c.holdLastFrame = true;
            c.jumpTargetID = list[2].id;
        }
        twoSelected(list);
        Ops::continueMode(hub(), k.argument);
        // Only the two selected cues are checked; c3 is no one's target of the command.
        for (size_t i : {0u, 1u}) {
            EXPECT_EQ(at(i).isLinked, k.linked);
            EXPECT_EQ(at(i).isLinkedUp, k.up);
            EXPECT_EQ(at(i).isLinkedToFirst, k.first);
            EXPECT_EQ(at(i).isLooping, k.looping);
            EXPECT_EQ(at(i).jumpTargetID.has_value(), k.jump);
            EXPECT_TRUE(at(i).holdLastFrame);
        }
    }
}

TEST_F(CueBatchOps, ExternalControlUsesTheBatchForOneSelectedIdAndTheSelectedCueOtherwise)
{
    // c1 is both previewed and the one selected id, so the change goes through the batch and gets
    // its name. The reset before it changes nothing and leaves no step, so the rate step is the
    // top one.
    load(waits(2), 0, {0});
    Ops::rateReset(hub());  // nothing changes: no step
    Ops::rate(hub(), 2.0);
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Edit Cue Properties"));
    undo().removeAllActions();
    // With no selection, the previewed c2 is edited directly under the property's own step name.
    load(waits(2), 1, {});
    Ops::rate(hub(), 2.0);
    EXPECT_EQ(at(1).playbackSpeed, 2.0);
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Edit Playback Speed"));
    undo().removeAllActions();
    // With nothing previewed and nothing selected, the command registers no step.
    load(waits(2));
    Ops::rate(hub(), 2.0);
    endTurn();
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(CueBatchOps, InspectorSwatchAndSpeedPresetToggleAgainstTheInspectedCue)
{
    auto list = waits(3);
    list[0].cueColor = CueColor::red;
    list[1].cueColor = CueColor::blue;
    twoSelected(list);
    // The inspected c1 already has red, so choosing red again clears the colour on both selected
    // cues. Green is then applied to both.
    Ops::colorSwatch(hub(), CueColor::red);
    EXPECT_EQ(at(0).cueColor, CueColor::none);
    EXPECT_EQ(at(1).cueColor, CueColor::none);
    Ops::colorSwatch(hub(), CueColor::green);
    EXPECT_EQ(at(1).cueColor, CueColor::green);

    // Picking the current speed again toggles back to 1.0. The unselected c3 stays at 1.0
    // throughout.
    Ops::speedPreset(hub(), 1.5);
    EXPECT_EQ(at(1).playbackSpeed, 1.5);
    Ops::speedPreset(hub(), 1.5);
    EXPECT_EQ(at(1).playbackSpeed, 1.0);
    EXPECT_EQ(at(2).playbackSpeed, 1.0);
}

TEST_F(CueBatchOps, InspectorWithOneCueEditsTheSelectedCueUnderTheChangesName)
{
    load(waits(2), 0, {0});
    // The button's capitalised label is stored in lower case under the inspector's step name.
    Ops::gravityButton(hub(), QStringLiteral("Fill"));
    EXPECT_EQ(at(0).videoGravity, QStringLiteral("fill"));
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Edit Video Adjustments"));
}

TEST_F(CueBatchOps, GravityButtonsResetTheScalesExceptForCustom)
{
    auto list = waits(2);
    for (auto& c : list)
        c.customScaleX = c.customScaleY = 2.0;
    twoSelected(list);
    // Custom keeps the 2.0 scales. Any other mode, such as Stretch, resets them to 1.
    Ops::gravityButton(hub(), QStringLiteral("Custom"));
    EXPECT_EQ(at(1).customScaleX, 2.0);
    Ops::gravityButton(hub(), QStringLiteral("Stretch"));
    EXPECT_EQ(at(1).videoGravity, QStringLiteral("stretch"));
    EXPECT_EQ(at(1).customScaleY, 1.0);
    hub().editItems([](std::vector<model::PlaylistItem>& l) { l[0].customScaleX = l[1].customScaleX = 3.0; });
    // Resetting the custom scales sets them to 1 and leaves the gravity as it was.
    Ops::resetCustomScales(hub());
    EXPECT_EQ(at(1).customScaleX, 1.0);
    EXPECT_EQ(at(1).videoGravity, QStringLiteral("stretch"));
}

TEST_F(CueBatchOps, TheMatrixPanelReplacesEveryCuesMatrixByTheInspectedOnesEdit)
{
    auto list = waits(2);
    model::AudioChannelMatrix other;
    // Gives c2 a matrix of its own, which the edit is expected to discard.
    other.setGain(1, 5, 0.5);
    list[1].audioChannelMatrix = other;
    twoSelected(list);
    // The toggle is applied to the inspected c1's matrix. The result replaces every selected cue's
    // matrix, so c2 loses its own gain.
    Ops::toggleMatrixCrosspoint(hub(), 1, 1);  // c1 has none: the default, 1->1 switched off
    model::AudioChannelMatrix expect;
    expect.toggleCrosspoint(1, 1);
    EXPECT_EQ(at(0).audioChannelMatrix, expect);
    EXPECT_EQ(at(1).audioChannelMatrix, expect);
    // The preset is applied on top of that shared result and written to every selected cue again.
    Ops::applyMatrixPreset(hub(), model::AudioMatrixPreset::mono);
    expect.applyPreset(model::AudioMatrixPreset::mono);
    EXPECT_EQ(at(1).audioChannelMatrix, expect);
}

TEST_F(CueBatchOps, RowButtonsBatchOnlyFromASelectedRow)
{
    auto list = waits(4);
    list[0].isMuted = true;
    load(list, 0, {0, 1, 2});
    // The clicked c2 is unmuted, so every selected cue is muted, including c1, which already was.
    // The step name counts all three.
    Ops::rowMute(hub(), at(1));  // c2 is unmuted: all three become muted
    EXPECT_TRUE(at(0).isMuted && at(1).isMuted && at(2).isMuted);
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Batch Edit (3 Cues)"));
    // c4 is outside the selection, so only it changes, and the selection is left as it was.
    Ops::rowMute(hub(), at(3));  // not selected: only that row
    EXPECT_TRUE(at(3).isMuted);
    EXPECT_TRUE(at(0).isMuted);
    EXPECT_EQ(selectedNames(), (QStringList{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")}));
}

TEST_F(CueBatchOps, RowLoopOnClearsTheEndOfCueSettings)
{
    auto list = waits(2);
    list[0].isLinked = list[1].holdLastFrame = true;
    list[1].jumpTargetID = list[0].id;
    twoSelected(list);
    // The clicked c1 is not looping, so looping turns on for both selected cues, and c2's
    // hold-last-frame and jump target are cleared. A second click on the now-looping c1 turns
    // looping off.
    Ops::rowLoop(hub(), at(0));
    EXPECT_TRUE(at(1).isLooping);
    EXPECT_FALSE(at(1).holdLastFrame);
    EXPECT_FALSE(at(1).jumpTargetID);
    Ops::rowLoop(hub(), at(0));
    EXPECT_FALSE(at(0).isLooping);
}

struct FollowCase {
    const char* what;
    bool linked, up, first, hold, looping, jump;
    bool expectLinked, expectUp, expectFirst, expectHold, expectLooping, expectJump;
};

TEST_F(CueBatchOps, RowAutoFollowCyclesTheModes)
{
    // The modes cycle none → next → previous → first → hold → none. A looping cue counts as none
    // and loses looping on its way to next. A cue with only a jump target also counts as none and
    // keeps its jump target.
    const FollowCase cases[] = {
        {"none to next", false, false, false, false, false, false, true, false, false, false, false, false},
        {"looping to next", false, false, false, false, true, false, true, false, false, false, false, false},
        {"next to previous", true, false, false, false, false, false, false, true, false, false, false, false},
        {"previous to first", false, true, false, false, false, false, false, false, true, false, false, false},
        {"first to hold", false, false, true, false, false, false, false, false, false, true, false, false},
        {"hold to none", false, false, false, true, false, false, false, false, false, false, false, false},
        {"jump target to none, jump kept", false, false, false, false, false, true, false, false, false, false,
         false, true},
    };
    for (const FollowCase& k : cases) {
        SCOPED_TRACE(k.what);
        auto list = waits(3);
        auto& c = list[0];
        c.isLinked = k.linked;
        c.isLinkedUp = k.up;
        c.isLinkedToFirst = k.first;
        c.holdLastFrame = k.hold;
        c.isLooping = k.looping;
        if (k.jump)
            c.jumpTargetID = list[2].id;
        // Nothing is selected, so only the clicked row changes.
        load(list);
        Ops::rowAutoFollow(hub(), at(0));
        EXPECT_EQ(at(0).isLinked, k.expectLinked);
        EXPECT_EQ(at(0).isLinkedUp, k.expectUp);
        EXPECT_EQ(at(0).isLinkedToFirst, k.expectFirst);
        EXPECT_EQ(at(0).holdLastFrame, k.expectHold);
        EXPECT_EQ(at(0).isLooping, k.expectLooping);
        EXPECT_EQ(at(0).jumpTargetID.has_value(), k.expectJump);
    }
}

TEST_F(CueBatchOps, RowAutoFollowGivesEverySelectedCueTheClickedCuesNextMode)
{
    auto list = waits(3);
    list[0].isLinked = true;
    list[1].isLooping = true;
    list[2].jumpTargetID = list[0].id;
    load(list, 0, {0, 1, 2});
    // The clicked c1 links to next, so every selected cue moves to previous. Looping and jump
    // targets are cleared on all of them, even on cues that were in other modes.
    Ops::rowAutoFollow(hub(), at(0));
    for (size_t i : {0u, 1u, 2u}) {
        EXPECT_TRUE(at(i).isLinkedUp);
        EXPECT_FALSE(at(i).isLinked);
        EXPECT_FALSE(at(i).isLooping);
        EXPECT_FALSE(at(i).jumpTargetID);
    }
}

TEST_F(CueBatchOps, RowJumpTargetClearsLoopingAndAutoFollow)
{
    auto list = waits(3);
    list[0].isLooping = list[1].isLinked = true;
    twoSelected(list);
    // Setting a jump target writes it to both selected cues and clears c1's looping and c2's
    // auto-follow. Setting nullopt clears the target again.
    Ops::rowJumpTarget(hub(), at(0), at(2).id);
    EXPECT_EQ(at(0).jumpTargetID, at(2).id);
    EXPECT_EQ(at(1).jumpTargetID, at(2).id);
    EXPECT_FALSE(at(0).isLooping);
    EXPECT_FALSE(at(1).isLinked);
    Ops::rowJumpTarget(hub(), at(0), std::nullopt);
    EXPECT_FALSE(at(1).jumpTargetID);
    // A row's colour also reaches every selected cue.
    Ops::rowColor(hub(), at(0), CueColor::pink);
    EXPECT_EQ(at(1).cueColor, CueColor::pink);
}

}  // namespace
}  // namespace tv::playout::test
