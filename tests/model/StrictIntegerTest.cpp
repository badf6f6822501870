/*
 * Table test for parseStrictInteger: it must return the qint64 value of a string made of at most
 * one leading + or - and one or more ASCII digits, and nullopt for anything else.
 */
#include "model/StrictInteger.h"

#include <QString>

#include <gtest/gtest.h>

#include <limits>

using namespace tv::model;

TEST(StrictInteger, AcceptsOnlySignAndAsciiDigits)
{
    struct Case {
        const char16_t* text;
        std::optional<qint64> value;
    };
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    // Leading zeros pass, and the exact qint64 limits parse, while one past either end or a longer
    // run of digits gives nullopt, as do blanks, exponents, hex and non-ASCII digits.
    const Case cases[] = {
        {u"0", 0},
        {u"007", 7},
        {u"+5", 5},
        {u"-12", -12},
        {u"9223372036854775807", kMax},
        {u"-9223372036854775808", kMin},
        {u"9223372036854775808", std::nullopt},
        {u"-9223372036854775809", std::nullopt},
        {u"99999999999999999999", std::nullopt},
        {u"", std::nullopt},
        {u"+", std::nullopt},
        {u"-", std::nullopt},
        {u" 5", std::nullopt},
        {u"5 ", std::nullopt},
        {u"+-5", std::nullopt},
        {u"1e3", std::nullopt},
        {u"12A", std::nullopt},
        {u"0x10", std::nullopt},
        {u"\u0665", std::nullopt},  // ARABIC-INDIC DIGIT FIVE is not an ASCII digit
        {u"\uFF11", std::nullopt},  // FULLWIDTH DIGIT ONE
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseStrictInteger(QStringView(c.text)), c.value) << QString::fromUtf16(c.text).toStdString();
    }
}
