#pragma once
// AudioMeterBarView: the program's master level meter: two columns of 24
// segments with a dB scale between them, a held peak per channel and the
// "LIM" badge while the master limiter reduces gain. It polls the view
// model's program levels and the limiter on a precise 40 ms timer that
// runs only while the meter is visible, smooths the levels itself and
// draws without animation, again when the theme changes. Main thread only.

#include "ui/monitors/MonitorRules.h"

#include <QWidget>

class QTimer;

namespace tv::ui {

class MonitorsViewModel;

class AudioMeterBarView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 46;
    static constexpr int kTickMs = 40;

    // `viewModel` must outlive the meter.
    AudioMeterBarView(MonitorsViewModel& viewModel, double samplesPerSecond, QWidget* parent = nullptr);

    // One tick: reads the levels and moves both channels (ignored while the
    // meter is not on screen).
    void updateMeters();
    [[nodiscard]] const monitor_rules::MeterChannel& leftChannel() const { return left_; }
    [[nodiscard]] const monitor_rules::MeterChannel& rightChannel() const { return right_; }
    // The segment grid's rectangle and one row's rectangle in it (row 0 at the bottom).
    [[nodiscard]] QRectF gridRect() const;
    [[nodiscard]] QRectF segmentRect(int row, bool rightPair) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    MonitorsViewModel& viewModel_;
    double samplesPerSecond_;
    QTimer* timer_ = nullptr;
    bool isMonitoring_ = false;
    monitor_rules::MeterChannel left_;
    monitor_rules::MeterChannel right_;
    monitor_rules::LimiterBadge paintedBadge_;  // as last drawn
    double stableGridHeight_ = 0;
};

}  // namespace tv::ui
