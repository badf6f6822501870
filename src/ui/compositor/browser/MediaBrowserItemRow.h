#pragma once
// The Files tab's rows: a list model over the filtered items (keyed by
// their `id`, dragged as one local URL each) and the delegate that paints a
// row (thumbnail well with its kind symbol and extension badge, name,
// duration and size line, star and add button while hovered) and answers
// clicks on the star and the add button. Main thread only.

#include "ui/compositor/browser/MediaBrowserItem.h"

#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <vector>

namespace tv::ui {

enum class Symbol;
class MediaBrowserFavoritesManager;

class MediaBrowserListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { itemIDRole = Qt::UserRole + 1 };

    explicit MediaBrowserListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    void setItems(std::vector<MediaBrowserItem> items);
    [[nodiscard]] const std::vector<MediaBrowserItem>& items() const { return items_; }
    [[nodiscard]] const MediaBrowserItem* itemAt(const QModelIndex& index) const;
    // What a row has loaded itself (its thumbnail, its duration), and
    // with a thumbnail, its well as drawn (wellPicture) when made already.
    void setLoaded(const QUuid& id, const QImage& thumbnail, std::optional<double> duration,
                   const QImage& picture = {});
    [[nodiscard]] QImage loadedThumbnail(const QUuid& id) const;
    // The loaded thumbnail's well as drawn; null: not made for it.
    [[nodiscard]] QImage loadedPicture(const QUuid& id) const;
    [[nodiscard]] std::optional<double> loadedDuration(const QUuid& id) const;
    // The row's hover-scrub position, 0 to 1; 0: none (no progress bar).
    void setScrubFraction(const QUuid& id, double fraction);
    [[nodiscard]] double scrubFraction(const QUuid& id) const { return id == scrubbedID_ ? scrubFraction_ : 0.0; }
    // -1: not listed.
    [[nodiscard]] int rowOf(const QUuid& id) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    [[nodiscard]] QStringList mimeTypes() const override;
    [[nodiscard]] QMimeData* mimeData(const QModelIndexList& indexes) const override;
    [[nodiscard]] Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

Q_SIGNALS:
    // What a row draws changed (its loaded thumbnail or duration), never
    // its size: the view repaints the row alone. A dataChanged would have
    // the list lay out every row again, at each preview that arrives.
    void rowLooksChanged(const QModelIndex& index);
    // Only the row's thumbnail well changed (a scrub frame or position):
    // the view repaints the well alone, at each scrub move.
    void wellLooksChanged(const QModelIndex& index);

private:
    struct Loaded {
        QImage thumbnail;
        QImage picture;
        std::optional<double> duration;
    };
    void changed(const QUuid& id, bool wellOnly = false);
    [[nodiscard]] const Loaded* loadedOf(const QUuid& id) const;

    std::vector<MediaBrowserItem> items_;
    mutable QHash<QUuid, int> rows_;  // by id; built on first use after a reset
    QHash<QUuid, Loaded> loaded_;
    QUuid scrubbedID_;
    double scrubFraction_ = 0.0;
};

class MediaBrowserItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 40;

    struct Colours {
        QColor primary;
        QColor secondary;
    };

    MediaBrowserItemDelegate(const MediaBrowserListModel& list, MediaBrowserFavoritesManager& favourites,
                             Colours colours, std::function<void(const MediaBrowserItem&)> onAdd,
                             QObject* parent = nullptr);
    // The theme's texts changed; the list repaints.
    void setColours(Colours colours) { colours_ = colours; }
    // Asked for each file row that is painted without a loaded preview:
    // rows load theirs as they come into view.
    void setPreviewWanted(std::function<void(const MediaBrowserItem&)> wanted) { previewWanted_ = std::move(wanted); }
    // The bounds of what `viewport` repaints now, told at its paint event:
    // a repaint there within a row's thumbnail well (a scrub move or frame)
    // draws that well alone, not the row's texts and buttons that the
    // painter would clip away. Painting anywhere else draws whole rows.
    void setRepaintedArea(const QWidget* viewport, const QRect& area)
    {
        repaintedViewport_ = viewport;
        repainted_ = area;
    }

    // Where the star and the add button of a row drawn in `rect` sit.
    [[nodiscard]] static QRect starRect(const QRect& rect);
    [[nodiscard]] static QRect addRect(const QRect& rect);
    [[nodiscard]] static QRect wellRect(const QRect& rect);
    // The well of the row whose item rectangle (the list's) is `itemRect`.
    [[nodiscard]] static QRect wellOfItem(const QRect& itemRect) { return wellRect(itemRect.adjusted(2, 1, -2, -1)); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Draws the thumbnail well alone of the row at `index`, whose item
    // rectangle is `rect`, hovered as that row was last painted: a scrub
    // repaints its well this way at each pointer move, without the list's
    // own paint pass. False when there is no such row.
    bool paintWell(QPainter* painter, const QModelIndex& index, const QRect& rect, const QFont& font) const;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    // What a row draws that costs text layout or scaling: made on its first
    // paint and again when its width, font, duration or thumbnail change.
    struct RowTexts {
        int width = -1;
        std::optional<double> loadedDuration;
        QStaticText name;
        bool hasDuration = false;
        QStaticText duration;
        int durationWidth = 0;
        QStaticText size;
        QStaticText badge;
        int badgeWidth = 0;
    };
    struct Fonts {
        QFont base;
        QFont fileName;
        QFont folderName;
        QFont detail;
        QFont badge;
        int badgeHeight = 0;
        QStaticText bullet;
        int bulletWidth = 0;
    };
    void paintRow(QPainter* painter, const MediaBrowserItem& item, const QRect& itemRect, const QFont& font,
                  bool hovered, bool wellAlone) const;
    [[nodiscard]] const Fonts& fontsFor(const QFont& base) const;
    [[nodiscard]] const RowTexts& textsFor(const MediaBrowserItem& item, const QFont& base, int width) const;
    [[nodiscard]] QImage pictureFor(const MediaBrowserItem& item, const QImage& thumbnail, qreal ratio) const;
    [[nodiscard]] const QPixmap& badgeFor(const QString& extension, const RowTexts& texts, qreal ratio) const;
    void drawSymbol(QPainter* painter, const QRect& rect, Symbol symbol, const QColor& colour, int size) const;

    const MediaBrowserListModel& list_;
    MediaBrowserFavoritesManager& favourites_;
    Colours colours_;
    std::function<void(const MediaBrowserItem&)> onAdd_;
    std::function<void(const MediaBrowserItem&)> previewWanted_;
    mutable std::optional<Fonts> fonts_;
    mutable QUuid hoveredRow_;  // the row whose last paint showed it hovered
    mutable QHash<QUuid, RowTexts> texts_;
    struct Picture {
        qint64 thumbnailKey = 0;
        QImage picture;
    };
    mutable QHash<QUuid, Picture> pictures_;
    mutable QHash<quint64, QPixmap> symbols_;
    mutable QHash<QString, QPixmap> badges_;  // by extension, for fonts_
    mutable QImage emptyWell_;
    const QWidget* repaintedViewport_ = nullptr;
    QRect repainted_;
};

// A row's thumbnail well as drawn: the well's rounded background with the
// thumbnail stretched over it and clipped to its corners, at `ratio`
// device pixels a point. Any thread: the scrub frames' wells are made on
// the loader's workers.
[[nodiscard]] QImage wellPicture(const QImage& thumbnail, qreal ratio);

// Hover scrub over a video row's thumbnail well: the pointer's x in the
// well over the well's width (x itself below a width of 1), within 0 to 1.
[[nodiscard]] double hoverScrubFraction(double x, double wellWidth);
// The time the fraction stands for: none without a duration above 0.
[[nodiscard]] std::optional<double> hoverScrubTime(double fraction, std::optional<double> duration);

// The kind symbol's colour: video cyan, audio green, stills orange,
// sequences purple, anything else grey.
[[nodiscard]] QColor mediaKindColour(model::MediaType type);
// The row's tooltip for a folder or a file.
[[nodiscard]] QString mediaRowTooltip(const MediaBrowserItem& item);

}  // namespace tv::ui
