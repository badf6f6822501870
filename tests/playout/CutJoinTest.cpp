// Cuts on air through the hub, real players on the numbered clips and the
// real master renderer, every tick injected: what each master frame shows
// (which clip, or black) across the join.

#include "PlayoutFixture.h"

#include "devices/NDIOutputManager.h"
#include "media/FrameBus.h"
#include "media/MasterVideoFrame.h"
#include "media/MediaEnginePlayer.h"
#include "media/ProgramLayerID.h"
#include "platform/ManualTickSource.h"
#include "platform/UserDefaults.h"
#include "playout/MasterRendererAdapter.h"
#include "playout/PlaybackEngine.h"
#include "support/NumberedFrames.h"
#include "support/TestSupport.h"

#include <QUuid>

#include <mutex>

namespace tv::playout::test {
namespace {

using model::MediaType;

// What a master frame showed: the clip, or -1 for black, or -2 for anything else.
constexpr int kBlack = -1;
constexpr int kOther = -2;

class CutJoin : public PlayoutFixture {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    CutJoin()
    {
        devices::NDIOutputManager::Options options;
        options.tickSource = renderTicks;
        options.hostClock = hostClock();
        options.frameBus = &bus;
        options.defaults = rendererDefaults.get();
        master = std::make_unique<devices::NDIOutputManager>(options);
        adapter = std::make_unique<MasterRendererAdapter>(*master, &settings);
        adjustServices = [this](PlayoutServices& s) { s.renderer = adapter.get(); };
        adapter->attach(&hub());
        // The clips' size: their frames pass through, each pass publishes
        // before its tick returns.
        master->setTargetResolution(320, 240);
        bus.subscribe(media::ProgramLayerID::masterCanvas(), subscriber, [this](const media::MasterVideoFrame& frame) {
            const tv::test::NumberedPicture picture = tv::test::readNumberedPicture(*frame.pixelBuffer());
            const std::lock_guard lock(mutex);
            published.push_back(picture.black ? kBlack : picture.frame ? picture.frame->clip : kOther);
        });
    }
    ~CutJoin() override
    {
        bus.unsubscribe(media::ProgramLayerID::masterCanvas(), subscriber);
        destroyHub();
        adapter.reset();
        master.reset();
    }

    static model::PlaylistItem clip(const char* name, int number, const char* extension)
    {
        auto c = cue(name, MediaType::video, 1.0);
        c.url = QUrl::fromLocalFile(tv::test::fixtureFolder()
                                    + QStringLiteral("/numbered/clip%1_320x240_1s.%2")
                                          .arg(number)
                                          .arg(QString::fromLatin1(extension)));
        c.holdLastFrame = true;
        return c;
    }

    // One render tick, run to the end of its pass.
    void renderTick()
    {
        ASSERT_TRUE(renderTicks->tick());
        master->waitForRenderQueue();
    }
    // One tick of the show: host clock, players, main-thread steps, renderer.
    // While `clockRuns` is false the host clock stands still: the players'
    // loaders take real time, which a loaded machine stretches, and the
    // renderer's hold limit is host time.
    void step(bool clockRuns)
    {
        if (clockRuns) {
            advance(kFrame);
            farm.tickAll();
        }
        tv::test::pumpEvents(std::chrono::milliseconds(1));
        renderTick();
    }
    // Steps until the master frame shows `number`; false after 5 s of real time.
    bool stepUntilOnAir(int number, bool clockRuns = false)
    {
        return tv::test::waitUntil([&] {
            step(clockRuns);
            return lastPublished() == number;
        });
    }
    int lastPublished()
    {
        const std::lock_guard lock(mutex);
        return published.empty() ? kOther : published.back();
    }
    std::vector<int> publishedSince(std::size_t from)
    {
        const std::lock_guard lock(mutex);
        return {published.begin() + std::ptrdiff_t(std::min(from, published.size())), published.end()};
    }
    std::size_t publishedCount()
    {
        const std::lock_guard lock(mutex);
        return published.size();
    }

