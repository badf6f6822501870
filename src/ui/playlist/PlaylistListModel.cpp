/*
 * Exposes the view model's displayed rows as a Qt list model. sync builds a new Snapshot (the
 * rows, a byte of state flags per row, and the settings that affect every row), compares it with
 * the snapshot on show, and emits the narrowest change it can prove. That change is one of: a
 * single row move, per-row dataChanged, a rowsRestyled signal, a full-range dataChanged, or a
 * reset. rowCount, itemAt, rowOf and data read only the snapshot on show, so the view sees the
 * rows as of the last sync.
 */
#include "ui/playlist/PlaylistListModel.h"

#include "ui/playlist/PlaylistViewModel.h"

#include <QHash>

namespace tv::ui {

namespace {

// Packs the four flags into a byte so rows can be compared cheaply, e.g. on air and selected gives
// 1|8 = 9. Other RowState fields are ignored here, so changes to them never trigger a restyle.
std::uint8_t stateBits(const playlist_rules::RowState& state)
{
    return static_cast<std::uint8_t>((state.onAir ? 1 : 0) | (state.activeProgram ? 2 : 0) | (state.preview ? 4 : 0) |
                                     (state.selected ? 8 : 0));
}

}  // namespace

// rowByID backs rowOf. locked, autoPlay, theme and brightness are kept so that a change to any of
// them repaints every row.
struct PlaylistListModel::Snapshot {
    std::shared_ptr<const std::vector<model::PlaylistItem>> items;
    std::vector<playlist_rules::DisplayedItem> rows;
    std::vector<std::uint8_t> states;
    QHash<QUuid, int> rowByID;
    bool locked = false;
    bool autoPlay = false;
    model::AppTheme theme = model::AppTheme::darkMode;
    double brightness = 0;
};

PlaylistListModel::PlaylistListModel(PlaylistViewModel& viewModel, QObject* parent)
    : QAbstractListModel(parent), vm_(viewModel), shown_(std::make_unique<Snapshot>())
{
    // The snapshot on show starts empty, so a first sync with any rows takes the reset path.
    sync();
}

PlaylistListModel::~PlaylistListModel() = default;

int PlaylistListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent index has no children.
    return parent.isValid() ? 0 : static_cast<int>(shown_->rows.size());
}

const model::PlaylistItem* PlaylistListModel::itemAt(int row) const
{
    if (row < 0 || static_cast<size_t>(row) >= shown_->rows.size())
        return nullptr;
    return shown_->rows[static_cast<size_t>(row)].item;
}

qint64 PlaylistListModel::originalIndexAt(int row) const
{
    // Out-of-range rows give 0, the same as itemAt's null.
    if (row < 0 || static_cast<size_t>(row) >= shown_->rows.size())
        return 0;
    return shown_->rows[static_cast<size_t>(row)].originalIndex;
}

int PlaylistListModel::rowOf(const QUuid& id) const
{
    // Gives -1 for an id with no displayed row, for example a cue hidden under a collapsed group.
    return shown_->rowByID.value(id, -1);
}

Qt::ItemFlags PlaylistListModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the empty area of the list, which accepts drops too.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QVariant PlaylistListModel::data(const QModelIndex& index, int role) const
{
    const model::PlaylistItem* cue = itemAt(index.row());
    if (!cue)
        return {};
    switch (role) {
    case Qt::DisplayRole: return cue->name;
    case IdRole: return cue->id;
    case OriginalIndexRole: return originalIndexAt(index.row());
    // Worked example: a cue with badge "3", name "Intro" and a 65-second duration, on air, reads
    // "3 Intro, 01:05, on air". Groups leave out the duration, and only the first of on air,
    // preview and selected is spoken.
    case Qt::AccessibleTextRole: {
        const playlist_rules::RowState state = vm_.stateOf(*cue);
        QString text = playlist_rules::badgeLabel(*cue, originalIndexAt(index.row())) + QStringLiteral(" ") + cue->name;
        if (cue->mediaType != model::MediaType::group)
            text += QStringLiteral(", ") + playlist_rules::durationText(cue->duration, vm_.isMissing(*cue));
        if (state.onAir)
            text += QStringLiteral(", on air");
        else if (state.preview)
            text += QStringLiteral(", in preview");
        else if (state.selected)
            text += QStringLiteral(", selected");
        return text;
    }
    default: return {};
    }
}

