#include "ui/compositor/CompositorBrowserPanels.h"

#include "ui/PanelServices.h"
#include "ui/compositor/browser/CompositorMediaBrowserView.h"
#include "ui/compositor/toolbar/CompositorTimelineToolbar.h"

namespace tv::ui {

QWidget* makeCompositorMediaBrowser(compositor::StageCompositorViewModel* model, const PanelServices& services,
                                    QWidget* parent)
{
    if (!model)
        return nullptr;
    CompositorMediaBrowserView::Options options;
    options.capture.cameras = services.captureDiscovery ? services.captureDiscovery() : nullptr;
    return new CompositorMediaBrowserView(*model, std::move(options), parent);
}

QWidget* makeCompositorTimelineToolbar(compositor::StageCompositorViewModel* model, std::function<void()> onZoomToFit,
                                       const PanelServices& services, QWidget* parent)
{
    if (!model)
        return nullptr;
    CompositorTimelineToolbar::Options options;
    options.hub = services.hub;
    options.keyboard = services.keyboard;
    return new CompositorTimelineToolbar(*model, std::move(onZoomToFit), options, parent);
}

}  // namespace tv::ui
