/*
 * Paints the compositor timeline into a widget: the backdrop, then the ruler with its ticks and
 * marker flags, the lanes through the lane tiles, the marquee and the playhead, all clipped to the
 * area right of the header column, then the column divider, the title row and the bottom drop
 * zone. Each paint builds a Pass that carries that paint's scroll, zoom, colours and exposed
 * rectangle, while the TimelinePainter keeps what lasts between paints: per-clip pictures, the
 * drop zone picture, blended colours, thumbnails and pending waveform requests. A clip bar at rest
 * is drawn from a kept image whose key holds everything its paint reads. The image is made only
 * when a clip is shown a second time with the same key, and every picture is dropped when the zoom
 * changes. Thumbnails and waveforms that are not cached yet are requested asynchronously, and each
 * completion calls the lanesChanged callback only while the owner widget still exists.
 */
#include "ui/compositor/timeline/TimelinePainter.h"

#include "audio/AudioWaveformLoader.h"
#include "compositor/StageCompositorViewModel.h"
#include "model/CompositionTimeline.h"
#include "ui/common/MediaThumbnailLoader.h"
#include "ui/common/OutputIdentificationColor.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/timeline/ClipCurveLane.h"
#include "ui/compositor/timeline/LaneTiles.h"
#include "ui/compositor/timeline/TimelinePaint.h"
#include "ui/compositor/timeline/TimelineRules.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tv::ui::timeline {

namespace {

using namespace Qt::Literals::StringLiterals;
using model::MediaType;

constexpr double kPaintMargin = 24.0;  // drawn beyond the exposed edge so clipped corners stay hidden
constexpr double kClipOutlineReach = 3.0;  // the outline's pen and antialiasing beyond the bar
// A bar wider than this in viewport pixels is always drawn directly, which bounds each kept clip
// image to about this width plus the outline reach.
constexpr double kMaxClipPictureWidth = 2048.0;
// When this many clip pictures are kept and a clip with no entry needs one, all of them are
// dropped at once rather than one at a time.
constexpr std::size_t kMaxClipPictures = 512;

// Kept pictures are opaque: laid onto either 32-bit format they are copied
// as they are, and what is drawn onto them blends as it would onto either.
constexpr QImage::Format kPictureFormat = QImage::Format_ARGB32_Premultiplied;

// Thin local wrapper so model colours read the same way at every call site.
QColor fromRgba(const model::RgbaColor& color)
{
    return toQColor(color);
}

// Shorthand for withAlpha; callers pass fractions such as 0.85 or 0.35.
QColor withA(QColor color, double a)
{
    return withAlpha(std::move(color), a);
}

// The symbol drawn in a thumbnail slot when no picture exists; video and any type not listed here
// fall back to the film symbol.
Symbol mediaSymbol(MediaType type)
{
    switch (type) {
    case MediaType::audio: return Symbol::waveform;
    case MediaType::image: return Symbol::photo;
    case MediaType::ndiInput: return Symbol::network;
    case MediaType::lowerThird: return Symbol::document;
    case MediaType::captureDevice: return Symbol::video;
    case MediaType::syphonInput: return Symbol::radioWaves;
    case MediaType::generator: return Symbol::sparkles;
    default: return Symbol::film;
    }
}

// Each lane toggle's colours, top to bottom.
struct CurveDotLook {
    QColor color;
    QColor glow;
};
// Indexed by dot position i, the same index passed to curveDotType(i); color fills the dot, and
// glow tints the halo drawn at 35% while that curve lane is open.
const CurveDotLook kCurveDotLooks[kCurveDotCount] = {
    {QColor::fromRgbF(1.0F, 0.22F, 0.22F), Qt::red},
    {QColor::fromRgbF(0.18F, 0.88F, 0.35F), Qt::green},
    {QColor::fromRgbF(0.15F, 0.78F, 1.0F), Qt::cyan},
};

}  // namespace

// An explicit cue colour wins; an uncoloured track takes the output identification colour of its
// row index, so uncoloured neighbours still differ by position.
QColor trackAccentColor(const model::CompositionTrack& track, qsizetype index)
{
    if (track.color != model::CueColor::none)
        return fromRgba(model::color(track.color));
    return outputIdentificationColor(index);
}

// True only when painting straight onto a 32-bit QImage with a whole device ratio of at least 1
// and no transform beyond a translation, so a kept picture copied at a whole pixel matches a
// direct paint; a ratio of 1.5 or a scaled painter returns false.
bool TimelinePainter::laysPictures(const QPainter& p, qreal ratio)
{
    const QPaintEngine* engine = p.paintEngine();
    const QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || ratio != std::floor(ratio) || ratio < 1 ||
        p.deviceTransform().type() > QTransform::TxTranslate)
        return false;
    // The cast holds because devType() was checked to be QInternal::Image above.
    const QImage::Format format = static_cast<const QImage*>(device)->format();
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

// Exact test against floor: 12.0 is whole, 12.5 is not; used to keep the drop zone picture on
// whole pixels.
bool TimelinePainter::isWhole(double value)
{
    return value == std::floor(value);
}

// What a clip bar's picture shows: everything its paint reads.
struct TimelinePainter::ClipPicture {
    // Any field that differs through the defaulted == makes the kept picture stale, so every input
    // that changes a bar's pixels must appear here.
    struct Key {
        model::Layer layer;
        QSizeF size;
        // Sub-pixel offset of the picture's corner in device space; drawing at the same fraction
        // reproduces the same antialiasing.
        QPointF fraction;
        double pixelsPerSecond = 0;
        QRgb accent = 0;
        bool locked = false;
        bool primary = false;
        bool inSelection = false;
        // Open lane count followed by one bit per curve dot, built after construction.
        int openCurves = 0;
        // Cache key of the head frame in the paint's thumbnail map: -1 while absent, 0 when frame
        // thumbnails are not used.
        qint64 headThumbnail = 0;
        qint64 tailThumbnail = 0;
        // Compared by address, so a replaced source thumbnail invalidates the picture.
        const void* sourceThumbnail = nullptr;
        // Number of cached waveform samples, which turns from zero to the loaded count when a
        // waveform arrives.
        std::size_t waveformValues = 0;
        QString font;
        friend bool operator==(const Key&, const Key&) = default;
    };
    Key key;
    QImage image;
};

