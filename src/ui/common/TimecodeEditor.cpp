/*
 * Shows a time as a label and swaps it, in a stacked layout, for a line editor while the time is
 * typed. beginEditing fills the editor from the stored time and focuses it. Return or a loss of
 * focus reaches commitEdit, which parses the text with the time field rules, stores and signals a
 * valid time, and always shows the label again. setTime replaces the stored time from outside.
 * eventFilter watches both widgets: a double-click on the label opens editing, and focus loss in
 * the editor commits.
 */
#include "ui/common/TimecodeEditor.h"

#include "ui/common/TimeFieldRules.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QTimer>

namespace tv::ui {

TimecodeEditor::TimecodeEditor(double time, const QColor& color, QWidget* parent) : QWidget(parent), time_(time)
{
    setFixedWidth(kWidth);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(11);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(2, 2, 2, 2);
    label_ = new QLabel(this);
    label_->setFont(font);
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    // A transparent base lets paintEvent's rounded backdrop show through both widgets, which share
    // this palette.
    palette.setColor(QPalette::Base, Qt::transparent);
    label_->setPalette(palette);
    label_->installEventFilter(this);
    stack_->addWidget(label_);
    editor_ = new QLineEdit(this);
    editor_->setFrame(false);
    editor_->setFont(font);
    editor_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    editor_->setPalette(palette);
    editor_->installEventFilter(this);
    connect(editor_, &QLineEdit::returnPressed, this, &TimecodeEditor::commitEdit);
    stack_->addWidget(editor_);
    // Starts on the label, showing the initial time.
    showTime();
}

bool TimecodeEditor::isEditing() const { return stack_->currentWidget() == editor_; }

QString TimecodeEditor::shownText() const { return isEditing() ? editor_->text() : label_->text(); }

void TimecodeEditor::showTime()
{
    label_->setText(time_field::formatTime(time_));
    stack_->setCurrentWidget(label_);
}

void TimecodeEditor::setTime(double seconds)
{
    time_ = seconds;
    // While the editor has focus, the typed text is left alone and only time_ changes; a later
    // valid commit replaces that time.
    if (isEditing() && !editor_->hasFocus())
        showTime();  // the stale edit is dropped without a commit
    else if (!isEditing())
        label_->setText(time_field::formatTime(time_));
}

void TimecodeEditor::beginEditing()
{
    editor_->setText(time_field::formatTime(time_));
    stack_->setCurrentWidget(editor_);
    // Focus and selection are deferred by kFocusDelayMs on a timer bound to the editor, so Qt
    // drops the call if the editor is destroyed first.
    QTimer::singleShot(kFocusDelayMs, editor_, [editor = editor_] {
        editor->setFocus(Qt::OtherFocusReason);
        editor->selectAll();
    });
}

void TimecodeEditor::commitEdit()
{
    if (!isEditing() || committing_)
        return;
    committing_ = true;  // hiding the editor takes its focus, which would commit again
    const std::optional<double> parsed = time_field::parseTime(editor_->text());
    // Text that does not parse emits nothing and simply shows the stored time again.
    if (parsed) {
        time_ = *parsed;
        Q_EMIT timeEdited(time_);
    }
    showTime();
    committing_ = false;
}

bool TimecodeEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == label_ && event->type() == QEvent::MouseButtonDblClick) {
        beginEditing();
        // Returning true consumes the double-click, so the label does not also handle it.
        return true;
    }
    // The focus-out event is still passed on after the commit.
    if (watched == editor_ && event->type() == QEvent::FocusOut)
        commitEdit();
    return QWidget::eventFilter(watched, event);
}

void TimecodeEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect(), 3, 3);
    // Alpha 51 of 255 gives a 20% black backdrop behind the text.
    painter.fillPath(path, QColor(0, 0, 0, 51));
}

}  // namespace tv::ui
