/*
 * Builds, names, serialises and hashes KeyboardShortcut values, and keeps the fixed menu shortcuts
 * that no action may take. A key press enters through fromKeyPress, which picks the key-code or
 * character form by looking the code up in the named-key table and checking the typed text.
 * keyName and displayString turn either form back into text, and keyEquivalent maps it to a Qt
 * menu combination through the second table. toJson and fromJson round-trip the stored format,
 * with fromJson checking every number, and qHash lets bindings be indexed by shortcut.
 */
#include "app/KeyboardShortcut.h"

#include <QHash>
#include <QHashFunctions>

#include <utility>

namespace tv::app {

namespace {

struct NamedKey {
    quint16 code;
    const char* name;
};

// The named keys; membership also decides which keys record in key-code form.
constexpr NamedKey kNamedKeys[] = {
    {126, "Up Arrow"},  {125, "Down Arrow"},  {123, "Left Arrow"},   {124, "Right Arrow"}, {36, "Return"},
    {76, "Keypad Enter"}, {53, "Esc"},        {49, "Space"},         {48, "Tab"},          {51, "Backspace"},
    {117, "Delete"},    {115, "Home"},        {119, "End"},          {116, "Page Up"},     {121, "Page Down"},
    {71, "Clear"},      {122, "F1"},          {120, "F2"},           {99, "F3"},           {118, "F4"},
    {96, "F5"},         {97, "F6"},           {98, "F7"},            {100, "F8"},          {101, "F9"},
    {109, "F10"},       {103, "F11"},         {111, "F12"},          {105, "F13"},         {107, "F14"},
    {113, "F15"},       {106, "F16"},         {64, "F17"},           {79, "F18"},          {80, "F19"},
    {90, "F20"},        {82, "Keypad 0"},     {83, "Keypad 1"},      {84, "Keypad 2"},     {85, "Keypad 3"},
    {86, "Keypad 4"},   {87, "Keypad 5"},     {88, "Keypad 6"},      {89, "Keypad 7"},     {91, "Keypad 8"},
    {92, "Keypad 9"},   {65, "Keypad ."},     {67, "Keypad *"},      {69, "Keypad +"},     {75, "Keypad /"},
    {78, "Keypad -"},   {81, "Keypad ="},
};
// Keeps the table's size in step with the header's promise of 52 named codes; adding or removing
// an entry must update both.
static_assert(std::size(kNamedKeys) == 52);

// Menu keys of the named codes; others have none.
struct MenuKey {
    quint16 code;
    Qt::Key key;
};
// Only these 14 named codes can become a menu key in keyEquivalent; function and keypad keys, for
// example, get no menu combination.
constexpr MenuKey kMenuKeys[] = {
    {36, Qt::Key_Return},  {48, Qt::Key_Tab},    {49, Qt::Key_Space},      {51, Qt::Key_Backspace},
    {53, Qt::Key_Escape},  {115, Qt::Key_Home},  {116, Qt::Key_PageUp},    {117, Qt::Key_Delete},
    {119, Qt::Key_End},    {121, Qt::Key_PageDown}, {123, Qt::Key_Left},   {124, Qt::Key_Right},
    {125, Qt::Key_Down},   {126, Qt::Key_Up},
};

}  // namespace

// Linear scan of the named table. A hit also makes fromKeyPress keep the key-code form: 49 gives
// "Space", while 300 gives nothing.
std::optional<QString> keyNameForCode(quint16 code)
{
    for (const NamedKey& key : kNamedKeys) {
        if (key.code == code)
            return QString::fromLatin1(key.name);
    }
    return std::nullopt;
}

// toUcs4 yields whole code points, so a surrogate pair is checked as one scalar. Any control
// character, or any code point in U+E000..U+F8FF, makes the text count as not printable. Empty
// text returns false.
bool containsControlOrFunctionCharacters(const QString& text)
{
    for (const char32_t scalar : text.toUcs4()) {
        if (QChar::category(scalar) == QChar::Other_Control || (scalar >= 0xE000 && scalar <= 0xF8FF))
            return true;
    }
    return false;
}

KeyboardShortcut KeyboardShortcut::withKeyCode(quint16 code, quint32 modifiers)
{
    KeyboardShortcut shortcut;
    shortcut.keyCode = code;
    shortcut.modifiers = modifiers;
    return shortcut;
}

// Lower-casing here makes the character form ignore case: "S" and "s" with Shift both store "s",
// so equality and the hash see one shortcut.
KeyboardShortcut KeyboardShortcut::withCharacter(const QString& text, quint32 modifiers)
{
    KeyboardShortcut shortcut;
    shortcut.character = text.toLower();
    shortcut.modifiers = modifiers;
    return shortcut;
}

KeyboardShortcut KeyboardShortcut::fromKeyPress(quint16 code, const std::optional<QString>& characters,
                                                quint32 modifierFlags)
{
    // Bits outside the four modifiers are dropped, so extra flags on a press never make two
    // presses of the same combination differ.
    const quint32 modifiers = modifierFlags & kModifierMask;
    const bool printable = characters && !characters->isEmpty() && !containsControlOrFunctionCharacters(*characters);
    // Named keys take the key-code form even when they type text: Space types " " but is stored as
    // code 49. An unnamed code typing "a" with Ctrl gives the character "a" with modifiers
    // 1048576. The same code with no text, or with a control character, gives the key-code form.
    if (keyNameForCode(code) || !printable)
        return withKeyCode(code, modifiers);
    return withCharacter(*characters, modifiers);
}

QString KeyboardShortcut::keyName() const
{
    // The key code wins when both forms are set. An unnamed code shows as "Key N", so 300 gives
    // "Key 300".
    if (keyCode)
        return keyNameForCode(*keyCode).value_or(QStringLiteral("Key %1").arg(*keyCode));
    if (character)
        return character->toUpper();
    return QStringLiteral("?");
}

// The modifier order is fixed as Ctrl, Alt, Shift, Super, whatever the bit values. For example,
// 1048576|131072 with character "s" gives "Ctrl+Shift+S".
QString KeyboardShortcut::displayString() const
{
    QString text;
    if (modifiers & kCommand)
        text += QStringLiteral("Ctrl+");
    if (modifiers & kOption)
        text += QStringLiteral("Alt+");
    if (modifiers & kShift)
        text += QStringLiteral("Shift+");
    if (modifiers & kControl)
        text += QStringLiteral("Super+");
    return text + keyName();
}

std::optional<QKeyCombination> KeyboardShortcut::keyEquivalent() const
{
    // Only combinations holding Ctrl or Super produce a menu combination; Shift or Alt alone give
    // none.
    if ((modifiers & kMenuModifierMask) == 0)
        return std::nullopt;
    std::optional<Qt::Key> key;
    // A one-character form maps to the Qt key of its upper-cased UTF-16 unit, which matches Qt's
    // values for letters and digits ("s" becomes Qt::Key_S). Longer text has no key code to fall
    // back on, so it yields nothing.
    if (character && character->size() == 1) {
        key = static_cast<Qt::Key>(character->at(0).toUpper().unicode());
    } else if (keyCode) {
        // A key code outside kMenuKeys leaves key empty, so the method returns nothing.
        for (const MenuKey& menuKey : kMenuKeys) {
            if (menuKey.code == *keyCode)
                key = menuKey.key;
        }
    }
    if (!key)
        return std::nullopt;
    // The bits map back to Qt the same way the display names them: the command bit to Control,
    // option to Alt, the control bit to Meta.
    Qt::KeyboardModifiers menuModifiers;
    if (modifiers & kCommand)
        menuModifiers |= Qt::ControlModifier;
    if (modifiers & kShift)
        menuModifiers |= Qt::ShiftModifier;
    if (modifiers & kOption)
        menuModifiers |= Qt::AltModifier;
    if (modifiers & kControl)
        menuModifiers |= Qt::MetaModifier;
    return QKeyCombination(menuModifiers, *key);
}

QJsonObject KeyboardShortcut::toJson() const
{
    QJsonObject object;
    // Only the forms that are set are written. modifiers goes out as qint64 because int cannot
    // hold every quint32 value.
    if (keyCode)
        object.insert(QStringLiteral("keyCode"), static_cast<int>(*keyCode));
    if (character)
        object.insert(QStringLiteral("character"), *character);
    object.insert(QStringLiteral("modifiers"), static_cast<qint64>(modifiers));
    return object;
}

model::Result<KeyboardShortcut> KeyboardShortcut::fromJson(const QJsonObject& object)
{
    // A JSON number is a double: only integral values in range are codes and bits.
    auto unsignedValue = [](const QJsonValue& value, double maximum) -> std::optional<quint32> {
        if (!value.isDouble())
            return std::nullopt;
        const double number = value.toDouble();
        // Rejects negatives, values above the maximum and fractions. For 36.5 the qint64 cast
        // gives 36, and 36.0 != 36.5, so it fails.
        if (number < 0 || number > maximum || number != static_cast<double>(static_cast<qint64>(number)))
            return std::nullopt;
        return static_cast<quint32>(number);
    };
    const auto modifierBits = unsignedValue(object.value(QStringLiteral("modifiers")), 4294967295.0);
    if (!modifierBits)
        return model::fail(QStringLiteral("modifiers: missing or not an unsigned integer"));
    // Stray bits in the stored modifiers are dropped rather than rejected.
    const quint32 modifiers = *modifierBits & kModifierMask;
    const QJsonValue code = object.value(QStringLiteral("keyCode"));
    // A present key code decides the form; a character stored beside it is then ignored.
    if (!code.isUndefined()) {
        const auto keyCode = unsignedValue(code, 65535.0);
        if (!keyCode)
            return model::fail(QStringLiteral("keyCode: not an unsigned 16-bit integer"));
        return withKeyCode(static_cast<quint16>(*keyCode), modifiers);
    }
    const QJsonValue character = object.value(QStringLiteral("character"));
    if (!character.isUndefined() && !character.isString())
        return model::fail(QStringLiteral("character: not a text"));
    // A missing or empty character falls through to the failure, which is reported under
    // "character".
    if (character.isString() && !character.toString().isEmpty())
        return withCharacter(character.toString(), modifiers);
    return model::fail(QString::fromLatin1(kNoKeyError)).under(u"character");
}

// The presence flags are combined as well as the values, so key code 0 and no key code hash apart.
// The fields are the ones the defaulted operator== compares, so equal shortcuts always hash alike.
size_t qHash(const KeyboardShortcut& shortcut, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, shortcut.keyCode.has_value());
    seed = combine(seed, shortcut.keyCode.value_or(0));
    seed = combine(seed, shortcut.character.has_value());
    seed = combine(seed, shortcut.character.value_or(QString()));
    return combine(seed, shortcut.modifiers);
}

