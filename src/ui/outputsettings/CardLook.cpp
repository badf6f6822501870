#include "ui/outputsettings/CardLook.h"

#include "ui/patchbay/PatchBayLook.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tv::ui {

namespace {

constexpr int kSymbolPixels = 14;
constexpr int kSymbolGap = 6;

}  // namespace

QColor generatorCardFill() { return QColor::fromRgbF(0.11F, 0.11F, 0.13F); }
QColor generatorCardOutline() { return QColor::fromRgbF(1, 1, 1, 0.08F); }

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
    symbol_->setFixedSize(kSymbolPixels + 2, kSymbolPixels + 2);
    title_->setFont(patchBayFont(12, QFont::Black, true));
    row->addWidget(symbol_);
    row->addWidget(title_);
    row->addStretch(1);
}

void CardHeader::setColors(const QColor& accent, const QColor& title)
{
    if (accent != accent_) {
        accent_ = accent;
        symbol_->setPixmap(SymbolIcon(symbolName_).pixmap(accent, kSymbolPixels, devicePixelRatioF()));
    }
    if (title != titleColor_) {
        titleColor_ = title;
        setLabelColor(title_, title);
    }
}

QString CardHeader::title() const { return title_->text(); }

// ---- CardButton ----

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
    const QFontMetrics metrics(patchBayFont(fontPixels_, QFont::Bold));
    const int textWidth = metrics.horizontalAdvance(text());
    const int symbolSide = symbol_ ? (stacked_ ? kSymbolPixels : fontPixels_ + 1) : 0;
    if (stacked_)
        return {std::max(textWidth, symbolSide) + 2 * horizontalPadding_,
                symbolSide + 4 + metrics.height() + 2 * verticalPadding_};
    const int gap = symbol_ && !text().isEmpty() ? kSymbolGap : 0;
    return {symbolSide + gap + textWidth + 2 * horizontalPadding_,
            std::max(symbolSide, metrics.height()) + 2 * verticalPadding_};
}

QSize CardButton::minimumSizeHint() const
{
    // Chips and tiles share a row equally; their captions shrink, then cut.
    const QSize hint = sizeHint();
    return {std::min(hint.width(), 40), hint.height()};
}

void CardButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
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
    const int symbolSide = symbol_ ? (stacked_ ? kSymbolPixels : fontPixels_ + 1) : 0;
    const int available = stacked_ ? inner.width() : inner.width() - symbolSide - (symbol_ ? kSymbolGap : 0);
    if (fullWidth > available && fullWidth > 0) {
        const int shrunk = std::max(int(fontPixels_ * 0.8), int(fontPixels_ * double(available) / fullWidth));
        font.setPixelSize(std::max(1, shrunk));
    }
    const QFontMetrics metrics(font);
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
    const int total = symbolSide + (symbol_ ? kSymbolGap : 0) + captionWidth;
    int x = inner.left() + (inner.width() - total) / 2;
    if (symbol_) {
        painter.drawPixmap(QPoint(x, inner.center().y() - symbolSide / 2 + 1),
                           SymbolIcon(*symbol_).pixmap(symbolColor, symbolSide, devicePixelRatioF()));
        x += symbolSide + kSymbolGap;
    }
    painter.drawText(QRect(x, inner.top(), captionWidth + 1, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     caption);
}

// ---- RefreshGate ----

RefreshGate::RefreshGate(QWidget* owner, std::function<void()> refresh) : owner_(owner), refresh_(std::move(refresh))
{
}

void RefreshGate::request()
{
    if (pending_)
        return;
    pending_ = true;
    QMetaObject::invokeMethod(
        owner_,
        [this] {
            pending_ = false;
            // A hidden card (no output selected, a closed group) draws
            // nothing: it catches up once when shown.
            if (!owner_->isVisible()) {
                stale_ = true;
                return;
            }
            run();
        },
        Qt::QueuedConnection);
}

void RefreshGate::shown()
{
    if (stale_)
        run();
}

void RefreshGate::run()
{
    stale_ = false;
    ++refreshes_;
    refresh_();
}

}  // namespace tv::ui
