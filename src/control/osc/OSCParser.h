#pragma once
// The OSC 1.0 byte codec: a datagram into one message or bundle (as views
// into the datagram, or as owned values), or the reason it is refused; a
// message into a datagram. Big-endian numbers,
// every field padded to 4 bytes, the extended tags T F N I h d t S c r m
// and arrays; bundles and arrays nest at most 32 deep. Pure functions; any
// thread.

#include "control/osc/OSCDatagram.h"
#include "control/osc/OSCMessage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <variant>

namespace tv::control {

struct OSCError {
    enum class Kind { invalidTypeTag, mismatchedArgumentType, invalidData, invalidString, bufferUnderflow,
                      invalidBundleHeader, invalidBundleElementSize, excessiveRecursionDepth };

    Kind kind = Kind::invalidData;
    QString text;      // invalidTypeTag; mismatchedArgumentType's expected
    QString found;     // mismatchedArgumentType

    // The case name, and for invalidTypeTag its text.
    [[nodiscard]] QString description() const;
    friend bool operator==(const OSCError&, const OSCError&) = default;
};

class OSCParser {
public:
    // Bundles and arrays nest at most this deep (the outermost packet is 0).
    static constexpr int kMaxDepth = 32;

    using Result = std::variant<OSCPacket, OSCError>;
    using ReadResult = std::variant<OSCDatagram, OSCError>;

    // The datagram indexed in place: what the server hands on.
    [[nodiscard]] static ReadResult read(QByteArray datagram);
    // The same reading, every element copied out.
    [[nodiscard]] static Result parse(QByteArrayView data);
    [[nodiscard]] static QByteArray encodeMessage(const QString& address, const std::vector<OSCArgument>& arguments);
    // The tag characters of `arguments`, without the leading comma.
    [[nodiscard]] static QString typeTagString(const std::vector<OSCArgument>& arguments);
};

}  // namespace tv::control
