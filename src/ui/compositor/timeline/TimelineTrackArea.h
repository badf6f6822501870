#pragma once
// The compositor timeline's track area: one painted surface for the title
// row, the cue ruler with its marker flags, the lanes with their clip bars
// (and the curve lanes open under them), the playhead, the marquee and the
// bottom drop zone, drawn for the exposed rectangle only and hit-tested
// through the same geometry. The track headers are widgets in the fixed
// left column that follow the vertical scroll. Gestures change view state
// only and end as one named step of the model; the model's changes reach
// the area coalesced to one refresh per turn. Main thread only.

#include "model/AppTheme.h"
#include "ui/compositor/timeline/TimelineDrops.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <QImage>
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
namespace tv::model {
struct Layer;
}

namespace tv::ui {
class ClipCurveLane;
class CompositorViewState;
}

namespace tv::ui::timeline {

class LaneTilePool;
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

// The part of a clip a point lies on.
enum class ClipPart { none, body, trimIn, trimOut, opacityDot, volumeDot, animationDot, curveLane };

class TimelineTrackArea final : public QAbstractScrollArea {
    Q_OBJECT

public:
    TimelineTrackArea(TimelineContext context, QWidget* parent = nullptr);
    ~TimelineTrackArea() override;

    [[nodiscard]] compositor::StageCompositorViewModel* model() const { return model_; }

    // ---- geometry, in viewport points ----
    // Content coordinates: x = 0 at time 0, y = 0 at the ruler's top.
    [[nodiscard]] QPointF contentPoint(QPointF viewportPoint) const;
    [[nodiscard]] QPointF viewportPoint(QPointF contentPoint) const;
    [[nodiscard]] double contentWidth() const { return contentWidth_; }
    // Ruler and rows: the playhead's height.
    [[nodiscard]] double contentHeight() const { return contentHeight_; }
    [[nodiscard]] double rowTop(qsizetype track) const;
    // The track's lane across the content; empty for no such track.
    [[nodiscard]] QRectF laneRect(qsizetype track) const;  // content coordinates
    [[nodiscard]] QRectF clipBarRect(const QUuid& layerID) const;  // content coordinates
    [[nodiscard]] ClipPart clipPartAt(QPointF viewportPoint, QUuid* layerID = nullptr) const;
    // The bottom drop zone, viewport coordinates.
    [[nodiscard]] QRectF bottomZoneRect() const;
    [[nodiscard]] TimelineTrackHeader* header(qsizetype track) const;
    [[nodiscard]] std::optional<QUuid> draggedTrack() const { return draggedTrack_; }
    [[nodiscard]] bool isMarqueeDragging() const { return marquee_.has_value(); }
    // The curve lanes open under a clip, top to bottom, with their rectangles
    // in content coordinates.
    struct OpenLane {
        ClipCurveLane* lane = nullptr;
        QRectF rect;
    };
    [[nodiscard]] std::vector<OpenLane> openLanes(const QUuid& layerID) const;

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
    struct Gesture;
    struct Painter;
    struct ClipPicture;
    struct LaneTiles;
    struct ZonePicture;

    // How much of the layout a model change left behind, least first.
    enum class Stale { none, picture, zoom, rows };
    // `lanesShow`: the change shows in the lanes, not only over them.
    void scheduleRefresh(Stale stale, bool lanesShow = true);
    // Something the lanes show changed: their kept tiles no longer hold.
    void lanesChanged() { ++lanesGeneration_; }
    // The kept tiles go, their images back to the pool.
    void dropLaneTiles();
    // The lanes' part of the exposed rectangle, drawn from kept tiles where
    // they hold and directly elsewhere.
    void paintLanes(Painter& paint);
    // The lanes into a kept tile's image, over `part` of it (tile points).
    void paintTile(const Painter& paint, QImage& image, const QRect& part, qint64 column, qint64 row);
    // True while the pointer's gesture, hover or a drop changes the lanes each step.
    [[nodiscard]] bool lanesLive() const;
    // `color` laid over the opaque background, as the raster engine blends
    // it; `color` itself over a translucent background.
    [[nodiscard]] QColor overBackground(const QColor& color, const QColor& background) const;
    // Lays out again what the model's changes since the last layout touched.
    void ensureCurrent();
    void applyStale();
    void relayout();
    void syncHeaders();
    void syncLanes();
    [[nodiscard]] std::optional<OpenLane> laneAt(QPointF viewportPoint) const;
    void updateScrollBars();
    [[nodiscard]] double pps() const;
    [[nodiscard]] std::optional<qsizetype> rowAt(double contentY) const;
    [[nodiscard]] QRectF barRect(std::size_t track, const model::Layer& layer) const;
    [[nodiscard]] qsizetype openLaneCount(const QUuid& layerID) const;
    [[nodiscard]] QColor accentColor(qsizetype track) const;
    [[nodiscard]] QColor themeColor(int role) const;
    [[nodiscard]] std::optional<QUuid> markerAt(QPointF viewportPoint) const;
    [[nodiscard]] QRectF markerFlagRect(qsizetype markerIndex) const;  // content coordinates
    void beginPress(QMouseEvent* event);
    void moveGesture(QPointF viewportPoint);
    void endGesture(QPointF viewportPoint);
    void postScrub(double time);
    void applyScrub();
    void showClipMenu(const QUuid& layerID, QPoint globalPos);
    void showMarkerMenu(const QUuid& markerID, QPoint globalPos);
    void setDropHighlight(std::optional<qsizetype> row, bool bottom);
    [[nodiscard]] std::optional<DropTarget> dropTargetAt(QPointF viewportPoint) const;

    TimelineContext context_;
    compositor::StageCompositorViewModel* model_;
    bool refreshPending_ = false;
    Stale stale_ = Stale::none;
    double contentWidth_ = 0;
    double contentHeight_ = 0;
    double displayedDuration_ = 0;
    std::vector<double> rowTops_;     // content y of each track's row
    std::vector<double> rowHeights_;  // each track's lane height
    std::vector<TimelineTrackHeader*> headers_;
    std::optional<QUuid> draggedTrack_;
    std::unique_ptr<Gesture> gesture_;
    std::optional<std::pair<QPointF, QPointF>> marquee_;  // content points
    std::optional<double> pendingScrub_;
    bool pendingScrubSnap_ = false;
    QSet<QUrl> waveformRequests_;
    std::optional<qsizetype> dropRow_;
    bool dropBottom_ = false;
    std::optional<QUuid> hoveredHandleLayer_;
    bool hoveredHandleIsOut_ = false;
    QHash<QString, QImage> thumbnails_;
    // One lane per unfolded (layer, curve), kept across layouts.
    std::map<std::pair<QUuid, int>, std::unique_ptr<ClipCurveLane>> lanes_;
    ClipCurveLane* laneGesture_ = nullptr;  // frame key: the loader's cache holds the rest
    // Each clip bar as last painted, and what it was painted from.
    std::map<QUuid, std::unique_ptr<ClipPicture>> clipPictures_;
    double picturedPixelsPerSecond_ = 0;  // the zoom the pictures are of
    // The lanes as last painted, in tiles of content, and what they hold.
    std::unique_ptr<LaneTiles> laneTiles_;
    std::unique_ptr<LaneTilePool> tilePool_;  // the tiles' images, of the last paint's pixel ratio
    std::size_t tilesPrepared_ = 0;           // images the pool is to make ahead
    quint64 lanesGeneration_ = 0;
    std::unique_ptr<ZonePicture> zonePicture_;
    mutable std::map<std::pair<QRgb, QRgb>, QRgb> blended_;
};

}  // namespace tv::ui::timeline
