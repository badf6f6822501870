#pragma once
// The fixed left cell of one compositor track: grip, colour strip, name
// (renamed in place: Return commits, Esc abandons), remove button, the
// mute, solo, lock and audio-mute switches and the clip count, with the
// track menu. It drags its track (the private track-id type) and takes
// only such drags, reordering as the pointer enters it. Every change goes
// through the editing model. Main thread only.

#include <QColor>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QMenu;
class QDrag;
class QMimeData;

namespace tv::compositor {
class StageCompositorViewModel;
}
namespace tv::ui {
class CompositorViewState;
}

namespace tv::ui::timeline {

class TimelineTrackHeader final : public QWidget {
    Q_OBJECT

public:
    struct Shared {
        compositor::StageCompositorViewModel* model = nullptr;
        const CompositorViewState* view = nullptr;  // the model's; its text colour
        // The track whose header is dragged, owned by the track area.
        std::function<std::optional<QUuid>()> draggedTrack;
        std::function<void(std::optional<QUuid>)> setDraggedTrack;
        std::function<QColor()> secondaryText;
        // Runs a header drag to its end; none: QDrag::exec.
        std::function<Qt::DropAction(QDrag&)> execDrag;
    };

    TimelineTrackHeader(Shared shared, QWidget* parent);

    // Shows the track at `index` of the model's composition.
    void showTrack(qsizetype index, QColor accent);
    [[nodiscard]] const QUuid& trackID() const { return trackID_; }
    [[nodiscard]] bool isEditingName() const { return nameField_ != nullptr; }
    void startRenaming();
    // The switches, in their order: video mute, solo, lock, audio mute.
    [[nodiscard]] QAbstractButton* switchButton(int index) const { return switches_[index]; }
    [[nodiscard]] QAbstractButton* removeButton() const { return remove_; }
    [[nodiscard]] QLineEdit* nameField() const { return nameField_; }
    // The track menu as it would open now.
    void fillMenu(QMenu& menu);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runToggle(const QString& actionName, void (compositor::StageCompositorViewModel::*toggle)(const QUuid&));
    void commitName();
    void abandonName();
    void startDrag();
    void layoutChildren();
    [[nodiscard]] QRectF nameRect() const;

    Shared shared_;
    QUuid trackID_;
    QString name_;
    qsizetype clipCount_ = 0;
    bool muted_ = false;
    QColor accent_;
    QAbstractButton* switches_[4] = {};
    QAbstractButton* remove_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    std::optional<QPoint> pressAt_;
};

}  // namespace tv::ui::timeline
