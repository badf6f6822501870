/*
 * Presents a filtered listing in a list view. MediaBrowserListModel holds the items and, keyed by
 * item id, what arrived later: thumbnail, prepared well picture, duration, and the hover scrub
 * position. It signals either a whole row or only its thumbnail well as changed.
 * MediaBrowserItemDelegate paints each row from these, caching laid-out texts, well pictures,
 * badges and symbol pixmaps, and turns releases on the star and add button into favourite toggles
 * and onAdd calls. Drags hand over one item's sourceURL as a URI list.
 */
#include "ui/compositor/browser/MediaBrowserItemRow.h"

#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/browser/MediaBrowserFavoritesManager.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace tv::ui {

using model::MediaType;
using namespace Qt::StringLiterals;

void MediaBrowserListModel::setItems(std::vector<MediaBrowserItem> items)
{
    beginResetModel();
    items_ = std::move(items);
    // Built when first asked for: a search keystroke resets the rows and
    // most resets see no answer before the next.
    rows_.clear();
    // Ids are new at every scan: what was loaded for rows that are gone is
    // dropped once it outgrows the list, not at every keystroke.
    if (loaded_.size() > static_cast<qsizetype>(items_.size()) + 1024) {
        // Example: with 100 items and 1200 loaded entries, 1200 exceeds 1124, so only entries
        // whose ids are in the new list survive. After a fresh scan, whose ids are all new, that
        // is none of them.
        QHash<QUuid, Loaded> kept;
        for (const MediaBrowserItem& item : items_) {
            if (auto it = loaded_.constFind(item.id); it != loaded_.constEnd())
                kept.insert(item.id, *it);
        }
        loaded_ = std::move(kept);
    }
    // The scrubbed row may be gone, so the scrub state resets with the rows.
    scrubbedID_ = {};
    scrubFraction_ = 0.0;
    endResetModel();
}

const MediaBrowserItem* MediaBrowserListModel::itemAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(items_.size()))
        return nullptr;
    // Points into items_ and stays valid only until the next setItems.
    return &items_[static_cast<std::size_t>(index.row())];
}

void MediaBrowserListModel::setLoaded(const QUuid& id, const QImage& thumbnail, std::optional<double> duration,
                                      const QImage& picture)
{
    Loaded& loaded = loaded_[id];
    // Changes are judged by cacheKey, so handing over the same image again emits nothing. A null
    // thumbnail keeps the stored thumbnail and picture, and an empty duration keeps the stored
    // duration.
    const bool newThumbnail = !thumbnail.isNull() && thumbnail.cacheKey() != loaded.thumbnail.cacheKey();
    const bool newDuration = duration && duration != loaded.duration;
    if (!thumbnail.isNull()) {
        loaded.thumbnail = thumbnail;
        loaded.picture = picture;
    }
    if (duration)
        loaded.duration = duration;
    // A scrub answering with the frame it showed already draws nothing new.
    if (newDuration || newThumbnail)
        changed(id, !newDuration);
}

void MediaBrowserListModel::setScrubFraction(const QUuid& id, double fraction)
{
    const QUuid before = scrubbedID_;
    const double beforeFraction = scrubFraction_;
    // A fraction of 0 or less ends the scrub. Scrubbing A at 0.3 and then B at 0.5 repaints the
    // wells of A and B; A at 0.3 again repaints nothing.
    scrubbedID_ = fraction > 0.0 ? id : QUuid();
    scrubFraction_ = fraction > 0.0 ? fraction : 0.0;
    if (!before.isNull() && before != scrubbedID_)
        changed(before, true);
    if (!scrubbedID_.isNull() && (scrubbedID_ != before || scrubFraction_ != beforeFraction))
        changed(scrubbedID_, true);
}

int MediaBrowserListModel::rowOf(const QUuid& id) const
{
    // The id-to-row map is rebuilt at the first lookup after a reset. Ids missing from the listing
    // give -1.
    if (rows_.isEmpty() && !items_.empty()) {
        rows_.reserve(static_cast<qsizetype>(items_.size()));
        for (std::size_t row = 0; row < items_.size(); ++row)
            rows_.insert(items_[row].id, static_cast<int>(row));
    }
    return rows_.value(id, -1);
}

