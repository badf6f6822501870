// The parametric band table's rules: headings, shading, default
// frequencies, band reset, switch and field edits, and how a field shows and
// reads numbers in different locales.

#include "audio/ParametricEQBandTable.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using tv::audio::eqtable::BandField;
using tv::model::ParametricEQBand;
namespace eqtable = tv::audio::eqtable;

namespace {

// Checks the parametric band table helpers as plain functions over a vector of ParametricEQBand:
// column headings and row shading, the default frequencies, the whole-table snapshots a reset
// writes, toggling a band's switch, and storing a typed entry. Each edit helper takes the current
// bands and a row and hands back new tables, or nothing when the row is past the end, so every
// case compares against a copy of tenBands() with one band replaced. Showing and reading numbers
// is checked as a round trip in English and German locales.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

// Ten bands at 3000 + i Hz, gain 5, Q 4, enabled unless i is a multiple of 3, so rows 0, 3, 6 and
// 9 start disabled, which the reset cases below rely on.
std::vector<ParametricEQBand> tenBands()
{
    std::vector<ParametricEQBand> bands;
    for (int i = 0; i < 10; ++i)
        bands.emplace_back(3000.0F + static_cast<float>(i), 5.0F, 4.0F, i % 3 != 0);
    return bands;
}

}  // namespace

TEST(ParametricEQBandTable, HeadingsAndShading)
{
    // The last column has an empty heading.
    EXPECT_EQ(eqtable::headings(), (QStringList{"On", "Freq (Hz)", "Gain (dB)", "Q", ""}));
    EXPECT_EQ(eqtable::heading(BandField::gain), QStringLiteral("Gain (dB)"));
    // Shading alternates starting with row 0, so even rows are shaded.
    EXPECT_TRUE(eqtable::isShadedRow(0));
    EXPECT_FALSE(eqtable::isShadedRow(1));
    EXPECT_TRUE(eqtable::isShadedRow(2));
}

TEST(ParametricEQBandTable, DefaultFrequenciesCoverTheFirstEightRows)
{
    const float expected[] = {64, 125, 250, 500, 1000, 2000, 4000, 8000};
    for (size_t row = 0; row < 8; ++row)
        EXPECT_EQ(eqtable::defaultFrequency(row), expected[row]);
    // Defaults exist only for rows 0 to 7; row 8 has none.
    EXPECT_EQ(eqtable::defaultFrequency(8), std::nullopt);
}

