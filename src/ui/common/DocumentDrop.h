#pragma once
// Project and composition files dragged in from the file manager: the main
// window opens them, and the panels that import media leave such a drag to
// it. Main thread only (reads the drag's data).

#include "app/LaunchDocuments.h"

#include <optional>

class QMimeData;

namespace tv::ui {

// The drag carries a project or composition file, by its name alone: asked
// on every move of a drag, so it touches no disk.
[[nodiscard]] bool carriesDocument(const QMimeData& data);

// The dropped files split by name into documents and the rest, without
// touching the disk (a missing file fails where it is read); none when the
// drop carries no project or composition file.
[[nodiscard]] std::optional<app::LaunchDocuments> droppedDocuments(const QMimeData& data);

}  // namespace tv::ui
