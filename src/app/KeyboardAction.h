#pragma once
// The 21 show actions the operator can bind to keys, their sections of the
// shortcut list and their factory shortcuts. The raw value of an action is
// its name; it is also the key of a stored customisation. Pure values, any
// thread.

#include "app/KeyboardShortcut.h"

#include <QString>
#include <QStringView>

#include <array>
#include <map>
#include <optional>

namespace tv::app {

enum class KeyboardActionCategory {
    playout,
    cueEditing,
    compositor,
};

enum class KeyboardAction {
    selectPreviousItem,
    selectNextItem,
    clearPreview,
    takeGo,
    endAll,
    togglePlayPause,
    duplicateItem,
    deleteItem,
    setInPoint,
    setOutPoint,
    resetInOut,
    toggleLinked,
    toggleLooping,
    compositorToggleFullscreen,
    compositorSplitClip,
    compositorSelectAll,
    compositorAddMarker,
    compositorToggleSnapping,
    compositorCopy,
    compositorPaste,
    compositorDeleteClip,
};

inline constexpr std::array<KeyboardAction, 21> kAllKeyboardActions = {
    KeyboardAction::selectPreviousItem,       KeyboardAction::selectNextItem,
    KeyboardAction::clearPreview,             KeyboardAction::takeGo,
    KeyboardAction::endAll,                   KeyboardAction::togglePlayPause,
    KeyboardAction::duplicateItem,            KeyboardAction::deleteItem,
    KeyboardAction::setInPoint,               KeyboardAction::setOutPoint,
    KeyboardAction::resetInOut,               KeyboardAction::toggleLinked,
    KeyboardAction::toggleLooping,            KeyboardAction::compositorToggleFullscreen,
    KeyboardAction::compositorSplitClip,      KeyboardAction::compositorSelectAll,
    KeyboardAction::compositorAddMarker,      KeyboardAction::compositorToggleSnapping,
    KeyboardAction::compositorCopy,           KeyboardAction::compositorPaste,
    KeyboardAction::compositorDeleteClip,
};

// The raw value: the case name ("takeGo").
[[nodiscard]] QString toString(KeyboardAction action);
// Exactly one of the 21 names; nothing for any other text.
[[nodiscard]] std::optional<KeyboardAction> fromString(QStringView name, KeyboardAction* /*tag*/);
// The section title ("Playout & Transport").
[[nodiscard]] QString toString(KeyboardActionCategory category);

// Shown in the shortcut editor and in notices ("Take / Go").
[[nodiscard]] QString title(KeyboardAction action);
[[nodiscard]] KeyboardActionCategory category(KeyboardAction action);

using KeyboardBindings = std::map<KeyboardAction, KeyboardShortcut>;
// The factory binding of every action; no two are equal.
[[nodiscard]] const KeyboardBindings& defaultKeyboardBindings();

}  // namespace tv::app
