/*
 * Implements the strip's drawing helpers over QPainter and SymbolIcon. Fonts are built at a
 * rounded pixel size, and symbols are rendered to a pixmap at the device's pixel ratio and then
 * centred. A panel is one rounded path that is filled, then stroked, between save and restore, so
 * the caller's pen, brush and hints come back unchanged.
 */
#include "ui/monitors/MonitorStyle.h"

#include "ui/common/SymbolIcon.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tv::ui::monitor_style {

QFont font(double pixelSize, QFont::Weight weight, bool monospaced)
{
    QFont f(monospaced ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    // Rounds to the nearest pixel and never goes below 1, so a size of 0.4 or a negative size
    // still gives a 1 px font.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    f.setWeight(weight);
    return f;
}

void drawSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& colour)
{
    // The square's side is the box's smaller side, rounded and at least 1; a 30×20 box gives a 20
    // px symbol drawn from 10 px left of and above the centre.
    const int size = std::max(1, static_cast<int>(std::lround(std::min(box.width(), box.height()))));
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = SymbolIcon(symbol).pixmap(colour, size, ratio);
    painter.drawPixmap(QPointF(box.center().x() - size / 2.0, box.center().y() - size / 2.0), pixmap);
}

void setSymbol(QLabel* label, Symbol symbol, int size, const QColor& colour)
{
    label->setPixmap(SymbolIcon(symbol).pixmap(colour, size, label->devicePixelRatioF()));
}

void roundedPanel(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border,
                  double borderWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the stroke is inset whenever the border colour is valid, so a 2 px border moves the
    // path 1 px inward on each side and stays inside rect.
    const double inset = border.isValid() ? borderWidth / 2 : 0;
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    if (fill.isValid())
        painter.fillPath(path, fill);
    if (border.isValid() && border.alpha() > 0) {
        // The border only: a caller's brush would fill the whole panel.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(border, borderWidth));
        painter.drawPath(path);
    }
    painter.restore();
}

void setTextColor(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

// Animations are off only when TV_TEST_HARNESS is exactly "1"; unset or any other value leaves
// them on.
bool animationsEnabled() { return qEnvironmentVariable("TV_TEST_HARNESS") != QLatin1String("1"); }

}  // namespace tv::ui::monitor_style
