#pragma once
// OutputFPSBadge: the header bar's frame-rate badge: a dot (green, yellow,
// red; grey without data) and the presented, refresh and engine rates. It
// shows itself only while the program output is open and "Show FPS" is on.
// Main thread only.

#include "ui/PanelServices.h"

#include <QWidget>

#include <vector>

namespace tv::ui {

class OutputFPSBadge final : public QWidget {
    Q_OBJECT

public:
    explicit OutputFPSBadge(const PanelServices& services, QWidget* parent = nullptr);

    [[nodiscard]] QColor dotColor() const;
    [[nodiscard]] const std::vector<QString>& texts() const { return texts_; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    PanelServices services_;
    std::vector<QString> texts_;
};

}  // namespace tv::ui
