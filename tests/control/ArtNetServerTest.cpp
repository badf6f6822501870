// The Art-Net node on loopback, against the test's own Art-Net 4 sender:
// frames in order, poll replies from port-sharing socket and their
// throttle, a taken port and the back-off, stop, the network path.

#include "control/NetworkPathSource.h"
#include "control/artnet/ArtNetServer.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"
#include "support/ManualStepScheduler.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace tv::control::test {
namespace {

using namespace std::chrono_literals;

// A network path that the test switches by hand: set stores the state and then calls the observer
// at once, so the server sees the change within the same call.
class ArtNetTestPath final : public NetworkPathSource {
public:
    bool isSatisfied() override { return satisfied; }
    // Only the latest callback is kept; the returned subscription clears it, so after that set
    // calls nothing.
    playout::Subscription observe(std::function<void(bool)> onUpdate) override
    {
        observer = std::move(onUpdate);
        return playout::Subscription([this] { observer = {}; });
    }
    void set(bool on)
    {
        satisfied = on;
        if (observer)
            observer(on);
    }
    bool satisfied = true;
    std::function<void(bool)> observer;
};

// A port nobody holds now.
quint16 unusedArtNetPort()
{
    // Binding to port 0 lets the system pick a free port. The probe closes when it goes out of
    // scope, so the port is free again, though another socket could take it before the server
    // binds.
    QUdpSocket probe;
    EXPECT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    return probe.localPort();
}

QByteArray serverArtDmx(int universe, const QByteArray& levels)
{
    // An ArtDmx packet: the 8-byte ID with its NUL, opcode 0x5000 low byte first, protocol version
    // 14 high byte first, sequence and physical set to 0, the universe low byte first (513 gives
    // 0x01 0x02), then the level count high byte first, followed by the levels.
    QByteArray bytes("Art-Net", 8);
    bytes.append(char(0x00)).append(char(0x50)).append(char(0)).append(char(14)).append(char(0)).append(char(0));
    bytes.append(char(universe & 0xFF)).append(char(universe >> 8));
    bytes.append(char(levels.size() >> 8)).append(char(levels.size() & 0xFF));
    return bytes + levels;
}

// An ArtPoll: the ID, opcode 0x2000 low byte first, version 14, and two zero bytes; the size is
// given explicitly because the literal holds NULs.
const QByteArray kPoll = QByteArray("Art-Net\0\x00\x20\x00\x0e\x00\x00", 14);

class ArtNetServerTest : public ::testing::Test {
protected:
    // A server bound to loopback on the given port, using the fixture's scheduler, error manager,
    // temporary defaults, test path and clock. Each delivered frame is recorded together with
    // lastReceivedUniverse as read inside the handler; the raw pointer is to the same server that
    // holds the handler.
    std::unique_ptr<ArtNetServer> makeServer(quint16 port)
    {
        ArtNetServer::Options options;
        options.port = port;
        options.bindAddress = QHostAddress::LocalHost;
        options.scheduler = &scheduler;
        options.errors = &errors.manager();
        options.defaults = defaults.get();
        options.path = &path;
        // Read through the atomic so that a test can move the clock forward to get past the poll
        // throttle.
        options.monotonicClock = [this] { return clock.load(); };
        auto server = std::make_unique<ArtNetServer>(options);
        server->setFrameHandler([this, raw = server.get()](int universe, const QByteArray& levels) {
            frames.push_back({universe, levels, raw->lastReceivedUniverse()});
        });
        return server;
    }
    bool listening(ArtNetServer& server)
    {
        return waitUntil([&server] { return server.isRunning(); });
    }

    struct Frame {
        int universe;
        QByteArray levels;
        int lastReceivedUniverse;
    };
    // Retry timers run on this scheduler, which moves only when a test advances it.
    tv::test::ManualStepScheduler scheduler;
    tv::test::IsolatedErrorManager errors;
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    ArtNetTestPath path;
    std::atomic<double> clock{100.0};
    std::vector<Frame> frames;
    QUdpSocket desk;

