#pragma once
// ActiveTransportView: the cue on air with its thumbnail, elapsed and
// remaining time and a seek slider, and STOP, which ends all program
// playback. Keeps no state: it redraws from the engine and the program
// time. Main thread only.

#include "ui/PanelServices.h"

#include <QColor>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QSlider;

namespace tv::ui {

class PanelButton;

class ActiveTransportView final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kNoActiveCue = "No Active Cue";
    static constexpr int kSliderUnitsPerSecond = 1000;

    explicit ActiveTransportView(const PanelServices& services, QWidget* parent = nullptr);

    [[nodiscard]] QSlider* slider() const { return slider_; }
    [[nodiscard]] QAbstractButton* stopButton() const;
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QString elapsedText() const;
    [[nodiscard]] QString remainingText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Thumbnail;
    class StopButton;

    void refresh();
    void refreshTime();

    PanelServices services_;
    Thumbnail* thumbnail_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* cueNumber_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QLabel* remaining_ = nullptr;
    QSlider* slider_ = nullptr;
    StopButton* stop_ = nullptr;
    bool settingSlider_ = false;  // the value moves with the playhead, not the operator
    QColor paintedPanel_;         // the plate's colours as last asked to paint
    QColor paintedBorder_;
};

}  // namespace tv::ui
