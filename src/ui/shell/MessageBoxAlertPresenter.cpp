/*
 * Shows a blocking warning box with a confirm button and a cancel button, and reports whether
 * confirm was clicked.
 */
#include "ui/shell/MessageBoxAlertPresenter.h"

#include <QMessageBox>
#include <QPushButton>

namespace tv::ui {

bool MessageBoxAlertPresenter::confirm(const QString& title, const QString& message, const QString& confirmButton)
{
    QMessageBox box(parent_.data());
    box.setIcon(QMessageBox::Warning);
    box.setText(title);
    box.setInformativeText(message);
    QPushButton* confirm = box.addButton(confirmButton, QMessageBox::AcceptRole);
    box.addButton(QString::fromLatin1(kCancelButton), QMessageBox::RejectRole);
    box.setDefaultButton(confirm);
    box.exec();
    // Anything other than a click on the confirm button, including Cancel, returns false.
    return box.clickedButton() == confirm;
}

}  // namespace tv::ui
