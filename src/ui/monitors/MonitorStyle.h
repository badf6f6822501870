#pragma once
// What the monitor strip's widgets draw with: fonts at pixel sizes, the
// symbols the panels name (text glyphs until the shared SVG symbols come;
// this is the one place that maps a symbol name to what is drawn), the
// rounded panel shape and whether animations run. Main thread.

#include <QColor>
#include <QFont>
#include <QString>

class QPainter;
class QRectF;
class QWidget;

namespace tv::ui::monitor_style {

[[nodiscard]] QFont font(double pixelSize, QFont::Weight weight = QFont::Normal, bool monospaced = false);
// The glyph that stands for a named symbol ("pin.fill", "xmark.circle.fill", ...).
[[nodiscard]] QString symbol(const char* name);
// A rounded rectangle filled with `fill` and stroked 1 px in `border` (an
// invalid colour draws no fill or no border).
void roundedPanel(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border,
                  double borderWidth = 1);
// The text colour of a label or button.
void setTextColor(QWidget* widget, const QColor& colour);
// Under the test harness nothing animates.
[[nodiscard]] bool animationsEnabled();

}  // namespace tv::ui::monitor_style
