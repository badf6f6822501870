#include "ui/monitors/MonitorStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cstring>

namespace tv::ui::monitor_style {

QFont font(double pixelSize, QFont::Weight weight, bool monospaced)
{
    QFont f(monospaced ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    f.setWeight(weight);
    return f;
}

QString symbol(const char* name)
{
    struct Glyph {
        const char* name;
        const char16_t* text;
    };
    static constexpr Glyph kGlyphs[] = {
        {"pin.fill", u"\U0001F4CC"},
        {"pin", u"\u2316"},
        {"xmark.circle.fill", u"\u2716"},
        {"display.2", u"\u25A3"},
        {"square.stack.3d.up.fill", u"\u25A4"},
        {"macwindow.on.rectangle", u"\u29C9"},
        {"arrow.up.right.and.arrow.down.left.rectangle", u"\u2197"},
        {"arrow.down.right.and.arrow.up.left", u"\u2198"},
        {"video.fill", u"\u25B7"},
        {"arrow.up.left.and.arrow.down.right", u"\u2922"},
        {"stop.fill", u"\u25A0"},
        {"arrow.up.arrow.down", u"\u21C5"},
        {"number", u"#"},
        {"timer", u"\u23F1"},
        {"folder", u"\u25A1"},
        {"chevron.down", u"\u25BE"},
        {"plus", u"+"},
        {"folder.badge.gearshape", u"\u2699"},
        {"slash.circle", u"\u2298"},
        {"display", u"\u25AD"},
        {"slider.horizontal.3", u"\u2261"},
    };
    for (const Glyph& glyph : kGlyphs) {
        if (std::strcmp(glyph.name, name) == 0)
            return QString::fromUtf16(glyph.text);
    }
    return QStringLiteral("\u25CF");
}

void roundedPanel(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border,
                  double borderWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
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

bool animationsEnabled() { return qEnvironmentVariable("TV_TEST_HARNESS") != QLatin1String("1"); }

}  // namespace tv::ui::monitor_style
