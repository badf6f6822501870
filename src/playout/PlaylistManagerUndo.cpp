// PlaylistManager's undoable removal, restore and reorder of cues.

#include "media/MediaEnginePlayer.h"
#include "platform/MainThread.h"
#include "platform/UndoManager.h"
#include "playout/CueRemoval.h"
#include "playout/PlaybackController.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutStateMachine.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace tv::playout {

// Removes cues in an undoable way and puts them back at their old positions. Removal and restore
// each register the other as their undo step, and a reorder registers the swap of its two lists
// the same way. takeCuesOut does the actual removal: it clears the preview, stops any program
// buffer showing a removed cue, erases the cues and repairs the selection. The undo manager's
// undo, redo and group-close signals are queued to recorders that keep undoStack_ and redoStack_
// as lists of action names. The history-index methods step the undo manager a computed number of
// times, and the recorders update the name lists later.
void takeCuesOut(PlaylistManager& manager, const std::vector<QUuid>& ids)
{
    const QSet<QUuid> removed(ids.begin(), ids.end());
    PlaybackEngine& engine = manager.playbackEngine();
    for (const QUuid& id : ids) {
        if (const auto& selected = manager.selectedItem(); selected && selected->id == id)
            manager.playoutStateMachine().clearPreview();
        // Both buffers are checked, so a cue loaded on A and on B is stopped on each.
        for (const model::ActiveBuffer buffer : {model::ActiveBuffer::a, model::ActiveBuffer::b}) {
            const auto& onBuffer = engine.currentProgramItem(buffer);
            if (!onBuffer || onBuffer->id != id)
                continue;
            if (const PlaybackEngine::Player player = engine.programMediaPlayer(buffer))
                player->setRate(0.0F);
            engine.stopBuffer(buffer);
        }
    }
    // Matching is by set membership, so a duplicate id or an id that is not in the list removes
    // nothing extra.
    manager.editItems([&removed](std::vector<model::PlaylistItem>& list) {
        std::erase_if(list, [&removed](const model::PlaylistItem& cue) { return removed.contains(cue.id); });
    });
    QSet<QUuid> remaining = manager.selectedItemIds();
    for (const QUuid& id : ids)
        remaining.remove(id);
    manager.setSelectedItemIds(std::move(remaining));
    if (const auto& selected = manager.selectedItem(); selected && removed.contains(selected->id))
        manager.setSelectedItem(std::nullopt);
    // The early return needs both a remaining selected cue and a non-empty multi-selection.
    // Otherwise the controller selects the first remaining cue, or both selections are cleared
    // when the list is now empty.
    if (manager.selectedItem() && !manager.selectedItemIds().isEmpty())
        return;
    if (!manager.items().empty()) {
        const model::PlaylistItem first = manager.items().front();
        manager.playbackController().selectItem(first);
    } else {
        manager.setSelectedItem(std::nullopt);
        manager.setSelectedItemIds({});
    }
}

void PlaylistManager::removeItems(const std::vector<QUuid>& ids, const QString& name)
{
    platform::requireMainThread("removeItems");
    platform::UndoManager& undo = *undoManager_;
    if (!undo.isUndoing() && !undo.isRedoing())
        undo.setActionName(name);
    // Entries are recorded in list order with their indices from before the removal. For example,
    // removing B and D from [A,B,C,D] records (1,B) and (3,D).
    const QSet<QUuid> wanted(ids.begin(), ids.end());
    RemovalRecord record;
    const std::vector<model::PlaylistItem>& list = items();
    for (size_t i = 0; i < list.size(); ++i) {
        if (wanted.contains(list[i].id))
            record.push_back(RemovedCue{qsizetype(i), list[i]});
    }
    // When nothing matches, no undo step is registered and takeCuesOut is not called, so no buffer
    // is stopped.
    if (record.empty())
        return;
    undo.registerUndo(this, [this, record = std::move(record), name]() mutable {
        restoreItems(std::move(record), name);
    });
    // This gets the caller's ids rather than only the matched ones.
    takeCuesOut(*this, ids);
}

void PlaylistManager::restoreItems(RemovalRecord record, const QString& name)
{
    platform::requireMainThread("restoreItems");
    platform::UndoManager& undo = *undoManager_;
    if (!undo.isUndoing() && !undo.isRedoing())
        undo.setActionName(name);
    std::vector<QUuid> ids;
    ids.reserve(record.size());
    for (const RemovedCue& entry : record)
        ids.push_back(entry.cue.id);
    // This redo step removes the same ids again and re-registers a restore. Undo and redo
    // therefore keep alternating.
    undo.registerUndo(this, [this, ids, name] { removeItems(ids, name); });
    // Ascending index order lets each insert land at its old place. Restoring (1,B) and (3,D) into
    // [A,C] gives [A,B,C] and then [A,B,C,D].
    std::stable_sort(record.begin(), record.end(),
                     [](const RemovedCue& l, const RemovedCue& r) { return l.index < r.index; });
    if (record.empty())
        return;
    // This is copied before the loop, because the loop moves each cue out of the record.
    model::PlaylistItem lowest = record.front().cue;
    for (RemovedCue& entry : record) {
        editItems([&entry](std::vector<model::PlaylistItem>& list) {
            // The clamp keeps the insert within the list if the list has shrunk since the removal.
            const qsizetype at = std::clamp<qsizetype>(entry.index, 0, qsizetype(list.size()));
            list.insert(list.begin() + at, std::move(entry.cue));
        });
    }
    setSelectedItem(std::move(lowest));
    setSelectedItemIds(QSet<QUuid>(ids.begin(), ids.end()));
}

