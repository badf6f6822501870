// The chroma key's colour cubes: the entry formula of each key kind, the
// storage order, the cache's keys and eviction, and settings beyond what the
// key can hold.

#include "compositor/ChromaKeyFilter.h"
#include "model/LayerFX.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <latch>
#include <limits>
#include <span>
#include <thread>
#include <vector>

namespace tv::compositor {
namespace {

using model::ChromaKeyColor;
using Entry = std::array<float, 4>;

// The entry for red index i, green j, blue k.
Entry entryAt(const ChromaKeyFilter::Cube& cube, int i, int j, int k)
{
    // Entries are four floats each, with red the fastest index, then green, then blue: at
    // dimension 6, (5, 0, 1) starts at float 4 * (5 + 6*0 + 36*1) = 164.
    const auto n = static_cast<std::size_t>(cube.dimension);
    const std::size_t index = 4 * (static_cast<std::size_t>(i) + n * static_cast<std::size_t>(j)
                                   + n * n * static_cast<std::size_t>(k));
    const std::span<const float> entries = cube.entries();
    return {entries[index], entries[index + 1], entries[index + 2], entries[index + 3]};
}

// Absolute per-channel slack for the entry table: expected values such as 0.225 or 0.85 are
// written in decimal, which floats hold only approximately, so exact equality would fail on
// rounding alone.
constexpr float kChromaKeyFilterTolerance = 1e-5f;

TEST(ChromaKeyFilter, BuildCubeEntryTable)
{
    // Each colour sits on the grid of the cube's dimension: index n is n / (dimension - 1).
    struct Case {
        const char* what;
        ChromaKeyColor key;
        float tolerance, softness, spill;
        int dimension;
        std::array<int, 3> index;  // red, green, blue
        Entry expected;            // premultiplied
    };
    const ChromaKeyColor green = ChromaKeyColor::green();
    const ChromaKeyColor blue = ChromaKeyColor::blue();
    const ChromaKeyColor red = ChromaKeyColor::custom(1, 0, 0);
    // The cases bear out the green and blue ramp: dom is the key channel minus the larger of the
    // other two, fully kept below tolerance/2 and fully keyed above tolerance/2 + softness. At
    // dimension 6, {1, 2, 1} is (0.2, 0.4, 0.2): dom 0.2 in 0.14...0.26 gives alpha 0.5,
    // premultiplied (0.1, 0.2, 0.1). With spill 0.5 green drops by half of dom to 0.3, then times
    // 0.5 is 0.15. Custom keys go by distance instead: (0.8, 0, 0) is 0.2 from red, half way along
    // 0.1...0.3.
    const Case cases[] = {
        {"green key: pure green is keyed", green, 0.28f, 0.12f, 0.0f, 6, {0, 5, 0}, {0, 0, 0, 0}},
        {"green key: pure red is kept", green, 0.28f, 0.12f, 0.0f, 6, {5, 0, 0}, {1, 0, 0, 1}},
        {"green key: dom 0.2 is half way", green, 0.28f, 0.12f, 0.0f, 6, {1, 2, 1}, {0.1f, 0.2f, 0.1f, 0.5f}},
        {"green key: dom at half the tolerance is kept", green, 0.4f, 0.12f, 0.0f, 6, {1, 2, 1}, {0.2f, 0.4f, 0.2f, 1}},
        {"green key: dom at half the tolerance plus softness is keyed", green, 0.2f, 0.1f, 0.0f, 6, {1, 2, 1},
         {0, 0, 0, 0}},
        {"green key: spill pulls green down", green, 0.28f, 0.12f, 0.5f, 21, {4, 5, 4}, {0.2f, 0.225f, 0.2f, 1}},
        {"green key: spill leaves green below the others", green, 0.28f, 0.12f, 0.5f, 21, {8, 5, 4},
         {0.4f, 0.25f, 0.2f, 1}},
        {"green key: spill on a ramp pixel", green, 0.28f, 0.12f, 0.5f, 6, {1, 2, 1}, {0.1f, 0.15f, 0.1f, 0.5f}},
        {"blue key: pure blue is keyed", blue, 0.28f, 0.12f, 0.0f, 6, {0, 0, 5}, {0, 0, 0, 0}},
        {"blue key: pure green is kept", blue, 0.28f, 0.12f, 0.0f, 6, {0, 5, 0}, {0, 1, 0, 1}},
        {"blue key: dom 0.2 is half way", blue, 0.28f, 0.12f, 0.0f, 6, {1, 1, 2}, {0.1f, 0.1f, 0.2f, 0.5f}},
        {"blue key: spill pulls blue down", blue, 0.28f, 0.12f, 0.5f, 21, {4, 4, 5}, {0.2f, 0.2f, 0.225f, 1}},
        {"custom red: red itself is keyed", red, 0.1f, 0.01f, 0.0f, 21, {20, 0, 0}, {0, 0, 0, 0}},
        {"custom red: within 0.1 is keyed", red, 0.1f, 0.01f, 0.0f, 21, {19, 1, 0}, {0, 0, 0, 0}},
        {"custom red: beyond the ramp is kept", red, 0.1f, 0.01f, 0.0f, 21, {17, 0, 0}, {0.85f, 0, 0, 1}},
        {"custom red: half way up the ramp", red, 0.1f, 0.2f, 0.0f, 6, {4, 0, 0}, {0.4f, 0, 0, 0.5f}},
        {"custom key: spill changes no colour", ChromaKeyColor::custom(0, 1, 0), 0.1f, 0.1f, 0.9f, 6, {1, 3, 2},
         {0.2f, 0.6f, 0.4f, 1}},
        {"red is the fastest index, blue the slowest", green, 0.28f, 0.12f, 0.5f, 6, {5, 0, 1}, {1, 0, 0.2f, 1}},
    };
    // ASSERT stops at the first case whose cube fails to build, so the entry reads below never
    // touch a null cube.
    for (const Case& c : cases) {
        const ChromaKeyFilter::CubeData cube =
            ChromaKeyFilter::buildCube(c.dimension, c.key, c.tolerance, c.softness, c.spill);
        ASSERT_TRUE(cube) << c.what;
        const Entry got = entryAt(*cube, c.index[0], c.index[1], c.index[2]);
        for (std::size_t channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(got[channel], c.expected[channel], kChromaKeyFilterTolerance) << c.what << ", channel " << channel;
    }
}

// With spill 0 no channel is pulled, so every colour channel of the 9-cube must be its grid value,
// index/8, scaled by the entry's own alpha, whatever the alpha is.
TEST(ChromaKeyFilter, WithoutSpillEveryEntryIsItsGridColourTimesAlpha)
{
    const auto cube = ChromaKeyFilter::buildCube(9, ChromaKeyColor::green(), 0.28f, 0.12f, 0.0f);
    ASSERT_TRUE(cube);
    for (int k = 0; k < 9; ++k)
        for (int j = 0; j < 9; ++j)
            for (int i = 0; i < 9; ++i) {
                const Entry e = entryAt(*cube, i, j, k);
                EXPECT_FLOAT_EQ(e[0], static_cast<float>(i) / 8.0f * e[3]);
                EXPECT_FLOAT_EQ(e[1], static_cast<float>(j) / 8.0f * e[3]);
                EXPECT_FLOAT_EQ(e[2], static_cast<float>(k) / 8.0f * e[3]);
            }
}

// Dimension 2 is the smallest accepted: 2³ = 8 entries of four floats, 32 in all.
TEST(ChromaKeyFilter, BuildCubeRefusesDimensionsOutsideTwoToSixtyFour)
{
    EXPECT_FALSE(ChromaKeyFilter::buildCube(1, ChromaKeyColor::green(), 0.28f, 0.12f, 0.5f));
    EXPECT_FALSE(ChromaKeyFilter::buildCube(65, ChromaKeyColor::green(), 0.28f, 0.12f, 0.5f));
    const auto smallest = ChromaKeyFilter::buildCube(2, ChromaKeyColor::green(), 0.28f, 0.12f, 0.5f);
    ASSERT_TRUE(smallest);
    EXPECT_EQ(smallest->entries().size(), 32u);
}

// The filter's own cubes are 64 per side: 64³ = 262,144 entries times four floats of four bytes is
// 4,194,304 bytes.
TEST(ChromaKeyFilter, CubeDataIsSixtyFourCubedFloatEntries)
{
    ChromaKeyFilter filter;
    const auto cube = filter.cubeData(ChromaKeyColor::green(), 0.28, 0.12, 0.5);
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->dimension, 64);
    EXPECT_EQ(cube->byteSize(), 4'194'304u);
    // Pure green keyed out, pure red kept.
    EXPECT_EQ(entryAt(*cube, 0, 63, 0)[3], 0.0f);
    EXPECT_EQ(entryAt(*cube, 63, 0, 0), (Entry{1, 0, 0, 1}));
}

// The cache key rounds each setting to the nearest fiftieth: 0.28 and 0.289 give 14 and 14.45,
// both 14; 0.29 rounds down as its comment shows; 0.291 gives 14.55, which is 15. The key kind
// counts too, so custom(0, 1, 0) does not share the green key's cube.
TEST(ChromaKeyFilter, SettingsShareACubeWhenTheyRoundToTheSameFiftieth)
{
    ChromaKeyFilter filter;
    const ChromaKeyColor green = ChromaKeyColor::green();
    const auto at028 = filter.cubeData(green, 0.28, 0.12, 0.5);
    EXPECT_EQ(filter.cubeData(green, 0.289, 0.12, 0.5), at028);
    // 0.29 * 50 is 14.499999999999998 in double precision.
    EXPECT_EQ(filter.cubeData(green, 0.29, 0.12, 0.5), at028);
    EXPECT_NE(filter.cubeData(green, 0.291, 0.12, 0.5), at028);
    EXPECT_NE(filter.cubeData(ChromaKeyColor::blue(), 0.28, 0.12, 0.5), at028);
    EXPECT_NE(filter.cubeData(ChromaKeyColor::custom(0, 1, 0), 0.28, 0.12, 0.5), at028);
    EXPECT_EQ(filter.cubeData(ChromaKeyColor::custom(0.2, 0.5, 0.1), 0.28, 0.12, 0.5),
              filter.cubeData(ChromaKeyColor::custom(0.2, 0.5, 0.1), 0.28, 0.12, 0.5));
}

TEST(ChromaKeyFilter, SoftnessZeroBuildsTheMinimumRampUnderItsOwnKey)
{
    ChromaKeyFilter filter;
    const ChromaKeyColor green = ChromaKeyColor::green();
    const auto zero = filter.cubeData(green, 0.28, 0.0, 0.5);
    const auto minimum = filter.cubeData(green, 0.28, 0.01, 0.5);
    EXPECT_NE(zero, minimum);
    EXPECT_EQ(zero->bytes, minimum->bytes);
}

// Capacity 3. After first, second and third are stored, touching first leaves second as the
// oldest, so storing fourth evicts second and only second is built again.
TEST(ChromaKeyFilter, EvictsTheLeastRecentlyUsedCube)
{
    ChromaKeyFilter filter(3);
    const ChromaKeyColor green = ChromaKeyColor::green();
    // Held by the test, so an evicted cube's address cannot come back.
    const auto first = filter.cubeData(green, 0.1, 0.12, 0.5);
    const auto second = filter.cubeData(green, 0.2, 0.12, 0.5);
    const auto third = filter.cubeData(green, 0.3, 0.12, 0.5);
    EXPECT_EQ(filter.cubeData(green, 0.1, 0.12, 0.5), first);  // just used: now the most recent
    const auto fourth = filter.cubeData(green, 0.4, 0.12, 0.5);
    EXPECT_EQ(filter.cubeData(green, 0.1, 0.12, 0.5), first);
    EXPECT_EQ(filter.cubeData(green, 0.3, 0.12, 0.5), third);
    EXPECT_EQ(filter.cubeData(green, 0.4, 0.12, 0.5), fourth);
    EXPECT_NE(filter.cubeData(green, 0.2, 0.12, 0.5), second);  // evicted, built again
}

// The default capacity is 32, and 0 is raised to 1, so even this filter keeps the cube it just
// built and hands it out again.
TEST(ChromaKeyFilter, CapacityIsAtLeastOneAndThirtyTwoForTheSharedFilter)
{
    EXPECT_EQ(ChromaKeyFilter::shared().maxCapacity(), 32);
    EXPECT_EQ(ChromaKeyFilter().maxCapacity(), 32);
    ChromaKeyFilter none(0);
    EXPECT_EQ(none.maxCapacity(), 1);
    const auto kept = none.cubeData(ChromaKeyColor::green(), 0.28, 0.12, 0.5);
    EXPECT_EQ(none.cubeData(ChromaKeyColor::green(), 0.28, 0.12, 0.5), kept);
}

// The latch releases all four threads together so their misses race; every thread and the later
// call must see one pointer, so only one of the racing builds is stored and returned.
TEST(ChromaKeyFilter, ThreadsMissingTheSameKeyAllGetTheFirstStoredCube)
{
    ChromaKeyFilter filter;
    constexpr int kThreads = 4;
    std::vector<ChromaKeyFilter::CubeData> results(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            results[static_cast<std::size_t>(t)] = filter.cubeData(ChromaKeyColor::blue(), 0.3, 0.1, 0.2);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, results[0]);
    EXPECT_EQ(filter.cubeData(ChromaKeyColor::blue(), 0.3, 0.1, 0.2), results[0]);
}

// With capacity 1 any build would evict the held green cube, so still getting it back proves that
// prewarm on a layer without chroma key built nothing.
TEST(ChromaKeyFilter, PrewarmBuildsOnlyForAKeyedLayer)
{
    ChromaKeyFilter filter(1);
    const auto held = filter.cubeData(ChromaKeyColor::green(), 0.28, 0.12, 0.5);
    model::LayerFX fx;
    fx.chromaKeyColor = ChromaKeyColor::blue();
    EXPECT_EQ(filter.prewarm(fx), nullptr);
    // Nothing was built, so the one-cube cache still holds the first cube.
    EXPECT_EQ(filter.cubeData(ChromaKeyColor::green(), 0.28, 0.12, 0.5), held);

    fx.isChromaKeyEnabled = true;
    const auto keyed = filter.prewarm(fx);
    ASSERT_TRUE(keyed);
    EXPECT_EQ(filter.cubeData(ChromaKeyColor::blue(), fx.chromaTolerance, fx.chromaSoftness, fx.spillSuppression),
              keyed);
}

// The largest setting whose product with 50 is below 2^63.
double largestKeyable()
{
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // Start at 2^63/50, step down while the product reaches the limit, then up while the next
    // double still stays below it; the result is the largest double whose product with 50 is below
    // 2^63.
    double value = kLimit / 50.0;
    while (value * 50.0 >= kLimit)
        value = std::nextafter(value, 0.0);
    while (std::nextafter(value, kInfinity) * 50.0 < kLimit)
        value = std::nextafter(value, kInfinity);
    return value;
}

TEST(ChromaKeyFilter, SettingsBeyondTheKeyTakeTheDefaultOrTheLargestKeyableValue)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const double largest = largestKeyable();
    ASSERT_LT(largest * 50.0, 9223372036854775808.0);
    const double justBeyond = std::nextafter(largest, kInfinity);
    const double justBelow = std::nextafter(largest, 0.0);
    const model::LayerFX defaults;
    struct Settings {
        double tolerance, softness, spill;
    };
    struct Case {
        const char* what;
        Settings given;
        Settings same;  // the settings whose cube it gets
    };
    // NaN and both infinities fall back to the LayerFX default, while finite values past the limit
    // clamp to ±largest with their sign. 1.7e308 * 50 overflows to infinity but is clamped, not
    // defaulted, so the check is on the setting, not on its product.
    const Case cases[] = {
        {"NaN tolerance takes the default", {kNaN, 0.3, 0.2}, {defaults.chromaTolerance, 0.3, 0.2}},
        {"infinite softness takes the default", {0.3, kInfinity, 0.2}, {0.3, defaults.chromaSoftness, 0.2}},
        {"-infinite spill takes the default", {0.3, 0.2, -kInfinity}, {0.3, 0.2, defaults.spillSuppression}},
        {"1e300 is clamped", {1e300, 0.2, 0.2}, {largest, 0.2, 0.2}},
        {"-1e300 is clamped with its sign", {-1e300, 0.2, 0.2}, {-largest, 0.2, 0.2}},
        {"a product that overflows to infinity is clamped", {0.3, 0.2, 1.7e308}, {0.3, 0.2, largest}},
        {"the first value at the limit is clamped", {0.3, justBeyond, 0.2}, {0.3, largest, 0.2}},
    };
    ChromaKeyFilter filter(16);
    const ChromaKeyColor green = ChromaKeyColor::green();
    for (const Case& c : cases) {
        const auto got = filter.cubeData(green, c.given.tolerance, c.given.softness, c.given.spill);
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(got, filter.cubeData(green, c.same.tolerance, c.same.softness, c.same.spill)) << c.what;
    }
    // Values the key holds keep their own cube, however unusual.
    const auto atLargest = filter.cubeData(green, 0.3, largest, 0.2);
    EXPECT_NE(filter.cubeData(green, 0.3, justBelow, 0.2), atLargest);
    EXPECT_NE(filter.cubeData(green, -3.0, 0.12, 0.5), filter.cubeData(green, 0.28, 0.12, 0.5));
}

TEST(ChromaKeyFilter, ClampedSettingsBuildTheCubeTheyStandFor)
{
    ChromaKeyFilter filter(4);
    // A tolerance beyond any colour distance keys everything out...
    const auto everything = filter.cubeData(ChromaKeyColor::custom(0.5, 0.5, 0.5), 1e300, 0.12, 0.5);
    // Alpha is the fourth float of each entry, hence start 3 and step 4; alpha / 4 names the
    // failing entry.
    for (std::size_t alpha = 3; alpha < everything->entries().size(); alpha += 4)
        ASSERT_EQ(everything->entries()[alpha], 0.0f) << alpha / 4;
    // ...and one far below zero keys nothing.
    const auto nothing = filter.cubeData(ChromaKeyColor::custom(0.5, 0.5, 0.5), -1e300, 0.12, 0.5);
    for (std::size_t alpha = 3; alpha < nothing->entries().size(); alpha += 4)
        ASSERT_EQ(nothing->entries()[alpha], 1.0f) << alpha / 4;
}

}  // namespace
}  // namespace tv::compositor
