/*
 * Implements the project panels and alerts on QFileDialog and QMessageBox without blocking the
 * event loop. Each choose method builds a dialog on the heap under parent_ and sets its mode. It
 * then hands the dialog to showPanel for one URL or to showMultiplePanel for several. Those
 * helpers make the dialog delete itself on close, turn its finished signal into one call of the
 * answer, and open it window-modal. A cancelled panel answers with nullopt or an empty vector.
 */
#include "ui/shell/FileDialogProjectPanels.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tv::ui {

namespace {

void showPanel(QFileDialog* dialog, project::ProjectPanels::Answer answer)
{
    // The dialog is created with new and returned at once, so deletion on close is what frees it
    // after the answer is given.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // With the dialog as context the connection ends with it. Any result other than Accepted, or
    // an accepted panel with nothing selected, answers nullopt; otherwise it answers the first
    // selected URL.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        const auto urls = dialog->selectedUrls();
        if (result == QDialog::Accepted && !urls.isEmpty())
            answer(urls.front());
        else
            answer(std::nullopt);
    });
    // open() returns at once; the answer comes later, from finished.
    dialog->open();
}

// Files and folders alike: QFileDialog offers one or the other, so the
// non-native panel's list view takes several entries of both kinds.
void showMultiplePanel(QFileDialog* dialog, project::ProjectPanels::MultipleAnswer answer)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The native panel is turned off so the mode set below behaves the same on every platform.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // A cancel answers an empty vector, so the caller receives one answer whether or not anything
    // was chosen.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        std::vector<QUrl> chosen;
        if (result == QDialog::Accepted) {
            for (const QUrl& url : dialog->selectedUrls())
                chosen.push_back(url);
        }
        answer(std::move(chosen));
    });
    dialog->open();
}

}  // namespace

void FileDialogProjectPanels::chooseSaveLocation(const QString& suggestedName, Answer answer)
{
    // parent_ is a QPointer, so a window already destroyed leaves it null and the dialog opens
    // without a parent.
    auto* dialog = new QFileDialog(parent_);
    dialog->setNameFilter(QString::fromLatin1(project::ProjectPanels::kProjectFilter));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, which saving a new project needs; the
    // suggested name is preselected.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);
    showPanel(dialog, std::move(answer));
}

void FileDialogProjectPanels::chooseDocumentToOpen(Answer answer)
{
    auto* dialog = new QFileDialog(parent_);
    dialog->setNameFilter(QString::fromLatin1(project::ProjectPanels::kProjectFilter));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    showPanel(dialog, std::move(answer));
}

void FileDialogProjectPanels::chooseShowFolder(Answer answer)
{
    auto* dialog = new QFileDialog(parent_, QString::fromLatin1(kShowFolderTitle));
    dialog->setLabelText(QFileDialog::LookIn, QString::fromLatin1(kShowFolderMessage));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Directory mode with ShowDirsOnly lists only folders, and the LookIn label carries the
    // explanation in place of a separate message.
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    showPanel(dialog, std::move(answer));
}

void FileDialogProjectPanels::chooseRelinkFile(const QString& title, const QString& message, Answer answer)
{
    auto* dialog = new QFileDialog(parent_, title);
    dialog->setLabelText(QFileDialog::LookIn, message);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    showPanel(dialog, std::move(answer));
}

void FileDialogProjectPanels::chooseMediaToAdd(MultipleAnswer answer)
{
    showMultiplePanel(new QFileDialog(parent_), std::move(answer));
}

void FileDialogProjectPanels::chooseSequenceToImport(MultipleAnswer answer)
{
    auto* dialog = new QFileDialog(parent_, QString::fromLatin1(kImportSequenceMessage));
    // Here the title holds the message, and the accept button is relabelled with the prompt.
    dialog->setLabelText(QFileDialog::Accept, QString::fromLatin1(kImportSequencePrompt));
    showMultiplePanel(dialog, std::move(answer));
}

void FileDialogProjectPanels::showAlert(const QString& title, const QString& informativeText, bool warningStyle)
{
    // The title serves as both the window title and the main text, with the informative text below
    // it; Ok is the only button.
    auto* box = new QMessageBox(warningStyle ? QMessageBox::Warning : QMessageBox::Information, title, title,
                                QMessageBox::Ok, parent_);
    box->setInformativeText(informativeText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Non-blocking like the panels; WA_DeleteOnClose frees the box once the operator dismisses it.
    box->open();
}

}  // namespace tv::ui
