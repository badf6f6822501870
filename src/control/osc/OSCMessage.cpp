/*
 * Builds, converts, describes and compares the OSC values declared in OSCMessage.h. Each factory
 * sets a kind and the one field that kind uses. The readers stringValue, intValue and floatValue
 * convert across kinds, parsing text in the C locale so the user's locale never changes the
 * decimal point. description gives typed text for logs and is stringValue's fallback. Equality
 * compares kind first, then only that kind's payload, and bundles flatten depth first.
 */
#include "control/osc/OSCMessage.h"

#include <QStringList>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>

namespace tv::control {

namespace {

using Kind = OSCArgument::Kind;

// An argument with only its kind set; every other field keeps its default, so each factory below
// fills just the field its kind uses.
OSCArgument of(Kind kind)
{
    OSCArgument argument;
    argument.kind = kind;
    return argument;
}

// The C locale, whatever the application set (Qt sets the user's).
locale_t cLocale()
{
    // Made once, on the first call, as a function-local static and kept for the program's life;
    // strtof_l then reads '.' as the decimal point even where the user's locale uses ','.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// A base-10 integer from the whole text or nothing: "+42" gives 42 and "-7" gives -7, while "",
// "+", "+-7", " 4", "4x" and anything past the int64 range give none.
std::optional<std::int64_t> decimalInteger(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    // from_chars accepts a leading '-' but not '+', so a single '+' is stepped over by hand.
    if (*begin == '+')
        ++begin;
    if (begin == end || !(*begin == '-' || (*begin >= '0' && *begin <= '9')))
        return std::nullopt;
    // After a skipped '+', from_chars would still read a '-', so "+-7" is refused here.
    if (*begin == '-' && bytes.startsWith('+'))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // An out-of-range value and a partial read both count as no number; "12.5" stops at '.', so it
    // is refused.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// A float in the C locale from the whole text: "1.5" and "1e3" parse, "1,5" and "1.5 " do not, and
// the NaN and infinity spellings strtof accepts pass through.
std::optional<float> floatNumber(const QString& text)
{
    // strtof would skip leading white space, so that is refused before the call to keep the
    // whole-text rule.
    if (text.isEmpty() || text.front().isSpace())
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    char* stop = nullptr;
    const float value = strtof_l(bytes.constData(), &stop, cLocale());
    // The parse must reach the end and use at least one character; the second test refuses a text
    // of which strtof read nothing.
    if (stop != bytes.constData() + bytes.size() || stop == bytes.constData())
        return std::nullopt;
    return value;
}

// Truncates toward zero: 3.9 gives 3 and -3.9 gives -3, while NaN, the infinities and 1e19 give
// none.
std::optional<std::int64_t> truncated(double value)
{
    // 2^63 itself does not fit; every double below it does.
    constexpr double kLimit = 9223372036854775808.0;
    // -2^63 itself fits in int64, so only values below it are refused at the low end.
    if (!std::isfinite(value) || value >= kLimit || value < -kLimit)
        return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(value));
}

}  // namespace

// The non-finite values get fixed words, with no sign on NaN, so they do not depend on the
// to_chars spelling.
QString oscFloatText(double value, bool singlePrecision)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buffer[64];
    // to_chars with no format gives the shortest text that reads back exactly. The
    // single-precision path narrows first, so a float 0.1 prints "0.1" and not the digits of its
    // widened double.
    const auto result = singlePrecision ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value))
                                        : std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // An integral result such as "1" or "-3" becomes "1.0" or "-3.0", so the text always reads as
    // a float.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

