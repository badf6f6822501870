#pragma once
// CanvasOverlayPainter: draws the stage canvas's overlay (the dot grid, the
// size badge, the page outline, the centre guides, one frame per shown
// layer with its picture, badge and handles, the warp grid and the motion
// path) into a picture it keeps, and blits that picture. A change of the
// model or the view marks the picture stale and names the part that
// differs; the next paint redraws only that part. Pictures are drawn from
// small copies, title badges are rasterised once per text, and the grid
// and size badge are kept until the page changes.
//
// Main thread only.

#include "ui/compositor/canvas/CanvasOverlayGeometry.h"

#include <QHash>
#include <QImage>
#include <QRegion>
#include <QTransform>
#include <QUuid>

#include <optional>
#include <vector>

class QPainter;
class QWidget;

namespace tv::app {
class SettingsManager;
}
namespace tv::model {
struct ProjectionWarpMesh;
}

namespace tv::ui {

class CanvasWarpPreviews;
class CompositorCanvasView;

class CanvasOverlayPainter {
public:
    // `settings` none: the dark theme's divider. All references outlive the painter.
    CanvasOverlayPainter(const CompositorCanvasView& view, QWidget& overlay, const app::SettingsManager* settings,
                         CanvasWarpPreviews& warps);
    ~CanvasOverlayPainter();
    CanvasOverlayPainter(const CanvasOverlayPainter&) = delete;
    CanvasOverlayPainter& operator=(const CanvasOverlayPainter&) = delete;

    // The model or the view state changed: the part of the picture that
    // differs from what it last showed (all of it when nothing was painted
    // yet or the change is not one frame's own).
    [[nodiscard]] QRegion markStale();
    // The page moved, resized or restyled: its grid and badge too. Marks nothing stale.
    void dropBackdrop();
    // Paints `region` of the overlay from the picture, first painting anew
    // what changed; `handle` is the waypoint or tangent dot under a drag.
    void paint(const QRegion& region, const canvas::HandleDrag& handle);

private:
    // What the picture shows now, to be compared with what it showed.
    struct PaintedFrame {
        model::Layer layer;
        bool selected = false;
        bool multi = false;
        qint64 pictureKey = 0;
        QRectF reach;
    };
    struct PaintedState {
        std::vector<PaintedFrame> frames;
        QTransform page;
        double scrubTime = 0;
        bool playing = false;
        std::optional<double> guideX;
        std::optional<double> guideY;
        bool motionPath = false;
    };

    [[nodiscard]] canvas::OverlayScene scene() const;
    [[nodiscard]] PaintedState currentState();
    [[nodiscard]] QRegion damageBetween(const PaintedState& was, const PaintedState& now) const;
    [[nodiscard]] const QImage* pictureOf(const model::Layer& layer);
    // The source a frame's picture comes from; 0: none.
    [[nodiscard]] qint64 pictureKeyOf(const model::Layer& layer) const;
    [[nodiscard]] const QImage& badgeOf(const model::Layer& layer, double rotation);
    [[nodiscard]] QRectF frameReach(const canvas::OverlayScene& scene, const model::Layer& layer, bool selected);
    // Paints `now` over the picture, or only its part in `only`.
    void paintPicture(QPainter& painter, const PaintedState& now, const QRegion* only,
                      const canvas::HandleDrag& handle);
    void paintBackdrop(QPainter& painter);
    void paintFrame(QPainter& painter, const canvas::OverlayScene& scene, const model::Layer& layer);
    void paintWarpGrid(QPainter& painter, const model::ProjectionWarpMesh& mesh, QSizeF frame) const;
    void paintMotionPath(QPainter& painter, const model::Layer& layer, const canvas::HandleDrag& handle);
    void paintWaypoint(QPainter& painter, QPointF centre, double timeOffset, bool current);

    const CompositorCanvasView& view_;
    QWidget& overlay_;
    const app::SettingsManager* settings_ = nullptr;
    CanvasWarpPreviews& warps_;
    struct Preview {
        qint64 sourceKey = 0;
        QImage image;
    };
    QHash<QUuid, Preview> previews_;
    struct Badge {
        QString key;
        QImage image;
    };
    QHash<QUuid, Badge> badges_;
    QImage picture_;                       // the overlay as last painted
    QImage backdrop_;                      // grid, badge and page outline, until the page changes
    bool stale_ = true;                    // the model or view state changed since the last paint
    std::optional<PaintedState> painted_;  // what picture_ shows; none: nothing usable
};

}  // namespace tv::ui
