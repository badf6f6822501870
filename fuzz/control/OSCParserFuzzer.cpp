// libFuzzer target: arbitrary bytes as one OSC datagram. A datagram is
// either refused or read; every message read writes back to bytes that
// read as the same bytes again, the conversions and descriptions the
// commands and the server use never fail on what was read, and the
// in-place reading the server uses walks the same messages as the copy,
// as many as it counts.

#include "control/osc/OSCParser.h"
#include "support/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using tv::control::OSCArgument;
using tv::control::OSCDatagram;
using tv::control::OSCMessage;
using tv::control::OSCMessageView;
using tv::control::OSCPacket;
using tv::control::OSCParser;

// Printing the message address before aborting makes the crash log show which message broke a
// check.
[[noreturn]] void finding(const char* what, const QString& address)
{
    std::fprintf(stderr, "osc: %s (%s)\n", what, qUtf8Printable(address));
    std::abort();
}

void readEvery(const OSCArgument& argument, int depth)
{
    // Top-level arguments start at depth 0 and each nested element adds one, so this aborts when
    // the parser has handed back nesting more than kMaxDepth + 1 levels deep.
    if (depth > OSCParser::kMaxDepth + 1)
        finding("an argument nested deeper than the limit", {});
    (void)argument.stringValue();
    (void)argument.intValue();
    (void)argument.floatValue();
    (void)argument.description();
    for (const OSCArgument& element : argument.elements)
        readEvery(element, depth + 1);
}

void checkMessage(const OSCMessage& message)
{
    for (const OSCArgument& argument : message.arguments)
        readEvery(argument, 0);
    (void)message.description();
    // The second encoding is compared with the first rather than with the input bytes, so only the
    // form the encoder writes has to survive a parse.
    const QByteArray once = OSCParser::encodeMessage(message.address, message.arguments);
    const auto again = OSCParser::parse(once);
    if (!std::holds_alternative<OSCPacket>(again))
        finding("an encoded message does not parse", message.address);
    const OSCPacket& packet = std::get<OSCPacket>(again);
    if (!packet.isMessage())
        finding("an encoded message reads as a bundle", message.address);
    const OSCMessage& back = packet.asMessage();
    if (OSCParser::encodeMessage(back.address, back.arguments) != once)
        finding("a message changes through a second encoding", message.address);
}

void checkViews(const OSCDatagram& datagram, const OSCPacket& packet)
{
    if (datagram.description() != packet.description())
        finding("the in-place datagram describes itself otherwise", packet.description());
    // A lone message becomes a one-element vector so that both packet shapes are compared against
    // the in-place walk in the same order.
    const std::vector<OSCMessage> messages =
        packet.isMessage() ? std::vector{packet.asMessage()} : packet.asBundle().flattenedMessages();
    std::size_t n = 0;
    for (const OSCMessageView view : datagram.messages()) {
        // Testing n against the size before indexing means extra in-place messages are reported as
        // a finding instead of reading past the vector.
        if (n == messages.size() || view.description() != messages[n].description())
            finding("an in-place message differs from its copy", view.address());
        ++n;
    }
    // The loop only catches surplus views, so a shortfall has to be checked after it ends.
    if (n != messages.size())
        finding("the in-place datagram holds fewer messages", packet.description());
    if (datagram.messageCount() != n)
        finding("the message count the server bounds by is not the number of messages", packet.description());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tv::fuzz::initialiseApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The view wraps the fuzzer's buffer without copying; read() is given its own copy through
    // toByteArray().
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto parsed = OSCParser::parse(bytes);
    const auto read = OSCParser::read(bytes.toByteArray());
    // Comparing variant indices means both readers must accept the datagram or both must refuse
    // it.
    if (parsed.index() != read.index())
        finding("the in-place reading and the copy disagree on accepting", {});
    if (const auto* packet = std::get_if<OSCPacket>(&parsed)) {
        // This runs only when parse accepted, and the index check above has already required read
        // to accept as well.
        checkViews(std::get<OSCDatagram>(read), *packet);
        (void)packet->description();
        if (packet->isMessage())
            checkMessage(packet->asMessage());
        else
            for (const OSCMessage& message : packet->asBundle().flattenedMessages())
                checkMessage(message);
    }
    return 0;
}