OSCArgument OSCArgument::makeInt(std::int32_t value)
{
    OSCArgument a = of(Kind::int32);
    a.integer = value;
    return a;
}
OSCArgument OSCArgument::makeFloat(float value)
{
    OSCArgument a = of(Kind::float32);
    a.number = value;
    return a;
}
OSCArgument OSCArgument::makeString(QString value)
{
    OSCArgument a = of(Kind::string);
    a.text = std::move(value);
    return a;
}
OSCArgument OSCArgument::makeBlob(QByteArray value)
{
    OSCArgument a = of(Kind::blob);
    a.bytes = std::move(value);
    return a;
}
OSCArgument OSCArgument::makeInt64(std::int64_t value)
{
    OSCArgument a = of(Kind::int64);
    a.integer = value;
    return a;
}
OSCArgument OSCArgument::makeDouble(double value)
{
    OSCArgument a = of(Kind::float64);
    a.number = value;
    return a;
}
OSCArgument OSCArgument::makeTimeTag(std::uint64_t value)
{
    OSCArgument a = of(Kind::timetag);
    a.timeTag = value;
    return a;
}
OSCArgument OSCArgument::makeSymbol(QString value)
{
    OSCArgument a = of(Kind::symbol);
    a.text = std::move(value);
    return a;
}
OSCArgument OSCArgument::makeChar(QString character)
{
    OSCArgument a = of(Kind::character);
    a.text = std::move(character);
    return a;
}
OSCArgument OSCArgument::makeRGBA(std::uint32_t value)
{
    OSCArgument a = of(Kind::rgba);
    a.integer = value;
    return a;
}
OSCArgument OSCArgument::makeMIDI(std::uint8_t port, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    OSCArgument a = of(Kind::midi);
    a.midiBytes = {port, status, data1, data2};
    return a;
}
OSCArgument OSCArgument::makeBool(bool value)
{
    OSCArgument a = of(Kind::boolean);
    a.integer = value ? 1 : 0;
    return a;
}
OSCArgument OSCArgument::makeArray(std::vector<OSCArgument> elements)
{
    OSCArgument a = of(Kind::array);
    a.elements = std::move(elements);
    return a;
}
OSCArgument OSCArgument::makeNull() { return of(Kind::null); }
OSCArgument OSCArgument::makeImpulse() { return of(Kind::impulse); }

// Blob, timetag, rgba, midi and array fall to description. description never sends those kinds
// back here, so the two functions cannot recurse without end.
QString OSCArgument::stringValue() const
{
    switch (kind) {
    case Kind::int32:
    case Kind::int64:
        return QString::number(integer);
    case Kind::float32:
        return oscFloatText(number, true);
    case Kind::float64:
        return oscFloatText(number, false);
    case Kind::string:
    case Kind::symbol:
    case Kind::character:
        return text;
    case Kind::boolean:
        return integer ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::null:
        return {};
    case Kind::impulse:
        return QStringLiteral("impulse");
    default:
        return description();
    }
}

