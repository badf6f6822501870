// Single-output playback: the target size of an output, the gravity
// geometry, and a real player's frames rendered for its output.

#include "PlayoutFixture.h"

#include "media/MediaEnginePlayer.h"
#include "media/PixelBuffer.h"
#include "playout/IndependentRoutingState.h"
#include "playout/PlaybackEngine.h"
#include "playout/SingleOutputGeometry.h"
#include "playout/SingleOutputRenderer.h"

namespace tv::playout::test {
namespace {

using model::MediaType;

TEST(SingleOutputGeometry, TargetSizeTakesTheFirstRuleThatApplies)
{
    struct Case {
        const char* name;
        std::function<void(model::CanvasDisplayConfig&)> set;
        TargetSize expected;
    };
    const Case cases[] = {
        {"no configuration", [](model::CanvasDisplayConfig&) {}, {1920, 1080}},
        {"custom width only falls back to the text",
         [](model::CanvasDisplayConfig& c) {
             c.customWidth = 1280;
             c.customHeight = 0;
             c.resolution = QStringLiteral("1280 x 720");
         },
         {1280, 720}},
        {"unparsable text", [](model::CanvasDisplayConfig& c) { c.resolution = QStringLiteral("big"); }, {1920, 1080}},
        {"forced resolution while on",
         [](model::CanvasDisplayConfig& c) {
             c.isForceOverrideEnabled = true;
             c.forcedResolution = QStringLiteral("3840 x 2160");
             c.customWidth = 800;
             c.customHeight = 600;
         },
         {3840, 2160}},
        {"forced resolution while off",
         [](model::CanvasDisplayConfig& c) {
             c.isForceOverrideEnabled = false;
             c.forcedResolution = QStringLiteral("3840 x 2160");
             c.customWidth = 800;
             c.customHeight = 600;
         },
         {800, 600}},
    };
    for (const Case& c : cases) {
        auto config = defaultSingleOutputConfig(1);
        c.set(config);
        EXPECT_EQ(singleOutputTargetSize(config), c.expected) << c.name;
    }
    EXPECT_EQ(defaultSingleOutputConfig(2).name, QStringLiteral("OUT 3"));
}

TEST(SingleOutputGeometry, GravityScalesAndCentresTheSource)
{
    struct Case {
        const char* gravity;
        std::int64_t w, h;
        double customX, customY;
        double scaleX, scaleY;
        double translateX, translateY;
    };
    const double wide = 1080.0 / 1920.0;  // 0.5625
    const double tall = 1920.0 / 1080.0;  // 1.778
    const Case cases[] = {
        {"fill", 1080, 1920, 1, 1, tall, tall, (1080 - 1920 * tall) / 2, 0},
        {"fit", 1080, 1920, 1, 1, wide, wide, 0, (1920 - 1080 * wide) / 2},
        {"anything", 1080, 1920, 1, 1, wide, wide, 0, (1920 - 1080 * wide) / 2},
        {"Stretch", 1080, 1920, 1, 1, wide, tall, 0, 0},
        {"custom", 3840, 2160, 2, 1, 4, 2, (3840 - 1920 * 4) / 2.0, 0},
    };
    for (const Case& c : cases) {
        IndependentOutputSnapshot snapshot;
        snapshot.targetW = c.w;
        snapshot.targetH = c.h;
        snapshot.videoGravity = QString::fromLatin1(c.gravity);
        snapshot.customScaleX = c.customX;
        snapshot.customScaleY = c.customY;
        const auto plan = singleOutputPlan(snapshot, 1920, 1080);
        ASSERT_TRUE(plan) << c.gravity;
        EXPECT_NEAR(plan->scaleX, c.scaleX, 1e-9) << c.gravity;
        EXPECT_NEAR(plan->scaleY, c.scaleY, 1e-9) << c.gravity;
        EXPECT_NEAR(plan->translateX, c.translateX, 1e-6) << c.gravity;
        EXPECT_NEAR(plan->translateY, c.translateY, 1e-6) << c.gravity;
    }
}

// Output sizes from documents are 64-bit; one past the int range wrapped
// into a small or negative size on its way to a pool.
TEST(SingleOutputGeometry, SizesThatNoPixelBufferCanHoldDropTheFrame)
{
    const std::pair<std::int64_t, std::int64_t> sizes[] = {
        {0, 1080}, {1920, -1}, {40000, 1080}, {(std::int64_t{1} << 32) + 1920, 1080}, {1920, std::int64_t{1} << 40}};
    for (const auto& [w, h] : sizes) {
        IndependentOutputSnapshot snapshot;
        snapshot.targetW = w;
        snapshot.targetH = h;
        EXPECT_FALSE(singleOutputPlan(snapshot, 1920, 1080)) << w << " x " << h;
    }
    model::CanvasDisplayConfig config = defaultSingleOutputConfig(1);
    config.resolution = QStringLiteral("4294969216 x 1080");
    IndependentOutputSnapshot snapshot;
    snapshot.targetW = singleOutputTargetSize(config).width;
    snapshot.targetH = singleOutputTargetSize(config).height;
    EXPECT_FALSE(singleOutputPlan(snapshot, 64, 36));
}

// Holds each render's completion until the test runs it, as a GPU queue does.
class DeferredSingleOutputRenderer final : public SingleOutputRenderer {
public:
    void render(std::shared_ptr<media::PixelBuffer>, const SingleOutputPlan&, std::shared_ptr<media::PixelBuffer>,
                Completion completion) override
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
    IndependentOutputSnapshot snapshot;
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
    model::CanvasDisplayConfig portrait = defaultSingleOutputConfig(1);
    portrait.customWidth = 1080;
    portrait.customHeight = 1920;
    routing.displays = {defaultSingleOutputConfig(0), portrait};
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
