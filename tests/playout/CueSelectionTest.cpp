// Row clicks with and without command and shift, the anchors, stepping and
// the highlight test, on the hub's own cue-list controller.

#include "CueListFixture.h"

#include "playout/PlayoutStateMachine.h"

#include <thread>

namespace tv::playout::test {
namespace {

// The fields are command then shift, as fromKeyboard's checks show; kBoth sets both.
constexpr SelectionModifiers kPlain{};
constexpr SelectionModifiers kCommand{true, false};
constexpr SelectionModifiers kShift{false, true};
constexpr SelectionModifiers kBoth{true, true};

class CueClicks : public CueListFixture {};

// One row holds the preview and set before the click, the clicked position, the modifiers, and the
// expected preview and members.
struct ClickCase {
    const char* what;
    std::optional<size_t> previewed;
    std::vector<size_t> multi;
    size_t clicked;
    SelectionModifiers modifiers;
    std::optional<QString> expectPreviewed;
    QStringList expectMulti;  // in list order
};

// A plain click replaces everything. Command toggles membership; removing the previewed member
// moves the preview to a remaining member, or clears it when none is left. Shift extends from an
// anchor, which is the previewed cue or, failing that, the first set member in list order. Members
// outside the range are kept. Command together with shift acts as command.
TEST_F(CueClicks, RowClicks)
{
    const auto c = [](int i) { return QStringLiteral("c%1").arg(i); };
    const ClickCase cases[] = {
        {"plain click replaces a multiple selection", 1, {1, 2, 3}, 4, kPlain, c(5), {c(5)}},
        {"command adds a cue and keeps the preview", 0, {0}, 3, kCommand, c(1), {c(1), c(4)}},
        {"command with nothing previewed also previews", std::nullopt, {}, 3, kCommand, c(4), {c(4)}},
        {"command on the previewed member moves the preview", 0, {0, 2}, 0, kCommand, c(3), {c(3)}},
        {"command on the last previewed member clears the preview", 0, {0}, 0, kCommand, std::nullopt, {}},
        {"command on a previewed cue outside the set adds it", 0, {2}, 0, kCommand, c(1), {c(1), c(3)}},
        {"command on a non-previewed member only removes it", 0, {0, 2}, 2, kCommand, c(1), {c(1)}},
        {"shift from the previewed cue downwards", 2, {2}, 5, kShift, c(3), {c(3), c(4), c(5), c(6)}},
        {"shift upwards keeps earlier members", 5, {0}, 2, kShift, c(6), {c(1), c(3), c(4), c(5), c(6)}},
        {"shift without any anchor is a plain click", std::nullopt, {}, 3, kShift, c(4), {c(4)}},
        {"shift anchors on the first member in list order", std::nullopt, {4, 1}, 3, kShift, c(4),
         {c(2), c(3), c(4), c(5)}},
        {"command and shift act as command", 0, {0}, 3, kBoth, c(1), {c(1), c(4)}},
    };
    for (const ClickCase& k : cases) {
        SCOPED_TRACE(k.what);
        // Each row reloads six wait cues, so rows never see each other's selection.
        load(waits(6), k.previewed, k.multi);
        controller().userSelectItem(at(k.clicked), k.modifiers);
        EXPECT_EQ(selectedName(), k.expectPreviewed);
        EXPECT_EQ(selectedNames(), k.expectMulti);
    }
}

TEST_F(CueClicks, CommandClickOutOfTheSetClearsThePreviewWhenTheRemainingMemberIsGone)
{
    // The set holds c1 plus an id that matches no cue. Command-clicking c1 removes it, and because
    // the remaining member is not in the list the preview is cleared. The unknown id stays in the
    // set.
    load(waits(3), 0, {0});
    QSet<QUuid> ids = hub().selectedItemIds();
    ids.insert(QUuid::createUuid());  // a cue no longer in the list
    hub().setSelectedItemIds(ids);
    controller().userSelectItem(at(0), kCommand);
    EXPECT_EQ(selectedName(), std::nullopt);
    EXPECT_EQ(hub().selectedItemIds().size(), 1);
}

TEST_F(CueClicks, APlainClickOnThePreviewedCueLoadsItAgain)
{
    // A plain click on the already previewed cue still emits selectedItemChanged once.
    load(waits(3), 1, {1});
    int loads = 0;
    QObject::connect(&hub(), &PlaylistManager::selectedItemChanged, [&] { ++loads; });
    controller().userSelectItem(at(1), kPlain);
    EXPECT_EQ(loads, 1);
}

TEST_F(CueClicks, AShiftClickWhoseCueIsNotInTheListChangesNothing)
{
    // A shift click on a cue outside the list has no range to build, so both preview and set stay
    // on c2.
    load(waits(4), 1, {1});
    controller().userSelectItem(cue("stranger", model::MediaType::wait), kShift);
    EXPECT_EQ(selectedName(), QStringLiteral("c2"));
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("c2")});
}

struct StepCase {
    const char* what;
    std::optional<size_t> previewed;
    std::vector<size_t> multi;
    int step;
    std::optional<QString> expectPreviewed;
    QStringList expectMulti;
};

