/*
 * Builds the compositor's media browser and timeline toolbar for one editor from the services
 * record. Each factory first resolves the editor's view state and returns null when there is none.
 * It then copies what it needs from the services into the widget's options and creates the widget
 * under the given parent.
 */
#include "ui/compositor/CompositorBrowserPanels.h"

#include "ui/PanelServices.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/browser/CompositorMediaBrowserView.h"
#include "ui/compositor/toolbar/CompositorTimelineToolbar.h"

namespace tv::ui {

QWidget* makeCompositorMediaBrowser(compositor::StageCompositorViewModel* model, const PanelServices& services,
                                    QWidget* parent)
{
    CompositorViewState* view = compositorViewStateOf(services, model);
    if (!view)
        return nullptr;
    CompositorMediaBrowserView::Options options;
    // Without a capture discovery function, the browser gets a null camera source.
    options.capture.cameras = services.captureDiscovery ? services.captureDiscovery() : nullptr;
    return new CompositorMediaBrowserView(*view, std::move(options), parent);
}

QWidget* makeCompositorTimelineToolbar(compositor::StageCompositorViewModel* model, std::function<void()> onZoomToFit,
                                       const PanelServices& services, QWidget* parent)
{
    CompositorViewState* view = compositorViewStateOf(services, model);
    if (!view)
        return nullptr;
    CompositorTimelineToolbar::Options options;
    options.hub = services.hub;
    options.keyboard = services.keyboard;
    // The zoom-to-fit callback is moved into the toolbar together with the hub and keyboard
    // options.
    return new CompositorTimelineToolbar(*view, std::move(onZoomToFit), options, parent);
}

}  // namespace tv::ui
