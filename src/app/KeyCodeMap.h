#pragma once
// Qt's key events in the stored numbers of the shortcuts: the 52 named
// keys by their codes (keypad keys told apart by Qt::KeypadModifier), any
// other key by 256 plus its X11 key code, the modifiers as the four
// modifier bits (Ctrl the command bit, Alt option, Shift shift, Super
// control) and the key's text as if no modifier but Shift were held. Pure
// functions, any thread.

#include <QString>
#include <QtGlobal>

#include <optional>

class QKeyEvent;

namespace tv::app::key_code_map {

// The named code of `qtKey`; none for a key outside the 52.
[[nodiscard]] std::optional<quint16> namedCode(int qtKey, bool keypad);
// The named code, else 256 + `nativeScanCode` (an X11 key code, below 256).
[[nodiscard]] quint16 keyCode(int qtKey, bool keypad, quint32 nativeScanCode);
// Shift, Ctrl, Alt, Super, the locks and the like: on X11 they come as key
// presses of their own, which no shortcut is made of.
[[nodiscard]] bool isModifierKey(int qtKey);
[[nodiscard]] quint32 modifierBits(Qt::KeyboardModifiers modifiers);
// What the key types with Shift alone: the key's own character (Qt names
// printable keys by the upper-case character they type), else the event's
// text; none when neither is printable. Ctrl's control characters never
// reach the shortcuts this way.
[[nodiscard]] std::optional<QString> characters(int qtKey, const QString& text);

struct KeyPress {
    quint16 code = 0;
    std::optional<QString> characters;
    quint32 modifiers = 0;
    bool isAutoRepeat = false;
};
[[nodiscard]] KeyPress keyPress(const QKeyEvent& event);

}  // namespace tv::app::key_code_map
