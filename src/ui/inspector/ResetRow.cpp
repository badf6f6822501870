/*
 * Runs the stored reset on a double click anywhere in the row, accepting the event.
 */
#include "ui/inspector/ResetRow.h"

#include <QMouseEvent>

namespace tv::ui::inspector {

ResetRow::ResetRow(std::function<void()> reset, QWidget* parent) : QWidget(parent), reset_(std::move(reset)) {}

void ResetRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    reset_();
    event->accept();
}

}  // namespace tv::ui::inspector
