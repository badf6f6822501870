#pragma once
// The composition root's alerts, file panels and update offer on Qt
// Widgets (message boxes and file dialogs), as main() hands them to the
// Application. Main thread only.

#include "app/ShellPresenters.h"

namespace tv::ui {

// The offer opens its pages on the desktop (platform::Workspace::system()).
[[nodiscard]] app::ShellPresenters makeShellPresenters();

}  // namespace tv::ui
