#pragma once
// Reads a whole text as a decimal signed 64-bit integer: an optional '+' or
// '-', then one or more ASCII digits, nothing else (no blanks, no other
// digits). QString::toLongLong trims blanks and std::from_chars refuses '+',
// so cue numbers and timecode pieces use this instead. Any thread.

#include <QStringView>

#include <optional>

namespace tv::model {

[[nodiscard]] std::optional<qint64> parseStrictInteger(QStringView text);

}  // namespace tv::model
