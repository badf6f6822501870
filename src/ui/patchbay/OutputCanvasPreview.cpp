/*
 * Paints the live preview of the selected output and turns mouse drags on its corner handles into
 * keystone corner commits. paintEvent draws either a black placeholder or paintTile's picture,
 * then lays the rounded-panel overlay from frame() over everything through paintFrame. paintTile
 * copies one cached layer from tileLayer, which is rebuilt only when its LayerKey changes. Over
 * that layer it draws the blend bands, the name tag and the handles on each repaint. Press, move
 * and release share drag_; the release sets committing_ and queues the write to the routing, and
 * handleCentre shows committing_ until that write has run. refresh compares a Shown snapshot so
 * that an unchanged model repaints nothing.
 */
#include "ui/patchbay/OutputCanvasPreview.h"

#include "output/OutputRoutingManager.h"
#include "ui/common/OutputIdentificationColor.h"
#include "ui/common/ThemeColors.h"
#include "ui/patchbay/KeystoneGeometry.h"
#include "ui/patchbay/OutlineRingFill.h"
#include "ui/patchbay/OutputPatchBayViewModel.h"
#include "ui/patchbay/PatchBayLook.h"
#include "ui/patchbay/PatchBayPill.h"
#include "ui/patchbay/WarpedCheckerboard.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tv::ui {

