#pragma once
// The stage compositor's media browser and timeline toolbar as the
// composition root hands them to the views (PanelServices::mediaBrowser
// and ::timelineToolbar). Main thread only.

#include <functional>

class QWidget;

namespace tv::compositor {
class StageCompositorViewModel;
}

namespace tv::ui {

struct PanelServices;

// Read at each call: the capture discovery, the hub and the view state as
// `services` has them then.
[[nodiscard]] QWidget* makeCompositorMediaBrowser(compositor::StageCompositorViewModel* model,
                                                  const PanelServices& services, QWidget* parent);
[[nodiscard]] QWidget* makeCompositorTimelineToolbar(compositor::StageCompositorViewModel* model,
                                                     std::function<void()> onZoomToFit,
                                                     const PanelServices& services, QWidget* parent);

}  // namespace tv::ui
