#pragma once
// CompositorCanvasCardView: the stage canvas card of the monitor strip in
// compositor mode: "STAGE CANVAS" with the canvas size and the pop-out
// button and the canvas's zoom strip over the compositor's canvas view (the
// live master canvas where the services make none), or, while the canvas is popped out,
// a placeholder with a re-dock button; the track count and length below.
// Main thread only.

#include "ui/PanelServices.h"

#include <QWidget>

class QLabel;

namespace tv::ui {

class MonitorPictureSurface;
class PanelButton;

class CompositorCanvasCardView final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kPoppedOut = "Stage Canvas is Popped Out";

    explicit CompositorCanvasCardView(const PanelServices& services, QWidget* parent = nullptr);

    [[nodiscard]] PanelButton* popOutButton() const { return popOut_; }
    [[nodiscard]] PanelButton* redockButton() const { return redock_; }
    [[nodiscard]] QString footerText() const;
    [[nodiscard]] QString sizeText() const;
    [[nodiscard]] bool showsPlaceholder() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    PanelServices services_;
    QLabel* size_ = nullptr;
    PanelButton* popOut_ = nullptr;
    QWidget* canvas_ = nullptr;  // the canvas view, or the live master canvas
    QWidget* placeholder_ = nullptr;
    PanelButton* redock_ = nullptr;
    QLabel* footer_ = nullptr;
};

}  // namespace tv::ui
