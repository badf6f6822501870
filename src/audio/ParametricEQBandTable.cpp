/*
 * Pure helpers behind the band table: edits copy the band span into a new vector and change one
 * band, returning nothing for a row past the end. bandsWithEntry parses the text with parseValue
 * and then delegates to bandsWithField, and resetWrites chains bandsWithField so each list builds
 * on the one before. formatValue and parseValue carry floats through the locale's text so that a
 * shown value reads back as the same float.
 */
#include "audio/ParametricEQBandTable.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace tv::audio::eqtable {

namespace {

constexpr std::array<float, 8> kDefaultFrequencies = {64.0F, 125.0F, 250.0F, 500.0F,
                                                      1000.0F, 2000.0F, 4000.0F, 8000.0F};

// 2^128 - 2^103: a decimal of this magnitude or more rounds to infinity as a float.
constexpr double kFloatOverflow = 0x1.ffffffp127;

// The writable twin of fieldValue; the return after the switch is reached only for a value outside
// the enum.
float& fieldRef(model::ParametricEQBand& band, BandField field)
{
    switch (field) {
    case BandField::frequency:
        return band.frequency;
    case BandField::gain:
        return band.gain;
    case BandField::q:
        return band.q;
    }
    return band.q;
}

}  // namespace

QStringList headings()
{
    return {QString::fromLatin1(kOnHeading), QString::fromLatin1(kFrequencyHeading),
            QString::fromLatin1(kGainHeading), QString::fromLatin1(kQHeading), QString()};
}

QString heading(BandField field)
{
    switch (field) {
    case BandField::frequency:
        return QString::fromLatin1(kFrequencyHeading);
    case BandField::gain:
        return QString::fromLatin1(kGainHeading);
    case BandField::q:
        return QString::fromLatin1(kQHeading);
    }
    return {};
}

// Rows count from 0, so rows 0, 2, 4 ... are shaded.
bool isShadedRow(size_t row) { return row % 2 == 0; }

std::optional<float> defaultFrequency(size_t row)
{
    if (row >= kDefaultFrequencies.size())
        return std::nullopt;
    return kDefaultFrequencies[row];
}

float fieldValue(const model::ParametricEQBand& band, BandField field)
{
    switch (field) {
    case BandField::frequency:
        return band.frequency;
    case BandField::gain:
        return band.gain;
    case BandField::q:
        return band.q;
    }
    return band.q;
}

QString formatValue(float value, const QLocale& locale)
{
    // Infinity and NaN take the locale's own text for them.
    if (!std::isfinite(value))
        return locale.toString(static_cast<double>(value));
    // The shortest digits of the float itself: formatting the widened
    // double would show 0.707 as 0.7070000171661377.
    std::array<char, 64> digits{};
    // With no precision given, to_chars writes the shortest digits that read back as this float,
    // e.g. "0.707" for 0.707F.
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc())
        return locale.toString(static_cast<double>(value));
    double shortest = 0.0;
    // Read back as a double, those digits give the double nearest 0.707, whose shortest form is
    // again "0.707"; the locale then supplies its decimal point, e.g. "0,707" in a German locale.
    std::from_chars(digits.data(), end, shortest);
    return locale.toString(shortest, 'f', QLocale::FloatingPointShortest);
}

std::optional<float> parseValue(const QString& text, const QLocale& locale)
{
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    // Rejects text that does not parse, infinity or NaN, and magnitudes that would round to float
    // infinity: e.g. 3.5e38 is above the bound and gives none.
    if (!ok || !std::isfinite(value) || std::fabs(value) >= kFloatOverflow)
        return std::nullopt;
    // Magnitudes between the largest float and the overflow bound round to
    // the largest float (its shortest text, 3.4028235e38, lies there).
    return static_cast<float>(std::clamp<double>(value, std::numeric_limits<float>::lowest(),
                                                 std::numeric_limits<float>::max()));
}

std::optional<std::vector<model::ParametricEQBand>> bandsWithEnabledToggled(
    std::span<const model::ParametricEQBand> bands, size_t row)
{
    if (row >= bands.size())
        return std::nullopt;
    // The caller's span is left untouched; the whole edited list is returned.
    std::vector<model::ParametricEQBand> edited(bands.begin(), bands.end());
    edited[row].isEnabled = !edited[row].isEnabled;
    return edited;
}

std::optional<std::vector<model::ParametricEQBand>> bandsWithField(std::span<const model::ParametricEQBand> bands,
                                                                   size_t row, BandField field, float value)
{
    if (row >= bands.size())
        return std::nullopt;
    std::vector<model::ParametricEQBand> edited(bands.begin(), bands.end());
    // Stored as given, with no range check: a negative frequency or zero Q is kept.
    fieldRef(edited[row], field) = value;
    return edited;
}

std::optional<std::vector<model::ParametricEQBand>> bandsWithEntry(std::span<const model::ParametricEQBand> bands,
                                                                   size_t row, BandField field, const QString& text,
                                                                   const QLocale& locale)
{
    const auto value = parseValue(text, locale);
    if (!value)
        return std::nullopt;
    return bandsWithField(bands, row, field, *value);
}

std::vector<std::vector<model::ParametricEQBand>> resetWrites(std::span<const model::ParametricEQBand> bands,
                                                             size_t row)
{
    std::vector<std::vector<model::ParametricEQBand>> writes;
    // Only this first write can fail on the row; the later ones reuse a row already known to
    // exist, so they are dereferenced without a check.
    auto current = bandsWithField(bands, row, BandField::gain, kResetGainDB);
    if (!current)
        return writes;
    writes.push_back(*current);
    // Each write starts from the previous list, so the last one holds every change: for row 3 the
    // third list has gain 0, Q 1 and 500 Hz.
    writes.push_back(*bandsWithField(writes.back(), row, BandField::q, kResetQ));
    // A row past the eighth, e.g. row 9 of 10, gets only the gain and Q writes.
    if (const auto frequency = defaultFrequency(row))
        writes.push_back(*bandsWithField(writes.back(), row, BandField::frequency, *frequency));
    return writes;
}

}  // namespace tv::audio::eqtable
