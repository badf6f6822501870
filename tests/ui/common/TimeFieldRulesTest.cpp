// The time field's format and parse tables, with the grammar's edges: no
// words or hex, and a total that overflows is refused like garbage.

#include "ui/common/TimeFieldRules.h"

#include <gtest/gtest.h>

#include <limits>

namespace tv::ui {
namespace {

TEST(TimeFieldRules, FormatsMinutesSecondsAndTenths)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00.0"},       {59.99, "00:59.9"},        {61.25, "01:01.2"},  {3599.9, "59:59.9"},
        {3600, "01:00:00.0"}, {360000.5, "100:00:00.5"}, {-4, "00:00.0"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00.0"}, {std::numeric_limits<double>::infinity(), "00:00.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(time_field::formatTime(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
    EXPECT_FALSE(time_field::formatTime(1e300).contains(QLatin1Char('-'))) << "saturated, never wrapped";
}

TEST(TimeFieldRules, ParsesTheGrammarAndRefusesEverythingElse)
{
    const struct {
        const char* text;
        std::optional<double> seconds;
    } cases[] = {
        {"12.5", 12.5},      {"1:15", 75},        {"0:75", 75},        {"1:00:00", 3600},  {"-1:30", -30},
        {"::1:30", 90},      {"1e2", 100},        {"1:30:", 90},     {"", std::nullopt}, {"abc", std::nullopt},
        {"1:2:3:4", std::nullopt}, {"12:", std::nullopt}, {"1 :30", std::nullopt}, {"1,5", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"0x10", std::nullopt}, {"1:inf", std::nullopt},
        {"1e308:0", std::nullopt},  // finite pieces summing to infinity
        {"1e309", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(time_field::parseTime(QString::fromLatin1(c.text)), c.seconds) << c.text;
}

}  // namespace
}  // namespace tv::ui
