/*
 * Checks parseResolutionString, which reads width-by-height text into a ResolutionSize, against a
 * table of accepted and rejected spellings and against the text of every canvas resolution preset.
 */
#include "model/CanvasResolutionPreset.h"
#include "model/ResolutionSize.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tv::model;

TEST(ResolutionSize, ParseResolutionStringTable)
{
    struct Case {
        const char16_t* text;
        std::optional<ResolutionSize> expected;
    };
    // Accepted forms put x, X or U+00D7 between two positive ASCII integers that fit in qint64.
    // Plus signs, leading zeros and spaces or tabs around each number are allowed. Zero, a minus
    // sign, a fraction, an exponent or a second separator all give no value.
    const Case cases[] = {
        {u"1920x1080", ResolutionSize{1920, 1080}},
        {u"1920\u00D71080", ResolutionSize{1920, 1080}},
        {u"1920X1080", ResolutionSize{1920, 1080}},
        {u" 1920 x\t1080\t", ResolutionSize{1920, 1080}},
        {u"+1920x+1080", ResolutionSize{1920, 1080}},
        {u"1x1", ResolutionSize{1, 1}},
        {u"9223372036854775807x007", ResolutionSize{9223372036854775807, 7}},
        {u"Custom", std::nullopt},
        {u"", std::nullopt},
        {u"1920", std::nullopt},
        {u"x1080", std::nullopt},
        {u"1920x", std::nullopt},
        {u"1920x \t", std::nullopt},
        {u"1920x1080x3", std::nullopt},
        {u"1920xx1080", std::nullopt},
        {u"0x1080", std::nullopt},
        {u"1920x0", std::nullopt},
        {u"-1920x1080", std::nullopt},
        {u"-0x5", std::nullopt},
        {u"19 20x1080", std::nullopt},
        {u"1920.0x1080", std::nullopt},
        {u"1e3x1080", std::nullopt},
        {u"9223372036854775808x1", std::nullopt},
        {u"+x1080", std::nullopt},
        // Line breaks and other Unicode blanks are not trimmed.
        {u"1920x1080\n", std::nullopt},
        {u"\u00A01920x1080", std::nullopt},
        // Only ASCII digits.
        {u"\uFF11\uFF19\uFF12\uFF10x1080", std::nullopt},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(parseResolutionString(text), c.expected) << text.toStdString();
    }
}

TEST(ResolutionSize, EveryPresetButCustomReadsAsItsSize)
{
    // Custom must not parse, and every other preset must print back as width, lowercase x and
    // height with no padding, matching its text exactly.
    for (CanvasResolutionPreset preset : kAllCanvasResolutionPresets) {
        const QString text = toString(preset);
        const std::optional<ResolutionSize> size = parseResolutionString(text);
        if (preset == CanvasResolutionPreset::custom) {
            EXPECT_FALSE(size);
            continue;
        }
        ASSERT_TRUE(size) << text.toStdString();
        EXPECT_EQ(QStringLiteral("%1x%2").arg(size->width).arg(size->height), text);
    }
}
