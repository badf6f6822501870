#pragma once
// A key combination as the shortcuts store and compare it. Two forms: the
// key-code form for keys with a name of their own (arrows, Return, Space,
// function and keypad keys) and for keys that type nothing; the character
// form, lower-cased, for keys that type a printable character, so that a
// binding follows the keyboard layout rather than the physical key.
//
// Key codes and modifier bits keep the numbers of the stored format:
// KeyCodeMap turns Qt's keys into them. Ctrl is the command bit, Alt the
// option bit and Super the control bit. Pure values, any thread.

#include "model/Result.h"

#include <QJsonObject>
#include <QKeyCombination>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tv::app {

struct KeyboardShortcut {
    static constexpr quint32 kShift = 131072;     // bit 17
    static constexpr quint32 kControl = 262144;   // bit 18: Super
    static constexpr quint32 kOption = 524288;    // bit 19: Alt
    static constexpr quint32 kCommand = 1048576;  // bit 20: Ctrl
    static constexpr quint32 kModifierMask = kShift | kControl | kOption | kCommand;  // 1966080
    static constexpr quint32 kMenuModifierMask = kControl | kCommand;                  // 1310720

    // A few named codes the handler and the menus use.
    static constexpr quint16 kReturnKeyCode = 36;
    static constexpr quint16 kKeypadEnterKeyCode = 76;
    // Keys outside the named table: this plus the X11 key code.
    static constexpr quint16 kUnnamedKeyCodeBase = 256;

    static constexpr const char* kNoKeyError = "Shortcut has neither a key code nor a character";

    std::optional<quint16> keyCode;
    std::optional<QString> character;  // lower-cased
    quint32 modifiers = 0;

    [[nodiscard]] static KeyboardShortcut withKeyCode(quint16 code, quint32 modifiers);
    // Lower-cases `text`.
    [[nodiscard]] static KeyboardShortcut withCharacter(const QString& text, quint32 modifiers);
    // A key press normalised: modifiers reduced to the four bits; the
    // key-code form for named keys and for text that is absent, empty or
    // not printable; the character form otherwise.
    [[nodiscard]] static KeyboardShortcut fromKeyPress(quint16 code, const std::optional<QString>& characters,
                                                       quint32 modifierFlags);

    // "Ctrl+Shift+S", "Backspace", "Ctrl+Alt+Super+Key 300": the modifiers
    // in the order Ctrl, Alt, Shift, Super, then the key name.
    [[nodiscard]] QString displayString() const;
    // The key code's name ("Key N" for an unnamed one), else the character
    // upper-cased, else "?".
    [[nodiscard]] QString keyName() const;
    // The menu shortcut, only for combinations with Ctrl or Super.
    [[nodiscard]] std::optional<QKeyCombination> keyEquivalent() const;

    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static model::Result<KeyboardShortcut> fromJson(const QJsonObject& object);

    friend bool operator==(const KeyboardShortcut&, const KeyboardShortcut&) = default;
};

[[nodiscard]] size_t qHash(const KeyboardShortcut& shortcut, size_t seed = 0) noexcept;

// Control characters, or the private-use range U+E000...U+F8FF.
[[nodiscard]] bool containsControlOrFunctionCharacters(const QString& text);

// The names of the 52 named key codes (Linux names: 51 "Backspace", 117
// "Delete", 76 "Keypad Enter"); nothing for any other code.
[[nodiscard]] std::optional<QString> keyNameForCode(quint16 code);

// A shortcut a fixed menu command owns; no action may take it.
struct ReservedShortcut {
    KeyboardShortcut shortcut;
    QString owner;  // the command as notices name it
};
[[nodiscard]] const std::vector<ReservedShortcut>& reservedShortcuts();
// The owner of the first reserved entry equal to `shortcut`.
[[nodiscard]] std::optional<QString> reservedOwner(const KeyboardShortcut& shortcut);

}  // namespace tv::app
