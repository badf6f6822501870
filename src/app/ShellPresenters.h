#pragma once
// What the composition root shows on widgets: the hub's confirmations, the
// project files' panels and the update offer. The views make them
// (ui::makeShellPresenters) and main() hands them to the Application, which
// owns them for its life; app/ builds no window of its own. Main thread
// only.

#include "app/AppUpdater.h"
#include "playout/AlertPresenter.h"
#include "project/ProjectPanels.h"

#include <functional>
#include <memory>
#include <optional>

class QUrl;
class QWidget;

namespace tv::app {

struct ShellPresenters {
    // The hub's modal confirmations; null: every confirmation is declined.
    std::unique_ptr<playout::AlertPresenter> alerts;
    // The project files' open, save and relink panels and their alerts;
    // null: none is shown.
    std::unique_ptr<project::ProjectPanels> projectPanels;
    // Shows what an asked-for update check found (`website` is the page
    // when the release names none) in a window that blocks nothing, over
    // `parent` (may be null); empty: nothing is shown.
    std::function<void(const AppUpdater::Outcome& outcome, const std::optional<QUrl>& website, QWidget* parent)>
        showUpdateOffer;
    // Makes `window` (may be null) the one the alerts and panels are modal
    // to; empty: they keep none.
    std::function<void(QWidget* window)> setParentWindow;
};

}  // namespace tv::app
