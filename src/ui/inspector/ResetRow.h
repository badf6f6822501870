#pragma once
// ResetRow: an inspector row (a caption and its readout) whose whole
// rectangle takes the double click that resets the row's control, as the
// volume and picture rows do. Main thread only.

#include <QWidget>

#include <functional>

namespace tv::ui::inspector {

class ResetRow final : public QWidget {
public:
    ResetRow(std::function<void()> reset, QWidget* parent);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<void()> reset_;
};

}  // namespace tv::ui::inspector
