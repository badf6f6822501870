/*
 * Reads OSC datagrams into a flat index of records and encodes messages back into bytes. read()
 * walks the datagram once through readPacket, readMessage, readArgument and readScalar. It appends
 * one Record per bundle, message and argument, holding an offset and length into the datagram plus
 * a span that counts the records nested under it; no bytes are copied. A reader that finds bad
 * input throws a Refusal, which only read() catches and returns as an OSCError. Encoding writes
 * the address, a ',' type-tag string and each argument's big-endian payload, padding every string
 * and blob to four bytes.
 */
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
    // The error that read() returns once the throw has unwound the nested readers.
    OSCError error;
};

// The third OSCError field is always left empty; only invalidTypeTag refusals pass text.
[[noreturn]] void refuse(OSCError::Kind kind, QString text = {})
{
    throw Refusal{OSCError{kind, std::move(text), {}}};
}

// Eight bytes including the terminating zero, compared with memcmp and never as a C string.
constexpr char kBundleHeader[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};

using Record = osc_detail::Record;

// Reads one datagram into the flat index: positions only, nothing copied.
struct Reader {
    // Every Record offset is counted from this start, so offsets stay valid when the byte array is
    // later moved into the result.
    const char* base = nullptr;  // the whole datagram
    std::vector<Record>& records;  // sized ahead; grown when a datagram needs more
    // room and capacity mirror the vector, so add() only checks a count; both are refreshed
    // whenever the vector grows.
    Record* room = records.data();
    std::size_t capacity = records.size();
    std::size_t used = 0;  // records written

    std::uint32_t offsetOf(const char* p) const { return static_cast<std::uint32_t>(p - base); }
    // Appends one record and returns its index. Growing to twice plus eight may move the storage,
    // so callers keep indices and come back through operator[] rather than holding pointers or
    // references.
    std::size_t add(const Record& record)
    {
        if (used == capacity) [[unlikely]] {
            records.resize(capacity * 2 + 8);
            room = records.data();
            capacity = records.size();
        }
        room[used] = record;
        return used++;
    }
    Record& operator[](std::size_t index) { return room[index]; }
    // The records after `index`, to the end so far.
    std::uint32_t spanAfter(std::size_t index) const { return static_cast<std::uint32_t>(used - index - 1); }
};

// Kept out of line so the decoder's setup stays off the ASCII path of readStringBytes. The decoded
// text is discarded; only hasError matters, and it flags malformed or truncated UTF-8.
[[gnu::noinline]] void checkUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    (void)QString(decoder(bytes));
    if (decoder.hasError())
        refuse(OSCError::Kind::invalidString);
}

struct Cursor {
    QByteArrayView data;  // the packet being read, inside the datagram
    qsizetype offset = 0;

    [[nodiscard]] qsizetype remaining() const { return data.size() - offset; }
    [[nodiscard]] const uchar* at() const { return reinterpret_cast<const uchar*>(data.data()) + offset; }

