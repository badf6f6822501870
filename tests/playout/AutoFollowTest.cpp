// Auto-follow and the end of cues without a player: wait cues end by the
// engine's 50 ms timer, which the manual scheduler runs at once.

#include "PlayoutFixture.h"

#include "model/PlaybackTimeTracker.h"
#include "playout/PlaybackEngine.h"

namespace tv::playout::test {
namespace {

using model::MediaType;
using model::PlaylistItem;

// Helpers for the auto-follow tests, built on the fixture's hub, engine and manual clock.
class AutoFollow : public PlayoutFixture {
protected:
    // Gives nullopt when nothing is on air, so tests can compare against a name or against
    // absence.
    [[nodiscard]] std::optional<QString> onAirName()
    {
        const auto item = hub().activeProgramItem();
        return item ? std::optional<QString>(item->name) : std::nullopt;
    }
    // Fires the cue at `position` and runs the show for `seconds`.
    void goAndRun(const std::vector<PlaylistItem>& items, size_t position, double seconds)
    {
        show(items, position);
        engine().take();
        advance(seconds);
    }
};

// The 0.2 s default lets a followed cue end within a 0.25 s advance, with room for one 50 ms
// engine tick.
PlaylistItem wait(const char* name, double seconds = 0.2)
{
    return cue(name, MediaType::wait, seconds);
}

TEST_F(AutoFollow, EachModeFiresItsTargetOrStopsTheBuffer)
{
    // fired is the index selected and taken; onAirAfter is the name expected on air 0.25 s later.
    struct Case {
        const char* name;
        std::function<std::vector<PlaylistItem>()> list;
        size_t fired;
        std::optional<const char*> onAirAfter;  // none: the buffer was stopped
        bool autoPlay = false;
    };
    const auto linked = [](const char* n) {
        auto c = wait(n);
        c.isLinked = true;
        return c;
    };
    // Targets last 30 s so they are still on air at the check. In the group case, b sits at index
    // 2 inside G1, so following to the first goes to a; G2 starts another group. A random jump id
    // matches no cue, so the buffer stops rather than taking B. A jump to C overrides the link to
    // B. With auto-play, b wraps to a, but a group header after b stops the buffer.
    const Case cases[] = {
        {"linked to the next", [&] { return std::vector{linked("A"), wait("B", 30.0), wait("C")}; }, 0, "B"},
        {"last cue linked", [&] { return std::vector{wait("A"), linked("B")}; }, 1, std::nullopt},
        {"first cue linked up",
         [] {
             auto a = wait("A");
             a.isLinkedUp = true;
             return std::vector{a, wait("B")};
         },
         0, std::nullopt},
        {"linked to the first of its group",
         [] {
             auto b = wait("b");
             b.isLinkedToFirst = true;
             return std::vector{cue("G1", MediaType::group), wait("a", 30.0), b, cue("G2", MediaType::group),
                                wait("c")};
         },
         2, "a"},
        {"jump to a deleted cue",
         [] {
             auto a = wait("A");
             a.jumpTargetID = QUuid::createUuid();
             return std::vector{a, wait("B")};
         },
         0, std::nullopt},
        {"jump wins over linked",
         [] {
             auto c = wait("C", 30.0);
             auto a = wait("A");
             a.jumpTargetID = c.id;
             a.isLinked = true;
             return std::vector{a, wait("B", 30.0), c};
         },
         0, "C"},
        {"auto-play, last entry goes to the first", [] { return std::vector{wait("a", 30.0), wait("b")}; }, 1, "a",
         true},
        {"auto-play, nothing playable after",
         [] { return std::vector{wait("a"), wait("b"), cue("G", MediaType::group)}; }, 1, std::nullopt, true},
    };
    // A fresh manager per case keeps no state between cases; the hub pointer is cleared at the end
    // because the manager dies with the iteration.
    for (const Case& c : cases) {
        PlaylistManager manager(services());
        selection.hub = &manager;
        const auto items = c.list();
        manager.setItems(items);
        manager.setIsAutoPlay(c.autoPlay);
        selection.selectItem(items[c.fired]);
        manager.playbackEngine().take();
        advance(0.25);
        const auto onAir = manager.activeProgramItem();
        if (c.onAirAfter) {
            ASSERT_TRUE(onAir) << c.name;
            EXPECT_EQ(onAir->name, QString::fromLatin1(*c.onAirAfter)) << c.name;
        } else {
            EXPECT_FALSE(onAir) << c.name;
            // A stopped buffer must also reset the program time and duration to zero.
            EXPECT_EQ(manager.timeTracker().programTime(), 0.0) << c.name;
            EXPECT_EQ(manager.playbackEngine().programDuration(), 0.0) << c.name;
        }
        selection.hub = nullptr;
    }
}

TEST_F(AutoFollow, AfterTheFollowThePreviewMovesOnToTheCueAfterTheTarget)
{
    auto a = wait("A");
    a.isLinked = true;
    const auto b = wait("B", 30.0);
    const auto c = wait("C");
    goAndRun({a, b, c}, 0, 0.25);
    EXPECT_EQ(onAirName(), QStringLiteral("B"));
    // The preview selection moves past the target B to C.
    EXPECT_EQ(hub().selectedItem()->id, c.id);
}

TEST_F(AutoFollow, ATargetWithADelayGoesOnAirThatMuchLater)
{
    auto a = wait("A");
    a.isLinked = true;
    auto b = wait("B", 30.0);
    b.delayDuration = 2.0;
    // A ends at 0.2 s but stays on air through B's 2 s delay: it is still there at 2.19 s, and B
    // appears at 2.2 s.
    goAndRun({a, b}, 0, 0.2);
    EXPECT_EQ(onAirName(), QStringLiteral("A"));
    advance(1.99);
    EXPECT_EQ(onAirName(), QStringLiteral("A"));
    advance(0.01);
    EXPECT_EQ(onAirName(), QStringLiteral("B"));
}

TEST_F(AutoFollow, AFollowingCueFiresEarlyByTheTransitionButNotBeforeItsInPoint)
{
    settings.type = QStringLiteral("dissolve");
    settings.duration = 2.0;
    struct Case {
        double inPoint;
        double end;
        bool follows;
        double expected;
    };
    // With a 2 s dissolve, an end of 30 fires at 28. For in 10 and end 11, 11 − 2 = 9 falls before
    // the in point, so firing is held to 10. A cue that does not follow fires at its end.
    const Case cases[] = {{0.0, 30.0, true, 28.0}, {10.0, 11.0, true, 10.0}, {0.0, 30.0, false, 30.0}};
    for (const Case& c : cases) {
        auto x = wait("x");
        x.inPoint = c.inPoint;
        x.isLinked = c.follows;
        EXPECT_EQ(engine().endFirePoint(x, c.end), c.expected);
    }
    // A cut has no overlap, so even a linked cue fires at its end.
    settings.type = QStringLiteral("cut");
    auto x = wait("x");
    x.isLinked = true;
    EXPECT_EQ(engine().endFirePoint(x, 30.0), 30.0);
}

TEST_F(AutoFollow, AStillWithoutLengthEndsAfterTenSecondsAndAFrozenOneNever)
{
    const auto still = cue("s", MediaType::wait);
    show({still});
    engine().setIsFrozen(true);
    engine().take();
    // Starting from zero makes any movement while frozen visible.
    hub().timeTracker().setProgramTime(0.0);
    advance(2.0);
    EXPECT_TRUE(hub().activeProgramItem()) << "no wait cue ends by a duration it does not have";
    EXPECT_EQ(hub().timeTracker().programTime(), 0.0) << "a frozen playhead moved";
    engine().setIsFrozen(false);
    // The ten seconds count only unfrozen time: the cue is still on air at 9 s and gone after 10.1
    // s.
    advance(9.0);
    EXPECT_TRUE(hub().activeProgramItem());
    advance(1.1);
    EXPECT_FALSE(hub().activeProgramItem());
}

TEST_F(AutoFollow, ALoopingStillReturnsToItsInPointAndNeverFollows)
{
    auto a = wait("A", 0.5);
    a.isLooping = true;
    a.isLinked = true;
    show({a, wait("B", 30.0)});
    engine().take();
    advance(0.75);
    EXPECT_EQ(onAirName(), QStringLiteral("A"));
    // At 0.75 s a 0.5 s loop has wrapped back before its end instead of following the link to B.
    EXPECT_LT(hub().timeTracker().programTime(), 0.5);
}

}  // namespace
}  // namespace tv::playout::test