// lanesChanged is called when an asynchronous thumbnail or waveform arrives, so the owner can
// repaint the lanes.
TimelinePainter::TimelinePainter(QWidget& owner, std::function<void()> lanesChanged)
    : owner_(owner), lanesChanged_(std::move(lanesChanged))
{
}

TimelinePainter::~TimelinePainter() = default;

// Order matters: the backdrop first, then the clipped lane area (ruler, tiles, marquee, playhead),
// and after the clip is restored the divider, title row and bottom zone, which lie outside the
// lane area.
void TimelinePainter::paint(QPainter& painter, const QRectF& exposed, const TimelineScene& scene, LaneTiles& tiles)
{
    const TimelineLayout& layout = *scene.layout;
    // The pass carries this paint's values; picture-drawing passes are built from the same fields
    // with another painter and exposed rectangle.
    Pass paint{*this,
               scene,
               painter,
               exposed,
               layout.scrollX,
               layout.scrollY,
               layout.pixelsPerSecond,
               scene.divider,
               scene.secondary,
               scene.ratio,
               scene.background};
    if (layout.pixelsPerSecond != picturedPixelsPerSecond_) {
        // Every clip's picture is of the old zoom: the first paint at the new one draws them directly.
        clipPictures_.clear();
        picturedPixelsPerSecond_ = layout.pixelsPerSecond;
        // This pass also draws each clip directly and records no pictures, so the new zoom's first
        // frame makes no images.
        paint.keepPictures = false;
    }
    painter.fillRect(exposed, paint.backdrop);
    painter.save();
    // Lane content must not spill into the header column at the left of kLanesLeft.
    painter.setClipRect(QRectF(kLanesLeft, 0, layout.viewport.width(), layout.viewport.height()).intersected(exposed));
    paint.ruler();
    tiles.paint(paint);
    paint.marquee();
    paint.playhead();
    painter.restore();
    // The column's divider over the exposed rows only, laid over the background.
    const double dividerTop = std::max(paint.vy(0), std::floor(exposed.top()) - 1);
    const double dividerBottom = std::min(paint.vy(layout.contentHeight), std::ceil(exposed.bottom()) + 1);
    if (dividerBottom > dividerTop)
        fillInBands(painter, QRectF(kHeaderColumnWidth, dividerTop, kColumnDivider, dividerBottom - dividerTop),
                    overBackground(paint.divider, paint.backdrop));
    paint.titleRow();
    paint.bottomZone();
}

// Turns a translucent colour into the opaque colour it makes over an opaque background, so a fill
// becomes a plain store; an opaque colour or a translucent background is returned unchanged.
QColor TimelinePainter::overBackground(const QColor& color, const QColor& background) const
{
    if (color.alpha() == 255 || background.alpha() != 255)
        return color;
    // Results are memoised per pair of ARGB values for as long as the painter lives.
    const std::pair<QRgb, QRgb> key{color.rgba(), background.rgba()};
    auto found = blended_.find(key);
    if (found == blended_.end()) {
        // Blended by the raster engine itself: the same rounding as a fill.
        QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
        probe.fill(background);
        {
            QPainter blend(&probe);
            blend.fillRect(QRect(0, 0, 1, 1), color);
        }
        // The probe pixel's exact value, from the engine's own blend, is what gets kept.
        found = blended_.emplace(key, probe.pixel(0, 0)).first;
    }
    return QColor::fromRgba(found->second);
}

// Limits a rectangle horizontally to the exposed span plus the margin, leaving the vertical extent
// alone: a bar from -5000 to 5000 with exposed 0..800 becomes -24..824, and the width never goes
// negative.
QRectF TimelinePainter::Pass::clampToExposed(const QRectF& r) const
{
    const double left = std::max(r.left(), exposed.left() - kPaintMargin);
    const double right = std::min(r.right(), exposed.right() + kPaintMargin);
    return {left, r.top(), std::max(right - left, 0.0), r.height()};
}