// From a previewed cue, next and previous move one step and stop at both ends. Without a preview,
// next goes past the last set member and previous before the first, both clamped to the list. With
// nothing selected at all, next takes the first cue and previous the last. The result always
// replaces the set.
TEST_F(CueClicks, SteppingStopsAtBothEndsAndStartsFromAMultipleSelection)
{
    const auto c = [](int i) { return QStringLiteral("c%1").arg(i); };
    const StepCase cases[] = {
        {"next from the middle", 2, {2}, +1, c(4), {c(4)}},
        {"previous from the middle", 2, {2}, -1, c(2), {c(2)}},
        {"next at the last cue stays", 5, {5}, +1, c(6), {c(6)}},
        {"previous at the first cue stays", 0, {0}, -1, c(1), {c(1)}},
        {"next with nothing selected takes the first", std::nullopt, {}, +1, c(1), {c(1)}},
        {"previous with nothing selected takes the last", std::nullopt, {}, -1, c(6), {c(6)}},
        {"next from a selection ending at the last cue lands on it", std::nullopt, {3, 5}, +1, c(6), {c(6)}},
        {"next goes past the last member in list order", std::nullopt, {1, 3}, +1, c(5), {c(5)}},
        {"previous goes before the first member", std::nullopt, {1, 3}, -1, c(1), {c(1)}},
        {"previous from a selection starting at the first cue lands on it", std::nullopt, {0, 2}, -1, c(1),
         {c(1)}},
        {"a stepped-on selection replaces the multiple selection", 2, {0, 2, 4}, +1, c(4), {c(4)}},
    };
    for (const StepCase& k : cases) {
        SCOPED_TRACE(k.what);
        load(waits(6), k.previewed, k.multi);
        if (k.step > 0)
            hub().selectNextItem();
        else
            hub().selectPreviousItem();
        EXPECT_EQ(selectedName(), k.expectPreviewed);
        EXPECT_EQ(selectedNames(), k.expectMulti);
    }
}

TEST_F(CueClicks, SteppingFromAPreviewedCueNoLongerInTheListUsesTheSelection)
{
    // The previewed cue "gone" is not in the list, so stepping starts from the set member c3 and
    // lands on c4.
    load(waits(5), std::nullopt, {2});
    machine().loadCue(cue("gone", model::MediaType::wait));
    hub().selectNextItem();
    EXPECT_EQ(selectedName(), QStringLiteral("c4"));
}

TEST_F(CueClicks, SteppingOnAnEmptyListDoesNothing)
{
    // An empty list gives stepping no cue to land on in either direction.
    hub().selectNextItem();
    hub().selectPreviousItem();
    EXPECT_EQ(selectedName(), std::nullopt);
    EXPECT_TRUE(hub().selectedItemIds().isEmpty());
}

TEST_F(CueClicks, ThePreviewedCueIsHighlightedOutsideTheSet)
{
    // isItemSelected is true for set members and also for the previewed cue when it is outside the
    // set.
    load(waits(3), 0, {2});
    EXPECT_TRUE(controller().isItemSelected(at(0).id));
    EXPECT_FALSE(controller().isItemSelected(at(1).id));
    EXPECT_TRUE(controller().isItemSelected(at(2).id));
}

TEST_F(CueClicks, TheEngineSelectsThroughTheController)
{
    // GO advances the preview through the hub's cue selection, which is now
    // the controller: the selection becomes exactly the next cue.
    load(waits(3), 0, {0, 2});
    // Taking c1 makes the preview advance to c2 and replaces the set {c1, c3} with c2 alone.
    machine().advanceAfterTake(at(0));
    EXPECT_EQ(selectedName(), QStringLiteral("c2"));
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("c2")});
}

TEST_F(CueClicks, DoubleClickSelectsAndStartsThePreview)
{
    auto v = cue("v", model::MediaType::video);
    // The video cue needs a real media file so that selectItemAndPlay can start preview playback.
    v.url = playerFixture("video_only_10fps.mp4");
    load({cue("w", model::MediaType::wait, 5.0), v}, 0, {0});
    controller().selectItemAndPlay(at(1));
    EXPECT_EQ(selectedName(), QStringLiteral("v"));
    EXPECT_TRUE(engine().isPreviewPlaying());
}

TEST_F(CueClicks, AModifierSetMapsControlToCommand)
{
    // Control maps to command, while Meta maps to neither field.
    EXPECT_TRUE(SelectionModifiers::fromKeyboard(Qt::ControlModifier).command);
    EXPECT_FALSE(SelectionModifiers::fromKeyboard(Qt::ControlModifier).shift);
    EXPECT_TRUE(SelectionModifiers::fromKeyboard(Qt::ShiftModifier).shift);
    EXPECT_FALSE(SelectionModifiers::fromKeyboard(Qt::MetaModifier).command);
}

using CueClicksDeathTest = CueListFixture;

TEST_F(CueClicksDeathTest, AControllerOperationFromAnotherThreadStopsTheProcess)
{
    // The threadsafe style runs the death statement in a freshly started child process, which
    // suits a test that spawns its own thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    load(waits(2));
    // A controller call from a thread other than the main thread must end the process with this
    // message.
    EXPECT_DEATH(
        {
            std::thread other([this] { controller().selectNextItem(); });
            other.join();
        },
        "selectNextItem must be called on MainActor");
}

}  // namespace
}  // namespace tv::playout::test
