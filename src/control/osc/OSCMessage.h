#pragma once
// The OSC values the control inputs carry: one argument (every OSC 1.0 type
// and the common extensions), a message, a bundle and either of the two.
// Command handlers read arguments only through stringValue, intValue and
// floatValue. Plain values; any thread.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace tv::control {

struct OSCArgument {
    enum class Kind { int32, float32, string, blob, int64, float64, timetag, symbol, character, rgba, midi, boolean,
                      array, null, impulse };

    Kind kind = Kind::null;
    std::int64_t integer = 0;   // int32, int64, rgba (unsigned 32-bit), boolean (0 or 1)
    double number = 0.0;        // float32 (exactly a float), float64
    std::uint64_t timeTag = 0;  // timetag (NTP)
    QString text;               // string, symbol, character (one character, or CR LF)
    QByteArray bytes;           // blob
    std::array<std::uint8_t, 4> midiBytes{};  // port, status, data1, data2
    std::vector<OSCArgument> elements;        // array

    [[nodiscard]] static OSCArgument makeInt(std::int32_t value);
    [[nodiscard]] static OSCArgument makeFloat(float value);
    [[nodiscard]] static OSCArgument makeString(QString value);
    [[nodiscard]] static OSCArgument makeBlob(QByteArray value);
    [[nodiscard]] static OSCArgument makeInt64(std::int64_t value);
    [[nodiscard]] static OSCArgument makeDouble(double value);
    [[nodiscard]] static OSCArgument makeTimeTag(std::uint64_t value);
    [[nodiscard]] static OSCArgument makeSymbol(QString value);
    [[nodiscard]] static OSCArgument makeChar(QString character);
    [[nodiscard]] static OSCArgument makeRGBA(std::uint32_t value);
    [[nodiscard]] static OSCArgument makeMIDI(std::uint8_t port, std::uint8_t status, std::uint8_t data1,
                                              std::uint8_t data2);
    [[nodiscard]] static OSCArgument makeBool(bool value);
    [[nodiscard]] static OSCArgument makeArray(std::vector<OSCArgument> elements);
    [[nodiscard]] static OSCArgument makeNull();
    [[nodiscard]] static OSCArgument makeImpulse();

    [[nodiscard]] QString stringValue() const;
    [[nodiscard]] std::optional<std::int64_t> intValue() const;
    // As stored or parsed: NaN and infinities pass (commands filter them).
    [[nodiscard]] std::optional<float> floatValue() const;
    [[nodiscard]] QString description() const;

    // Same case and payload; floats compare by IEEE equality.
    friend bool operator==(const OSCArgument& a, const OSCArgument& b);
};

struct OSCMessage {
    QString address;
    std::vector<OSCArgument> arguments;

    [[nodiscard]] QString description() const;
    friend bool operator==(const OSCMessage&, const OSCMessage&) = default;
};

struct OSCBundle;

// A message or a bundle.
struct OSCPacket {
    std::variant<OSCMessage, std::vector<OSCBundle>> value;  // a bundle is the one element of the vector

    [[nodiscard]] static OSCPacket message(OSCMessage message);
    [[nodiscard]] static OSCPacket bundle(OSCBundle bundle);
    [[nodiscard]] bool isMessage() const { return value.index() == 0; }
    [[nodiscard]] const OSCMessage& asMessage() const { return std::get<0>(value); }
    [[nodiscard]] const OSCBundle& asBundle() const { return std::get<1>(value).front(); }
    [[nodiscard]] QString description() const;
    friend bool operator==(const OSCPacket& a, const OSCPacket& b);
};

struct OSCBundle {
    std::uint64_t timeTag = 0;
    std::vector<OSCPacket> elements;

    [[nodiscard]] QString description() const;
    // Every message inside, nested bundles included, depth first in order.
    [[nodiscard]] std::vector<OSCMessage> flattenedMessages() const;
    friend bool operator==(const OSCBundle&, const OSCBundle&) = default;
};

// The shortest text that reads back as the same value, always with a
// fraction or an exponent ("1.0", "1e-05"); "nan", "inf", "-inf".
[[nodiscard]] QString oscFloatText(double value, bool singlePrecision);

}  // namespace tv::control
