#pragma once
// CueRowDelegate: paints the cue list's rows (no widget per row) from the
// view model: the cue row with its state bar, number badge, kind tile,
// title badges, duration (or "Media Missing"), live time and progress, and
// its control strip; the group marker row with its chevron; a ring around
// the row a context menu is open on. Answers the tooltips of the
// buttons and badges per hit area. Main thread only.

#include "ui/playlist/CueRowLayout.h"

#include <QStyledItemDelegate>
#include <QUuid>

#include <optional>

namespace tv::model {
struct PlaylistItem;
}

namespace tv::ui {

class PlaylistListModel;

class CueRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit CueRowDelegate(PlaylistListModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The help text at `at` (row coordinates); empty where there is none.
    [[nodiscard]] QString helpText(const model::PlaylistItem& cue, qint64 originalIndex, double width,
                                   QPointF at) const;

    // The badges of the title line after the name, in row coordinates.
    struct TitleRuns {
        QRectF name, sequence, speed, jump, targetedBy;
    };
    [[nodiscard]] TitleRuns titleRuns(const model::PlaylistItem& cue, const QRectF& title) const;

    // The row a context menu is open on: ringed in the accent colour.
    void setMenuRow(std::optional<QUuid> id) { menuRow_ = id; }
    [[nodiscard]] const std::optional<QUuid>& menuRow() const { return menuRow_; }

private:
    void paintCue(QPainter& p, const QRectF& rect, const model::PlaylistItem& cue, qint64 originalIndex) const;
    void paintGroup(QPainter& p, const QRectF& rect, const model::PlaylistItem& cue) const;

    PlaylistListModel& model_;
    std::optional<QUuid> menuRow_;
};

}  // namespace tv::ui
