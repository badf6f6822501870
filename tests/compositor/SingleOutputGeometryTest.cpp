// Single-output geometry: the target size of an output and how the cue's
// gravity scales and centres a source into it.

#include "compositor/SingleOutputGeometry.h"
#include "model/CanvasDisplayConfig.h"

#include <gtest/gtest.h>

#include <functional>

namespace tv::compositor {
namespace {

// The fixture rebuilds the config from defaultSingleOutputConfig(1) for every case, so each lambda
// only sets the fields that the rule under test needs. Read together, the cases fix an order. A
// forced resolution wins only while isForceOverrideEnabled is on. After that comes a custom width
// and height, then the parsed resolution text, and last 1920 x 1080.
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
             // With a zero height the custom pair does not apply, so the "1280 x 720" text decides
             // even though customWidth is set.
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
    // Index 2 is expected to carry the name "OUT 3".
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
    // These are the two candidate uniform scales for a 1920 x 1080 source in a 1080 x 1920 target.
    // Width 1080 / 1920 gives 0.5625, and height 1920 / 1080 gives 1.778.
    const double wide = 1080.0 / 1920.0;  // 0.5625
    const double tall = 1920.0 / 1080.0;  // 1.778
    // Fill takes the larger scale and centres with a negative offset: (1080 - 3413.3) / 2 is about
    // -1166.7 in x. Fit, and any unknown gravity, take the smaller scale: 1080 * 0.5625 = 607.5,
    // so y is (1920 - 607.5) / 2 = 656.25. "Stretch" scales each axis on its own. For custom, the
    // fit scale of 2 is multiplied by 2 and 1, giving 4 and 2, and x is (3840 - 7680) / 2 = -1920.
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
        // ASSERT rather than EXPECT, so that an empty plan ends the case before plan-> is
        // dereferenced.
        ASSERT_TRUE(plan) << c.gravity;
        EXPECT_NEAR(plan->scaleX, c.scaleX, 1e-9) << c.gravity;
        EXPECT_NEAR(plan->scaleY, c.scaleY, 1e-9) << c.gravity;
        // The translations are sizes in the thousands times the scales, so they get a looser
        // tolerance than the scales.
        EXPECT_NEAR(plan->translateX, c.translateX, 1e-6) << c.gravity;
        EXPECT_NEAR(plan->translateY, c.translateY, 1e-6) << c.gravity;
    }
}

// Output sizes from documents are 64-bit; one past the int range wrapped
// into a small or negative size on its way to a pool.
TEST(SingleOutputGeometry, SizesThatNoPixelBufferCanHoldDropTheFrame)
{
    // The cases are zero width, negative height, a width of 40000, and 2^32 + 1920, which would
    // wrap to a plausible 1920 if cut to 32 bits. The last is a height of 2^40.
    const std::pair<std::int64_t, std::int64_t> sizes[] = {
        {0, 1080}, {1920, -1}, {40000, 1080}, {(std::int64_t{1} << 32) + 1920, 1080}, {1920, std::int64_t{1} << 40}};
    for (const auto& [w, h] : sizes) {
        IndependentOutputSnapshot snapshot;
        snapshot.targetW = w;
        snapshot.targetH = h;
        EXPECT_FALSE(singleOutputPlan(snapshot, 1920, 1080)) << w << " x " << h;
    }
    model::CanvasDisplayConfig config = defaultSingleOutputConfig(1);
    // 4294969216 is 2^32 + 1920, so the text must be parsed into a 64-bit size and the plan must
    // still refuse it.
    config.resolution = QStringLiteral("4294969216 x 1080");
    IndependentOutputSnapshot snapshot;
    snapshot.targetW = singleOutputTargetSize(config).width;
    snapshot.targetH = singleOutputTargetSize(config).height;
    EXPECT_FALSE(singleOutputPlan(snapshot, 64, 36));
}

}  // namespace
}  // namespace tv::compositor
