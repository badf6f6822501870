#pragma once
// Puts the cue list into the main window's cue-list slot and the preview
// monitor into the monitor strip's first place (when the strip is there).
// Main thread; `services` must outlive the window.

#include "ui/PanelServices.h"

namespace tv::ui {

class MainWindow;

void installPlaylistPanels(MainWindow& window, const PanelServices& services);

}  // namespace tv::ui
