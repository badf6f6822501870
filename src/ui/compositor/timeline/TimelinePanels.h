#pragma once
// The compositor timeline in the application: the panel factory that makes
// it over the panel services (cue lookups, errors, theme, the toolbar row)
// and its place in the main window's timeline slot. Main thread;
// `services` must outlive every panel it makes.

#include "ui/PanelServices.h"

namespace tv::ui {

class MainWindow;

// Sets `services.compositorTimeline`.
void fillTimelineServices(PanelServices& services);
// Puts the timeline into the window's slot when the model exists.
void installCompositorTimeline(MainWindow& window, const PanelServices& services);

}  // namespace tv::ui
