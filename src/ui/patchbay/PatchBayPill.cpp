/*
 * Implements the painted pill button. setLook and setPadding store what paintEvent draws and what
 * sizeHint measures, and ask for a new layout only when the width can change. Painting fills a
 * rounded path, strokes it when an outline is set, and draws a square or triangle glyph in the
 * caption's colour, then the left-aligned caption after it.
 */
#include "ui/patchbay/PatchBayPill.h"

#include <QPainter>
#include <QPainterPath>

namespace tv::ui {

namespace {

constexpr int kGlyphSide = 9;
constexpr int kGlyphGap = 6;

}  // namespace

PatchBayPill::PatchBayPill(const QString& caption, QWidget* parent) : QAbstractButton(parent)
{
    setText(caption);
    setAccessibleName(caption);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void PatchBayPill::setLook(const Look& look)
{
    // Every model change sets every pill's look again; most stay as they are.
    if (look == look_)
        return;
    // Only adding or removing a glyph changes the width sizeHint reports; a colour or radius
    // change only repaints. For example, going from none to play adds 9 + 6 = 15 px.
    const bool resized = (look.glyph == Glyph::none) != (look_.glyph == Glyph::none);
    look_ = look;
    if (resized)
        updateGeometry();
    update();
}

void PatchBayPill::setPadding(int horizontal, int vertical)
{
    horizontalPadding_ = horizontal;
    verticalPadding_ = vertical;
    updateGeometry();
}

QSize PatchBayPill::sizeHint() const
{
    const int glyph = look_.glyph == Glyph::none ? 0 : kGlyphSide + kGlyphGap;
    return {fontMetrics().horizontalAdvance(text()) + glyph + 2 * horizontalPadding_,
            fontMetrics().height() + 2 * verticalPadding_};
}

void PatchBayPill::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-px outline lands on whole pixels instead of being cut off by
    // the widget edge.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, look_.radius, look_.radius);
    painter.fillPath(path, look_.fill);
    if (look_.outline.isValid()) {
        painter.setPen(QPen(look_.outline, 1));
        painter.drawPath(path);
    }
    int x = horizontalPadding_;
    const double mid = height() / 2.0;
    if (look_.glyph != Glyph::none) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(look_.text);
        // A 9-px box starting at the left padding, vertically centred on the widget.
        const QRectF box(x, mid - kGlyphSide / 2.0, kGlyphSide, kGlyphSide);
        if (look_.glyph == Glyph::stop) {
            painter.drawRect(box.adjusted(1, 1, -1, -1));
        } else {
            // Play is a triangle from the box's two left corners to the middle of its right edge.
            QPainterPath triangle;
            triangle.moveTo(box.topLeft());
            triangle.lineTo(box.right(), mid);
            triangle.lineTo(box.bottomLeft());
            triangle.closeSubpath();
            painter.drawPath(triangle);
        }
        x += kGlyphSide + kGlyphGap;
    }
    painter.setPen(look_.text);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace tv::ui
