#include "ui/compositor/timeline/LaneTiles.h"

#include "ui/compositor/timeline/LaneTilePool.h"

#include <QImage>
#include <QObject>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace tv::ui::timeline {

namespace {

constexpr int kTileWidth = 512;
constexpr int kTileHeight = 256;
constexpr double kMaxLaneTiles = 48;  // 24 MB at one pixel per point

// The lane tiles are opaque, and have no alpha channel: the raster engine
// copies them into the view row by row, where an image with one is
// blended, and a blend of more than 64 rows waits for Qt's thread pool.
constexpr QImage::Format kTileFormat = QImage::Format_RGB32;

}  // namespace

// The tiles as last painted, and what they hold.
struct LaneTiles::Kept {
    struct Tile {
        QImage image;
        QRegion painted;  // tile points
    };
    struct Key {
        quint64 generation = 0;
        double pixelsPerSecond = 0;
        QRgb backdrop = 0;
        QRgb divider = 0;
        QRgb secondary = 0;
        QString font;
        qreal ratio = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    Key key;
    bool seen = false;  // a large paint showed the lanes as they are now
    std::map<std::pair<qint64, qint64>, Tile> tiles;
};

LaneTiles::LaneTiles(QObject& context) : context_(context) {}

LaneTiles::~LaneTiles() = default;

void LaneTiles::paint(TimelinePainter::Pass& paint)
{
    QPainter& p = paint.p;
    const TimelineLayout& layout = *paint.scene.layout;
    const QRectF lanesRect = QRectF(kLanesLeft, paint.vy(kRulerHeight), layout.viewport.width() - kLanesLeft,
                                    layout.contentHeight - kRulerHeight)
                                 .intersected(paint.exposed);
    if (paint.scene.lanesLive) {
        drop();
        paint.lanes();
        return;
    }
    if (!TimelinePainter::laysPictures(p, paint.ratio) || paint.backdrop.alpha() != 255 || lanesRect.isEmpty() ||
        !TimelinePainter::isWhole(paint.scrollX) || !TimelinePainter::isWhole(paint.scrollY)) {
        paint.lanes();
        return;
    }
    const Kept::Key key{generation_,           paint.pps,         paint.backdrop.rgba(), paint.divider.rgba(),
                        paint.secondary.rgba(), layout.font.key(), paint.ratio};
    const QSize tilePixels(static_cast<int>(kTileWidth * paint.ratio), static_cast<int>(kTileHeight * paint.ratio));
    if (!pool_ || pool_->pixels() != tilePixels || pool_->ratio() != paint.ratio) {
        pool_ = std::make_unique<LaneTilePool>(tilePixels, paint.ratio, kTileFormat);
        prepared_ = 0;
    }
    if (kept_ && !(kept_->key == key))
        drop();
    if (!kept_) {
        kept_ = std::make_unique<Kept>();
        kept_->key = key;
    }
    // A paint of most of the view makes the tiles it saw before; a strip
    // (a small scroll) only uses those made.
    const double viewArea =
        std::max(layout.viewport.width() - kLanesLeft, 1.0) * std::max(layout.viewport.height(), 1.0);
    const bool large = lanesRect.width() * lanesRect.height() >= viewArea / 2;
    const bool make = large && kept_->seen;
    kept_->seen = kept_->seen || large;
    const std::size_t maxTiles = static_cast<std::size_t>(std::max(kMaxLaneTiles / (paint.ratio * paint.ratio), 16.0));
    // The images the lanes can fill are made ahead while the view is looked
    // at, from the turn after this paint: not beside it.
    const auto contentTiles = static_cast<std::size_t>(std::ceil(std::max(layout.contentWidth, 1.0) / kTileWidth) *
                                                       std::ceil(std::max(layout.contentHeight, 1.0) / kTileHeight));
    if (std::min(maxTiles, contentTiles) > prepared_) {
        prepared_ = std::min(maxTiles, contentTiles);
        QTimer::singleShot(0, &context_, [this] {
            if (pool_)
                pool_->prepare(prepared_);
        });
    }
    const double toContentX = paint.scrollX - kLanesLeft;
    const QRectF content = lanesRect.translated(toContentX, paint.scrollY);
    const auto firstColumn = static_cast<qint64>(std::floor(content.left() / kTileWidth));
    const auto lastColumn = static_cast<qint64>(std::ceil(content.right() / kTileWidth)) - 1;
    const auto firstRow = static_cast<qint64>(std::floor(content.top() / kTileHeight));
    const auto lastRow = static_cast<qint64>(std::ceil(content.bottom() / kTileHeight)) - 1;
    auto& tiles = kept_->tiles;
    const auto tileAt = [&](qint64 column, qint64 row) {
        const QPointF corner(double(column) * kTileWidth - toContentX, double(row) * kTileHeight - paint.scrollY);
        return QRectF(corner, QSizeF(kTileWidth, kTileHeight));  // viewport
    };
    bool anyKept = make;
    for (qint64 row = firstRow; row <= lastRow && !anyKept; ++row) {
        for (qint64 column = firstColumn; column <= lastColumn && !anyKept; ++column)
            anyKept = tiles.contains({column, row});
    }
    if (!anyKept) {
        paint.lanes();
        return;
    }
    // The rows and clip bars from tiles, or directly where none is kept;
    // the curve lanes over them as a paint of the whole exposed part draws
    // them: their curves are laid out for the part they are given.
    for (qint64 row = firstRow; row <= lastRow; ++row) {
        for (qint64 column = firstColumn; column <= lastColumn; ++column) {
            const QRectF tileRect = tileAt(column, row);
            const QRectF part = tileRect.intersected(lanesRect);
            if (part.isEmpty())
                continue;
            auto found = tiles.find({column, row});
            if (found == tiles.end() && make) {
                if (tiles.size() >= maxTiles) {
                    // Tiles long out of view go together.
                    for (auto& [at, tile] : tiles)
                        pool_->give(std::move(tile.image));
                    tiles.clear();
                }
                found = tiles.emplace(std::pair{column, row}, Kept::Tile{pool_->take(), {}}).first;
            }
            if (found != tiles.end()) {
                Kept::Tile& tile = found->second;
                const QRect shown =
                    part.translated(-tileRect.topLeft()).toAlignedRect() & QRect(0, 0, kTileWidth, kTileHeight);
                const QRegion missing = QRegion(shown) - tile.painted;
                if (!missing.isEmpty()) {
                    paintTile(paint, tile.image, missing.boundingRect(), column, row);
                    tile.painted += missing.boundingRect();
                }
                const QPointF from = (part.topLeft() - tileRect.topLeft()) * paint.ratio;
                p.drawImage(part.topLeft(), tile.image, QRectF(from, part.size() * paint.ratio));
                continue;
            }
            p.save();
            p.setClipRect(part, Qt::IntersectClip);
            TimelinePainter::Pass direct{paint};
            direct.exposed = part;
            direct.curves = false;
            direct.lanes();
            p.restore();
        }
    }
    if (paint.scene.anyCurveLanes) {
        TimelinePainter::Pass over{paint};
        over.bars = false;
        over.lanes();
    }
}

void LaneTiles::paintTile(const TimelinePainter::Pass& paint, QImage& image, const QRect& part, qint64 column,
                          qint64 row)
{
    QPainter into(&image);
    into.setFont(paint.p.font());
    into.translate(-kLanesLeft, 0);
    const QRectF exposed = QRectF(part).translated(kLanesLeft, 0);
    into.setClipRect(exposed);
    into.fillRect(exposed, paint.backdrop);  // what the image held before is of no tile now
    TimelinePainter::Pass drawn{paint.kept,   paint.scene,     into,        exposed,
                                double(column) * kTileWidth, double(row) * kTileHeight, paint.pps, paint.divider,
                                paint.secondary,             paint.ratio,               paint.backdrop};
    drawn.keepPictures = false;  // the tile is the clips' picture
    drawn.curves = false;
    drawn.lanes();
}

void LaneTiles::drop()
{
    if (!kept_)
        return;
    // Their images are painted over where they show when taken again: no new pages for them.
    if (pool_) {
        for (auto& [at, tile] : kept_->tiles)
            pool_->give(std::move(tile.image));
    }
    kept_.reset();
}

}  // namespace tv::ui::timeline
