// The Art-Net node on loopback, against the test's own Art-Net 4 sender:
// frames of the watched universe in order, poll replies from port-sharing
// socket and their throttle, a taken port and the back-off, stop, the
// network path, and what senders from many (spoofed) addresses can make it
// hold or log.

#include "control/SpoofedSender.h"

#include "control/NetworkPathSource.h"
#include "control/artnet/ArtNetServer.h"
#include "diagnostics/AppLogger.h"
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
#include <mutex>
#include <vector>

namespace tv::control::test {
namespace {

using namespace std::chrono_literals;

// A network path the test sets by hand. set() stores the state and calls the observer registered
// through observe(), if any, and the Subscription's callback empties that observer. satisfied
// starts true, so servers see a network unless a test says otherwise.
class ArtNetTestPath final : public NetworkPathSource {
public:
    bool isSatisfied() override { return satisfied; }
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
    // Binding port 0 lets the system pick a free port. The probe closes when the function returns,
    // so the port is released for the server.
    QUdpSocket probe;
    EXPECT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    return probe.localPort();
}

// An ArtDmx datagram for a 16-bit universe: the low byte goes in SubUni and the high byte in Net,
// so the node reads back the universe it was given. The level count is announced high byte first.
QByteArray serverArtDmx(int universe, const QByteArray& levels)
{
    QByteArray bytes("Art-Net", 8);
    bytes.append(char(0x00)).append(char(0x50)).append(char(0)).append(char(14)).append(char(0)).append(char(0));
    bytes.append(char(universe & 0xFF)).append(char(universe >> 8));
    bytes.append(char(levels.size() >> 8)).append(char(levels.size() & 0xFF));
    return bytes + levels;
}

// A 14-byte ArtPoll datagram sent as-is. The explicit length keeps the embedded zeros.
const QByteArray kPoll = QByteArray("Art-Net\0\x00\x20\x00\x0e\x00\x00", 14);

class ArtNetServerTest : public ::testing::Test {
protected:
    // Each server made here listens on loopback, retries through the manual scheduler, reports to
    // the isolated error manager, and reads the fixture's clock, path and interface list. A test
    // controls time, the network and the subnets by changing these members.
    std::unique_ptr<ArtNetServer> makeServer(quint16 port)
    {
        ArtNetServer::Options options;
        options.port = port;
        options.bindAddress = QHostAddress::LocalHost;
        options.scheduler = &scheduler;
        options.errors = &errors.manager();
        options.defaults = defaults.get();
        options.path = &path;
        // The clock is atomic so the test can move it while the node reads it.
        options.monotonicClock = [this] { return clock.load(); };
        options.interfaces = interfaces;
        auto server = std::make_unique<ArtNetServer>(options);
        // Each record keeps lastReceivedUniverse as it was when that frame was handed on.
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
    tv::test::ManualStepScheduler scheduler;
    tv::test::IsolatedErrorManager errors;
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    ArtNetTestPath path;
    std::atomic<double> clock{100.0};
    std::function<QList<ArtNetInterfaceEntry>()> interfaces;  // none: the system's
    std::vector<Frame> frames;
    QUdpSocket desk;

    static bool waitUntil(const std::function<bool()>& condition) { return tv::test::waitUntil(condition); }
};

TEST_F(ArtNetServerTest, DeliversWellFormedFramesInOrderAndCountsTheRest)
{
    const quint16 port = unusedArtNetPort();
    auto server = makeServer(port);
    server->setTargetUniverse(7);
    server->enable();
    ASSERT_TRUE(listening(*server));
    EXPECT_EQ(server->statusDescription(), QStringLiteral("Listening on UDP port %1").arg(port));
    for (int i = 0; i < 20; ++i)
        desk.writeDatagram(serverArtDmx(7, QByteArray(1, char(i))), QHostAddress::LocalHost, port);
    desk.writeDatagram(QByteArray("Art-Net", 8), QHostAddress::LocalHost, port);  // malformed
    desk.writeDatagram(serverArtDmx(513, QByteArray(3, char(9))), QHostAddress::LocalHost, port);
    // The malformed datagram and universe 513 are sent after the 20 frames and are waited for
    // last. Universe 513 updates lastReceivedUniverse but is not handed on.
    ASSERT_TRUE(waitUntil([&] { return server->stats().malformed == 1 && server->lastReceivedUniverse() == 513; }))
        << "another universe is shown, not handed on";
    // One frame per universe may wait; a newer one takes its place, so
    // the levels seen rise strictly.
    int last = -1;
    for (const Frame& f : frames) {
        if (f.universe != 7)
            continue;
        // Each delivered level must top the one before, so frames come in order and none repeats.
        // A replaced frame leaves only a gap.
        EXPECT_GT(int(f.levels[0]), last);
        last = f.levels[0];
        EXPECT_EQ(f.lastReceivedUniverse, 7);
    }
    EXPECT_EQ(last, 19) << "the newest frame of a universe is never dropped";
    // Each of the 20 frames was either handed on or replaced by a newer one while it waited, so
    // the two counts add up to 20.
    EXPECT_EQ(server->stats().framesDelivered + server->stats().framesReplaced, 20u);
}

// Frames of every universe a sender named used to be merged and kept (about
// 1 KB each, 70 MB for all 65,536) and handed to the main thread, and a
// frame announcing more than 512 levels was copied whole: the node now
// keeps and hands on the watched universe alone, at most 512 levels.
TEST_F(ArtNetServerTest, OnlyTheWatchedUniverseIsKeptAndHandedOnAtMost512Levels)
{
    const quint16 port = unusedArtNetPort();
    auto server = makeServer(port);
    server->setTargetUniverse(3);
    server->enable();
    ASSERT_TRUE(listening(*server));
    // Universes 0 to 1999 are sent in batches of 100, each level being the universe's low byte.
    // After each batch the test waits until the node has counted every datagram sent so far.
    for (int universe = 0; universe < 2000; universe += 100) {
        for (int u = universe; u < universe + 100; ++u)
            desk.writeDatagram(serverArtDmx(u, QByteArray(2, char(u))), QHostAddress::LocalHost, port);
        ASSERT_TRUE(waitUntil([&] { return server->stats().datagrams == std::uint64_t(universe + 100); }));
    }
    // A second universe 3 frame announces and carries 600 levels, of which only the first 512 are
    // handed on.
    desk.writeDatagram(serverArtDmx(3, QByteArray(600, char(200))), QHostAddress::LocalHost, port);
    // Two or more frames with a last one not 2 levels long means the 600-level frame arrived after
    // universe 3's frame from the batches.
    ASSERT_TRUE(waitUntil([&] { return frames.size() >= 2 && frames.back().levels.size() != 2; }));
    // Every frame handed on is universe 3, though 2000 universes were sent.
    for (const Frame& frame : frames)
        EXPECT_EQ(frame.universe, 3);
    EXPECT_EQ(frames.back().levels, QByteArray(512, char(200)));
    ASSERT_TRUE(waitUntil([&] { return server->lastReceivedUniverse() == 3; }));
    desk.writeDatagram(serverArtDmx(1999, QByteArray(2, char(1))), QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return server->lastReceivedUniverse() == 1999; })) << "other universes are shown";
}

// The developer log lines that start with `prefix`, from any thread.
class ArtNetLogLines {
public:
    // Installs a log sink for this object's lifetime. The sink may run on any thread, so lines_ is
    // guarded by mutex_ and lines() returns a copy taken under the lock.
    explicit ArtNetLogLines(QString prefix) : prefix_(std::move(prefix))
    {
        diagnostics::AppLogger::setSink([this](const diagnostics::AppLogger::Record& record) {
            std::lock_guard lock(mutex_);
            if (record.message.startsWith(prefix_))
                lines_.append(record.message);
        });
    }
    ~ArtNetLogLines() { diagnostics::AppLogger::setSink(nullptr); }
    QStringList lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    QString prefix_;
    mutable std::mutex mutex_;
    QStringList lines_;
};

// Refused senders used to cost a table entry and a line each for 60 s, and
// answered pollers an entry each for a second: spoofed addresses, which
// need no handshake, grew both without bound within that time.
TEST_F(ArtNetServerTest, ManySpoofedSendersCostBoundedTablesAndOneLinePerInterval)
{
    SpoofedSender spoofer;
    if (!spoofer.open())
        GTEST_SKIP() << "sending from other addresses needs raw sockets (CAP_NET_RAW)";
    ArtNetLogLines log(QStringLiteral("[ArtNetServer] Dropped"));
    interfaces = [] { return QList<ArtNetInterfaceEntry>(); };  // no subnet of ours: loopback alone is allowed
    const quint16 port = unusedArtNetPort();
    auto server = makeServer(port);
    server->enable();
    ASSERT_TRUE(listening(*server));
    // Refused senders count up from the 198.18 base and pollers from the 127.1 base, one new
    // address per datagram, so every datagram comes from a sender the node has not seen before.
    const quint32 refused = QHostAddress(QStringLiteral("198.18.0.0")).toIPv4Address();
    const quint32 loopback = QHostAddress(QStringLiteral("127.1.0.0")).toIPv4Address();  // allowed: loopback
    constexpr int kSenders = 2000;
    // A datagram is counted as read before it is judged: the test waits for
    // the judgements.
    const auto judged = [&] {
        const ArtNetServer::Stats stats = server->stats();
        // Each refused frame and each poll adds to one of these counters, so their sum tells how
        // many datagrams the node has judged.
        return stats.refusedSenders + stats.pollReplies + stats.pollsThrottled;
    };
    // Each batch holds 100 senders of each kind, 200 datagrams in all, and is fully judged before
    // the next batch is sent.
    for (int sent = 0; sent < kSenders;) {
        for (int n = 0; n < 100; ++n, ++sent) {
            ASSERT_TRUE(spoofer.send(refused + quint32(sent), 6454, port, serverArtDmx(0, QByteArray(1, '\1'))));
            ASSERT_TRUE(spoofer.send(loopback + quint32(sent), 6454, port, kPoll));
        }
        ASSERT_TRUE(waitUntil([&] { return judged() == std::uint64_t(2 * sent); }));
    }
    EXPECT_EQ(server->stats().refusedSenders, std::uint64_t(kSenders));
    EXPECT_EQ(server->stats().pollReplies + server->stats().pollsThrottled, std::uint64_t(kSenders));
    // Only the first kMaxPollers pollers fit the table within the second, so the other 2000 -
    // kMaxPollers are throttled.
    EXPECT_EQ(server->stats().pollsThrottled, std::uint64_t(kSenders - ArtNetServer::kMaxPollers))
        << "a poller past the table's bound within the second is not answered";
    // Moving the clock by the log interval ends that interval and lets the old poller entries
    // expire. The next refusal then writes a second line and the next poll is answered.
    clock = clock + ArtNetServer::kRefusedLogInterval;
    // 0xFFFF added to the refused base gives the last address, the one named in the second line.
    ASSERT_TRUE(spoofer.send(refused + 0xFFFF, 6454, port, serverArtDmx(0, QByteArray(1, '\1'))));
    ASSERT_TRUE(spoofer.send(loopback + 0xFFFF, 6454, port, kPoll));
    ASSERT_TRUE(waitUntil([&] { return judged() == std::uint64_t(2 * kSenders + 2); }));
    EXPECT_EQ(server->stats().pollReplies, std::uint64_t(ArtNetServer::kMaxPollers + 1)) << "the old ones went";
    // One line comes at the first refusal, counting 1. Then one line covers the interval: the
    // other 1999 refusals plus this one, 2000. There is no line per sender in between.
    EXPECT_EQ(log.lines(),
              QStringList({QStringLiteral("[ArtNetServer] Dropped 1 datagram(s) from senders that are not loopback, "
                                          "our subnets or the allowed senders, the latest from 198.18.0.0"),
                           QStringLiteral("[ArtNetServer] Dropped 2000 datagram(s) from senders that are not "
                                          "loopback, our subnets or the allowed senders, the latest from "
                                          "198.18.255.255")}));
    // Refused frames are not handed on, and polls are not frames.
    EXPECT_TRUE(frames.empty());
}

TEST_F(ArtNetServerTest, AnswersAPollFromItsOwnPortOncePerSecondPerPoller)
{
    const quint16 port = unusedArtNetPort();
    auto server = makeServer(port);
    // Universe 0x21 splits into SubSwitch 2 at byte 19 and SwOut 1 at byte 190.
    server->setTargetUniverse(0x21);
    server->enable();
    ASSERT_TRUE(listening(*server));
    // Bound so the reply has a port to come back to.
    ASSERT_TRUE(desk.bind(QHostAddress::LocalHost, 0));
    desk.writeDatagram(kPoll, QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return desk.hasPendingDatagrams(); }));
    const QNetworkDatagram reply = desk.receiveDatagram();
    EXPECT_EQ(reply.senderPort(), port) << "replies leave from the node's own socket";
    ASSERT_EQ(reply.data().size(), 239);
    EXPECT_EQ(quint8(reply.data()[190]), 1) << "SwOut offers the watched universe";
    EXPECT_EQ(quint8(reply.data()[19]), 2);

    // A second poll from the same poller within the same second is throttled. One second later on
    // the clock it is answered again, making two replies.
    desk.writeDatagram(kPoll, QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return server->stats().pollsThrottled == 1; }));
    clock = clock + 1.0;
    desk.writeDatagram(kPoll, QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return server->stats().pollReplies == 2; }));
}