    static bool waitUntil(const std::function<bool()>& condition) { return tv::test::waitUntil(condition); }
};

TEST_F(ArtNetServerTest, DeliversWellFormedFramesInOrderAndCountsTheRest)
{
    const quint16 port = unusedArtNetPort();
    auto server = makeServer(port);
    server->enable();
    ASSERT_TRUE(listening(*server));
    EXPECT_EQ(server->statusDescription(), QStringLiteral("Listening on UDP port %1").arg(port));
    for (int i = 0; i < 20; ++i)
        desk.writeDatagram(serverArtDmx(7, QByteArray(1, char(i))), QHostAddress::LocalHost, port);
    desk.writeDatagram(QByteArray("Art-Net", 8), QHostAddress::LocalHost, port);  // malformed
    // Universe 513 needs both bytes of the universe field.
    desk.writeDatagram(serverArtDmx(513, QByteArray(3, char(9))), QHostAddress::LocalHost, port);
    // Wait until the malformed packet is counted and the 513 frame, sent last, has arrived.
    ASSERT_TRUE(waitUntil([&] { return server->stats().malformed == 1 && !frames.empty() && frames.back().universe == 513; }));
    // One frame per universe may wait; a newer one takes its place, so
    // the levels seen rise strictly.
    int last = -1;
    for (const Frame& f : frames) {
        if (f.universe != 7)
            continue;
        EXPECT_GT(int(f.levels[0]), last);
        last = f.levels[0];
        EXPECT_EQ(f.lastReceivedUniverse, 7);
    }
    EXPECT_EQ(last, 19) << "the newest frame of a universe is never dropped";
    EXPECT_EQ(server->lastReceivedUniverse(), 513);
    // 20 frames on universe 7 plus one on 513: each valid frame is either delivered or replaced by
    // a newer one, and the malformed packet counts toward neither.
    EXPECT_EQ(server->stats().framesDelivered + server->stats().framesReplaced, 21u);
}

TEST_F(ArtNetServerTest, AnswersAPollFromItsOwnPortOncePerSecondPerPoller)
{
    const quint16 port = unusedArtNetPort();
    auto server = makeServer(port);
    // The watched universe is set before enable; the reply's SwOut byte checked below reflects it.
    server->setTargetUniverse(0x21);
    server->enable();
    ASSERT_TRUE(listening(*server));
    ASSERT_TRUE(desk.bind(QHostAddress::LocalHost, 0));
    desk.writeDatagram(kPoll, QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return desk.hasPendingDatagrams(); }));
    const QNetworkDatagram reply = desk.receiveDatagram();
    EXPECT_EQ(reply.senderPort(), port) << "replies leave from the node's own socket";
    ASSERT_EQ(reply.data().size(), 239);
    EXPECT_EQ(quint8(reply.data()[190]), 1) << "SwOut offers the watched universe";
    EXPECT_EQ(quint8(reply.data()[19]), 2);

    // A second poll from the same sender with the clock unchanged is counted as throttled and not
    // answered.
    desk.writeDatagram(kPoll, QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return server->stats().pollsThrottled == 1; }));
    // One more clock unit gets past the per-poller throttle, so the third poll earns the second
    // reply.
    clock = clock + 1.0;
    desk.writeDatagram(kPoll, QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return server->stats().pollReplies == 2; }));
}

TEST_F(ArtNetServerTest, SharesItsPortWithAnotherListener)
{
    const quint16 port = unusedArtNetPort();
    QUdpSocket other;
    // Another socket already holds the port with ShareAddress, yet the server still listens, so
    // its own bind must share the address.
    ASSERT_TRUE(other.bind(QHostAddress::LocalHost, port, QAbstractSocket::ShareAddress));
    auto server = makeServer(port);
    server->enable();
    EXPECT_TRUE(listening(*server));
}

TEST_F(ArtNetServerTest, ATakenPortIsRetriedAfterTwoFourEightSixteenSixteenSeconds)
{
    const quint16 port = unusedArtNetPort();
    QUdpSocket holder;
    // DontShareAddress keeps the server's bind failing until holder closes.
    ASSERT_TRUE(holder.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress));
    auto server = makeServer(port);
    server->enable();
    std::vector<double> waits;
    // For each attempt, count the one-second scheduler steps until the next attempt begins; the
    // waits are expected to double from 2 s and then stay at 16 s.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        ASSERT_TRUE(waitUntil([&] { return server->reconnectAttempt() == attempt; })) << attempt;
        EXPECT_TRUE(server->statusDescription().startsWith(QStringLiteral("Error: ")));
        const auto before = scheduler.now();
        // Capped at 60 s; the loop stops early once the attempt counter moves or no retry is
        // pending.
        while (scheduler.pendingCount() > 0 && scheduler.now() - before < 60s) {
            scheduler.advance(1s);
            if (server->reconnectAttempt() != attempt || scheduler.pendingCount() == 0)
                break;
        }
        waits.push_back(std::chrono::duration<double>(scheduler.now() - before).count());
    }
    EXPECT_EQ(waits, (std::vector<double>{2, 4, 8, 16, 16}));
    ASSERT_FALSE(errors.history().isEmpty());
    EXPECT_EQ(errors.history().first().title, QStringLiteral("Art-Net Listener Lost"));
    // Freed: the next retry listens and the sequence starts again.
    ASSERT_TRUE(waitUntil([&] { return server->reconnectAttempt() == 6; }));
    holder.close();
    scheduler.advance(16s);
    ASSERT_TRUE(listening(*server));
    EXPECT_EQ(server->reconnectAttempt(), 0);
}