namespace {

// Index i of this array is the slot that corner fills in the KeystoneQuadPoints handed to
// keystoneTransform, so this order decides which stored corner lands where.
constexpr std::array<OutputCanvasPreview::Corner, 4> kPreviewCorners{
    OutputCanvasPreview::Corner::topLeft, OutputCanvasPreview::Corner::topRight,
    OutputCanvasPreview::Corner::bottomLeft, OutputCanvasPreview::Corner::bottomRight};
// Grey levels as 0..1 fractions for QColor::fromRgbF; the board is filled dark and the light cells
// are painted over it.
constexpr double kLightCell = 0.55;
constexpr double kDarkCell = 0.32;
// With 20 divisions the loop draws 19 lines each way, and i == 10 is the brighter, thicker centre
// line.
constexpr int kGridLines = 20;
// A pointer that stays within this distance of the press never starts the drag, so a plain click
// commits nothing.
constexpr double kMinimumDragDistance = 1;  // pixels
// Half of this (1 px) is how far the outline's outer polygon reaches out from the tile and its
// inner polygon reaches in.
constexpr double kOutlineWidth = 2;
// Gap between the tile's top-right corner and both the readout and the reset button.
constexpr double kCornerPanelInset = 8;
constexpr double kPanelRadius = 10;
// The square at each of the panel's corners that its rounding and soft
// edge take, in pixels.
constexpr int kFrameCorner = static_cast<int>(kPanelRadius) + 2;
// readoutBand adds the inset and one more pixel: 8 + 20 + 1 = 29 px along the tile's top.
constexpr double kReadoutHeight = 20;

QColor greyLevel(double level)
{
    return QColor::fromRgbF(static_cast<float>(level), static_cast<float>(level), static_cast<float>(level));
}

// The vertices are the midpoints of the box's four edges, giving a square turned 45 degrees that
// just fits the box.
QPainterPath diamondPath(const QRectF& box)
{
    QPainterPath path;
    path.moveTo(box.center().x(), box.top());
    path.lineTo(box.right(), box.center().y());
    path.lineTo(box.center().x(), box.bottom());
    path.lineTo(box.left(), box.center().y());
    path.closeSubpath();
    return path;
}

// The 2-px stroke of the tile's rectangle (bevelled corners, the pen's
// default) as the area between two polygons, each corner taken through the
// warp: a projective map keeps lines straight, so this is the stroke drawn
// through the warp, without the stroker mapping every piece of it (with no
// warp, the red frame's stroke). Empty when a corner falls behind the
// warp's horizon (a folded quad): the painter's own clipping handles that.
std::optional<QPainterPath> warpedOutline(QSizeF size, const QTransform& place, const QTransform& warp)
{
    // Example with w = 100 and h = 50: the outer octagon runs (0,-1), (100,-1), (101,0) ...
    // (-1,0), which bevels each corner by one pixel, and the inner hole is (1,1)-(99,49).
    const double half = kOutlineWidth / 2;
    const double w = size.width();
    const double h = size.height();
    const std::array<QPointF, 8> outer{QPointF(0, -half), QPointF(w, -half), QPointF(w + half, 0),
                                       QPointF(w + half, h), QPointF(w, h + half), QPointF(0, h + half),
                                       QPointF(-half, h), QPointF(-half, 0)};
    const std::array<QPointF, 4> inner{QPointF(half, half), QPointF(w - half, half), QPointF(w - half, h - half),
                                       QPointF(half, h - half)};
    // QTransform products apply the left factor first, so points go through the warp in tile
    // coordinates and are then placed.
    const QTransform full = warp * place;
    // The homogeneous w that QTransform::map divides by; it must stay positive for every one of
    // the 12 points, or the quad has folded through the horizon.
    const auto inFront = [&](QPointF p) { return full.m13() * p.x() + full.m23() * p.y() + full.m33() > 1e-9; };
    if (!std::all_of(outer.begin(), outer.end(), inFront) || !std::all_of(inner.begin(), inner.end(), inFront))
        return std::nullopt;
    QPainterPath path;
    // Odd-even filling makes the inner ring a hole, so only the 2-px band is filled.
    path.setFillRule(Qt::OddEvenFill);
    const auto ring = [&](const auto& points) {
        QPolygonF polygon;
        for (const QPointF& p : points)
            polygon << full.map(p);
        path.addPolygon(polygon);
        path.closeSubpath();
    };
    ring(outer);
    // A tile 2 px wide or narrower has no inner rectangle, so the outer polygon is filled solid.
    if (w > kOutlineWidth && h > kOutlineWidth)
        ring(inner);
    return path;
}

// A band filled as the antialiased fill of its rectangle would be (each
// pixel at the share of it the band covers), but copied as an image: a
// translucent fill spanning the tile's height is handed to the
// rasteriser's worker threads, and the main thread waits for them.
void paintBand(QPainter& painter, const QRectF& band, const QColor& color)
{
    // Whole device pixels under the painter's own offset (a widget's place
    // in its window is whole pixels too); a scaled device fills as usual.
    const QTransform world = painter.worldTransform();
    // Under a scale or rotation, whole-pixel coverage cannot be worked out here, so the rectangle
    // is filled the ordinary way.
    if (painter.deviceTransform().type() > QTransform::TxTranslate || world.type() > QTransform::TxTranslate) {
        painter.fillRect(band, color);
        return;
    }
    // The band in device pixels: with only translations present, adding the world offset is the
    // whole mapping.
    const QRectF placed = band.translated(world.dx(), world.dy());
    // Pixels the band touches at all; for example, left 10.3 and right 20.6 give pixels 10 through
    // 20, an 11-pixel-wide image.
    const int left = static_cast<int>(std::floor(placed.left()));
    const int top = static_cast<int>(std::floor(placed.top()));
    const int right = static_cast<int>(std::ceil(placed.right()));
    const int bottom = static_cast<int>(std::ceil(placed.bottom()));
    // A band with no width or no height after rounding draws nothing.
    if (right <= left || bottom <= top)
        return;
    // Fraction of the pixel [pixel, pixel+1] that [from, to] covers: from 10.3 over pixel 10 gives
    // min(20.6, 11) - max(10.3, 10) = 0.7; an inside pixel gives 1, and an outside pixel clamps to
    // 0.
    const auto share = [](double from, double to, int pixel) {
        return std::clamp(std::min(to, pixel + 1.0) - std::max(from, double(pixel)), 0.0, 1.0);
    };
    QImage image(right - left, bottom - top, QImage::Format_ARGB32_Premultiplied);
    std::vector<QRgb> row(static_cast<size_t>(image.width()));
    for (int y = 0; y < image.height(); ++y) {
        const double down = share(placed.top(), placed.bottom(), top + y);
        for (int x = 0; x < image.width(); ++x) {
            // Coverage is the product of the row's and the column's shares, so a corner pixel at
            // 0.7 × 0.5 gets 35% of the colour's alpha.
            const double alpha = color.alphaF() * down * share(placed.left(), placed.right(), left + x);
            row[static_cast<size_t>(x)] =
                qPremultiply(qRgba(color.red(), color.green(), color.blue(), static_cast<int>(std::lround(alpha * 255))));
        }
        // Each row is built in the vector and then copied into the scan line; ARGB32_Premultiplied
        // stores one QRgb per pixel, so the row's width matches exactly.
        std::copy(row.begin(), row.end(), reinterpret_cast<QRgb*>(image.scanLine(y)));
    }
    // The image is in device pixels, so the world transform is cleared to draw it at (left, top);
    // restore brings the caller's transform back.
    painter.save();
    painter.resetTransform();
    painter.drawImage(QPoint(left, top), image);
    painter.restore();
}

}  // namespace

