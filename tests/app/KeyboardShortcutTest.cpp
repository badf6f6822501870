// The shortcut values: how a press normalises, how it reads ("Ctrl+Shift+S"),
// which menu shortcut it gives, how Qt's keys map to the stored codes, how
// a shortcut is stored and the fixed menu shortcuts no action may take.

#include "app/KeyCodeMap.h"
#include "app/KeyboardAction.h"
#include "app/KeyboardShortcut.h"

#include <QJsonDocument>
#include <QKeyEvent>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::app {
namespace {

using S = KeyboardShortcut;
constexpr quint32 kCapsLockAndKeypadBits = (1u << 16) | (1u << 21);

// Named keys such as Space, Return, Tab, the arrows, F-keys and keypad digits stay key-code
// shortcuts even when they type text. A printable character becomes a lowercased character
// shortcut. Empty text, a control character or private-use text such as U+F700 falls back to the
// key code. Text from U+F900 on counts as a character again. In the Ctrl+Shift+S row the expected
// mask is written as 1179648, the same number modifierBits gives for Ctrl+Shift further down.
TEST(KeyboardShortcuts, PressesNormaliseToTheirForm)
{
    // Each row holds the raw press (key code, optional typed text, modifier flags) and the
    // shortcut it must normalise to; `what` labels a failing row.
    const struct {
        const char* what;
        quint16 code;
        std::optional<QString> characters;
        quint32 flags;
        S expected;
    } cases[] = {
        {"Space types a space but is named", 49, u" "_s, 0, S::withKeyCode(49, 0)},
        {"Return", 36, u"\r"_s, 0, S::withKeyCode(36, 0)},
        {"Tab", 48, u"\t"_s, 0, S::withKeyCode(48, 0)},
        {"an arrow", 126, std::nullopt, 0, S::withKeyCode(126, 0)},
        {"F12", 111, std::nullopt, S::kShift, S::withKeyCode(111, S::kShift)},
        {"keypad 7 types 7 but is named", 89, u"7"_s, 0, S::withKeyCode(89, 0)},
        {"Ctrl+Shift+S", 300, u"S"_s, S::kShift | S::kCommand, S::withCharacter(u"s"_s, 1179648)},
        {"caps lock and other bits are dropped", 300, u"S"_s, S::kShift | S::kCommand | kCapsLockAndKeypadBits,
         S::withCharacter(u"s"_s, 1179648)},
        {"a dead key types nothing", 290, u""_s, 0, S::withKeyCode(290, 0)},
        {"a control character is no text", 290, u"\x01"_s, 0, S::withKeyCode(290, 0)},
        {"private-use text is no text", 290, QString(QChar(0xF700)), 0, S::withKeyCode(290, 0)},
        {"past the private-use range is text", 290, QString(QChar(0xF900)), 0,
         S::withCharacter(QString(QChar(0xF900)), 0)},
    };
    // Each row's label is streamed into the failure message, so a failure names its row.
    for (const auto& c : cases) {
        EXPECT_EQ(S::fromKeyPress(c.code, c.characters, c.flags), c.expected) << c.what;
    }
}

// The names show that kCommand reads as Ctrl, kOption as Alt and kControl as Super. A key code
// with no name of its own reads "Key <n>", as 300 does. A shortcut with neither a key code nor a
// character shows "?" after its modifiers, and a character is shown uppercased.
TEST(KeyboardShortcuts, DisplayStringsNameOurKeys)
{
    const struct {
        S shortcut;
        const char* shown;
    } cases[] = {
        {S::withCharacter(u"s"_s, S::kShift | S::kCommand), "Ctrl+Shift+S"},
        {S::withKeyCode(51, S::kCommand), "Ctrl+Backspace"},
        {S::withKeyCode(117, 0), "Delete"},
        {S::withKeyCode(76, 0), "Keypad Enter"},
        {S::withKeyCode(36, 0), "Return"},
        {S::withKeyCode(300, S::kControl | S::kOption | S::kCommand), "Ctrl+Alt+Super+Key 300"},
        {S::withCharacter(u"["_s, S::kCommand), "Ctrl+["},
        {S{std::nullopt, std::nullopt, S::kShift}, "Shift+?"},
        // The key code wins when both are present.
        {S{quint16(49), u"x"_s, 0}, "Space"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shortcut.displayString(), QString::fromUtf8(c.shown));
}

// A menu shortcut appears only when kCommand or kControl is present: kCommand maps to
// ControlModifier and kControl to MetaModifier. Shift+Option+d therefore gives none. Key code 125
// maps to Key_Down, but 122 gives nothing even with kCommand.
TEST(KeyboardShortcuts, OnlyCtrlOrSuperCombinationsBecomeMenuShortcuts)
{
    const auto& factory = defaultKeyboardBindings();
    EXPECT_EQ(factory.at(KeyboardAction::duplicateItem).keyEquivalent(),
              QKeyCombination(Qt::ControlModifier, Qt::Key_D));
    EXPECT_EQ(factory.at(KeyboardAction::deleteItem).keyEquivalent(),
              QKeyCombination(Qt::ControlModifier, Qt::Key_Backspace));
    EXPECT_EQ(factory.at(KeyboardAction::togglePlayPause).keyEquivalent(), std::nullopt);
    EXPECT_EQ(S::withCharacter(u"d"_s, S::kShift | S::kOption).keyEquivalent(), std::nullopt);
    EXPECT_EQ(S::withCharacter(u"f"_s, S::kControl | S::kShift).keyEquivalent(),
              QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_F));
    EXPECT_EQ(S::withKeyCode(122, S::kCommand).keyEquivalent(), std::nullopt) << "F1 has no menu key of its own";
    EXPECT_EQ(S::withKeyCode(125, S::kCommand | S::kOption).keyEquivalent(),
              QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Down));
}

