#pragma once
// Whether a key press belongs to the show: the rules of the keyboard
// handler's filter over plain facts about the press, so that the handler's
// key press and its dry run for Qt's shortcut override decide alike. Pure
// functions, any thread.

#include "app/KeyboardAction.h"

#include <optional>

namespace tv::app {

struct KeyPressSituation {
    bool isRecording = false;       // the shortcut editor waits for a press
    bool inExcludedWindow = false;  // the press's window is the preferences window
    bool hasModalWindow = false;    // a modal dialog or alert runs
    bool inSheet = false;           // the target window is or carries a window-modal dialog
    bool textInputFocused = false;  // the key window's focus widget takes text
    bool isCompositorMode = false;
    bool hasHub = false;
    bool isAutoRepeat = false;
    // The press is addressed to a popup (a menu, a combo box's list, a
    // completer): the popup takes every key.
    bool inPopup = false;
    std::optional<KeyboardAction> action;  // what the press is bound to
};

enum class KeyPressVerdict {
    letThrough,  // the press goes on to the widgets and menus
    record,      // the shortcut editor takes it
    perform,     // the action runs; the press is swallowed
    swallow,     // a held key's repeat, eaten
};

struct KeyPressDecision {
    KeyPressVerdict verdict = KeyPressVerdict::letThrough;
    bool cancelsRecording = false;  // a press outside the preferences ends recording first

    friend bool operator==(const KeyPressDecision&, const KeyPressDecision&) = default;
};

[[nodiscard]] KeyPressDecision decideKeyPress(const KeyPressSituation& press);

}  // namespace tv::app
