// Cue timing and cue end of cues played by real players on generated
// clips, driven by injected display-link ticks and the manual clock.

#include "PlayoutFixture.h"

#include "diagnostics/ErrorManager.h"
#include "media/MediaEnginePlayer.h"
#include "model/PlaybackTimeTracker.h"
#include "playout/PlaybackEngine.h"
#include "playout/ProgramPlayerControl.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace tv::playout::test {
namespace {

using model::BufferPlaybackState;
using model::MediaType;

class ProgramTiming : public PlayoutFixture {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    // A clip of 10 frames at 10 fps without audio: its clock is the host clock.
    model::PlaylistItem clip(const char* name)
    {
        auto c = cue(name, MediaType::video, 1.0);
        c.url = playerFixture("video_only_10fps.mp4");
        return c;
    }

    // Waits until the on-air player has its first picture.
    void waitForPicture()
    {
        const auto player = engine().programMediaPlayer(engine().activeBufferSide());
        ASSERT_TRUE(player);
        ASSERT_TRUE(tv::test::waitUntil([&] { return player->currentVideoFrame().has_value(); }));
    }

    // Runs the show for `seconds` of host time, one display-link tick per
    // 1/60 s, letting the observers run after each tick. Stops early once
    // `until` holds; while waiting for it, each tick also gives the players'
    // loaders a millisecond of real time (a loop's seek reopens the file).
    void play(double seconds, const std::function<bool()>& until = {})
    {
        for (double t = 0.0; t < seconds; t += kFrame) {
            advance(kFrame);
            farm.tickAll();
            tv::test::pumpEvents(std::chrono::milliseconds(until ? 1 : 0));
            renderer.tick(hostClock()());
            if (until && until())
                return;
        }
    }
};

TEST_F(ProgramTiming, ALinkedClipHandsOverAtItsEndLessTheTransitionAndRunsOnUnderIt)
{
    settings.type = QStringLiteral("dissolve");
    settings.duration = 0.3;
    auto a = clip("A");
    a.outPoint = 0.6;
    a.isLinked = true;
    const auto b = cue("B", MediaType::wait, 30.0);
    show({a, b});
    engine().take();
    waitForPicture();
    const auto player = engine().programMediaPlayer(ActiveBuffer::b);
    play(2.0, [&] { return hub().activeProgramItem()->id == b.id; });
    ASSERT_EQ(hub().activeProgramItem()->id, b.id);
    EXPECT_NEAR(player->currentTime(), 0.3, 0.05 + kFrame);
    EXPECT_GT(player->rate(), 0.0F) << "the outgoing clip was paused under the crossfade";
    EXPECT_EQ(engine().bufferState(ActiveBuffer::b).kind, BufferPlaybackState::Kind::transitionOut);
}

// A GO from a loaded preview made and prepared the program player (a thread,
// pool work and an audio node, each a wait for the scheduler on a busy
// machine) before it handed the preview's picture to the renderer.
TEST_F(ProgramTiming, AGoFromALoadedPreviewHandsItsPictureOnBeforeTheProgramPlayerIsMade)
{
    bool taking = false;
    ActiveBuffer incoming = ActiveBuffer::b;
    std::vector<bool> incomingHeldWhenMade;
    adjustServices = [&](PlayoutServices& s) {
        s.makePlayer = [&, make = s.makePlayer] {
            if (taking)
                incomingHeldWhenMade.push_back(renderer.hasFrame(incoming));
            return make();
        };
    };
    const auto a = clip("A");
    show({a});
    const auto preview = engine().previewMediaPlayer();
    ASSERT_TRUE(preview);
    ASSERT_TRUE(tv::test::waitUntil(
        [&] { return preview->frameStandingAt(a.url, media::SampleTime{0, 1000}).has_value(); }));
    incoming = engine().activeBufferSide() == ActiveBuffer::a ? ActiveBuffer::b : ActiveBuffer::a;
    renderer.clearLog();
    taking = true;
    engine().take();
    taking = false;
    ASSERT_FALSE(incomingHeldWhenMade.empty());
    EXPECT_TRUE(incomingHeldWhenMade.front()) << "the picture waited for the program player";
    EXPECT_TRUE(renderer.hasFrame(incoming));
    EXPECT_EQ(renderer.callLog().count(QStringLiteral("clear %1").arg(model::toString(incoming))), 1)
        << "the slot was emptied again after the picture went in";
}

TEST_F(ProgramTiming, WithACutTheClipEndsAtItsOutPointPausedBeforeTheNextIsTaken)
{
    auto a = clip("A");
    a.outPoint = 0.6;
    a.isLinked = true;
    const auto b = cue("B", MediaType::wait, 30.0);
    show({a, b});
    engine().take();
    waitForPicture();
    const auto player = engine().programMediaPlayer(ActiveBuffer::b);
    std::optional<double> handedOverAt;
    std::optional<float> rateAtHandOver;
    QObject::connect(&engine(), &PlaybackEngine::activeBufferChanged, &engine(), [&] {
        handedOverAt = player->currentTime();
        rateAtHandOver = player->rate();
    });
    play(2.0, [&] { return hub().activeProgramItem()->id == b.id; });
    ASSERT_TRUE(handedOverAt);
    EXPECT_NEAR(*handedOverAt, 0.6, 0.05 + kFrame);
    EXPECT_EQ(*rateAtHandOver, 0.0F);
}

TEST_F(ProgramTiming, TheEndIsHandledOnceHoldOrStopDecideWhatStays)
{
    for (const bool hold : {true, false}) {
        PlaylistManager manager(services());
        selection.hub = &manager;
        auto a = clip("A");
        a.outPoint = 0.5;
        a.holdLastFrame = hold;
        manager.setItems({a});
        selection.selectItem(a);
        PlaybackEngine& e = manager.playbackEngine();
        int ends = 0;
        QObject::connect(&e, &PlaybackEngine::bufferStateBChanged, &e, [&] {
            ends += e.bufferState(ActiveBuffer::b).kind == BufferPlaybackState::Kind::ended ? 1 : 0;
        });
        e.take();
        const auto player = e.programMediaPlayer(ActiveBuffer::b);
        ASSERT_TRUE(tv::test::waitUntil([&] { return player->currentVideoFrame().has_value(); }));
        for (int i = 0; i < 120; ++i) {
            advance(kFrame);
            farm.tickAll();
            tv::test::pumpEvents();
        }
        EXPECT_EQ(ends, 1) << hold;
        if (hold) {
            EXPECT_TRUE(manager.activeProgramItem());
            EXPECT_EQ(e.bufferState(ActiveBuffer::b).kind, BufferPlaybackState::Kind::ended);
            EXPECT_GT(manager.timeTracker().programTime(), 0.4);
        } else {
            EXPECT_FALSE(manager.activeProgramItem());
            EXPECT_EQ(manager.timeTracker().programTime(), 0.0);
            EXPECT_EQ(e.programDuration(), 0.0);
        }
        selection.hub = nullptr;
    }
}

TEST_F(ProgramTiming, ALoopingClipReturnsToItsInPointAndPlaysAgain)
{
    auto a = clip("A");
    a.inPoint = 0.2;
    a.outPoint = 0.6;
    a.isLooping = true;
    show({a});
    engine().take();
    waitForPicture();
    const auto player = engine().programMediaPlayer(ActiveBuffer::b);
    int loops = 0;
    QObject::connect(&engine(), &PlaybackEngine::bufferStateBChanged, &engine(), [&] {
        loops += engine().bufferState(ActiveBuffer::b).kind == BufferPlaybackState::Kind::ended ? 1 : 0;
    });
    play(5.0, [&] { return loops > 0; });
    ASSERT_EQ(loops, 1);
    ASSERT_TRUE(tv::test::waitUntil([&] { return engine().bufferState(ActiveBuffer::b).isPlaying(a.id); }));
    EXPECT_LT(player->currentTime(), 0.35);
    EXPECT_GT(player->rate(), 0.0F);
}

// A looping cue on air turned back only when the 50 ms observer saw its
// out point passed, and paused its player at the end of the file, waiting
// for the main thread: its player takes the loop on the tick that reaches
// the out point, and plays on.
TEST_F(ProgramTiming, ALoopingClipTurnsAtItsOutPointOnTheTickThatReachesItWithoutPausing)
{
    auto a = clip("A");
    a.inPoint = 0.2;
    a.outPoint = 0.6;
    a.isLooping = true;
    show({a});
    engine().take();
    waitForPicture();
    const auto player = engine().programMediaPlayer(ActiveBuffer::b);
    // A pass this short has its start decoded ahead from the take on.
    ASSERT_TRUE(tv::test::waitUntil([&] { return player->isItemStartPrerolled(); }));
    int loops = 0;
    QObject::connect(&engine(), &PlaybackEngine::bufferStateBChanged, &engine(), [&] {
        loops += engine().bufferState(ActiveBuffer::b).kind == BufferPlaybackState::Kind::ended ? 1 : 0;
    });
    double latest = 0.0;
    bool paused = false;
    for (int i = 0; i < 120 && loops < 3; ++i) {
        play(kFrame);
        latest = std::max(latest, player->currentTime());
        paused = paused || !(player->rate() > 0.0F);
        // The pool opens the next pass's start in real time, which the
        // injected ticks outrun: wait for it mid-pass, far from the turn.
        if (player->currentTime() > 0.4 && !player->isItemStartPrerolled()) {
            ASSERT_TRUE(tv::test::waitUntil([&] { return player->isItemStartPrerolled(); }));
        }
    }
    EXPECT_GE(loops, 3);
    EXPECT_LT(latest, 0.6) << "the clip played on past its out point before it turned";
    EXPECT_FALSE(paused) << "the player paused at a loop point";
    // The cue's state says playing again once the engine's seek back to the
    // in point completes, which the loop above may have left just before.
    EXPECT_TRUE(tv::test::waitUntil([&] { return engine().bufferState(ActiveBuffer::b).isPlaying(a.id); }));
}

// After a loop a cue with a fade-out stayed near silence: fades write only
// inside their windows and nothing restored the cue's level.
TEST_F(ProgramTiming, AFadedOutLoopingClipComesBackAtItsLevel)
{
    auto a = clip("A");
    a.outPoint = 0.8;
    a.fadeOutDuration = 0.4;
    a.isLooping = true;
    a.volume = 50.0;
    show({a});
    engine().take();
    waitForPicture();
    const auto player = engine().programMediaPlayer(ActiveBuffer::b);
    play(0.75);
    EXPECT_LT(player->volume(), 0.25F) << "the fade-out did not run";
    play(30.0, [&] { return player->currentTime() > 0.2 && player->currentTime() < 0.3; });
    ASSERT_LT(player->currentTime(), 0.3) << "the clip did not loop";
    EXPECT_FLOAT_EQ(player->volume(), 0.5F);
}

// A fade-in whose last tick fell short of its window's end stayed below
// the cue's level.
TEST_F(ProgramTiming, AFadeInEndsAtTheCueLevelWhereverItsLastTickFell)
{
    auto a = clip("A");
    a.fadeInDuration = 0.31;
    show({a});
    engine().take();
    waitForPicture();
    const auto player = engine().programMediaPlayer(ActiveBuffer::b);
    play(0.2);
    EXPECT_LT(player->volume(), 1.0F);
    play(0.3);
    EXPECT_FLOAT_EQ(player->volume(), 1.0F);
}

// A muted program was heard during every fade: the volume written by a
// ramp reached the audio node whatever the mute.
TEST_F(ProgramTiming, AMutedProgramPlayerKeepsItsNodeSilentThroughVolumeWrites)
{
    const auto player = farm.make();
    ProgramPlayerControl control(player);
    control.setIsMuted(true);
    for (const float v : {0.3F, 1.0F}) {
        control.setVolume(v);
        EXPECT_EQ(player->audioNode()->volume(), 0.0F) << v;
        EXPECT_EQ(control.volume(), v);
    }
    control.setIsMuted(false);
    EXPECT_EQ(player->audioNode()->volume(), 1.0F);
}

TEST_F(ProgramTiming, TheAudioEnginesCrossfadeOnAMutedProgramStaysSilent)
{
    settings.type = QStringLiteral("dissolve");
    settings.duration = 1.0;
    hub().setIsMuted(true);
    auto a = clip("A");
    show({a});
    engine().take();
    const auto player = engine().programMediaPlayer(ActiveBuffer::b);
    advance(0.5);
    EXPECT_GT(player->volume(), 0.0F) << "no crossfade ran";
    EXPECT_EQ(player->audioNode()->volume(), 0.0F);
}

// A cue whose media could not be opened was emptied after its first tick:
// the player's audio feed took the missing decoder for a file without
// audio or video that had played out, and the engine took that for the
// cue's end.
TEST_F(ProgramTiming, ACueWhoseMediaFailsToOpenStaysOnItsBufferWithItsErrorLogged)
{
    tv::test::TempFolder folder;
    const QString unreadable = folder.filePath(QStringLiteral("unreadable.mov"));
    {
        QFile file(unreadable);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a movie either");
    }
    ASSERT_TRUE(QFile::setPermissions(unreadable, QFileDevice::Permissions()));
    const QString folderNamedLikeAMovie = folder.filePath(QStringLiteral("folder.mov"));
    ASSERT_TRUE(QDir().mkpath(folderNamedLikeAMovie));
    struct Case {
        const char* name;
        QUrl url;
    };
    const Case cases[] = {
        {"missing", QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.mov")))},
        {"no read permission", QUrl::fromLocalFile(unreadable)},
        {"a folder", QUrl::fromLocalFile(folderNamedLikeAMovie)},
        {"text named like a movie", playerFixture("not_media.mp4")},
        {"cut off before its index", playerFixture("video_index_cut.mp4")},
    };
    diagnostics::ErrorManager& log = diagnostics::ErrorManager::shared();
    for (const Case& c : cases) {
        auto a = cue(c.name, MediaType::video, 2.0);
        a.url = c.url;
        show({a});
        tv::test::pumpEvents(std::chrono::milliseconds(20));  // reports still queued from earlier
        const qsizetype before = log.errorHistory().size();
        auto reported = [&] {
            for (qsizetype i = 0; i < log.errorHistory().size() - before; ++i) {  // newest first
                if (log.errorHistory()[i].category == diagnostics::KnownErrorCategory::mediaDecodeFailed)
                    return true;
            }
            return false;
        };
        const ActiveBuffer target = engine().activeBufferSide() == ActiveBuffer::a ? ActiveBuffer::b : ActiveBuffer::a;
        engine().take();
        ASSERT_EQ(engine().activeBufferSide(), target) << c.name;
        ASSERT_TRUE(tv::test::waitUntil(reported)) << c.name << ": the failure was not reported";
        // Past the cue's 2 s, with the players' loaders and feeds given
        // real time to act on whatever they have queued.
        play(3.0, [] { return false; });
        ASSERT_TRUE(hub().activeProgramItem()) << c.name << ": the cue left the air";
        EXPECT_EQ(hub().activeProgramItem()->id, a.id) << c.name;
        EXPECT_TRUE(engine().bufferState(target).isPlaying(a.id)) << c.name;
        EXPECT_TRUE(engine().programMediaPlayer(target)) << c.name;
        EXPECT_TRUE(reported()) << c.name << ": the error left the log";
    }
}

}  // namespace
}  // namespace tv::playout::test
