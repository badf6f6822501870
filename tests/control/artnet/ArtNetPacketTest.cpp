// The Art-Net datagram checks, the poll reply's bytes, the address it
// carries and the Art-Net 4 merge of two desks.

#include "control/artnet/ArtNetMerge.h"
#include "control/artnet/ArtNetPackets.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <map>

namespace tv::control::test {
namespace {

// The ten bytes every Art-Net datagram starts with. The length 8 keeps the ID's terminating zero,
// and the OpCode follows low byte first.
QByteArray artNetHeader(quint8 opLow, quint8 opHigh)
{
    QByteArray bytes("Art-Net", 8);
    bytes.append(char(opLow)).append(char(opHigh));
    return bytes;
}

// An ArtDmx datagram with OpCode 0x5000 and an 18-byte header. The announced count and the number
// of levels actually carried can differ, and the carried levels run 0, 1, 2 and so on.
QByteArray packetArtDmx(quint8 subUni, quint8 net, int announced, int carried)
{
    QByteArray bytes = artNetHeader(0x00, 0x50);
    bytes.append(char(0)).append(char(14)).append(char(0)).append(char(0));  // version, sequence, physical
    bytes.append(char(subUni)).append(char(net));
    // The length goes high byte first, unlike the OpCode.
    bytes.append(char(announced >> 8)).append(char(announced & 0xFF));
    for (int i = 0; i < carried; ++i)
        bytes.append(char(i & 0xFF));
    return bytes;
}

TEST(ArtNetPacket, ChecksEachDatagramInOrder)
{
    QByteArray badID = artNetHeader(0x00, 0x20);
    // Byte 7 must be the ID's zero. An x there makes the ID wrong even though the length is right.
    badID[7] = 'x';
    struct Case {
        const char* name;
        QByteArray bytes;
        ArtNetPacketKind kind;
        int universe;
        std::size_t levels;
    };
    // Cases follow the order of the checks: at least ten bytes, the ID, the OpCode, a full 18-byte
    // ArtDmx header, then at least as many levels as announced. Swapping the OpCode bytes reads
    // 0x0050, not ArtDmx. Levels past the announced count are not counted. The universe is Net *
    // 256 + SubUni, so SubUni 1 and Net 2 give 513, and 0xFF twice gives 65535 with no 7-bit mask
    // on Net.
    const Case cases[] = {
        {"nine bytes", artNetHeader(0x00, 0x20).left(9), ArtNetPacketKind::dropped, 0, 0},
        {"ten-byte poll", artNetHeader(0x00, 0x20), ArtNetPacketKind::poll, 0, 0},
        {"ID without its zero", badID, ArtNetPacketKind::dropped, 0, 0},
        {"OpCode high byte first", packetArtDmx(0, 0, 0, 0).replace(8, 2, QByteArray("\x50\x00", 2)),
         ArtNetPacketKind::dropped, 0, 0},
        {"other OpCode", artNetHeader(0x00, 0x21), ArtNetPacketKind::dropped, 0, 0},
        {"ArtDmx short of its artNetHeader", packetArtDmx(0, 0, 0, 0).left(17), ArtNetPacketKind::dropped, 0, 0},
        {"empty ArtDmx", packetArtDmx(3, 0, 0, 0), ArtNetPacketKind::dmx, 3, 0},
        {"one level short", packetArtDmx(0, 0, 512, 511), ArtNetPacketKind::dropped, 0, 0},
        {"more levels than announced", packetArtDmx(0, 0, 512, 600), ArtNetPacketKind::dmx, 0, 512},
        {"odd length", packetArtDmx(0, 0, 3, 3), ArtNetPacketKind::dmx, 0, 3},
        {"SubUni and Net together", packetArtDmx(0x01, 0x02, 1, 1), ArtNetPacketKind::dmx, 513, 1},
        {"Net above 127 unmasked", packetArtDmx(0xFF, 0xFF, 1, 1), ArtNetPacketKind::dmx, 65535, 1},
    };
    for (const Case& c : cases) {
        const ArtNetPacket packet = parseArtNetPacket(c.bytes.constData(), std::size_t(c.bytes.size()));
        EXPECT_EQ(packet.kind, c.kind) << c.name;
        if (c.kind == ArtNetPacketKind::dmx) {
            EXPECT_EQ(packet.universe, c.universe) << c.name;
            EXPECT_EQ(packet.levelCount, c.levels) << c.name;
            // In every ArtDmx case the levels start right after the header, at offset 18.
            EXPECT_EQ(packet.levelsOffset, 18u) << c.name;
        }
    }
}

// The reply as an Art-Net 4 desk reads it, field by field; every byte not
// listed is zero.
TEST(ArtNetPacket, PollReplyBytes)
{
    // The node's address goes in as four bytes, the last universe is 513 and the third argument is
    // 0x1234. NetSwitch, SubSwitch and SwOut split 0x1234 into 0x12, 0x3 and 0x4, and SwIn takes
    // the low four bits of 513, which are 1.
    const QByteArray reply = makeArtPollReply({192, 168, 1, 10}, 513, 0x1234);
    ASSERT_EQ(reply.size(), 239);
    std::map<int, quint8> expected = {
        {8, 0x00},   {9, 0x21},                                // OpPollReply
        {10, 192},   {11, 168},  {12, 1},  {13, 10},           // IP
        {14, 0x36},  {15, 0x19},                               // port 6454, low byte first
        {16, 1},                                               // VersInfoH
        {18, 0x12},                                            // NetSwitch: bits 8-14 of 0x1234
        {19, 0x03},                                            // SubSwitch: bits 4-7
        {21, 0xFF},  {23, 0xD0},                               // Oem, Status1
        {173, 1},    {174, 0x80}, {178, 0x80},                 // one DMX512 output port, data received
        {186, 1},                                              // SwIn: low bits of universe 513
        {190, 0x04},                                           // SwOut: bits 0-3 of 0x1234
    };
    // The ID's eight bytes, its zero included, are added to the expected map here rather than in
    // the list above.
    const QByteArray id("Art-Net\0", 8);
    for (int i = 0; i < 8; ++i)
        expected[i] = quint8(id[i]);
    // Writes a string's characters from offset on without its terminating zero, so the byte after
    // each text is expected to be zero like any unlisted byte.
    auto text = [&expected](int offset, const char* value) {
        for (int i = 0; value[i]; ++i)
            expected[offset + i] = quint8(value[i]);
    };
    text(26, "Tessaro Vanta");
    text(44, "Tessaro Vanta Media Server Node");
    text(108, "#0001 [0000] Tessaro Vanta OK");
    // Every one of the 239 offsets is checked, so a stray non-zero byte anywhere fails and names
    // its offset.
    for (int offset = 0; offset < reply.size(); ++offset) {
        const auto it = expected.find(offset);
        EXPECT_EQ(quint8(reply[offset]), it == expected.end() ? 0 : it->second) << "offset " << offset;
    }
}

TEST(ArtNetPacket, PollReplyBeforeAnyFrameShowsSwInFifteen)
{
    // A universe of -1 means no frame yet, and SwIn then reads 15. With 0 as the third argument
    // every switch byte is 0.
    const QByteArray reply = makeArtPollReply({127, 0, 0, 1}, -1, 0);
    EXPECT_EQ(quint8(reply[186]), 15);
    EXPECT_EQ(quint8(reply[18]), 0);
    EXPECT_EQ(quint8(reply[19]), 0);
    EXPECT_EQ(quint8(reply[190]), 0);
}

TEST(ArtNetPacket, LocalAddressPrefersEthernetNames)
{
    // The address is a host-order integer, most significant octet first.
    auto entry = [](const char* name, quint32 ip, bool up, bool running, bool loopback) {
        ArtNetInterfaceEntry e;
        e.name = QString::fromLatin1(name);
        e.ipv4 = ip;
        e.isUp = up;
        e.isRunning = running;
        e.isLoopback = loopback;
        return e;
    };
    struct Case {
        const char* name;
        QList<ArtNetInterfaceEntry> interfaces;
        IPv4Bytes address;
    };
    // Loopback interfaces, down or not-running ones and nameless ones are skipped, and with none
    // left the loopback address is returned. Among the rest the first in list order wins, except
    // that enp3s0 wins over an earlier wlan0 while eth0 does not.
    const Case cases[] = {
        {"none", {}, {127, 0, 0, 1}},
        {"only loopback", {entry("lo", 0x7F000001, true, true, true)}, {127, 0, 0, 1}},
        {"down and not running skipped",
         {entry("eth0", 0x0A000001, false, true, false), entry("eth1", 0x0A000002, true, false, false)},
         {127, 0, 0, 1}},
        {"first qualifying", {entry("wlan0", 0x0A000003, true, true, false), entry("eth0", 0x0A000004, true, true, false)},
         {10, 0, 0, 3}},
        {"en wins over an earlier one",
         {entry("wlan0", 0x0A000003, true, true, false), entry("enp3s0", 0xC0A8010A, true, true, false)},
         {192, 168, 1, 10}},
        {"no name skipped", {entry("", 0x0A000005, true, true, false)}, {127, 0, 0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseLocalIPv4Address(c.interfaces), c.address) << c.name;
}

TEST(ArtNetMerge, TwoDesksMergeHighestFirstAndAThirdIsIgnored)
{
    // take merges a source's levels for a universe at a time given in seconds and writes the
    // result to out. It returns false when the frame is not used.
    ArtNetMerge merge;
    QByteArray out;
    const char a[] = {10, 0, (char)200};
    const char b[] = {5, 50};
    const char c[] = {(char)255, (char)255, (char)255};
    ASSERT_TRUE(merge.take(1, 0x0A000001, a, 3, 0.0, out));
    EXPECT_EQ(out, QByteArray(a, 3));  // alone: as sent
    ASSERT_TRUE(merge.take(1, 0x0A000002, b, 2, 0.1, out));
    // Per channel the higher level wins. The first two channels give max(10, 5) and max(0, 50).
    // The third keeps the first desk's 200 alone, since the second desk sends only two levels. The
    // result is 10, 50, 200.
    EXPECT_EQ(out, QByteArray("\x0A\x32\xC8", 3));
    // A third source on universe 1 is refused and counted in ignoredFrames.
    EXPECT_FALSE(merge.take(1, 0x0A000003, c, 3, 0.2, out));
    EXPECT_EQ(merge.ignoredFrames(), 1u);
    // Another universe merges on its own.
    ASSERT_TRUE(merge.take(2, 0x0A000003, c, 3, 0.2, out));
    EXPECT_EQ(out, QByteArray(c, 3));
}

TEST(ArtNetMerge, ASourceSilentForTenSecondsIsDropped)
{
    ArtNetMerge merge;
    QByteArray out;
    const char a[] = {(char)200};
    const char b[] = {10};
    const char c[] = {20};
    ASSERT_TRUE(merge.take(1, 1, a, 1, 0.0, out));
    ASSERT_TRUE(merge.take(1, 2, b, 1, 0.0, out));
    // Source 2 keeps sending; source 1 goes quiet.
    ASSERT_TRUE(merge.take(1, 2, b, 1, 10.0, out));
    EXPECT_EQ(quint8(out[0]), 200) << "exactly 10 s of silence still merges";
    // 10.01 s is past the 10 s limit for source 1, so it is dropped and only source 2's 10
    // remains.
    ASSERT_TRUE(merge.take(1, 2, b, 1, 10.01, out));
    EXPECT_EQ(quint8(out[0]), 10) << "the silent desk's levels stay on after it left";
    // With source 1 gone, source 3 fills the second place, and max(10, 20) is 20.
    ASSERT_TRUE(merge.take(1, 3, c, 1, 10.02, out)) << "its place is free for another desk";
    EXPECT_EQ(quint8(out[0]), 20);
}

}  // namespace
}  // namespace tv::control::test
