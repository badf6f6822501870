/*
 * Turns a Qt key event into a stored key press. A named key is looked up in the keypad table (when
 * the keypad flag is set) and then in the main table, and any other key falls back to a base plus
 * the low byte of its native scan code. Ctrl, Alt, Shift and Meta are mapped to the shortcut
 * modifier bits, and the key's printable character is taken in preference to the event's text.
 */
#include "app/KeyCodeMap.h"

#include "app/KeyboardShortcut.h"

#include <QKeyEvent>

namespace tv::app::key_code_map {

namespace {

// Pairs a Qt key value with the code stored for it.
struct QtKeyCode {
    int key;
    quint16 code;
};

// The codes are the stored values as given. Tab and Backtab share one code, so both record as the
// same key.
constexpr QtKeyCode kMainKeys[] = {
    {Qt::Key_Up, 126},      {Qt::Key_Down, 125},      {Qt::Key_Left, 123},    {Qt::Key_Right, 124},
    {Qt::Key_Return, 36},   {Qt::Key_Enter, 76},      {Qt::Key_Escape, 53},   {Qt::Key_Space, 49},
    {Qt::Key_Tab, 48},      {Qt::Key_Backtab, 48},    {Qt::Key_Backspace, 51}, {Qt::Key_Delete, 117},
    {Qt::Key_Home, 115},    {Qt::Key_End, 119},       {Qt::Key_PageUp, 116},  {Qt::Key_PageDown, 121},
    {Qt::Key_Clear, 71},    {Qt::Key_F1, 122},        {Qt::Key_F2, 120},      {Qt::Key_F3, 99},
    {Qt::Key_F4, 118},      {Qt::Key_F5, 96},         {Qt::Key_F6, 97},       {Qt::Key_F7, 98},
    {Qt::Key_F8, 100},      {Qt::Key_F9, 101},        {Qt::Key_F10, 109},     {Qt::Key_F11, 103},
    {Qt::Key_F12, 111},     {Qt::Key_F13, 105},       {Qt::Key_F14, 107},     {Qt::Key_F15, 113},
    {Qt::Key_F16, 106},     {Qt::Key_F17, 64},        {Qt::Key_F18, 79},      {Qt::Key_F19, 80},
    {Qt::Key_F20, 90},
};

// With Qt::KeypadModifier; the keypad's arrows, Home, Enter and the like
// keep the codes above.
constexpr QtKeyCode kKeypadKeys[] = {
    {Qt::Key_0, 82},        {Qt::Key_1, 83},          {Qt::Key_2, 84},        {Qt::Key_3, 85},
    {Qt::Key_4, 86},        {Qt::Key_5, 87},          {Qt::Key_6, 88},        {Qt::Key_7, 89},
    {Qt::Key_8, 91},        {Qt::Key_9, 92},          {Qt::Key_Period, 65},   {Qt::Key_Comma, 65},
    {Qt::Key_Asterisk, 67}, {Qt::Key_Plus, 69},       {Qt::Key_Slash, 75},    {Qt::Key_Minus, 78},
    {Qt::Key_Equal, 81},
};

// Qt's key values below this are Unicode code points of what the key types.
constexpr int kFirstSpecialKey = 0x01000000;

// A linear scan that returns the code of the first entry whose key matches.
std::optional<quint16> lookUp(const QtKeyCode* begin, const QtKeyCode* end, int key)
{
    for (const QtKeyCode* entry = begin; entry != end; ++entry) {
        if (entry->key == key)
            return entry->code;
    }
    return std::nullopt;
}

}  // namespace

std::optional<quint16> namedCode(int qtKey, bool keypad)
{
    // Keypad keys not in the keypad table, such as arrows and Enter, fall through to the main
    // table.
    if (keypad) {
        if (const auto code = lookUp(std::begin(kKeypadKeys), std::end(kKeypadKeys), qtKey))
            return code;
    }
    return lookUp(std::begin(kMainKeys), std::end(kMainKeys), qtKey);
}

quint16 keyCode(int qtKey, bool keypad, quint32 nativeScanCode)
{
    if (const auto code = namedCode(qtKey, keypad))
        return *code;
    // For example, a scan code of 300 (0x12C) keeps only 44 (0x2C), giving kUnnamedKeyCodeBase +
    // 44.
    return static_cast<quint16>(KeyboardShortcut::kUnnamedKeyCodeBase + (nativeScanCode & 0xFF));
}

bool isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
    // An unidentified key counts as a modifier too, so it can never form a shortcut.
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

// KeypadModifier and any other flags are dropped. Ctrl+Shift, for example, gives kShift |
// kCommand.
quint32 modifierBits(Qt::KeyboardModifiers modifiers)
{
    quint32 bits = 0;
    if (modifiers & Qt::ShiftModifier)
        bits |= KeyboardShortcut::kShift;
    if (modifiers & Qt::ControlModifier)
        bits |= KeyboardShortcut::kCommand;
    if (modifiers & Qt::AltModifier)
        bits |= KeyboardShortcut::kOption;
    if (modifiers & Qt::MetaModifier)
        bits |= KeyboardShortcut::kControl;
    return bits;
}

std::optional<QString> characters(int qtKey, const QString& text)
{
    // Printable key values below the special range stand for their own character. Qt::Key_A (0x41)
    // gives "A" even when the event's text is "a" or a control character.
    if (qtKey > 0 && qtKey < kFirstSpecialKey && QChar::isPrint(static_cast<char32_t>(qtKey)))
    {
        const char32_t scalar = static_cast<char32_t>(qtKey);
        return QString::fromUcs4(&scalar, 1);
    }
    // Special keys, and key values that are not printable, fall back to the event's text exactly
    // as given.
    if (!text.isEmpty())
        return text;
    return std::nullopt;
}

KeyPress keyPress(const QKeyEvent& event)
{
    KeyPress press;
    // The keypad flag only selects the code table. It is not kept among the stored modifiers.
    const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    press.code = keyCode(event.key(), keypad, event.nativeScanCode());
    press.characters = characters(event.key(), event.text());
    press.modifiers = modifierBits(event.modifiers());
    press.isAutoRepeat = event.isAutoRepeat();
    return press;
}

}  // namespace tv::app::key_code_map