// The bottom drop zone as last painted over the background.
struct TimelinePainter::ZonePicture {
    struct Key {
        QSizeF size;
        bool targeted = false;
        QRgb backdrop = 0;
        QRgb divider = 0;
        QRgb secondary = 0;
        QString font;
        qsizetype tracks = 0;
        // Part of the key because the image's pixel size and device pixel ratio follow it.
        qreal ratio = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    Key key;
    QImage image;
};

// The strip spans from kLanesLeft to the exposed right edge at the ruler's height; nothing is
// drawn when it is out of view.
void TimelinePainter::Pass::ruler()
{
    const QRectF strip(kLanesLeft, vy(0), exposed.right() - kLanesLeft, kRulerHeight);
    if (!strip.intersects(exposed))
        return;
    p.fillRect(strip, QColor(0, 0, 0, 71));
    // Minor and major tick intervals follow the zoom, so ticks stay spaced apart at any pixels per
    // second.
    const RulerIntervals intervals = rulerIntervals(pps);
    // Labels reach right of their tick: a label whose tick lies left of the
    // exposed edge may still show.
    const double from = (exposedFromContentX() - 80) / pps;
    const double to = exposedToContentX() / pps;
    const double duration = scene.layout->displayedDuration;
    const QColor minorColor = withA(divider, 0.5);
    // Minor ticks are 4 px marks at y 22, at half the divider's opacity.
    for (const double t : tickTimes(intervals.minor, duration, from, to))
        p.fillRect(QRectF(vx(t * pps), vy(22), 1, 4), minorColor);
    QFont font = scene.layout->font;
    font.setPointSizeF(9);
    font.setWeight(QFont::DemiBold);
    font.setStyleHint(QFont::Monospace);
    font.setFamily(u"monospace"_s);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    p.setPen(secondary);
    // Each major tick gets its label at the top and an 8 px mark one pixel below the label's
    // height.
    for (const double t : tickTimes(intervals.major, duration, from, to)) {
        const double x = vx(t * pps);
        p.drawText(QPointF(x, vy(2) + metrics.ascent()), rulerLabel(t, pps));
        p.fillRect(QRectF(x, vy(2) + metrics.height() + 1, 1, 8), divider);
    }
    // Flags are drawn last so they lie over the ticks and labels.
    markerFlags();
}

// One rounded flag per marker in content coordinates mapped to the viewport; flags outside the
// exposed rectangle are skipped, and an uncoloured marker is shown in cyan.
void TimelinePainter::Pass::markerFlags()
{
    const auto& markers = scene.model->timeline().markers;
    QFont font = scene.layout->font;
    font.setPointSizeF(kFlagFontPoints);
    font.setBold(true);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    for (qsizetype i = 0; i < static_cast<qsizetype>(markers.size()); ++i) {
        const model::CompositionMarker& marker = markers[static_cast<size_t>(i)];
        const QRectF flag = toViewport(markerFlagRect(*scene.layout, marker));
        if (!flag.intersects(exposed))
            continue;
        QColor color = fromRgba(model::color(marker.color));
        if (marker.color == model::CueColor::none)
            color = system_color::cyan();
        QPainterPath shape;
        shape.addRoundedRect(flag, 3, 3);
        // The body is the marker colour at 65% with a 60% white outline; the pennant inside uses
        // the full colour.
        p.fillPath(shape, withA(color, 0.65));
        p.setPen(QPen(QColor(255, 255, 255, 153), 1));
        p.drawPath(shape);
        // The flag symbol: a pennant in the marker colour.
        QPainterPath pennant;
        const QPointF at(flag.left() + 4, flag.center().y() - 4);
        pennant.moveTo(at);
        pennant.lineTo(at + QPointF(7, 2));
        pennant.lineTo(at + QPointF(1.5, 4.5));
        pennant.lineTo(at + QPointF(1.5, 8));
        pennant.lineTo(at + QPointF(0, 8));
        pennant.closeSubpath();
        p.fillPath(pennant, color);
        p.setPen(Qt::white);
        // The name starts past the 4 px inset, the 8 px pennant and a 2 px gap, centred vertically
        // on the flag.
        p.drawText(QPointF(flag.left() + 4 + 8 + 2, flag.center().y() - metrics.height() / 2 + metrics.ascent()),
                   marker.name);
    }
}

// Paints only the rows that meet the exposed rectangle, then each of their clips, with the clip
// being moved drawn last.
void TimelinePainter::Pass::lanes()
{
    const model::CompositionTimeline& timeline = scene.model->timeline();
    const std::vector<double>& rowTops = scene.layout->rowTops;
    const LiveClip& live = scene.layout->live;
    const double left = kLanesLeft;
    const double right = exposed.right();
    const QPair<double, double> span{exposed.top() + scrollY, exposed.bottom() + scrollY};
    // rowTops is searched as ascending content tops: with tops {0, 60, 120} and an exposed top of
    // 70, upper_bound finds 120 and row 1 is the first drawn.
    const auto first = std::upper_bound(rowTops.begin(), rowTops.end(), span.first);
    size_t row = first == rowTops.begin() ? 0 : static_cast<size_t>(first - rowTops.begin()) - 1;
    struct Dragged {
        std::size_t track;
        const model::Layer* layer;
        QColor accent;
        bool locked;
    };
    std::optional<Dragged> dragged;
    // Stops at the first row whose top lies below the exposed bottom, and never past the model's
    // track count.
    for (; row < timeline.tracks.size() && rowTops[row] <= span.second; ++row) {
        const model::CompositionTrack& track = timeline.tracks[row];
        const QColor accent = trackAccentColor(track, static_cast<qsizetype>(row));
        const QRectF lane(left, vy(rowTops[row]), right - left, scene.layout->rowHeights[row]);
        const bool targeted = scene.dropRow && *scene.dropRow == static_cast<qsizetype>(row);
        // A drop target wins over muted, and muted over the plain 6% accent tint.
        QColor background = withA(accent, 0.06);
        if (targeted)
            background = withA(system_color::cyan(), 0.18);
        else if (track.isMuted)
            background = QColor(0, 0, 0, 89);
        // Row backgrounds and dividers are drawn only when bars is set; clip() checks the same
        // flag for the bar itself.
        if (bars) {
            // Laid over the background once: an opaque fill is a plain store.
            fillInBands(p, lane, kept.overBackground(background, backdrop));
            p.fillRect(QRectF(0, lane.bottom(), right, kRowDivider), divider);
        }
        for (const model::Layer& layer : track.layers) {
            const bool locked = track.isLocked || layer.isLocked;
            // The clip under a move gesture is held back and drawn after every row.
            if (live.edit == LiveClip::Edit::move && live.layerID == layer.id) {
                dragged = Dragged{row, &layer, accent, locked};
                continue;
            }
            clip(row, layer, accent, locked);
        }
        if (targeted && bars) {
            QPainterPath outline;
            outline.addRoundedRect(lane.adjusted(1, 1, -1, -1), 4, 4);
            p.setPen(QPen(system_color::cyan(), 2));
            p.drawPath(outline);
        }
    }
    // The dragged clip draws over its neighbours and over other rows.
    if (dragged)
        clip(dragged->track, *dragged->layer, dragged->accent, dragged->locked);
}

// Draws one clip's bar and then its open curve lanes, each only where it meets the exposed
// rectangle.
void TimelinePainter::Pass::clip(std::size_t track, const model::Layer& layer, const QColor& accent, bool locked)
{
    const QRectF content = barRect(*scene.layout, track, layer);
    const QRectF bar = toViewport(content);
    // The lanes lie under the bar: a clip beside the exposed part shows nothing.
    if (bar.right() < exposed.left() - 1 || bar.left() > exposed.right() + 1)
        return;
    // The open curve lanes hang below the bar, so the test for anything to draw covers the bar
    // together with its lanes.
    const qsizetype laneCount = openLaneCount(scene.model->unfoldedCurves(), layer.id);
    const QRectF withLanes = bar.adjusted(0, 0, 0, laneCount * (kCurveLaneHeight + kCurveLaneSpacing));
    if (!withLanes.intersects(exposed.adjusted(-1, -1, 1, 1)))
        return;
    double shownIn = layer.timelineIn;
    double shownOut = layer.timelineOut;
    const LiveClip& live = scene.layout->live;
    // During a live edit the shown start is taken from where barRect placed the bar, less any move
    // offset: timelineIn 10 at 50 px per second with the bar left at 550 and no move gives 11 s.
    if (live.layerID == layer.id) {
        const double carried = live.edit == LiveClip::Edit::move ? live.offsetX : 0;
        shownIn = layer.timelineIn + (content.left() - layer.timelineIn * pps - carried) / pps;
        // The end the trim proposes, snapped as the bar's.
        if (live.edit == LiveClip::Edit::trimOut)
            shownOut = live.out;
    }
    // The bar is drawn when its rectangle comes within the outline's reach of the exposed area, so
    // a bar just beside the edge still shows its outline.
    if (bars && withLanes.top() <= exposed.bottom() + 1 && bar.bottom() >= exposed.top() - 1 &&
        bar.intersects(exposed.adjusted(-kClipOutlineReach, -kClipOutlineReach, kClipOutlineReach, kClipOutlineReach)))
        clipBarFromPicture(layer, bar, accent, locked, shownIn, shownOut);
    if (laneCount == 0 || !curves)
        return;
    for (const OpenCurveLane& open : scene.curveLanes(layer.id)) {
        const QRectF lane = toViewport(open.rect);
        if (!lane.intersects(exposed))
            continue;
        // Each lane paints in its own coordinates, clipped to its visible part, with the exposed
        // rectangle moved into the same space.
        p.save();
        p.setClipRect(lane.intersected(exposed));
        p.translate(lane.topLeft());
        open.lane->paint(p, exposed.translated(-lane.topLeft()));
        p.restore();
    }
}

// Paints a bar in full: fill, fade ramps, waveform, loop marks, trim handles and content under a
// rectangle clip, then the outline after the clip is lifted.
void TimelinePainter::Pass::clipBar(const model::Layer& layer, const QRectF& bar, const QColor& accent, bool locked,
                                         double shownIn, double shownOut)
{
    // Only the exposed span plus margin is filled and clipped, so a very long bar costs no more
    // than its visible part.
    const QRectF drawn = clampToExposed(bar);
    QPainterPath shape;
    shape.addRoundedRect(drawn, 4, 4);
    p.save();
    // A rectangle clip: a rounded clip path per clip costs more than the
    // clip's whole picture, and what reaches into the corners is the
    // inner parts' own few points.
    p.setClipRect(drawn, Qt::IntersectClip);
    const QColor fill = layer.color != model::CueColor::none ? fromRgba(model::color(layer.color)) : accent;
    p.setRenderHint(QPainter::Antialiasing);
    // The antialiased rounded fill is 85% of the layer's cue colour, or of the track accent when
    // the layer has none.
    p.fillPath(shape, withA(fill, 0.85));
    p.setRenderHint(QPainter::Antialiasing, false);
    const double width = bar.width();
    // Each fade ramp is as wide as its duration at this zoom, capped at the bar width, darkening
    // from 60% black to nothing at the inner end.
    if (layer.fadeInDuration > 0) {
        const double w = std::min(layer.fadeInDuration * pps, width);
        QLinearGradient ramp(bar.left(), 0, bar.left() + w, 0);
        ramp.setColorAt(0, QColor(0, 0, 0, 153));
        ramp.setColorAt(1, Qt::transparent);
        p.fillRect(clampToExposed(QRectF(bar.left(), bar.top(), w, bar.height())), ramp);
    }
    if (layer.fadeOutDuration > 0) {
        const double w = std::min(layer.fadeOutDuration * pps, width);
        // The fade-out ramp ends at the bar's right edge even when it is capped.
        const double x = bar.left() + std::max(width - w, 0.0);
        QLinearGradient ramp(x, 0, x + w, 0);
        ramp.setColorAt(0, Qt::transparent);
        ramp.setColorAt(1, QColor(0, 0, 0, 153));
        p.fillRect(clampToExposed(QRectF(x, bar.top(), w, bar.height())), ramp);
    }
    if (layer.hasAudio())
        waveform(layer, bar);
    // Loop marks lie in bar-relative x; a mark more than 8 px outside the exposed span is skipped,
    // since its 7 px triangle cannot reach in.
    for (const double x : loopMarkerXs(layer, shownIn, shownOut, pps)) {
        const double at = bar.left() + x;
        if (at < exposed.left() - 8 || at > exposed.right() + 8)
            continue;
        p.fillRect(QRectF(at - 0.5, bar.top(), 1, bar.height()), QColor(255, 255, 255, 77));
        QPainterPath triangle;
        triangle.moveTo(at - 3.5, bar.top());
        triangle.lineTo(at + 3.5, bar.top());
        triangle.lineTo(at, bar.top() + 5);
        triangle.closeSubpath();
        p.fillPath(triangle, QColor(255, 255, 255, 242));
    }
    // Locked clips get no trim handles, and the tail thumbnail slot exists only when the bar is
    // wide enough for it.
    const ClipGeometry g = clipGeometry(bar, locked, showsTailThumbnail(layer, width));
    if (!locked) {
        const LiveClip& live = scene.layout->live;
        const bool trimmingIn = live.layerID == layer.id && live.edit == LiveClip::Edit::trimIn;
        const bool trimmingOut = live.layerID == layer.id && live.edit == LiveClip::Edit::trimOut;
        const bool hover = scene.hoveredHandleLayer && *scene.hoveredHandleLayer == layer.id;
        // Both handles are drawn in and then out; one in a live trim is solid cyan, a hovered one
        // a lighter cyan.
        for (const bool out : {false, true}) {
            const bool trimming = out ? trimmingOut : trimmingIn;
            const bool hovered = hover && scene.hoveredHandleIsOut == out;
            const QRectF handle = out ? g.trimOut : g.trimIn;
            if (!handle.intersects(exposed))
                continue;
            QColor handleFill = QColor(0, 0, 0, 31);
            QColor mark = QColor(255, 255, 255, 153);
            if (trimming) {
                handleFill = withA(system_color::cyan(), 0.8);
                mark = Qt::black;
            } else if (hovered) {
                handleFill = withA(system_color::cyan(), 0.35);
                mark = Qt::white;
            }
            p.fillRect(handle, handleFill);
            // Grip on the clip's outer side, ticks beside it.
            const double total = 2 + 1.5 + 3;
            const double left = handle.center().x() - total / 2;
            const double gripX = out ? left + 3 + 1.5 : left;
            const double ticksX = out ? left : left + 2 + 1.5;
            p.fillRect(QRectF(gripX, handle.center().y() - 9, 2, 18), mark);
            p.fillRect(QRectF(ticksX, handle.center().y() - 6.75, 3, 1.5), mark);
            p.fillRect(QRectF(ticksX, handle.center().y() + 5.25, 3, 1.5), mark);
        }
    }
    // Content stays inside the rectangle clip set above.
    clipContent(layer, g, shownIn, shownOut, locked);
    // Restoring first lets the outline's pen reach past the bar, which the clip would otherwise
    // cut.
    p.restore();
    const bool primary = scene.model->selectedLayerID() == layer.id;
    const bool inSelection = scene.model->selectedLayerIDs().contains(layer.id);
    QColor outline = QColor(0, 0, 0, 77);
    // The primary selection gets a solid cyan 2 px outline, other selected clips 60% cyan, and the
    // rest a faint 1 px black one.
    if (primary)
        outline = system_color::cyan();
    else if (inSelection)
        outline = withA(system_color::cyan(), 0.6);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(outline, inSelection || primary ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.setRenderHint(QPainter::Antialiasing, false);
}

// Returns -1 when the frame is not in the paint's thumbnail map, so a frame arriving later changes
// the clip picture's key.
qint64 TimelinePainter::Pass::thumbnailKey(const model::Layer& layer, double timeOffset) const
{
    const auto found = kept.thumbnails_.constFind(MediaThumbnailLoader::frameKey(layer.source.url, timeOffset));
    return found == kept.thumbnails_.cend() ? -1 : found->cacheKey();
}

void TimelinePainter::Pass::clipBarFromPicture(const model::Layer& layer, const QRectF& bar, const QColor& accent,
                                                    bool locked, double shownIn, double shownOut)
{
    // A clip at rest is drawn from its picture: a scroll, the playhead or a
    // neighbour's change lays out no title, badge, thumbnail or waveform
    // again. A clip under the pointer's gesture or hover changes each step;
    // a long one zoomed in is drawn for its exposed part.
    const bool live = scene.layout->live.layerID == layer.id ||
                      (scene.hoveredHandleLayer && *scene.hoveredHandleLayer == layer.id);
    const QTransform device = p.deviceTransform();
    // Pictures are skipped for the zoom-change pass, for a clip in a gesture or hover, for bars
    // wider than the limit and for painters that scale or rotate.
    if (!keepPictures || live || bar.width() > kMaxClipPictureWidth || device.type() > QTransform::TxTranslate) {
        clipBar(layer, bar, accent, locked, shownIn, shownOut);
        return;
    }
    // The picture's corner sits outside the bar by the outline's reach so the stroke is kept too.
    const QPointF corner = bar.topLeft() - QPointF(kClipOutlineReach, kClipOutlineReach);
    const QPointF at = device.map(corner);
    // With the corner at device (120.4, 33.75) the fraction is (0.4, 0.75), and the picture is
    // copied at the whole pixel (120, 33).
    const QPointF fraction(at.x() - std::floor(at.x()), at.y() - std::floor(at.y()));
    const MediaType type = layer.source.mediaType;
    const bool frames = (type == MediaType::video || type == MediaType::image) && scene.loadFrameThumbnails;
    const double shown = std::max(shownOut - shownIn, kShortestClip);
    ClipPicture::Key key{layer,
                         bar.size(),
                         fraction,
                         pps,
                         accent.rgba(),
                         locked,
                         scene.model->selectedLayerID() == layer.id,
                         scene.model->selectedLayerIDs().contains(layer.id),
                         static_cast<int>(openLaneCount(scene.model->unfoldedCurves(), layer.id)),
                         frames ? thumbnailKey(layer, layer.source.inPoint) : 0,
                         frames ? thumbnailKey(layer, layer.source.inPoint + shown) : 0,
                         layer.source.thumbnail.get(),
                         layer.hasAudio() ? audio::AudioWaveformLoader::shared().cachedSamples(layer.source.url).size() : 0,
                         scene.layout->font.key()};
    // Starts from the open lane count and shifts in one bit per dot: a count of 2 with dots open,
    // closed, open gives 2 * 8 + 5 = 21.
    for (int i = 0; i < kCurveDotCount; ++i)
        key.openCurves = key.openCurves * 2 + (scene.model->isCurveUnfolded(layer.id, curveDotType(i)) ? 1 : 0);
    auto found = kept.clipPictures_.find(layer.id);
    if (found == kept.clipPictures_.end() || !(found->second->key == key)) {
        // The whole store is cleared only when a clip with no entry arrives and the store is full;
        // an existing entry is just replaced.
        if (found == kept.clipPictures_.end() && kept.clipPictures_.size() >= kMaxClipPictures) {
            // Pictures of clips long out of view go together; shown again, they are made again.
            kept.clipPictures_.clear();
        }
        // A clip seen once as it is now (a zoom notch, an edit) is drawn
        // directly; its picture is made when it is shown the same again.
        auto seen = std::make_unique<ClipPicture>();
        seen->key = std::move(key);
        kept.clipPictures_.insert_or_assign(layer.id, std::move(seen));
        clipBar(layer, bar, accent, locked, shownIn, shownOut);
        return;
    }
    // The key matched a second time, so the picture is rendered now and reused until the key
    // changes.
    if (found->second->image.isNull()) {
        auto made = std::make_unique<ClipPicture>();
        // Sized for the bar, both outline reaches and the fraction, plus one pixel: a 200 px bar
        // with fraction 0.4 gives ceil(206.4) + 1 = 208 px.
        made->image = QImage(static_cast<int>(std::ceil(bar.width() + 2 * kClipOutlineReach + fraction.x())) + 1,
                             static_cast<int>(std::ceil(bar.height() + 2 * kClipOutlineReach + fraction.y())) + 1,
                             QImage::Format_ARGB32_Premultiplied);
        made->image.fill(Qt::transparent);
        QPainter into(&made->image);
        into.setFont(p.font());
        // Shifts drawing so the picture's corner lands at the fraction inside the image, matching
        // the device offset it is copied back with.
        into.translate(fraction - corner);
        const QRectF reach = bar.adjusted(-kClipOutlineReach, -kClipOutlineReach, kClipOutlineReach, kClipOutlineReach);
        // The inner pass treats the bar plus its reach as exposed, so the whole bar is drawn, not
        // only what is visible now.
        Pass whole{kept, scene, into, reach, scrollX, scrollY, pps, divider, secondary, ratio, backdrop};
        whole.clipBar(layer, bar, accent, locked, shownIn, shownOut);
        into.end();
        // The key is carried over from the entry found, which equalled the current one.
        made->key = std::move(found->second->key);
        found->second = std::move(made);
    }
    p.drawImage(corner - fraction, found->second->image);
}

// Draws the waveform bars that meet the exposed span, requesting samples for a local file once per
// URL when none are cached yet.
void TimelinePainter::Pass::waveform(const model::Layer& layer, const QRectF& bar)
{
    const QUrl url = layer.source.url;
    std::vector<float> values = audio::AudioWaveformLoader::shared().cachedSamples(url);
    if (values.empty() && url.isLocalFile() && !kept.waveformRequests_.contains(url)) {
        kept.waveformRequests_.insert(url);
        QPointer<QWidget> owner(&kept.owner_);
        TimelinePainter* self = &kept;
        // The reply only asks for a repaint; the samples are read again from the loader's cache on
        // the next paint.
        audio::AudioWaveformLoader::shared().samples(url, 160).then(&kept.owner_, [owner, self](const std::vector<float>&) {
            if (!owner)
                return;
            self->lanesChanged_();
        });
    }
    // Starts one bar pitch left of the exposed edge so a bar straddling it is still drawn.
    const double from = exposed.left() - bar.left() - kWaveformBarPitch;
    const double to = exposed.right() - bar.left();
    const QColor tint(255, 255, 255, 102);
    // The seed comes from the layer ID, so each clip's bars are laid out the same way on every
    // paint.
    for (const QRectF& r : waveformBars(values, audio::AudioWaveformLoader::seedFor(layer.id), bar.width(),
                                        bar.height(), from, to))
        p.fillRect(r.translated(bar.left(), bar.top()), tint);
}

// Finds the picture in the paint's map, then in the loader's cache, else requests it; falls back
// to the source's own thumbnail, and to the media symbol when there is none.
void TimelinePainter::Pass::thumbnail(const model::Layer& layer, const QRectF& rect, double timeOffset)
{
    if (!rect.intersects(exposed))
        return;
    QImage image;
    const MediaType type = layer.source.mediaType;
    if ((type == MediaType::video || type == MediaType::image) && scene.loadFrameThumbnails) {
        const QString key = MediaThumbnailLoader::frameKey(layer.source.url, timeOffset);
        auto found = kept.thumbnails_.find(key);
        if (found == kept.thumbnails_.end()) {
            // The loader keeps the frames; this is only the paint's shortcut.
            if (kept.thumbnails_.size() >= MediaThumbnailLoader::kFrameCacheLimit)
                kept.thumbnails_.clear();
            MediaThumbnailLoader& loader = MediaThumbnailLoader::shared();
            if (std::optional<QImage> cached = loader.cachedFrameThumbnail(layer.source.url, timeOffset)) {
                found = kept.thumbnails_.insert(key, *cached);
            } else {
                // A null image marks the key as requested, so each frame is asked for once until
                // it arrives or the map is cleared.
                found = kept.thumbnails_.insert(key, QImage());  // requested
                QPointer<QWidget> owner(&kept.owner_);
                TimelinePainter* self = &kept;
                loader.loadFrameThumbnail(layer.source.url, type, timeOffset, &kept.owner_,
                                          [owner, self, key](std::optional<QImage> frame) {
                                              if (!owner || !frame)
                                                  return;
                                              self->thumbnails_.insert(key, *frame);
                                              self->lanesChanged_();
                                          });
            }
        }
        image = *found;
    }
    if (image.isNull() && layer.source.thumbnail)
        image = *layer.source.thumbnail;
    QPainterPath frame;
    frame.addRoundedRect(rect, 3, 3);
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    if (!image.isNull()) {
        // Scaled to cover the slot, centred, with the overflow cut by the clip.
        const QSizeF size = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(rect.center() - QPointF(size.width() / 2, size.height() / 2), size), image);
    } else {
        const QPixmap& symbol = symbolPixmap(mediaSymbol(type), QColor(255, 255, 255, 217), 9, ratio);
        p.drawPixmap(QRectF(rect.center() - QPointF(4.5, 4.5), QSizeF(9, 9)), symbol, QRectF(symbol.rect()));
    }
    p.restore();
    // The frame stroke is drawn after the restore so it lies over the picture's edges.
    p.setPen(QPen(QColor(255, 255, 255, 64), 0.5));
    p.drawPath(frame);
}

// Draws the curve dots, the thumbnails, the title, the length badge and the status badges; nothing
// is drawn unless the title area, widened by 40 px on each side, is exposed.
void TimelinePainter::Pass::clipContent(const model::Layer& layer, const ClipGeometry& g, double shownIn,
                                             double shownOut, bool locked)
{
    if (!g.title.adjusted(-40, 0, 40, 0).intersects(exposed))
        return;
    for (int i = 0; i < kCurveDotCount; ++i) {
        const CurveDotLook& dot = kCurveDotLooks[i];
        const compositor::UnfoldedCurveType type = curveDotType(i);
        const QRectF r = g.dots[i];
        p.setRenderHint(QPainter::Antialiasing);
        // A curve the layer cannot show gets a faint white dot; an available one gets its colour,
        // with a white ring and halo while open.
        if (curveAvailable(type, layer)) {
            const bool open = scene.model->isCurveUnfolded(layer.id, type);
            if (open) {
                // A painted halo rather than a graphics effect.
                p.setPen(Qt::NoPen);
                p.setBrush(withA(dot.glow, 0.35));
                p.drawEllipse(r.adjusted(-2, -2, 2, 2));
            }
            p.setBrush(dot.color);
            p.setPen(open ? QPen(Qt::white, 1.5) : QPen(QColor(0, 0, 0, 102), 0.5));
            p.drawEllipse(r);
        } else {
            p.setBrush(QColor(255, 255, 255, 31));
            p.setPen(QPen(QColor(255, 255, 255, 20), 0.5));
            p.drawEllipse(r);
        }
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    p.setBrush(Qt::NoBrush);
    // The tail thumbnail shows the frame at the shown length, never less than the shortest clip.
    const double shown = std::max(shownOut - shownIn, kShortestClip);
    thumbnail(layer, g.headThumb, layer.source.inPoint);
    if (g.tailThumb)
        thumbnail(layer, *g.tailThumb, layer.source.inPoint + shown);
    QFont font = scene.layout->font;
    font.setPointSizeF(10);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(Qt::white);
    const QFontMetricsF titleMetrics(font);
    const QString title = layer.title.isEmpty() ? layer.source.name : layer.title;
    // The title and badge lines are centred as one block: the title's height, a 1 px gap and a 10
    // px badge line.
    const double titleTop = g.title.center().y() - (titleMetrics.height() + 1 + 10) / 2;
    p.drawText(QPointF(g.title.left(), titleTop + titleMetrics.ascent()),
               titleMetrics.elidedText(title, Qt::ElideRight, g.title.width()));
    QFont badgeFont = font;
    badgeFont.setPointSizeF(8);
    badgeFont.setWeight(QFont::Medium);
    badgeFont.setStyleHint(QFont::Monospace);
    badgeFont.setFamily(u"monospace"_s);
    p.setFont(badgeFont);
    p.setPen(QColor(255, 255, 255, 204));
    const double badgeTop = titleTop + titleMetrics.height() + 1;
    const QString length = clipLengthBadge(shownIn, shownOut);
    const QFontMetricsF badgeMetrics(badgeFont);
    p.drawText(QPointF(g.title.left(), badgeTop + badgeMetrics.ascent()), length);
    // Badges follow the length text from left to right, each advancing x by its width plus 3 px.
    double x = g.title.left() + badgeMetrics.horizontalAdvance(length) + 3;
    const auto badge = [&](Symbol symbol, const QColor& color) {
        const QPixmap& pixmap = symbolPixmap(symbol, color, 7, ratio);
        p.drawPixmap(QRectF(x, badgeTop + 1, 7, 7), pixmap, QRectF(pixmap.rect()));
        x += 7 + 3;
    };
    // The loop badge shows when the layer loops or its shown span is longer than the media it has.
    if (layer.isLooping || shownOut - shownIn > availableMediaDuration(layer))
        badge(Symbol::loop, system_color::cyan());
    if (locked)
        badge(Symbol::lock, withA(system_color::red(), 0.8));
    // The keyframe mark is a 6.5 px cyan diamond, not a symbol pixmap.
    if (!layer.keyframes.empty()) {
        QPainterPath diamond;
        const QPointF c(x + 3.25, badgeTop + 4.5);
        diamond.moveTo(c + QPointF(0, -3.25));
        diamond.lineTo(c + QPointF(3.25, 0));
        diamond.lineTo(c + QPointF(0, 3.25));
        diamond.lineTo(c + QPointF(-3.25, 0));
        diamond.closeSubpath();
        p.fillPath(diamond, system_color::cyan());
        x += 6.5 + 3;
    }
    if (layer.source.mediaType == MediaType::trackRouter)
        badge(Symbol::link, system_color::orange());
}

// Skipped when the time gives no finite x, when the line is more than 8 px outside the exposed
// span, or when it lies further left of the lanes than its cap's half-width.
void TimelinePainter::Pass::playhead()
{
    const double x = vx(scene.model->scrubTime() * pps);
    if (!std::isfinite(x) || x < exposed.left() - 8 || x > exposed.right() + 8 || x < kLanesLeft - 6)
        return;
    const double top = vy(0);
    const double bottom = vy(scene.layout->contentHeight);
    const QColor red = system_color::red();
    // The halo over the exposed rows only: its bands beyond them are all clipped.
    const double haloTop = std::max(top, std::floor(exposed.top()) - 1);
    const double haloBottom = std::min(bottom, std::ceil(exposed.bottom()) + 1);
    if (haloBottom > haloTop)
        fillInBands(p, QRectF(x - 2, haloTop, 4, haloBottom - haloTop), withA(red, 0.25));
    p.fillRect(QRectF(x - 0.75, top, 1.5, bottom - top), red);
    QPainterPath cap;
    cap.moveTo(x - 6, top);
    cap.lineTo(x + 6, top);
    cap.lineTo(x, top + 7);
    cap.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(cap, red);
    p.setRenderHint(QPainter::Antialiasing, false);
}

// The marquee is kept in content coordinates and mapped to the viewport here; nothing is drawn
// without one.
void TimelinePainter::Pass::marquee()
{
    if (!scene.marquee)
        return;
    const QRectF r = toViewport(marqueeRect(scene.marquee->first, scene.marquee->second));
    p.fillRect(r, withA(system_color::cyan(), 0.18));
    p.setPen(QPen(system_color::cyan(), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

// The header column's cell beside the ruler: its label on the left and the track count in cyan on
// the right.
void TimelinePainter::Pass::titleRow()
{
    const QRectF row(0, vy(0), kHeaderColumnWidth, kRulerHeight);
    if (!row.intersects(exposed))
        return;
    p.fillRect(row, scene.panel);
    QFont font = scene.layout->font;
    font.setPointSizeF(10);
    font.setBold(true);
    font.setStyleHint(QFont::Monospace);
    font.setFamily(u"monospace"_s);
    p.setFont(font);
    p.setPen(secondary);
    p.drawText(row.adjusted(10, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, u"TRACKS"_s);
    font.setPointSizeF(9);
    p.setFont(font);
    p.setPen(system_color::cyan());
    p.drawText(row.adjusted(10, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(static_cast<qlonglong>(scene.model->timeline().tracks.size())));
}

// Draws the drop zone from a kept picture when the paint allows it, or directly otherwise.
void TimelinePainter::Pass::bottomZone()
{
    const QRectF zone = bottomZoneRect(*scene.layout);
    if (!zone.intersects(exposed))
        return;
    // The dashed border is stroked whole however little of it shows: the
    // zone is kept as painted over the background, unless a marquee lies
    // under it.
    const bool under = scene.marquee && toViewport(marqueeRect(scene.marquee->first, scene.marquee->second))
                                            .adjusted(-1, -1, 1, 1)
                                            .intersects(zone);
    // Drawn directly unless a picture matches a direct paint: a 32-bit image target, no marquee
    // touching the zone, an opaque backdrop, and a zone on whole pixels.
    if (!laysPictures(p, ratio) || under || backdrop.alpha() != 255 || !isWhole(zone.left()) || !isWhole(zone.top()) ||
        !isWhole(zone.width()) || !isWhole(zone.height())) {
        zoneContent(zone);
        return;
    }
    // The key holds every value zoneContent reads, including the track count shown in its text.
    const ZonePicture::Key key{zone.size(),
                               scene.dropBottom,
                               backdrop.rgba(),
                               divider.rgba(),
                               secondary.rgba(),
                               scene.layout->font.key(),
                               static_cast<qsizetype>(scene.model->timeline().tracks.size()),
                               ratio};
    auto& picture = kept.zonePicture_;
    if (!picture || !(picture->key == key)) {
        picture = std::make_unique<ZonePicture>();
        picture->key = key;
        // Sized in device pixels: a 300 x 80 zone at ratio 2 is 600 x 160 pixels, drawn back at
        // 300 x 80 through the device pixel ratio.
        picture->image =
            QImage(static_cast<int>(zone.width() * ratio), static_cast<int>(zone.height() * ratio), kPictureFormat);
        picture->image.setDevicePixelRatio(ratio);
        QPainter into(&picture->image);
        into.setFont(p.font());
        into.translate(-zone.topLeft());
        // The backdrop is painted into the picture first, which keeps it opaque and makes the copy
        // a plain store.
        into.fillRect(zone, backdrop);
        Pass drawn{kept, scene, into, zone, scrollX, scrollY, pps, divider, secondary, ratio, backdrop};
        drawn.zoneContent(zone);
    }
    // Only the exposed part is copied, with its source scaled by the ratio: a zone at (10, 500)
    // exposed from y 540, 300 x 40, at ratio 2 reads (0, 80, 600, 80).
    const QRectF part = zone.intersected(exposed);
    p.drawImage(part.topLeft(), picture->image, QRectF((part.topLeft() - zone.topLeft()) * ratio, part.size() * ratio));
}

// The targeted zone is tinted and drawn in cyan; otherwise it shows a faint dashed border and hint
// text.
void TimelinePainter::Pass::zoneContent(const QRectF& zone)
{
    const bool targeted = scene.dropBottom;
    if (targeted)
        fillInBands(p, zone, withA(system_color::cyan(), 0.12));
    const QColor ink = targeted ? system_color::cyan() : withA(secondary, 0.4);
    QPainterPath border;
    // The 4.5 px inset puts the 1 px dashed stroke on pixel centres.
    border.addRoundedRect(zone.adjusted(4.5, 4.5, -4.5, -4.5), 6, 6);
    QPen dashed(targeted ? system_color::cyan() : withA(divider, 0.4), 1);
    dashed.setDashPattern({4, 4});
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(dashed);
    p.drawPath(border);
    p.setRenderHint(QPainter::Antialiasing, false);
    QFont font = scene.layout->font;
    font.setPointSizeF(10);
    font.setWeight(QFont::Medium);
    p.setFont(font);
    p.setPen(ink);
    // While targeted, the text names the number the new track would take, one past the current
    // count.
    const QString text = targeted ? u"Drop to create Track %1"_s.arg(scene.model->timeline().tracks.size() + 1)
                                  : u"Drag file here to create a new track"_s;
    const QRectF band(zone.left(), zone.top(), zone.width(), kBottomDropZoneMinHeight);
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(text);
    // The 11 px plus, a 6 px gap and the text are centred as one row within the zone's minimum
    // height.
    const double left = band.center().x() - (11 + 6 + textWidth) / 2;
    const QPixmap& plus = symbolPixmap(Symbol::plus, ink, 11, ratio);
    p.drawPixmap(QRectF(left, band.center().y() - 5.5, 11, 11), plus, QRectF(plus.rect()));
    p.drawText(QPointF(left + 17, band.center().y() - metrics.height() / 2 + metrics.ascent()), text);
}

}  // namespace tv::ui::timeline
