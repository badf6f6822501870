#include "app/KeyPressFilter.h"

namespace tv::app {

KeyPressDecision decideKeyPress(const KeyPressSituation& press)
{
    KeyPressDecision decision;
    // An open popup owns the keyboard, as a menu's own tracking loop does:
    // Return picks its entry, Esc closes it, and the shortcut editor keeps
    // waiting for its press.
    if (press.inPopup)
        return decision;
    if (press.isRecording) {
        if (press.inExcludedWindow) {
            decision.verdict = KeyPressVerdict::record;
            return decision;
        }
        decision.cancelsRecording = true;
    }
    if (press.hasModalWindow || press.inSheet || press.inExcludedWindow || press.textInputFocused || !press.action)
        return decision;
    const bool allowed = category(*press.action) != KeyboardActionCategory::compositor
                         || (press.hasHub && press.isCompositorMode);
    if (!allowed)
        return decision;
    // A held key repeats only the two selection moves.
    const bool repeats = *press.action == KeyboardAction::selectPreviousItem
                         || *press.action == KeyboardAction::selectNextItem;
    decision.verdict = press.isAutoRepeat && !repeats ? KeyPressVerdict::swallow : KeyPressVerdict::perform;
    return decision;
}

}  // namespace tv::app