// Each undo of a reorder re-registers the opposite order, so undo and redo flip between the two
// lists for as long as they are used.
void PlaylistManager::registerReorderUndo(std::vector<model::PlaylistItem> before,
                                          std::vector<model::PlaylistItem> after)
{
    platform::requireMainThread("registerReorderUndo");
    platform::UndoManager& undo = *undoManager_;
    if (!undo.isUndoing() && !undo.isRedoing())
        undo.setActionName(PlaybackController::localizedName(PlaybackController::kReorderCuesName));
    undo.registerUndo(this, [this, before = std::move(before), after = std::move(after)]() mutable {
        // setItems must run before the move below, because the move leaves `before` empty.
        setItems(before);
        registerReorderUndo(std::move(after), std::move(before));
    });
}

}  // namespace tv::playout

namespace tv::playout {

// ---- undo history ----

void PlaylistManager::observeUndoManager()
{
    platform::UndoManager* undo = undoManager_.get();
    // Each recorder runs as a task of its own on a later turn, after the
    // code that undid, redid or closed the group has returned; the close
    // hands over what the undo manager reported at that moment.
    connect(undo, &platform::UndoManager::didUndo, this, [this] {
        QMetaObject::invokeMethod(this, [this] { recordUndo(); }, Qt::QueuedConnection);
    });
    connect(undo, &platform::UndoManager::didRedo, this, [this] {
        QMetaObject::invokeMethod(this, [this] { recordRedo(); }, Qt::QueuedConnection);
    });
    connect(undo, &platform::UndoManager::didCloseGroup, this, [this, undo] {
        const ClosedGroup group{undo->isUndoing(), undo->isRedoing(), undo->groupingLevel(), undo->undoActionName()};
        QMetaObject::invokeMethod(this, [this, group] { recordUndoGroup(group); }, Qt::QueuedConnection);
    });
}

// A name is added only for a top-level group closed outside undo and redo. A new action then
// clears the redo names. objectWillChange fires even when nothing is recorded.
void PlaylistManager::recordUndoGroup(const ClosedGroup& group)
{
    Q_EMIT objectWillChange();
    if (group.isUndoing || group.isRedoing || group.groupingLevel != 0)
        return;
    undoStack_.append(group.actionName.isEmpty() ? QString::fromLatin1(kUnnamedUndoAction) : group.actionName);
    Q_EMIT undoStackChanged();
    if (!redoStack_.isEmpty()) {
        redoStack_.clear();
        Q_EMIT redoStackChanged();
    }
}

// The newest undo name moves to the end of the redo list, and an empty undo list is ignored.
void PlaylistManager::recordUndo()
{
    Q_EMIT objectWillChange();
    if (undoStack_.isEmpty())
        return;
    redoStack_.append(undoStack_.takeLast());
    Q_EMIT undoStackChanged();
    Q_EMIT redoStackChanged();
}

void PlaylistManager::recordRedo()
{
    Q_EMIT objectWillChange();
    if (redoStack_.isEmpty())
        return;
    undoStack_.append(redoStack_.takeLast());
    Q_EMIT undoStackChanged();
    Q_EMIT redoStackChanged();
}

void PlaylistManager::clearUndoHistory()
{
    // The manager's actions are removed before the name lists are emptied, so no step is left
    // without a name.
    undoManager_->removeAllActions();
    Q_EMIT objectWillChange();
    undoStack_.clear();
    redoStack_.clear();
    Q_EMIT undoStackChanged();
    Q_EMIT redoStackChanged();
}

void PlaylistManager::undoToHistoryIndex(qsizetype index)
{
    if (index < -1 || index >= undoStack_.size())
        return;
    // The index names the entry that stays newest, and -1 undoes everything. With 4 names and
    // index 1, steps is 2. The count is fixed up front, because the queued recorders shrink the
    // lists only later.
    const qsizetype steps = undoStack_.size() - 1 - index;
    for (qsizetype i = 0; i < steps; ++i) {
        if (undoManager_->canUndo())
            undoManager_->undo();
    }
}

void PlaylistManager::redoToHistoryIndex(qsizetype index)
{
    if (index < 0 || index >= redoStack_.size())
        return;
    // The redo names are newest last. With 3 names and index 1, steps is 2, so the entries at 2
    // and 1 are reapplied; index 0 redoes all of them.
    const qsizetype steps = redoStack_.size() - index;
    for (qsizetype i = 0; i < steps; ++i) {
        if (undoManager_->canRedo())
            undoManager_->redo();
    }
}

}  // namespace tv::playout
