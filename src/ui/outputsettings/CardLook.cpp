/*
 * Implements the shared card pieces. CardFrame paints a rounded fill and optional outline around
 * its vertical stack, and on show it tells its RefreshGate. CardHeader renders its symbol pixmap
 * and title colour only when the colour passed in differs from the last one. The colour setters
 * compare first, so repeated refreshes with unchanged colours cause no palette change or repaint.
 */
#include "ui/outputsettings/CardLook.h"

#include "ui/outputsettings/RefreshGate.h"
#include "ui/patchbay/PatchBayLook.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tv::ui {

namespace {

constexpr int kHeaderSymbolPixels = 14;

}  // namespace

QColor generatorCardFill() { return QColor::fromRgbF(0.11F, 0.11F, 0.13F); }
QColor generatorCardOutline() { return QColor::fromRgbF(1, 1, 1, 0.08F); }

// Leaves the palette alone when WindowText already has this colour.
void setBoxLabelColor(QWidget* box, const QColor& color)
{
    QPalette palette = box->palette();
    if (palette.color(QPalette::WindowText) == color)
        return;
    palette.setColor(QPalette::WindowText, color);
    box->setPalette(palette);
}

// ---- CardFrame ----

CardFrame::CardFrame(int padding, int spacing, double radius, QWidget* parent)
    : QWidget(parent), stack_(new QVBoxLayout(this)), radius_(radius)
{
    stack_->setContentsMargins(padding, padding, padding, padding);
    stack_->setSpacing(spacing);
    // Not opaque: the rounded corners leave the parent's background visible.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void CardFrame::setColors(const QColor& fill, const QColor& outline)
{
    if (fill == fill_ && outline == outline_)
        return;
    fill_ = fill;
    outline_ = outline;
    update();
}

void CardFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The gate is optional and is told only after the base show handling.
    if (gate_)
        gate_->shown();
}

void CardFrame::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    painter.fillPath(shape, fill_);
    if (outline_.isValid() && outline_.alpha() > 0) {
        painter.setPen(QPen(outline_, 1));
        painter.drawPath(shape);
    }
}

// ---- CardHeader ----

CardHeader::CardHeader(Symbol symbol, const QString& title, QWidget* parent)
    : QWidget(parent), symbol_(new QLabel(this)), title_(new QLabel(title, this)), symbolName_(symbol)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The label is 2 px larger than the 14-px pixmap drawn into it.
    symbol_->setFixedSize(kHeaderSymbolPixels + 2, kHeaderSymbolPixels + 2);
    title_->setFont(patchBayFont(12, QFont::Black, true));
    row->addWidget(symbol_);
    row->addWidget(title_);
    row->addStretch(1);
}

void CardHeader::setColors(const QColor& accent, const QColor& title)
{
    if (accent != accent_) {
        // accent_ starts invalid, so the first call always renders the pixmap at the current
        // device pixel ratio.
        accent_ = accent;
        symbol_->setPixmap(SymbolIcon(symbolName_).pixmap(accent, kHeaderSymbolPixels, devicePixelRatioF()));
    }
    if (title != titleColor_) {
        titleColor_ = title;
        setLabelColor(title_, title);
    }
}

QString CardHeader::title() const { return title_->text(); }

}  // namespace tv::ui
