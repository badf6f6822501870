#pragma once
// What the add-media and import-sequence panels turn the operator's choice
// into: an ordered list of image sequences and single files, each to become
// one cue. Reads folder listings (hidden entries skipped; a folder that
// cannot be listed counts as empty). Main thread (the lists are short).

#include "model/ImageSequenceDescriptor.h"

#include <QUrl>

#include <optional>
#include <vector>

namespace tv::project {

// One cue to add: the sequence when set, else the file (a folder without
// sequences counts as a file).
struct PanelAddition {
    std::optional<model::ImageSequenceDescriptor> sequence;
    QUrl file;
};

// The media panel: the sequences among the chosen files (the detector's
// order), then each other choice in the panel's order: a folder's
// sequences, or the folder or file itself.
[[nodiscard]] std::vector<PanelAddition> additionsFromMediaPanel(const std::vector<QUrl>& chosen);

// The import-sequence panel: the sequences among the chosen files, the
// rest ignored; when there are none, each choice in order: a folder's
// sequences (none: nothing), a frame file's sequence, or the file itself.
[[nodiscard]] std::vector<PanelAddition> additionsFromSequencePanel(const std::vector<QUrl>& chosen);

}  // namespace tv::project
