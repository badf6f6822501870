#pragma once
// The parametric band table's rules apart from drawing: headings, row
// shading, how a field shows and reads a number, and the edits its controls
// make, each a pure function from the old band list to the new one (nothing
// when the row no longer exists). Main thread (pure; any thread works).

#include "model/ParametricEQBand.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <vector>

namespace tv::audio::eqtable {

// The numeric columns of a row, left to right.
enum class BandField { frequency, gain, q };

inline constexpr const char* kOnHeading = "On";
inline constexpr const char* kFrequencyHeading = "Freq (Hz)";
inline constexpr const char* kGainHeading = "Gain (dB)";
inline constexpr const char* kQHeading = "Q";

inline constexpr float kResetGainDB = 0.0F;
inline constexpr float kResetQ = 1.0F;

// "On", "Freq (Hz)", "Gain (dB)", "Q", and the reset column's empty heading.
[[nodiscard]] QStringList headings();
[[nodiscard]] QString heading(BandField field);

// The first, third, ... row is shaded.
[[nodiscard]] bool isShadedRow(size_t row);

// Rows 0 ... 7 reset to 64, 125, 250, 500, 1000, 2000, 4000, 8000 Hz; later
// rows have no default frequency.
[[nodiscard]] std::optional<float> defaultFrequency(size_t row);

[[nodiscard]] float fieldValue(const model::ParametricEQBand& band, BandField field);

// The shortest text that reads back as the same float, in the locale's
// decimal format (its decimal point and grouping).
[[nodiscard]] QString formatValue(float value, const QLocale& locale = QLocale());
// The locale's reading of an entry. None when it does not parse, or parses
// to a value that is not finite (such a value could not be saved).
[[nodiscard]] std::optional<float> parseValue(const QString& text, const QLocale& locale = QLocale());

[[nodiscard]] std::optional<std::vector<model::ParametricEQBand>> bandsWithEnabledToggled(
    std::span<const model::ParametricEQBand> bands, size_t row);
// The field as entered: no range is imposed.
[[nodiscard]] std::optional<std::vector<model::ParametricEQBand>> bandsWithField(
    std::span<const model::ParametricEQBand> bands, size_t row, BandField field, float value);
// A committed entry: the list with the field set when the text parses.
[[nodiscard]] std::optional<std::vector<model::ParametricEQBand>> bandsWithEntry(
    std::span<const model::ParametricEQBand> bands, size_t row, BandField field, const QString& text,
    const QLocale& locale = QLocale());

// The successive lists the reset button of a row writes: gain 0 dB, then
// Q 1, then (rows 0 ... 7 only) the row's default frequency. The band's
// switch is left alone. Empty when the row does not exist.
[[nodiscard]] std::vector<std::vector<model::ParametricEQBand>> resetWrites(
    std::span<const model::ParametricEQBand> bands, size_t row);

}  // namespace tv::audio::eqtable
