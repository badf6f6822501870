#include "control/osc/OSCParser.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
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

OSCPacket parsePacket(QByteArrayView data, int depth);

OSCArgument parseArgument(char tag, QByteArrayView tags, qsizetype& next, Cursor& cursor, int depth)
{
    if (depth > OSCParser::kMaxDepth)
        refuse(OSCError::Kind::excessiveRecursionDepth);
    switch (tag) {
    case 'i':
        return OSCArgument::makeInt(static_cast<std::int32_t>(cursor.readUInt32()));
    case 'f':
        return OSCArgument::makeFloat(std::bit_cast<float>(cursor.readUInt32()));
    case 'h':
        return OSCArgument::makeInt64(static_cast<std::int64_t>(cursor.readUInt64()));
    case 'd':
        return OSCArgument::makeDouble(std::bit_cast<double>(cursor.readUInt64()));
    case 't':
        return OSCArgument::makeTimeTag(cursor.readUInt64());
    case 'r':
        return OSCArgument::makeRGBA(cursor.readUInt32());
    case 's':
        return OSCArgument::makeString(cursor.readString());
    case 'S':
        return OSCArgument::makeSymbol(cursor.readString());
    case 'b':
        return OSCArgument::makeBlob(cursor.readBlob());
    case 'c': {
        const std::uint32_t scalar = cursor.readUInt32();
        const bool valid = scalar <= 0x10FFFF && (scalar < 0xD800 || scalar > 0xDFFF);
        const char32_t character = valid ? scalar : U'?';
        return OSCArgument::makeChar(QString::fromUcs4(&character, 1));
    }
    case 'm': {
        if (cursor.remaining() < 4)
            refuse(OSCError::Kind::bufferUnderflow);
        const uchar* b = cursor.at();
        cursor.offset += 4;
        return OSCArgument::makeMIDI(b[0], b[1], b[2], b[3]);
    }
    case 'T':
        return OSCArgument::makeBool(true);
    case 'F':
        return OSCArgument::makeBool(false);
    case 'N':
        return OSCArgument::makeNull();
    case 'I':
        return OSCArgument::makeImpulse();
    case '[': {
        std::vector<OSCArgument> elements;
        while (next < tags.size()) {
            const char inner = tags.at(next++);
            if (inner == ']')
                break;
            elements.push_back(parseArgument(inner, tags, next, cursor, depth + 1));
        }
        return OSCArgument::makeArray(std::move(elements));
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

OSCMessage parseMessage(Cursor& cursor, int depth)
{
    OSCMessage message;
    message.address = cursor.readString();
    if (cursor.offset >= cursor.data.size())
        return message;
    const QByteArrayView tags = cursor.readStringBytes();
    if (tags.isEmpty())
        return message;
    if (tags.front() != ',')
        refuse(OSCError::Kind::invalidTypeTag,
               QStringLiteral("Type tag string must start with ',' but got '") + QString::fromUtf8(tags) + u'\'');
    message.arguments.reserve(static_cast<size_t>(tags.size() - 1));
    qsizetype next = 1;
    while (next < tags.size()) {
        const char tag = tags.at(next++);
        message.arguments.push_back(parseArgument(tag, tags, next, cursor, depth));
    }
    return message;
}

OSCPacket parsePacket(QByteArrayView data, int depth)
{
    if (depth > OSCParser::kMaxDepth)
        refuse(OSCError::Kind::excessiveRecursionDepth);
    Cursor cursor{data, 0};
    if (data.isEmpty())
        refuse(OSCError::Kind::invalidData);
    if (data.size() >= 8 && std::memcmp(data.data(), kBundleHeader, 8) == 0) {
        cursor.offset = 8;
        OSCBundle bundle;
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
            bundle.elements.push_back(parsePacket(data.sliced(cursor.offset, size), depth + 1));
            cursor.offset += size;
        }
        return OSCPacket::bundle(std::move(bundle));
    }
    return OSCPacket::message(parseMessage(cursor, depth));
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
        return parsePacket(data, 0);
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
