#pragma once
// The compositor timeline's track area: one painted surface for the title
// row, the cue ruler with its marker flags, the lanes with their clip bars
// (and the curve lanes open under them), the playhead, the marquee and the
// bottom drop zone, drawn for the exposed rectangle only and hit-tested
// through the same geometry. The track headers are widgets in the fixed
// left column that follow the vertical scroll. Gestures change view state
// only and end as one named step of the model; the model's changes reach
// the area coalesced to one refresh per turn. Main thread only.
//
// The widget lays out and routes: the geometry is TimelineLayout, the
// paint TimelinePainter with LaneTiles, the pointer TimelineGesture, the
// menus TimelineMenus and the drops those of TimelineDrops.

#include "model/AppTheme.h"
#include "ui/compositor/timeline/TimelineAreaHost.h"
#include "ui/compositor/timeline/TimelineDrops.h"
#include "ui/compositor/timeline/TimelineLayout.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QDrag;
class QMenu;
class QMimeData;

namespace tv::compositor {
class StageCompositorViewModel;
}

namespace tv::ui {
class ClipCurveLane;
class CompositorViewState;
}

namespace tv::ui::timeline {

class LaneTiles;
class TimelineGesture;
class TimelineMenus;
class TimelinePainter;
class TimelineTrackHeader;

// What the timeline's views are given.
struct TimelineContext {
    compositor::StageCompositorViewModel* model = nullptr;
    // The model's view state (row heights, panel colours); required with a model.
    CompositorViewState* view = nullptr;
    DropContext drops;  // its model is filled from `model`
    // The application's theme; none: dark mode.
    std::function<model::AppTheme()> theme;
    // Runs a header drag to its end; none: QDrag::exec.
    std::function<Qt::DropAction(QDrag&)> execDrag;
    // Frame thumbnails of clips; none: the source's own thumbnail or symbol.
    bool loadFrameThumbnails = true;
};

class TimelineTrackArea final : public QAbstractScrollArea, private TimelineAreaHost {
    Q_OBJECT

public:
    TimelineTrackArea(TimelineContext context, QWidget* parent = nullptr);
    ~TimelineTrackArea() override;

    [[nodiscard]] compositor::StageCompositorViewModel* model() const { return model_; }

    // ---- geometry, in viewport points ----
    // Content coordinates: x = 0 at time 0, y = 0 at the ruler's top.
    [[nodiscard]] QPointF contentPoint(QPointF viewportPoint) const;
    [[nodiscard]] QPointF viewportPoint(QPointF contentPoint) const;
    [[nodiscard]] double contentWidth() const { return layout_.contentWidth; }
    // Ruler and rows: the playhead's height.
    [[nodiscard]] double contentHeight() const { return layout_.contentHeight; }
    [[nodiscard]] double rowTop(qsizetype track) const;
    // The track's lane across the content; empty for no such track.
    [[nodiscard]] QRectF laneRect(qsizetype track) const;  // content coordinates
    [[nodiscard]] QRectF clipBarRect(const QUuid& layerID) const;  // content coordinates
    [[nodiscard]] ClipPart clipPartAt(QPointF viewportPoint, QUuid* layerID = nullptr) const;
    // The bottom drop zone, viewport coordinates.
    [[nodiscard]] QRectF bottomZoneRect() const;
    [[nodiscard]] TimelineTrackHeader* header(qsizetype track) const;
    [[nodiscard]] std::optional<QUuid> draggedTrack() const { return draggedTrack_; }
    [[nodiscard]] bool isMarqueeDragging() const;
    // The curve lanes open under a clip, top to bottom, with their rectangles
    // in content coordinates.
    using OpenLane = OpenCurveLane;
    [[nodiscard]] std::vector<OpenLane> openLanes(const QUuid& layerID) const;
    // The geometry as it is now.
    [[nodiscard]] const TimelineLayout& layout() const;

    // A drop of `data` at a viewport point: time, track and flag are fixed
    // now, the layer is added on a later turn. False when refused.
    bool dropAt(QPointF viewportPoint, const QMimeData& data);
    // Reads the model again now instead of on the next turn.
    void refreshNow();
    // The menus as they would open now.
    void fillClipMenu(QMenu& menu, const QUuid& layerID);
    void fillMarkerMenu(QMenu& menu, const QUuid& markerID);
    // Opens the marker's name popover; null when no marker has the id.
    QWidget* renameMarker(const QUuid& markerID);
    // The four "Edit Keyframe" steps of a clip's position and scale at the playhead.
    static void addKeyframesAtPlayhead(compositor::StageCompositorViewModel& model, const QUuid& layerID);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // How much of the layout a model change left behind, least first.
    enum class Stale { none, picture, zoom, rows };
    // `lanesShow`: the change shows in the lanes, not only over them.
    void scheduleRefresh(Stale stale, bool lanesShow = true);
    // Something the lanes show changed: their kept tiles no longer hold.
    void lanesChanged();
    // Lays out again what the model's changes since the last layout touched.
    void ensureCurrent();
    void applyStale();
    void relayout();
    void syncHeaders();
    void syncLanes();
    void updateScrollBars();
    [[nodiscard]] double pps() const;
    [[nodiscard]] QColor themeColor(int role) const;
    void setDropHighlight(DropHighlight highlight);

    // ---- TimelineAreaHost ----
    [[nodiscard]] const TimelineLayout& currentLayout() const override { return layout(); }
    void layOutChanges() override { ensureCurrent(); }
    [[nodiscard]] std::vector<OpenCurveLane> curveLanes(const QUuid& layerID) const override
    {
        return openLanes(layerID);
    }
    [[nodiscard]] std::optional<OpenCurveLane> curveLaneAt(QPointF viewportPoint) const override;

    TimelineContext context_;
    compositor::StageCompositorViewModel* model_;
    bool refreshPending_ = false;
    Stale stale_ = Stale::none;
    // The rows and content as last laid out; the scroll, zoom, font and the
    // gesture's clip are read again whenever it is handed out.
    mutable TimelineLayout layout_;
    std::vector<TimelineTrackHeader*> headers_;
    std::optional<QUuid> draggedTrack_;
    DropHighlight drop_;
    // One lane per unfolded (layer, curve), kept across layouts.
    std::map<std::pair<QUuid, int>, std::unique_ptr<ClipCurveLane>> lanes_;
    std::unique_ptr<TimelineGesture> gesture_;
    std::unique_ptr<TimelineMenus> menus_;
    std::unique_ptr<LaneTiles> laneTiles_;
    std::unique_ptr<TimelinePainter> painter_;
};

}  // namespace tv::ui::timeline
