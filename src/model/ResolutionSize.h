#pragma once
// A width and height in pixels read from a resolution text ("1920x1080"),
// the way sizes are stored as text in canvas, output and cue settings.
// Plain value; any thread.

#include <QStringView>

#include <optional>

namespace tv::model {

struct ResolutionSize {
    qint64 width = 0;
    qint64 height = 0;

    friend bool operator==(const ResolutionSize&, const ResolutionSize&) = default;
};

// Reads "W x H": the text is split at every 'x', 'X' and U+00D7 ('×'); each
// piece, trimmed of spaces and tabs only (a line break stays and fails), must
// be a strict decimal 64-bit integer (optional sign, digits, nothing else).
// Exactly two pieces, each at least 1; anything else is none.
[[nodiscard]] std::optional<ResolutionSize> parseResolutionString(QStringView text);

}  // namespace tv::model
