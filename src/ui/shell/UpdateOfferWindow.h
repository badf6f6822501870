#pragma once
// What an asked-for update check found, in a window that blocks nothing:
// the show keys and the other windows keep working while it is up. "More
// Info..." opens the release's page (or the web site) on the desktop.
// Main thread only.

#include "app/AppUpdater.h"

class QMessageBox;
class QWidget;

namespace tv::platform {
class Workspace;
}

namespace tv::ui {

// Shows the window and returns it; it deletes itself when closed.
// `workspace` (not owned) outlives the window.
QMessageBox* showUpdateOffer(const app::AppUpdater::Outcome& outcome, const std::optional<QUrl>& website,
                             platform::Workspace& workspace, QWidget* parent);

}  // namespace tv::ui