QImage renderCheckerboard(QSize size, int cellsAcross)
{
    // A zero size would make a null image that cannot be filled or painted, so the size is kept at
    // least 1×1.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(greyLevel(kDarkCell));
    const CheckerboardCells cells = checkerboardCells(QSizeF(size), cellsAcross);
    QPainter painter(&image);
    const QColor light = greyLevel(kLightCell);
    for (int r = 0; r < cells.rows; ++r) {
        // Starting each row at r % 2 shifts the light cells by one cell per row, giving the
        // checker pattern.
        for (int c = r % 2; c < cells.columns; c += 2)
            painter.fillRect(QRectF(c * cells.side, r * cells.side, cells.side, cells.side), light);
    }
    return image;
}

OutputCanvasPreview::OutputCanvasPreview(OutputPatchBayViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), routing_(viewModel.routing()),
      reset_(new PatchBayPill(QStringLiteral("Reset All Corners"), this))
{
    // Every pixel is painted opaque, whether from the black ground or from the layer.
    setMinimumSize(200, 120);
    // Every pixel is painted opaque: the layer or the black ground, and the
    // corners' overlay in the colour beside them.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Live Canvas"));
    reset_->setFont(patchBayFont(10, QFont::DemiBold));
    reset_->setPadding(8, 4);
    reset_->setLook({QColor(0, 0, 0, 153), system_color::yellow(), QColor(), 6});
    reset_->hide();
    // Resetting also drops the readout, so no corner is shown as selected after the reset.
    connect(reset_, &QAbstractButton::clicked, this, [this] {
        if (routing_)
            routing_->resetKeystone();
        lastDraggedCorner_.reset();
        update();
    });
}

void OutputCanvasPreview::setSwitches(const Switches& switches)
{
    switches_ = switches;
    update();
}

// The shown output is the view model's valid selection; every path that reaches the routing's
// display list goes through this index.
std::optional<qint64> OutputCanvasPreview::shownIndex() const
{
    return viewModel_.validSelection();
}

bool OutputCanvasPreview::handlesShown() const
{
    // Handles appear only with a live routing, keystone on and an output selected; the reset
    // button's visibility follows the same test.
    return routing_ && routing_->isKeystoneEnabled() && shownIndex().has_value();
}

QRectF OutputCanvasPreview::tileRect() const
{
    if (!routing_)
        return {};
    const std::optional<qint64> index = shownIndex();
    const model::CanvasDisplayConfig* selected = index ? &routing_->canvasDisplays()[*index] : nullptr;
    const double ratio =
        previewAspectRatio(selected, routing_->effectiveCanvasWidth(), routing_->effectiveCanvasHeight());
    const QSizeF area = size();
    // The tile is fitted by width first, then by height if it is too tall: a 400×200 area at 16:9
    // gives 400×225, which is too tall, so the tile becomes 355.6×200, centred 22.2 px in from the
    // left.
    QSizeF tile(area.width(), area.width() / ratio);
    if (tile.height() > area.height())
        tile = QSizeF(area.height() * ratio, area.height());
    return {QPointF((area.width() - tile.width()) / 2, (area.height() - tile.height()) / 2), tile};
}

QPointF OutputCanvasPreview::handleCentre(Corner corner) const
{
    const QRectF tile = tileRect();
    const std::optional<qint64> index = shownIndex();
    // Stored corners are normalised to the tile: (0.5, 0.5) in a 400×225 tile at (0, 37.5) lands
    // at (200, 150).
    QPointF stored = routing_ && index ? routing_->keystoneCorner(*index, corner) : QPointF();
    // A released corner whose queued commit has not run yet is shown where it was let go, not
    // where the routing still holds it.
    if (committing_ && index == committing_->index && committing_->corner == corner)
        stored = committing_->point;
    QPointF centre(tile.left() + stored.x() * tile.width(), tile.top() + stored.y() * tile.height());
    // A live drag adds the pointer's offset on top of the corner's position, so the handle follows
    // the pointer until release.
    if (drag_ && drag_->corner == corner)
        centre += drag_->translation;
    return centre;
}

QRectF OutputCanvasPreview::handleRepaintRect(QPointF centre) const
{
    // Half of the 14-px handle plus 2 px for the 1.5-px stroke and its soft edge: an 18×18 square
    // around the centre.
    const double half = kHandleSide / 2 + 2;
    return QRectF(centre.x() - half, centre.y() - half, 2 * half, 2 * half);
}

