#pragma once
// PlaylistListModel: the displayed rows as a Qt list model keyed by cue id,
// for the QListView of the cue list. At each refresh of the view model it
// tells the view only what changed: the rows whose cue or state changed
// (a cue going on air touches two), one moved row during a drag, a reset
// otherwise. Main thread only.

#include <QAbstractListModel>
#include <QUuid>

#include <memory>
#include <vector>

namespace tv::model {
struct PlaylistItem;
}

namespace tv::ui {

class PlaylistViewModel;

class PlaylistListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { IdRole = Qt::UserRole + 1, OriginalIndexRole };

    explicit PlaylistListModel(PlaylistViewModel& viewModel, QObject* parent = nullptr);
    ~PlaylistListModel() override;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

    [[nodiscard]] const model::PlaylistItem* itemAt(int row) const;
    [[nodiscard]] qint64 originalIndexAt(int row) const;
    [[nodiscard]] int rowOf(const QUuid& id) const;
    [[nodiscard]] PlaylistViewModel& viewModel() const { return vm_; }

    // Compares the view model's rows with the last ones and reports the difference.
    void sync();

Q_SIGNALS:
    // Rows whose cue is unchanged but whose state (on air, preview,
    // selection) changed: a repaint, not a new layout.
    void rowsRestyled(const QList<int>& rows);

private:
    struct Snapshot;

    PlaylistViewModel& vm_;
    std::unique_ptr<Snapshot> shown_;
};

}  // namespace tv::ui
