/*
 * A borderless numeric line edit bound to a read and a write function: while unfocused it shows
 * the read value at fixed decimals. Typed text is committed on Return, Enter or focus loss; it is
 * parsed by parseInlineNumber, clamped to the range, and written on the next turn of the event
 * loop.
 */
#include "ui/common/InlineNumericField.h"

#include <QFocusEvent>
#include <QFont>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <charconv>
#include <cmath>
#include <string>

namespace tv::ui {

namespace {

constexpr double kFieldCornerRadius = 4;
constexpr int kFieldFontPixels = 11;

}  // namespace

std::optional<double> parseInlineNumber(QStringView text)
{
    // from_chars parses the UTF-8 bytes independently of locale; the sign and the 0x prefix are
    // handled here, before the call, because from_chars accepts neither a leading plus nor that
    // prefix.
    const std::string bytes = text.toString().toStdString();
    const char* first = bytes.data();
    const char* last = bytes.data() + bytes.size();
    if (first == last)
        return std::nullopt;
    bool negative = false;
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
    }
    // A doubled sign such as "--5" is refused, while "-5" passes.
    if (first == last || *first == '+' || *first == '-')
        return std::nullopt;
    std::chars_format format = std::chars_format::general;
    // "0x1A" parses as hex to 26; the length test leaves a bare "0x" to the general parse, which
    // stops after the 0 and fails the end check.
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        first += 2;
        format = std::chars_format::hex;
        if (*first == '+' || *first == '-')
            return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, format);
    // Trailing text fails the end check and NaN is refused, but "inf" is accepted and later
    // clamped to the range.
    if (error != std::errc() || end != last || std::isnan(value))
        return std::nullopt;
    return negative ? -value : value;
}

// 2.5 with 2 decimals gives "2.50".
QString formatInlineNumber(double value, int decimals)
{
    // QString::asprintf formats in the C locale, as POSIX printf does there.
    return QString::asprintf("%.*f", decimals, value);
}

InlineNumericField::InlineNumericField(std::function<double()> read, std::function<void(double)> write, Range range,
                                       int decimals, int width, QWidget* parent)
    : QLineEdit(parent), read_(std::move(read)), write_(std::move(write)), range_(range), decimals_(decimals)
{
    setFrame(false);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(kFieldFontPixels);
    setFont(font);
    setFixedWidth(width);
    setTextMargins(4, 2, 4, 2);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("background: transparent;"));
    // textEdited fires for typing but not for setText, so edited_ tracks the operator's changes
    // since focus came in.
    connect(this, &QLineEdit::textEdited, this, [this] { edited_ = true; });
    syncTextFromValue();
}

void InlineNumericField::refresh()
{
    if (!hasFocus())
        syncTextFromValue();
}

void InlineNumericField::syncTextFromValue()
{
    // The same text set again still repaints the box: a card of many boxes
    // refreshed for one change would redraw them all.
    const QString shown = formatInlineNumber(read_ ? read_() : 0.0, decimals_);
    if (shown != text())
        setText(shown);
}

void InlineNumericField::commitText()
{
    edited_ = false;
    const std::optional<double> number = parseInlineNumber(text());
    // Unreadable text is replaced by the stored value and nothing is written.
    if (!number) {
        syncTextFromValue();
        return;
    }
    double clamped = *number;
    // With a range of 0 to 10, an entry of 12 becomes 10 and -3 becomes 0.
    if (clamped <= range_.lower)
        clamped = range_.lower;
    if (clamped > range_.upper)
        clamped = range_.upper;
    // The QPointer lets the queued call skip a field deleted before it runs; afterwards the field
    // shows what is stored now.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<InlineNumericField>(this), clamped] {
            if (!self)
                return;
            if (self->write_)
                self->write_(clamped);
            self->syncTextFromValue();
        },
        Qt::QueuedConnection);
}

void InlineNumericField::focusInEvent(QFocusEvent* event)
{
    edited_ = false;
    QLineEdit::focusInEvent(event);
}

void InlineNumericField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (edited_)
        commitText();
    else
        syncTextFromValue();
}

void InlineNumericField::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter commit here and never reach QLineEdit's own handler.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        commitText();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void InlineNumericField::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kFieldCornerRadius, kFieldCornerRadius);
        painter.fillPath(shape, QColor(0, 0, 0, 64));
    }
    QLineEdit::paintEvent(event);
}

}  // namespace tv::ui
