/*
 * Maps each show action to its raw name, its title and its section through one table that is
 * indexed by the action's value, and builds the factory bindings once. toString, title and
 * category read an action's row directly. fromString searches the rows by name. The section titles
 * come from a switch. Nothing here keeps state beyond the table and the lazily built bindings, so
 * every function can be called in any order.
 */
#include "app/KeyboardAction.h"

namespace tv::app {

namespace {

// One row per action: name is the raw value written into stored customisations, and title is the
// text the operator sees.
struct ActionRow {
    KeyboardAction action;
    const char* name;
    const char* title;
    KeyboardActionCategory category;
};

// Rows must stay in the enum's declaration order, because rowOf indexes by the action's value. For
// example, takeGo has value 3, so its row is kActionRows[3]. A new action needs its row at the
// same position as its enumerator.
constexpr ActionRow kActionRows[] = {
    {KeyboardAction::selectPreviousItem, "selectPreviousItem", "Select Previous Cue", KeyboardActionCategory::playout},
    {KeyboardAction::selectNextItem, "selectNextItem", "Select Next Cue", KeyboardActionCategory::playout},
    {KeyboardAction::clearPreview, "clearPreview", "Clear Preview", KeyboardActionCategory::playout},
    {KeyboardAction::takeGo, "takeGo", "Take / Go", KeyboardActionCategory::playout},
    {KeyboardAction::endAll, "endAll", "End All / Panic", KeyboardActionCategory::playout},
    {KeyboardAction::togglePlayPause, "togglePlayPause", "Play / Pause Preview", KeyboardActionCategory::playout},
    {KeyboardAction::duplicateItem, "duplicateItem", "Duplicate Selected Cue", KeyboardActionCategory::cueEditing},
    {KeyboardAction::deleteItem, "deleteItem", "Delete Selected Cue", KeyboardActionCategory::cueEditing},
    {KeyboardAction::setInPoint, "setInPoint", "Set In Point", KeyboardActionCategory::cueEditing},
    {KeyboardAction::setOutPoint, "setOutPoint", "Set Out Point", KeyboardActionCategory::cueEditing},
    {KeyboardAction::resetInOut, "resetInOut", "Reset In / Out Points", KeyboardActionCategory::cueEditing},
    {KeyboardAction::toggleLinked, "toggleLinked", "Toggle Cue Linked Mode", KeyboardActionCategory::cueEditing},
    {KeyboardAction::toggleLooping, "toggleLooping", "Toggle Cue Looping", KeyboardActionCategory::cueEditing},
    {KeyboardAction::compositorToggleFullscreen, "compositorToggleFullscreen", "Toggle Canvas Fullscreen",
     KeyboardActionCategory::compositor},
    {KeyboardAction::compositorSplitClip, "compositorSplitClip", "Split Clip at Playhead",
     KeyboardActionCategory::compositor},
    {KeyboardAction::compositorSelectAll, "compositorSelectAll", "Select All Clips", KeyboardActionCategory::compositor},
    {KeyboardAction::compositorAddMarker, "compositorAddMarker", "Add Cue Marker at Playhead",
     KeyboardActionCategory::compositor},
    {KeyboardAction::compositorToggleSnapping, "compositorToggleSnapping", "Toggle Magnetic Snapping",
     KeyboardActionCategory::compositor},
    {KeyboardAction::compositorCopy, "compositorCopy", "Copy Selected Clips", KeyboardActionCategory::compositor},
    {KeyboardAction::compositorPaste, "compositorPaste", "Paste Clips at Playhead", KeyboardActionCategory::compositor},
    {KeyboardAction::compositorDeleteClip, "compositorDeleteClip", "Delete Selected Clips",
     KeyboardActionCategory::compositor},
};
// Catches a missing or extra row. It compares only the count, so a reordered table still compiles.
static_assert(std::size(kActionRows) == kAllKeyboardActions.size());

// There is no bounds check, so only the 21 declared values are valid arguments.
const ActionRow& rowOf(KeyboardAction action) { return kActionRows[static_cast<size_t>(action)]; }

}  // namespace

QString toString(KeyboardAction action) { return QString::fromLatin1(rowOf(action).name); }

// Scans the rows with an exact, case-sensitive comparison. "takeGo" finds takeGo, while "TakeGo"
// or "take go" give nothing.
std::optional<KeyboardAction> fromString(QStringView name, KeyboardAction*)
{
    for (const ActionRow& row : kActionRows) {
        if (name == QLatin1StringView(row.name))
            return row.action;
    }
    return std::nullopt;
}

QString toString(KeyboardActionCategory category)
{
    switch (category) {
    case KeyboardActionCategory::playout:
        return QStringLiteral("Playout & Transport");
    case KeyboardActionCategory::cueEditing:
        return QStringLiteral("Cue Editing");
    case KeyboardActionCategory::compositor:
        return QStringLiteral("Stage Compositor");
    }
    // Reached only for a value outside the three cases, and gives an empty string.
    return {};
}

QString title(KeyboardAction action) { return QString::fromLatin1(rowOf(action).title); }

KeyboardActionCategory category(KeyboardAction action) { return rowOf(action).category; }

const KeyboardBindings& defaultKeyboardBindings()
{
    using S = KeyboardShortcut;
    // key binds a key code and text binds a produced character. Both default to no modifiers.
    auto key = [](quint16 code, quint32 modifiers = 0) { return S::withKeyCode(code, modifiers); };
    auto text = [](const char* c, quint32 modifiers = 0) { return S::withCharacter(QString::fromLatin1(c), modifiers); };
    // Built on the first call and shared afterwards; initialising a static local is thread-safe.
    // Shortcuts that differ only in modifiers are distinct. So toggleLinked's plain "d" and
    // duplicateItem's "d" with Command coexist, as do compositorDeleteClip's key code 51 and
    // deleteItem's 51 with Command.
    static const KeyboardBindings bindings{
        {KeyboardAction::selectPreviousItem, key(126)},
        {KeyboardAction::selectNextItem, key(125)},
        {KeyboardAction::clearPreview, key(123)},
        {KeyboardAction::takeGo, key(S::kReturnKeyCode)},
        {KeyboardAction::endAll, key(53)},
        {KeyboardAction::togglePlayPause, key(49)},
        {KeyboardAction::duplicateItem, text("d", S::kCommand)},
        {KeyboardAction::deleteItem, key(51, S::kCommand)},
        {KeyboardAction::setInPoint, text("[", S::kCommand)},
        {KeyboardAction::setOutPoint, text("]", S::kCommand)},
        {KeyboardAction::resetInOut, text("\\", S::kCommand)},
        {KeyboardAction::toggleLinked, text("d")},
        {KeyboardAction::toggleLooping, text("l")},
        {KeyboardAction::compositorToggleFullscreen, text("f", S::kShift | S::kCommand)},
        {KeyboardAction::compositorSplitClip, text("b", S::kCommand)},
        {KeyboardAction::compositorSelectAll, text("a", S::kCommand)},
        {KeyboardAction::compositorAddMarker, text("m")},
        {KeyboardAction::compositorToggleSnapping, text("s")},
        {KeyboardAction::compositorCopy, text("c", S::kCommand)},
        {KeyboardAction::compositorPaste, text("v", S::kCommand)},
        {KeyboardAction::compositorDeleteClip, key(51)},
    };
    return bindings;
}

}  // namespace tv::app