void PlaylistListModel::sync()
{
    Snapshot next;
    next.items = vm_.sharedItems();
    next.rows = vm_.rows();
    next.states.reserve(next.rows.size());
    for (const playlist_rules::DisplayedItem& row : next.rows)
        next.states.push_back(stateBits(vm_.stateOf(*row.item)));
    next.locked = vm_.isShowModeLocked();
    next.autoPlay = vm_.isAutoPlay();
    next.theme = vm_.theme();
    next.brightness = vm_.brightness();

    Snapshot& old = *shown_;
    const size_t count = next.rows.size();
    // The order counts as the same only when the counts match and every position holds the same
    // id.
    bool sameOrder = count == old.rows.size();
    for (size_t i = 0; sameOrder && i < count; ++i)
        sameOrder = next.rows[i].item->id == old.rows[i].item->id;

    const auto rebuildIndex = [&next] {
        next.rowByID.reserve(static_cast<qsizetype>(next.rows.size()));
        for (size_t i = 0; i < next.rows.size(); ++i)
            next.rowByID.insert(next.rows[i].item->id, static_cast<int>(i));
    };

    // Trims the common prefix and suffix to find the changed window. With unequal counts the
    // window stays 0 to count and moved stays false, so the model resets.
    if (!sameOrder) {
        // One row moved (a drag step): the rows between shift by one.
        size_t first = 0;
        while (count == old.rows.size() && first < count && next.rows[first].item->id == old.rows[first].item->id)
            ++first;
        size_t last = count;
        while (count == old.rows.size() && last > first && next.rows[last - 1].item->id == old.rows[last - 1].item->id)
            --last;
        bool moved = count == old.rows.size() && last - first >= 2;
        bool downwards = false;
        if (moved) {
            // Down: old[first] now at last-1, the rest moved up by one.
            downwards = next.rows[last - 1].item->id == old.rows[first].item->id;
            for (size_t i = first; moved && i + 1 < last; ++i) {
                moved = downwards ? next.rows[i].item->id == old.rows[i + 1].item->id
                                  : next.rows[i + 1].item->id == old.rows[i].item->id;
            }
            // Upwards example: old [A,B,C,D] and new [A,D,B,C]. The loop checks B and C each moved
            // down one; this line checks that D, the old last row of the window, is now first.
            if (!downwards)
                moved = moved && next.rows[first].item->id == old.rows[last - 1].item->id;
        }
        // The id index is built before the new snapshot is installed, so rowOf answers correctly
        // as soon as the view reacts.
        rebuildIndex();
        if (moved) {
            // The downwards example moves row 1 to destination 4; the upwards example moves row 3
            // to destination 1.
            const int from = static_cast<int>(downwards ? first : last - 1);
            const int to = static_cast<int>(downwards ? last : first);  // Qt's destination before removal
            beginMoveRows({}, from, from, {}, to);
            *shown_ = std::move(next);
            endMoveRows();
            // Positions and badges of the rows between changed.
            Q_EMIT dataChanged(index(static_cast<int>(first)), index(static_cast<int>(last - 1)));
        } else {
            beginResetModel();
            *shown_ = std::move(next);
            endResetModel();
        }
        return;
    }

    // With the order unchanged the id-to-row map still holds, so it is reused rather than rebuilt.
    next.rowByID = std::move(old.rowByID);
    const bool everything = next.locked != old.locked || next.autoPlay != old.autoPlay || next.theme != old.theme ||
                            next.brightness != old.brightness;
    std::vector<int> changed;
    QList<int> restyled;
    bool jumpsTouched = false;
    // Comparing the shared vector's pointer lets an unchanged item list skip the per-row value
    // comparison entirely.
    const bool itemsChanged = next.items != old.items;
    if (!everything) {
        for (size_t i = 0; i < count; ++i) {
            const playlist_rules::DisplayedItem& now = next.rows[i];
            const playlist_rules::DisplayedItem& was = old.rows[i];
            // A new original index changes the badge number even if the cue itself is unchanged.
            bool differs = now.originalIndex != was.originalIndex;
            // A row counts as changed only when its item pointer differs and the values differ
            // too; a new pointer to an equal cue does not count.
            if (itemsChanged && !differs && now.item != was.item && !(*now.item == *was.item)) {
                differs = true;
                // Badges elsewhere name this cue or follow its target.
                if (now.item->jumpTargetID || was.item->jumpTargetID || now.item->name != was.item->name ||
                    now.item->cueID != was.item->cueID)
                    jumpsTouched = true;
            }
            if (differs)
                changed.push_back(static_cast<int>(i));
            else if (next.states[i] != old.states[i])
                restyled.append(static_cast<int>(i));
        }
        // The last cue's auto play mode follows from its place.
        if (itemsChanged && !next.items->empty() && !old.items->empty() && next.items->back().id != old.items->back().id)
            jumpsTouched = true;
    }
    *shown_ = std::move(next);
    // An empty list has nothing to emit, and index(0) would be invalid.
    if (count == 0)
        return;
    if (everything || jumpsTouched) {
        Q_EMIT dataChanged(index(0), index(static_cast<int>(count) - 1));
        return;
    }
    // One row at a time: a range makes the view repaint all it shows.
    for (const int row : changed)
        Q_EMIT dataChanged(index(row), index(row));
    // Rows already in changed get a full dataChanged, so they are not restyled as well.
    if (!restyled.isEmpty())
        Q_EMIT rowsRestyled(restyled);
}

}  // namespace tv::ui