TEST(ParametricEQBandTable, ResetWritesGainThenQThenTheDefaultFrequency)
{
    struct Case {
        size_t row;
        std::vector<ParametricEQBand> steps;  // band `row` after each write
    };
    const auto bands = tenBands();
    // Each step is the whole table after one write: gain goes to 0 first, then Q to 1, then the
    // frequency to the row's default. For row 3 that is {3003,5,4,off} to {3003,0,4,off}, then
    // {3003,0,1,off}, then {500,0,1,off}. Row 10 is past the end and yields no writes.
    const Case cases[] = {
        {3, {{3003, 0, 4, false}, {3003, 0, 1, false}, {500, 0, 1, false}}},
        {0, {{3000, 0, 4, false}, {3000, 0, 1, false}, {64, 0, 1, false}}},
        {7, {{3007, 0, 4, true}, {3007, 0, 1, true}, {8000, 0, 1, true}}},
        {2, {{3002, 0, 4, true}, {3002, 0, 1, true}, {250, 0, 1, true}}},
        // Past the eighth row the frequency stays; a disabled band stays disabled.
        {9, {{3009, 0, 4, false}, {3009, 0, 1, false}}},
        {10, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const auto writes = eqtable::resetWrites(bands, c.row);
        ASSERT_EQ(writes.size(), c.steps.size());
        for (size_t k = 0; k < writes.size(); ++k) {
            // Every snapshot starts from the original table, so each write may touch only band
            // `row`.
            auto expected = bands;
            expected[c.row] = c.steps[k];
            EXPECT_EQ(writes[k], expected) << "write " << k;
        }
    }
    // An empty table yields no writes, even for row 0.
    EXPECT_TRUE(eqtable::resetWrites({}, 0).empty());
}

TEST(ParametricEQBandTable, SwitchFlipsOnlyItsBand)
{
    const auto bands = tenBands();
    // Row 4 starts enabled (4 % 3 != 0), so the toggle turns it off.
    const auto edited = eqtable::bandsWithEnabledToggled(bands, 4);
    ASSERT_TRUE(edited.has_value());
    auto expected = bands;
    expected[4].isEnabled = !expected[4].isEnabled;
    EXPECT_EQ(*edited, expected);
    EXPECT_EQ(eqtable::bandsWithEnabledToggled(bands, 10), std::nullopt);
}

TEST(ParametricEQBandTable, EntriesAreStoredAsEnteredWhenTheyParse)
{
    struct Case {
        BandField field;
        QString text;
        std::optional<ParametricEQBand> band;  // band 1 afterwards; none = no write
    };
    // English grouping is accepted ("25,000"), and a Q of -1 is stored as typed, with no range
    // limit. Text that is empty, not a number, not finite or beyond float range ("1e39") gives no
    // write.
    const Case cases[] = {
        {BandField::gain, "20", ParametricEQBand{3001, 20, 4, true}},
        {BandField::frequency, "25,000", ParametricEQBand{25000, 5, 4, true}},
        {BandField::q, "0.5", ParametricEQBand{3001, 5, 0.5F, true}},
        {BandField::q, "-1", ParametricEQBand{3001, 5, -1, true}},
        {BandField::gain, "abc", std::nullopt},
        {BandField::gain, "", std::nullopt},
        {BandField::frequency, "nan", std::nullopt},
        {BandField::frequency, "inf", std::nullopt},
        {BandField::frequency, "1e39", std::nullopt},
    };
    const auto bands = tenBands();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto edited = eqtable::bandsWithEntry(bands, 1, c.field, c.text, kEnglish);
        ASSERT_EQ(edited.has_value(), c.band.has_value());
        if (!edited)
            continue;
        auto expected = bands;
        expected[1] = *c.band;
        EXPECT_EQ(*edited, expected);
        // Reading the same field back confirms the entry landed in the field it named.
        EXPECT_EQ(eqtable::fieldValue((*edited)[1], c.field), eqtable::fieldValue(*c.band, c.field));
    }
    EXPECT_EQ(eqtable::bandsWithEntry(bands, 10, BandField::gain, "1", kEnglish), std::nullopt);
}

TEST(ParametricEQBandTable, ValuesShowInTheLocaleFormatWithTheFloatsShortestDigits)
{
    struct Case {
        float value;
        QLocale locale;
        QString text;
    };
    // German uses "." to group thousands and "," as the decimal mark.
    const Case cases[] = {
        {1000.0F, kEnglish, "1,000"}, {0.707F, kEnglish, "0.707"}, {-3.5F, kEnglish, "-3.5"},
        {20000.0F, kEnglish, "20,000"}, {0.0F, kEnglish, "0"}, {1000.5F, kGerman, "1.000,5"},
        {0.1F, kGerman, "0,1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eqtable::formatValue(c.value, c.locale), c.text) << c.value;
        // Parsing the shown text must give back exactly the same float.
        EXPECT_EQ(eqtable::parseValue(c.text, c.locale), c.value) << c.text.toStdString();
    }
    EXPECT_EQ(eqtable::parseValue("2,5", kGerman), 2.5F);
    // Round trips for values with long shortest forms, up to the largest float, must be exact.
    for (const float value : {0.1F, 1.0F / 3.0F, 12345.678F, 1e-7F, std::numeric_limits<float>::max()})
        EXPECT_EQ(eqtable::parseValue(eqtable::formatValue(value, kEnglish), kEnglish), value) << value;
}
