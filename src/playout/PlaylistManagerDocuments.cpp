// The hub's side of opening documents: which kinds it handles, the refusal
// while a show is active, and the confirmation before a show or a
// composition with content is replaced.

#include "diagnostics/ErrorManager.h"
#include "platform/UndoManager.h"
#include "playout/AlertPresenter.h"
#include "playout/CompositorEditing.h"
#include "playout/PlaylistManager.h"
#include "playout/ProjectFileService.h"

#include <QFileInfo>

namespace tv::playout {

namespace {

// Both extensions are compared with the suffix lowercased by documentKind, so a path ending in
// ".TSVQ" still counts as a project.
constexpr const char* kProjectExtension = "tsvq";
constexpr const char* kCompositionExtension = "tsvqc";

constexpr const char* kShowActiveTitle = "Show Active";
constexpr const char16_t* kShowActiveMessage = u"Show Mode is locked / program is live \u2014 open this project after the show";

// Bundles the three strings that askToReplace takes. The title and button text are used only by
// presentAlert, when neither confirmation handler is set.
struct ReplaceDialog {
    const char* title;
    const char* message;
    const char* confirmButton;
};

constexpr ReplaceDialog kReplaceProject{
    "Replace Current Project?",
    "The current project has unsaved changes or active cues. Opening a new project will replace the current show. "
    "Do you want to continue?",
    "Open Project"};
constexpr ReplaceDialog kReplaceComposition{
    "Replace Current Composition?",
    "The current composition has unsaved changes or active layers. Opening a new composition will replace the "
    "current composition. Do you want to continue?",
    "Open Composition"};

enum class DocumentKind { project, composition };

// Takes the text after the last dot of the URL path and lowercases it. For example,
// "/shows/a.b.TSVQC" gives "tsvqc", which is a composition. A missing or unknown suffix gives
// nullopt.
std::optional<DocumentKind> documentKind(const QUrl& url)
{
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    if (extension == QLatin1String(kProjectExtension))
        return DocumentKind::project;
    if (extension == QLatin1String(kCompositionExtension))
        return DocumentKind::composition;
    return std::nullopt;
}

}  // namespace

// Both signals are emitted even when the value stays the same. objectWillChange comes before the
// store and isDirtyChanged after it.
void PlaylistManager::setIsDirty(bool dirty)
{
    Q_EMIT objectWillChange();
    isDirty_ = dirty;
    Q_EMIT isDirtyChanged();
}

void PlaylistManager::setOpenURLConfirmationHandler(ConfirmationHandler handler)
{
    openURLConfirmationHandler_ = std::move(handler);
}

// Returns true only once the document has been handed to its service. The checks run in a fixed
// order: an unknown kind fails silently, a live show logs its warning, a missing service fails,
// and then the operator is asked to confirm.
bool PlaylistManager::openDocument(const QUrl& url, const ConfirmationHandler& confirm)
{
    const std::optional<DocumentKind> kind = documentKind(url);
    if (!kind)
        return false;
    if (refuseWhileShowActive())
        return false;

    CompositorEditing* compositor = services_.compositorEditing;
    ProjectFileService* projectFiles = services_.projectFiles;
    const bool isComposition = *kind == DocumentKind::composition;
    // With nothing to hand the document to, it is not taken.
    if (isComposition ? !compositor : !projectFiles)
        return false;

    if (isComposition) {
        // A composition counts as having content if it is dirty, has undo history, or has any
        // layer. A composition with none of these is replaced without asking.
        const bool hasContent = compositor->isDirty() || compositor->canUndo() || compositor->hasLayers();
        if (hasContent && !askToReplace(kReplaceComposition.title, kReplaceComposition.message,
                                        kReplaceComposition.confirmButton, confirm))
            return false;
        compositor->openComposition(url, std::nullopt);
        return true;
    }
    if (!askToReplaceProject(confirm))
        return false;
    projectFiles->openProject(url, std::nullopt);
    return true;
}

// Runs the same gates as the project path of openDocument but opens nothing. It returns false when
// a show is active or the operator declines.
bool PlaylistManager::confirmProjectReplacement(const ConfirmationHandler& confirm)
{
    return !refuseWhileShowActive() && askToReplaceProject(confirm);
}

// Returns true, and logs a warning, only while isShowActive holds. The warning goes to the
// injected error manager, or to the shared one when none is injected.
bool PlaylistManager::refuseWhileShowActive()
{
    if (!isShowActive())
        return false;
    diagnostics::ErrorManager& errors =
        services_.errorManager ? *services_.errorManager : diagnostics::ErrorManager::shared();
    errors.log(diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::general,
               QString::fromLatin1(kShowActiveTitle), QString::fromUtf16(kShowActiveMessage));
    return true;
}

bool PlaylistManager::askToReplaceProject(const ConfirmationHandler& confirm)
{
    // Asks only when the hub is dirty, has undo history, or holds any item. With none of these,
    // replacement goes ahead unasked.
    const bool hasContent = isDirty_ || undoManager_->canUndo() || !items_->empty();
    return !hasContent
           || askToReplace(kReplaceProject.title, kReplaceProject.message, kReplaceProject.confirmButton, confirm);
}

// Asks in order of precedence: the handler passed to this call, then the stored handler, then a
// modal alert. Both handlers receive only the message text.
bool PlaylistManager::askToReplace(const char* title, const char* message, const char* confirmButton,
                                   const ConfirmationHandler& confirm)
{
    const QString text = QString::fromLatin1(message);
    if (confirm)
        return confirm(text);
    if (openURLConfirmationHandler_)
        return openURLConfirmationHandler_(text);
    return presentAlert(QString::fromLatin1(title), text, QString::fromLatin1(confirmButton));
}

// An injected isTestHarness setting overrides the environment variable. With no alerts service,
// the answer is false.
bool PlaylistManager::presentAlert(const QString& title, const QString& message, const QString& confirmButton)
{
    // Under a test harness every confirmation is declined unseen.
    const bool harness =
        services_.isTestHarness.value_or(qEnvironmentVariable("TV_TEST_HARNESS") == QLatin1String("1"));
    if (harness)
        return false;
    return services_.alerts && services_.alerts->confirm(title, message, confirmButton);
}

}  // namespace tv::playout
