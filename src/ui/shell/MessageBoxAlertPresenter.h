#pragma once
// The application's modal confirmation: a warning message box with the
// title as its text, the message as its informative text, and the confirm
// button followed by "Cancel". Main thread only.

#include "playout/AlertPresenter.h"

#include <QPointer>

class QWidget;

namespace tv::ui {

class MessageBoxAlertPresenter final : public playout::AlertPresenter {
public:
    // `parent` (not owned, may be null) is the window the box is modal to.
    explicit MessageBoxAlertPresenter(QWidget* parent = nullptr) : parent_(parent) {}
    void setParentWindow(QWidget* parent) { parent_ = parent; }

    bool confirm(const QString& title, const QString& message, const QString& confirmButton) override;

private:
    QPointer<QWidget> parent_;  // the window goes before the hub
};

}  // namespace tv::ui
