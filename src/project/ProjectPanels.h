#pragma once
// The file panels and alerts of the project roads, behind one interface:
// QFileDialog and QMessageBox in the application, scripted answers in tests.
// Panels answer through their completion on the main thread, possibly later
// (they never block the event loop). Main thread only.

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace tv::project {

class ProjectPanels {
public:
    // The chosen file, or none when the operator cancelled.
    using Answer = std::function<void(std::optional<QUrl>)>;
    // The chosen files and folders in the panel's order; empty when the
    // operator cancelled.
    using MultipleAnswer = std::function<void(std::vector<QUrl>)>;

    // The panels' file type filter.
    static constexpr const char* kProjectFilter = "Tessaro Vanta Project (*.tsvq)";
    static constexpr const char* kShowFolderTitle = "Locate Show Folder / Batch Relink";
    static constexpr const char* kShowFolderMessage = "Select directory containing missing media files";
    static constexpr const char* kImportSequencePrompt = "Import Sequence";
    static constexpr const char* kImportSequenceMessage =
        "Select an image sequence folder or individual frame files (DPX, EXR, PNG, TIFF, TGA)";

    virtual ~ProjectPanels() = default;

    // Asks where to save, starting from `suggestedName`.
    virtual void chooseSaveLocation(const QString& suggestedName, Answer answer) = 0;
    // Asks for one project document to open.
    virtual void chooseDocumentToOpen(Answer answer) = 0;
    // Asks for one folder to relink missing media from (kShowFolderTitle,
    // kShowFolderMessage).
    virtual void chooseShowFolder(Answer answer) = 0;
    // Asks for one file to relink a missing cue to: `title` and `message`
    // name the cue; files only.
    virtual void chooseRelinkFile(const QString& title, const QString& message, Answer answer) = 0;
    // Asks for media to add: several files and folders, no type filter.
    virtual void chooseMediaToAdd(MultipleAnswer answer) = 0;
    // Asks for image sequences: several frame files and folders
    // (kImportSequencePrompt, kImportSequenceMessage).
    virtual void chooseSequenceToImport(MultipleAnswer answer) = 0;
    // A modal alert with one OK button; the warning style or the
    // informational one.
    virtual void showAlert(const QString& title, const QString& informativeText, bool warningStyle) = 0;
};

}  // namespace tv::project
