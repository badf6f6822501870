#include "control/osc/OSCParser.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace tv::control {

namespace {

using Kind = OSCArgument::Kind;

// A refusal travels up as an exception inside this file only: every
// reader can fail and the nesting is deep. parse() turns it into a value.
struct Refusal {
    OSCError error;
};

[[noreturn]] void refuse(OSCError::Kind kind, QString text = {})
{
    throw Refusal{OSCError{kind, std::move(text), {}}};
}

constexpr char kBundleHeader[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};

// A desk sends the same few addresses over and over, a bundle often one
// address per element: the text of a recent one is shared instead of being
// made again (one allocation and a widening per message otherwise). Per
// thread, so the parse takes no lock; a slot holds the last address that
// hashed to it.
QString internedAddress(QByteArrayView ascii)
{
    constexpr qsizetype kLongest = 96;
    constexpr std::size_t kSlots = 64;  // the top six bits of the hash
    if (ascii.isEmpty() || ascii.size() > kLongest)
        return QString::fromLatin1(ascii);
    struct Slot {
        QByteArray bytes;
        QString text;
    };
    thread_local std::array<Slot, kSlots> table;
    // The length and the last eight bytes (where addresses differ: the
    // command and its number), mixed once: a byte loop would cost as much
    // as the allocation it saves.
    std::uint64_t tail = 0;
    const qsizetype tailSize = std::min<qsizetype>(ascii.size(), 8);
    std::memcpy(&tail, ascii.data() + ascii.size() - tailSize, static_cast<size_t>(tailSize));
    const std::uint64_t hash = (tail ^ static_cast<std::uint64_t>(ascii.size())) * 0x9E3779B97F4A7C15ull;
    static_assert(kSlots == 64);
    Slot& slot = table[hash >> 58];
    if (slot.bytes.size() != ascii.size() || std::memcmp(slot.bytes.constData(), ascii.data(), ascii.size()) != 0) {
        slot.bytes = ascii.toByteArray();
        slot.text = QString::fromLatin1(ascii);
    }
    return slot.text;
}

struct Cursor {
    QByteArrayView data;
    qsizetype offset = 0;

    [[nodiscard]] qsizetype remaining() const { return data.size() - offset; }
    [[nodiscard]] const uchar* at() const { return reinterpret_cast<const uchar*>(data.data()) + offset; }

    std::uint32_t readUInt32()
    {
        if (remaining() < 4)
            refuse(OSCError::Kind::bufferUnderflow);
        const std::uint32_t value = qFromBigEndian<quint32>(at());
        offset += 4;
        return value;
    }
    std::uint64_t readUInt64()
    {
        if (remaining() < 8)
            refuse(OSCError::Kind::bufferUnderflow);
        const std::uint64_t value = qFromBigEndian<quint64>(at());
        offset += 8;
        return value;
    }
    // The bytes of one OSC-string, checked to be UTF-8, without its padding.
    QByteArrayView readStringBytes(bool* ascii = nullptr)
    {
        if (offset >= data.size())
            refuse(OSCError::Kind::bufferUnderflow);
        const void* zero = std::memchr(at(), 0, static_cast<size_t>(remaining()));
        if (!zero)
            refuse(OSCError::Kind::invalidString);
        const qsizetype length = static_cast<const uchar*>(zero) - at();
        const QByteArrayView bytes(data.data() + offset, length);
        // Addresses and tags are ASCII: only other texts pay for the decoder.
        const bool plain = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<uchar>(c) < 0x80; });
        if (ascii)
            *ascii = plain;
        if (!plain) {
            QStringDecoder decoder(QStringDecoder::Utf8,
                                   QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
            (void)QString(decoder(bytes));
            if (decoder.hasError())
                refuse(OSCError::Kind::invalidString);
        }
        const qsizetype next = offset + ((length + 4) & ~qsizetype(3));
        if (next > data.size())
            refuse(OSCError::Kind::bufferUnderflow);
        offset = next;
        return bytes;
    }
    QString readString()
    {
        bool ascii = false;
        const QByteArrayView bytes = readStringBytes(&ascii);
        return ascii ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
    }
    QString readAddress()
    {
        bool ascii = false;
        const QByteArrayView bytes = readStringBytes(&ascii);
        return ascii ? internedAddress(bytes) : QString::fromUtf8(bytes);
    }
    QByteArray readBlob()
    {
        const auto length = static_cast<std::int32_t>(readUInt32());
        if (length < 0)
            refuse(OSCError::Kind::invalidData);
        if (length > remaining())
            refuse(OSCError::Kind::bufferUnderflow);
        QByteArray bytes(data.data() + offset, length);
        const qsizetype next = offset + ((qsizetype(length) + 3) & ~qsizetype(3));
        if (next > data.size())
            refuse(OSCError::Kind::bufferUnderflow);
        offset = next;
        return bytes;
    }
};

void parsePacket(OSCPacket& packet, QByteArrayView data, int depth);

