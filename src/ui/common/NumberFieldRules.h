#pragma once
// The number field's texts and values: a number shown with at most a given
// number of fraction digits in the locale's separators, typed text parsed
// back, clamping to the field's range and the value a drag reaches. Pure;
// any thread.

#include <QLocale>
#include <QString>

#include <optional>

namespace tv::ui::number_field {

// At most `decimalPlaces` fraction digits (halves to even, as printf
// rounds), trailing zeros cut, the locale's group and decimal separators;
// not finite: the number's plain description.
[[nodiscard]] QString formatValue(double value, int decimalPlaces, const QLocale& locale);
// The typed number with all its digits; none for text the locale does not
// read as a number, and for text that reads as a number that is not finite
// ("NaN", "inf"): storing one would corrupt the document.
[[nodiscard]] std::optional<double> parseText(const QString& text, const QLocale& locale);
// Raised to the lower bound when at or below it, then lowered to the upper.
[[nodiscard]] double clampToRange(double value, double lower, double upper);
// The value a drag reaches: from the value at its start, `translation`
// points right times `sensitivity`, clamped.
[[nodiscard]] double scrubbedValue(double start, double translation, double sensitivity, double lower, double upper);

}  // namespace tv::ui::number_field