// rgba has no integer reading here, though it stores one. Floats truncate through truncated, and
// strings must be whole decimal text.
std::optional<std::int64_t> OSCArgument::intValue() const
{
    switch (kind) {
    case Kind::int32:
    case Kind::int64:
    case Kind::boolean:
        return integer;
    case Kind::float32:
    case Kind::float64:
        return truncated(number);
    case Kind::string:
        return decimalInteger(text);
    case Kind::character:
        // A character holding CR LF reads as 10 and one ASCII character reads as its code; any
        // other character gives none.
        if (text == QStringLiteral("\r\n"))
            return 10;
        if (text.size() == 1 && text.front().unicode() < 0x80)
            return text.front().unicode();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Integers convert with float rounding, so an int64 beyond 2^24 may not come back exactly, and
// float64 narrows the same way. Strings go through floatNumber.
std::optional<float> OSCArgument::floatValue() const
{
    switch (kind) {
    case Kind::int32:
    case Kind::int64:
    case Kind::boolean:
        return static_cast<float>(integer);
    case Kind::float32:
    case Kind::float64:
        return static_cast<float>(number);
    case Kind::string:
        return floatNumber(text);
    default:
        return std::nullopt;
    }
}

// Typed text for logs: strings in double quotes, int64 with an "L" suffix, symbols after ':',
// characters in single quotes, and blobs and timetags in angle brackets.
QString OSCArgument::description() const
{
    switch (kind) {
    case Kind::int32:
    case Kind::float32:
    case Kind::float64:
    case Kind::boolean:
    case Kind::impulse:
        return stringValue();
    case Kind::string:
        return u'"' + text + u'"';
    case Kind::blob:
        return QStringLiteral("<Blob %1 bytes>").arg(bytes.size());
    case Kind::int64:
        return QString::number(integer) + u'L';
    case Kind::timetag:
        return QStringLiteral("<TimeTag %1>").arg(timeTag);
    case Kind::symbol:
        return u':' + text;
    case Kind::character:
        return u'\'' + text + u'\'';
    case Kind::rgba:
        // Eight upper-case hex digits, zero-filled: 255 gives "<RGBA 0x000000FF>".
        return QStringLiteral("<RGBA 0x%1>")
            .arg(QString::number(static_cast<std::uint32_t>(integer), 16).toUpper().rightJustified(8, u'0'));
    case Kind::midi:
        return QStringLiteral("<MIDI p:%1 s:%2 d1:%3 d2:%4>")
            .arg(midiBytes[0])
            .arg(midiBytes[1])
            .arg(midiBytes[2])
            .arg(midiBytes[3]);
    // Each element is described recursively, for example "[1, \"a\"]".
    case Kind::array: {
        QStringList parts;
        for (const OSCArgument& element : elements)
            parts.push_back(element.description());
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    case Kind::null:
        return QStringLiteral("null");
    }
    // Reached only for a kind value outside the enumeration.
    return {};
}

// Kinds must match first, so int32 5 and int64 5 differ. After that only the payload field of that
// kind is compared, and the unused fields are ignored.
bool operator==(const OSCArgument& a, const OSCArgument& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Kind::int32:
    case Kind::int64:
    case Kind::rgba:
    case Kind::boolean:
        return a.integer == b.integer;
    case Kind::float32:
    case Kind::float64:
        // IEEE equality: a NaN never equals itself, and 0.0 equals -0.0.
        return a.number == b.number;
    case Kind::string:
    case Kind::symbol:
    case Kind::character:
        return a.text == b.text;
    case Kind::blob:
        return a.bytes == b.bytes;
    case Kind::timetag:
        return a.timeTag == b.timeTag;
    case Kind::midi:
        return a.midiBytes == b.midiBytes;
    case Kind::array:
        // Compared element by element through this same operator, nested arrays included.
        return a.elements == b.elements;
    case Kind::null:
    case Kind::impulse:
        return true;
    }
    return false;
}

// The address, then each argument's description after one space, for example "/go 1 \"a\"".
QString OSCMessage::description() const
{
    QString text = address;
    for (const OSCArgument& argument : arguments)
        text += u' ' + argument.description();
    return text;
}

OSCPacket OSCPacket::message(OSCMessage message)
{
    OSCPacket packet;
    packet.value = std::move(message);
    return packet;
}

// The bundle is held as the single element of a vector because OSCBundle is still incomplete where
// the variant is declared, and std::vector accepts an incomplete element type.
OSCPacket OSCPacket::bundle(OSCBundle bundle)
{
    OSCPacket packet;
    std::vector<OSCBundle> one;
    one.push_back(std::move(bundle));
    packet.value = std::move(one);
    return packet;
}

QString OSCPacket::description() const { return isMessage() ? asMessage().description() : asBundle().description(); }

// Equal when both hold the same alternative with equal contents; bundles compare through
// OSCBundle's defaulted equality, nested packets included.
bool operator==(const OSCPacket& a, const OSCPacket& b) { return a.value == b.value; }

QString OSCBundle::description() const
{
    // Gives only the timetag and the number of direct elements; nested contents are not described.
    return QStringLiteral("#bundle [timetag:%1] (%2 elements)").arg(timeTag).arg(elements.size());
}

// Each nested bundle's messages are inserted in its place, giving depth-first order. Inner results
// are moved in; top-level messages are copied.
std::vector<OSCMessage> OSCBundle::flattenedMessages() const
{
    std::vector<OSCMessage> messages;
    for (const OSCPacket& element : elements) {
        if (element.isMessage()) {
            messages.push_back(element.asMessage());
        } else {
            auto inner = element.asBundle().flattenedMessages();
            messages.insert(messages.end(), std::make_move_iterator(inner.begin()), std::make_move_iterator(inner.end()));
        }
    }
    return messages;
}

}  // namespace tv::control
