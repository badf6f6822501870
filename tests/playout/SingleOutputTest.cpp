// Single-output playback: a real player's frames rendered for its output.

#include "PlayoutFixture.h"

#include "compositor/SingleOutputGeometry.h"
#include "media/MediaEnginePlayer.h"
#include "media/PixelBuffer.h"
#include "playout/IndependentRoutingState.h"
#include "playout/PlaybackEngine.h"
#include "playout/SingleOutputRenderer.h"

namespace tv::playout::test {
namespace {

using model::MediaType;

// Holds each render's completion until the test runs it, as a GPU queue does.
class DeferredSingleOutputRenderer final : public SingleOutputRenderer {
public:
    void render(std::shared_ptr<media::PixelBuffer>, const compositor::SingleOutputPlan&,
                std::shared_ptr<media::PixelBuffer>, Completion completion) override
    {
        held.push_back(std::move(completion));
    }
    std::vector<Completion> held;
};

// A frame waiting behind a render that finished after the engine had gone
// was started on the application's renderer, which was gone as well.
TEST(IndependentRoutingState, OnceClosedItStartsNoRenderAndKeepsItsRendererForTheOneInFlight)
{
    auto renderer = std::make_shared<DeferredSingleOutputRenderer>();
    std::weak_ptr<DeferredSingleOutputRenderer> weakRenderer = renderer;
    auto state = std::make_shared<IndependentRoutingState>(renderer, nullptr);
    compositor::IndependentOutputSnapshot snapshot;
    snapshot.targetW = 64;
    snapshot.targetH = 36;
    state->store(1, snapshot);
    const auto frame = media::PixelBuffer::create(64, 36, media::PixelFormat::bgra8);
    state->renderFrame(frame, 1, 0.0);
    state->renderFrame(frame, 1, 0.1);  // waits behind the first
    ASSERT_EQ(renderer->held.size(), 1U);

    state->close();
    SingleOutputRenderer::Completion inFlight = std::move(renderer->held.front());
    renderer->held.clear();
    renderer.reset();
    ASSERT_FALSE(weakRenderer.expired()) << "the renderer went while a render of the state was in flight";
    inFlight(true);
    state->renderFrame(frame, 1, 0.2);
    EXPECT_TRUE(weakRenderer.lock()->held.empty()) << "a render started after the close";
}

class SingleOutput : public PlayoutFixture {};

TEST_F(SingleOutput, FramesAreRenderedForTheOutputsSizeAndAReplacedPlayerIsPaused)
{
    model::CanvasDisplayConfig portrait = compositor::defaultSingleOutputConfig(1);
    portrait.customWidth = 1080;
    portrait.customHeight = 1920;
    routing.displays = {compositor::defaultSingleOutputConfig(0), portrait};
    auto a = cue("a", MediaType::video, 1.0);
    a.url = playerFixture("video_only_10fps.mp4");
    a.targetOutputIndex = 1;
    a.playbackSpeed = 0.5;
    a.brightness = 0.25;
    show({a});
    engine().take();
    const auto first = engine().playersByOutput().at(1);
    EXPECT_EQ(first->rate(), 1.0F) << "a single-output cue starts at normal speed";
    ASSERT_TRUE(tv::test::waitUntil([&] {
        advance(1.0 / 60.0);
        farm.tickAll();
        const std::lock_guard lock(singleOutput.mutex);
        return !singleOutput.plans.empty();
    }));
    {
        const std::lock_guard lock(singleOutput.mutex);
        EXPECT_EQ(singleOutput.plans.front().width, 1080);
        EXPECT_EQ(singleOutput.plans.front().height, 1920);
        EXPECT_FLOAT_EQ(singleOutput.plans.front().brightness, 0.25F);
    }
    engine().take();
    EXPECT_EQ(first->rate(), 0.0F);
    EXPECT_NE(engine().playersByOutput().at(1), first);
}

TEST_F(SingleOutput, StoppingAProgramBufferEndsEverySingleOutputCue)
{
    auto a = cue("a", MediaType::video, 1.0);
    a.url = playerFixture("video_only_10fps.mp4");
    a.targetOutputIndex = 1;
    auto b = a;
    b.id = QUuid::createUuid();
    b.targetOutputIndex = 2;
    show({a, b});
    engine().take();
    selection.selectItem(b);
    engine().take();
    ASSERT_EQ(engine().playersByOutput().size(), 2U);
    const auto players = engine().playersByOutput();
    engine().stopBuffer(ActiveBuffer::a);
    EXPECT_TRUE(engine().playersByOutput().empty());
    EXPECT_TRUE(engine().activeItemsByOutput().empty());
    for (const auto& [index, player] : players)
        EXPECT_FALSE(player->currentURL()) << index;
}

}  // namespace
}  // namespace tv::playout::test
