#pragma once
// CanvasZoomControlsView: the canvas's zoom strip (zoom out, the zoom in
// percent, zoom in, reset zoom and pan), editing the model's zoom and pan
// that every host of the canvas shares. Main thread only.

#include <QWidget>

class QLabel;
class QToolButton;

namespace tv::app {
class SettingsManager;
}
namespace tv::compositor {
class StageCompositorViewModel;
}

namespace tv::ui {

class CanvasZoomControlsView final : public QWidget {
    Q_OBJECT

public:
    CanvasZoomControlsView(compositor::StageCompositorViewModel& model, app::SettingsManager* settings,
                           QWidget* parent = nullptr);

    [[nodiscard]] QToolButton* zoomOutButton() const { return zoomOut_; }
    [[nodiscard]] QToolButton* zoomInButton() const { return zoomIn_; }
    [[nodiscard]] QToolButton* resetButton() const { return reset_; }
    [[nodiscard]] QString zoomText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    compositor::StageCompositorViewModel& model_;
    app::SettingsManager* settings_;
    QToolButton* zoomOut_ = nullptr;
    QLabel* zoom_ = nullptr;
    QToolButton* zoomIn_ = nullptr;
    QToolButton* reset_ = nullptr;
};

}  // namespace tv::ui
