#include "ui/monitors/MonitorPanels.h"

#include "ui/monitors/GlobalControlsView.h"
#include "ui/monitors/MonitorsView.h"
#include "ui/monitors/OutputFPSBadge.h"
#include "ui/monitors/OutputWindowOverlays.h"
#include "ui/monitors/UndoHistoryView.h"
#include "ui/shell/HeaderBar.h"
#include "ui/shell/MainWindow.h"

#include <QPointer>

namespace tv::ui {

void installMonitorPanels(MainWindow& window, const PanelServices& services)
{
    window.setSlot(MainWindow::Slot::monitors, new MonitorsView(services));
    window.setSlot(MainWindow::Slot::controlsRow, new GlobalControlsView(services));
    new OutputWindowOverlays(services, &window);
    HeaderBar& header = *window.headerBar();
    header.setStatusBadge(new OutputFPSBadge(services));
    // The button toggles the popup: a press while it is open closes it
    // (the popup closes on the press outside it; that press must not reopen it).
    auto open = std::make_shared<QPointer<UndoHistoryView>>();
    QObject::connect(&header, &HeaderBar::undoHistoryRequested, &header, [&header, services, open] {
        if (*open) {
            (*open)->close();
            return;
        }
        *open = UndoHistoryView::popUp(services, header.undoHistoryButton());
    });
}

}  // namespace tv::ui
