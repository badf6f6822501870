/*
 * Paints a checkable QAbstractButton as a rounded track, a knob and an optional label. trackRect
 * gives the geometry that paintEvent and outside probes share. sizeHint sizes the widget to hold
 * the track plus the text. The colour setters repaint only on a change, while setSmall always
 * redoes geometry and paint.
 */
#include "ui/common/SwitchButton.h"

#include "ui/common/ThemeColors.h"

#include <QPainter>
#include <QPainterPath>

namespace tv::ui {

namespace {

constexpr QSizeF kRegularTrack{34, 20};
constexpr QSizeF kSmallTrack{26, 15};
constexpr int kLabelGap = 6;
constexpr double kKnobInset = 2;

}  // namespace

SwitchButton::SwitchButton(const QString& label, QWidget* parent)
    : QAbstractButton(parent), tint_(system_color::cyan()), labelColor_(Qt::white)
{
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    // Focus comes by Tab only, so clicking does not take focus.
    setFocusPolicy(Qt::TabFocus);
}

// A card sets its colours again on every refresh: only a change repaints.
void SwitchButton::setTint(const QColor& tint)
{
    if (tint == tint_)
        return;
    tint_ = tint;
    update();
}

void SwitchButton::setLabelColor(const QColor& color)
{
    if (color == labelColor_)
        return;
    labelColor_ = color;
    update();
}

void SwitchButton::setSmall(bool small)
{
    // Unlike the colour setters there is no equality check: it always asks the layout again and
    // repaints.
    small_ = small;
    updateGeometry();
    update();
}

QSize SwitchButton::sizeHint() const
{
    const QSizeF track = small_ ? kSmallTrack : kRegularTrack;
    // The label's width includes the gap, and an empty label adds nothing. With the regular track
    // and 40 px of text the width is 34 + 46 + 2 = 82.
    const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + kLabelGap;
    // The height is the larger of the track height plus 2 and the font's line height.
    return {static_cast<int>(track.width()) + textWidth + 2,
            std::max(static_cast<int>(track.height()) + 2, fontMetrics().height())};
}

QRectF SwitchButton::trackRect() const
{
    const QSizeF track = small_ ? kSmallTrack : kRegularTrack;
    // The track's left edge is at x=1 and it is centred vertically. A 24 px tall widget with the
    // regular track puts the top at 2.
    return {1, (height() - track.height()) / 2, track.width(), track.height()};
}

void SwitchButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    const double radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? tint_ : QColor(120, 120, 128, 90));
    painter.drawRoundedRect(track, radius, radius);
    // The knob's diameter is the track height minus both insets: 16 px regular and 11 px small.
    // When checked, it ends kKnobInset from the right edge.
    const double knob = track.height() - 2 * kKnobInset;
    const double knobX = isChecked() ? track.right() - kKnobInset - knob : track.left() + kKnobInset;
    // Disabled shows a grey knob; the track's colour does not depend on the enabled state.
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(200, 200, 200));
    painter.drawEllipse(QRectF(knobX, track.top() + kKnobInset, knob, knob));
    if (!text().isEmpty()) {
        painter.setPen(labelColor_);
        // The label fills the width to the right of the track and gap at full height, left-aligned
        // and centred vertically.
        const QRectF label(track.right() + kLabelGap, 0, width() - track.right() - kLabelGap, height());
        painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

}  // namespace tv::ui
