#pragma once
// ImageSequenceDetector: recognises numbered frame files (shot_0001.exr,
// shot_0002.exr, ...) by their names and turns each run of them into an
// ImageSequenceDescriptor. It never opens a frame file; it touches the file
// system only to list a folder.
//
// Stateless: any thread, concurrently. detectSequence() and scanDirectory()
// block for one folder listing.

#include "model/ImageSequenceDescriptor.h"

#include <QString>
#include <QStringView>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <vector>

namespace tv::media {

class ImageSequenceDetector {
public:
    // What one frame file name says.
    struct ParsedFrameFilename {
        QString baseName;           // before the separator and digits; may be empty
        QString separator;          // "_", "." or "-" directly before the digits, or empty
        std::int64_t frameNumber = 0;
        std::int64_t digitPadding = 0;  // number of digits, leading zeros included
        QString fileExtension;      // without the dot, case as in the name
        QString originalFilename;   // the whole name, extension included

        // "shot_*.exr"
        [[nodiscard]] QString groupKey() const;
        // "shot_####.exr"
        [[nodiscard]] QString hashPattern() const;

        friend bool operator==(const ParsedFrameFilename&, const ParsedFrameFilename&) = default;
    };

    struct Grouping {
        std::vector<model::ImageSequenceDescriptor> sequences;  // ordered by pattern
        std::vector<QUrl> remainingFiles;                       // files of no sequence
    };

    // A run whose first and last numbers lie further apart than this is not
    // taken for a sequence (two files numbered 1 and 9999999999 would
    // otherwise list ten billion missing frames).
    static constexpr std::int64_t kMaximumFrameSpan = 1'000'000;

    // The missing numbers one call lists in all, over every descriptor it
    // returns (8 bytes each). A single run always fits, so detectSequence()
    // and every call whose runs miss no more than this together list them
    // all. Beyond it (a folder of many pairs like s1_000000.exr and
    // s1_999999.exr), each run lists only its first missing numbers, in
    // order: the runs missing the fewest keep whole lists, the others share
    // the rest evenly, and every run lists at least as many as it has files,
    // which keeps frameURL() exact. frameCount minus the number of distinct
    // frame files still gives the true count. Work and memory of a call thus
    // grow with the number of names, not with the numbers they span.
    static constexpr std::int64_t kMaximumListedMissingFrames = 1'000'000;
    static_assert(kMaximumListedMissingFrames >= kMaximumFrameSpan);

    // The frame name N (last path component), or nothing when N does not end
    // in digits before an image-sequence extension.
    [[nodiscard]] static std::optional<ParsedFrameFilename> parseFrameFilename(QStringView name);

    // The sequence that the local file `file` belongs to, found by listing its
    // folder; nothing when the name is not a frame name, the folder cannot be
    // listed or fewer than two files match. A rate not above 0 means 24.
    [[nodiscard]] static std::optional<model::ImageSequenceDescriptor> detectSequence(const QUrl& file,
                                                                                      double frameRate);

    // Sorts a list of files into sequences and the rest, by name alone.
    [[nodiscard]] static Grouping groupSequences(const std::vector<QUrl>& files, double frameRate);

    // The sequences among a folder's entries; empty when it cannot be listed.
    [[nodiscard]] static std::vector<model::ImageSequenceDescriptor> scanDirectory(const QUrl& folder,
                                                                                   double frameRate);
};

}  // namespace tv::media
