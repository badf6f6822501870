#pragma once
// Puts the monitor strip, the controls panel, the FPS badge and the undo
// history's popup into the main window, and the grid and HUD over the
// program output windows. Main thread only.

namespace tv::ui {

class MainWindow;
struct PanelServices;

// `services` is copied; what it points to must outlive the window.
void installMonitorPanels(MainWindow& window, const PanelServices& services);

}  // namespace tv::ui
