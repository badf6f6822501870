/*
 * Reads values out of a parsed OSC datagram's flat record index and converts views into owned
 * packets, messages and arguments. Each record is followed by its span of nested records, so
 * stepping 1 + span reaches the next sibling and stepping 1 enters the contents. countDirect,
 * ownedPacket, messageCount and description all walk the index this way. Scalars are read
 * big-endian at a record's offset; strings, symbols and blobs are sliced by offset and length and
 * are copied only when converted to owned values.
 */
#include "control/osc/OSCDatagram.h"

#include <QtEndian>

#include <bit>

namespace tv::control {

namespace {

using Kind = OSCArgument::Kind;
using osc_detail::Record;

// The direct contents of a record (its arguments, elements or packets).
std::size_t countDirect(const Record* first, const Record* end)
{
    std::size_t count = 0;
    // Hops from sibling to sibling. E.g. records [array with span 2, int, int, float] count 2: the
    // array and the float.
    for (const Record* record = first; record != end; record += 1 + record->span)
        ++count;
    return count;
}

OSCPacket ownedPacket(const char* bytes, const Record* record)
{
    if (record->type == Record::message)
        return OSCPacket::message(OSCMessageView(bytes, record).toOwned());
    OSCBundle bundle;
    // A bundle's header starts with the 8-byte "#bundle" tag, so the time tag lies 8 bytes past
    // the offset.
    bundle.timeTag = qFromBigEndian<quint64>(bytes + record->offset + 8);
    const Record* end = record + 1 + record->span;
    bundle.elements.reserve(countDirect(record + 1, end));
    // Recurses into nested bundles; each element's own span skips over its contents.
    for (const Record* element = record + 1; element != end; element += 1 + element->span)
        bundle.elements.push_back(ownedPacket(bytes, element));
    return OSCPacket::bundle(std::move(bundle));
}

}  // namespace

std::size_t OSCArgumentsView::size() const { return countDirect(first_, end_); }

std::vector<OSCArgument> OSCArgumentsView::toOwned() const
{
    std::vector<OSCArgument> arguments;
    arguments.reserve(size());
    for (const OSCArgumentView argument : *this)
        arguments.push_back(argument.toOwned());
    return arguments;
}

QByteArrayView OSCArgumentView::payload() const
{
    switch (kind()) {
    case Kind::string:
    case Kind::symbol:
    case Kind::blob:
        // This slice is not copied, so it stays valid only as long as the datagram's bytes are
        // alive.
        return {bytes_ + record_->offset, record_->length};
    default:
        return {};
    }
}

OSCArgument OSCArgumentView::toOwned() const
{
    switch (kind()) {
    case Kind::int32:
        return OSCArgument::makeInt(static_cast<std::int32_t>(qFromBigEndian<quint32>(at())));
    case Kind::float32:
        // Reinterprets the bits of the big-endian word as an IEEE float.
        return OSCArgument::makeFloat(std::bit_cast<float>(qFromBigEndian<quint32>(at())));
    case Kind::int64:
        return OSCArgument::makeInt64(static_cast<std::int64_t>(qFromBigEndian<quint64>(at())));
    case Kind::float64:
        return OSCArgument::makeDouble(std::bit_cast<double>(qFromBigEndian<quint64>(at())));
    case Kind::timetag:
        return OSCArgument::makeTimeTag(qFromBigEndian<quint64>(at()));
    case Kind::rgba:
        return OSCArgument::makeRGBA(qFromBigEndian<quint32>(at()));
    case Kind::string:
        return OSCArgument::makeString(QString::fromUtf8(payload()));
    case Kind::symbol:
        return OSCArgument::makeSymbol(QString::fromUtf8(payload()));
    case Kind::blob:
        return OSCArgument::makeBlob(payload().toByteArray());
    case Kind::character: {
        const std::uint32_t scalar = qFromBigEndian<quint32>(at());
        // Values above 0x10FFFF and UTF-16 surrogates are not characters, so they become '?'.
        const bool valid = scalar <= 0x10FFFF && (scalar < 0xD800 || scalar > 0xDFFF);
        const char32_t character = valid ? scalar : U'?';
        return OSCArgument::makeChar(QString::fromUcs4(&character, 1));
    }
    case Kind::midi: {
        const uchar* b = at();
        return OSCArgument::makeMIDI(b[0], b[1], b[2], b[3]);
    }
    case Kind::boolean:
        // A boolean stores no payload; the record's length holds its value, 0 or 1.
        return OSCArgument::makeBool(record_->length != 0);
    case Kind::array:
        // Recursive: each element is converted the same way, nested arrays included.
        return OSCArgument::makeArray(elements().toOwned());
    case Kind::null:
        return OSCArgument::makeNull();
    case Kind::impulse:
        return OSCArgument::makeImpulse();
    }
    // A kind value outside the enumeration falls through to a default-constructed argument.
    return {};
}

// The readings are OSCArgument's own, on the converted value: a view reads
// exactly as the copy would. Arrays and blobs have no number and are not
// copied for it.
QString OSCArgumentView::stringValue() const { return toOwned().stringValue(); }

std::optional<std::int64_t> OSCArgumentView::intValue() const
{
    if (kind() == Kind::array || kind() == Kind::blob)
        return std::nullopt;
    return toOwned().intValue();
}

std::optional<float> OSCArgumentView::floatValue() const
{
    if (kind() == Kind::array || kind() == Kind::blob)
        return std::nullopt;
    return toOwned().floatValue();
}

QString OSCArgumentView::description() const { return toOwned().description(); }

QString OSCMessageView::description() const
{
    QString text = address();
    // Each argument's own description follows the address, separated by a single space.
    for (const OSCArgumentView argument : arguments())
        text += u' ' + argument.description();
    return text;
}

OSCMessage OSCMessageView::toOwned() const { return OSCMessage{address(), arguments().toOwned()}; }

std::uint64_t OSCDatagram::timeTag() const
{
    const Record& first = records_.front();
    // Only the outermost record is read; the time tags of nested bundles play no part.
    return first.type == Record::bundle ? qFromBigEndian<quint64>(bytes_.constData() + first.offset + 8) : 0;
}

std::size_t OSCDatagram::messageCount() const
{
    std::size_t count = 0;
    // A message is skipped whole together with its arguments, but a bundle is entered one record
    // at a time so that nested messages are reached. E.g. [bundle with span 3, message with span
    // 1, argument, message with span 0] counts 2.
    for (const Record* record = records_.data(), *end = record + records_.size(); record != end;) {
        if (record->type == Record::message) {
            ++count;
            record += 1 + record->span;  // past its arguments
        } else {
            ++record;  // into the bundle
        }
    }
    return count;
}

QString OSCDatagram::description() const
{
    if (isMessage())
        return OSCMessageView(bytes_.constData(), records_.data()).description();
    const Record* first = records_.data();
    return QStringLiteral("#bundle [timetag:%1] (%2 elements)")
        .arg(timeTag())
        .arg(countDirect(first + 1, first + 1 + first->span));
}

OSCPacket OSCDatagram::toOwned() const { return ownedPacket(bytes_.constData(), records_.data()); }

}  // namespace tv::control
