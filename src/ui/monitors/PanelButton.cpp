/*
 * A QAbstractButton painted by hand from a Look, an optional symbol and a selected flag. Each
 * setter repaints only when its value changes. sizeHint and paintEvent share symbolSize and
 * kSymbolGap, so the measured width fits the symbol-and-text group that is drawn centred.
 */
#include "ui/monitors/PanelButton.h"

#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/monitors/MonitorStyle.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tv::ui {

PanelButton::PanelButton(const QString& text, const QString& tooltip, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setToolTip(tooltip);
    setAccessibleName(text);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setCursor(Qt::PointingHandCursor);
}

void PanelButton::setLook(const Look& look)
{
    if (look == look_)
        return;
    look_ = look;
    update();
}

namespace {

constexpr int kSymbolGap = 4;

// The symbol's side is the font size rounded, plus 2: 11 px for the default 9.
int symbolSize(double fontSize) { return static_cast<int>(std::lround(fontSize)) + 2; }

}  // namespace

void PanelButton::setSymbol(std::optional<Symbol> symbol)
{
    if (symbol == symbol_)
        return;
    symbol_ = symbol;
    // A symbol changes the width sizeHint reports, so the layout is told as well as the button
    // repainted.
    updateGeometry();
    update();
}

void PanelButton::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    update();
}

QSize PanelButton::sizeHint() const
{
    const QFontMetrics metrics(monitor_style::font(look_.fontSize, look_.bold ? QFont::Bold : QFont::Normal));
    // The gap counts only when there is text. A symbol alone at font 9 gives a width of 11 + 12 =
    // 23.
    const int symbolWidth = symbol_ ? symbolSize(look_.fontSize) + (text().isEmpty() ? 0 : kSymbolGap) : 0;
    // 12 px of horizontal and 8 px of vertical room around the content.
    return {metrics.horizontalAdvance(text()) + symbolWidth + 12, std::max(metrics.height(), symbolWidth) + 8};
}

void PanelButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Selected buttons use selectedFill, or blue when it is invalid, with white text.
    const QColor fill = selected_ ? (look_.selectedFill.isValid() ? look_.selectedFill : system_color::blue()) : look_.fill;
    QColor border = look_.border;
    // A disabled button halves the alpha of its border and text. An invalid border is left as it
    // is.
    if (!isEnabled() && border.isValid())
        border.setAlphaF(border.alphaF() * 0.5F);
    monitor_style::roundedPanel(painter, rect(), look_.radius, fill, border);
    painter.setFont(monitor_style::font(look_.fontSize, look_.bold ? QFont::Bold : QFont::Normal));
    QColor text = selected_ ? QColor(Qt::white) : look_.text;
    if (!isEnabled())
        text.setAlphaF(text.alphaF() * 0.5F);
    painter.setPen(text);
    if (!symbol_) {
        painter.drawText(rect(), Qt::AlignCenter, this->text());
        return;
    }
    // Symbol and text centred together.
    const int side = symbolSize(look_.fontSize);
    const int textWidth = painter.fontMetrics().horizontalAdvance(this->text());
    const int gap = this->text().isEmpty() ? 0 : kSymbolGap;
    // Centres the symbol, gap and text as one group. The symbol takes the text's colour, including
    // the dimmed alpha.
    const double left = (width() - (side + gap + textWidth)) / 2.0;
    monitor_style::drawSymbol(painter, *symbol_, QRectF(left, (height() - side) / 2.0, side, side), text);
    painter.drawText(QRectF(left + side + gap, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     this->text());
}

}  // namespace tv::ui
