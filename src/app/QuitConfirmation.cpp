/*
 * Decides whether quitting needs a question and builds it. `evaluate` reduces the hub's state to
 * two flags. `quitAlert` turns those flags into a message and its buttons, and `quitChoice` maps
 * the pressed index back to a choice. Both functions place Save, Don't Save, Quit and Cancel the
 * same way, so changing the button order in one must be matched in the other.
 */
#include "app/QuitConfirmation.h"

#include "platform/UndoManager.h"
#include "playout/CompositorEditing.h"
#include "playout/PlaylistManager.h"

namespace tv::app {

QuitConfirmation QuitConfirmation::evaluate(playout::PlaylistManager& manager)
{
    QuitConfirmation confirmation;
    playout::CompositorEditing* compositor = manager.services().compositorEditing;
    // An undo history that can still be undone counts as unsaved, even when the dirty flag is
    // clear.
    confirmation.hasUnsavedChanges = manager.isDirty() || manager.undoManager().canUndo()
                                     || (compositor && (compositor->isDirty() || compositor->canUndo()));
    confirmation.isShowActive = manager.isShowActive() || manager.isProjectOutputActive();
    return confirmation;
}

QuitAlert quitAlert(const QuitConfirmation& confirmation)
{
    QuitAlert alert;
    // With no show running, a question is only needed for unsaved changes. Return then presses
    // Save.
    if (!confirmation.isShowActive) {
        alert.message = QStringLiteral("Save changes before quitting?");
        alert.informativeText =
            QStringLiteral("This project has unsaved changes. If you don't save them, they will be lost.");
        alert.buttons = {QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")};
        alert.defaultButton = 0;
        return alert;
    }
    alert.message = QStringLiteral("Quit while the show is running?");
    if (confirmation.hasUnsavedChanges) {
        alert.informativeText = QStringLiteral("Program output is still live and this project has unsaved changes. "
                                               "Quitting takes the output down and discards those changes.");
        alert.buttons = {QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")};
    } else {
        alert.informativeText = QStringLiteral(
            "Program output is still live. Quitting takes down the output windows and stops playback.");
        alert.buttons = {QStringLiteral("Quit"), QStringLiteral("Cancel")};
    }
    // A stray Return must not take a running show down.
    alert.defaultButton = static_cast<int>(alert.buttons.size()) - 1;
    return alert;
}

QuitChoice quitChoice(const QuitConfirmation& confirmation, int buttonIndex)
{
    // The layout depends only on unsaved changes. In the running-and-clean case, index 0 is Quit,
    // which maps to discard. Index 1, or any stray index, cancels.
    const bool threeButtons = confirmation.hasUnsavedChanges;
    if (threeButtons) {
        if (buttonIndex == 0)
            return QuitChoice::save;
        if (buttonIndex == 1)
            return QuitChoice::discard;
        return QuitChoice::cancel;
    }
    return buttonIndex == 0 ? QuitChoice::discard : QuitChoice::cancel;
}

}  // namespace tv::app
