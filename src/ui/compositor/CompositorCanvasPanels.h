#pragma once
// Fills the panel factories of the stage canvas, its zoom strip and the
// compositor's inspector pane. The factories read `services` when they
// run (the pane's tabs take the clip and canvas factories set by then), so
// the record must outlive every panel they make. Main thread only.

#include "ui/PanelServices.h"

namespace tv::ui {

void installCompositorCanvasPanels(PanelServices& services);

}  // namespace tv::ui
