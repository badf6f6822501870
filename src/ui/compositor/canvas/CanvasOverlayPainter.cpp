/*
 * Paints the stage canvas overlay into a cached picture and copies it onto the overlay widget.
 * When marked stale, paint takes a snapshot of what is shown: the page transform, the clock, the
 * guides, and each frame's layer, selection, picture key and drawing reach. Against the last
 * painted snapshot it repaints only the rectangles that changed, each with everything drawn over
 * it; with no snapshot it repaints all. The backdrop (dot grid, size badge, page outline) is kept
 * as its own image under every repaint. Frames draw from per-layer caches of scaled pictures and
 * title badges, pruned to the layers still shown.
 */
#include "ui/compositor/canvas/CanvasOverlayPainter.h"

#include "app/SettingsManager.h"
#include "compositor/StageCompositorViewModel.h"
#include "model/CompositionTimeline.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/canvas/CanvasWarpPreviews.h"
#include "ui/compositor/canvas/CompositorCanvasView.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {

namespace {

constexpr int kPreviewSide = 512;  // pictures are drawn from a copy at most this wide or tall

QColor canvasDividerColor(const app::SettingsManager* settings)
{
    // With no settings, the divider takes the dark theme at brightness 0.
    if (!settings)
        return dividerColor(model::AppTheme::darkMode, 0.0);
    auto* writable = const_cast<app::SettingsManager*>(settings);
    return dividerColor(writable->appTheme(), writable->themeBrightness());
}

QPainterPath roundedFramePath(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Where `image` goes inside `frame` for the layer's scaling mode.
QRectF fittedRect(QSizeF image, const QRectF& frame, model::LayerScalingMode mode)
{
    // Stretch, or an image of no size, fills the whole frame.
    if (mode == model::LayerScalingMode::stretch || image.isEmpty())
        return frame;
    // Fit scales the image inside the frame; otherwise it covers the frame and overflows, centred
    // either way. A 1920×1080 image in a 200×200 frame fits as 200×112.5 at y 43.75, or covers as
    // 355.6×200 at x −77.8.
    QSizeF size = image.scaled(
        frame.size(), mode == model::LayerScalingMode::fit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    return QRectF(frame.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// The frame's title badge: the router mark, the title and the turn read-out
// on black at 0.55, drawn at twice the pixel density for the zoom.
QImage badgeImage(const QString& title, const std::optional<QString>& readout, bool router)
{
    QFont titleFont(u"DejaVu Sans"_s);
    titleFont.setPixelSize(9);
    titleFont.setWeight(QFont::DemiBold);
    QFont smallFont(u"DejaVu Sans Mono"_s);
    smallFont.setPixelSize(8);
    smallFont.setBold(true);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF smallMetrics(smallFont);
    const QString mark = u"\u2442"_s;
    // Five points of padding on each side of the title; the mark and the read-out each add their
    // width and a 3-point gap.
    double width = 5 + titleMetrics.horizontalAdvance(title) + 5;
    if (router)
        width += smallMetrics.horizontalAdvance(mark) + 3;
    if (readout)
        width += 3 + smallMetrics.horizontalAdvance(*readout);
    const double height = titleMetrics.height() + 4;
    constexpr qreal kScale = 2.0;
    // Allocated at twice the point size and at least one pixel each way; the device pixel ratio of
    // 2 lets the drawing below stay in points.
    QImage image((QSizeF(width, height) * kScale).toSize().expandedTo(QSize(1, 1)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Qt::black, 0.55));
    painter.drawRoundedRect(QRectF(0, 0, width, height), 3, 3);
    double x = 5;
    if (router) {
        painter.setFont(smallFont);
        painter.setPen(system_color::orange());
        painter.drawText(QRectF(x, 0, width, height), Qt::AlignVCenter, mark);
        x += smallMetrics.horizontalAdvance(mark) + 3;
    }
    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(x, 0, width, height), Qt::AlignVCenter, title);
    x += titleMetrics.horizontalAdvance(title) + 3;
    if (readout) {
        painter.setFont(smallFont);
        painter.setPen(system_color::cyan());
        painter.drawText(QRectF(x, 0, width, height), Qt::AlignVCenter, *readout);
    }
    return image;
}

}  // namespace

CanvasOverlayPainter::CanvasOverlayPainter(const CompositorCanvasView& view, QWidget& overlay,
                                           const app::SettingsManager* settings, CanvasWarpPreviews& warps)
    : view_(view), overlay_(overlay), settings_(settings), warps_(warps)
{
}

CanvasOverlayPainter::~CanvasOverlayPainter() = default;

canvas::OverlayScene CanvasOverlayPainter::scene() const { return view_.overlayScene(); }

QRegion CanvasOverlayPainter::markStale()
{
    // Before any paint the whole overlay is damaged; after one, only what differs from the last
    // snapshot. Stale is set even when that region is empty.
    stale_ = true;
    if (!painted_)
        return QRegion(overlay_.rect());
    return damageBetween(*painted_, currentState());
}

void CanvasOverlayPainter::dropBackdrop()
{
    backdrop_ = QImage();
    // With no painted snapshot, the next stale paint repaints everything, and paintPicture
    // rebuilds the backdrop.
    painted_.reset();
}

const QImage* CanvasOverlayPainter::pictureOf(const model::Layer& layer)
{
    const QImage* source = nullptr;
    // The rendered frame is preferred and the source's thumbnail comes next; with neither, the
    // cached copy is dropped.
    const auto& rendered = view_.model().renderedFrameImages();
    if (const auto found = rendered.constFind(layer.id); found != rendered.constEnd() && !found->isNull())
        source = &*found;
    else if (layer.source.thumbnail && !layer.source.thumbnail->isNull())
        source = layer.source.thumbnail.get();
    if (!source) {
        previews_.remove(layer.id);
        return nullptr;
    }
    Preview& preview = previews_[layer.id];
    // Rescaled only when the source's cache key changes, so an unchanged picture costs one lookup.
    // A 1920×1080 source becomes 512×288; a 400×300 one is kept as is.
    if (preview.sourceKey != source->cacheKey() || preview.image.isNull()) {
        preview.sourceKey = source->cacheKey();
        // A frame is drawn from a small copy: a full picture scaled on every
        // paint of a drag would cost the main thread milliseconds per layer.
        preview.image = source->width() > kPreviewSide || source->height() > kPreviewSide
            ? source->scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : *source;
    }
    return &preview.image;
}

qint64 CanvasOverlayPainter::pictureKeyOf(const model::Layer& layer) const
{
    // Same precedence as pictureOf, but it yields only the cache key, with no scaling, and 0 when
    // there is no picture.
    const auto& rendered = view_.model().renderedFrameImages();
    if (const auto found = rendered.constFind(layer.id); found != rendered.constEnd() && !found->isNull())
        return found->cacheKey();
    if (layer.source.thumbnail && !layer.source.thumbnail->isNull())
        return layer.source.thumbnail->cacheKey();
    return 0;
}

// Title badge, painted once per text: turned text would be laid out and
// rasterised again on every paint.
const QImage& CanvasOverlayPainter::badgeOf(const model::Layer& layer, double rotation)
{
    const QString title = canvas::frameTitle(layer);
    const std::optional<QString> readout = canvas::rotationReadout(rotation);
    const bool router = layer.source.mediaType == model::MediaType::trackRouter;
    // The 0x1f separator keeps title and read-out apart in the key, so title "ab" with read-out
    // "c" differs from "a" with "bc"; "R" stands for the router mark.
    const QString key = title + QChar(0x1f) + readout.value_or(QString()) + (router ? u"R"_s : QString());
    Badge& badge = badges_[layer.id];
    if (badge.key != key || badge.image.isNull()) {
        badge.key = key;
        badge.image = badgeImage(title, readout, router);
    }
    return badge.image;
}

QRectF CanvasOverlayPainter::frameReach(const canvas::OverlayScene& scene, const model::Layer& layer, bool selected)
{
    double rotation = 0;
    (void)canvas::frameToView(scene, layer, nullptr, &rotation);
    return canvas::frameReach(scene, layer, selected, badgeOf(layer, rotation).deviceIndependentSize());
}

CanvasOverlayPainter::PaintedState CanvasOverlayPainter::currentState()
{
    // Snapshot of everything whose change damages the picture; markStale and paint both compare
    // two of these.
    const auto& model = view_.model();
    const canvas::OverlayScene now = scene();
    std::vector<model::Layer> shown = canvas::shownLayers(model.timeline(), model.scrubTime());
    PaintedState state;
    state.page = now.pageToView;
    state.scrubTime = model.scrubTime();
    state.playing = model.isScrubPlaying();
    state.guideX = view_.guideX();
    state.guideY = view_.guideY();
    state.motionPath = now.motionPathLayer != nullptr;
    state.frames.reserve(shown.size());
    for (model::Layer& layer : shown) {
        PaintedFrame frame;
        frame.selected = model.selectedLayerID() == layer.id;
        frame.multi = model.selectedLayerIDs().contains(layer.id);
        // While playing no pictures are drawn, so the key is 0 and a picture change damages
        // nothing.
        frame.pictureKey = state.playing ? 0 : warps_.shownKey(layer.id, pictureKeyOf(layer));
        // The reach is taken before the layer is moved into the frame.
        frame.reach = frameReach(now, layer, frame.selected);
        frame.layer = std::move(layer);
        state.frames.push_back(std::move(frame));
    }
    return state;
}

QRegion CanvasOverlayPainter::damageBetween(const PaintedState& was, const PaintedState& now) const
{
    const QRegion all(overlay_.rect());
    // The page, the clock or the motion path move everything; frames added,
    // removed or reordered change what covers what.
    if (was.page != now.page || was.scrubTime != now.scrubTime || was.playing != now.playing || was.motionPath ||
        now.motionPath || was.frames.size() != now.frames.size())
        return all;
    QRegion touched;
    for (std::size_t i = 0; i < now.frames.size(); ++i) {
        const PaintedFrame& a = was.frames[i];
        const PaintedFrame& b = now.frames[i];
        // Frames are compared index by index.
        if (a.layer.id != b.layer.id)
            return all;
        if (a.selected != b.selected || a.multi != b.multi || a.pictureKey != b.pictureKey || a.reach != b.reach ||
            !(a.layer == b.layer)) {
            // Both the old and the new reach are repainted: the frame leaves one and covers the
            // other.
            touched += a.reach.toAlignedRect();
            touched += b.reach.toAlignedRect();
        }
    }
    // A guide is a line across the page.
    const QRectF page(QPointF(0, 0), view_.pageRect().size());
    const auto guideX = [&](std::optional<double> x) {
        // A guide strip is 3 points wide, a point on each side of the 1-point line. It is mapped
        // with the new page transform, which equals the old one here since a page change returned
        // early.
        return x ? now.page.mapRect(QRectF(page.width() * *x - 1, -1, 3, page.height() + 2)).toAlignedRect() : QRect();
    };
    const auto guideY = [&](std::optional<double> y) {
        return y ? now.page.mapRect(QRectF(-1, page.height() * *y - 1, page.width() + 2, 3)).toAlignedRect() : QRect();
    };
    if (was.guideX != now.guideX) {
        touched += guideX(was.guideX);
        touched += guideX(now.guideX);
    }
    if (was.guideY != now.guideY) {
        touched += guideY(was.guideY);
        touched += guideY(now.guideY);
    }
    // Clipped to the overlay's own rectangle.
    return touched.intersected(all);
}

void CanvasOverlayPainter::paint(const QRegion& region, const canvas::HandleDrag& handle)
{
    const qreal ratio = overlay_.devicePixelRatioF();
    const QSize pixels = (QSizeF(overlay_.size()) * ratio).toSize();
    // A new size or pixel ratio needs a new picture, which holds nothing yet, so the next pass
    // paints everything.
    if (picture_.size() != pixels || picture_.devicePixelRatio() != ratio) {
        picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        picture_.setDevicePixelRatio(ratio);
        painted_.reset();
        stale_ = true;
    }
    // The picture, and with it `handle`, is painted again only when stale: a moved handle shows
    // only after markStale.
    if (stale_) {
        PaintedState now = currentState();
        // Only what changed is painted again, with everything that lies
        // over it: a frame dragged over a still page repaints its own
        // few points, not the other frames and the grid.
        const std::optional<QRegion> only = painted_ ? std::optional(damageBetween(*painted_, now)) : std::nullopt;
        if (!only) {
            picture_.fill(Qt::transparent);
            QPainter into(&picture_);
            paintPicture(into, now, nullptr, handle);
        } else {
            // One rectangle at a time: under a clip of several the raster
            // engine leaves its fast image paths, and the badges' pixels
            // would differ from the picture's others.
            for (const QRect& area : *only) {
                QPainter into(&picture_);
                // Each area is cleared to transparent with Source, then painted with SourceOver
                // under its clip.
                into.setClipRect(area);
                into.setCompositionMode(QPainter::CompositionMode_Source);
                into.fillRect(area, Qt::transparent);
                into.setCompositionMode(QPainter::CompositionMode_SourceOver);
                const QRegion part(area);
                paintPicture(into, now, &part, handle);
            }
        }
        // This snapshot becomes the base of the next damage check.
        painted_ = std::move(now);
        stale_ = false;
    }
    QPainter painter(&overlay_);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const QRect& area : region)
        painter.drawImage(area, picture_, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
}

void CanvasOverlayPainter::paintPicture(QPainter& painter, const PaintedState& now, const QRegion* only,
                                        const canvas::HandleDrag& handle)
{
    const qreal ratio = overlay_.devicePixelRatioF();
    // Rebuilt only when missing or sized unlike the picture; otherwise reused by every repaint.
    if (backdrop_.isNull() || backdrop_.size() != picture_.size()) {
        backdrop_ = QImage(picture_.size(), QImage::Format_ARGB32_Premultiplied);
        backdrop_.setDevicePixelRatio(ratio);
        backdrop_.fill(Qt::transparent);
        QPainter into(&backdrop_);
        paintBackdrop(into);
    }
    // Laid down first, under the clip when painting a part.
    painter.drawImage(QPointF(0, 0), backdrop_);
    painter.setRenderHint(QPainter::Antialiasing);
    const canvas::OverlayScene current = scene();
    const QRectF page = view_.pageRect();
    // The guides and frames below are drawn in page points.
    painter.setTransform(current.pageToView);
    painter.setPen(Qt::NoPen);
    painter.setBrush(system_color::cyan());
    if (view_.guideX())
        painter.drawRect(QRectF(page.width() * *view_.guideX(), 0, 1, page.height()));
    if (view_.guideY())
        painter.drawRect(QRectF(0, page.height() * *view_.guideY(), page.width(), 1));

    for (const PaintedFrame& frame : now.frames) {
        // In a partial repaint, only frames whose reach meets the region are drawn, back to front.
        if (!only || only->intersects(frame.reach.toAlignedRect()))
            paintFrame(painter, current, frame.layer);
    }
    // The motion path goes over every frame.
    if (const model::Layer* layer = current.motionPathLayer)
        paintMotionPath(painter, *layer, handle);
    const auto shown = [&](const QUuid& id) {
        return std::any_of(now.frames.begin(), now.frames.end(),
                           [&](const PaintedFrame& f) { return f.layer.id == id; });
    };
    // Cached previews and badges of layers missing from this snapshot are dropped, and warps_ is
    // given the same test.
    for (auto it = previews_.begin(); it != previews_.end();)
        it = shown(it.key()) ? std::next(it) : previews_.erase(it);
    warps_.keepShown(shown);
    for (auto it = badges_.begin(); it != badges_.end();)
        it = shown(it.key()) ? std::next(it) : badges_.erase(it);
}

void CanvasOverlayPainter::paintWarpGrid(QPainter& painter, const model::ProjectionWarpMesh& mesh, QSizeF frame) const
{
    // Mesh points are fractions of the frame: (0.5, 0.25) in a 200×100 frame lands at (100, 25).
    const auto at = [&](qint64 column, qint64 row) {
        const QPointF p = mesh.controlPoint(column, row);
        return QPointF(p.x() * frame.width(), p.y() * frame.height());
    };
    // One path, with a segment between neighbours along each row and then along each column.
    QPainterPath grid;
    for (qint64 row = 0; row < mesh.rows; ++row) {
        for (qint64 column = 1; column < mesh.columns; ++column) {
            grid.moveTo(at(column - 1, row));
            grid.lineTo(at(column, row));
        }
    }
    for (qint64 column = 0; column < mesh.columns; ++column) {
        for (qint64 row = 1; row < mesh.rows; ++row) {
            grid.moveTo(at(column, row - 1));
            grid.lineTo(at(column, row));
        }
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(system_color::cyan(), 0.85), 1.2));
    painter.drawPath(grid);
    for (qint64 row = 0; row < mesh.rows; ++row) {
        for (qint64 column = 0; column < mesh.columns; ++column) {
            // The four mesh corners are cyan; edge and inner points are yellow.
            const bool corner = (column == 0 || column == mesh.columns - 1) && (row == 0 || row == mesh.rows - 1);
            const QColor fill = corner ? system_color::cyan() : system_color::yellow();
            const QPointF centre = at(column, row);
            // The glow: a soft halo under the handle.
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(fill, corner ? 0.3 : 0.25));
            painter.drawEllipse(centre, 6.0, 6.0);
            painter.setBrush(fill);
            painter.setPen(QPen(withAlpha(Qt::black, 0.8), 1.0));
            painter.drawEllipse(centre, 4.0, 4.0);
        }
    }
}

void CanvasOverlayPainter::paintFrame(QPainter& painter, const canvas::OverlayScene& scene, const model::Layer& layer)
{
    const auto& model = view_.model();
    QRectF frame;
    double rotation = 0;
    painter.save();
    // From here on the painter works in frame coordinates, with the origin at the unturned frame's
    // top-left.
    painter.setTransform(canvas::frameToView(scene, layer, &frame, &rotation));
    const QRectF box(QPointF(0, 0), frame.size());
    const QPainterPath shape = roundedFramePath(box, 4.0);
    const bool selected = model.selectedLayerID() == layer.id;
    const bool multi = model.selectedLayerIDs().contains(layer.id);

    // Content: the picture while paused, else the layer's colour.
    const QImage* picture = model.isScrubPlaying() ? nullptr : pictureOf(layer);
    if (picture && canvas::showsWarpGrid(layer))
        picture = warps_.warpedPictureOf(layer, *picture);
    const double opacity = layer.effectiveOpacity(model.scrubTime());
    painter.save();
    // A non-finite opacity draws fully opaque; others are clamped, so 1.4 becomes 1.
    painter.setOpacity(std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0);
    painter.setPen(Qt::NoPen);
    if (picture) {
        // The picture as the shape's brush: filled and clipped to the
        // rounded frame in one pass, cheaper than a clip path per frame.
        const QRectF placed = fittedRect(picture->size(), box, layer.scalingMode);
        QBrush brush(*picture);
        QTransform mapping;
        // Maps picture pixels onto `placed`; max(…, 1) keeps an image of zero width or height from
        // dividing by zero.
        mapping.translate(placed.x(), placed.y());
        mapping.scale(placed.width() / std::max(picture->width(), 1), placed.height() / std::max(picture->height(), 1));
        brush.setTransform(mapping);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setBrush(brush);
        // The path is the frame cut to `placed`: fit leaves bars unfilled, and cover is trimmed to
        // the frame.
        painter.drawPath(roundedFramePath(box.intersected(placed), 4.0));
    } else {
        // No cue colour gives a nearly clear cyan; otherwise the cue colour is used at 12%.
        const QColor placeholder = layer.color == model::CueColor::none
            ? withAlpha(system_color::cyan(), 0.01)
            : withAlpha(toQColor(model::color(layer.color)), 0.12);
        painter.setBrush(placeholder);
        painter.drawPath(shape);
    }
    painter.restore();

    // Outline.
    QPen outline(withAlpha(Qt::white, 0.5), 1.0);
    // Selection wins over multi-selection.
    if (selected)
        outline = QPen(system_color::cyan(), 2.0);
    else if (multi)
        outline = QPen(withAlpha(system_color::cyan(), 0.6), 1.0);
    outline.setJoinStyle(Qt::MiterJoin);
    outline.setMiterLimit(10);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    {
        const QImage& badge = badgeOf(layer, rotation);
        // Drawn at (4, 4) in frame coordinates, so the badge turns with the frame; frameReach
        // counts it at the same place.
        painter.drawImage(QRectF(QPointF(4, 4), badge.deviceIndependentSize()), badge);
    }

    // Handles only for the selected, unlocked frame, matching where hitTest finds them.
    if (selected && !layer.isLocked) {
        if (canvas::showsWarpGrid(layer))
            paintWarpGrid(painter, *layer.warpMesh, frame.size());
        // Rotation handle: a circle above a bar reaching into the frame.
        const double cx = frame.width() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(system_color::cyan());
        // A 9-point circle over a 16-point bar, centred 9 points above the top edge.
        const double top = canvas::kRotationHandleY - canvas::kRotationHandleHeight / 2;
        // The bar starts at the circle's bottom, 1.5 points wide and centred on cx.
        painter.drawRect(QRectF(cx - 0.75, top + canvas::kHandleSide, 1.5, 16.0));
        painter.setPen(QPen(withAlpha(Qt::black, 0.6), 1.0));
        painter.drawEllipse(QPointF(cx, top + canvas::kHandleSide / 2), canvas::kHandleSide / 2,
                            canvas::kHandleSide / 2);
        // Corner squares take the black pen set for the circle and the cyan brush.
        for (const canvas::ResizeCorner corner : canvas::kResizeCorners) {
            const QPointF c = canvas::cornerPoint(corner, frame.size());
            painter.drawRoundedRect(QRectF(c.x() - canvas::kHandleSide / 2, c.y() - canvas::kHandleSide / 2,
                                           canvas::kHandleSide, canvas::kHandleSide),
                                    2, 2);
        }
    }
    painter.restore();
}

void CanvasOverlayPainter::paintMotionPath(QPainter& painter, const model::Layer& layer,
                                           const canvas::HandleDrag& handle)
{
    // Drawn in page points, as paintPicture left the painter on the page transform.
    const QSizeF canvasSize = view_.pageRect().size();
    const double now = view_.model().scrubTime();
    // Only a drag on this layer's handle overrides the positions below.
    const bool dragged = handle.layerID == layer.id;
    painter.save();
    painter.setBrush(Qt::NoBrush);

    const std::vector<QPointF> samples = canvas::pathSamples(layer, canvasSize);
    const QPolygonF line(QList<QPointF>(samples.begin(), samples.end()));
    // A wide translucent red stroke lies under a dashed one, both along the sampled path.
    painter.setPen(QPen(withAlpha(system_color::red(), 0.35), 6.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);
    QPen dashed(QColor::fromRgbF(1.0, 0.28, 0.18), 2.5, Qt::CustomDashLine, Qt::RoundCap, Qt::RoundJoin);
    dashed.setDashPattern({8.0 / 2.5, 6.0 / 2.5});  // in pen widths
    painter.setPen(dashed);
    painter.drawPolyline(line);

    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(system_color::yellow(), 0.8));
    // Small yellow dots from tickDots, 2 points in radius.
    for (const QPointF& dot : canvas::tickDots(layer, canvasSize))
        painter.drawEllipse(dot, 2.0, 2.0);

    for (const double key : canvas::keyTimes(layer)) {
        QPointF centre = canvas::layerCentre(layer, layer.timelineIn + key, canvasSize);
        // A dragged handle stays under the pointer until its edit lands.
        if (dragged && handle.gesture == canvas::Gesture::waypoint && handle.timeOffset == key && !handle.locked)
            centre = handle.handlePoint + handle.translation;
        // The waypoint within 0.05 s of the playhead is marked current: timelineIn 2, key 1.5 and
        // scrub time 3.52 differ by 0.02.
        paintWaypoint(painter, centre, key, std::abs(now - (layer.timelineIn + key)) < 0.05);
    }

    // Tangent dots are drawn only when unlocked, as hitMotionPath tests them.
    if (!layer.isLocked) {
        const QColor orange = system_color::orange();
        for (const canvas::BezierSegment& segment : canvas::bezierSegments(layer)) {
            canvas::TangentHandles handles = canvas::tangentHandles(layer, segment, canvasSize);
            // A segment is matched by the IDs of its start and end X keys; the dragged end is
            // drawn at the handle's starting point plus the drag.
            if (dragged && handle.gesture == canvas::Gesture::tangent &&
                handle.segment.startX.id == segment.startX.id && handle.segment.endX.id == segment.endX.id) {
                (handle.end == canvas::TangentEnd::out ? handles.out : handles.in) =
                    handle.handlePoint + handle.translation;
            }
            QPen guide(withAlpha(orange, 0.6), 1.0, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
            guide.setDashPattern({3.0, 3.0});
            painter.setPen(guide);
            painter.setBrush(Qt::NoBrush);
            // Dashed guides run from the segment's start to its out dot and from its end to its in
            // dot.
            painter.drawLine(handles.start, handles.out);
            painter.drawLine(handles.end, handles.in);
            for (const QPointF& dot : {handles.out, handles.in}) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(withAlpha(orange, 0.3));
                painter.drawEllipse(dot, 7.0, 7.0);
                const double r = 4.0 * std::sqrt(2.0);  // an 8-point square turned 45 degrees
                const QPolygonF diamond(
                    {dot + QPointF(0, -r), dot + QPointF(r, 0), dot + QPointF(0, r), dot + QPointF(-r, 0)});
                painter.setPen(QPen(Qt::white, 1.0));
                painter.setBrush(orange);
                painter.drawPolygon(diamond);
            }
        }
    }

    // The playhead marker: a ringed red dot at the layer's centre at the scrub time.
    const QPointF head = canvas::layerCentre(layer, now, canvasSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(system_color::red(), 0.3));
    painter.drawEllipse(head, 7.0, 7.0);
    painter.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(head, 7.0, 7.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(system_color::red());
    painter.drawEllipse(head, 4.0, 4.0);
    painter.restore();
}

void CanvasOverlayPainter::paintWaypoint(QPainter& painter, QPointF centre, double timeOffset, bool current)
{
    // The current waypoint is a filled yellow diamond, others a cyan outline, on a dark disc
    // inside a tinted halo.
    const QColor tint = current ? system_color::yellow() : system_color::cyan();
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(tint, current ? 0.35 : 0.25));
    painter.drawEllipse(centre, 11.0, 11.0);
    painter.setBrush(withAlpha(Qt::black, 0.6));
    painter.drawEllipse(centre, 8.0, 8.0);
    const QPolygonF diamond(
        {centre + QPointF(0, -5.5), centre + QPointF(4.5, 0), centre + QPointF(0, 5.5), centre + QPointF(-4.5, 0)});
    if (current) {
        painter.setBrush(tint);
        painter.drawPolygon(diamond);
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(tint, 1.5));
        painter.drawPolygon(diamond);
    }