TEST_F(ArtNetServerTest, SharesItsPortWithAnotherListener)
{
    const quint16 port = unusedArtNetPort();
    QUdpSocket other;
    // Another socket holds the port with ShareAddress first, and the node must still manage to
    // listen on it.
    ASSERT_TRUE(other.bind(QHostAddress::LocalHost, port, QAbstractSocket::ShareAddress));
    auto server = makeServer(port);
    server->enable();
    EXPECT_TRUE(listening(*server));
}

TEST_F(ArtNetServerTest, ATakenPortIsRetriedAfterTwoFourEightSixteenSixteenSeconds)
{
    const quint16 port = unusedArtNetPort();
    QUdpSocket holder;
    // DontShareAddress keeps the node from binding the port, so every attempt fails until holder
    // closes.
    ASSERT_TRUE(holder.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress));
    auto server = makeServer(port);
    server->enable();
    std::vector<double> waits;
    for (int attempt = 1; attempt <= 5; ++attempt) {
        ASSERT_TRUE(waitUntil([&] { return server->reconnectAttempt() == attempt; })) << attempt;
        EXPECT_TRUE(server->statusDescription().startsWith(QStringLiteral("Error: ")));
        const auto before = scheduler.now();
        // Advances the manual scheduler one second at a time until the next attempt starts or
        // nothing is pending. The time measured is the wait before that retry in whole seconds,
        // and the 60 s cap ends the loop if no retry comes.
        while (scheduler.pendingCount() > 0 && scheduler.now() - before < 60s) {
            scheduler.advance(1s);
            if (server->reconnectAttempt() != attempt || scheduler.pendingCount() == 0)
                break;
        }
        waits.push_back(std::chrono::duration<double>(scheduler.now() - before).count());
    }
    // The waits double from 2 s and then stay at 16 s.
    EXPECT_EQ(waits, (std::vector<double>{2, 4, 8, 16, 16}));
    ASSERT_FALSE(errors.history().isEmpty());
    EXPECT_EQ(errors.history().first().title, QStringLiteral("Art-Net Listener Lost"));
    // Freed: the next retry listens and the sequence starts again.
    ASSERT_TRUE(waitUntil([&] { return server->reconnectAttempt() == 6; }));
    holder.close();
    // 16 s is the wait before the next attempt. That bind succeeds, the node listens and the
    // attempt count goes back to 0.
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
    // stop() is called while a retry is pending. Freeing the port and moving 60 s ahead must not
    // bring the node back.
    server->stop();
    holder.close();
    scheduler.advance(60s);
    tv::test::pumpEvents();
    EXPECT_FALSE(server->isRunning());
    ASSERT_TRUE(waitUntil([&] { return server->statusDescription() == QStringLiteral("Stopped"); }));

    server->enable();
    ASSERT_TRUE(listening(*server));
    // A frame is sent and stop follows at once. Even if the node has read the frame, the handler
    // is not called after the stop, as 50 ms of events show.
    desk.writeDatagram(serverArtDmx(1, QByteArray(1, char(1))), QHostAddress::LocalHost, port);
    server->stop();
    ASSERT_TRUE(waitUntil([&] { return server->statusDescription() == QStringLiteral("Stopped"); }));
    tv::test::pumpEvents(50ms);
    EXPECT_TRUE(frames.empty()) << "a frame read before the stop arrived after it";
}

