/*
 * Runs a single row drag of the cue list against the playlist manager. begin stores the dragged
 * cue and a copy of the list; each enter moves the dragged cue to the hovered row through
 * editItems; drop or end then turn the net difference into one reorder undo step. enter does
 * nothing until begin has set a dragged cue, and once registerIfChanged clears the copy, later
 * calls register nothing. The Show Mode lock is checked at every enter and again at the drop.
 */
#include "ui/playlist/PlaylistDragController.h"

#include "diagnostics/ErrorManager.h"
#include "playout/PlaylistManager.h"

#include <algorithm>

namespace tv::ui {

using namespace Qt::Literals::StringLiterals;

PlaylistDragController::PlaylistDragController(playout::PlaylistManager& hub, diagnostics::ErrorManager* errors)
    : hub_(hub), errors_(errors)
{
}

void PlaylistDragController::begin(const model::PlaylistItem& dragged)
{
    dragged_ = dragged;
    // The copy is the "before" side of the undo step. refusalLogged_ is cleared so each drag can
    // log at most one refusal.
    snapshot_ = hub_.items();
    refusalLogged_ = false;
}

bool PlaylistDragController::enter(const QUuid& target)
{
    if (hub_.isShowModeLocked() || !dragged_)
        return false;
    const std::vector<model::PlaylistItem>& items = hub_.items();
    const auto at = [&items](const QUuid& id) -> std::optional<size_t> {
        const auto found = std::find_if(items.begin(), items.end(), [&id](const auto& cue) { return cue.id == id; });
        if (found == items.end())
            return std::nullopt;
        return static_cast<size_t>(found - items.begin());
    };
    // Both positions are looked up by id on each call, because earlier enters have already moved
    // the dragged cue. from equal to to means the pointer is over the dragged cue's own row.
    const std::optional<size_t> from = at(dragged_->id);
    const std::optional<size_t> to = at(target);
    if (!from || !to || *from == *to)
        return false;
    const size_t f = *from;
    const size_t t = *to;
    // Worked example with [A,B,C,D]: f 1 and t 3 give [A,C,D,B], while f 3 and t 1 give [A,D,B,C].
    hub_.editItems([f, t](std::vector<model::PlaylistItem>& list) {
        // The dragged cue ends at `t`; those between shift towards its old place.
        if (f < t)
            std::rotate(list.begin() + static_cast<std::ptrdiff_t>(f), list.begin() + static_cast<std::ptrdiff_t>(f) + 1,
                        list.begin() + static_cast<std::ptrdiff_t>(t) + 1);
        else
            std::rotate(list.begin() + static_cast<std::ptrdiff_t>(t), list.begin() + static_cast<std::ptrdiff_t>(f),
                        list.begin() + static_cast<std::ptrdiff_t>(f) + 1);
    });
    return true;
}

bool PlaylistDragController::acceptsMove() const
{
    return !hub_.isShowModeLocked();
}

bool PlaylistDragController::drop()
{
    const bool locked = hub_.isShowModeLocked();
    // The dragged cue is cleared even on a refused drop, but the copy is kept, so end can still
    // register the reorder already made live.
    dragged_.reset();
    if (locked) {
        if (errors_ && !refusalLogged_) {
            errors_->report(u"Cue reordering refused: Show Mode is locked."_s, diagnostics::ErrorSeverity::warning,
                            diagnostics::KnownErrorCategory::general);
        }
        // The flag is set even when errors_ is null, so a later drop in the same drag never logs
        // either.
        refusalLogged_ = true;
        return false;
    }
    registerIfChanged();
    return true;
}

void PlaylistDragController::end()
{
    // A reorder made before Esc, a drop elsewhere or the lock keeps its undo.
    registerIfChanged();
    dragged_.reset();
    snapshot_.reset();
}

void PlaylistDragController::registerIfChanged()
{
    if (!snapshot_)
        return;
    // A drag that put the cue back where it started leaves the list unchanged and registers
    // nothing.
    if (*snapshot_ != hub_.items())
        hub_.registerReorderUndo(std::move(*snapshot_), hub_.items());
    snapshot_.reset();
}

}  // namespace tv::ui