void MediaBrowserListModel::changed(const QUuid& id, bool wellOnly)
{
    const int row = rowOf(id);
    // Answers for rows of an earlier listing find no row and are ignored.
    if (row < 0)
        return;
    if (wellOnly)
        Q_EMIT wellLooksChanged(index(row));
    else
        Q_EMIT rowLooksChanged(index(row));
}

const MediaBrowserListModel::Loaded* MediaBrowserListModel::loadedOf(const QUuid& id) const
{
    const auto found = loaded_.constFind(id);
    // Points into loaded_ and is valid until loaded_ next changes.
    return found == loaded_.cend() ? nullptr : &*found;
}

QImage MediaBrowserListModel::loadedThumbnail(const QUuid& id) const
{
    const Loaded* loaded = loadedOf(id);
    return loaded ? loaded->thumbnail : QImage();
}

QImage MediaBrowserListModel::loadedPicture(const QUuid& id) const
{
    const Loaded* loaded = loadedOf(id);
    return loaded ? loaded->picture : QImage();
}

std::optional<double> MediaBrowserListModel::loadedDuration(const QUuid& id) const
{
    const Loaded* loaded = loadedOf(id);
    return loaded ? loaded->duration : std::nullopt;
}

int MediaBrowserListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant MediaBrowserListModel::data(const QModelIndex& index, int role) const
{
    const MediaBrowserItem* item = itemAt(index);
    if (!item)
        return {};
    // Only the name and id are exposed as roles. The delegate paints from itemAt, not from roles.
    switch (role) {
    case Qt::DisplayRole:
        return item->name;
    case itemIDRole:
        return item->id;
    default:
        return {};
    }
}

Qt::ItemFlags MediaBrowserListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList MediaBrowserListModel::mimeTypes() const
{
    return {u"text/uri-list"_s};
}

QMimeData* MediaBrowserListModel::mimeData(const QModelIndexList& indexes) const
{
    // One item per drag: the timeline takes only the first.
    const MediaBrowserItem* item = indexes.isEmpty() ? nullptr : itemAt(indexes.front());
    if (!item)
        return nullptr;
    // Following Qt's model contract, the caller takes ownership of the returned object.
    auto* data = new QMimeData;
    data->setUrls({item->sourceURL()});
    return data;
}

double hoverScrubFraction(double x, double wellWidth)
{
    // A well narrower than one point treats x as a fraction already. For example, x 11 over width
    // 44 gives 0.25, x -3 gives 0, and x 50 gives 1.
    const double fraction = wellWidth < 1.0 ? x : x / wellWidth;
    return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
}

std::optional<double> hoverScrubTime(double fraction, std::optional<double> duration)
{
    // Without a positive, finite duration there is no time. Fraction 0.25 of a 120-second clip
    // gives 30.
    if (!duration || !std::isfinite(*duration) || *duration <= 0.0)
        return std::nullopt;
    return std::clamp(fraction, 0.0, 1.0) * *duration;
}

QColor mediaKindColour(MediaType type)
{
    switch (type) {
    case MediaType::video:
        return system_color::cyan();
    case MediaType::audio:
        return system_color::green();
    case MediaType::image:
        return system_color::orange();
    case MediaType::imageSequence:
        return system_color::purple();
    // Any other media type draws grey.
    default:
        return system_color::grey();
    }
}

QString mediaRowTooltip(const MediaBrowserItem& item)
{
    return item.isDirectory ? u"Double-click to open folder"_s
                            : u"Drag to timeline track or double-click to add at playhead"_s;
}

// The delegate keeps references to the list and the favourites, so both must outlive it.
MediaBrowserItemDelegate::MediaBrowserItemDelegate(const MediaBrowserListModel& list,
                                                   MediaBrowserFavoritesManager& favourites, Colours colours,
                                                   std::function<void(const MediaBrowserItem&)> onAdd,
                                                   QObject* parent)
    : QStyledItemDelegate(parent), list_(list), favourites_(favourites), colours_(colours), onAdd_(std::move(onAdd))
{
}

namespace {

// Bounds every per-row cache. When reached, the whole cache is cleared instead of evicting single
// entries.
constexpr qsizetype kMaxCachedRows = 2048;

QPainterPath wellShape(const QRectF& rect)
{
    QPainterPath shape;
    shape.addRoundedRect(rect, 4, 4);
    return shape;
}

}  // namespace