// Read into the argument in place (a new element of its message or array):
// each argument is built once, where it stays.
void parseArgument(OSCArgument& out, char tag, QByteArrayView tags, qsizetype& next, Cursor& cursor, int depth)
{
    if (depth > OSCParser::kMaxDepth)
        refuse(OSCError::Kind::excessiveRecursionDepth);
    switch (tag) {
    case 'i':
        out.kind = Kind::int32;
        out.integer = static_cast<std::int32_t>(cursor.readUInt32());
        return;
    case 'f':
        out.kind = Kind::float32;
        out.number = std::bit_cast<float>(cursor.readUInt32());
        return;
    case 'h':
        out.kind = Kind::int64;
        out.integer = static_cast<std::int64_t>(cursor.readUInt64());
        return;
    case 'd':
        out.kind = Kind::float64;
        out.number = std::bit_cast<double>(cursor.readUInt64());
        return;
    case 't':
        out.kind = Kind::timetag;
        out.timeTag = cursor.readUInt64();
        return;
    case 'r':
        out.kind = Kind::rgba;
        out.integer = cursor.readUInt32();
        return;
    case 's':
        out.kind = Kind::string;
        out.text = cursor.readString();
        return;
    case 'S':
        out.kind = Kind::symbol;
        out.text = cursor.readString();
        return;
    case 'b':
        out.kind = Kind::blob;
        out.bytes = cursor.readBlob();
        return;
    case 'c': {
        const std::uint32_t scalar = cursor.readUInt32();
        const bool valid = scalar <= 0x10FFFF && (scalar < 0xD800 || scalar > 0xDFFF);
        const char32_t character = valid ? scalar : U'?';
        out.kind = Kind::character;
        out.text = QString::fromUcs4(&character, 1);
        return;
    }
    case 'm': {
        if (cursor.remaining() < 4)
            refuse(OSCError::Kind::bufferUnderflow);
        const uchar* b = cursor.at();
        cursor.offset += 4;
        out.kind = Kind::midi;
        out.midiBytes = {b[0], b[1], b[2], b[3]};
        return;
    }
    case 'T':
    case 'F':
        out.kind = Kind::boolean;
        out.integer = tag == 'T' ? 1 : 0;
        return;
    case 'N':
        out.kind = Kind::null;
        return;
    case 'I':
        out.kind = Kind::impulse;
        return;
    case '[': {
        out.kind = Kind::array;
        while (next < tags.size()) {
            const char inner = tags.at(next++);
            if (inner == ']')
                break;
            parseArgument(out.elements.emplace_back(), inner, tags, next, cursor, depth + 1);
        }
        return;
    }
    default:
    {
        // The whole character, where a tag is not ASCII.
        const QString rest = QString::fromUtf8(tags.sliced(next - 1));
        const QString character = rest.left(!rest.isEmpty() && rest.front().isHighSurrogate() ? 2 : 1);
        refuse(OSCError::Kind::invalidTypeTag,
               QStringLiteral("Unsupported OSC type tag character '") + character + u'\'');
    }
    }
}

void parseMessage(OSCMessage& message, Cursor& cursor, int depth)
{
    message.address = cursor.readAddress();
    if (cursor.offset >= cursor.data.size())
        return;
    const QByteArrayView tags = cursor.readStringBytes();
    if (tags.isEmpty())
        return;
    if (tags.front() != ',')
        refuse(OSCError::Kind::invalidTypeTag,
               QStringLiteral("Type tag string must start with ',' but got '") + QString::fromUtf8(tags) + u'\'');
    // At most one argument per tag (array brackets take none).
    message.arguments.reserve(static_cast<size_t>(tags.size() - 1));
    qsizetype next = 1;
    while (next < tags.size()) {
        const char tag = tags.at(next++);
        parseArgument(message.arguments.emplace_back(), tag, tags, next, cursor, depth);
    }
}

// Into the packet in place: a bundle's elements are parsed where they stay,
// never moved after.
void parsePacket(OSCPacket& packet, QByteArrayView data, int depth)
{
    if (depth > OSCParser::kMaxDepth)
        refuse(OSCError::Kind::excessiveRecursionDepth);
    Cursor cursor{data, 0};
    if (data.isEmpty())
        refuse(OSCError::Kind::invalidData);
    if (data.size() >= 8 && std::memcmp(data.data(), kBundleHeader, 8) == 0) {
        cursor.offset = 8;
        OSCBundle& bundle = packet.value.emplace<1>(1).front();
        bundle.timeTag = cursor.readUInt64();
        // One pass over the sizes first, so the elements are placed once.
        size_t count = 0;
        for (qsizetype at = cursor.offset; at + 4 <= data.size() && count < 4096; ++count) {
            const auto size = static_cast<std::int32_t>(qFromBigEndian<quint32>(data.data() + at));
            if (size <= 0 || size > data.size() - at - 4)
                break;
            at += 4 + size;
        }
        bundle.elements.reserve(count + 1);
        while (cursor.offset < data.size()) {
            if (cursor.remaining() < 4)
                refuse(OSCError::Kind::bufferUnderflow);
            const auto size = static_cast<std::int32_t>(cursor.readUInt32());
            if (size <= 0 || size > cursor.remaining())
                refuse(OSCError::Kind::invalidBundleElementSize);
            parsePacket(bundle.elements.emplace_back(), data.sliced(cursor.offset, size), depth + 1);
            cursor.offset += size;
        }
        return;
    }
    parseMessage(std::get<0>(packet.value), cursor, depth);
}

