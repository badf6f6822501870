/*
 * Checks how RelationalCueNumber turns cue text into a list of integer segments, and how ordering,
 * equality and hashing use those segments while ignoring the trimmed text kept as rawString.
 */
#include "model/RelationalCueNumber.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tv::model;

namespace {

// Reports a parse failure through EXPECT_TRUE but still returns a value parsed from "0", so the
// calling table keeps running.
RelationalCueNumber number(const char* text)
{
    auto parsed = RelationalCueNumber::parse(QString::fromUtf8(text));
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(*RelationalCueNumber::parse(u"0"));
}

}  // namespace

TEST(RelationalCueNumber, Parsing)
{
    struct Case {
        const char* text;
        std::optional<std::vector<qint64>> segments;
        const char* raw;
    };
    // Parse trims the text and drops everything before the first digit, signs included. It then
    // splits the rest on dots and drops any piece that is not a whole integer or does not fit in
    // qint64. If no pieces are left, there is no value.
    const Case cases[] = {
        {"  Q12.3 \n", std::vector<qint64>{12, 3}, "Q12.3"},
        {"1", std::vector<qint64>{1}, "1"},
        {"A", std::nullopt, nullptr},
        {"", std::nullopt, nullptr},
        {"   ", std::nullopt, nullptr},
        {".5", std::vector<qint64>{5}, ".5"},
        {"1..2", std::vector<qint64>{1, 2}, "1..2"},
        {"1.a.2", std::vector<qint64>{1, 2}, "1.a.2"},
        {"12A", std::nullopt, nullptr},
        {"A12", std::vector<qint64>{12}, "A12"},
        {"-3", std::vector<qint64>{3}, "-3"},
        {"1.-2", std::vector<qint64>{1, -2}, "1.-2"},
        {"1.+2", std::vector<qint64>{1, 2}, "1.+2"},
        {"1.0", std::vector<qint64>{1, 0}, "1.0"},
        {"...", std::nullopt, nullptr},
        {"Q 5", std::vector<qint64>{5}, "Q 5"},  // the blank belongs to the dropped prefix
        {"1. 5", std::vector<qint64>{1}, "1. 5"},
        {"99999999999999999999.2", std::vector<qint64>{2}, "99999999999999999999.2"},
        {"9223372036854775807", std::vector<qint64>{9223372036854775807LL}, "9223372036854775807"},
    };
    for (const Case& c : cases) {
        const auto parsed = RelationalCueNumber::parse(QString::fromUtf8(c.text));
        ASSERT_EQ(parsed.has_value(), c.segments.has_value()) << '"' << c.text << '"';
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->segments(), *c.segments) << c.text;
        EXPECT_EQ(parsed->rawString(), QString::fromUtf8(c.raw)) << c.text;
    }
}

TEST(RelationalCueNumber, Ordering)
{
    struct Case {
        const char* left;
        const char* right;
        bool less;
    };
    // 1.-1 sorts before 1, yet 1 sorts before 1.0, as if a missing segment compared like 0 and
    // only a tie fell to the shorter list; segments compare as numbers, so 1.5 precedes 1.10.
    const Case cases[] = {
        {"2", "10", true},      {"10", "2", false},    {"1.5", "1.10", true}, {"1.10", "1.5", false},
        {"1", "1.0", true},     {"1.0", "1", false},   {"1.0", "1.00", false}, {"1.-1", "1", true},
        {"1", "1.-1", false},   {"1.9", "2", true},    {"Q3", "4", true},      {"1.2.3", "1.2.3.0", true},
        {"-1", "0.5", false},  // "-1" reads 1
    };
    for (const Case& c : cases) {
        const auto l = number(c.left);
        const auto r = number(c.right);
        EXPECT_EQ(l < r, c.less) << c.left << " < " << c.right;
        // The mirrored checks tie >, >= and <= to the same order as <.
        EXPECT_EQ(r > l, c.less) << c.left << " < " << c.right;
        EXPECT_EQ(l >= r, !c.less) << c.left << " >= " << c.right;
        EXPECT_EQ(r <= l, !c.less) << c.right << " <= " << c.left;
    }
}

TEST(RelationalCueNumber, EqualityIgnoresTheText)
{
    EXPECT_EQ(number("Q1.5"), number("1.5"));
    EXPECT_EQ(number("1.0"), number("1.00"));
    // 05 reads as the number 5, so both texts give the segments {1, 5}.
    EXPECT_EQ(number("1.05"), number("1.5"));
    EXPECT_NE(number("1"), number("1.0"));
    EXPECT_FALSE(number("1.0") < number("1.00"));
    EXPECT_FALSE(number("1.00") < number("1.0"));
    // Equal values must hash alike under the same seed, which lets QSet merge 1.0 and 1.00 while
    // keeping 1 apart, leaving two elements.
    EXPECT_EQ(qHash(number("Q1.5"), 3), qHash(number("1.5"), 3));
    QSet<RelationalCueNumber> set{number("1.0"), number("1.00"), number("1")};
    EXPECT_EQ(set.size(), 2);
}
