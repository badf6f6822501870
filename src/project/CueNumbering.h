#pragma once
// Cue numbers for new cues and for cues that have none. Any thread (pure
// functions of the list).

#include "model/PlaylistItem.h"

#include <QString>

#include <optional>
#include <vector>

namespace tv::project {

// The whole number a cue's number text stands for: the first segment of a
// dotted number ("Q12.3" gives 12), else a signed whole number, else a
// decimal truncated towards zero. None for text without a number, and for
// numbers outside the 64-bit range or equal to its largest value (one above
// it could not be written).
[[nodiscard]] std::optional<qint64> cueNumberValue(const QString& cueID);

// One above the largest number of the list, or the count of cues plus one
// when no cue has a number; as decimal text.
[[nodiscard]] QString nextCueNumber(const std::vector<model::PlaylistItem>& items);

// Gives every cue whose number is blank the lowest whole number not yet used
// as a number text, never going back below a number given earlier in the
// same pass. Returns the positions numbered, in order.
std::vector<size_t> assignMissingCueNumbers(std::vector<model::PlaylistItem>& items);

}  // namespace tv::project
