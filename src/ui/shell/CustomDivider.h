#pragma once
// The strip between the top and bottom sections of the work area: a
// 1-pixel line with 6 pixels of room above and below, which resizes the
// top section when dragged (the up-down resize cursor over it). Main
// thread only.

#include <QWidget>

#include <functional>
#include <optional>

namespace tv::ui {

class CustomDivider final : public QWidget {
    Q_OBJECT

public:
    explicit CustomDivider(QWidget* parent = nullptr);

    void setLineColor(const QColor& color);
    // The height the drag starts from and the work area's height.
    std::function<double()> currentHeight;
    std::function<double()> workAreaHeight;

Q_SIGNALS:
    // The dragged top-section height, on every move.
    void heightDragged(double height);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor lineColor_;
    std::optional<double> startHeight_;
    double startY_ = 0;  // global, where the drag began
};

}  // namespace tv::ui
