#pragma once
// MediaIndex: lookup tables of the files below one folder, for finding
// missing media again by name. Built by walking the tree once; matching a
// missing file tries a fixed series of name rules against the tables.
//
// Building does file-system I/O and may take long for a large tree: call it
// off the main thread where the interface must stay responsive. The value is
// plain data, owned by whoever runs one relink; any thread.

#include "model/MediaType.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace tv::project {

struct MediaIndex {
    // Files are kept as absolute local paths; callers get file URLs.
    // Lower-cased file name -> the first file of that name in walk order.
    QHash<QString, QString> byName;
    // Normalised file name (see normalizedMediaName) -> the first such file.
    QHash<QString, QString> byNormalizedName;
    // Lower-cased name without its extension -> every such file, walk order.
    QHash<QString, std::vector<QString>> byStem;
    // Every file, in the order the walk yielded them (never sorted).
    std::vector<QString> allFiles;

    [[nodiscard]] bool isEmpty() const { return allFiles.empty(); }
};

// Walks `folder` at any depth without following symbolic links to folders.
// Entries whose name starts with "." are left out, hidden folders with all
// they hold; unreadable subfolders are skipped; links to files count as the
// file. A folder that cannot be walked gives an empty index.
[[nodiscard]] MediaIndex buildMediaIndex(const QString& folder);

// The name with percent escapes removed, lower-cased, "_" and then "-"
// replaced by spaces, trimmed. Inner runs of spaces are kept, so two
// underscores never match one space.
[[nodiscard]] QString normalizedMediaName(const QString& fileName);

// The file that stands in for a missing one, trying in order: the exact
// name, the percent-decoded name, the normalised name, the last three and
// then two path components, and the stem with an extension of the cue's
// kind. None when no rule yields a file.
[[nodiscard]] std::optional<QUrl> matchMissingFile(const QUrl& missing, model::MediaType mediaType,
                                                   const MediaIndex& index);

}  // namespace tv::project