    QFont font(u"DejaVu Sans Mono"_s);
    font.setPixelSize(8);
    font.setBold(true);
    const QString label = QString::asprintf("%.1fs", timeOffset);
    const QFontMetricsF metrics(font);
    const QSizeF box(metrics.horizontalAdvance(label) + 8, metrics.height() + 3);
    // The label plate is sized to its text with 8 and 3 points of padding and centred 14 points
    // above the waypoint.
    const QRectF plate(centre.x() - box.width() / 2, centre.y() - 14 - box.height() / 2, box.width(), box.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Qt::black, 0.75));
    painter.drawRoundedRect(plate, 3, 3);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(plate, Qt::AlignCenter, label);
}

void CanvasOverlayPainter::paintBackdrop(QPainter& painter)
{
    // Painted once into backdrop_ and reused until its size changes or dropBackdrop runs.
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF page = view_.pageRect();
    const QTransform toView = view_.pageTransform();
    const auto& model = view_.model();

    painter.setTransform(toView);
    // The dot grid: a tiled 30-point cell with one dot, scaled with the page.
    {
        // Made once and shared: 60 pixels with a 3-pixel dot, halved by the brush below into a
        // 1.5-point dot.
        static const QImage cell = [] {
            QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter dot(&image);
            dot.setRenderHint(QPainter::Antialiasing);
            dot.setPen(Qt::NoPen);
            dot.setBrush(withAlpha(Qt::white, 0.08));
            dot.drawEllipse(QRectF(0, 0, 3, 3));
            return image;
        }();
        // An empty page draws no grid.
        if (page.width() > 0 && page.height() > 0) {
            QBrush brush(cell);
            brush.setTransform(QTransform::fromScale(0.5, 0.5));
            painter.fillRect(QRectF(QPointF(0, 0), page.size()), brush);
        }
    }
    // The badge with the canvas size.
    {
        QFont heavy = overlay_.font();
        heavy.setFamily(u"DejaVu Sans Mono"_s);
        heavy.setPixelSize(9);
        heavy.setWeight(QFont::Black);
        QFont medium = heavy;
        medium.setPixelSize(8);
        medium.setWeight(QFont::Medium);
        const QString title = u"STAGE CANVAS"_s;
        // The canvas dimensions as whole numbers, such as "• 1920×1080".
        const QString size = u"\u2022 %1\u00d7%2"_s.arg(static_cast<long long>(model.canvasWidth()))
                                 .arg(static_cast<long long>(model.canvasHeight()));
        const QFontMetricsF heavyMetrics(heavy);
        const QFontMetricsF mediumMetrics(medium);
        // Seven points of padding at each end and a 4-point gap between the title and the size.
        const double width = 7 + heavyMetrics.horizontalAdvance(title) + 4 + mediumMetrics.horizontalAdvance(size) + 7;
        const double height = heavyMetrics.height() + 6;
        const QRectF badge(8, 8, width, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(system_color::orange());
        painter.drawRoundedRect(badge, 3, 3);
        painter.setFont(heavy);
        painter.setPen(Qt::white);
        painter.drawText(badge.adjusted(7, 0, 0, 0), Qt::AlignVCenter, title);
        painter.setFont(medium);
        painter.setPen(withAlpha(Qt::white, 0.8));
        painter.drawText(badge.adjusted(7 + heavyMetrics.horizontalAdvance(title) + 4, 0, 0, 0), Qt::AlignVCenter,
                         size);
    }
    painter.setPen(QPen(canvasDividerColor(settings_), 1.0));
    painter.setBrush(Qt::NoBrush);
    // The page outline, in page points, follows the page's rounded corners.
    painter.drawRoundedRect(QRectF(QPointF(0, 0), page.size()), canvas::kPageCornerRadius, canvas::kPageCornerRadius);

    // The overlay's border is drawn in view points, inset half a point so its 1-point line lies on
    // whole pixels.
    painter.resetTransform();
    painter.setPen(QPen(canvasDividerColor(settings_), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(overlay_.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace tv::ui
