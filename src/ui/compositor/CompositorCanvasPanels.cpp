#include "ui/compositor/CompositorCanvasPanels.h"

#include "ui/compositor/canvas/CanvasZoomControlsView.h"
#include "ui/compositor/canvas/CompositorCanvasView.h"
#include "ui/compositor/inspector/CompositorInspectorPane.h"

namespace tv::ui {

void installCompositorCanvasPanels(PanelServices& services)
{
    const PanelServices* record = &services;
    services.compositorCanvas = [record](compositor::StageCompositorViewModel* model, QWidget* parent) -> QWidget* {
        if (!model)
            return nullptr;
        CompositorCanvasView::Options options;
        options.surface.frameBus = record->frameBus;
        if (record->makeTickSource)
            options.surface.tickSource = record->makeTickSource();
        options.settings = record->settings;
        options.steps = record->steps;
        options.warpRenderer = record->warpRenderer;
        return new CompositorCanvasView(options, *model, parent);
    };
    services.canvasZoomControls = [record](compositor::StageCompositorViewModel* model, QWidget* parent) -> QWidget* {
        return model ? new CanvasZoomControlsView(*model, record->settings, parent) : nullptr;
    };
    services.compositorInspector = [record](compositor::StageCompositorViewModel* model, QWidget* parent) -> QWidget* {
        return model ? new CompositorInspectorPane(*model, *record, parent) : nullptr;
    };
}

}  // namespace tv::ui
