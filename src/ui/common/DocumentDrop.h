#pragma once
// Project and composition files dragged in from the file manager: the main
// window opens them, and the panels that import media leave such a drag to
// it. Main thread only (reads the drag's data).

#include "app/LaunchDocuments.h"

#include <optional>

class QMimeData;

namespace tv::ui {

// The drag's files split into documents and the rest; none when it carries
// no project or composition file.
[[nodiscard]] std::optional<app::LaunchDocuments> droppedDocuments(const QMimeData& data);

}  // namespace tv::ui