    // Moves past a fixed-size payload, refusing when fewer bytes are left.
    void skip(qsizetype bytes)
    {
        if (remaining() < bytes)
            refuse(OSCError::Kind::bufferUnderflow);
        offset += bytes;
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
    [[gnu::always_inline]] QByteArrayView readStringBytes()
    {
        // An empty remainder cannot hold even the terminating zero.
        if (offset >= data.size())
            refuse(OSCError::Kind::bufferUnderflow);
        // Eight bytes a step, looking for the terminating zero and any byte
        // above ASCII at once: addresses and tags are short, and a call to
        // memchr and a second pass for the check cost more than the text.
        const uchar* text = at();
        const qsizetype left = remaining();
        std::uint64_t seen = 0;  // every byte before the zero, or-ed
        qsizetype length = 0;
        constexpr std::uint64_t kLow = 0x0101010101010101ull;
        constexpr std::uint64_t kHigh = 0x8080808080808080ull;
        for (; length + 8 <= left; length += 8) {
            std::uint64_t word;
            std::memcpy(&word, text + length, 8);
            // Exact for the first zero byte; bytes after it may be flagged too.
            const std::uint64_t zeros = (word - kLow) & ~word & kHigh;
            if (zeros) {
                if constexpr (std::endian::native == std::endian::little) {
                    // Example for "ab" then a zero: the lowest flag is in byte 2, so countr_zero
                    // gives 23 and before is 2. The mask keeps the low 16 bits, so only 'a' and
                    // 'b' join seen.
                    const int before = std::countr_zero(zeros) / 8;
                    seen |= word & ((std::uint64_t(1) << (8 * before)) - 1);
                    length += before;
                    break;
                } else {
                    break;  // the bytes below find it
                }
            }
            seen |= word;
        }
        // Finishes a tail shorter than eight bytes byte by byte; on big-endian hosts it also
        // rescans the word that holds the zero.
        while (length < left && text[length] != 0)
            seen |= text[length++];
        // No zero before the end of the packet means the string is unterminated.
        if (length == left)
            refuse(OSCError::Kind::invalidString);
        const QByteArrayView bytes(data.data() + offset, length);
        // Addresses and tags are ASCII: only other texts pay for the decoder.
        if (seen & kHigh)
            checkUtf8(bytes);
        // Skips the zero plus padding to four: length 3 advances 4 bytes, and lengths 4 and 5
        // advance 8, so at least one zero is always consumed.
        const qsizetype next = offset + ((length + 4) & ~qsizetype(3));
        if (next > data.size())
            refuse(OSCError::Kind::bufferUnderflow);
        // The cursor moves only after every check has passed.
        offset = next;
        return bytes;
    }
    QByteArrayView readBlob()
    {
        if (remaining() < 4)
            refuse(OSCError::Kind::bufferUnderflow);
        // The size is signed, so a set top bit becomes negative and counts as invalid data, not a
        // huge length.
        const auto length = static_cast<std::int32_t>(qFromBigEndian<quint32>(at()));
        offset += 4;
        if (length < 0)
            refuse(OSCError::Kind::invalidData);
        if (length > remaining())
            refuse(OSCError::Kind::bufferUnderflow);
        const QByteArrayView bytes(data.data() + offset, length);
        // Blob padding: 5 bytes advance 8, 4 advance 4, and an empty blob advances none.
        const qsizetype next = offset + ((qsizetype(length) + 3) & ~qsizetype(3));
        if (next > data.size())
            refuse(OSCError::Kind::bufferUnderflow);
        offset = next;
        return bytes;
    }
};

void readPacket(Reader& reader, QByteArrayView data, int depth);

// The record of one argument that is not an array; false for an array or
// a tag that is none. Inline in the message's loop: most arguments are these.
[[gnu::always_inline]] inline bool readScalar(Reader& reader, char tag, Cursor& cursor)
{
    // Fixed-size kinds record where their payload starts, and the kind alone gives its width.
    Record record;
    record.offset = reader.offsetOf(cursor.data.data() + cursor.offset);
    Kind kind = Kind::null;
    switch (tag) {
    case 'i':
    case 'f':
    case 'r':
    case 'c':
    case 'm':
        // All five of these kinds take four bytes.
        cursor.skip(4);
        kind = tag == 'i' ? Kind::int32
            : tag == 'f'  ? Kind::float32
            : tag == 'r'  ? Kind::rgba
            : tag == 'c'  ? Kind::character
                          : Kind::midi;
        break;
    case 'h':
    case 'd':
    case 't':
        cursor.skip(8);
        kind = tag == 'h' ? Kind::int64 : tag == 'd' ? Kind::float64 : Kind::timetag;
        break;
    case 's':
    case 'S': {
        const QByteArrayView text = cursor.readStringBytes();
        kind = tag == 's' ? Kind::string : Kind::symbol;
        record.offset = reader.offsetOf(text.data());
        record.length = static_cast<std::uint32_t>(text.size());
        break;
    }
    case 'b': {
        const QByteArrayView bytes = cursor.readBlob();
        kind = Kind::blob;
        record.offset = reader.offsetOf(bytes.data());
        record.length = static_cast<std::uint32_t>(bytes.size());
        break;
    }
    case 'T':
    case 'F':
        kind = Kind::boolean;
        // Booleans have no payload; the value is held in length, 1 for 'T' and 0 for 'F'. 'N' and
        // 'I' consume no bytes either.
        record.length = tag == 'T' ? 1 : 0;
        break;
    case 'N':
        kind = Kind::null;
        break;
    case 'I':
        kind = Kind::impulse;
        break;
    default:
        // Nothing is added and the cursor is untouched, so the caller can try an array or refuse.
        return false;
    }
    record.kind = static_cast<std::uint8_t>(kind);
    reader.add(record);
    return true;
}

// One argument's record, then (for an array) its elements' records.
void readArgument(Reader& reader, char tag, QByteArrayView tags, qsizetype& next, Cursor& cursor, int depth)
{
    // Each level of '[' adds one; the message's own arguments count at its packet's depth.
    if (depth > OSCParser::kMaxDepth)
        refuse(OSCError::Kind::excessiveRecursionDepth);
    if (readScalar(reader, tag, cursor))
        return;
    if (tag == '[') {
        Record record;
        record.offset = reader.offsetOf(cursor.data.data() + cursor.offset);
        record.kind = static_cast<std::uint8_t>(Kind::array);
        const std::size_t index = reader.add(record);
        // Elements are read until the matching ']', consuming tags through the shared next index.
        // An array still open when the tags run out ends there.
        while (next < tags.size()) {
            const char inner = tags.at(next++);
            if (inner == ']')
                break;
            readArgument(reader, inner, tags, next, cursor, depth + 1);
        }
        // The span is the number of records written after the array's own, nested elements
        // included: "[ii]" gives 2 and "[i[i]]" gives 3.
        reader[index].span = reader.spanAfter(index);
        return;
    }
    // The whole character, where a tag is not ASCII.
    const QString rest = QString::fromUtf8(tags.sliced(next - 1));
    const QString character = rest.left(!rest.isEmpty() && rest.front().isHighSurrogate() ? 2 : 1);
    refuse(OSCError::Kind::invalidTypeTag, QStringLiteral("Unsupported OSC type tag character '") + character + u'\'');
}

[[gnu::always_inline]] inline void readMessage(Reader& reader, Cursor& cursor, int depth)
{
    // The address is recorded by its text position before any tag is known, so its record precedes
    // those of its arguments.
    const QByteArrayView address = cursor.readStringBytes();
    Record message;
    message.type = Record::message;
    message.offset = reader.offsetOf(address.data());
    message.length = static_cast<std::uint32_t>(address.size());
    const std::size_t index = reader.add(message);
    // A packet that ends right after the address is a message with no arguments; an empty tag
    // string below is treated the same way.
    if (cursor.offset >= cursor.data.size())
        return;
    const QByteArrayView tags = cursor.readStringBytes();
    if (tags.isEmpty())
        return;
    if (tags.front() != ',')
        refuse(OSCError::Kind::invalidTypeTag,
               QStringLiteral("Type tag string must start with ',' but got '") + QString::fromUtf8(tags) + u'\'');
    // Index 1 skips the ','.
    qsizetype next = 1;
    // The message's own depth is within the limit (its packet checked).
    while (next < tags.size()) {
        const char tag = tags.at(next++);
        // The scalar path is tried inline first; only arrays and bad tags take the recursive call.
        if (!readScalar(reader, tag, cursor))
            readArgument(reader, tag, tags, next, cursor, depth);
    }
    // The span covers every argument record, nested ones too: tags ",i[ff]" give 4.
    reader[index].span = reader.spanAfter(index);
}

void readPacket(Reader& reader, QByteArrayView data, int depth)
{
    if (depth > OSCParser::kMaxDepth)
        refuse(OSCError::Kind::excessiveRecursionDepth);
    Cursor cursor{data, 0};
    if (data.isEmpty())
        refuse(OSCError::Kind::invalidData);
    // A bundle is recognised only by its full eight-byte header; anything else is read as one
    // message.
    if (data.size() >= 8 && std::memcmp(data.data(), kBundleHeader, 8) == 0) {
        Record bundle;
        bundle.type = Record::bundle;
        bundle.offset = reader.offsetOf(data.data());
        const std::size_t index = reader.add(bundle);
        // The eight-byte timetag after the header must be present but is not kept in the record.
        cursor.offset = 8;
        (void)cursor.readUInt64();
        while (cursor.offset < data.size()) {
            if (cursor.remaining() < 4)
                refuse(OSCError::Kind::bufferUnderflow);
            // Each element is a signed big-endian size followed by that many bytes; a size that is
            // zero, negative or more than is left is refused.
            const auto size = static_cast<std::int32_t>(qFromBigEndian<quint32>(cursor.at()));
            cursor.offset += 4;
            if (size <= 0 || size > cursor.remaining())
                refuse(OSCError::Kind::invalidBundleElementSize);
            // The element gets a view of its own, so a nested read can never run past its declared
            // size.
            const QByteArrayView element = data.sliced(cursor.offset, size);
            if (size >= 8 && std::memcmp(element.data(), kBundleHeader, 8) == 0) {
                readPacket(reader, element, depth + 1);
            } else {
                // A message, read here rather than through another call.
                if (depth + 1 > OSCParser::kMaxDepth)
                    refuse(OSCError::Kind::excessiveRecursionDepth);
                // A fresh cursor starts at the element's first byte; its offsets still resolve
                // against the whole datagram through the Reader's base.
                Cursor inner{element, 0};
                readMessage(reader, inner, depth + 1);
            }
            // Advances by the declared size, however much of it the message read used.
            cursor.offset += size;
        }
        // The bundle's span counts every record of every nested element.
        reader[index].span = reader.spanAfter(index);
        return;
    }
    // A lone message is read at the packet's depth, which is 0 at the top level.
    readMessage(reader, cursor, depth);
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

// Appends zero bytes until the length is a multiple of four; an already aligned buffer is left
// unchanged.
void padToFour(QByteArray& out)
{
    while (out.size() % 4 != 0)
        out.append('\0');
}

// UTF-8 text, one zero, then padding: "/a" takes 4 bytes and "/abc" takes 8.
void writeString(QByteArray& out, const QString& text)
{
    out.append(text.toUtf8());
    out.append('\0');
    padToFour(out);
}

// Appends one argument's type tags; an array appends '[', its elements' tags and ']'.
void appendTags(QString& tags, const OSCArgument& argument)
{
    // Indexed by Kind, so its eleven letters follow the enumeration's first eleven kinds, int32
    // through midi. Boolean, array, null and impulse are handled above and never index it.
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
    // Payloads follow in tag order with no padding between fixed-size values, which already take
    // four or eight bytes.
    switch (argument.kind) {
    case Kind::int32:
    case Kind::rgba:
        appendUInt32(out, static_cast<std::uint32_t>(argument.integer));
        break;
    case Kind::float32:
        // float32 is held in a double that carries a float value; it is narrowed back and sent as
        // its IEEE bits.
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
        // A character other than CR LF or a single ASCII character is sent as the fixed code 63.
        std::uint32_t code = 63;
        if (argument.text == QStringLiteral("\r\n"))
            code = 10;
        else if (argument.text.size() == 1 && argument.text.front().unicode() < 0x80)
            code = argument.text.front().unicode();
        appendUInt32(out, code);
        break;
    }
    case Kind::midi:
        // The four MIDI bytes go out as stored, with no byte-order change.
        out.append(reinterpret_cast<const char*>(argument.midiBytes.data()), 4);
        break;
    // An array has no payload of its own; its elements' payloads follow one another, matching the
    // '[' ... ']' tags.
    case Kind::array:
        for (const OSCArgument& element : argument.elements)
            encodeArgument(out, element);
        break;
    // These kinds are carried by their type tag alone.
    case Kind::boolean:
    case Kind::null:
    case Kind::impulse:
        break;
    }
}

}  // namespace

