/*
 * Chooses the cue an inspector control reads from, and sends a write either as one batch update
 * over the selection or as an update of a changed copy of the selected cue.
 */
#include "ui/inspector/CueFieldBinding.h"

#include "playout/PlaylistManager.h"

namespace tv::ui::inspector {

const model::PlaylistItem* representativeCue(const playout::PlaylistManager& hub)
{
    // The single selected cue wins over the multi-selection, even when that holds other cues.
    if (hub.selectedItem())
        return &*hub.selectedItem();
    const QSet<QUuid>& ids = hub.selectedItemIds();
    if (ids.isEmpty())
        return nullptr;
    // Otherwise the first multi-selected cue in list order; ids not found in the list are skipped,
    // so a selection of such ids alone gives null.
    for (const model::PlaylistItem& cue : hub.items())
        if (ids.contains(cue.id))
            return &cue;
    return nullptr;
}

std::vector<const model::PlaylistItem*> multiSelectedCues(const playout::PlaylistManager& hub)
{
    std::vector<const model::PlaylistItem*> cues;
    const QSet<QUuid>& ids = hub.selectedItemIds();
    if (ids.isEmpty())
        return cues;
    for (const model::PlaylistItem& cue : hub.items())
        if (ids.contains(cue.id))
            cues.push_back(&cue);
    return cues;
}

bool isBatch(const playout::PlaylistManager& hub) { return hub.selectedItemIds().size() > 1; }

void writeSelected(playout::PlaylistManager& hub, bool wholeSelection, const Mutation& mutation)
{
    // The flag alone is not enough: with one or no id selected the write falls to the single-cue
    // path.
    if (wholeSelection && isBatch(hub)) {
        hub.playbackController().updateSelectedItems(mutation);
        return;
    }
    if (!hub.selectedItem())
        return;
    // The mutation runs on a copy, which is then sent as one update.
    model::PlaylistItem copy = *hub.selectedItem();
    mutation(copy);
    hub.playbackController().updateItem(copy);
}

}  // namespace tv::ui::inspector
