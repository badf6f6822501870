#pragma once
// DoubleSlider: a horizontal slider over a closed range of doubles, on a
// QSlider of integer steps (the given step, or a fine grid when the range
// is continuous). It reports the operator's own moves only: setValue from
// the model is silent and never clamps, so a stored value outside the range
// stays stored until the operator moves the knob. Main thread only.

#include <QSlider>

namespace tv::ui {

class DoubleSlider final : public QSlider {
    Q_OBJECT

public:
    // Steps of a continuous slider: fine enough that a pixel never skips one.
    static constexpr int kContinuousSteps = 4000;

    // `step` 0: continuous.
    DoubleSlider(double minimum, double maximum, double step, QWidget* parent = nullptr);

    // Shows `value` (placed at the nearest end when outside the range)
    // without reporting anything.
    void setDoubleValue(double value);
    [[nodiscard]] double doubleValue() const;
    void setRange(double minimum, double maximum);
    [[nodiscard]] double minimumValue() const { return minimum_; }
    [[nodiscard]] double maximumValue() const { return maximum_; }
    [[nodiscard]] bool isDragging() const { return dragging_; }
    // The value a pixel position along the groove stands for.
    [[nodiscard]] double valueAtPosition(int x) const;

Q_SIGNALS:
    // A move by the operator: a drag step, a click on the groove, a key.
    void valueEdited(double value);
    void dragStarted();
    // After the last valueEdited of the drag.
    void dragEnded(double value);
    void doubleClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] double valueForStep(int step) const;
    [[nodiscard]] int stepForValue(double value) const;
    void configureSteps();

    double minimum_;
    double maximum_;
    double step_;
    bool dragging_ = false;
};

}  // namespace tv::ui
