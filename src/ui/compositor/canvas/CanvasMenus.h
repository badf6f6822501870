#pragma once
// The stage canvas's context menus: a frame's layout commands (fill, fit,
// centre, aspect ratios, picture-in-picture places, reset rotation, delete)
// and a motion path waypoint's easing, smoothing and delete. Built from the
// layer as it is when the menu opens; each action acts on the model while
// the model lives, as a menu may outlast the canvas.
//
// Main thread only.

class QMenu;
class QWidget;

namespace tv::compositor {
class StageCompositorViewModel;
}
namespace tv::model {
struct Layer;
}

namespace tv::ui {

[[nodiscard]] QMenu* makeCanvasLayerMenu(compositor::StageCompositorViewModel& model, const model::Layer& layer,
                                         QWidget* parent);
// The menu of the waypoint handle at the layer's key time `timeOffset`.
[[nodiscard]] QMenu* makeCanvasWaypointMenu(compositor::StageCompositorViewModel& model, const model::Layer& layer,
                                            double timeOffset, QWidget* parent);

}  // namespace tv::ui