void appendUInt32(QByteArray& out, std::uint32_t value)
{
    uchar bytes[4];
    qToBigEndian<quint32>(value, bytes);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

void appendUInt64(QByteArray& out, std::uint64_t value)
{
    uchar bytes[8];
    qToBigEndian<quint64>(value, bytes);
    out.append(reinterpret_cast<const char*>(bytes), 8);
}

void padToFour(QByteArray& out)
{
    while (out.size() % 4 != 0)
        out.append('\0');
}

void writeString(QByteArray& out, const QString& text)
{
    out.append(text.toUtf8());
    out.append('\0');
    padToFour(out);
}

void appendTags(QString& tags, const OSCArgument& argument)
{
    static constexpr char kTags[] = "ifsbhdtScrm";
    switch (argument.kind) {
    case Kind::boolean:
        tags += argument.integer ? u'T' : u'F';
        return;
    case Kind::array:
        tags += u'[';
        for (const OSCArgument& element : argument.elements)
            appendTags(tags, element);
        tags += u']';
        return;
    case Kind::null:
        tags += u'N';
        return;
    case Kind::impulse:
        tags += u'I';
        return;
    default:
        tags += QLatin1Char(kTags[static_cast<int>(argument.kind)]);
    }
}

void encodeArgument(QByteArray& out, const OSCArgument& argument)
{
    switch (argument.kind) {
    case Kind::int32:
    case Kind::rgba:
        appendUInt32(out, static_cast<std::uint32_t>(argument.integer));
        break;
    case Kind::float32:
        appendUInt32(out, std::bit_cast<std::uint32_t>(static_cast<float>(argument.number)));
        break;
    case Kind::int64:
        appendUInt64(out, static_cast<std::uint64_t>(argument.integer));
        break;
    case Kind::float64:
        appendUInt64(out, std::bit_cast<std::uint64_t>(argument.number));
        break;
    case Kind::timetag:
        appendUInt64(out, argument.timeTag);
        break;
    case Kind::string:
    case Kind::symbol:
        writeString(out, argument.text);
        break;
    case Kind::blob:
        appendUInt32(out, static_cast<std::uint32_t>(argument.bytes.size()));
        out.append(argument.bytes);
        padToFour(out);
        break;
    case Kind::character: {
        std::uint32_t code = 63;
        if (argument.text == QStringLiteral("\r\n"))
            code = 10;
        else if (argument.text.size() == 1 && argument.text.front().unicode() < 0x80)
            code = argument.text.front().unicode();
        appendUInt32(out, code);
        break;
    }
    case Kind::midi:
        out.append(reinterpret_cast<const char*>(argument.midiBytes.data()), 4);
        break;
    case Kind::array:
        for (const OSCArgument& element : argument.elements)
            encodeArgument(out, element);
        break;
    case Kind::boolean:
    case Kind::null:
    case Kind::impulse:
        break;
    }
}

}  // namespace

QString OSCError::description() const
{
    static constexpr const char* kNames[] = {"invalidTypeTag",  "mismatchedArgumentType", "invalidData",
                                             "invalidString",   "bufferUnderflow",        "invalidBundleHeader",
                                             "invalidBundleElementSize", "excessiveRecursionDepth"};
    QString name = QString::fromLatin1(kNames[static_cast<int>(kind)]);
    if (kind == Kind::invalidTypeTag)
        name += QStringLiteral(": ") + text;
    return name;
}

OSCParser::Result OSCParser::parse(QByteArrayView data)
{
    if (data.isEmpty())
        return OSCError{OSCError::Kind::invalidData, {}, {}};
    try {
        OSCPacket packet;
        parsePacket(packet, data, 0);
        return packet;
    } catch (const Refusal& refusal) {
        return refusal.error;
    }
}

QString OSCParser::typeTagString(const std::vector<OSCArgument>& arguments)
{
    QString tags;
    for (const OSCArgument& argument : arguments)
        appendTags(tags, argument);
    return tags;
}

QByteArray OSCParser::encodeMessage(const QString& address, const std::vector<OSCArgument>& arguments)
{
    QByteArray out;
    out.reserve(address.size() + 8 + 8 * qsizetype(arguments.size()));
    writeString(out, address);
    writeString(out, u',' + typeTagString(arguments));
    for (const OSCArgument& argument : arguments)
        encodeArgument(out, argument);
    return out;
}

}  // namespace tv::control
