// How a region pass is cut into scissored draws, without a GPU: the draws
// cover the output exactly once, the draws of the variant without zones
// hold only pixels that lie outside every blend zone (with room to spare),
// they hold most of the picture when the zones are narrow, and a pass whose
// interior cannot be placed safely stays one draw of its own variant.

#include "compositor/QuadHomography.h"
#include "compositor/StageRegionPartition.h"
#include "compositor/StageRegionProgram.h"
#include "compositor/StageRegionUniforms.h"
#include "model/CanvasDisplayConfig.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tv::compositor {
namespace {

using model::CanvasDisplayConfig;

// Builds the uniforms for a default display edited by the case, with the canvas the same size as
// the output and a plain curve (lift 0, gamma 1, exponent 1), so only the edit's keystone and
// overlaps vary between cases.
StageRegionUniforms uniformsFor(const std::function<void(CanvasDisplayConfig&)>& edit, int width, int height)
{
    CanvasDisplayConfig display;
    edit(display);
    return StageRegionUniforms::make(display, width, height, width, height, 0.0f, 1.0f, 1.0f);
}

// Totals that cover() gathers over one partition; every field starts at zero, so an empty draw
// list leaves every pixel counted as uncovered.
struct Coverage {
    int uncovered = 0;
    int coveredTwice = 0;
    int interiorPixels = 0;
    // Interior pixels the shader would find in a zone (or too near one).
    int interiorInZone = 0;
    // Text of the first interior pixel found in a zone, for the failure message; it stays empty
    // when there is none.
    std::string firstInZone;
};

// Counts each pixel's draws and checks each interior pixel's square
// coordinate (the keystone's inverse at the pixel's centre) against the
// zones, with a tenth of a pixel to spare.
Coverage cover(const std::vector<StageRegionScissor>& draws, const StageRegionUniforms& u, int width, int height)
{
    // The keystone is rebuilt from the same eight coefficients the pass receives, so this check
    // maps each pixel as the pass does.
    const QuadHomography keystone{u.homography11, u.homography12, u.homography13, u.homography21,
                                  u.homography22, u.homography23, u.homography31, u.homography32};
    // A tenth of a pixel in square coordinates: for a 640-wide output, 0.1 / 640 ≈ 0.000156 is
    // added to each horizontal zone width.
    const double spareS = 0.1 / width;
    const double spareT = 0.1 / height;
    // One counter per output pixel in row-major order; the width is widened to size_t before
    // multiplying, so the product is never formed in int.
    std::vector<int> count(static_cast<std::size_t>(width) * height, 0);
    Coverage result;
    for (const StageRegionScissor& draw : draws) {
        for (int y = draw.y; y < draw.y + draw.height; ++y) {
            for (int x = draw.x; x < draw.x + draw.width; ++x) {
                ++count[static_cast<std::size_t>(y) * width + x];
                // Only draws of variant 0 claim to need no zones; zoned draws are counted for
                // coverage but not checked against the zones.
                if (draw.variant != 0)
                    continue;
                ++result.interiorPixels;
                // The pixel centre as a fraction of the output, e.g. pixel (0, 0) of 640 × 360 is
                // looked up at about (0.00078, 0.00139).
                const std::optional<QPointF> st = keystone.inverseMap({(x + 0.5) / width, (y + 0.5) / height});
                // A centre with no inverse cannot be placed in the square, so it stays counted as
                // interior without being flagged.
                if (!st)
                    continue;
                const double s = st->x(), t = st->y();
                // A zone of zero width never flags; otherwise a pixel is flagged when its distance
                // from that edge of the square is below the zone's width plus the spare, e.g.
                // blendLeft 0.1 on a 640-wide output flags s below about 0.100156.
                const bool inZone = (u.blendLeft > 0 && s < u.blendLeft + spareS)
                                    || (u.blendRight > 0 && 1 - s < u.blendRight + spareS)
                                    || (u.blendTop > 0 && t < u.blendTop + spareT)
                                    || (u.blendBottom > 0 && 1 - t < u.blendBottom + spareT);
                // The post-increment yields zero only for the first flagged pixel, so only its
                // position is recorded while every one is counted.
                if (inZone && result.interiorInZone++ == 0)
                    result.firstInZone = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    }
    // The counts are read only after every draw has been added: zero marks a gap, more than one an
    // overlap.
    for (const int c : count) {
        result.uncovered += c == 0;
        result.coveredTwice += c > 1;
    }
    return result;
}

// One output size and display edit, with the least interior share its partition must reach.
struct PartitionCase {
    const char* name;
    int width, height;
    std::function<void(CanvasDisplayConfig&)> edit;
    // The least share of the output drawn without zones.
    double interiorShare;
};

// Lets gtest name the case in failure output instead of dumping its bytes.
void PrintTo(const PartitionCase& tested, std::ostream* out)
{
    *out << tested.name;
}

class StageRegionPartitions : public ::testing::TestWithParam<PartitionCase> {};

TEST_P(StageRegionPartitions, CoverTheOutputOnceWithInteriorDrawsOutsideEveryZone)
{
    const PartitionCase& tested = GetParam();
    const StageRegionUniforms u = uniformsFor(tested.edit, tested.width, tested.height);
    std::vector<StageRegionScissor> draws;
    // draws starts empty here; the tests further down show that the call replaces whatever the
    // vector held.
    partitionStageRegion(u, tested.width, tested.height, draws);
    // Fatal, so an empty partition stops the test before coverage is worked out over no draws.
    ASSERT_FALSE(draws.empty());
    const Coverage coverage = cover(draws, u, tested.width, tested.height);
    EXPECT_EQ(coverage.uncovered, 0);
    EXPECT_EQ(coverage.coveredTwice, 0);
    EXPECT_EQ(coverage.interiorInZone, 0) << "first at " << coverage.firstInZone;
    // The share is of the whole output, e.g. leftAndRight needs at least 0.75 × 640 × 360 = 172800
    // interior pixels; a share of 0 asks for nothing.
    EXPECT_GE(coverage.interiorPixels, tested.interiorShare * tested.width * tested.height);
    // The zoned variant these uniforms call for; every draw must be either variant 0 or this one.
    const int variant = stageRegionVariant(u);
    bool zonesSeen = false;
    for (const StageRegionScissor& draw : draws) {
        EXPECT_TRUE(draw.variant == 0 || draw.variant == variant) << draw.variant;
        // zonesSeen latches at the first zoned draw, so any variant-0 draw after it fails the
        // order check.
        zonesSeen = zonesSeen || draw.variant != 0;
        EXPECT_FALSE(zonesSeen && draw.variant == 0) << "the draws without zones come first";
    }
}

// The last argument turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Outputs, StageRegionPartitions,
    ::testing::Values(
        PartitionCase{"noZones", 640, 360, [](CanvasDisplayConfig&) {}, 1.0},
        PartitionCase{"leftAndRight", 640, 360,
                      [](CanvasDisplayConfig& d) {
                          d.blendOverlapLeft = 64;
                          d.blendOverlapRight = 64;
                      },
                      0.75},
        PartitionCase{"keystonedLeftAndRight", 1920, 1080,
                      [](CanvasDisplayConfig& d) {
                          // A mild keystone, so interior pixels must go through the inverse
                          // homography rather than map straight across.
                          d.keystoneTLX = 0.04;
                          d.keystoneTLY = 0.02;
                          d.keystoneTRX = 0.97;
                          d.keystoneBRY = 0.95;
                          d.blendOverlapLeft = 192;
                          d.blendOverlapRight = 192;
                      },
                      0.7},
        PartitionCase{"allFourKeystoned", 800, 600,
                      [](CanvasDisplayConfig& d) {
                          // Four zones of different widths on a quad moved at every corner; the
                          // share drops to 0.5 since each zone cuts away part of the output.
                          d.keystoneTLX = 0.1;
                          d.keystoneTRY = 0.05;
                          d.keystoneBRX = 0.9;
                          d.keystoneBLY = 0.97;
                          d.blendOverlapLeft = 80;
                          d.blendOverlapRight = 40;
                          d.blendOverlapTop = 60;
                          d.blendOverlapBottom = 30;
                      },
                      0.5},
        PartitionCase{"oddSizeTopOnly", 333, 201, [](CanvasDisplayConfig& d) { d.blendOverlapTop = 50; }, 0.6},
        PartitionCase{"mirrored", 640, 360,
                      [](CanvasDisplayConfig& d) {
                          // Left corners at x 1 and right corners at x 0 mirror the quad, so the
                          // left zone in square coordinates lies at the output's right side.
                          d.keystoneTLX = 1.0;
                          d.keystoneTRX = 0.0;
                          d.keystoneBLX = 1.0;
                          d.keystoneBRX = 0.0;
                          d.blendOverlapLeft = 64;
                      },
                      0.75},
        PartitionCase{"overlappingZones", 640, 360,
                      [](CanvasDisplayConfig& d) {
                          // 400 + 400 overlap pixels exceed the 640-pixel width, so the zones
                          // overlap and no interior is required (share 0).
                          d.blendOverlapLeft = 400;
                          d.blendOverlapRight = 400;
                      },
                      0.0},
        PartitionCase{"bowTieQuad", 640, 360,
                      [](CanvasDisplayConfig& d) {
                          // Swapping the top corners' x while the bottom stays put makes the
                          // quad's sides cross; with share 0 this case checks only coverage, draw
                          // order and that any interior draw stays out of the zone.
                          d.keystoneTRX = 0.0;
                          d.keystoneTLX = 1.0;
                          d.keystoneBRY = 0.3;
                          d.blendOverlapLeft = 64;
                      },
                      0.0}),
    [](const ::testing::TestParamInfo<PartitionCase>& info) { return std::string(info.param.name); });

// Default uniforms carry no zones, so the whole 1920 × 1080 output is one variant-0 draw.
TEST(StageRegionPartition, WithoutZonesIsOneDrawOfTheWholeOutput)
{
    std::vector<StageRegionScissor> draws;
    partitionStageRegion(StageRegionUniforms{}, 1920, 1080, draws);
    EXPECT_EQ(draws, (std::vector<StageRegionScissor>{{0, 0, 1920, 1080, 0}}));
}

TEST(StageRegionPartition, ZonesThatAreNotFiniteLeaveOneDrawOfThePassVariant)
{
    // An infinite left zone cannot be placed, so the whole output becomes one draw of the zoned
    // variant rather than variant 0.
    StageRegionUniforms u;
    u.blendLeft = std::numeric_limits<float>::infinity();
    // A stale entry that the call must discard.
    std::vector<StageRegionScissor> draws{{1, 2, 3, 4, 5}};
    partitionStageRegion(u, 64, 48, draws);
    EXPECT_EQ(draws, (std::vector<StageRegionScissor>{{0, 0, 64, 48, stageRegionVariant(u)}}));
}

TEST(StageRegionPartition, AnEmptyOutputHasNoDraws)
{
    StageRegionUniforms u;
    // A zone is set so that the empty result comes from the zero width and not from the lack of
    // zones; the stale entry must be cleared too.
    u.blendLeft = 0.1f;
    std::vector<StageRegionScissor> draws{{1, 2, 3, 4, 5}};
    partitionStageRegion(u, 0, 48, draws);
    EXPECT_TRUE(draws.empty());
}

}  // namespace
}  // namespace tv::compositor
