#include "ui/monitors/PanelButton.h"

#include "ui/common/ThemeColors.h"
#include "ui/monitors/MonitorStyle.h"

#include <QFontMetrics>
#include <QPainter>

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
    look_ = look;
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
    return {metrics.horizontalAdvance(text()) + 12, metrics.height() + 8};
}

void PanelButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor fill = selected_ ? (look_.selectedFill.isValid() ? look_.selectedFill : system_color::blue()) : look_.fill;
    QColor border = look_.border;
    if (!isEnabled() && border.isValid())
        border.setAlphaF(border.alphaF() * 0.5F);
    monitor_style::roundedPanel(painter, rect(), look_.radius, fill, border);
    painter.setFont(monitor_style::font(look_.fontSize, look_.bold ? QFont::Bold : QFont::Normal));
    QColor text = selected_ ? QColor(Qt::white) : look_.text;
    if (!isEnabled())
        text.setAlphaF(text.alphaF() * 0.5F);
    painter.setPen(text);
    painter.drawText(rect(), Qt::AlignCenter, this->text());
}

}  // namespace tv::ui
