// The program load: which buffer a GO loads, unreachable media, the
// durations of cues without a player, single-output routing, freeze and the
// incoming volume.

#include "PlayoutFixture.h"

#include "media/MediaDemuxer.h"
#include "media/MediaEnginePlayer.h"
#include "media/MediaReachabilityCache.h"
#include "model/PlaybackTimeTracker.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutStateMachine.h"
#include "support/TestSupport.h"

#include <functional>
#include <thread>
#include <vector>

namespace tv::playout::test {
namespace {

using model::MediaType;

class ProgramLoad : public PlayoutFixture {
protected:
    // A three-second image cue that points at the stripes PNG fixture.
    static model::PlaylistItem still(const char* name)
    {
        auto item = cue(name, MediaType::image, 3.0);
        item.url = QUrl::fromLocalFile(tv::test::fixtureFolder() + QStringLiteral("/stills/stripes.png"));
        return item;
    }
};

TEST_F(ProgramLoad, EachGoLoadsTheBufferThatIsNotOnAir)
{
    const auto a = cue("a", MediaType::wait, 30.0);
    const auto b = cue("b", MediaType::wait, 30.0);
    const auto c = cue("c", MediaType::wait, 30.0);
    show({a, b, c});
    engine().take();
    // The first GO loads buffer b and the second loads a, so b's cue ends up on buffer a. Each GO
    // adds one stage broadcast, giving 2.
    EXPECT_EQ(engine().activeBufferSide(), ActiveBuffer::b);
    engine().take();
    EXPECT_EQ(engine().activeBufferSide(), ActiveBuffer::a);
    EXPECT_EQ(engine().currentProgramItem(ActiveBuffer::a)->id, b.id);
    EXPECT_EQ(selection.selected.back(), c.id) << "the preview moved on to the next cue";
    EXPECT_EQ(stageSync.broadcasts, 2);
}

// A GO right after the selection opened and probed the cue's file four
// times: the preview's player and the program's each opened it once more
// only for the duration its container states.
TEST_F(ProgramLoad, AGoRightAfterTheSelectionOpensTheFileOncePerPlayer)
{
    auto v = cue("v", MediaType::video);
    v.url = playerFixture("video_only_10fps.mp4");
    // The open counter is process-wide, so the test measures the difference from its value before
    // the cue is shown.
    const std::int64_t before = media::MediaDemuxer::processStatistics().filesOpened;
    show({v});
    engine().take();
    const auto& program = engine().programMediaPlayer(engine().activeBufferSide());
    const auto& preview = engine().previewMediaPlayer();
    ASSERT_TRUE(program);
    ASSERT_TRUE(preview);
    // Both players must have a frame and a positive duration before counting, so that every open
    // has happened. The expected 2 is one open per player.
    ASSERT_TRUE(tv::test::waitUntil([&] {
        return program->currentVideoFrame() && program->duration() > 0.0 && preview->currentVideoFrame() &&
               preview->duration() > 0.0;
    }));
    EXPECT_EQ(media::MediaDemuxer::processStatistics().filesOpened - before, 2);
}

class UnreachableLoad : public ProgramLoad {
protected:
    // The reachability cache reports through the test's error manager, so refusals show up in
    // errors.history().
    media::MediaReachabilityCache::Options cacheOptions()
    {
        media::MediaReachabilityCache::Options o;
        o.errorManager = &errors.manager();
        return o;
    }
    media::MediaReachabilityCache cache{{}, cacheOptions()};
};

TEST_F(UnreachableLoad, IsRefusedWithOneMessageAndItsRelinkActionButStillCancelsEndAll)
{
    // This test builds its own PlaylistManager so that the cache is among its services. The
    // fixture's selection is pointed at it and reset at the end, since the manager is a local
    // destroyed with the test.
    PlayoutServices s = services();
    s.reachabilityCache = &cache;
    PlaylistManager manager(s);
    selection.hub = &manager;
    auto missing = cue("Intro", MediaType::video, 10.0);
    missing.url = QUrl::fromLocalFile(QStringLiteral("/nonexistent/intro.mp4"));
    const auto w = cue("w", MediaType::wait, 30.0);
    manager.setItems({w, missing});
    selection.selectItem(w);
    manager.playbackEngine().take();
    // w is already on air when the cue is marked unreachable, so the refused GO must leave w in
    // place.
    cache.markReachability(missing.id, missing.url, false);
    selection.selectItem(missing);
    // endAll is started before the refused GO. The assertion below shows the refusal still cancels
    // it.
    manager.playoutStateMachine().endAll();
    selection.selectItem(missing);
    // The history size is counted before the take so that exactly one new entry can be checked. It
    // is read from front().
    const auto entriesBefore = errors.history().size();
    manager.playbackEngine().take();

    EXPECT_FALSE(manager.playoutStateMachine().isEndingAll());
    EXPECT_EQ(manager.activeProgramItem()->id, w.id);
    ASSERT_EQ(errors.history().size(), entriesBefore + 1);
    const diagnostics::ErrorLogEntry& entry = errors.history().front();
    EXPECT_EQ(entry.title, QStringLiteral("Media File Not Found / Access Denied"));
    EXPECT_EQ(entry.message,
              QStringLiteral("Cannot play 'Intro': its media file can't be found or accessed. Checking again now."));
    ASSERT_TRUE(entry.actionTitle);
    EXPECT_EQ(*entry.actionTitle, QStringLiteral("Locate Show Folder"));
    ASSERT_TRUE(entry.actionHandler);
    // Running the entry's action asks the project files for one relink.
    entry.actionHandler();
    EXPECT_EQ(projectFiles.relinks, 1);
    selection.hub = nullptr;
}

TEST_F(ProgramLoad, CuesWithoutPlayerTakeTheirDurationOrTheirKindsDefault)
{
    struct Case {
        MediaType type;
        std::optional<double> duration;
        double expected;
    };
    // With no duration set, a wait cue takes 2 s, an image 10 s and a composition 5 s. A set
    // duration (7 or 8) replaces the default. Each case replaces the whole list before its GO.
    const Case cases[] = {
        {MediaType::wait, std::nullopt, 2.0},      {MediaType::wait, 7.0, 7.0},
        {MediaType::image, std::nullopt, 10.0},    {MediaType::composition, std::nullopt, 5.0},
        {MediaType::composition, 8.0, 8.0},
    };
    for (const Case& c : cases) {
        const auto x = cue("x", c.type, c.duration);
        show({x});
        engine().take();
        EXPECT_EQ(engine().programDuration(), c.expected) << model::toString(c.type).toStdString();
    }
    // The composition cases start the composition service.
    EXPECT_TRUE(composition.calls.contains(QStringLiteral("start Composition")));
}

TEST_F(ProgramLoad, ACueForOutputTwoPlaysThereAloneAndLeavesProgramAndPreview)
{
    const auto w = cue("w", MediaType::wait, 30.0);
    auto single = cue("single", MediaType::video, 1.0);
    single.url = playerFixture("av_h264_aac.mp4");
    single.targetOutputIndex = 2;
    show({w, single});
    // w goes on air by a normal program GO before the output-two cue is selected.
    engine().take();
    const int broadcasts = stageSync.broadcasts;
    selection.selectItem(single);
    composition.calls.clear();
    // The GO of a cue targeting output 2 leaves w on air and keeps the selection on it. It sends
    // no stage broadcast and only tells the composition service to stopAll. It runs one player at
    // rate 1 on output 2.
    engine().take();

    EXPECT_EQ(hub().activeProgramItem()->id, w.id);
    EXPECT_EQ(hub().selectedItem()->id, single.id);
    EXPECT_EQ(stageSync.broadcasts, broadcasts);
    EXPECT_EQ(composition.calls, QStringList{QStringLiteral("stopAll")});
    ASSERT_EQ(engine().playersByOutput().count(2), 1U);
    EXPECT_EQ(engine().playersByOutput().at(2)->rate(), 1.0F);

    selection.selectItem(w);
    // A later program GO empties the per-output players.
    engine().take();
    EXPECT_TRUE(engine().playersByOutput().empty()) << "a program GO left a single-output cue running";
}

TEST_F(ProgramLoad, APauseAtBeginningCueFreezesItsAndEveryLaterPlayer)
{
    auto first = cue("first", MediaType::video, 1.0);
    first.url = playerFixture("av_h264_aac.mp4");
    first.pauseAtBeginning = true;
    auto second = cue("second", MediaType::video, 1.0);
    second.url = playerFixture("av_h264_aac.mp4");
    show({first, second});
    // The pause-at-beginning cue freezes the engine and its player waits at rate 0. The second cue
    // has no such flag, yet it also loads at rate 0 because the freeze persists.
    engine().take();
    EXPECT_TRUE(engine().isFrozen());
    EXPECT_EQ(engine().programMediaPlayer(ActiveBuffer::b)->rate(), 0.0F);
    engine().take();
    EXPECT_EQ(engine().programMediaPlayer(ActiveBuffer::a)->rate(), 0.0F);
}

TEST_F(ProgramLoad, AFadeInCueStartsSilentWhateverItsVolume)
{
    auto x = cue("x", MediaType::video, 1.0);
    x.url = playerFixture("av_h264_aac.mp4");
    x.fadeInDuration = 2.0;
    // A volume of 80 does not apply while the two-second fade in starts; the player begins at
    // volume 0.
    x.volume = 80.0;
    show({x});
    engine().take();
    EXPECT_EQ(engine().programMediaPlayer(ActiveBuffer::b)->volume(), 0.0F);
}

TEST_F(ProgramLoad, AnImageCueHandsItsDecodedPictureToItsSlot)
{
    auto image = still("still");
    auto broken = cue("broken", MediaType::image, 3.0);
    broken.url = QUrl::fromLocalFile(QStringLiteral("/nonexistent/none.png"));
    show({image, broken});
    engine().take();
    // The readable still's picture arrives in buffer b.
    EXPECT_TRUE(tv::test::waitUntil([&] { return renderer.hasFrame(ActiveBuffer::b); }));
    engine().take();
    // The unreadable image still releases buffer a, leaves no frame there and stays the program
    // item on a.
    ASSERT_TRUE(tv::test::waitUntil([&] { return renderer.callLog().contains(QStringLiteral("release a")); }))
        << "an unreadable image kept the cut waiting for its picture";
    EXPECT_FALSE(renderer.hasFrame(ActiveBuffer::a)) << "an unreadable image left a frame";
    EXPECT_EQ(engine().currentProgramItem(ActiveBuffer::a)->id, broken.id);
}

// A GO of a still decoded the picture on the main thread inside the take: a
// 2160p PNG held the interface for a fifth of a second.
TEST_F(ProgramLoad, AStillsGoReturnsBeforeItsDecodeAndTheTransitionWaitsForThePicture)
{
    std::vector<std::function<void()>> decodes;
    adjustServices = [&](PlayoutServices& s) {
        // Decodes are queued instead of run, so the test chooses when each picture arrives, after
        // the take has returned.
        s.runStillDecode = [&](std::function<void()> work) { decodes.push_back(std::move(work)); };
    };
    show({still("first"), still("second")});
    struct Case {
        QString type;
        double duration;
        ActiveBuffer into;
        QString waitsBy;  // what the renderer was told to wait for the picture with
    };
    // A cut loads buffer b and holds it. A 0.5 s dissolve loads buffer a and starts a transition
    // from b that waits for the picture.
    const Case cases[] = {
        {QStringLiteral("cut"), 0.0, ActiveBuffer::b, QStringLiteral("hold b")},
        {QStringLiteral("dissolve"), 0.5, ActiveBuffer::a, QStringLiteral("begin b->a 0.5 0 dissolve waits")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        settings.type = c.type;
        settings.duration = c.duration;
        renderer.clearLog();
        const size_t before = decodes.size();
        engine().take();
        // Each take queues exactly one decode. It switches buffers and tells the renderer how to
        // wait, while the slot still has no frame.
        ASSERT_EQ(decodes.size(), before + 1) << "the picture was not decoded apart from the take";
        EXPECT_EQ(engine().activeBufferSide(), c.into) << "the take waited for the picture";
        EXPECT_FALSE(renderer.hasFrame(c.into));
        EXPECT_TRUE(renderer.callLog().contains(c.waitsBy)) << renderer.callLog().join(u'|').toStdString();
        // The queued decode runs on a separate thread. Its picture then reaches the slot the take
        // loaded.
        std::thread worker(decodes.back());
        worker.join();
        EXPECT_TRUE(tv::test::waitUntil([&] { return renderer.hasFrame(c.into); }));
    }
}

// A still's decode ending after a later GO or a stop emptied its slot must
// not bring the old picture back.
TEST_F(ProgramLoad, AStillDecodedAfterItsSlotWasEmptiedNeverReachesTheRenderer)
{
    std::vector<std::function<void()>> decodes;
    adjustServices = [&](PlayoutServices& s) {
        s.runStillDecode = [&](std::function<void()> work) { decodes.push_back(std::move(work)); };
    };
    const auto stopped = still("emptied by a stop");
    // Buffers alternate b, a, b, a over the four GOs. The wait cue's cut empties the first still's
    // slot, the stop empties the third's, and only "on air" is left on buffer a. The wait cue
    // queues no decode, which gives three.
    show({still("emptied by a later GO"), cue("wait", MediaType::wait, 30.0), stopped, still("on air")});
    engine().take();
    engine().take();  // a cut to the wait cue empties the first still's slot
    engine().take();
    hub().playoutStateMachine().stopCue(stopped);
    engine().take();
    ASSERT_EQ(decodes.size(), 3U);
    std::thread worker([&] {
        for (const auto& decode : decodes)
            decode();
    });
    worker.join();
    // The pictures come back in order: once the last is in, the others were dropped.
    ASSERT_TRUE(tv::test::waitUntil([&] { return renderer.framesAccepted[0] + renderer.framesAccepted[1] > 0; }));
    // All three decodes run, yet only one picture is accepted, summed over both counters. No
    // picture is refused by the renderer, so the stale ones were dropped before reaching it.
    EXPECT_EQ(renderer.framesAccepted[0] + renderer.framesAccepted[1], 1);
    EXPECT_EQ(renderer.refusedFrames, 0) << "a superseded picture was handed to the renderer";
    EXPECT_EQ(engine().currentProgramItem(engine().activeBufferSide())->name, QStringLiteral("on air"));
}

}  // namespace
}  // namespace tv::playout::test