QImage wellPicture(const QImage& thumbnail, qreal ratio)
{
    // Takes the well's size from a nominal row: 44 by 28 points, so at ratio 2 the image is 88 by
    // 56 pixels.
    const QSize points = MediaBrowserItemDelegate::wellRect(QRect(0, 0, 100, MediaBrowserItemDelegate::kRowHeight)).size();
    QImage picture(qMax(1, qRound(points.width() * ratio)), qMax(1, qRound(points.height() * ratio)),
                   QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    picture.setDevicePixelRatio(ratio);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath shape = wellShape(QRectF(QPointF(0, 0), QSizeF(points)));
    painter.fillPath(shape, withAlpha(Qt::black, 0.4));
    if (!thumbnail.isNull()) {
        painter.setClipPath(shape);
        // The thumbnail is stretched to the whole well, not fitted to its aspect; the 40% black
        // fill stays under any transparent parts.
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(points)), thumbnail);
    }
    painter.end();
    return picture;
}

// Centred in `rect`, drawn for the screen the painter paints on.
void MediaBrowserItemDelegate::drawSymbol(QPainter* painter, const QRect& rect, Symbol symbol, const QColor& colour,
                                          int size) const
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Packs the symbol into the top 8 bits, the size into 8 bits at 48, the ratio times 100 into
    // 16 bits at 32, and the colour's ARGB into the low 32. Size 14 at ratio 2 is stored as 14 and
    // 200.
    const quint64 key = (quint64(static_cast<int>(symbol)) << 56) | (quint64(size & 0xff) << 48) |
                        (quint64(qRound(ratio * 100) & 0xffff) << 32) | quint64(colour.rgba());
    auto found = symbols_.constFind(key);
    if (found == symbols_.cend()) {
        // At 256 pixmaps the cache is emptied and refilled as symbols are drawn.
        if (symbols_.size() >= 256)
            symbols_.clear();
        found = symbols_.insert(key, SymbolIcon(symbol).pixmap(colour, size, ratio));
    }
    painter->drawPixmap(QRect(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size), *found);
}

const MediaBrowserItemDelegate::Fonts& MediaBrowserItemDelegate::fontsFor(const QFont& base) const
{
    // One font set is cached for one base font. A different base clears the texts and badges,
    // whose layouts depend on these fonts.
    if (fonts_ && fonts_->base == base)
        return *fonts_;
    // Another font: every row lays out its texts again.
    texts_.clear();
    badges_.clear();
    Fonts fonts;
    fonts.base = base;
    fonts.fileName = base;
    fonts.fileName.setWeight(QFont::Medium);
    fonts.folderName = base;
    fonts.folderName.setWeight(QFont::DemiBold);
    fonts.detail = base;
    // A pixel-sized font reports no point size, so fixed sizes of 8 and 6 points stand in. A
    // 12-point base gives 10.2-point details and 7.2-point badges.
    fonts.detail.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 0.85 : 8);
    fonts.badge = base;
    fonts.badge.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 0.6 : 6);
    fonts.badge.setBold(true);
    fonts.badgeHeight = QFontMetrics(fonts.badge).height();
    fonts.bullet.setText(u"•"_s);
    fonts.bullet.setTextFormat(Qt::PlainText);
    fonts.bullet.prepare(QTransform(), fonts.detail);
    fonts.bulletWidth = QFontMetrics(fonts.detail).horizontalAdvance(u"•"_s);
    fonts_ = std::move(fonts);
    return *fonts_;
}

