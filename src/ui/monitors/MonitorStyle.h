#pragma once
// What the monitor strip's widgets draw with: fonts at pixel sizes, the
// shared SVG symbols (ui::SymbolIcon) drawn in a colour, the rounded panel
// shape and whether animations run. Main thread.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPainter;
class QRectF;
class QWidget;

namespace tv::ui {
enum class Symbol;
}

namespace tv::ui::monitor_style {

[[nodiscard]] QFont font(double pixelSize, QFont::Weight weight = QFont::Normal, bool monospaced = false);
// `symbol` centred in `box`, as large as the box's smaller side, in `colour`.
void drawSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& colour);
// The label shows `symbol` at `size` device-independent pixels in `colour`.
void setSymbol(QLabel* label, Symbol symbol, int size, const QColor& colour);
// A rounded rectangle filled with `fill` and stroked 1 px in `border` (an
// invalid colour draws no fill or no border).
void roundedPanel(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border,
                  double borderWidth = 1);
// The text colour of a label or button.
void setTextColor(QWidget* widget, const QColor& colour);
// Under the test harness nothing animates.
[[nodiscard]] bool animationsEnabled();

}  // namespace tv::ui::monitor_style
