#pragma once
// Numbers for new cues and for cues whose number is blank. Plain functions
// over the cue list; any thread.

#include "model/PlaylistItem.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace tv::project {

// The whole number a cue's number counts as for numbering: the first
// segment of its dotted form ("Q10.5" -> 10), else the text read as an
// integer or as a decimal truncated towards zero ("-7" -> 7 through the
// dotted form, "1e3" -> 1000). None for text without a number and for
// numbers beyond the signed 64-bit range or at its largest value, which
// have no successor.
[[nodiscard]] std::optional<qint64> cueNumberValue(const QString& cueID);

// One above the largest number in the list; the count of cues + 1 when no
// cue has a number ("1" for an empty list).
[[nodiscard]] QString nextCueNumber(const std::vector<model::PlaylistItem>& items);

// The numbers to give, in list order, to the cues whose number is blank
// (after trimming): each takes the lowest whole number, counting up from 1
// and never going back, that no cue's number equals exactly. Pairs of list
// position and number text.
[[nodiscard]] std::vector<std::pair<std::size_t, QString>>
missingCueNumbers(const std::vector<model::PlaylistItem>& items);

// Gives the blank-numbered cues the numbers missingCueNumbers chooses, in
// place. Returns the positions numbered, in order.
std::vector<std::size_t> assignMissingCueNumbers(std::vector<model::PlaylistItem>& items);

}  // namespace tv::project