// The second part of the name covers the error strings. Each one is prefixed with the field it
// concerns, for example "keyCode:" or "modifiers:".
TEST(KeyboardShortcuts, StoredShortcutsDecodeTolerantlyAndFailClearly)
{
    // Parses the text and hands its top-level object to fromJson.
    auto decode = [](const char* json) {
        return S::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
    };
    const struct {
        const char* json;
        std::optional<S> expected;
        const char* error;
    } cases[] = {
        {R"({"keyCode":49,"character":"x","modifiers":0})", S::withKeyCode(49, 0), ""},
        {R"({"character":"D","modifiers":1048576})", S::withCharacter(u"d"_s, S::kCommand), ""},
        {R"({"keyCode":36,"modifiers":4294967295})", S::withKeyCode(36, S::kModifierMask), ""},
        {R"({"modifiers":0})", std::nullopt, "character: Shortcut has neither a key code nor a character"},
        {R"({"character":"","modifiers":0})", std::nullopt, "character: Shortcut has neither a key code nor a character"},
        {R"({"keyCode":36})", std::nullopt, "modifiers: missing or not an unsigned integer"},
        {R"({"keyCode":36,"modifiers":"0"})", std::nullopt, "modifiers: missing or not an unsigned integer"},
        {R"({"keyCode":70000,"modifiers":0})", std::nullopt, "keyCode: not an unsigned 16-bit integer"},
        {R"({"keyCode":3.5,"modifiers":0})", std::nullopt, "keyCode: not an unsigned 16-bit integer"},
    };
    for (const auto& c : cases) {
        const auto decoded = decode(c.json);
        if (c.expected) {
            ASSERT_TRUE(decoded.ok()) << c.json << ": " << decoded.error().toStdString();
            EXPECT_EQ(*decoded, *c.expected) << c.json;
            // Re-encoding with toJson and decoding again must give the same shortcut, so toJson
            // writes only what fromJson reads back.
            EXPECT_EQ(S::fromJson(decoded->toJson()).ok(), true);
            EXPECT_EQ(*S::fromJson(decoded->toJson()), *c.expected) << "round trip of " << c.json;
        } else {
            ASSERT_FALSE(decoded.ok()) << c.json;
            EXPECT_EQ(decoded.error(), QString::fromUtf8(c.error));
        }
    }
}

// A factory shortcut may not repeat, so no shortcut triggers two actions, and none may clash with
// a fixed menu shortcut. Action names round-trip exactly: "TakeGo" is rejected although the action
// is takeGo.
TEST(KeyboardShortcuts, TheActionsHaveDistinctFactoryShortcutsAndExactNames)
{
    // Storing S in a QSet means S needs the equality and hashing that QSet requires.
    QSet<S> seen;
    for (KeyboardAction action : kAllKeyboardActions) {
        const S& shortcut = defaultKeyboardBindings().at(action);
        EXPECT_FALSE(seen.contains(shortcut)) << toString(action).toStdString();
        seen.insert(shortcut);
        // The null KeyboardAction pointer only selects which fromString overload is called.
        EXPECT_EQ(fromString(toString(action), static_cast<KeyboardAction*>(nullptr)), action);
        EXPECT_FALSE(reservedOwner(shortcut)) << "a factory shortcut is reserved: " << toString(action).toStdString();
    }
    EXPECT_EQ(fromString(u"TakeGo", static_cast<KeyboardAction*>(nullptr)), std::nullopt);
    EXPECT_EQ(title(KeyboardAction::takeGo), u"Take / Go"_s);
    EXPECT_EQ(toString(category(KeyboardAction::toggleLooping)), u"Cue Editing"_s);
    EXPECT_EQ(toString(category(KeyboardAction::compositorSplitClip)), u"Stage Compositor"_s);
}

