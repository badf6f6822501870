#pragma once
// The file panels of the project roads, behind one interface: QFileDialog in
// the application, scripted answers in tests. Panels answer through their
// completion on the main thread, possibly later (they never block the event
// loop). Main thread only.

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tv::project {

class ProjectPanels {
public:
    // The chosen file, or none when the operator cancelled.
    using Answer = std::function<void(std::optional<QUrl>)>;

    // The panels' file type filter.
    static constexpr const char* kProjectFilter = "Tessaro Vanta Project (*.tsvq)";

    virtual ~ProjectPanels() = default;

    // Asks where to save, starting from `suggestedName`.
    virtual void chooseSaveLocation(const QString& suggestedName, Answer answer) = 0;
    // Asks for one project document to open.
    virtual void chooseDocumentToOpen(Answer answer) = 0;
};

}  // namespace tv::project
