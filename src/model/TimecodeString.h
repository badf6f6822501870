#pragma once
// The playhead as the stage canvas shows it: "hh:mm:ss.cc" (hundredths
// truncated, not rounded). Pure formatting; any thread.

#include <QString>

namespace tv::model {

// "%02d:%02d:%02d.%02d" of the hours, minutes, seconds and hundredths in
// `seconds` (3725.678 reads "01:02:05.67"). Hours are not wrapped and take
// as many digits as they need. A negative or non-finite time reads as 0; a
// time beyond the 64-bit range of whole seconds reads as the largest one.
[[nodiscard]] QString timecodeString(double seconds);

}  // namespace tv::model
