// PlaybackController: construction, names, selection, and the single and
// batch edit with the push to the preview and the program buffers.

#include "playout/PlaybackController.h"

#include "audio/AudioEQProcessor.h"
#include "audio/AudioEngine.h"
#include "media/MediaEnginePlayer.h"
#include "platform/MainThread.h"
#include "platform/UndoManager.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlaylistService.h"
#include "playout/PlayoutStateMachine.h"

#include <QCoreApplication>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace tv::playout {

SelectionModifiers SelectionModifiers::fromKeyboard(Qt::KeyboardModifiers modifiers)
{
    // Control is reported as command, so a Control-click toggles membership in the selection.
    return SelectionModifiers{modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier)};
}

PlaybackController::PlaybackController(PlaylistManager* manager) : manager_(manager) {}

PlaybackController::~PlaybackController() = default;

QString PlaybackController::localizedName(const char* name)
{
    // The context string must match the QT_TRANSLATE_NOOP context of the k…Name constants, or the
    // lookup finds no translation.
    return QCoreApplication::translate("PlaybackController", name);
}

QString PlaybackController::batchEditName(qint64 count)
{
    // %1 takes the count, so 3 gives the translated form of "Batch Edit (3 Cues)".
    return QCoreApplication::translate("PlaybackController", "Batch Edit (%1 Cues)").arg(count);
}

QString PlaybackController::deleteCueName(qsizetype index, const QString& cueName)
{
    // User-perceived characters: an emoji or a letter with a combining
    // accent counts once.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, cueName);
    // Each boundary the finder moves to closes one grapheme. When the tenth grapheme closes, cut
    // records its end position in UTF-16 units.
    int count = 0;
    qsizetype cut = cueName.size();
    while (finder.toNextBoundary() != -1) {
        ++count;
        if (count == kDeleteNameLength)
            cut = finder.position();
    }
    // Take "Opening Titles", which has 14 graphemes. cut is set to 10 and 14 > 10, so the result
    // is "Opening Ti...". A name of exactly 10 graphemes is shown whole, and an empty name stays
    // empty.
    const QString shown = count > kDeleteNameLength ? cueName.left(cut) + QStringLiteral("...") : cueName;
    // index is 0-based, so the name shows index + 1: index 2 becomes "Delete Cue 3: …".
    return QStringLiteral("Delete Cue ") + QString::number(index + 1) + QStringLiteral(": ") + shown;
}

// ---- selection ----

bool PlaybackController::isItemSelected(const QUuid& id) const
{
    const PlaylistManager* manager = manager_.data();
    // The QPointer becomes null once the hub is destroyed, so every query answers false after
    // that.
    if (!manager)
        return false;
    // The previewed cue counts as selected even when its id is not in the multiple-selection set.
    if (const auto& selected = manager->selectedItem(); selected && selected->id == id)
        return true;
    return manager->selectedItemIds().contains(id);
}

void PlaybackController::toggleMultiSelect(const model::PlaylistItem& cue)
{
    platform::requireMainThread("toggleMultiSelect");
    PlaylistManager* manager = manager_.data();
    if (!manager)
        return;
    // The set is copied and changed locally, then written back as a whole.
    QSet<QUuid> ids = manager->selectedItemIds();
    if (!ids.contains(cue.id)) {
        ids.insert(cue.id);
        manager->setSelectedItemIds(std::move(ids));
        // Adding a cue loads it into the preview only when nothing is previewed; otherwise the
        // current preview stays.
        if (!manager->selectedItem())
            manager->playoutStateMachine().loadCue(cue);
        return;
    }
    ids.remove(cue.id);
    // The set is passed by copy here because ids is still read below to choose the next preview.
    manager->setSelectedItemIds(ids);
    const auto& selected = manager->selectedItem();
    // Removing a cue that is not the previewed one leaves the preview untouched.
    if (!selected || selected->id != cue.id)
        return;
    std::optional<model::PlaylistItem> next;
    if (!ids.isEmpty())
        next = manager->itemWithID(*ids.cbegin());
    if (next) {
        manager->playoutStateMachine().loadCue(*next);
    } else {
        manager->playoutStateMachine().clearPreview();
        // With no replacement, the preview is emptied and the selected copy is dropped; the id set
        // was already updated above.
        manager->setSelectedItem(std::nullopt);
    }
}