QRectF OutputCanvasPreview::readoutBand() const
{
    const QRectF tile = tileRect();
    return {tile.left(), tile.top(), tile.width(), kCornerPanelInset + kReadoutHeight + 1};
}

QString OutputCanvasPreview::readoutText() const
{
    if (!lastDraggedCorner_)
        return {};
    // The integer casts truncate toward zero, so 479.9 shows as 479.
    return QStringLiteral("Selected Corner: %1, %2")
        .arg(static_cast<qint64>(lastDraggedCorner_->pixelPoint.x()))
        .arg(static_cast<qint64>(lastDraggedCorner_->pixelPoint.y()));
}

void OutputCanvasPreview::refresh()
{
    const bool shown = shownIndex().has_value();
    // The readout is dropped only when a tile appears after none was shown, so switching between
    // two outputs keeps it.
    if (shown && !tileShown_)
        lastDraggedCorner_.reset();
    tileShown_ = shown;
    placeResetButton();
    Shown now;
    now.index = shownIndex();
    now.colors = viewModel_.colors();
    if (routing_) {
        if (now.index)
            now.output = routing_->canvasDisplays()[*now.index];
        now.canvasWidth = routing_->effectiveCanvasWidth();
        now.canvasHeight = routing_->effectiveCanvasHeight();
        now.keystone = routing_->isKeystoneEnabled();
        now.blending = routing_->enableEdgeBlending();
    }
    // An equal snapshot means nothing drawn here has changed, so the widget is not repainted.
    if (shown_ == now)
        return;
    shown_ = std::move(now);
    update();
}

void OutputCanvasPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeResetButton();
}

void OutputCanvasPreview::placeResetButton()
{
    reset_->setVisible(handlesShown());
    const QRectF tile = tileRect();
    const QSize hint = reset_->sizeHint();
    // The button sits at the tile's top-right inset, and moves down by its own height plus 6 px
    // while the readout takes that place.
    double y = tile.top() + kCornerPanelInset;
    if (lastDraggedCorner_)
        y += hint.height() + 6;
    reset_->setGeometry(static_cast<int>(tile.right() - kCornerPanelInset - hint.width()), static_cast<int>(y),
                        hint.width(), hint.height());
}

const QImage& OutputCanvasPreview::checkerboard(QSize size)
{
    // The board is re-rendered only when the tile's size changes; a move of the tile alone reuses
    // it.
    if (checkerboard_.size() != size)
        checkerboard_ = renderCheckerboard(size, kCellsAcross);
    return checkerboard_;
}

