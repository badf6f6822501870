/*
 * Builds the Qt Widgets presenters: a message-box alert presenter and file-dialog panels, both
 * made without a parent window. It also adds a callback that later gives both of them the same
 * window, and an update-offer callback that opens release pages through the system workspace.
 */
#include "ui/shell/ShellPresenterWidgets.h"

#include "platform/Workspace.h"
#include "ui/shell/FileDialogProjectPanels.h"
#include "ui/shell/MessageBoxAlertPresenter.h"
#include "ui/shell/UpdateOfferWindow.h"

#include <memory>

namespace tv::ui {

app::ShellPresenters makeShellPresenters()
{
    auto alerts = std::make_unique<MessageBoxAlertPresenter>();
    auto panels = std::make_unique<FileDialogProjectPanels>(nullptr);
    app::ShellPresenters presenters;
    // The record that holds this function owns the two it calls.
    presenters.setParentWindow = [alerts = alerts.get(), panels = panels.get()](QWidget* window) {
        panels->setParentWindow(window);
        alerts->setParentWindow(window);
    };
    presenters.alerts = std::move(alerts);
    presenters.projectPanels = std::move(panels);
    presenters.showUpdateOffer = [](const app::AppUpdater::Outcome& outcome, const std::optional<QUrl>& website,
                                    QWidget* parent) {
        (void)showUpdateOffer(outcome, website, platform::Workspace::system(), parent);
    };
    return presenters;
}

}  // namespace tv::ui