QString OSCError::description() const
{
    // Indexed by the kind's value, so the names must follow OSCError::Kind's order one for one.
    static constexpr const char* kNames[] = {"invalidTypeTag",  "mismatchedArgumentType", "invalidData",
                                             "invalidString",   "bufferUnderflow",        "invalidBundleHeader",
                                             "invalidBundleElementSize", "excessiveRecursionDepth"};
    QString name = QString::fromLatin1(kNames[static_cast<int>(kind)]);
    // Only a type-tag refusal adds its text to the description.
    if (kind == Kind::invalidTypeTag)
        name += QStringLiteral(": ") + text;
    return name;
}

// An empty datagram is refused before any record is allocated.
OSCParser::ReadResult OSCParser::read(QByteArray datagram)
{
    if (datagram.isEmpty())
        return OSCError{OSCError::Kind::invalidData, {}, {}};
    // A record per bundle, message and argument: a message with an argument
    // takes at least sixteen bytes, so this grows for unusual shapes only.
    std::vector<Record> records(static_cast<std::size_t>(datagram.size() / 16 + 4));
    try {
        // The reader holds the vector by reference and may grow it while reading.
        Reader reader{datagram.constData(), records};
        readPacket(reader, datagram, 0);
        // Trims the index to the records used; after a refusal, the partial index is dropped with
        // the vector.
        records.resize(reader.used);
    } catch (const Refusal& refusal) {
        return refusal.error;
    }
    // The datagram moves in together with its index, so the record offsets keep referring to the
    // same bytes.
    return OSCDatagram(std::move(datagram), std::move(records));
}

OSCParser::Result OSCParser::parse(QByteArrayView data)
{
    // The caller's bytes are wrapped without a copy for reading; what is returned comes from
    // toOwned.
    auto read = OSCParser::read(QByteArray::fromRawData(data.data(), data.size()));
    if (auto* error = std::get_if<OSCError>(&read))
        return std::move(*error);
    return std::get<OSCDatagram>(read).toOwned();
}

// The tags without the leading ','; encodeMessage adds it.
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
    // A size estimate to cut reallocations; the array grows past it as needed.
    out.reserve(address.size() + 8 + 8 * qsizetype(arguments.size()));
    writeString(out, address);
    // The tag string always starts with ',', so a message with no arguments still carries "," in
    // four bytes.
    writeString(out, u',' + typeTagString(arguments));
    for (const OSCArgument& argument : arguments)
        encodeArgument(out, argument);
    return out;
}

}  // namespace tv::control
