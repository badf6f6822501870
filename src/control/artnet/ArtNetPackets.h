#pragma once
// The Art-Net 4 packets the node reads and writes: the checks of one
// inbound datagram (an ArtDmx frame or an ArtPoll, everything else dropped),
// the 239-byte ArtPollReply and the machine's IPv4 address for it.
// Plain functions, any thread.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>
#include <cstddef>

namespace tv::control {

inline constexpr quint16 kArtNetPort = 6454;
inline constexpr int kArtPollReplySize = 239;

// What one datagram is.
enum class ArtNetPacketKind { dropped, dmx, poll };

struct ArtNetPacket {
    ArtNetPacketKind kind = ArtNetPacketKind::dropped;
    // ArtDmx only: bytes 14-15, low byte first, SubUni and Net unmasked.
    int universe = 0;
    // ArtDmx only: where the announced levels start in the datagram, and how
    // many; the datagram is examined in place, the caller copies.
    std::size_t levelsOffset = 18;
    std::size_t levelCount = 0;
};

// The checks in order: length, ID, OpCode, ArtDmx header and announced
// length. Bytes after the announced levels are ignored.
[[nodiscard]] ArtNetPacket parseArtNetPacket(const char* data, std::size_t size);

using IPv4Bytes = std::array<quint8, 4>;

// The reply to an ArtPoll. Port 1 is an output port of universe
// `targetUniverse`: NetSwitch, SubSwitch and SwOut carry its bits 8-14, 4-7
// and 0-3, so a desk that unicasts to the universes a node reports sends us
// the one we watch. SwIn carries the low bits of the last universe seen
// (-1: none yet, giving 15).
[[nodiscard]] QByteArray makeArtPollReply(const IPv4Bytes& address, int lastReceivedUniverse, int targetUniverse);

// One interface as the address choice sees it.
struct ArtNetInterfaceEntry {
    QString name;
    int index = 0;           // the system's interface index
    quint32 ipv4 = 0;        // host order; 0: none
    int prefixLength = -1;   // of ipv4's subnet
    bool isUp = false;
    bool isRunning = false;
    bool isLoopback = false;
};

// The machine's interfaces with one entry per IPv4 address, in the
// system's order; empty when they cannot be listed.
[[nodiscard]] QList<ArtNetInterfaceEntry> systemArtNetInterfaces();

// The first up, running, non-loopback IPv4 entry whose name begins with
// "en", else the first such entry, else 127.0.0.1.
[[nodiscard]] IPv4Bytes chooseLocalIPv4Address(const QList<ArtNetInterfaceEntry>& interfaces);

[[nodiscard]] inline IPv4Bytes ipv4Bytes(quint32 hostOrder)
{
    return {quint8(hostOrder >> 24), quint8(hostOrder >> 16), quint8(hostOrder >> 8), quint8(hostOrder)};
}

}  // namespace tv::control