void PlaybackController::userSelectItem(const model::PlaylistItem& cue, SelectionModifiers modifiers)
{
    platform::requireMainThread("userSelectItem");
    PlaylistManager* manager = manager_.data();
    if (!manager)
        return;
    // Command takes precedence: Command+Shift toggles rather than extending a range.
    if (modifiers.command) {
        toggleMultiSelect(cue);
        return;
    }
    if (modifiers.shift) {
        std::optional<QUuid> anchor;
        // The range anchor is the previewed cue. Failing that, it is the first cue in list order
        // that belongs to the multiple selection.
        if (const auto& selected = manager->selectedItem()) {
            anchor = selected->id;
        } else {
            for (const model::PlaylistItem& item : manager->items()) {
                if (manager->selectedItemIds().contains(item.id)) {
                    anchor = item.id;
                    break;
                }
            }
        }
        if (anchor) {
            const auto from = manager->indexOf(*anchor);
            const auto to = manager->indexOf(cue.id);
            // If either end is no longer in the list, the click does nothing.
            if (!from || !to)
                return;
            QSet<QUuid> ids = manager->selectedItemIds();
            // The range is added to the existing set, in either direction: an anchor at index 5
            // and a click at index 2 add indexes 2 through 5.
            for (qsizetype i = std::min(*from, *to); i <= std::max(*from, *to); ++i)
                ids.insert(manager->items()[size_t(i)].id);
            manager->setSelectedItemIds(std::move(ids));
            if (!manager->selectedItem())
                manager->playoutStateMachine().loadCue(cue);
            return;
        }
    }
    // A plain click, or a Shift-click with no anchor, becomes a single selection.
    selectItem(cue);
}

void PlaybackController::selectItem(const model::PlaylistItem& cue)
{
    platform::requireMainThread("selectItem");
    PlaylistManager* manager = manager_.data();
    if (!manager)
        return;
    const model::PlaylistItem chosen = cue;  // `cue` may be an entry of the list
    // The multiple selection is replaced by this one id before the cue is loaded into the preview.
    manager->setSelectedItemIds({chosen.id});
    manager->playoutStateMachine().loadCue(chosen);
}

void PlaybackController::selectItemAndPlay(const model::PlaylistItem& cue)
{
    platform::requireMainThread("selectItemAndPlay");
    selectItem(cue);
    // Playback starts only if the hub survived the selection.
    if (PlaylistManager* manager = manager_.data())
        manager->startPreviewPlayback();
}

void PlaybackController::selectPreviousItem()
{
    platform::requireMainThread("selectPreviousItem");
    PlaylistManager* manager = manager_.data();
    if (!manager)
        return;
    if (const auto index = neighbourItemIndex(-1))
        selectItem(manager->items()[size_t(*index)]);
}

void PlaybackController::selectNextItem()
{
    platform::requireMainThread("selectNextItem");
    PlaylistManager* manager = manager_.data();
    if (!manager)
        return;
    if (const auto index = neighbourItemIndex(+1))
        selectItem(manager->items()[size_t(*index)]);
}

std::optional<qsizetype> PlaybackController::neighbourItemIndex(int step)
{
    platform::requireMainThread("neighbourItemIndex");
    PlaylistManager* manager = manager_.data();
    if (!manager || manager->items().empty())
        return std::nullopt;
    const qsizetype count = qsizetype(manager->items().size());
    if (const auto& selected = manager->selectedItem()) {
        if (const auto i = manager->indexOf(selected->id)) {
            const qsizetype target = *i + step;
            // Moving from the previewed cue past either end yields nothing, so "next" on the last
            // cue does nothing.
            if (target >= 0 && target < count)
                return target;
            return std::nullopt;
        }
    }
    std::optional<qsizetype> first;
    std::optional<qsizetype> last;
    // Without a preview that is in the list, the first and last selected indexes in list order are
    // found.
    for (qsizetype i = 0; i < count; ++i) {
        if (!manager->selectedItemIds().contains(manager->items()[size_t(i)].id))
            continue;
        if (!first)
            first = i;
        last = i;
    }
    qsizetype target = 0;
    // Example with count 5 and selected indexes 1 and 3: +1 gives 4 and -1 gives 0. With nothing
    // selected, +1 gives 0 and -1 gives 4.
    if (step > 0)
        target = last ? *last + step : 0;
    else
        target = first ? *first + step : count - 1;
    // The clamp keeps the multiple-selection case in range: a last index of 4 plus 1 gives 5,
    // which is clamped to 4.
    return std::clamp<qsizetype>(target, 0, count - 1);
}

// ---- single and batch edit ----

void PlaybackController::setNameOutsideReplay(PlaylistManager& manager, const QString& name)
{
    platform::UndoManager& undo = manager.undoManager();
    // During an undo or redo replay the step keeps its original name rather than being renamed.
    if (!undo.isUndoing() && !undo.isRedoing())
        undo.setActionName(name);
}

