#pragma once
// Applies a style sheet only when it differs from the widget's: setting one
// repolishes the widget even when the text is the same, and the shell's
// views refresh on every change of the hub. Main thread only.

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace tv::ui {

inline void restyle(QWidget* widget, const QString& styleSheet)
{
    if (widget->styleSheet() != styleSheet)
        widget->setStyleSheet(styleSheet);
}

// Sets a widget's text colour (labels, button captions, fields) only when it
// changed: setting a palette re-polishes the widget.
inline void setLabelColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    if (palette.color(QPalette::WindowText) == color && palette.color(QPalette::ButtonText) == color &&
        palette.color(QPalette::Text) == color)
        return;
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

}  // namespace tv::ui
