/*
 * Maps a range of doubles onto QSlider's integer steps 0 to N: configureSteps picks N,
 * valueForStep and stepForValue convert both ways, and operator actions come out as doubles
 * through actionTriggered and the press and release signals.
 */
#include "ui/common/DoubleSlider.h"

#include <QEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace tv::ui {

DoubleSlider::DoubleSlider(double minimum, double maximum, double step, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), minimum_(minimum), maximum_(std::max(maximum, minimum)), step_(step)
{
    configureSteps();
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action == SliderNoAction)
            return;
        // sliderPosition already holds the step this action leads to.
        Q_EMIT valueEdited(valueForStep(sliderPosition()));
    });
    connect(this, &QAbstractSlider::sliderPressed, this, [this] {
        dragging_ = true;
        Q_EMIT dragStarted();
    });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        dragging_ = false;
        Q_EMIT dragEnded(valueForStep(sliderPosition()));
    });
    installEventFilter(this);
}

void DoubleSlider::configureSteps()
{
    int steps = kContinuousSteps;
    if (step_ > 0.0) {
        // With 0 to 1 and a step of 0.1 this gives 10 steps and a page step of 1; counts above a
        // million are capped, and a non-finite count falls back to the continuous grid.
        const double count = std::round((maximum_ - minimum_) / step_);
        steps = std::isfinite(count) ? static_cast<int>(std::clamp(count, 1.0, 1.0e6)) : kContinuousSteps;
    }
    // The blocker stops the range change from emitting value signals.
    const QSignalBlocker blocker(this);
    QSlider::setRange(0, steps);
    setSingleStep(1);
    setPageStep(std::max(1, steps / 10));
}

void DoubleSlider::setRange(double minimum, double maximum)
{
    if (minimum == minimum_ && maximum == maximum_)
        return;
    // The shown value is read in the old range and placed again in the new one.
    const double shown = doubleValue();
    minimum_ = minimum;
    maximum_ = std::max(maximum, minimum);
    configureSteps();
    setDoubleValue(shown);
}

double DoubleSlider::valueForStep(int step) const
{
    // The top step always yields the exact maximum: with 0 to 1 and a step of 0.3, round(3.33)
    // gives 3 steps, and step 3 returns 1.0, not 0.9.
    if (step >= maximum())
        return maximum_;
    if (step_ > 0.0)
        return minimum_ + step * step_;
    return minimum_ + (maximum_ - minimum_) * step / maximum();
}

int DoubleSlider::stepForValue(double value) const
{
    if (!std::isfinite(value) || maximum_ <= minimum_)
        return value > minimum_ ? maximum() : 0;
    // For 0.5 on that 3-step slider: fraction 0.5, lround(1.5) gives step 2, which reads back as
    // 0.6.
    const double fraction = std::clamp((value - minimum_) / (maximum_ - minimum_), 0.0, 1.0);
    return static_cast<int>(std::lround(fraction * maximum()));
}

void DoubleSlider::setDoubleValue(double value)
{
    const QSignalBlocker blocker(this);
    // Not while the operator holds the knob: the model echoes each step late.
    if (!isSliderDown())
        setValue(stepForValue(value));
}

double DoubleSlider::doubleValue() const { return valueForStep(sliderPosition()); }

double DoubleSlider::valueAtPosition(int x) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Half the handle's width is taken off x and the span leaves out the handle, so the knob's
    // centre lands under the pointer.
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int span = width() - handle.width();
    const int step = QStyle::sliderValueFromPosition(0, maximum(), x - handle.width() / 2, span);
    return valueForStep(step);
}

bool DoubleSlider::eventFilter(QObject* watched, QEvent* event)
{
    // The slider filters its own events, and a double-click is consumed here, so QSlider never
    // sees it.
    if (watched == this && event->type() == QEvent::MouseButtonDblClick) {
        Q_EMIT doubleClicked();
        return true;
    }
    return QSlider::eventFilter(watched, event);
}

}  // namespace tv::ui
