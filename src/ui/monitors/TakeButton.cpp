/*
 * A QVariantAnimation drives phase_ from 0 to 1 over a second and back again, reversing at each
 * finish while the button is enabled. follow restarts the animation from rest whenever the enabled
 * state or visibility changes. paintEvent snaps the phase to one of kGlowSteps+1 cached pixmaps,
 * or the single disabled pixmap, draws each one lazily with draw, and drops them all when the
 * device pixel ratio changes. A click fires the action only if both the press and the release land
 * on the circle while the button is enabled.
 */
#include "ui/monitors/TakeButton.h"

#include "model/RgbaColor.h"
#include "ui/common/ThemeColors.h"
#include "ui/monitors/MonitorRules.h"
#include "ui/monitors/MonitorStyle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tv::ui {

namespace {

constexpr int kGoPulseMs = 1000;  // each way
constexpr int kRestGlow = 8;

}  // namespace

TakeButton::TakeButton(std::function<void()> action, const QString& helpText, QWidget* parent)
    : QWidget(parent), action_(std::move(action))
{
    // 80 + 2 x 18 gives 116 px per side, enough for the circle plus the full glow on every side.
    const int side = kDiameter + 2 * kMaxGlow;
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(helpText);
    setAccessibleName(QStringLiteral("GO"));
    setAccessibleDescription(helpText);
    animation_ = new QVariantAnimation(this);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    animation_->setDuration(kGoPulseMs);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        phase_ = value.toDouble();
        update();
    });
    // At each finish the animation runs back the other way from where it stopped: after ending at
    // 1 it runs 1 to 0, then 0 to 1 again. Once the button is disabled the bouncing stops.
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        if (!isEnabled_)
            return;
        animation_->setStartValue(phase_);
        animation_->setEndValue(phase_ > 0.5 ? 0.0 : 1.0);
        animation_->start();
    });
}

QRectF TakeButton::circleRect() const
{
    return {(width() - kDiameter) / 2.0, (height() - kDiameter) / 2.0, kDiameter, kDiameter};
}

bool TakeButton::isOnCircle(const QPointF& point) const
{
    const QRectF circle = circleRect();
    // The point is made relative to the circle's top-left corner before the inside test.
    return monitor_rules::isInsideCircle(point - circle.topLeft(), circle.size());
}

void TakeButton::setTakeEnabled(bool enabled)
{
    // Repeated calls with the same value are ignored, so the pulse is not restarted.
    if (enabled == isEnabled_)
        return;
    isEnabled_ = enabled;
    follow();
}

void TakeButton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    follow();
}

void TakeButton::follow()
{
    animation_->stop();
    // The phase drops back to rest even when the animation does not restart, for example while
    // hidden or with animations turned off.
    phase_ = 0;
    if (isEnabled_ && isVisible() && monitor_style::animationsEnabled()) {
        animation_->setStartValue(0.0);
        animation_->setEndValue(1.0);
        animation_->start();
    }
    update();
}

void TakeButton::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton && isEnabled_ && isOnCircle(event->position());
    event->accept();
}

void TakeButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The release is checked against the circle again, so dragging off it before letting go
    // cancels the take.
    const bool fire = pressed_ && isEnabled_ && isOnCircle(event->position());
    pressed_ = false;
    event->accept();
    if (fire && action_)
        action_();
}

void TakeButton::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    // Cached pixmaps are only valid at the ratio they were drawn at, so a move to a screen with a
    // different ratio rebuilds them all.
    if (ratio != pictureRatio_) {
        glowPictures_ = {};
        disabledPicture_ = QPixmap();
        pictureRatio_ = ratio;
    }
    // Example: a phase of 0.37 times 32 is 11.84, which rounds to step 12, and that picture is
    // drawn at phase 12/32 = 0.375.
    const auto step = static_cast<size_t>(std::lround(std::clamp(phase_, 0.0, 1.0) * kGlowSteps));
    QPixmap& picture = isEnabled_ ? glowPictures_[step] : disabledPicture_;
    if (picture.isNull()) {
        picture = QPixmap(size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter offscreen(&picture);
        draw(offscreen, isEnabled_, static_cast<double>(step) / kGlowSteps);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture);
}

void TakeButton::draw(QPainter& painter, bool enabled, double phase) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = circleRect();
    const QColor green = system_color::green();
    if (enabled) {
        // The glow grows from 8 to 18 px and its alpha from 0.4 to 0.9; at phase 0.5 that gives 13
        // px and 0.65.
        const double radius = kRestGlow + (kMaxGlow - kRestGlow) * phase;
        const double alpha = 0.4 + (0.9 - 0.4) * phase;
        const double outer = kDiameter / 2.0 + radius;
        QRadialGradient glow(circle.center(), outer);
        // The gradient starts at the circle's edge, at 40/53, about 0.755, when the glow is 13 px;
        // the solid disc drawn next covers the inside.
        glow.setColorAt(kDiameter / 2.0 / outer, withAlpha(green, alpha));
        glow.setColorAt(1.0, withAlpha(green, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(circle.center(), outer, outer);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(enabled ? green : toQColor(model::RgbaColor::grey(0.08)));
    painter.drawEllipse(circle);
    painter.setFont(monitor_style::font(28, QFont::Black));
    painter.setPen(enabled ? QColor(Qt::white) : withAlpha(system_color::grey(), 0.5));
    painter.drawText(circle, Qt::AlignCenter, QStringLiteral("GO"));
}

}  // namespace tv::ui
