/*
 * Installs three factory functions into the services record: one for the stage canvas, one for its
 * zoom controls and one for the inspector pane. Each captures a pointer to the record rather than
 * a copy, so fields set after installation are seen when a panel is made. Each returns null when
 * the editor has no view state.
 */
#include "ui/compositor/CompositorCanvasPanels.h"

#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/canvas/CanvasZoomControlsView.h"
#include "ui/compositor/canvas/CompositorCanvasView.h"
#include "ui/compositor/inspector/CompositorInspectorPane.h"

namespace tv::ui {

void installCompositorCanvasPanels(PanelServices& services)
{
    // Capturing the address, not a copy, is why the record must outlive every factory call.
    const PanelServices* record = &services;
    services.compositorCanvas = [record](compositor::StageCompositorViewModel* model, QWidget* parent) -> QWidget* {
        CompositorViewState* view = compositorViewStateOf(*record, model);
        if (!view)
            return nullptr;
        CompositorCanvasView::Options options;
        options.surface.frameBus = record->frameBus;
        if (record->makeTickSource)
            options.surface.tickSource = record->makeTickSource();
        options.settings = record->settings;
        options.steps = record->steps;
        options.warpRenderer = record->warpRenderer;
        return new CompositorCanvasView(options, *view, parent);
    };
    services.canvasZoomControls = [record](compositor::StageCompositorViewModel* model, QWidget* parent) -> QWidget* {
        CompositorViewState* view = compositorViewStateOf(*record, model);
        return view ? new CanvasZoomControlsView(*view, record->settings, parent) : nullptr;
    };
    services.compositorInspector = [record](compositor::StageCompositorViewModel* model, QWidget* parent) -> QWidget* {
        CompositorViewState* view = compositorViewStateOf(*record, model);
        // The pane receives the whole record, so it can reach the other factories.
        return view ? new CompositorInspectorPane(*view, *record, parent) : nullptr;
    };
}

}  // namespace tv::ui