    std::unique_ptr<platform::UserDefaults> rendererDefaults = platform::UserDefaults::temporary();
    media::FrameBus bus{nullptr};
    std::shared_ptr<platform::ManualTickSource> renderTicks = std::make_shared<platform::ManualTickSource>();
    std::unique_ptr<devices::NDIOutputManager> master;
    std::unique_ptr<MasterRendererAdapter> adapter;
    const QUuid subscriber = QUuid::createUuid();
    std::mutex mutex;
    std::vector<int> published;
};

// A cut emptied the outgoing slot at once while the incoming player was
// still opening its file: black went out until its first frame came.
TEST_F(CutJoin, TheOutgoingPictureStaysUntilTheIncomingFirstFrameThenTheyChangeInOneFrame)
{
    for (const char* extension : {"mp4", "mov"}) {
        const auto a = clip("A", 0, extension);
        const auto b = clip("B", 1, extension);
        show({a, b});
        engine().take();
        ASSERT_TRUE(stepUntilOnAir(0)) << extension;
        // Taken from a point the preview does not stand at: the program
        // player has to open the file before it has a picture.
        auto later = b;
        later.inPoint = 0.1;
        engine().loadProgramCue(later);
        const std::size_t go = publishedCount();
        ASSERT_TRUE(stepUntilOnAir(1)) << extension;
        const std::vector<int> join = publishedSince(go);
        for (std::size_t i = 0; i + 1 < join.size(); ++i)
            EXPECT_EQ(join[i], 0) << extension << ": master frame " << i << " after the GO";
        EXPECT_EQ(engine().activeBufferSide(), ActiveBuffer::a) << extension;
    }
}

// A GO from a loaded preview waited for the program player to open the file
// again before its first frame went out.
TEST_F(CutJoin, AGoFromALoadedPreviewShowsTheIncomingClipOnTheNextRenderedFrame)
{
    for (const char* extension : {"mp4", "mov"}) {
        const auto a = clip("A", 2, extension);
        const auto b = clip("B", 3, extension);
        show({a, b});
        engine().take();
        ASSERT_TRUE(stepUntilOnAir(2)) << extension;
        selection.selectItem(b);
        const auto preview = engine().previewMediaPlayer();
        ASSERT_TRUE(preview);
        ASSERT_TRUE(tv::test::waitUntil([&] { return preview->currentVideoFrame().has_value(); })) << extension;
        ASSERT_TRUE(preview->frameStandingAt(b.url, media::SampleTime{0, 1000})) << extension;
        engine().take();
        renderTick();
        EXPECT_EQ(lastPublished(), 3) << extension;
    }
}

// Auto-follow reselects its target, which reloads the preview, before it
// takes it: the frame the preview had decoded was lost and the incoming
// clip came a file opening later than the outgoing one's end.
TEST_F(CutJoin, AnAutoFollowShowsTheNextClipOnTheRenderedFrameAfterTheOutgoingEnds)
{
    auto a = clip("A", 0, "mp4");
    a.outPoint = 0.2;
    a.isLinked = true;
    const auto b = clip("B", 1, "mp4");
    show({a, b});
    engine().take();
    ASSERT_TRUE(stepUntilOnAir(0));
    const auto preview = engine().previewMediaPlayer();
    ASSERT_TRUE(preview);
    ASSERT_TRUE(tv::test::waitUntil(
        [&] { return preview->frameStandingAt(b.url, media::SampleTime{0, 1000}).has_value(); }));
    for (int i = 0; i < 120 && hub().activeProgramItem()->id != b.id; ++i)
        step(true);
    ASSERT_EQ(hub().activeProgramItem()->id, b.id);
    EXPECT_EQ(lastPublished(), 1);
}

// An incoming cue whose file cannot be opened shows nothing once its player
// has said so; the outgoing picture does not linger.
TEST_F(CutJoin, ACutToMediaThatFailsToOpenGoesToBlackWhenTheLoadHasFailed)
{
    const auto a = clip("A", 0, "mp4");
    auto missing = clip("Missing", 1, "mp4");
    missing.url = QUrl::fromLocalFile(tv::test::fixtureFolder() + QStringLiteral("/numbered/no_such_clip.mp4"));
    show({a, missing});
    engine().take();
    ASSERT_TRUE(stepUntilOnAir(0));
    const std::size_t go = publishedCount();
    engine().loadProgramCue(missing);
    ASSERT_TRUE(stepUntilOnAir(kBlack));
    const std::vector<int> join = publishedSince(go);
    EXPECT_EQ(std::count(join.begin(), join.end(), kOther), 0);
    ASSERT_TRUE(hub().activeProgramItem());
    EXPECT_EQ(hub().activeProgramItem()->id, missing.id);
}

}  // namespace
}  // namespace tv::playout::test
