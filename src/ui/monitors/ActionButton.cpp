/*
 * Implements the transport toggle declared in ActionButton.h. The constructor builds a looping
 * opacity animation but does not start it; only follow() starts or stops it. follow() decides from
 * four things: the pulsing flag fixed at construction, the active state, visibility and
 * monitor_style::animationsEnabled(). setActive and showEvent both go through follow(), and each
 * animation step stores its value in opacity_ and repaints. paintEvent draws the fill and caption
 * at that opacity, then the outline at full opacity.
 */
#include "ui/monitors/ActionButton.h"

#include "ui/monitors/ControlsRules.h"
#include "ui/monitors/MonitorStyle.h"

#include <QFontMetrics>
#include <QKeySequence>
#include <QPainter>
#include <QVariantAnimation>

namespace tv::ui {

namespace {

// Half of one breath. The animation's duration is twice this, so a full 1 -> 0.4 -> 1 cycle lasts
// 1600 ms.
constexpr int kToggleBreathMs = 800;  // each way
constexpr double kToggleBreathOpacity = 0.4;

}  // namespace

ActionButton::ActionButton(const QString& title, const QColor& color, bool isPulsing, QWidget* parent)
    : QAbstractButton(parent), color_(color), isPulsing_(isPulsing)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTitle(title);
    // One loop goes 1 -> 0.4 -> 1 (the auto-reverse), repeated forever.
    breathing_ = new QVariantAnimation(this);
    breathing_->setDuration(2 * kToggleBreathMs);
    breathing_->setStartValue(1.0);
    breathing_->setKeyValueAt(0.5, kToggleBreathOpacity);
    breathing_->setEndValue(1.0);
    breathing_->setEasingCurve(QEasingCurve::InOutQuad);
    breathing_->setLoopCount(-1);
    connect(breathing_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        update();
    });
}

void ActionButton::setTitle(const QString& title)
{
    // An unchanged title returns early, skipping the tooltip lookup, geometry update and repaint.
    if (title == text())
        return;
    // setText replaces the shortcut with the title's mnemonic (none here);
    // a key the button carries outlives a new title.
    const QKeySequence key = shortcut();
    setText(title);
    setShortcut(key);
    setToolTip(controls_rules::actionTooltip(title));
    setAccessibleName(title);
    // sizeHint is derived from the caption's width, so a new title has to tell the layout that
    // this fixed-size button may now be wider or narrower.
    updateGeometry();
    update();
}

void ActionButton::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

void ActionButton::setActive(bool active)
{
    if (active == isActive_)
        return;
    isActive_ = active;
    follow();
}

void ActionButton::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    follow();
}

void ActionButton::follow()
{
    // All four conditions must hold to breathe. If any one fails, the loop stops and opacity
    // returns to 1, so a button that should be static is never left dimmed partway through a
    // breath.
    const bool breathe = isPulsing_ && isActive_ && isVisible() && monitor_style::animationsEnabled();
    if (breathe && breathing_->state() != QAbstractAnimation::Running) {
        breathing_->start();
    } else if (!breathe) {
        breathing_->stop();
        opacity_ = 1;
    }
    update();
}

QSize ActionButton::sizeHint() const
{
    const QFontMetrics metrics(monitor_style::font(9, QFont::Bold));
    // The width is the caption's advance plus 10 px on each side, and the height is the font's
    // line height plus 6 px above and below. For example, a 40 px caption in a 13 px-high font
    // gives 60 x 25.
    return {metrics.horizontalAdvance(text()) + 20, metrics.height() + 12};
}

void ActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(opacity_);
    // The accent fill is passed only while active; when inactive an invalid colour is passed, so
    // the ground is left clear.
    monitor_style::roundedPanel(painter, rect(), 4, isActive_ ? color_ : QColor(), QColor());
    painter.setFont(monitor_style::font(9, QFont::Bold));
    painter.setPen(isActive_ ? QColor(Qt::white) : color_);
    painter.drawText(rect(), Qt::AlignCenter, text());
    // The outline keeps full opacity while the label breathes.
    painter.setOpacity(1);
    monitor_style::roundedPanel(painter, rect(), 4, QColor(), color_);
}

}  // namespace tv::ui
