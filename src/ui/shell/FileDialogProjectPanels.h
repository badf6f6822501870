#pragma once
// The project file panels on QFileDialog and the alerts on QMessageBox, shown
// without blocking the event loop; the answer arrives when the operator
// closes the panel. Main thread only.

#include "project/ProjectPanels.h"

#include <QPointer>

class QWidget;

namespace tv::ui {

class FileDialogProjectPanels final : public project::ProjectPanels {
public:
    // `parent` (may be null) is the window the panels belong to.
    explicit FileDialogProjectPanels(QWidget* parent) : parent_(parent) {}
    // The window is made after the services it shows panels for.
    void setParentWindow(QWidget* parent) { parent_ = parent; }

    void chooseSaveLocation(const QString& suggestedName, Answer answer) override;
    void chooseDocumentToOpen(Answer answer) override;
    void chooseShowFolder(Answer answer) override;
    void chooseRelinkFile(const QString& title, const QString& message, Answer answer) override;
    void chooseMediaToAdd(MultipleAnswer answer) override;
    void chooseSequenceToImport(MultipleAnswer answer) override;
    void showAlert(const QString& title, const QString& informativeText, bool warningStyle) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace tv::ui
