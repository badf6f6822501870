/*
 * Shows a window-modal file dialog on the parent window for saving or opening a project document,
 * and later passes the chosen URL, or none, to the caller's answer callback.
 */
#include "app/FileDialogProjectPanels.h"

#include <QFileDialog>

namespace tv::app {

namespace {

void showPanel(QFileDialog* dialog, project::ProjectPanels::Answer answer)
{
    // The dialog deletes itself once closed. The connection below uses the dialog as its context,
    // so the callback goes with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setNameFilter(QString::fromLatin1(project::ProjectPanels::kProjectFilter));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        const auto urls = dialog->selectedUrls();
        // A cancel, or an accept that selected nothing, answers none. Otherwise the first selected
        // URL is answered.
        if (result == QDialog::Accepted && !urls.isEmpty())
            answer(urls.front());
        else
            answer(std::nullopt);
    });
    // open() returns at once, so the answer always comes from the finished signal on a later turn.
    dialog->open();
}

}  // namespace

void FileDialogProjectPanels::chooseSaveLocation(const QString& suggestedName, Answer answer)
{
    auto* dialog = new QFileDialog(parent_);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);
    showPanel(dialog, std::move(answer));
}

void FileDialogProjectPanels::chooseDocumentToOpen(Answer answer)
{
    auto* dialog = new QFileDialog(parent_);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    showPanel(dialog, std::move(answer));
}

}  // namespace tv::app
