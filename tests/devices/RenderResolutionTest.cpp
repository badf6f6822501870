/*
 * Table tests for the render-size rules. normalizedTargetSize turns a requested width and height
 * into an even size no smaller than 320 by 240 and no larger than kMaximumSide per side, or
 * nothing when a side is not positive. resolutionForPreset maps preset text to a size.
 */
#include "devices/RenderResolution.h"
#include "media/PixelBuffer.h"

#include <gtest/gtest.h>

namespace tv::devices {
namespace {

constexpr int kMax = media::PixelBuffer::kMaximumSide;

TEST(RenderResolution, NormalizedTargetSizeTable)
{
    struct Case {
        int width, height;
        std::optional<RenderSize> expected;
    };
    // Odd sides drop by one (1919 x 1079 to 1918 x 1078, 321 x 241 to 320 x 240), and a side over
    // kMax is capped alone, leaving the other side as it was.
    const Case cases[] = {
        {1920, 1080, RenderSize{1920, 1080}},
        {1919, 1079, RenderSize{1918, 1078}},
        {320, 240, RenderSize{320, 240}},
        {321, 241, RenderSize{320, 240}},
        {322, 242, RenderSize{322, 242}},
        {200, 100, RenderSize{320, 240}},
        {1, 1, RenderSize{320, 240}},
        {0, 1080, std::nullopt},
        {1920, 0, std::nullopt},
        {-4, -4, std::nullopt},
        {kMax, kMax, RenderSize{kMax, kMax}},
        {kMax + 1, 1080, RenderSize{kMax, 1080}},
        {1920, 100000, RenderSize{1920, kMax}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizedTargetSize(c.width, c.height), c.expected) << c.width << " x " << c.height;
}

TEST(RenderResolution, PresetTable)
{
    const RenderSize stage{1280, 800};
    const RenderSize custom{333, 201};
    struct Case {
        const char* preset;
        RenderSize expected;
    };
    // Only the exact preset texts match; any other text, case changes included, falls back to the
    // stage size, and "Custom" takes the custom size through the same rules, 333 x 201 giving 332
    // x 240.
    const Case cases[] = {
        {"1920x1080", {1920, 1080}},
        {"3840x2160", {3840, 2160}},
        {"1280x720", {1280, 720}},
        {"2560x1440", {2560, 1440}},
        {"1920x1440", {1920, 1440}},
        {"2732x2048", {2732, 2048}},
        {"1920x1200", {1920, 1200}},
        {"Custom", {332, 240}},
        {"Same as HDMI Output", stage},
        {"1920X1080", stage},  // exact text only
        {"custom", stage},
        {"", stage},
        {"no such preset", stage},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolutionForPreset(QString::fromLatin1(c.preset), custom, stage), c.expected) << c.preset;
}

TEST(RenderResolution, CustomSizeIsRaisedEvenedAndCapped)
{
    const RenderSize stage{1920, 1080};
    struct Case {
        RenderSize custom, expected;
    };
    // 1921 x 1081 becomes 1920 x 1080 by dropping the odd pixel alone, and only kMax caps a side.
    const Case cases[] = {
        {{333, 201}, {332, 240}},
        {{100, 100}, {320, 240}},
        {{1921, 1081}, {1920, 1080}},
        {{kMax + 7, 70000}, {kMax, kMax}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolutionForPreset(QStringLiteral("Custom"), c.custom, stage), c.expected)
            << c.custom.width << " x " << c.custom.height;
}

}  // namespace
}  // namespace tv::devices
