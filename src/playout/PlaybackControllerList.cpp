// PlaybackController: deleting and clearing cues, duplicating, the link and
// loop toggles, renumbering, sorting and replacing the whole list.

#include "model/CueOrdering.h"
#include "platform/MainThread.h"
#include "platform/UndoManager.h"
#include "playout/CueRemoval.h"
#include "playout/PlaybackController.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutStateMachine.h"
#include "playout/ProjectFileService.h"

#include <QPointer>
#include <QSet>

#include <utility>

namespace tv::playout {

namespace {

// The selected copy becomes the list's cue with its id, when there is one.
void refreshSelectedItem(PlaylistManager& manager)
{
    const auto& selected = manager.selectedItem();
    if (!selected)
        return;
    if (auto current = manager.itemWithID(selected->id))
        manager.setSelectedItem(std::move(current));
}

// The swap-back step of clearing the cue actions: stores `before`, refreshes
// the selected copy and registers the opposite swap. The manager is the target.
void registerCueActionsSwap(PlaylistManager& manager, std::vector<model::PlaylistItem> before,
                            std::vector<model::PlaylistItem> after)
{
    PlaylistManager* target = &manager;
    // Each replay restores the list it holds, then registers the opposite swap. Undo and redo
    // therefore alternate between the two lists for as long as the steps are replayed.
    manager.undoManager().registerUndo(target, [target, before = std::move(before), after = std::move(after)]() mutable {
        target->setItems(before);
        refreshSelectedItem(*target);
        registerCueActionsSwap(*target, std::move(after), std::move(before));
    });
}

}  // namespace

// ---- delete and clear ----

void PlaybackController::deleteItem(const QUuid& id)
{
    platform::requireMainThread("deleteItem");
    PlaylistManager* manager = manager_.data();
    // While show mode is locked, nothing is deleted.
    if (!manager || manager->isShowModeLocked())
        return;
    std::vector<QUuid> ids;
    const QSet<QUuid>& selection = manager->selectedItemIds();
    // Deleting a member of a selection of two or more deletes the whole selection; otherwise only
    // the given cue is deleted.
    if (selection.contains(id) && selection.size() >= 2)
        ids.assign(selection.cbegin(), selection.cend());
    else
        ids.push_back(id);
    const QSet<QUuid> wanted(ids.begin(), ids.end());
    RemovalRecord record;
    const auto& items = manager->items();
    // The record keeps list order and each cue's original index so that the restore can put the
    // cues back where they were.
    for (size_t i = 0; i < items.size(); ++i) {
        if (wanted.contains(items[i].id))
            record.push_back(RemovedCue{qsizetype(i), items[i]});
    }
    // If no id was found in the list, there is no step and no removal.
    if (record.empty())
        return;
    // One cue at index 2 named "Opening Titles" gives "Delete Cue 3: Opening Ti..."; three cues
    // give "Delete 3 Cues".
    const QString name = record.size() == 1
                             ? deleteCueName(record.front().index, record.front().cue.name)
                             : QStringLiteral("Delete ") + QString::number(record.size()) + QStringLiteral(" Cues");

    platform::UndoManager& undo = manager->undoManager();
    undo.beginGrouping();
    setNameOutsideReplay(*manager, name);
    // The undo restores the recorded cues under the same name. The group is closed before the cues
    // are taken out.
    undo.registerUndo(manager, [manager, record = std::move(record), name]() mutable {
        manager->restoreItems(std::move(record), name);
    });
    undo.endGrouping();
    takeCuesOut(*manager, ids);
}

void PlaybackController::clearPlaylist()
{
    platform::requireMainThread("clearPlaylist");
    PlaylistManager* manager = manager_.data();
    if (!manager || manager->isShowModeLocked())
        return;
    RemovalRecord record;
    const auto& items = manager->items();
    record.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        record.push_back(RemovedCue{qsizetype(i), items[i]});
    // An empty list registers no undo step, but playout is still ended and the selection cleared.
    if (!record.empty()) {
        const QString name = localizedName(kClearPlaylistName);
        platform::UndoManager& undo = manager->undoManager();
        undo.beginGrouping();
        setNameOutsideReplay(*manager, name);
        undo.registerUndo(manager, [manager, record = std::move(record), name]() mutable {
            manager->restoreItems(std::move(record), name);
        });
        undo.endGrouping();
    }
    // All playout ends before the list and the selection are emptied.
    manager->playoutStateMachine().endAll();
    manager->setItems({});
    manager->setSelectedItem(std::nullopt);
    manager->setSelectedItemIds({});
    // The current project URL is cleared only when a project file service is available.
    if (ProjectFileService* files = manager->services().projectFiles)
        files->clearCurrentProjectURL();
}

void PlaybackController::clearAllCueActions()
{
    platform::requireMainThread("clearAllCueActions");
    PlaylistManager* manager = manager_.data();
    // On an empty list nothing happens, and auto-play is left as it was.
    if (!manager || manager->items().empty())
        return;
    // Auto-play is switched off outside the swap, which restores only the items.
    manager->setIsAutoPlay(false);
    std::vector<model::PlaylistItem> before = manager->items();
    std::vector<model::PlaylistItem> after = before;
    // The same set of flags, and the jump target, is cleared on every cue.
    for (model::PlaylistItem& cue : after) {
        cue.isLooping = false;
        cue.isLinked = false;
        cue.isLinkedUp = false;
        cue.isLinkedToFirst = false;
        cue.holdLastFrame = false;
        cue.isMuted = false;
        cue.pauseAtBeginning = false;
        cue.timecodeTriggerEnabled = false;
        cue.timecodeChaseEnabled = false;
        cue.jumpTargetID.reset();
    }
    setNameOutsideReplay(*manager, localizedName(kClearAllCueActionsName));
    // after is copied here because it is moved into the list on the next line.
    registerCueActionsSwap(*manager, std::move(before), after);
    manager->setItems(std::move(after));
    // The next edit, duplicate or toggle of the selected cue starts from
    // this copy: it must not carry the cleared settings back.
    refreshSelectedItem(*manager);
}

// ---- duplicate and toggles ----

void PlaybackController::duplicateItem(const model::PlaylistItem& cue)
{
    platform::requireMainThread("duplicateItem");
    PlaylistManager* manager = manager_.data();
    if (!manager || manager->isShowModeLocked())
        return;
    const auto index = manager->indexOf(cue.id);
    if (!index)
        return;
    model::PlaylistItem copy = cue;
    // The copy gets a fresh id. Its cue number comes from the project file service, or is "1" when
    // there is none.
    copy.id = QUuid::createUuid();
    copy.name = cue.name + QStringLiteral(" - Copy");
    ProjectFileService* files = manager->services().projectFiles;
    copy.cueID = files ? files->nextCueNumber() : QStringLiteral("1");
    // The copy goes in at index + 1 and the name is 1-based, so duplicating index 0 gives
    // "Duplicate Cue 2".
    const QString name = QStringLiteral("Duplicate Cue ") + QString::number(*index + 2);
    setNameOutsideReplay(*manager, name);
    // The undo removes the copy by its new id.
    manager->undoManager().registerUndo(manager, [manager, id = copy.id, name] { manager->removeItems({id}, name); });
    manager->editItems([&](std::vector<model::PlaylistItem>& list) {
        list.insert(list.begin() + *index + 1, copy);
    });
    // The duplicate becomes the selected, previewed cue.
    selectItem(copy);
}

void PlaybackController::toggleSelectedLinked()
{
    platform::requireMainThread("toggleSelectedLinked");
    PlaylistManager* manager = manager_.data();
    if (!manager || !manager->selectedItem())
        return;
    model::PlaylistItem cue = *manager->selectedItem();
    // If any link or hold flag is set, all four are cleared and looping is left alone. Otherwise
    // linking is switched on, which turns off looping and hold.
    if (cue.isLinked || cue.isLinkedUp || cue.isLinkedToFirst || cue.holdLastFrame) {
        cue.isLinked = cue.isLinkedUp = cue.isLinkedToFirst = cue.holdLastFrame = false;
    } else {
        cue.isLinked = true;
        cue.isLooping = false;
        cue.holdLastFrame = false;
    }
    // The change goes through updateItem, which gives the undo step and pushes the cue where it is
    // loaded.
    updateItem(cue);
}

void PlaybackController::toggleSelectedLooping()
{
    platform::requireMainThread("toggleSelectedLooping");
    PlaylistManager* manager = manager_.data();
    if (!manager || !manager->selectedItem())
        return;
    model::PlaylistItem cue = *manager->selectedItem();
    cue.isLooping = !cue.isLooping;
    // Turning looping on clears every link and hold flag; turning it off leaves them as they are.
    if (cue.isLooping)
        cue.isLinked = cue.isLinkedUp = cue.isLinkedToFirst = cue.holdLastFrame = false;
    updateItem(cue);
}

// ---- numbering and order ----

void PlaybackController::renumberCues(const QString& name)
{
    platform::requireMainThread("renumberCues");
    PlaylistManager* manager = manager_.data();
    if (!manager || manager->isShowModeLocked() || manager->items().empty())
        return;
    std::vector<model::PlaylistItem> renumbered = manager->items();
    for (size_t k = 0; k < renumbered.size(); ++k)
        renumbered[k].cueID = QString::number(k + 1);
    // When the numbers are already 1 to n, no undo step is registered.
    if (renumbered == manager->items())
        return;
    setPlaylistItems(std::move(renumbered), name);
}

void PlaybackController::sortPlaylistByCueNumber(const QString& name)
{
    platform::requireMainThread("sortPlaylistByCueNumber");
    PlaylistManager* manager = manager_.data();
    // A list of fewer than two cues needs no sorting.
    if (!manager || manager->isShowModeLocked() || manager->items().size() < 2)
        return;
    std::vector<model::PlaylistItem> sorted = manager->items();
    model::CueOrdering().sort(sorted);
    // An order that is already sorted leaves no undo step.
    if (sorted == manager->items())
        return;
    setPlaylistItems(std::move(sorted), name);
}

void PlaybackController::setPlaylistItems(std::vector<model::PlaylistItem> items, const QString& name)
{
    platform::requireMainThread("setPlaylistItems");
    PlaylistManager* manager = manager_.data();
    if (!manager || manager->isShowModeLocked())
        return;
    // The current list is saved for the undo. Replaying it calls setPlaylistItems again through
    // the hub's controller, and that call registers the redo.
    std::vector<model::PlaylistItem> before = manager->items();
    platform::UndoManager& undo = manager->undoManager();
    undo.beginGrouping();
    setNameOutsideReplay(*manager, name);
    undo.registerUndo(manager, [manager, before = std::move(before), name]() mutable {
        manager->playbackController().setPlaylistItems(std::move(before), name);
    });
    manager->setItems(std::move(items));
    // The selected copy is refreshed so it matches the cue in the new list.
    refreshSelectedItem(*manager);
    undo.endGrouping();
    // The hub's change signal is emitted after the undo group has closed.
    Q_EMIT manager->objectWillChange();
}

}  // namespace tv::playout
