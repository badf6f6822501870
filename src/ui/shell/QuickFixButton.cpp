/*
 * A self-painted button: the bold caption at the look's label size, a fixed gap, then a square
 * arrow of that same size, all inside the paddings on a rounded, outlined fill. setLook and
 * setCaption store the new state and ask the layout to resize only when the size can change.
 * sizeHint and paintEvent share captionFont and the arrow gap, so the measured width matches what
 * is drawn.
 */
#include "ui/shell/QuickFixButton.h"

#include "ui/common/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tv::ui {

namespace {

constexpr int kQuickFixArrowGap = 4;  // pixels between the title and the arrow

}  // namespace

QuickFixButton::QuickFixButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QuickFixButton::setLook(const Look& look)
{
    if (look == look_)
        return;
    // Only the label size and the paddings enter sizeHint, so a change of colour or radius just
    // repaints without asking the layout for new geometry.
    const bool resized = look.labelSize != look_.labelSize || look.horizontalPadding != look_.horizontalPadding
                         || look.verticalPadding != look_.verticalPadding;
    look_ = look;
    if (resized)
        updateGeometry();
    update();
}

void QuickFixButton::setCaption(const QString& caption)
{
    if (caption == text())
        return;
    setText(caption);
    setAccessibleName(caption);
    // A new caption changes the width the hint reports, so the layout must be told before the
    // repaint.
    updateGeometry();
    update();
}

QFont QuickFixButton::captionFont() const
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(look_.labelSize);
    font.setBold(true);
    return font;
}

QSize QuickFixButton::sizeHint() const
{
    const QFontMetrics metrics(captionFont());
    // Rounded up: the whole-pixel advance may fall short of the laid-out
    // title by a fraction, which then would be cut.
    const int titleWidth = static_cast<int>(std::ceil(QFontMetricsF(captionFont()).horizontalAdvance(text())));
    // Example with the default look: a 50.2-pixel title rounds up to 51, giving 51 + 4 + 10 + 2 ×
    // 8 = 81 pixels wide.
    const int width = titleWidth + kQuickFixArrowGap + look_.labelSize + 2 * look_.horizontalPadding;
    // The arrow is labelSize tall, so the height covers whichever is taller, the font's line or
    // the arrow, plus both vertical paddings.
    const int height = std::max(metrics.height(), look_.labelSize) + 2 * look_.verticalPadding;
    return {width, height};
}

void QuickFixButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset puts the 1-pixel outline on whole pixels, so it is not clipped at the
    // widget's edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), look_.radius, look_.radius);
    // Pressed, the tint deepens, as a plain button's label dims.
    QColor fill = look_.fill;
    if (isDown())
        fill.setAlphaF(std::min(1.0F, fill.alphaF() * 2.0F));
    painter.fillPath(shape, fill);
    painter.setPen(QPen(look_.outline, 1));
    painter.drawPath(shape);
    const QFont font = captionFont();
    const QFontMetrics metrics(font);
    const QRect inner = rect().adjusted(look_.horizontalPadding, look_.verticalPadding, -look_.horizontalPadding,
                                        -look_.verticalPadding);
    // When the widget is narrower than its hint, the title gets what is left after the gap and the
    // arrow, never below zero. It is then elided with an ellipsis, so the arrow keeps its place at
    // the right end.
    const int titleWidth = std::max(inner.width() - kQuickFixArrowGap - look_.labelSize, 0);
    painter.setFont(font);
    painter.setPen(look_.ink);
    painter.drawText(QRect(inner.left(), inner.top(), titleWidth, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(text(), Qt::ElideRight, titleWidth));
    // The arrow is centred vertically on the inner rectangle and starts one gap after the title's
    // box, not after the drawn text.
    const QRect arrow(inner.left() + titleWidth + kQuickFixArrowGap, inner.center().y() - look_.labelSize / 2,
                      look_.labelSize, look_.labelSize);
    painter.drawPixmap(arrow, SymbolIcon(Symbol::arrowRightCircleFill)
                                  .pixmap(look_.ink, look_.labelSize, devicePixelRatioF()));
}

}  // namespace tv::ui
