#pragma once
// ProjectOutputVideoView: the live program monitor of the monitor strip: a
// card with the on-air dot and "LIVE PROGRAM MONITOR", the master canvas
// as it is published (16:9, red border; grid, HUD and pin as the output
// view draws them), "PROJ ACTIVE" while the program output is on, and a footer with
// the cue on air ("Black Output" without one) and the program timecode.
// Main thread only.

#include <QColor>
#include <QWidget>

#include <array>

class QLabel;

namespace tv::ui {

class GlowingRedDot;
class MonitorPictureSurface;
class MonitorsViewModel;
class ProjectOutputView;

class ProjectOutputVideoView final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "LIVE PROGRAM MONITOR";
    static constexpr const char* kBlackOutput = "Black Output";
    static constexpr const char* kProjectorActive = "PROJ ACTIVE";

    // `viewModel` must outlive the view.
    explicit ProjectOutputVideoView(MonitorsViewModel& viewModel, QWidget* parent = nullptr);

    [[nodiscard]] MonitorPictureSurface* picture() const;
    [[nodiscard]] ProjectOutputView* output() const { return output_; }
    [[nodiscard]] GlowingRedDot* onAirDot() const { return dot_; }
    [[nodiscard]] QString footerText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Frame;
    class Overlay;

    void refresh();
    void refreshTime();

    MonitorsViewModel& viewModel_;
    GlowingRedDot* dot_ = nullptr;
    QLabel* caption_ = nullptr;
    QLabel* resolution_ = nullptr;
    Frame* frame_ = nullptr;
    ProjectOutputView* output_ = nullptr;
    Overlay* overlay_ = nullptr;
    QLabel* cueName_ = nullptr;
    QLabel* timecode_ = nullptr;
    std::array<QColor, 2> paintedColours_;  // the card's surface and border as last asked to paint
};

}  // namespace tv::ui
