/*
 * Places a new cue list view in the main window's cue-list slot. Only when the monitors slot holds
 * a MonitorsView does it also give that view a preview monitor built on the view's own view model.
 */
#include "ui/playlist/PlaylistPanels.h"

#include "ui/monitors/MonitorsView.h"
#include "ui/playlist/PlaylistView.h"
#include "ui/playlist/PreviewVideoMonitorView.h"
#include "ui/shell/MainWindow.h"

namespace tv::ui {

void installPlaylistPanels(MainWindow& window, const PanelServices& services)
{
    window.setSlot(MainWindow::Slot::cueList, new PlaylistView(services));
    if (auto* monitors = qobject_cast<MonitorsView*>(window.slotPanel(MainWindow::Slot::monitors)))
        monitors->setPreviewPanel(new PreviewVideoMonitorView(monitors->viewModel()));
}

}  // namespace tv::ui
