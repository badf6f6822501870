#pragma once
// The menu bar's titles, enablement and key equivalents as plain
// functions of what the menus read. Pure, any thread.

#include "app/KeyboardShortcut.h"

#include <QKeySequence>
#include <QString>

#include <optional>

namespace tv::ui::menu_rules {

// "Undo Move Cue", or "Undo" when nothing can be undone or the step has no name.
[[nodiscard]] QString undoTitle(bool canUndo, const QString& actionName);
[[nodiscard]] QString redoTitle(bool canRedo, const QString& actionName);

struct CueMenuState {
    bool hasSelectedCue = false;
    bool isShowModeLocked = false;
    qsizetype cueCount = 0;
};
[[nodiscard]] bool isClearPlaylistEnabled(const CueMenuState& state);
[[nodiscard]] bool isDuplicateOrDeleteEnabled(const CueMenuState& state);
[[nodiscard]] bool isSortEnabled(const CueMenuState& state);
[[nodiscard]] bool isRenumberEnabled(const CueMenuState& state);

// The menu shortcut of a binding: only combinations with Ctrl or Super.
[[nodiscard]] QKeySequence keyEquivalent(const std::optional<app::KeyboardShortcut>& binding);

// "Check for Updates...": never while a show is active or project outputs are open.
[[nodiscard]] bool isCheckForUpdatesEnabled(bool canCheckForUpdates, bool isShowActive, bool isProjectOutputActive);
// The tooltip says why updates are paused; it does not depend on whether checks are possible.
[[nodiscard]] QString checkForUpdatesToolTip(bool isShowActive, bool isProjectOutputActive);

inline constexpr const char* kOutputPatchBay = "Output Patch Bay...";
inline constexpr const char* kEnterCompositorMode = "Enter Stage Compositor Mode";
inline constexpr const char* kExitCompositorMode = "Exit Stage Compositor Mode";
inline constexpr const char* kNoRecentProjects = "No Recent Projects";
inline constexpr const char* kClearRecentMenu = "Clear Menu";
inline constexpr const char* kRecentProjectsKey = "recentProjectsList";

}  // namespace tv::ui::menu_rules
