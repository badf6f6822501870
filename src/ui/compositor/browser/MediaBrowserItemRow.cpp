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
        QHash<QUuid, Loaded> kept;
        for (const MediaBrowserItem& item : items_) {
            if (auto it = loaded_.constFind(item.id); it != loaded_.constEnd())
                kept.insert(item.id, *it);
        }
        loaded_ = std::move(kept);
    }
    scrubbedID_ = {};
    scrubFraction_ = 0.0;
    endResetModel();
}

const MediaBrowserItem* MediaBrowserListModel::itemAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(items_.size()))
        return nullptr;
    return &items_[static_cast<std::size_t>(index.row())];
}

void MediaBrowserListModel::setLoaded(const QUuid& id, const QImage& thumbnail, std::optional<double> duration)
{
    Loaded& loaded = loaded_[id];
    if (!thumbnail.isNull())
        loaded.thumbnail = thumbnail;
    if (duration)
        loaded.duration = duration;
    changed(id);
}

void MediaBrowserListModel::setScrubFraction(const QUuid& id, double fraction)
{
    const QUuid before = scrubbedID_;
    scrubbedID_ = fraction > 0.0 ? id : QUuid();
    scrubFraction_ = fraction > 0.0 ? fraction : 0.0;
    if (!before.isNull() && before != scrubbedID_)
        changed(before);
    if (!scrubbedID_.isNull())
        changed(scrubbedID_);
}

int MediaBrowserListModel::rowOf(const QUuid& id) const
{
    if (rows_.isEmpty() && !items_.empty()) {
        rows_.reserve(static_cast<qsizetype>(items_.size()));
        for (std::size_t row = 0; row < items_.size(); ++row)
            rows_.insert(items_[row].id, static_cast<int>(row));
    }
    return rows_.value(id, -1);
}

void MediaBrowserListModel::changed(const QUuid& id)
{
    if (const int row = rowOf(id); row >= 0) {
        const QModelIndex at = index(row);
        Q_EMIT dataChanged(at, at);
    }
}

QImage MediaBrowserListModel::loadedThumbnail(const QUuid& id) const
{
    return loaded_.value(id).thumbnail;
}

std::optional<double> MediaBrowserListModel::loadedDuration(const QUuid& id) const
{
    return loaded_.value(id).duration;
}

int MediaBrowserListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant MediaBrowserListModel::data(const QModelIndex& index, int role) const
{
    const MediaBrowserItem* item = itemAt(index);
    if (!item)
        return {};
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
    auto* data = new QMimeData;
    data->setUrls({item->sourceURL()});
    return data;
}

double hoverScrubFraction(double x, double wellWidth)
{
    const double fraction = wellWidth < 1.0 ? x : x / wellWidth;
    return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
}

std::optional<double> hoverScrubTime(double fraction, std::optional<double> duration)
{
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
    default:
        return system_color::grey();
    }
}

QString mediaRowTooltip(const MediaBrowserItem& item)
{
    return item.isDirectory ? u"Double-click to open folder"_s
                            : u"Drag to timeline track or double-click to add at playhead"_s;
}

MediaBrowserItemDelegate::MediaBrowserItemDelegate(const MediaBrowserListModel& list,
                                                   MediaBrowserFavoritesManager& favourites, Colours colours,
                                                   std::function<void(const MediaBrowserItem&)> onAdd,
                                                   QObject* parent)
    : QStyledItemDelegate(parent), list_(list), favourites_(favourites), colours_(colours), onAdd_(std::move(onAdd))
{
}

namespace {

// Centred in `rect`, drawn for the screen the painter paints on.
void drawSymbol(QPainter* painter, const QRect& rect, Symbol symbol, const QColor& colour, int size)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = SymbolIcon(symbol).pixmap(colour, size, ratio);
    painter->drawPixmap(QRect(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size), pixmap);
}

}  // namespace

QRect MediaBrowserItemDelegate::wellRect(const QRect& rect)
{
    return {rect.left() + 6, rect.center().y() - 14, 44, 28};
}

QRect MediaBrowserItemDelegate::addRect(const QRect& rect)
{
    return {rect.right() - 24, rect.center().y() - 9, 18, 18};
}

QRect MediaBrowserItemDelegate::starRect(const QRect& rect)
{
    return addRect(rect).translated(-22, 0);
}

QSize MediaBrowserItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight};
}

void MediaBrowserItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    const MediaBrowserItem* item = list_.itemAt(index);
    if (!item)
        return;
    const bool hovered = option.state & QStyle::State_MouseOver;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect.adjusted(2, 1, -2, -1);
    if (hovered) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(Qt::white, 0.06));
        painter->drawRoundedRect(rect, 6, 6);
    }

    // Thumbnail well.
    const QRect well = wellRect(rect);
    QPainterPath wellShape;
    wellShape.addRoundedRect(well, 4, 4);
    painter->fillPath(wellShape, withAlpha(Qt::black, 0.4));
    const QImage loaded = list_.loadedThumbnail(item->id);
    if (!item->isDirectory && previewWanted_ && loaded.isNull())
        previewWanted_(*item);
    const QImage& thumbnail = loaded.isNull() ? item->thumbnail : loaded;
    if (item->isDirectory) {
        drawSymbol(painter, well, Symbol::folder, withAlpha(system_color::cyan(), 0.8), 18);
    } else if (!thumbnail.isNull()) {
        painter->save();
        painter->setClipPath(wellShape);
        painter->drawImage(well, thumbnail);
        painter->restore();
    } else {
        drawSymbol(painter, well, Symbol::squareFill, mediaKindColour(item->mediaType), 14);
    }
    if (!item->isDirectory && !item->fileExtension.isEmpty()) {
        QFont badgeFont = option.font;
        badgeFont.setPointSizeF(badgeFont.pointSizeF() > 0 ? badgeFont.pointSizeF() * 0.6 : 6);
        badgeFont.setBold(true);
        painter->setFont(badgeFont);
        const QFontMetrics metrics(badgeFont);
        const int width = metrics.horizontalAdvance(item->fileExtension) + 4;
        const QRect badge(well.right() - width, well.bottom() - metrics.height(), width, metrics.height());
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(Qt::black, 0.75));
        painter->drawRoundedRect(badge, 2, 2);
        painter->setPen(Qt::white);
        painter->drawText(badge, Qt::AlignCenter, item->fileExtension);
    }

    // Over the badge: the scrub position along the well's bottom edge.
    if (const double scrub = list_.scrubFraction(item->id); scrub > 0.0 && item->mediaType == MediaType::video) {
        const QRect track(well.left(), well.bottom() - 1, well.width(), 2);
        painter->fillRect(track, withAlpha(system_color::cyan(), 0.25));
        painter->fillRect(QRectF(track.left(), track.top(), track.width() * scrub, track.height()), system_color::cyan());
    }

    // Name and detail line.
    const bool favourite = !item->isDirectory && favourites_.isFavorite(item->sourceURL());
    const int textLeft = well.right() + 8;
    const int textRight = item->isDirectory ? rect.right() - 6 : starRect(rect).left() - 4;
    QFont nameFont = option.font;
    nameFont.setWeight(item->isDirectory ? QFont::DemiBold : QFont::Medium);
    painter->setFont(nameFont);
    painter->setPen(item->isDirectory ? system_color::cyan() : colours_.primary);
    const QRect nameRect(textLeft, rect.top() + 3, textRight - textLeft, rect.height() / 2 - 2);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(nameFont).elidedText(item->name, Qt::ElideMiddle, nameRect.width()));
    QFont detailFont = option.font;
    detailFont.setPointSizeF(detailFont.pointSizeF() > 0 ? detailFont.pointSizeF() * 0.85 : 8);
    painter->setFont(detailFont);
    QRect detail(textLeft, rect.center().y() + 1, textRight - textLeft, rect.height() / 2 - 3);
    if (const std::optional<QString> duration = rowDurationText(list_.loadedDuration(item->id), *item)) {
        painter->setPen(withAlpha(system_color::cyan(), 0.9));
        painter->drawText(detail, Qt::AlignLeft | Qt::AlignVCenter, *duration);
        detail.setLeft(detail.left() + QFontMetrics(detailFont).horizontalAdvance(*duration) + 4);
        painter->setPen(withAlpha(colours_.secondary, 0.4));
        painter->drawText(detail, Qt::AlignLeft | Qt::AlignVCenter, u"•"_s);
        detail.setLeft(detail.left() + QFontMetrics(detailFont).horizontalAdvance(u"•"_s) + 4);
    }
    painter->setPen(withAlpha(colours_.secondary, 0.7));
    painter->drawText(detail, Qt::AlignLeft | Qt::AlignVCenter, rowSizeText(*item));

    // Star and add button, files only.
    if (!item->isDirectory) {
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
    if (!item->isDirectory && starRect(rect).contains(event->pos()))
        text = favourites_.isFavorite(item->sourceURL()) ? u"Remove from Favorites"_s : u"Add to Favorites"_s;
    else if (!item->isDirectory && addRect(rect).contains(event->pos()))
        text = u"Add media to timeline at playhead"_s;
    QToolTip::showText(event->globalPos(), text, view);
    return true;
}

}  // namespace tv::ui
