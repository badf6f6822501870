/*
 * Computes each menu item's title, enabled state, tooltip and key sequence from flags and counts
 * the caller passes in, so the menu code only reads state and applies the results. No state is
 * kept between calls.
 */
#include "ui/shell/MenuRules.h"

namespace tv::ui::menu_rules {

QString undoTitle(bool canUndo, const QString& actionName)
{
    // An empty action name falls back to the bare word even when undo is possible, so the title
    // never ends with a trailing space.
    return canUndo && !actionName.isEmpty() ? QStringLiteral("Undo ") + actionName : QStringLiteral("Undo");
}

QString redoTitle(bool canRedo, const QString& actionName)
{
    return canRedo && !actionName.isEmpty() ? QStringLiteral("Redo ") + actionName : QStringLiteral("Redo");
}

bool isClearPlaylistEnabled(const CueMenuState& state) { return state.cueCount > 0; }

bool isDuplicateOrDeleteEnabled(const CueMenuState& state) { return state.hasSelectedCue; }

// At least two cues are needed for a sort to reorder anything. Sort and renumber are both refused
// while show mode is locked, whatever the count.
bool isSortEnabled(const CueMenuState& state) { return !state.isShowModeLocked && state.cueCount >= 2; }

bool isRenumberEnabled(const CueMenuState& state) { return !state.isShowModeLocked && state.cueCount >= 1; }

bool isCheckForUpdatesEnabled(bool canCheckForUpdates, bool isShowActive, bool isProjectOutputActive)
{
    // All three conditions must hold; the tooltip below uses only the two show flags.
    return canCheckForUpdates && !isShowActive && !isProjectOutputActive;
}

QString checkForUpdatesToolTip(bool isShowActive, bool isProjectOutputActive)
{
    return isShowActive || isProjectOutputActive
               ? QStringLiteral("Updates are paused while a show is active (Show Mode locked, program loaded, or outputs open)")
               : QStringLiteral("Check for software updates");
}

QKeySequence keyEquivalent(const std::optional<app::KeyboardShortcut>& binding)
{
    // A missing binding and a binding with no key equivalent both end as an empty QKeySequence,
    // which leaves the menu item without a shortcut.
    const auto combination = binding ? binding->keyEquivalent() : std::nullopt;
    return combination ? QKeySequence(*combination) : QKeySequence();
}

}  // namespace tv::ui::menu_rules
