// GO: which cue fires, after which delay, and which pending GO a later GO
// replaces. Wait cues keep these tests free of media players.

#include "PlayoutFixture.h"

#include "playout/PlaybackEngine.h"

#include <cmath>
#include <limits>

namespace tv::playout::test {
namespace {

using model::MediaType;

// Fixture for GO tests. SetUp stores the hub's address in hub_, so hub_ is null until SetUp has
// run and onAir must not be called before then.
class Take : public PlayoutFixture {
protected:
    // Gives the id of the hub's active program item, or nullopt when nothing is on air. Tests can
    // then compare it to a cue's id or test it for emptiness directly.
    [[nodiscard]] std::optional<QUuid> onAir() const
    {
        const auto item = hub_->activeProgramItem();
        return item ? std::optional<QUuid>(item->id) : std::nullopt;
    }
    PlaylistManager* hub_ = nullptr;
    void SetUp() override { hub_ = &hub(); }
};

TEST_F(Take, DelayIsClampedToFiveSecondsAndNothingOrLessMeansNone)
{
    struct Case {
        double delay;
        double firesAfter;
    };
    // Traced cases: 7.5 fires after the 5 s cap, 2.0 after 2 s, infinity after 5 s. A delay of -1,
    // 0 or NaN fires at the GO itself.
    const Case cases[] = {{7.5, 5.0}, {2.0, 2.0}, {-1.0, 0.0}, {0.0, 0.0},
                          {std::numeric_limits<double>::quiet_NaN(), 0.0},
                          {std::numeric_limits<double>::infinity(), 5.0}};
    for (const Case& c : cases) {
        auto x = cue("x", MediaType::wait, 30.0);
        x.delayDuration = c.delay;
        show({x});
        // Stopping first clears whatever the previous case put on air, so the final check can only
        // be met by this case's cue.
        engine().stopAll();
        engine().take();
        if (c.firesAfter > 0.0) {
            EXPECT_NE(onAir(), x.id) << c.delay << " fired at once";
            // Stops 1 ms short of the expected delay, 4.999 s for the 7.5 case, where the cue must
            // still be off air; the next millisecond must fire it.
            advance(c.firesAfter - 0.001);
            EXPECT_NE(onAir(), x.id) << c.delay << " fired early";
            advance(0.001);
        }
        EXPECT_EQ(onAir(), x.id) << c.delay;
        // Once the cue has fired, no GO is left waiting.
        EXPECT_FALSE(engine().hasPendingTake()) << c.delay;
    }
}

TEST_F(Take, ALaterDelayedGoReplacesThePendingOne)
{
    auto x = cue("x", MediaType::wait, 30.0);
    x.delayDuration = 3.0;
    auto y = cue("y", MediaType::wait, 30.0);
    y.delayDuration = 2.0;
    show({x, y});
    engine().take();
    advance(1.0);
    // x's 3 s GO is pending at 1 s when y is GO'd with its 2 s delay. y then fires at 3 s in all,
    // the very moment x would have fired.
    selection.selectItem(y);
    engine().take();
    advance(1.999);
    EXPECT_FALSE(onAir());
    advance(0.001);
    EXPECT_EQ(onAir(), y.id);
    advance(5.0);
    EXPECT_EQ(onAir(), y.id) << "the replaced GO fired after all";
}

TEST_F(Take, AnImmediateGoLeavesThePendingDelayedGoToFireLater)
{
    auto x = cue("x", MediaType::wait, 30.0);
    x.delayDuration = 3.0;
    auto y = cue("y", MediaType::wait, 30.0);
    show({x, y});
    engine().take();
    selection.selectItem(y);
    // An undelayed GO puts y on air at once and does not cancel x's pending 3 s GO, which later
    // takes over.
    engine().take();
    EXPECT_EQ(onAir(), y.id);
    advance(3.0);
    EXPECT_EQ(onAir(), x.id);
}

TEST_F(Take, TheDelayedGoFiresTheCueAsItWasAtGo)
{
    auto x = cue("x", MediaType::wait, 30.0);
    x.delayDuration = 1.0;
    show({x});
    engine().take();
    auto edited = x;
    edited.name = QStringLiteral("renamed");
    // The cue is renamed in the hub after GO. The delayed fire must use the cue as it was taken at
    // GO, so the name on air stays "x".
    hub().setItems({edited});
    advance(1.0);
    ASSERT_TRUE(hub().activeProgramItem());
    EXPECT_EQ(hub().activeProgramItem()->name, QStringLiteral("x"));
}

TEST_F(Take, AGroupFiresTheFirstCueAfterItWithThatCuesOwnDelay)
{
    auto g1 = cue("g1", MediaType::group);
    g1.delayDuration = 4.0;
    const auto g2 = cue("g2", MediaType::group);
    auto w = cue("w", MediaType::wait, 30.0);
    w.delayDuration = 1.0;
    show({g1, g2, w});
    // GO on g1 skips g2, itself a group, and targets w. The wait that follows is w's 1 s, not g1's
    // 4 s.
    engine().take();
    ASSERT_TRUE(hub().selectedItem());
    EXPECT_EQ(hub().selectedItem()->id, w.id) << "the target is selected before its delay";
    advance(1.0);
    EXPECT_EQ(onAir(), w.id);
}

TEST_F(Take, AGroupAtTheEndOfTheListFiresNothing)
{
    const auto w = cue("w", MediaType::wait, 30.0);
    const auto g = cue("g", MediaType::group);
    // Selects the group, which is last in the list, so no cue follows it. Six seconds, more than
    // the 5 s cap, pass with nothing fired.
    show({w, g}, 1);
    engine().take();
    advance(6.0);
    EXPECT_FALSE(onAir());
    EXPECT_EQ(hub().selectedItem()->id, g.id);
}

TEST_F(Take, CompositorModeFiresTheEditedCueWhateverIsSelected)
{
    const auto a = cue("a", MediaType::wait, 30.0);
    const auto b = cue("b", MediaType::composition);
    show({a, b}, 0);
    hub().setIsCompositorMode(true);
    // In compositor mode the cue being edited, b, fires even though a is selected.
    compositorEditing.editing = b.id;
    engine().take();
    EXPECT_EQ(onAir(), b.id);

    // A fresh random id matches no cue in the list, so this GO must fire nothing.
    compositorEditing.editing = QUuid::createUuid();
    engine().stopAll();
    engine().take();
    EXPECT_FALSE(onAir()) << "an edited cue no longer in the list fired";
}

}  // namespace
}  // namespace tv::playout::test
