#pragma once
// UndoHistoryView: the cue list's undo steps by name, the current position
// marked, one click jumping back or forward to any step. Shown in a popup
// from the header bar; rebuilt from the hub's two name stacks, keeping the
// current position in the middle of the view. Main thread only.

#include "ui/PanelServices.h"
#include "ui/common/CoalescedRefresh.h"

#include <QWidget>

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace tv::ui {

class UndoHistoryView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 250;
    static constexpr int kHeight = 350;

    explicit UndoHistoryView(const PanelServices& services, QWidget* parent = nullptr);

    // The rows' buttons, top to bottom (for the operator: the list itself).
    [[nodiscard]] QList<QAbstractButton*> rowButtons() const;

    // A popup under `anchor` holding a new list; deleted when it closes.
    static UndoHistoryView* popUp(const PanelServices& services, QWidget* anchor);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class HistoryRow;

    void scheduleRebuild();
    void rebuild();
    void scrollToCurrent();

    PanelServices services_;
    QWidget* header_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    qsizetype shownUndoCount_ = -1;
    CoalescedRefresh rebuildSoon_{this, [this] { rebuild(); }};
};

}  // namespace tv::ui