TEST_F(ArtNetServerTest, PortZeroIsRefused)
{
    // Port 0 is refused at enable with an error and an Invalid Port status, and no retry is
    // scheduled.
    auto server = makeServer(0);
    server->enable();
    EXPECT_EQ(server->statusDescription(), QStringLiteral("Invalid Port"));
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "no retry";
    ASSERT_FALSE(errors.history().isEmpty());
    EXPECT_EQ(errors.history().first().message,
              QStringLiteral("Port 0 is not a valid UDP port. Art-Net DMX input is disabled."));
}

// A node made while no network was up used to read "Stopped" until the
// path next changed.
TEST_F(ArtNetServerTest, ANodeMadeWithNoNetworkSaysSoAtOnce)
{
    // The path is offline before the server is made, so the status reads Network Offline from
    // construction on.
    path.satisfied = false;
    auto server = makeServer(unusedArtNetPort());
    EXPECT_EQ(server->statusDescription(), QStringLiteral("Network Offline"));
    EXPECT_FALSE(server->isRunning());
}

TEST_F(ArtNetServerTest, NetworkPathOfflineAndBack)
{
    const quint16 port = unusedArtNetPort();
    auto server = makeServer(port);
    // Going offline shows Network Offline even though the node was never enabled.
    path.set(false);
    EXPECT_EQ(server->statusDescription(), QStringLiteral("Network Offline")) << "shown while disabled too";
    // The node is wanted running and sits mid back-off at attempt 3. When the path comes back it
    // listens at once and the attempt count resets to 0.
    server->setUserDesiredRunning(true);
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
    // The first non-loopback IPv4 address of any interface becomes desk's address, so datagrams
    // come from a sender that is not loopback.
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
    // An interface whose /24 subnet holds our own address, which puts that sender in our subnet.
    ArtNetInterfaceEntry ours;
    ours.name = QStringLiteral("eth7");
    ours.index = 7;
    ours.ipv4 = own.toIPv4Address();
    ours.prefixLength = 24;
    ours.isUp = ours.isRunning = true;
    // The frame is delivered when the sender lies in an interface's subnet or in an allowed range,
    // and refused otherwise.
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
        // AnyIPv4, so the node receives datagrams sent to our own address, not only to loopback.
        options.bindAddress = QHostAddress::AnyIPv4;
        options.scheduler = &scheduler;
        options.errors = &errors.manager();
        options.defaults = defaults.get();
        options.interfaces = [c] { return c.interfaces; };
        ArtNetServer server(options);
        int frames = 0;
        server.setFrameHandler([&frames](int, const QByteArray&) { ++frames; });
        server.enable();
        ASSERT_TRUE(listening(server)) << c.name;
        desk.writeDatagram(serverArtDmx(0, QByteArray(1, char(1))), own, options.port);
        // Either outcome ends the wait: the frame is delivered or the sender is counted as
        // refused.
        ASSERT_TRUE(waitUntil([&] { return frames + server.stats().refusedSenders == 1; })) << c.name;
        EXPECT_EQ(frames, c.delivered ? 1 : 0) << c.name;
        EXPECT_EQ(server.stats().refusedSenders, c.delivered ? 0u : 1u) << c.name;
    }
}

}  // namespace
}  // namespace tv::control::test