TEST_F(ArtNetServerTest, StopCancelsTheRetryAndDeliversNothingMore)
{
    const quint16 port = unusedArtNetPort();
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress));
    auto server = makeServer(port);
    server->enable();
    ASSERT_TRUE(waitUntil([&] { return server->reconnectAttempt() == 1; }));
    // Stop while a retry is pending; even after the port is freed and 60 s of scheduler time pass,
    // the server must not be running.
    server->stop();
    holder.close();
    scheduler.advance(60s);
    tv::test::pumpEvents();
    EXPECT_FALSE(server->isRunning());
    ASSERT_TRUE(waitUntil([&] { return server->statusDescription() == QStringLiteral("Stopped"); }));

    // Re-enable, send one frame and stop right away; pumping events for 50 ms gives any frame
    // already read the chance to reach the handler, and none may.
    server->enable();
    ASSERT_TRUE(listening(*server));
    desk.writeDatagram(serverArtDmx(1, QByteArray(1, char(1))), QHostAddress::LocalHost, port);
    server->stop();
    ASSERT_TRUE(waitUntil([&] { return server->statusDescription() == QStringLiteral("Stopped"); }));
    tv::test::pumpEvents(50ms);
    EXPECT_TRUE(frames.empty()) << "a frame read before the stop arrived after it";
}

TEST_F(ArtNetServerTest, PortZeroIsRefused)
{
    // Port 0 fails at once with its own status and error message, and no retry is scheduled.
    auto server = makeServer(0);
    server->enable();
    EXPECT_EQ(server->statusDescription(), QStringLiteral("Invalid Port"));
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "no retry";
    ASSERT_FALSE(errors.history().isEmpty());
    EXPECT_EQ(errors.history().first().message,
              QStringLiteral("Port 0 is not a valid UDP port. Art-Net DMX input is disabled."));
}

TEST_F(ArtNetServerTest, NetworkPathOfflineAndBack)
{
    const quint16 port = unusedArtNetPort();
    auto server = makeServer(port);
    // The path status is shown before the server is ever enabled.
    path.set(false);
    EXPECT_EQ(server->statusDescription(), QStringLiteral("Network Offline")) << "shown while disabled too";
    server->setUserDesiredRunning(true);
    // The server is meant to run and has a pending attempt count; when the path comes back it
    // starts listening by itself and the count returns to 0.
    server->setReconnectAttempt(3);
    path.set(true);
    ASSERT_TRUE(listening(*server));
    EXPECT_EQ(server->reconnectAttempt(), 0);
}

// From this machine's own non-loopback address: a sender that is neither
// loopback nor, unless the interfaces or the allowed ranges say so, ours.
TEST_F(ArtNetServerTest, SendersOutsideOurSubnetsAndAllowedRangesAreDroppedAndCounted)
{
    QHostAddress own;
    // Take the first IPv4 address that is not loopback, from any interface.
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback() && own.isNull())
                own = entry.ip();
        }
    }
    if (own.isNull())
        GTEST_SKIP() << "this machine has no IPv4 address but loopback";
    ASSERT_TRUE(desk.bind(own, 0));
    struct Case {
        const char* name;
        QList<ArtNetInterfaceEntry> interfaces;
        QStringList allowed;
        bool delivered;
    };
    // A /24 interface entry around our own address, marked up and running, so the sender falls
    // within one of our subnets.
    ArtNetInterfaceEntry ours;
    ours.name = QStringLiteral("eth7");
    ours.index = 7;
    ours.ipv4 = own.toIPv4Address();
    ours.prefixLength = 24;
    ours.isUp = ours.isRunning = true;
    // The fourth case allows only a range that the sender's address is not expected to lie in.
    const Case cases[] = {
        {"no subnet of ours", {}, {}, false},
        {"in our interface's subnet", {ours}, {}, true},
        {"in an allowed range", {}, {own.toString() + QStringLiteral("/32")}, true},
        {"another allowed range", {}, {QStringLiteral("203.0.113.0/24")}, false},
    };
    for (const Case& c : cases) {
        (void)defaults->setList(QString::fromLatin1(ArtNetServer::kAllowedSendersKey), QJsonArray::fromStringList(c.allowed));
        ArtNetServer::Options options;
        options.port = unusedArtNetPort();
        // Any IPv4 address, so that datagrams sent to our own non-loopback address reach the
        // server.
        options.bindAddress = QHostAddress::AnyIPv4;
        options.scheduler = &scheduler;
        options.errors = &errors.manager();
        options.defaults = defaults.get();
        // The server sees the case's interface list, captured by value, instead of the machine's.
        options.interfaces = [c] { return c.interfaces; };
        ArtNetServer server(options);
        int frames = 0;
        server.setFrameHandler([&frames](int, const QByteArray&) { ++frames; });
        server.enable();
        ASSERT_TRUE(listening(server)) << c.name;
        desk.writeDatagram(serverArtDmx(0, QByteArray(1, char(1))), own, options.port);
        // The single datagram ends up either as a delivered frame or as a refused sender.
        ASSERT_TRUE(waitUntil([&] { return frames + server.stats().refusedSenders == 1; })) << c.name;
        EXPECT_EQ(frames, c.delivered ? 1 : 0) << c.name;
        EXPECT_EQ(server.stats().refusedSenders, c.delivered ? 0u : 1u) << c.name;
    }
}

}  // namespace
}  // namespace tv::control::test
