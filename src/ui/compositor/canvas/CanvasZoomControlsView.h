#pragma once
// CanvasZoomControlsView: the canvas's zoom strip (zoom out, the zoom in
// percent, zoom in, reset zoom and pan), editing the zoom and pan of the
// view state that every host of the canvas shares. Main thread only.

#include <QWidget>

class QLabel;
class QToolButton;

namespace tv::app {
class SettingsManager;
}
namespace tv::ui {

class CompositorViewState;

class CanvasZoomControlsView final : public QWidget {
    Q_OBJECT

public:
    CanvasZoomControlsView(CompositorViewState& view, app::SettingsManager* settings, QWidget* parent = nullptr);

    [[nodiscard]] QToolButton* zoomOutButton() const { return zoomOut_; }
    [[nodiscard]] QToolButton* zoomInButton() const { return zoomIn_; }
    [[nodiscard]] QToolButton* resetButton() const { return reset_; }
    [[nodiscard]] QString zoomText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    CompositorViewState& view_;
    app::SettingsManager* settings_;
    QToolButton* zoomOut_ = nullptr;
    QLabel* zoom_ = nullptr;
    QToolButton* zoomIn_ = nullptr;
    QToolButton* reset_ = nullptr;
};

}  // namespace tv::ui
