#pragma once
// CompositorCanvasView: the stage compositor's spatial editor. The page is
// the live master canvas (a MonitorPictureSurface) fitted into the view at
// the canvas's aspect ratio, zoomed and panned as the view state says; an
// overlay above it paints the dot grid, the size badge, the centre guides
// and one frame per shown layer under one QTransform from page points, and
// routes the pointer back through its inverse: a drag on a frame moves the
// layer, its corner handles resize it, the handle above it turns it, the
// warp grid's points bend it; a drag on empty page pans, a click there
// clears the selection; Ctrl+wheel and pinch zoom. A frame's context menu
// holds the layout commands. Over the selected keyframed layer it draws
// the motion path: waypoint handles move its position keys, jump the
// playhead on a click and toggle bezier easing on a double click, and the
// tangent dots of bezier segments shape both axes at once. Every change is a model command; drag steps
// are posted once per turn and the release applies the last one directly.
// A layer with a usable warp mesh shows its picture warped: the warp is
// made on a thread pool (it waits for the GPU), one request per layer at a
// time, and kept until the picture or the mesh changes; the unwarped
// picture (or the last warp) stands in meanwhile.
// Each hit area explains itself in a tooltip, and assistive technology
// reads the frames as children of the overlay (title; track and times).
// The overlay only routes events: its geometry, painter, drag gesture,
// warped pictures, menus and accessibility are the Canvas* files beside it.
//
// Main thread only.

#include "ui/monitors/MonitorPictureSurface.h"

#include <QTransform>
#include <QUuid>
#include <QWidget>

#include <memory>

#include <optional>
#include <vector>

class QMenu;
class QThreadPool;

namespace tv::app {
class SettingsManager;
}
namespace tv::compositor {
class StageCompositorViewModel;
}
namespace tv::model {
struct Layer;
}
namespace tv::output {
class MeshWarpRenderer;
class WarpMeshPreviewCache;
}  // namespace tv::output
namespace tv::platform {
class StepScheduler;
}

namespace tv::ui::canvas {
struct OverlayScene;
}

namespace tv::ui {

class CompositorViewState;

class CompositorCanvasView final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        MonitorPictureSurface::Options surface;
        app::SettingsManager* settings = nullptr;  // the theme's divider; none: dark mode
        platform::StepScheduler* steps = nullptr;    // a waypoint click's wait; none: the view's own timers
        // Warps the pictures of layers with a warp mesh; none: they show unwarped.
        std::shared_ptr<output::MeshWarpRenderer> warpRenderer;
        // Keeps the warped pictures; it outlives the requests. None: the process's cache.
        output::WarpMeshPreviewCache* warpPreviews = nullptr;
        QThreadPool* warpPool = nullptr;  // where warps are made; none: QThreadPool::globalInstance()
    };

    // The canvas of the editor that `viewState` belongs to.
    CompositorCanvasView(Options options, CompositorViewState& viewState, QWidget* parent = nullptr);
    ~CompositorCanvasView() override;

    // The page in the unzoomed view, and page points to view points.
    [[nodiscard]] QRectF pageRect() const;
    [[nodiscard]] QTransform pageTransform() const;
    // A canvas fraction of the page in view points.
    [[nodiscard]] QPointF viewPoint(QPointF fraction) const;
    [[nodiscard]] std::optional<double> guideX() const { return guideX_; }
    [[nodiscard]] std::optional<double> guideY() const { return guideY_; }
    [[nodiscard]] MonitorPictureSurface* surface() const { return surface_; }
    [[nodiscard]] QWidget* overlay() const;
    [[nodiscard]] compositor::StageCompositorViewModel& model() const { return model_; }
    [[nodiscard]] CompositorViewState& viewState() const { return viewState_; }
    // The layers with a frame on the page, bottom first.
    [[nodiscard]] std::vector<QUuid> frameLayerIDs() const;
    // A frame's bounds in view points (turned frames included); empty when not shown.
    [[nodiscard]] QRectF frameBounds(const QUuid& layerID) const;
    // What the overlay's geometry reads now: the page, the playhead and the selection.
    [[nodiscard]] canvas::OverlayScene overlayScene() const;
    // The context menu of the layer's frame, built from the layer as it is now.
    [[nodiscard]] QMenu* makeLayerMenu(const model::Layer& layer, QWidget* parent);
    // The context menu of the waypoint handle at the layer's key time `timeOffset`.
    [[nodiscard]] QMenu* makeWaypointMenu(const model::Layer& layer, double timeOffset, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Overlay;
    friend class Overlay;

    void placeSurface();
    void setGuides(std::optional<double> x, std::optional<double> y);

    Options options_;
    compositor::StageCompositorViewModel& model_;
    CompositorViewState& viewState_;
    MonitorPictureSurface* surface_ = nullptr;
    std::unique_ptr<platform::StepScheduler> ownSteps_;
    platform::StepScheduler* steps_ = nullptr;
    Overlay* overlay_ = nullptr;
    std::optional<double> guideX_;
    std::optional<double> guideY_;
};

}  // namespace tv::ui