const MediaBrowserItemDelegate::RowTexts& MediaBrowserItemDelegate::textsFor(const MediaBrowserItem& item,
                                                                           const QFont& base, int width) const
{
    const Fonts& fonts = fontsFor(base);
    const std::optional<double> loadedDuration = list_.loadedDuration(item.id);
    const auto prepared = [](QStaticText& text, const QString& value, const QFont& font) {
        text.setText(value);
        text.setTextFormat(Qt::PlainText);
        text.prepare(QTransform(), font);
    };
    const auto layDuration = [&](RowTexts& texts) {
        texts.loadedDuration = loadedDuration;
        texts.hasDuration = false;
        if (const std::optional<QString> duration = rowDurationText(loadedDuration, item)) {
            texts.hasDuration = true;
            prepared(texts.duration, *duration, fonts.detail);
            texts.durationWidth = QFontMetrics(fonts.detail).horizontalAdvance(*duration);
        }
    };
    // Texts are cached per item id and width, so a width change lays out the whole row again.
    if (const auto found = texts_.find(item.id); found != texts_.end() && found->width == width) {
        // A preview's duration arrived: the rest of the row stays laid out.
        if (found->loadedDuration != loadedDuration)
            layDuration(*found);
        return *found;
    }
    // Cleared whole at kMaxCachedRows, like the picture cache.
    if (texts_.size() >= kMaxCachedRows)
        texts_.clear();
    // operator[] makes a default entry that the lines below fill in. Badge fields are set only for
    // files with an extension.
    RowTexts& texts = texts_[item.id];
    texts.width = width;
    const QFont& nameFont = item.isDirectory ? fonts.folderName : fonts.fileName;
    // Elided in the middle, so both the start and the end of a long name stay visible.
    prepared(texts.name, QFontMetrics(nameFont).elidedText(item.name, Qt::ElideMiddle, width), nameFont);
    layDuration(texts);
    prepared(texts.size, rowSizeText(item), fonts.detail);
    if (!item.isDirectory && !item.fileExtension.isEmpty()) {
        prepared(texts.badge, item.fileExtension, fonts.badge);
        // The 4 extra points leave 2 points of padding on each side of the text.
        texts.badgeWidth = QFontMetrics(fonts.badge).horizontalAdvance(item.fileExtension) + 4;
    }
    return texts;
}

QImage MediaBrowserItemDelegate::pictureFor(const MediaBrowserItem& item, const QImage& thumbnail, qreal ratio) const
{
    // Every row without a thumbnail shares one empty well, rebuilt only when the screen ratio
    // changes.
    if (thumbnail.isNull()) {
        if (emptyWell_.isNull() || emptyWell_.devicePixelRatio() != ratio)
            emptyWell_ = wellPicture(QImage(), ratio);
        return emptyWell_;
    }
    // Made on the loader's worker with the frame.
    if (const QImage made = list_.loadedPicture(item.id);
        !made.isNull() && made.devicePixelRatio() == ratio && list_.loadedThumbnail(item.id).cacheKey() == thumbnail.cacheKey())
        return made;
    // Otherwise the delegate's own picture is used, rebuilt when the thumbnail or the ratio
    // changes.
    if (const auto found = pictures_.constFind(item.id); found != pictures_.cend() &&
                                                         found->thumbnailKey == thumbnail.cacheKey() &&
                                                         found->picture.devicePixelRatio() == ratio)
        return found->picture;
    if (pictures_.size() >= kMaxCachedRows)
        pictures_.clear();
    Picture& entry = pictures_[item.id];
    entry.thumbnailKey = thumbnail.cacheKey();
    entry.picture = wellPicture(thumbnail, ratio);
    return entry.picture;
}

// The extension badge over a well's corner: drawn once per extension, as
// a text and a rounded rectangle cost at every paint of the well.
const QPixmap& MediaBrowserItemDelegate::badgeFor(const QString& extension, const RowTexts& texts, qreal ratio) const
{
    // Keyed by the extension text alone, so rows sharing an extension share one badge. A new ratio
    // replaces the entry.
    if (const auto found = badges_.constFind(extension);
        found != badges_.cend() && found->devicePixelRatio() == ratio)
        return *found;
    if (badges_.size() >= 256)
        badges_.clear();
    // Relies on fonts_ having been set by fontsFor, which paintRow calls before asking for a
    // badge.
    const Fonts& fonts = *fonts_;
    const QSize size(texts.badgeWidth, fonts.badgeHeight);
    QPixmap badge(qMax(1, qRound(size.width() * ratio)), qMax(1, qRound(size.height() * ratio)));
    badge.setDevicePixelRatio(ratio);
    badge.fill(Qt::transparent);
    QPainter painter(&badge);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Qt::black, 0.75));
    painter.drawRoundedRect(QRect(QPoint(0, 0), size), 2, 2);
    painter.setPen(Qt::white);
    painter.setFont(fonts.badge);
    const QSizeF textSize = texts.badge.size();
    painter.drawStaticText(
        QPointF((size.width() - textSize.width()) / 2.0, (size.height() - textSize.height()) / 2.0), texts.badge);
    painter.end();
    return *badges_.insert(extension, badge);
}

QRect MediaBrowserItemDelegate::wellRect(const QRect& rect)
{
    // A 44 by 28 well, 6 points in from the left and centred vertically.
    return {rect.left() + 6, rect.center().y() - 14, 44, 28};
}

