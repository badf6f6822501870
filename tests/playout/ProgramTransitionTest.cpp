// The switch between the program buffers: cuts, timed transitions handed to
// the renderer, forced completion, a GO during a transition, and the slot
// generations that keep late frames out of an emptied slot.

#include "PlayoutFixture.h"

#include "media/MediaEnginePlayer.h"
#include "media/PixelBuffer.h"
#include "playout/PlaybackEngine.h"

namespace tv::playout::test {
namespace {

using model::BufferPlaybackState;
using model::MediaType;

class ProgramTransition : public PlayoutFixture {
protected:
    // Lets the renderer draw frames every 1/60 s for `seconds`, moving the
    // scheduler along with it.
    void renderFor(double seconds)
    {
        constexpr double kFrame = 1.0 / 60.0;
        for (double t = 0.0; t < seconds; t += kFrame) {
            advance(kFrame);
            renderer.tick(hostClock()());
        }
    }
    double now() { return hostClock()(); }
};

struct TransitionCase {
    const char* name;
    const char* type;
    double duration;
    double fadeIn;
    bool cuts;              // outgoing released before performTransition returns
    double completesAfter;  // seconds, when the renderer draws throughout
};

TEST_F(ProgramTransition, TheTransitionTableDecidesCutOrTimedAndWhenTheOutgoingGoes)
{
    const TransitionCase cases[] = {
        {"cut", "cut", 2.0, 0.0, true, 0.0},
        {"cut with fade-in", "cut", 2.0, 2.0, false, 2.0},
        {"dissolve of no length", "dissolve", 0.0, 0.0, true, 0.0},
        {"dissolve of -1", "dissolve", -1.0, 0.0, true, 0.0},
        {"dissolve 1 s, fade-in 3 s", "dissolve", 1.0, 3.0, false, 3.0},
        {"dip to black 0.5 s", "dipBlack", 0.5, 0.0, false, 0.5},
    };
    for (const TransitionCase& c : cases) {
        PlaylistManager manager(services());
        selection.hub = &manager;
        settings.type = QString::fromLatin1(c.type);
        settings.duration = c.duration;
        const auto a = cue("a", MediaType::wait, 30.0);
        auto b = cue("b", MediaType::wait, 30.0);
        b.fadeInDuration = c.fadeIn;
        manager.setItems({a, b});
        selection.selectItem(a);
        PlaybackEngine& e = manager.playbackEngine();
        e.take();
        renderFor(4.0);
        ASSERT_EQ(e.activeBufferSide(), ActiveBuffer::b) << c.name;

        const double start = now();
        e.take();
        EXPECT_EQ(e.activeBufferSide(), ActiveBuffer::a) << c.name;
        if (c.cuts) {
            EXPECT_FALSE(e.isTransitioning()) << c.name;
            EXPECT_EQ(e.bufferState(ActiveBuffer::b), BufferPlaybackState::idle()) << c.name;
            EXPECT_EQ(e.programOpacity(ActiveBuffer::a), 1.0) << c.name;
            continue;
        }
        EXPECT_TRUE(e.isTransitioning()) << c.name;
        EXPECT_EQ(e.programOpacity(ActiveBuffer::a), 0.0) << c.name << ": opacities ramped on the engine";
        while (e.isTransitioning() && now() - start < 10.0)
            renderFor(1.0 / 60.0);
        EXPECT_NEAR(now() - start, c.completesAfter, 0.02 + 1.0 / 60.0) << c.name;
        EXPECT_EQ(e.programOpacity(ActiveBuffer::a), 1.0) << c.name;
        EXPECT_EQ(e.programOpacity(ActiveBuffer::b), 0.0) << c.name;
        EXPECT_EQ(e.bufferState(ActiveBuffer::b), BufferPlaybackState::idle()) << c.name;
        selection.hub = nullptr;
    }
}

TEST_F(ProgramTransition, AFadeInAfterACutReleasesTheOutgoingBufferAtOnce)
{
    settings.type = QStringLiteral("cut");
    const auto a = cue("a", MediaType::wait, 30.0);
    auto b = cue("b", MediaType::wait, 30.0);
    b.fadeInDuration = 2.0;
    show({a, b});
    engine().take();
    engine().take();
    EXPECT_FALSE(engine().currentProgramItem(ActiveBuffer::b)) << "the outgoing cue stayed";
    EXPECT_TRUE(engine().isTransitioning());
    EXPECT_TRUE(renderer.callLog().contains(QStringLiteral("begin b->a 0 2 cut noFirstFrame")));
}

TEST_F(ProgramTransition, ARendererThatNeverFinishesIsForcedTwoSecondsAfterTheNominalEnd)
{
    settings.type = QStringLiteral("dissolve");
    settings.duration = 1.0;
    show({cue("a", MediaType::wait, 30.0), cue("b", MediaType::wait, 30.0)});
    const double start = now();
    engine().take();
    advance(2.99);
    EXPECT_TRUE(engine().isTransitioning());
    advance(0.03);
    EXPECT_FALSE(engine().isTransitioning());
    EXPECT_GE(now() - start, 3.0);
}

TEST_F(ProgramTransition, TheFirstGoAfterLaunchMixesFromBlackWithAFreshOutgoingIdentity)
{
    settings.type = QStringLiteral("dissolve");
    settings.duration = 0.5;
    show({cue("a", MediaType::wait, 30.0)});
    engine().take();
    const BufferPlaybackState outgoing = engine().bufferState(ActiveBuffer::a);
    EXPECT_EQ(outgoing.kind, BufferPlaybackState::Kind::transitionOut);
    EXPECT_FALSE(outgoing.cueID.isNull());
    renderFor(0.6);
    EXPECT_EQ(engine().bufferState(ActiveBuffer::a), BufferPlaybackState::idle());
}

TEST_F(ProgramTransition, AGoDuringATransitionEndsTheOldTaskWithoutCompletingIt)
{
    settings.type = QStringLiteral("dissolve");
    settings.duration = 2.0;
    const auto a = cue("a", MediaType::wait, 30.0);
    const auto b = cue("b", MediaType::wait, 30.0);
    const auto c = cue("c", MediaType::wait, 30.0);
    show({a, b, c});
    engine().take();
    renderFor(2.5);
    engine().take();  // b into A... a was in B
    advance(1.0);
    renderer.clearLog();
    engine().take();  // c replaces the outgoing side
    renderFor(2.5);
    EXPECT_EQ(renderer.callLog().count(QStringLiteral("complete")), 1) << "the replaced transition completed too";
    EXPECT_EQ(hub().activeProgramItem()->id, c.id);
}

TEST_F(ProgramTransition, AFrameRenderedBeforeTheSlotWasEmptiedNeverRefillsIt)
{
    show({cue("a", MediaType::wait, 30.0), cue("b", MediaType::wait, 30.0)});
    engine().take();
    const std::uint64_t loadGeneration = engine().slotGeneration(ActiveBuffer::b);
    engine().stopBuffer(ActiveBuffer::b);
    renderer.submitProgramFrame(media::PixelBuffer::create(8, 8, media::PixelFormat::bgra8), ActiveBuffer::b, now(),
                                loadGeneration);
    EXPECT_FALSE(renderer.hasFrame(ActiveBuffer::b));
    EXPECT_EQ(renderer.refusedFrames, 1);
}

// A frame rendered before its slot was emptied landed after the clear,
// refilling the slot or counting as the next cue's first frame.
TEST_F(ProgramTransition, FramesFromAStoppedBuffersPlayerAreRefused)
{
    auto v = cue("v", MediaType::video, 1.0);
    v.url = playerFixture("video_only_10fps.mp4");
    show({v});
    engine().take();
    const auto player = engine().programMediaPlayer(ActiveBuffer::b);
    ASSERT_TRUE(tv::test::waitUntil([&] { return renderer.framesAccepted[1] > 0; }));
    engine().stopBuffer(ActiveBuffer::b);
    // The stopped player still holds the callback of its load: whatever it
    // renders now is late.
    player->prepare(v.url, std::nullopt, media::SampleTime{0, 1000});
    ASSERT_TRUE(tv::test::waitUntil([&] { return renderer.refusedFrames > 0; }));
    EXPECT_FALSE(renderer.hasFrame(ActiveBuffer::b));
}

}  // namespace
}  // namespace tv::playout::test