void PlaybackController::updateItem(const model::PlaylistItem& cue)
{
    platform::requireMainThread("updateItem");
    PlaylistManager* manager = manager_.data();
    if (!manager)
        return;
    const auto index = manager->indexOf(cue.id);
    // A cue whose id is not in the list is ignored: no undo, no write, no push.
    if (!index)
        return;
    const model::PlaylistItem edited = cue;  // `cue` may be an entry of the list
    const model::PlaylistItem& old = manager->items()[size_t(*index)];
    // An identical cue registers no undo step, but it is still written back and pushed.
    const bool changed = !(old == edited);
    if (changed) {
        setNameOutsideReplay(*manager, PlaylistService::undoActionName(old, edited));
        // The previous value is captured by copy. Undo calls updateItem with it, and that call
        // registers the inverse step, which serves as the redo.
        manager->undoManager().registerUndo(this, [this, previous = old] { updateItem(previous); });
    }
    manager->editItems([&](std::vector<model::PlaylistItem>& list) { list[size_t(*index)] = edited; },
                       changed ? PlaylistManager::ItemsChange::show : PlaylistManager::ItemsChange::unchanged);
    // The edited cue reaches the selected copy, the preview and any program buffer that holds it,
    // even when it is unchanged.
    pushEdited(*manager, edited);
}

void PlaybackController::updateSelectedItems(const Mutation& mutation)
{
    platform::requireMainThread("updateSelectedItems");
    PlaylistManager* manager = manager_.data();
    if (!manager)
        return;
    std::vector<QUuid> ids;
    // The multiple selection wins. Only when it is empty is the previewed cue edited alone.
    if (!manager->selectedItemIds().isEmpty())
        ids.assign(manager->selectedItemIds().cbegin(), manager->selectedItemIds().cend());
    else if (const auto& selected = manager->selectedItem())
        ids.push_back(selected->id);

    platform::UndoManager& undo = manager->undoManager();
    // Grouping turns every per-cue undo below into one named undo step.
    undo.beginGrouping();
    // Three ids give "Batch Edit (3 Cues)"; one id, or none, gives "Edit Cue Properties".
    setNameOutsideReplay(*manager, ids.size() >= 2 ? batchEditName(qint64(ids.size()))
                                                   : localizedName(kEditCuePropertiesName));
    for (const QUuid& id : ids) {
        const auto index = manager->indexOf(id);
        // Ids that are no longer in the list are skipped.
        if (!index)
            continue;
        const size_t i = size_t(*index);
        // old is taken by value because editItems replaces the list entry it would otherwise refer
        // to.
        model::PlaylistItem old = manager->items()[i];
        model::PlaylistItem now = old;
        mutation(now);
        const bool changed = !(old == now);
        manager->editItems([&](std::vector<model::PlaylistItem>& list) { list[i] = now; },
                           changed ? PlaylistManager::ItemsChange::show : PlaylistManager::ItemsChange::unchanged);
        if (changed)
            undo.registerUndo(this, [this, previous = std::move(old)] { updateItem(previous); });
        pushEdited(*manager, now);
    }
    undo.endGrouping();
}

void PlaybackController::pushEdited(PlaylistManager& manager, const model::PlaylistItem& cue)
{
    PlaybackEngine& engine = manager.playbackEngine();
    // The EQ bands are resolved once and shared by the preview and both program buffers.
    const auto bands = cue.resolvedParametricEQBands();
    // The preview is refreshed only when this cue is the selected one. Its rate is set only while
    // the preview is playing.
    if (const auto& selected = manager.selectedItem(); selected && selected->id == cue.id) {
        manager.setSelectedItem(cue);
        if (const auto& eq = manager.previewEQProcessor())
            eq->updateBands(bands);
        if (engine.isPreviewPlaying()) {
            if (const PlaybackEngine::Player player = engine.previewMediaPlayer())
                player->setRate(float(cue.playbackSpeed));
        }
    }
    // Both buffers are checked. Each one holding the cue gets the new copy and its EQ bands, even
    // when it is not the active side.
    for (const model::ActiveBuffer buffer : {model::ActiveBuffer::a, model::ActiveBuffer::b}) {
        const auto& onBuffer = engine.currentProgramItem(buffer);
        if (!onBuffer || onBuffer->id != cue.id)
            continue;
        engine.setCurrentProgramItem(buffer, cue);
        const auto& eq =
            buffer == model::ActiveBuffer::a ? manager.programAEQProcessor() : manager.programBEQProcessor();
        if (eq)
            eq->updateBands(bands);
        // Only the active buffer's player gets a new volume and rate.
        if (engine.activeBufferSide() != buffer)
            continue;
        const PlaybackEngine::Player player = engine.programMediaPlayer(buffer);
        if (!player)
            continue;
        // While the engine is muted, the player volume is left as the mute set it.
        if (!engine.isMuted()) {
            // The cue level under the master, as the load, the fades and the
            // crossfade set it: an edit must not jump the on-air level.
            const double level = cue.isMuted ? 0.0 : cue.volume / 100.0;
            player->setVolume(float(level * double(manager.audioEngine().masterVolume())));
        }
        // A frozen or stopped player (rate 0) is not given a rate, so an edit never restarts it.
        if (!engine.isFrozen() && player->rate() > 0.0F)
            player->setRate(float(cue.playbackSpeed));
    }
}

}  // namespace tv::playout
