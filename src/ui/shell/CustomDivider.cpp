/*
 * Paints the divider's centred line and turns a left-button drag into heightDragged signals: a
 * press keeps currentHeight and the pointer's global y, each move emits the shell rule's height
 * for that start, the travel since and workAreaHeight, and a release ends the drag.
 */
#include "ui/shell/CustomDivider.h"

#include "ui/shell/ShellRules.h"

#include <QMouseEvent>
#include <QPainter>

namespace tv::ui {

CustomDivider::CustomDivider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(static_cast<int>(shell_rules::kDividerThickness));
    setCursor(Qt::SizeVerCursor);
    setAccessibleName(QStringLiteral("Section divider"));
}

void CustomDivider::setLineColor(const QColor& color)
{
    lineColor_ = color;
    update();
}

void CustomDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, (height() - 1) / 2, width(), 1), lineColor_);
}

void CustomDivider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !currentHeight)
        return;
    startHeight_ = currentHeight();
    startY_ = event->globalPosition().y();
}

void CustomDivider::mouseMoveEvent(QMouseEvent* event)
{
    // With no press recorded, or no work-area callback, a move emits nothing.
    if (!startHeight_ || !workAreaHeight)
        return;
    const double translation = event->globalPosition().y() - startY_;
    Q_EMIT heightDragged(shell_rules::draggedTopSectionHeight(*startHeight_, translation, workAreaHeight()));
}

void CustomDivider::mouseReleaseEvent(QMouseEvent*) { startHeight_.reset(); }

}  // namespace tv::ui
