/*
 * Cue selection for playout tests. selectItem records the id and, with a hub attached, makes it
 * the hub's only selected id and loads it as preview through the state machine. neighbourItemIndex
 * finds the list index `step` away from the selection.
 */
#include "FakeCueSelection.h"

#include "playout/PlaylistManager.h"
#include "playout/PlayoutStateMachine.h"

#include <algorithm>

namespace tv::playout::test {

FakeCueSelection::FakeCueSelection() = default;
FakeCueSelection::~FakeCueSelection() = default;

void FakeCueSelection::selectItem(const model::PlaylistItem& cue)
{
    selected.push_back(cue.id);
    if (!hub)
        return;
    hub->setSelectedItemIds({cue.id});
    hub->playoutStateMachine().loadCue(cue);
}

std::optional<qsizetype> FakeCueSelection::neighbourItemIndex(int step)
{
    if (!hub || hub->items().empty())
        return std::nullopt;
    const qsizetype count = qsizetype(hub->items().size());
    if (const auto& sel = hub->selectedItem()) {
        if (const auto i = hub->indexOf(sel->id)) {
            const qsizetype n = *i + step;
            // A single selected item gives nullopt past either end rather than clamping.
            return n >= 0 && n < count ? std::optional<qsizetype>(n) : std::nullopt;
        }
    }
    std::vector<qsizetype> positions;
    for (qsizetype i = 0; i < count; ++i) {
        if (hub->selectedItemIds().contains(hub->items()[size_t(i)].id))
            positions.push_back(i);
    }
    if (positions.empty())
        return step > 0 ? 0 : count - 1;
    // With several selected, forward steps from the last one and backward from the first. With
    // count 5, positions {1, 3} and step +3, 6 is clamped to 4.
    const qsizetype n = step > 0 ? positions.back() + step : positions.front() + step;
    return std::clamp<qsizetype>(n, 0, count - 1);
}

}  // namespace tv::playout::test
