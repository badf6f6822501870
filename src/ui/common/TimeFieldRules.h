#pragma once
// The time field's texts: a time as minutes, seconds and tenths (hours
// from one hour on), and the typed text back to seconds. Pure; any thread.

#include <QString>

#include <optional>

namespace tv::ui::time_field {

// "%02d:%02d.%d" below an hour, else "%02d:%02d:%02d.%d"; negative or not
// finite: 0; tenths truncated; an oversized time saturates at the largest
// whole second.
[[nodiscard]] QString formatTime(double seconds);
// "s", "m:s" or "h:m:s"; each piece a plain decimal number (sign, digits,
// fraction, exponent; no "inf", "nan" or hex); empty pieces dropped.
// Pieces may be negative or above 59. None for any other text, and for a
// total that is not finite (finite pieces can still sum to infinity).
[[nodiscard]] std::optional<double> parseTime(const QString& text);

}  // namespace tv::ui::time_field
