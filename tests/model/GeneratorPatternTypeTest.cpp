/*
 * Checks each GeneratorPatternType case against its raw JSON text, display name, category and
 * symbol name, and checks that decoding takes only exact raw texts. The expected rows follow
 * kAllGeneratorPatternTypes in declaration order, so adding or reordering a case means updating
 * the table here. Each raw text is also decoded through json::decode, which ties the shared JSON
 * coding to the same texts that toString gives.
 */
#include "model/GeneratorPatternType.h"
#include "model/JsonCoding.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tv::model;

// Checked at compile time, so json::decode<GeneratorPatternType> is usable in the tests below
// without any runtime setup.
static_assert(json::NamedEnum<GeneratorPatternType>);

TEST(GeneratorPatternType, CasesCarryTheirTexts)
{
    struct Case {
        GeneratorPatternType type;
        const char* raw;
        const char* display;
        const char* category;
        const char* symbol;
    };
    const Case cases[] = {
        {GeneratorPatternType::colorBarsSMPTE, "smpte_bars", "SMPTE Color Bars", "Test Cards & Bars",
         "rectangle.split.3x3.fill"},
        {GeneratorPatternType::colorBarsEBU, "ebu_bars", "EBU Color Bars", "Test Cards & Bars",
         "rectangle.split.3x3.fill"},
        {GeneratorPatternType::alignmentGrid, "alignment_grid", "Alignment Grid & Crosshair", "Calibration Grids",
         "grid"},
        {GeneratorPatternType::checkerboard, "checkerboard", "Focus Checkerboard", "Calibration Grids",
         "checkerboard.rectangle"},
        {GeneratorPatternType::luminanceRamp, "luminance_ramp", "Luminance Gradient", "Calibration Grids",
         "circle.lefthalf.filled.inverse"},
        {GeneratorPatternType::solidBlack, "solid_black", "Solid Black (0 IRE)", "Solids & Backdrops",
         "square.fill"},
        {GeneratorPatternType::solidWhite, "solid_white", "Solid White (100 IRE)", "Solids & Backdrops", "square"},
        {GeneratorPatternType::solidColor, "solid_color", "Solid Color", "Solids & Backdrops", "paintpalette.fill"},
    };
    // The row count must match the list exactly, so a new case left out of the table fails here
    // before the per-row checks run.
    ASSERT_EQ(std::size(cases), kAllGeneratorPatternTypes.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The index is compared as well as the texts, so a case moved in the enumeration breaks
        // this test even if its texts still match.
        EXPECT_EQ(kAllGeneratorPatternTypes[i], c.type) << "declaration order";
        EXPECT_EQ(toString(c.type), QString::fromUtf8(c.raw));
        EXPECT_EQ(displayName(c.type), QString::fromUtf8(c.display));
        EXPECT_EQ(category(c.type), QString::fromUtf8(c.category));
        EXPECT_EQ(symbolName(c.type), QString::fromUtf8(c.symbol));
        auto decoded = json::decode<GeneratorPatternType>(QJsonValue(QString::fromUtf8(c.raw)));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, c.type);
    }
}

TEST(GeneratorPatternType, OnlyExactRawValuesDecode)
{
    for (const char* text : {"SMPTE_BARS", "SMPTE Color Bars", "colorBarsSMPTE", "", "smpte_bars "}) {
        // The typed null pointer only selects the fromString overload for this enumeration. Case
        // changes, the display name, the enumerator's own name, an empty text and a trailing space
        // are all refused.
        EXPECT_FALSE(fromString(QString::fromUtf8(text), static_cast<GeneratorPatternType*>(nullptr))) << text;
        auto r = json::decode<GeneratorPatternType>(QJsonValue(QString::fromUtf8(text)));
        EXPECT_FALSE(r) << text;
    }
    // A JSON number is refused too; the type is decoded only from its string.
    EXPECT_FALSE(json::decode<GeneratorPatternType>(QJsonValue(1)));
    // Two equal cases collapse to one entry, so qHash and equality agree for this enumeration.
    QSet<GeneratorPatternType> set{GeneratorPatternType::checkerboard, GeneratorPatternType::checkerboard};
    EXPECT_EQ(set.size(), 1);
}
