#include "devices/capture/CaptureFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace tv::devices {
namespace {

CaptureFormat format(int width, int height, std::vector<double> topRates, const char* layout = "YUYV")
{
    CaptureFormat f{width, height, QString::fromLatin1(layout), {}};
    for (const double rate : topRates)
        f.frameRateRanges.push_back({1.0, rate});
    return f;
}

TEST(CaptureFormatPreference, ComparatorTable)
{
    struct Case {
        const char* what;
        CaptureFormat a;
        CaptureFormat b;
        bool aFirst;
        bool bFirst;
    };
    const Case cases[] = {
        {"1080p60 before 2160p30", format(1920, 1080, {60}), format(3840, 2160, {30}), true, false},
        {"1080p59.94 counts as 60", format(1920, 1080, {59.94}), format(3840, 2160, {30}), true, false},
        {"1080p50 does not", format(1920, 1080, {50}), format(3840, 2160, {30}), false, true},
        {"exactly 59 counts", format(1920, 1080, {59.0}), format(3840, 2160, {60}), true, false},
        {"1920x1200 at 60 is not full HD", format(1920, 1200, {60}), format(1920, 1080, {60}), false, true},
        {"larger area first", format(3840, 2160, {30}), format(1920, 1080, {30}), true, false},
        {"equal area: higher top rate", format(1280, 720, {60}), format(1280, 720, {30}), true, false},
        {"top rate is the largest of the ranges", format(1280, 720, {15, 60, 30}), format(1280, 720, {50}), true,
         false},
        {"no ranges rate 0", format(1280, 720, {}), format(1280, 720, {5}), false, true},
        {"same size and rate: neither", format(1920, 1080, {60}, "YUYV"), format(1920, 1080, {60}, "MJPG"), false,
         false},
        {"both full HD 60, higher rate still first", format(1920, 1080, {60}), format(1920, 1080, {59.94}), true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isPreferredFormat(c.a, c.b), c.aFirst);
        EXPECT_EQ(isPreferredFormat(c.b, c.a), c.bFirst);
    }
}

TEST(CaptureFormatPreference, PicksByStableOrder)
{
    struct Case {
        const char* what;
        std::vector<CaptureFormat> formats;
        std::optional<std::size_t> chosen;
    };
    const Case cases[] = {
        {"none", {}, std::nullopt},
        {"2160p30 and 1080p59.94: the 1080p", {format(3840, 2160, {30}), format(1920, 1080, {59.94})}, 1},
        {"largest 1080p rate 50: the largest format",
         {format(1920, 1080, {50}), format(3840, 2160, {30}), format(1280, 720, {60})},
         1},
        {"two layouts of 1080p60 keep the device's order",
         {format(1280, 720, {60}), format(1920, 1080, {60}, "MJPG"), format(1920, 1080, {60}, "YUYV")},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(preferredFormatIndex(c.formats), c.chosen);
    }
}

TEST(CaptureFormatPreference, RateRangeIsTheHighestMaximumFirstOfEquals)
{
    CaptureFormat f{1920, 1080, QStringLiteral("YUYV"), {{1, 30}, {10, 60}, {20, 60}, {1, 15}}};
    EXPECT_EQ(preferredFrameRateRange(f), (CaptureFrameRateRange{10, 60}));
    EXPECT_EQ(preferredFrameRateRange(CaptureFormat{}), std::nullopt);
}

}  // namespace
}  // namespace tv::devices
