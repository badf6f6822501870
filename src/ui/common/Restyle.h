#pragma once
// Applies a style sheet only when it differs from the widget's: setting one
// repolishes the widget even when the text is the same, and the shell's
// views refresh on every change of the hub. Main thread only.

#include <QWidget>

namespace tv::ui {

inline void restyle(QWidget* widget, const QString& styleSheet)
{
    if (widget->styleSheet() != styleSheet)
        widget->setStyleSheet(styleSheet);
}

}  // namespace tv::ui