QRect MediaBrowserItemDelegate::addRect(const QRect& rect)
{
    // An 18-point button ending 6 points before the right edge; the star sits 22 points further
    // left.
    return {rect.right() - 24, rect.center().y() - 9, 18, 18};
}

QRect MediaBrowserItemDelegate::starRect(const QRect& rect)
{
    return addRect(rect).translated(-22, 0);
}

QSize MediaBrowserItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Every row has the same height, whatever its content.
    return {option.rect.width(), kRowHeight};
}

void MediaBrowserItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    const MediaBrowserItem* item = list_.itemAt(index);
    if (!item)
        return;
    const bool hovered = option.state & QStyle::State_MouseOver;
    // Remembers the hovered row so paintWell, which gets no style option, can draw the hover
    // state.
    if (hovered)
        hoveredRow_ = item->id;
    else if (hoveredRow_ == item->id)
        hoveredRow_ = {};
    // Only the well is drawn when the painter paints on repaintedViewport_ and this row's well
    // contains the area recorded in repainted_.
    const bool wellAlone = repaintedViewport_ && painter->device() == repaintedViewport_ &&
                           wellOfItem(option.rect).contains(repainted_);
    paintRow(painter, *item, option.rect, option.font, hovered, wellAlone);
}

bool MediaBrowserItemDelegate::paintWell(QPainter* painter, const QModelIndex& index, const QRect& rect,
                                         const QFont& font) const
{
    const MediaBrowserItem* item = list_.itemAt(index);
    if (!item)
        return false;
    // The false return tells the caller that the index has no item.
    paintRow(painter, *item, rect, font, hoveredRow_ == item->id, true);
    return true;
}

