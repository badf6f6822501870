/*
 * Builds the field from a frameless line edit and an optional suffix label. One event filter,
 * installed on both the editor and the widget, handles all input. Typing sets typing_ until Return
 * or a focus-out calls commitText. Dragging records a press point and, past the threshold, scrubs
 * from dragStartValue_. Both paths end in deliver, which shows the text at once but stores and
 * emits the value on the next turn of the event loop.
 */
#include "ui/common/ScrubbableNumberField.h"

#include "ui/common/NumberFieldRules.h"
#include "ui/common/ThemeColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace tv::ui {

namespace {

QFont fieldFont(int pixelSize, bool monospaced)
{
    // The value uses the monospaced family at 11 px and the suffix uses the proportional one at 9
    // px, both at Medium weight.
    QFont font(monospaced ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Medium);
    return font;
}

}  // namespace

ScrubbableNumberField::ScrubbableNumberField(double value, Options options, QWidget* parent)
    : QWidget(parent), value_(value), options_(std::move(options))
{
    // The width is fixed by the options. The layout only splits it between the editor (stretch 1)
    // and the suffix.
    setFixedWidth(options_.width);
    setCursor(Qt::SizeHorCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(3);
    editor_ = new QLineEdit(this);
    editor_->setFrame(false);
    editor_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    editor_->setFont(fieldFont(11, true));
    // The editor gets the resize cursor too, because it covers most of the widget and a press on
    // it can start a drag.
    editor_->setCursor(Qt::SizeHorCursor);
    // A transparent base lets the rounded background drawn in paintEvent show through the
    // frameless editor.
    QPalette clear = editor_->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    editor_->setPalette(clear);
    row->addWidget(editor_, 1);
    if (!options_.suffix.isEmpty()) {
        suffix_ = new QLabel(options_.suffix, this);
        suffix_->setFont(fieldFont(9, false));
        QPalette grey = suffix_->palette();
        grey.setColor(QPalette::WindowText, withAlpha(system_color::grey(), 1));
        suffix_->setPalette(grey);
        row->addWidget(suffix_);
    }
    editor_->setText(number_field::formatValue(value_, options_.decimalPlaces, locale()));
    // Only textEdited, which fires for the operator's edits, sets typing_. setText does not emit
    // it, so setValue and deliver never mark the field as typed.
    connect(editor_, &QLineEdit::textEdited, this, [this] { typing_ = true; });
    connect(editor_, &QLineEdit::returnPressed, this, &ScrubbableNumberField::commitText);
    // The editor receives the mouse events over its area and the widget receives the rest. Both go
    // through the same eventFilter, so a drag can start anywhere.
    editor_->installEventFilter(this);
    installEventFilter(this);
}

QString ScrubbableNumberField::text() const { return editor_->text(); }

void ScrubbableNumberField::setValue(double value)
{
    // The stored value changes even while the operator types, so a refused commit puts back the
    // latest outside value.
    value_ = value;
    if (typing_)
        return;
    // A refresh after every edit step sets every field: an unchanged text
    // would still be re-laid out and announced to the accessibility layer.
    const QString text = formattedText(value_);
    if (editor_->text() != text)
        editor_->setText(text);
}

QString ScrubbableNumberField::formattedText(double value)
{
    const QLocale shown = locale();
    // The text is recomputed when the value, places or locale differ from the kept entry. The
    // compare is on doubles, so a NaN never matches and is formatted every time.
    if (!formatted_ || formatted_->value != value || formatted_->decimalPlaces != options_.decimalPlaces
        || formatted_->locale != shown)
        formatted_ = Formatted{value, options_.decimalPlaces, shown,
                               number_field::formatValue(value, options_.decimalPlaces, shown)};
    return formatted_->text;
}

void ScrubbableNumberField::setRange(double lower, double upper)
{
    // Non-finite or inverted bounds are ignored and the previous range stays. Equal bounds are
    // accepted.
    if (!std::isfinite(lower) || !std::isfinite(upper) || lower > upper)
        return;
    options_.lower = lower;
    options_.upper = upper;
}

void ScrubbableNumberField::commitText()
{
    // typing_ is cleared first, so a later focus-out does not commit the same text again and
    // outside setValue calls are shown again.
    typing_ = false;
    const QString typed = editor_->text();
    const std::optional<double> parsed = number_field::parseText(typed, locale());
    if (!parsed) {
        // Refused text is replaced at once with the stored value's text, and nothing is delivered.
        editor_->setText(number_field::formatValue(value_, options_.decimalPlaces, locale()));
        Q_EMIT textRefused(typed);
        return;
    }
    // With range 0..1, typing "1.5" delivers 1 and typing "0.25" delivers 0.25.
    deliver(number_field::clampToRange(*parsed, options_.lower, options_.upper));
}

void ScrubbableNumberField::deliver(double value)
{
    // The text shows the new value now, while value_ changes only in the queued call. The timer is
    // tied to this widget, so the call is dropped if the widget is destroyed first.
    editor_->setText(number_field::formatValue(value, options_.decimalPlaces, locale()));
    QTimer::singleShot(0, this, [this, value] {
        value_ = value;
        Q_EMIT valueEdited(value);
    });
}

bool ScrubbableNumberField::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving commits only what was typed since the last commit: the text
    // left behind by a commit may be stale by now.
    if (watched == editor_ && event->type() == QEvent::FocusOut && typing_)
        commitText();
    // Only the editor and the widget itself are handled below; anything else passes through.
    if (watched != editor_ && watched != this)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            pressPoint_ = static_cast<QWidget*>(watched)->mapTo(this, mouse->position());
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressPoint_ || !(mouse->buttons() & Qt::LeftButton))
            break;
        const QPointF at = static_cast<QWidget*>(watched)->mapTo(this, mouse->position());
        const double translation = at.x() - pressPoint_->x();
        // Before a drag starts, moves under kDragThreshold (Manhattan distance over both axes) are
        // ignored and reach the editor normally, so a click can still place the caret or select.
        if (!dragStartValue_ && (at - *pressPoint_).manhattanLength() < kDragThreshold)
            break;
        // The start value is taken once per drag. Each move is computed from it and the total
        // horizontal offset rather than added step by step. With start 0.5 and sensitivity 0.01,
        // 30 px right gives 0.8; in range 0..1, 80 px gives 1.3, clamped to 1.
        if (!dragStartValue_)
            dragStartValue_ = value_;
        deliver(number_field::scrubbedValue(*dragStartValue_, translation, options_.sensitivity, options_.lower,
                                            options_.upper));
        return true;  // a drag does not select text
    }
    case QEvent::MouseButtonRelease: {
        // A release after a drag is swallowed so the editor does not treat it as a click. A plain
        // click's release passes on.
        const bool dragged = dragStartValue_.has_value();
        pressPoint_.reset();
        dragStartValue_.reset();
        if (dragged)
            return true;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ScrubbableNumberField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The rectangle is inset by half a pixel so the 1 px outline falls on whole pixels.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // The translucent black fill darkens whatever lies behind the field.
    painter.fillPath(path, QColor(0, 0, 0, 46));
    painter.setPen(QPen(withAlpha(system_color::grey(), 0.4), 1));
    painter.drawPath(path);
}

}  // namespace tv::ui
