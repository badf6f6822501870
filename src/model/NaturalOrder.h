#pragma once
// The order a file browser lists names in. Pure; any thread.

#include <QString>

namespace tv::model {

// Case ignored, runs of digits compared by value ("Clip 2" before
// "Clip 10"). Negative, zero or positive.
[[nodiscard]] int compareNaturally(const QString& a, const QString& b);

}  // namespace tv::model