void MediaBrowserItemDelegate::paintRow(QPainter* painter, const MediaBrowserItem& item, const QRect& itemRect,
                                        const QFont& font, bool hovered, bool wellAlone) const
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // editorEvent and helpEvent use the same 2-by-1 inset, so their hit areas line up with the
    // symbols drawn here.
    const QRect rect = itemRect.adjusted(2, 1, -2, -1);
    const QRect well = wellRect(rect);
    // Within the well the hover background's rounded corners are far
    // away: it is a plain fill there.
    if (hovered) {
        const QColor hover = withAlpha(Qt::white, 0.06);
        if (wellAlone) {
            painter->fillRect(well, hover);
        } else {
            painter->setPen(Qt::NoPen);
            painter->setBrush(hover);
            painter->drawRoundedRect(rect, 6, 6);
        }
    }
    const int textLeft = well.right() + 8;
    // Files reserve room for the star on the right; folders run their text almost to the edge.
    const int textRight = item.isDirectory ? rect.right() - 6 : starRect(rect).left() - 4;
    const Fonts& fonts = fontsFor(font);
    const RowTexts& texts = textsFor(item, font, textRight - textLeft);

    // Thumbnail well: its picture is made once per thumbnail.
    const QImage loaded = list_.loadedThumbnail(item.id);
    // A preview is requested at every paint of a file row that has no loaded thumbnail, when a
    // request callback is set.
    if (!item.isDirectory && previewWanted_ && loaded.isNull())
        previewWanted_(item);
    // A loaded thumbnail wins over the one from the scan; folders never show one.
    const QImage& thumbnail = item.isDirectory ? QImage() : loaded.isNull() ? item.thumbnail : loaded;
    painter->drawImage(well.topLeft(), pictureFor(item, thumbnail, ratio));
    if (item.isDirectory)
        drawSymbol(painter, well, Symbol::folder, withAlpha(system_color::cyan(), 0.8), 18);
    else if (thumbnail.isNull())
        drawSymbol(painter, well, Symbol::squareFill, mediaKindColour(item.mediaType), 14);
    if (!item.isDirectory && !item.fileExtension.isEmpty()) {
        const QRect badge(well.right() - texts.badgeWidth, well.bottom() - fonts.badgeHeight, texts.badgeWidth,
                          fonts.badgeHeight);
        painter->drawPixmap(badge.topLeft(), badgeFor(item.fileExtension, texts, ratio));
    }

    // Over the badge: the scrub position along the well's bottom edge.
    if (const double scrub = list_.scrubFraction(item.id); scrub > 0.0 && item.mediaType == MediaType::video) {
        const QRect track(well.left(), well.bottom() - 1, well.width(), 2);
        painter->fillRect(track, withAlpha(system_color::cyan(), 0.25));
        painter->fillRect(QRectF(track.left(), track.top(), track.width() * scrub, track.height()), system_color::cyan());
    }
    // Painting only the well leaves the texts, star and button as they were already drawn.
    if (wellAlone) {
        painter->restore();
        return;
    }

    // Name and detail line, laid out once per row and width.
    const bool favourite = !item.isDirectory && favourites_.isFavorite(item.sourceURL());
    const auto centred = [](const QRect& box, const QStaticText& text) {
        return QPointF(box.left(), box.top() + (box.height() - text.size().height()) / 2.0);
    };
    painter->setFont(item.isDirectory ? fonts.folderName : fonts.fileName);
    painter->setPen(item.isDirectory ? system_color::cyan() : colours_.primary);
    const QRect nameRect(textLeft, rect.top() + 3, textRight - textLeft, rect.height() / 2 - 2);
    painter->drawStaticText(centred(nameRect, texts.name), texts.name);
    painter->setFont(fonts.detail);
    // The detail line holds the duration and a bullet when there is a duration, then the size text
    // after them.
    QRect detail(textLeft, rect.center().y() + 1, textRight - textLeft, rect.height() / 2 - 3);
    if (texts.hasDuration) {
        painter->setPen(withAlpha(system_color::cyan(), 0.9));
        painter->drawStaticText(centred(detail, texts.duration), texts.duration);
        detail.setLeft(detail.left() + texts.durationWidth + 4);
        painter->setPen(withAlpha(colours_.secondary, 0.4));
        painter->drawStaticText(centred(detail, fonts.bullet), fonts.bullet);
        detail.setLeft(detail.left() + fonts.bulletWidth + 4);
    }
    painter->setPen(withAlpha(colours_.secondary, 0.7));
    // The clip is set up only when the size text overflows.
    if (texts.size.size().width() > detail.width()) {
        // Cut at the star, as a text drawn into its box is.
        painter->save();
        painter->setClipRect(detail, Qt::IntersectClip);
        painter->drawStaticText(centred(detail, texts.size), texts.size);
        painter->restore();
    } else {
        painter->drawStaticText(centred(detail, texts.size), texts.size);
    }

    // Star and add button, files only.
    if (!item.isDirectory) {
        // The outline star shows on hover; a starred file shows the filled star at all times.
        if (favourite || hovered)
            drawSymbol(painter, starRect(rect), favourite ? Symbol::starFill : Symbol::star,
                       favourite ? system_color::yellow() : withAlpha(colours_.secondary, 0.6), 14);
        if (hovered)
            drawSymbol(painter, addRect(rect), Symbol::plusCircleFill, system_color::cyan(), 16);
    }
    painter->restore();
}

bool MediaBrowserItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                           const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const MediaBrowserItem* item = list_.itemAt(index);
    // Only mouse releases on file rows are handled here; everything else goes to the base
    // delegate.
    if (!item || item->isDirectory || event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QRect rect = option.rect.adjusted(2, 1, -2, -1);
    const QPoint point = mouse->position().toPoint();
    if (starRect(rect).contains(point)) {
        favourites_.toggleFavorite(item->sourceURL());
        return true;
    }
    if (addRect(rect).contains(point)) {
        // The item is copied first, because the pointer into the model's items would not survive a
        // setItems made during the callback.
        const MediaBrowserItem copy = *item;
        onAdd_(copy);
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool MediaBrowserItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                         const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const MediaBrowserItem* item = list_.itemAt(index);
    if (!item)
        return false;
    const QRect rect = option.rect.adjusted(2, 1, -2, -1);
    QString text = mediaRowTooltip(*item);
    // The tooltip depends on where the pointer is: star, add button, or the rest of the row. Once
    // an item is found, the event counts as handled.
    if (!item->isDirectory && starRect(rect).contains(event->pos()))
        text = favourites_.isFavorite(item->sourceURL()) ? u"Remove from Favorites"_s : u"Add to Favorites"_s;
    else if (!item->isDirectory && addRect(rect).contains(event->pos()))
        text = u"Add media to timeline at playhead"_s;
    QToolTip::showText(event->globalPos(), text, view);
    return true;
}

}  // namespace tv::ui
