/*
 * Draws a red indicator dot that pulses while active. Both setActive and showEvent go through
 * follow(), which stops the animation and then either snaps phase_ to 0 (animations off or widget
 * hidden) or animates phase_ from its current value towards 1 when active or 0 when inactive.
 * While active, the finished handler keeps reversing the sweep, so phase_ swings between 0 and 1.
 * paintEvent reads phase_ to set the glow's alpha and the dot's opacity.
 */
#include "ui/monitors/GlowingRedDot.h"

#include "ui/common/ThemeColors.h"
#include "ui/monitors/MonitorStyle.h"

#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

namespace tv::ui {

namespace {

constexpr int kDotBreathMs = 1200;  // each way
// Duration of the sweep back to phase 0 when the dot turns inactive.
constexpr int kDotSettleMs = 400;

}  // namespace

GlowingRedDot::GlowingRedDot(QWidget* parent) : QWidget(parent)
{
    // 8 + 2 × 4 = 16 px square, which leaves room for the glow ring around the dot.
    const int side = kDiameter + 2 * kGlowRadius;
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    animation_ = new QVariantAnimation(this);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        phase_ = value.toDouble();
        update();
    });
    // Ping-pong: each finished sweep starts the way back while active.
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        if (!isActive_)
            return;
        animation_->setStartValue(phase_);
        // Reverses direction: a sweep that ended at 1 goes back to 0, and one that ended at 0 goes
        // to 1. The duration set in follow() is kept.
        animation_->setEndValue(phase_ > 0.5 ? 0.0 : 1.0);
        animation_->start();
    });
}

void GlowingRedDot::setActive(bool active)
{
    // A repeated value does nothing, so an ongoing breath is not restarted.
    if (active == isActive_)
        return;
    isActive_ = active;
    follow();
}

void GlowingRedDot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    follow();
}

void GlowingRedDot::follow()
{
    animation_->stop();
    const double target = isActive_ ? 1.0 : 0.0;
    // A hidden widget gets no animation; showEvent calls follow() again once it is visible.
    if (!monitor_style::animationsEnabled() || !isVisible()) {
        phase_ = 0;  // at rest: the full dot; breathing needs the animation
        update();
        return;
    }
    animation_->setDuration(isActive_ ? kDotBreathMs : kDotSettleMs);
    animation_->setStartValue(phase_);
    animation_->setEndValue(target);
    animation_->start();
}

void GlowingRedDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red = system_color::red();
    const QPointF centre(width() / 2.0, height() / 2.0);
    if (isActive_) {
        // Phase 0 gives glow alpha 0.3 and phase 1 gives 0.95.
        const double glowAlpha = 0.3 + (0.95 - 0.3) * phase_;
        // The radius 4 + 4 = 8 is half the widget's side, so the glow fills the widget. It is
        // solid up to 40% of that radius (3.2 px, under the dot) and fades to transparent at the
        // edge.
        QRadialGradient glow(centre, kDiameter / 2.0 + kGlowRadius);
        glow.setColorAt(0.4, withAlpha(red, glowAlpha));
        glow.setColorAt(1.0, withAlpha(red, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, kDiameter / 2.0 + kGlowRadius, kDiameter / 2.0 + kGlowRadius);
    }
    // Phase 1 gives 1 − 0.75 = 0.25 opacity. While inactive, phase is ignored and the dot is drawn
    // full with no glow.
    const double dotOpacity = isActive_ ? 1.0 - 0.75 * phase_ : 1.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(red, dotOpacity));
    painter.drawEllipse(centre, kDiameter / 2.0, kDiameter / 2.0);
}

}  // namespace tv::ui