// reservedOwner names the menu item that owns a fixed shortcut. Ctrl+H and Alt+S are not reserved,
// so an action may use them.
TEST(KeyboardShortcuts, TheMenusOwnTheirShortcuts)
{
    const struct {
        S shortcut;
        const char* owner;
    } cases[] = {
        {S::withCharacter(u"s"_s, S::kCommand | S::kShift), "Save Project As"},
        {S::withCharacter(u"n"_s, S::kCommand), "New Project"},
        {S::withCharacter(u","_s, S::kCommand), "Preferences"},
        {S::withKeyCode(122, 0), "User Manual"},
        {S::withKeyCode(103, 0), "Enter Full Screen"},
        {S::withCharacter(u"q"_s, S::kCommand), "Quit"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reservedOwner(c.shortcut), QString::fromUtf8(c.owner));
    EXPECT_EQ(reservedOwner(S::withCharacter(u"h"_s, S::kCommand)), std::nullopt) << "Hide is not ours";
    EXPECT_EQ(reservedOwner(S::withCharacter(u"s"_s, S::kOption)), std::nullopt);
}

// Keys with a fixed code map to it, and the keypad flag tells keypad keys apart (Enter gives 76,
// keypad 7 gives 89). Other keys get 256 plus their scan code: 7 with scan code 16 gives 272, and
// S with scan code 39 gives 295.
TEST(KeyboardShortcuts, QtKeysMapToTheStoredCodes)
{
    namespace map = key_code_map;
    const struct {
        int key;
        bool keypad;
        quint16 code;
    } cases[] = {
        {Qt::Key_Return, false, 36},    {Qt::Key_Enter, true, 76},   {Qt::Key_Escape, false, 53},
        {Qt::Key_Backspace, false, 51}, {Qt::Key_Delete, false, 117}, {Qt::Key_Up, false, 126},
        {Qt::Key_F1, false, 122},       {Qt::Key_F20, false, 90},    {Qt::Key_7, true, 89},
        {Qt::Key_8, true, 91},          {Qt::Key_Asterisk, true, 67}, {Qt::Key_Equal, true, 81},
        {Qt::Key_7, false, 256 + 16},   {Qt::Key_S, false, 256 + 39},
    };
    for (const auto& c : cases) {
        // Only the rows that fall back to 256 plus the scan code depend on this value; 16 goes
        // with Key_7 and 39 with Key_S.
        const quint32 scanCode = c.key == Qt::Key_7 ? 16 : 39;
        EXPECT_EQ(map::keyCode(c.key, c.keypad, scanCode), c.code) << c.key;
    }
    EXPECT_EQ(map::modifierBits(Qt::ControlModifier | Qt::ShiftModifier), 1179648u);
    // KeypadModifier adds no bit. Alt becomes kOption and Meta becomes kControl.
    EXPECT_EQ(map::modifierBits(Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier), S::kOption | S::kControl);
    // Ctrl+S types a control character; the shortcut takes the key's own.
    EXPECT_EQ(map::characters(Qt::Key_S, u"\x13"_s), u"S"_s);
    EXPECT_EQ(map::characters(Qt::Key_BracketLeft, u"["_s), u"["_s);
    EXPECT_EQ(map::characters(Qt::Key_Return, u"\r"_s), u"\r"_s);
    // A key that types nothing gives no characters at all, not an empty string.
    EXPECT_EQ(map::characters(Qt::Key_F5, QString()), std::nullopt);

    // This is the whole path from a Qt event, with scan code 39 and the control character Ctrl+S
    // types. It must end as the lowercase "s" character shortcut with Command and Shift.
    QKeyEvent ctrlShiftS(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, 39, 0, 0, u"\x13"_s);
    const auto press = map::keyPress(ctrlShiftS);
    EXPECT_EQ(S::fromKeyPress(press.code, press.characters, press.modifiers),
              S::withCharacter(u"s"_s, S::kCommand | S::kShift));
}

}  // namespace
}  // namespace tv::app
