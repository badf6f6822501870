/*
 * Reads and writes the Art-Net datagrams of the node. parseArtNetPacket classifies a datagram as a
 * poll, a DMX frame (with its universe and level span) or dropped. makeArtPollReply fills a zeroed
 * fixed-size reply, field by field, with the address, universe bits and text.
 * systemArtNetInterfaces and chooseLocalIPv4Address list the interfaces and pick the address a
 * reply reports.
 */
#include "control/artnet/ArtNetPackets.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <cstring>

namespace tv::control {

namespace {

// All 8 bytes, including the trailing zero, must match at the start of every datagram.
constexpr char kArtNetID[8] = {'A', 'r', 't', '-', 'N', 'e', 't', '\0'};
constexpr quint16 kOpDmx = 0x5000;
constexpr quint16 kOpPoll = 0x2000;
constexpr quint16 kOpPollReply = 0x2100;
// This covers the ID and the OpCode, which is all a poll needs.
constexpr std::size_t kMinimumPacket = 10;
constexpr std::size_t kDmxHeader = 18;

const char kShortName[] = "Tessaro Vanta";
const char kLongName[] = "Tessaro Vanta Media Server Node";
const char kNodeReport[] = "#0001 [0000] Tessaro Vanta OK";

// The packet is zero-filled beforehand, so text that is too long is cut to fieldSize-1 bytes and
// still ends in zero. An 18-byte field holds at most 17 characters.
void putArtNetText(QByteArray& packet, int offset, int fieldSize, const char* text)
{
    // The last byte of each field stays zero.
    const auto length = std::min<std::size_t>(std::strlen(text), std::size_t(fieldSize - 1));
    std::memcpy(packet.data() + offset, text, length);
}

}  // namespace

ArtNetPacket parseArtNetPacket(const char* data, std::size_t size)
{
    ArtNetPacket packet;
    // A dropped packet is returned with the default kind.
    if (size < kMinimumPacket || std::memcmp(data, kArtNetID, sizeof kArtNetID) != 0)
        return packet;
    const auto* bytes = reinterpret_cast<const quint8*>(data);
    // The OpCode is read low byte first.
    const quint16 opCode = quint16(bytes[8] | (bytes[9] << 8));
    if (opCode == kOpPoll) {
        packet.kind = ArtNetPacketKind::poll;
        return packet;
    }
    if (opCode != kOpDmx || size < kDmxHeader)
        return packet;
    // The length is read high byte first, unlike the universe and the OpCode. For example, bytes
    // 0x02,0x00 announce 512 levels, which need a datagram of at least 530 bytes.
    const std::size_t length = std::size_t(bytes[16]) << 8 | bytes[17];
    if (size < kDmxHeader + length)
        return packet;
    packet.kind = ArtNetPacketKind::dmx;
    // The 15-bit universe is kept whole, so it compares directly with the target universe.
    packet.universe = bytes[14] | (bytes[15] << 8);
    packet.levelCount = length;
    return packet;
}

QByteArray makeArtPollReply(const IPv4Bytes& address, int lastReceivedUniverse, int targetUniverse)
{
    // Every field not written below stays zero.
    QByteArray packet(kArtPollReplySize, '\0');
    auto put = [&packet](int offset, quint8 value) { packet[offset] = char(value); };
    std::memcpy(packet.data(), kArtNetID, sizeof kArtNetID);
    put(8, quint8(kOpPollReply & 0xFF));
    put(9, quint8(kOpPollReply >> 8));
    for (int i = 0; i < 4; ++i)
        put(10 + i, address[std::size_t(i)]);
    // The port is written low byte first.
    put(14, quint8(kArtNetPort & 0xFF));
    put(15, quint8(kArtNetPort >> 8));
    put(16, 1);                                        // VersInfoH
    // Example: targetUniverse 0x123 gives NetSwitch 0x01, SubSwitch 0x02 and SwOut 0x03.
    put(18, quint8((targetUniverse >> 8) & 0x7F));     // NetSwitch
    put(19, quint8((targetUniverse >> 4) & 0x0F));     // SubSwitch
    put(21, 0xFF);                                     // Oem
    put(23, 0xD0);                                     // Status1
    putArtNetText(packet, 26, 18, kShortName);
    putArtNetText(packet, 44, 64, kLongName);
    putArtNetText(packet, 108, 64, kNodeReport);
    put(173, 1);                                       // NumPortsLo
    put(174, 0x80);                                    // PortTypes: DMX512 output
    put(178, 0x80);                                    // GoodInput: data received
    // With no universe seen yet, -1 masked to four bits gives 15.
    put(186, quint8(lastReceivedUniverse & 0x0F));     // SwIn
    put(190, quint8(targetUniverse & 0x0F));           // SwOut
    return packet;
}

QList<ArtNetInterfaceEntry> systemArtNetInterfaces()
{
    QList<ArtNetInterfaceEntry> entries;
    const auto interfaces = QNetworkInterface::allInterfaces();
    // An interface with several IPv4 addresses yields several entries that share its name, index
    // and flags.
    for (const QNetworkInterface& interface : interfaces) {
        const auto flags = interface.flags();
        for (const QNetworkAddressEntry& address : interface.addressEntries()) {
            if (address.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            ArtNetInterfaceEntry entry;
            entry.name = interface.name();
            entry.index = interface.index();
            // Stored in host order, and split into bytes by ipv4Bytes.
            entry.ipv4 = address.ip().toIPv4Address();
            entry.prefixLength = address.prefixLength();
            entry.isUp = flags.testFlag(QNetworkInterface::IsUp);
            entry.isRunning = flags.testFlag(QNetworkInterface::IsRunning);
            entry.isLoopback = flags.testFlag(QNetworkInterface::IsLoopBack);
            entries.append(entry);
        }
    }
    return entries;
}

IPv4Bytes chooseLocalIPv4Address(const QList<ArtNetInterfaceEntry>& interfaces)
{
    const ArtNetInterfaceEntry* remembered = nullptr;
    for (const ArtNetInterfaceEntry& entry : interfaces) {
        // Entries without an address or a name, and entries that are down, not running or
        // loopback, are never chosen.
        if (entry.ipv4 == 0 || entry.name.isEmpty() || !entry.isUp || !entry.isRunning || entry.isLoopback)
            continue;
        // The first eligible "en" entry returns at once, even when an eligible non-"en" entry came
        // before it.
        if (entry.name.startsWith(QLatin1String("en")))
            return ipv4Bytes(entry.ipv4);
        if (!remembered)
            remembered = &entry;
    }
    // When no entry is eligible, the reply reports the loopback address.
    return remembered ? ipv4Bytes(remembered->ipv4) : IPv4Bytes{127, 0, 0, 1};
}

}  // namespace tv::control
