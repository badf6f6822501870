// Program transport: seeking the preview and the program, pause and resume,
// with cues playing on single outputs beside the program.

#include "PlayoutFixture.h"

#include "media/MediaEnginePlayer.h"
#include "model/CompositionTimeline.h"
#include "model/PlaybackTimeTracker.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutStateMachine.h"
#include "support/TestSupport.h"

#include <cstdint>
#include <functional>

namespace tv::playout::test {
namespace {

using model::MediaType;
using model::PlaylistItem;

QUrl longClip() { return QUrl::fromLocalFile(tv::test::fixtureFolder() + QStringLiteral("/chase/picture_25fps_11min.mp4")); }

PlaylistItem videoProgramTransport(const char* name, double speed = 1.0, qint64 output = -1)
{
    auto c = cue(name, MediaType::video, 600.0);
    c.url = longClip();
    c.playbackSpeed = speed;
    c.targetOutputIndex = output;
    return c;
}

PlaylistItem compositionCue()
{
    auto c = cue("comp", MediaType::composition, 30.0);
    c.compositionTimeline = std::make_shared<const model::CompositionTimeline>();
    return c;
}

class ProgramTransport : public PlayoutFixture {
protected:
    // Each cue of `cues` taken in order; a program GO ends single-output
    // cues, so program cues come first.
    void takeAll(const std::vector<PlaylistItem>& cues)
    {
        show(cues);
        for (const PlaylistItem& c : cues) {
            selection.selectItem(c);
            engine().take();
        }
    }
    std::shared_ptr<media::MediaEnginePlayer> onAirPlayer()
    {
        return engine().programMediaPlayer(engine().activeBufferSide());
    }
    std::shared_ptr<media::MediaEnginePlayer> outputPlayer(qint64 output)
    {
        return engine().playersByOutput().at(output);
    }
};

TEST_F(ProgramTransport, SeekToEndStopsAtTheInPoint)
{
    struct Case {
        const char* name;
        double inPoint;
        std::optional<double> outPoint;
        std::optional<double> duration;
        double before;
        double expected;
    };
    const Case cases[] = {
        {"out point 12, in point 5", 5.0, 12.0, 600.0, 10.0, 5.0},
        {"duration 60, no out point", 0.0, std::nullopt, 60.0, 10.0, 50.0},
        {"neither: the end is 0", 1.0, std::nullopt, std::nullopt, 3.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = videoProgramTransport("v");
        v.inPoint = c.inPoint;
        v.outPoint = c.outPoint;
        v.duration = c.duration;
        takeAll({v});
        engine().seekProgramToEnd(c.before);
        EXPECT_DOUBLE_EQ(hub().timeTracker().programTime(), c.expected);
        EXPECT_DOUBLE_EQ(onAirPlayer()->currentTime(), c.expected);
    }
}

// What reads the count before and after a spell of time (the add panels'
// resume) must see every way the operator or a cue's end stops the program.
TEST_F(ProgramTransport, EveryTransportCommandAndCueEndRaisesTheCommandCount)
{
    struct Case {
        const char* name;
        std::function<void()> command;
    };
    const Case cases[] = {
        {"GO", [this] { engine().take(); }},
        {"pause", [this] { engine().pauseProgram(); }},
        {"resume", [this] { engine().resumeProgram(); }},
        {"seek", [this] { engine().seekProgram(2.0); }},
        {"seek to the end", [this] { engine().seekProgramToEnd(1.0); }},
        {"stop of the cue", [this] { machine().stopCue(*hub().activeProgramItem()); }},
        {"END ALL", [this] { machine().endAll(); }},
        {"the cue's end", [this] { engine().handleProgramEnd(engine().activeBufferSide()); }},
        {"freeze (last: the engine stays frozen)", [this] { machine().toggleFreeze(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        takeAll({videoProgramTransport("v")});
        const std::uint64_t before = engine().transportCommandCount();
        c.command();
        EXPECT_GT(engine().transportCommandCount(), before);
    }
}

TEST_F(ProgramTransport, SeekToEndWithNothingOnAirDoesNothing)
{
    hub().timeTracker().setProgramTime(4.0);
    engine().seekProgramToEnd(1.0);
    EXPECT_DOUBLE_EQ(hub().timeTracker().programTime(), 4.0);
}

TEST_F(ProgramTransport, SeekPreviewMovesThePlayerOrForAStillOnlyThePlayhead)
{
    auto still = cue("still", MediaType::image, 10.0);
    show({still});
    engine().seekPreview(3.0);
    EXPECT_DOUBLE_EQ(hub().timeTracker().previewTime(), 3.0);
    EXPECT_FALSE(engine().previewMediaPlayer());

    show({videoProgramTransport("v")});
    const auto player = engine().previewMediaPlayer();
    ASSERT_TRUE(player);
    engine().seekPreview(7.5);
    EXPECT_DOUBLE_EQ(player->currentTime(), 7.5);
    EXPECT_DOUBLE_EQ(hub().timeTracker().previewTime(), 7.5);
}

TEST_F(ProgramTransport, SeekProgramMovesEverySingleOutputPlayerWithTheOnAirPlayer)
{
    takeAll({videoProgramTransport("program"), videoProgramTransport("single", 1.0, 1)});
    engine().seekProgram(42.0);
    EXPECT_DOUBLE_EQ(onAirPlayer()->currentTime(), 42.0);
    EXPECT_DOUBLE_EQ(outputPlayer(1)->currentTime(), 42.0);
    EXPECT_DOUBLE_EQ(hub().timeTracker().programTime(), 42.0);
}

TEST_F(ProgramTransport, SeekProgramOnACompositionSeeksItPlayingUnlessFrozen)
{
    takeAll({compositionCue()});
    composition.calls.clear();
    engine().seekProgram(3.0);
    engine().setIsFrozen(true);
    engine().seekProgram(4.0);
    EXPECT_EQ(composition.calls, (QStringList{QStringLiteral("previewSeek 1 3"), QStringLiteral("previewSeek 0 4")}));
    EXPECT_DOUBLE_EQ(hub().timeTracker().programTime(), 4.0);
}

TEST_F(ProgramTransport, ResumeAfterPauseRestoresEachPlayersOwnSpeed)
{
    takeAll({videoProgramTransport("program", 0.5), videoProgramTransport("single", 2.0, 1)});
    engine().pauseProgram();
    EXPECT_EQ(onAirPlayer()->rate(), 0.0F);
    EXPECT_EQ(outputPlayer(1)->rate(), 0.0F);
    EXPECT_TRUE(engine().isProgramPaused());
    engine().resumeProgram();
    EXPECT_EQ(onAirPlayer()->rate(), 0.5F);
    EXPECT_EQ(outputPlayer(1)->rate(), 2.0F);
}

// Resume stopped before the single-output players when a composition or
// nothing was on air: they stayed paused until a GO ended them.
TEST_F(ProgramTransport, ResumeRestartsSingleOutputPlayersBesideAComposition)
{
    takeAll({compositionCue(), videoProgramTransport("single", 2.0, 1)});
    engine().pauseProgram();
    ASSERT_EQ(outputPlayer(1)->rate(), 0.0F);
    engine().resumeProgram();
    EXPECT_EQ(outputPlayer(1)->rate(), 2.0F);
}

TEST_F(ProgramTransport, ResumeRestartsSingleOutputPlayersWithNothingOnAir)
{
    takeAll({videoProgramTransport("single", 2.0, 1)});
    ASSERT_FALSE(hub().activeProgramItem());
    engine().pauseProgram();
    ASSERT_EQ(outputPlayer(1)->rate(), 0.0F);
    engine().resumeProgram();
    EXPECT_EQ(outputPlayer(1)->rate(), 2.0F);
}

TEST_F(ProgramTransport, PauseAndResumeOfACompositionRestartItFromTheProgramPlayhead)
{
    takeAll({compositionCue()});
    composition.calls.clear();
    engine().pauseProgram();
    hub().timeTracker().setProgramTime(6.5);
    engine().resumeProgram();
    EXPECT_EQ(composition.calls, (QStringList{QStringLiteral("pauseAll"), QStringLiteral("previewSeek 1 6.5")}));
}

TEST_F(ProgramTransport, ResumeLeavesRunningPlayersAtTheirRate)
{
    // A single-output cue starts at normal speed whatever its own.
    takeAll({videoProgramTransport("program", 0.5), videoProgramTransport("single", 2.0, 1)});
    onAirPlayer()->setRate(0.75F);
    engine().resumeProgram();
    EXPECT_EQ(onAirPlayer()->rate(), 0.75F);
    EXPECT_EQ(outputPlayer(1)->rate(), 1.0F);
}

}  // namespace
}  // namespace tv::playout::test
