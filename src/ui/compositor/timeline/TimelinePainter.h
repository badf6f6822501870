#pragma once
// The painter of the compositor timeline's track area: the title row, the
// cue ruler with its marker flags, the lanes with their clip bars (and the
// curve lanes open under them), the playhead, the marquee and the bottom
// drop zone, drawn for the exposed rectangle only through the geometry of
// TimelineLayout. It keeps a picture of each clip bar at rest and of the
// drop zone, the frame thumbnails it has been handed, and which waveforms
// it asked for; the lanes themselves are kept in tiles by LaneTiles.
// Main thread only.

#include "ui/compositor/timeline/TimelineLayout.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QWidget;

namespace tv::compositor {
class StageCompositorViewModel;
}
namespace tv::model {
struct CompositionTrack;
}

namespace tv::ui::timeline {

class LaneTiles;

// What one paint shows besides the model.
struct TimelineScene {
    const compositor::StageCompositorViewModel* model = nullptr;
    const TimelineLayout* layout = nullptr;
    // The curve lanes open under a clip, top to bottom.
    std::function<std::vector<OpenCurveLane>(const QUuid&)> curveLanes;
    bool anyCurveLanes = false;
    std::optional<std::pair<QPointF, QPointF>> marquee;  // content points
    std::optional<QUuid> hoveredHandleLayer;
    bool hoveredHandleIsOut = false;
    // A drag over the area: the lane it would land on, or the bottom zone.
    std::optional<qsizetype> dropRow;
    bool dropBottom = false;
    // True while the pointer's gesture, hover or a drop changes the lanes each step.
    bool lanesLive = false;
    bool loadFrameThumbnails = true;
    QColor background;  // the theme's; the area is filled with it first
    QColor panel;
    QColor secondary;
    QColor divider;
    qreal ratio = 1;  // device pixels per point
};

// A track's accent: its own colour, else its output's identification colour.
[[nodiscard]] QColor trackAccentColor(const model::CompositionTrack& track, qsizetype index);

class TimelinePainter {
public:
    // `owner` is the area: the loads a paint starts answer on its turn while
    // it lives, and `lanesChanged` runs when a thumbnail or waveform arrives.
    TimelinePainter(QWidget& owner, std::function<void()> lanesChanged);
    ~TimelinePainter();
    TimelinePainter(const TimelinePainter&) = delete;
    TimelinePainter& operator=(const TimelinePainter&) = delete;

    // Paints the exposed rectangle (viewport coordinates) of the area.
    void paint(QPainter& painter, const QRectF& exposed, const TimelineScene& scene, LaneTiles& tiles);

    // `color` laid over the opaque background, as the raster engine blends
    // it; `color` itself over a translucent background.
    [[nodiscard]] QColor overBackground(const QColor& color, const QColor& background) const;
    // Whether a paint lands in an image the kept pictures can be laid into
    // pixel for pixel: 32-bit, with whole device pixels per point.
    [[nodiscard]] static bool laysPictures(const QPainter& p, qreal ratio);
    [[nodiscard]] static bool isWhole(double value);

    // One paint into one device: what it draws over, where, and which parts.
    struct Pass {
        TimelinePainter& kept;
        const TimelineScene& scene;
        QPainter& p;
        QRectF exposed;  // viewport coordinates
        double scrollX;
        double scrollY;
        double pps;
        QColor divider;
        QColor secondary;
        qreal ratio;
        QColor backdrop;  // the background the area is filled with first
        // False on the paint after a zoom: no clip picture holds, and none is kept.
        bool keepPictures = true;
        // What lanes() draws: the rows with their clip bars, the curve lanes open under clips.
        bool bars = true;
        bool curves = true;

        [[nodiscard]] double vx(double contentX) const { return contentX + kLanesLeft - scrollX; }
        [[nodiscard]] double vy(double contentY) const { return contentY - scrollY; }
        [[nodiscard]] QRectF toViewport(const QRectF& r) const { return r.translated(kLanesLeft - scrollX, -scrollY); }
        // The part of a long rectangle that can show: drawing coordinates stay small.
        [[nodiscard]] QRectF clampToExposed(const QRectF& r) const;
        [[nodiscard]] double exposedFromContentX() const { return exposed.left() - kLanesLeft + scrollX; }
        [[nodiscard]] double exposedToContentX() const { return exposed.right() - kLanesLeft + scrollX; }

        void ruler();
        void markerFlags();
        void lanes();
        void clip(std::size_t track, const model::Layer& layer, const QColor& accent, bool locked);
        // The bar with its content and outline, drawn, or from its picture.
        void clipBar(const model::Layer& layer, const QRectF& bar, const QColor& accent, bool locked, double shownIn,
                     double shownOut);
        void clipBarFromPicture(const model::Layer& layer, const QRectF& bar, const QColor& accent, bool locked,
                                double shownIn, double shownOut);
        // The frame thumbnail's image as the paint would draw it; -1: none yet.
        [[nodiscard]] qint64 thumbnailKey(const model::Layer& layer, double timeOffset) const;
        void clipContent(const model::Layer& layer, const ClipGeometry& g, double shownIn, double shownOut,
                         bool locked);
        void thumbnail(const model::Layer& layer, const QRectF& rect, double timeOffset);
        void waveform(const model::Layer& layer, const QRectF& bar);
        void playhead();
        void marquee();
        void titleRow();
        void bottomZone();
        void zoneContent(const QRectF& zone);
    };

private:
    struct ClipPicture;
    struct ZonePicture;

    QWidget& owner_;
    std::function<void()> lanesChanged_;
    QSet<QUrl> waveformRequests_;
    QHash<QString, QImage> thumbnails_;
    // Each clip bar as last painted, and what it was painted from.
    std::map<QUuid, std::unique_ptr<ClipPicture>> clipPictures_;
    double picturedPixelsPerSecond_ = 0;  // the zoom the pictures are of
    std::unique_ptr<ZonePicture> zonePicture_;
    mutable std::map<std::pair<QRgb, QRgb>, QRgb> blended_;
};

}  // namespace tv::ui::timeline