const std::vector<ReservedShortcut>& reservedShortcuts()
{
    using S = KeyboardShortcut;
    auto ctrl = [](const char* c, quint32 extra = 0) { return S::withCharacter(QString::fromLatin1(c), S::kCommand | extra); };
    // Function-local static, built on the first call and shared after. Entries go through
    // withCharacter, so they are lower-cased like recorded presses and compare equal to them.
    static const std::vector<ReservedShortcut> all{
        {ctrl("n"), QStringLiteral("New Project")},
        {ctrl("o"), QStringLiteral("Open Project")},
        {ctrl("s"), QStringLiteral("Save Project")},
        {ctrl("s", S::kShift), QStringLiteral("Save Project As")},
        {ctrl("z"), QStringLiteral("Undo")},
        {ctrl("z", S::kShift), QStringLiteral("Redo")},
        {ctrl("i"), QStringLiteral("Batch Relink")},
        {ctrl("i", S::kShift), QStringLiteral("Import Image Sequence")},
        {ctrl("r", S::kShift), QStringLiteral("Scan Watchfolders")},
        {ctrl("m", S::kShift), QStringLiteral("Output Patch Bay")},
        {ctrl("e", S::kShift), QStringLiteral("Stage Compositor Mode")},
        {ctrl("l"), QStringLiteral("Show Mode Lock")},
        {S::withKeyCode(122, 0), QStringLiteral("User Manual")},  // F1
        {ctrl(","), QStringLiteral("Preferences")},
        {ctrl("q"), QStringLiteral("Quit")},
        {ctrl("w"), QStringLiteral("Close Window")},
        {S::withKeyCode(103, 0), QStringLiteral("Enter Full Screen")},  // F11
    };
    return all;
}

// Uses the full equality, so Ctrl+S matches "Save Project" but Ctrl+Alt+S matches nothing. The
// owner is the name notices show.
std::optional<QString> reservedOwner(const KeyboardShortcut& shortcut)
{
    for (const ReservedShortcut& reserved : reservedShortcuts()) {
        if (reserved.shortcut == shortcut)
            return reserved.owner;
    }
    return std::nullopt;
}

}  // namespace tv::app
