#pragma once
// MonitorsView: the monitor strip of the main window. In playout mode the
// preview monitor's place, the transition column with GO, the live
// program monitor and the master meter side by side, 20 px apart on the
// theme's background; in compositor mode the compositor's media browser
// (made from PanelServices::mediaBrowser at each entry into compositor
// mode, and let go when it is left), the stage canvas card and the meter. It owns the view model its
// panels share. Main thread only.

#include "ui/PanelServices.h"

#include <QWidget>

namespace tv::ui {

class AudioMeterBarView;
class CompositorCanvasCardView;
class MonitorsViewModel;
class ProjectOutputVideoView;
class TransitionCenterColumnView;

class MonitorsView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSpacing = 20;

    explicit MonitorsView(const PanelServices& services, QWidget* parent = nullptr);
    ~MonitorsView() override;

    [[nodiscard]] MonitorsViewModel& viewModel() const { return *viewModel_; }
    [[nodiscard]] ProjectOutputVideoView* programMonitor() const { return program_; }
    [[nodiscard]] TransitionCenterColumnView* transitionColumn() const { return column_; }
    [[nodiscard]] AudioMeterBarView* meter() const { return meter_; }
    [[nodiscard]] CompositorCanvasCardView* canvasCard() const { return card_; }
    // The media browser; null outside compositor mode or without a factory.
    [[nodiscard]] QWidget* mediaBrowser() const { return browser_; }
    // Puts the preview monitor (owned from now on) in the strip's first place.
    void setPreviewPanel(QWidget* panel);
    [[nodiscard]] QWidget* previewPanel() const { return preview_; }

private:
    void followMode();

    MonitorsViewModel* viewModel_ = nullptr;
    QWidget* preview_ = nullptr;
    TransitionCenterColumnView* column_ = nullptr;
    ProjectOutputVideoView* program_ = nullptr;
    AudioMeterBarView* meter_ = nullptr;
    CompositorCanvasCardView* card_ = nullptr;
    QWidget* browser_ = nullptr;
};

}  // namespace tv::ui
