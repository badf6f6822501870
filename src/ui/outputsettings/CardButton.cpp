/*
 * Paints a rounded fill with an optional outline and an optional symbol before or above the
 * caption. The stacked, padding, font-size and caption setters call updateGeometry so layouts ask
 * for sizeHint again, while the look and symbol setters only repaint. sizeHint always measures the
 * caption in bold, so the hint stays the same when the look toggles bold. paintEvent fits the
 * caption into the width left: it first shrinks the font, then elides.
 */
#include "ui/outputsettings/CardButton.h"

#include "ui/patchbay/PatchBayLook.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tv::ui {

namespace {

// The symbol side for stacked tiles; inline symbols use the font's pixel size plus one.
constexpr int kButtonSymbolPixels = 14;
constexpr int kButtonSymbolGap = 6;

}  // namespace

CardButton::CardButton(const QString& caption, std::optional<Symbol> symbol, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol)
{
    setText(caption);
    setAccessibleName(caption);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void CardButton::setStacked(bool stacked)
{
    stacked_ = stacked;
    updateGeometry();
}

void CardButton::setPadding(int horizontal, int vertical)
{
    horizontalPadding_ = horizontal;
    verticalPadding_ = vertical;
    updateGeometry();
}

void CardButton::setFontPixels(int pixels)
{
    fontPixels_ = pixels;
    updateGeometry();
}

void CardButton::setLook(const Look& look)
{
    if (look == look_)
        return;
    look_ = look;
    update();
}

void CardButton::setCaption(const QString& caption)
{
    if (caption == text())
        return;
    setText(caption);
    setAccessibleName(caption);
    updateGeometry();
    update();
}

void CardButton::setSymbol(std::optional<Symbol> symbol)
{
    if (symbol == symbol_)
        return;
    symbol_ = symbol;
    update();
}

QFont CardButton::captionFont() const
{
    return patchBayFont(fontPixels_, look_.bold ? QFont::Bold : QFont::Medium);
}

QSize CardButton::sizeHint() const
{
    const QFont font = patchBayFont(fontPixels_, QFont::Bold);
    const QFontMetrics metrics(font);
    // Rounded up: the whole-pixel advance may fall short of the laid-out
    // text by a fraction, and a caption given only that was cut.
    const int textWidth = static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text())));
    // With the default 11-px font an inline symbol is 12 px; a stacked one is always 14 px.
    const int symbolSide = symbol_ ? (stacked_ ? kButtonSymbolPixels : fontPixels_ + 1) : 0;
    // Stacked: width of the wider of caption and symbol; height is symbol, a 4-px gap and one text
    // line.
    if (stacked_)
        return {std::max(textWidth, symbolSide) + 2 * horizontalPadding_,
                symbolSide + 4 + metrics.height() + 2 * verticalPadding_};
    // The gap is only added when there is both a symbol and a caption.
    const int gap = symbol_ && !text().isEmpty() ? kButtonSymbolGap : 0;
    return {symbolSide + gap + textWidth + 2 * horizontalPadding_,
            std::max(symbolSide, metrics.height()) + 2 * verticalPadding_};
}

QSize CardButton::minimumSizeHint() const
{
    // Chips and tiles share a row equally; their captions shrink, then cut.
    const QSize hint = sizeHint();
    // A hint 90 px wide gives a 40-px minimum, while a 30-px hint stays 30.
    return {std::min(hint.width(), 40), hint.height()};
}

void CardButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A half-pixel inset puts the 1-px outline on pixel centres inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    painter.fillPath(shape, look_.fill);
    if (look_.outline.isValid() && look_.outline.alpha() > 0) {
        painter.setPen(QPen(look_.outline, 1));
        painter.drawPath(shape);
    }
    const QColor symbolColor = look_.symbolColor.isValid() ? look_.symbolColor : look_.text;
    QFont font = captionFont();
    const QRect inner = rect().adjusted(horizontalPadding_, verticalPadding_, -horizontalPadding_, -verticalPadding_);
    // One line, shrunk to as little as 80 % before it is cut.
    const int fullWidth = QFontMetrics(font).horizontalAdvance(text());
    const int symbolSide = symbol_ ? (stacked_ ? kButtonSymbolPixels : fontPixels_ + 1) : 0;
    const int available = stacked_ ? inner.width() : inner.width() - symbolSide - (symbol_ ? kButtonSymbolGap : 0);
    if (fullWidth > available && fullWidth > 0) {
        // Example: an 11-px font, 60 px available and a 100-px caption give 6.6 → 6
        // proportionally, but the 80 % floor is 8, so 8 px is used and eliding trims what still
        // overflows.
        const int shrunk = std::max(int(fontPixels_ * 0.8), int(fontPixels_ * double(available) / fullWidth));
        font.setPixelSize(std::max(1, shrunk));
    }
    const QFontMetrics metrics(font);
    // available goes negative when padding and symbol exceed the width; it is clamped to zero for
    // eliding.
    const QString caption = metrics.elidedText(text(), Qt::ElideRight, std::max(0, available));
    painter.setFont(font);
    painter.setPen(look_.text);
    if (stacked_) {
        const int total = symbolSide + 4 + metrics.height();
        const int top = inner.top() + (inner.height() - total) / 2;
        if (symbol_)
            painter.drawPixmap(QPoint(inner.center().x() - symbolSide / 2 + 1, top),
                               SymbolIcon(*symbol_).pixmap(symbolColor, symbolSide, devicePixelRatioF()));
        painter.drawText(QRect(inner.left(), top + symbolSide + 4, inner.width(), metrics.height()),
                         Qt::AlignCenter, caption);
        return;
    }
    const int captionWidth = metrics.horizontalAdvance(caption);
    const int total = symbolSide + (symbol_ ? kButtonSymbolGap : 0) + captionWidth;
    // The symbol, gap and caption are centred as one group within the padded area.
    int x = inner.left() + (inner.width() - total) / 2;
    if (symbol_) {
        painter.drawPixmap(QPoint(x, inner.center().y() - symbolSide / 2 + 1),
                           SymbolIcon(*symbol_).pixmap(symbolColor, symbolSide, devicePixelRatioF()));
        x += symbolSide + kButtonSymbolGap;
    }
    painter.drawText(QRect(x, inner.top(), captionWidth + 1, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     caption);
}

}  // namespace tv::ui