const QImage& OutputCanvasPreview::tileLayer(const LayerKey& key)
{
    // An unchanged key returns the last layer untouched; this skip is what makes every other
    // repaint a plain image copy.
    if (layerKey_ == key)
        return layer_;
    const qreal ratio = key.pixelRatio;
    // Device pixels: a 400×300 widget at ratio 1.5 needs 600×450; the 1×1 floor keeps the image
    // valid at zero size.
    const QSize pixels = (QSizeF(key.size) * ratio).toSize().expandedTo(QSize(1, 1));
    if (layer_.size() != pixels)
        layer_ = QImage(pixels, QImage::Format_RGB32);
    layer_.setDevicePixelRatio(ratio);
    const QSizeF size = key.tile.size();
    // The pattern on whole pixels, where an image is placed; nearest
    // sampling, the outline drawn over it covers the edge.
    const QPoint placed = key.tile.topLeft().toPoint();
    const QImage& board = checkerboard(size.toSize());
    // The pattern's full map runs from board pixels through the warp and the whole-pixel placement
    // to device pixels; when drawWarpedCheckerboard reports false, the board is painted by
    // QPainter below instead.
    const bool drawn = drawWarpedCheckerboard(
        layer_, board, key.warp * QTransform::fromTranslate(placed.x(), placed.y()) * QTransform::fromScale(ratio, ratio));
    QPainter painter(&layer_);
    if (!drawn) {
        painter.fillRect(QRect(QPoint(0, 0), key.size), Qt::black);
        painter.translate(placed);
        painter.setTransform(key.warp, true);
        painter.drawImage(QPointF(0, 0), board);
        painter.resetTransform();
    }
    // The grid and outline are placed at the tile's exact, possibly fractional, corner, unlike the
    // pattern.
    painter.translate(key.tile.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    if (key.grid) {
        for (int i = 1; i < kGridLines; ++i) {
            const bool centreLine = 2 * i == kGridLines;
            painter.setPen(QPen(withAlpha(Qt::white, centreLine ? 0.5 : 0.2), centreLine ? 1.5 : 1));
            const double x = size.width() * i / kGridLines;
            const double y = size.height() * i / kGridLines;
            painter.drawLine(QPointF(x, 0), QPointF(x, size.height()));
            painter.drawLine(QPointF(0, y), QPointF(size.width(), y));
        }
    }
    // The outline is built with this painter's placement, so its points are already in layer
    // coordinates and are filled with the transform cleared.
    if (const std::optional<QPainterPath> outline = warpedOutline(size, painter.transform(), key.warp)) {
        painter.save();
        painter.resetTransform();
        fillOutlineRing(painter, *outline, key.outline);
        painter.restore();
    } else {
        painter.save();
        painter.setTransform(key.warp, true);
        painter.setPen(QPen(key.outline, kOutlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(QPointF(0, 0), size));
        painter.restore();
    }
    // The red frame is placed in layer coordinates, so the tile translation is dropped first.
    if (key.keystone) {
        painter.resetTransform();
        paintRedFrame(painter, key);
    }
    // The key is stored only after drawing, so a layer is never marked as matching a key it was
    // not drawn for.
    layerKey_ = key;
    return layer_;
}

void OutputCanvasPreview::paintRedFrame(QPainter& painter, const LayerKey& key)
{
    // The red frame moves only with the tile, not with the corners: drawn
    // once per tile, copied strip by strip (the strips overlap nowhere, so
    // no soft edge is laid twice).
    const QRect bounds(QPoint(0, 0), key.size);
    // The frame image is rebuilt when the tile moves or the layer's pixel size changes, and is
    // reused otherwise.
    if (redFrameTile_ != key.tile || redFrame_.size() != layer_.size()) {
        redFrame_ = QImage(layer_.size(), QImage::Format_ARGB32_Premultiplied);
        redFrame_.setDevicePixelRatio(key.pixelRatio);
        redFrame_.fill(Qt::transparent);
        QPainter frame(&redFrame_);
        frame.setRenderHint(QPainter::Antialiasing);
        // With an identity warp every homogeneous w is 1, so warpedOutline never returns empty
        // here and the dereference holds.
        frame.fillPath(*warpedOutline(key.tile.size(), QTransform::fromTranslate(key.tile.x(), key.tile.y()), {}),
                       system_color::red());
        redFrameTile_ = key.tile;
    }
    const double half = kOutlineWidth / 2;
    const QRectF outer = key.tile.adjusted(-half, -half, half, half);
    const QRectF inner = key.tile.adjusted(half, half, -half, -half);
    const auto down = [](double v) { return static_cast<int>(std::floor(v)); };
    const auto up = [](double v) { return static_cast<int>(std::ceil(v)); };
    // Inner edges round inward and outer edges round outward: tile top 37.5 gives outer top 36.5
    // and inner top 38.5, so the top strip covers rows 36 to 38 and the sides start at row 39.
    const int innerTop = up(inner.top());
    const int innerBottom = down(inner.bottom());
    const qreal ratio = redFrame_.devicePixelRatio();
    const auto copy = [&](const QRect& strip) {
        const QRect piece = strip.intersected(bounds);
        if (!piece.isEmpty())
            painter.drawImage(QRectF(piece), redFrame_,
                              QRectF(QPointF(piece.topLeft()) * ratio, QSizeF(piece.size()) * ratio));
    };
    // When the rounded inner rectangle has no rows or no columns left, the whole image is copied
    // once instead of as four strips.
    if (innerBottom <= innerTop || up(inner.left()) >= down(inner.right())) {
        copy(bounds);
        return;
    }
    const int left = down(outer.left());
    const int right = up(outer.right());
    // QRect(QPoint, QPoint) includes both corners, hence the -1 on each far edge. The top and
    // bottom strips span the full width, and the left and right strips fill the rows between them,
    // so no pixel is copied twice.
    copy(QRect(QPoint(left, down(outer.top())), QPoint(right - 1, innerTop - 1)));
    copy(QRect(QPoint(left, innerBottom), QPoint(right - 1, up(outer.bottom()) - 1)));
    copy(QRect(QPoint(left, innerTop), QPoint(up(inner.left()) - 1, innerBottom - 1)));
    copy(QRect(QPoint(down(inner.right()), innerTop), QPoint(right - 1, innerBottom - 1)));
}

QColor OutputCanvasPreview::outsideColor() const
{
    // What shows beside the rounded corners: the nearest ancestor that
    // paints its own background.
    for (const QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        // A window, or a widget that fills its own background, is what actually shows around the
        // rounded corners.
        if (ancestor->autoFillBackground() || ancestor->isWindow())
            return ancestor->palette().color(ancestor->backgroundRole());
    }
    // With no such ancestor, the theme's background colour is used.
    return viewModel_.colors().background;
}

QSize OutputCanvasPreview::frameOverlaySize() const
{
    // The corners of a rounded panel and its straight edges look the same
    // at any size larger than two corners: a panel just that large holds
    // every piece, and is redrawn for a theme in no time. A panel too
    // small for that is drawn whole.
    const int side = 2 * kFrameCorner + 1;
    // A widget of 24 px or less along either side gets an overlay of its own size, which
    // paintFrame then copies whole.
    if (width() <= 2 * kFrameCorner || height() <= 2 * kFrameCorner)
        return size();
    return {side, side};
}

const QImage& OutputCanvasPreview::frame(const FrameKey& key)
{
    if (frameKey_ == key)
        return frame_;
    const qreal ratio = key.pixelRatio;
    frame_ = QImage((QSizeF(key.size) * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    frame_.setDevicePixelRatio(ratio);
    // The outside colour fills everything first; the clear below punches the panel out of it with
    // an antialiased edge.
    frame_.fill(key.outside);
    QPainter painter(&frame_);
    const QRectF area(QPointF(0, 0), QSizeF(key.size));
    // The panel's inside is cleared with the soft edge a clip to the rounded
    // panel has; the border is stroked over both.
    QPainterPath panel;
    panel.addRoundedRect(area, kPanelRadius, kPanelRadius);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(panel, Qt::black);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(key.border, 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half a pixel, the 1-px pen's line falls on whole pixels instead of smearing across
    // two.
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), kPanelRadius, kPanelRadius);
    frameKey_ = key;
    return frame_;
}

void OutputCanvasPreview::paintFrame(QPainter& painter, const QImage& overlay) const
{
    // Only the rounded corners and the border lines hold anything: the
    // overlay's corners copied to the widget's, the middle of its edges
    // stretched along the widget's.
    const int corner = kFrameCorner;
    const int w = width();
    const int h = height();
    const qreal ratio = overlay.devicePixelRatio();
    // Logical size of the overlay; for example, a 25×25 overlay gives right = bottom = 13, the
    // start of each far corner.
    const QSize piece = (QSizeF(overlay.size()) / ratio).toSize();
    const auto copy = [&](const QRect& to, const QRect& from) {
        if (to.isEmpty())
            return;
        painter.drawImage(QRectF(to), overlay, QRectF(QPointF(from.topLeft()) * ratio, QSizeF(from.size()) * ratio));
    };
    // An overlay no larger than two corners was drawn at the widget's own size, so it is copied
    // whole.
    if (piece.width() <= 2 * corner || piece.height() <= 2 * corner) {
        copy(rect(), QRect(QPoint(0, 0), piece));
        return;
    }
    const int right = piece.width() - corner;
    const int bottom = piece.height() - corner;
    painter.save();
    // Nearest sampling stretches each single source column or row exactly, with no blending
    // against its neighbours.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    copy(QRect(0, 0, corner, corner), QRect(0, 0, corner, corner));
    copy(QRect(w - corner, 0, corner, corner), QRect(right, 0, corner, corner));
    copy(QRect(0, h - corner, corner, corner), QRect(0, bottom, corner, corner));
    copy(QRect(w - corner, h - corner, corner, corner), QRect(right, bottom, corner, corner));
    // The top edge takes two rows from column 12, the first column past the corner, and repeats it
    // across the widget's middle; the other three edges work the same way.
    copy(QRect(corner, 0, w - 2 * corner, 2), QRect(corner, 0, 1, 2));
    copy(QRect(corner, h - 2, w - 2 * corner, 2), QRect(corner, piece.height() - 2, 1, 2));
    copy(QRect(0, corner, 2, h - 2 * corner), QRect(0, corner, 2, 1));
    copy(QRect(w - 2, corner, 2, h - 2 * corner), QRect(piece.width() - 2, corner, 2, 1));
    painter.restore();
}

void OutputCanvasPreview::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const std::optional<qint64> index = shownIndex();
    // The placeholder path paints its own black ground, because opaque painting is promised for
    // the whole widget.
    if (!routing_ || !index) {
        painter.fillRect(rect(), Qt::black);
        paintPlaceholder(painter);
    } else {
        paintTile(painter, *index, tileRect());
    }
    // The frame comes last so its corners and border lie over the tile.
    paintFrame(painter, frame({frameOverlaySize(), devicePixelRatioF(), viewModel_.colors().border, outsideColor()}));
}

void OutputCanvasPreview::paintPlaceholder(QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    painter.setPen(QPen(withAlpha(Qt::white, 0.35), 2, Qt::DashLine));
    painter.drawRoundedRect(QRectF(centre.x() - 20, centre.y() - 34, 40, 28), 3, 3);
    painter.setPen(withAlpha(Qt::white, 0.55));
    painter.setFont(patchBayFont(13, QFont::DemiBold));
    painter.drawText(QRectF(0, centre.y() + 4, width(), 20), Qt::AlignCenter,
                     QStringLiteral("Select an output below to preview it"));
    painter.restore();
}

void OutputCanvasPreview::paintTile(QPainter& painter, qint64 index, const QRectF& tile)
{
    const model::CanvasDisplayConfig& output = routing_->canvasDisplays()[index];
    const bool keystone = routing_->isKeystoneEnabled();
    const QColor color = outputIdentificationColor(index);
    QTransform warp;
    if (keystone) {
        KeystoneQuadPoints corners;
        for (size_t i = 0; i < kPreviewCorners.size(); ++i)
            corners[i] = routing_->keystoneCorner(index, kPreviewCorners[i]);
        warp = keystoneTransform(corners, tile.size());
    }
    // Everything here except the widget size and pixel ratio changes only with the output, its
    // corners or the grid switch, which keeps the layer cache hits frequent.
    const LayerKey key{size(), devicePixelRatioF(), tile, warp, color, keystone, switches_.showAlignmentGrid};
    // The layer spans the whole widget, so one copy paints the black ground, the pattern, the grid
    // and the outlines.
    painter.drawImage(QPointF(0, 0), tileLayer(key));
    painter.save();
    painter.translate(tile.topLeft());
    const QSizeF size = tile.size();
    painter.setRenderHint(QPainter::Antialiasing);
    // Bands are drawn in tile coordinates; paintBand adds this fractional translation when
    // snapping to pixels.
    if (switches_.showBlendOverlaps && routing_->enableEdgeBlending()) {
        const QColor purple = withAlpha(QColor(175, 82, 222), 0.4);
        for (const QRectF& band : blendBands(output, size))
            paintBand(painter, band, purple);
    }
    if (switches_.showSliceLabels) {
        // Virtual displays, or displays with no hardware model, are tagged by their role label.
        const bool roleOnly = output.isVirtualDisplay.value_or(false) || output.hardwareModel.isEmpty();
        const QString name = roleOnly ? output.roleLabel : output.hardwareModel;
        const QString resolution = QStringLiteral("(%1)").arg(output.resolution);
        const QFont nameFont = patchBayFont(10, QFont::Black, true);
        const QFont resolutionFont = patchBayFont(9, QFont::Bold);
        const double nameWidth = QFontMetricsF(nameFont).horizontalAdvance(name);
        const double resolutionWidth = QFontMetricsF(resolutionFont).horizontalAdvance(resolution);
        // Tag width is a 6-px left pad, the name, a 4-px gap, the resolution, and a 6-px right
        // pad; the resolution text starts at 10 + nameWidth, right after that gap.
        const QRectF tag(6, 6, 6 + nameWidth + 4 + resolutionWidth + 6, 18);
        QPainterPath tagShape;
        tagShape.addRoundedRect(tag, 4, 4);
        painter.fillPath(tagShape, color);
        painter.setPen(Qt::black);
        painter.setFont(nameFont);
        painter.drawText(QRectF(tag.left() + 6, tag.top(), nameWidth + 1, tag.height()), Qt::AlignVCenter, name);
        painter.setPen(withAlpha(Qt::black, 0.75));
        painter.setFont(resolutionFont);
        painter.drawText(QRectF(tag.left() + 10 + nameWidth, tag.top(), resolutionWidth + 1, tag.height()),
                         Qt::AlignVCenter, resolution);
    }
    painter.restore();
    // Handles are drawn after restore, in widget coordinates, which handleCentre already returns.
    if (keystone)
        paintHandles(painter);
}

void OutputCanvasPreview::paintHandles(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    for (Corner corner : kPreviewCorners) {
        const QPointF centre = handleCentre(corner);
        const QRectF box(centre.x() - kHandleSide / 2, centre.y() - kHandleSide / 2, kHandleSide, kHandleSide);
        const QPainterPath diamond = diamondPath(box);
        painter.fillPath(diamond, system_color::yellow());
        painter.setPen(QPen(withAlpha(Qt::black, 0.7), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(diamond);
    }
    if (lastDraggedCorner_) {
        const QRectF tile = tileRect();
        const QFont font = patchBayFont(10, QFont::DemiBold, true);
        const QString text = readoutText();
        const double width = QFontMetricsF(font).horizontalAdvance(text) + 16;
        // The readout is right-aligned at the same inset the reset button uses; placeResetButton
        // moves the button below it.
        const QRectF box(tile.right() - kCornerPanelInset - width, tile.top() + kCornerPanelInset, width,
                         kReadoutHeight);
        QPainterPath shape;
        shape.addRoundedRect(box, 6, 6);
        painter.fillPath(shape, QColor(0, 0, 0, 153));
        painter.setPen(Qt::white);
        painter.setFont(font);
        painter.drawText(box, Qt::AlignCenter, text);
    }
}

void OutputCanvasPreview::mousePressEvent(QMouseEvent* event)
{
    // Any press clears the previous drag, so a press outside every handle leaves no drag behind.
    drag_.reset();
    if (event->button() != Qt::LeftButton || !handlesShown())
        return;
    // The nearest handle whose circle takes the point.
    double nearest = kHandleHitDiameter / 2;
    for (Corner corner : kPreviewCorners) {
        const QPointF d = event->position() - handleCentre(corner);
        const double distance = std::hypot(d.x(), d.y());
        if (distance <= nearest) {
            nearest = distance;
            drag_ = Drag{corner, event->position(), {}, false};
        }
    }
    // The event is accepted once a left press lands while the handles are shown, even if it misses
    // every handle.
    event->accept();
}

void OutputCanvasPreview::mouseMoveEvent(QMouseEvent* event)
{
    if (!drag_)
        return;
    const QPointF translation = event->position() - drag_->pressAt;
    if (!drag_->started && std::hypot(translation.x(), translation.y()) < kMinimumDragDistance)
        return;
    // The old place is measured before the translation changes, so both the old and new squares
    // are repainted.
    const QRectF before = handleRepaintRect(handleCentre(drag_->corner));
    drag_->started = true;
    drag_->translation = translation;
    update(before.toAlignedRect());
    update(handleRepaintRect(handleCentre(drag_->corner)).toAlignedRect());
}

void OutputCanvasPreview::mouseReleaseEvent(QMouseEvent* event)
{
    if (!drag_ || event->button() != Qt::LeftButton)
        return;
    // The handle's last shown place is taken while drag_ still holds the translation that
    // handleCentre adds.
    const QRectF dropped = handleRepaintRect(handleCentre(drag_->corner));
    const Drag drag = *drag_;
    drag_.reset();
    const std::optional<qint64> index = shownIndex();
    std::optional<QPointF> committed;
    // A drag that never passed the threshold, or has no routing or selection, commits nothing and
    // just repaints.
    if (drag.started && routing_ && index) {
        KeystoneDrag rules;
        rules.tile = tileRect().size();
        rules.snapToGrid = switches_.snapKeystoneToGrid;
        committed = keystoneDragCommit(routing_->keystoneCorner(*index, drag.corner), drag.translation, rules);
    }
    // With no commit, a full repaint puts the handle back at its stored place.
    if (!committed) {
        update();
        return;
    }
    // Setting this before the queued call lets repaints until then show the handle at the released
    // point.
    committing_ = Committing{*index, drag.corner, *committed};
    // Queued on the routing itself: the commit holds even when the window
    // closes before the next turn.
    QMetaObject::invokeMethod(
        routing_.data(),
        [routing = routing_, self = QPointer<OutputCanvasPreview>(this), i = *index, corner = drag.corner,
         p = *committed] {
            if (routing)
                routing->setKeystoneCorner(i, corner, p.x(), p.y());
            if (self)
                self->committing_.reset();
        },
        Qt::QueuedConnection);
    // The readout is in output pixels: (0.25, 0.5) on a 1920×1080 output reads 480, 540.
    const QSize pixels = outputPixelSize(&routing_->canvasDisplays()[*index]);
    lastDraggedCorner_ = DraggedCorner{drag.corner, QPointF(committed->x() * pixels.width(),
                                                             committed->y() * pixels.height())};
    placeResetButton();
    // Only the handle's old and new squares and the readout band are repainted; the warped layer
    // is redrawn when the stored corner comes back through refresh.
    update(dropped.toAlignedRect());
    update(handleRepaintRect(handleCentre(drag.corner)).toAlignedRect());
    update(readoutBand().toAlignedRect());
}

}  // namespace tv::ui
