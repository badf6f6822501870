// The OSC server on loopback: delivery in order, malformed datagrams
// counted and dropped without stopping the socket, the back-off of 2, 4, 8,
// 16, 16 s on the manual clock while the port is taken, a refused port,
// time-tagged bundles, the bounds (messages waiting counted one by one,
// refused senders from spoofed addresses logged once per interval), stop
// dropping what waits, the network path and the subnets it brings, and
// liblo's oscsend as an independent sender.

#include "control/ControlFixture.h"
#include "control/SpoofedSender.h"

#include "control/NetworkPathSource.h"
#include "control/osc/OSCParser.h"
#include "control/osc/OSCServer.h"
#include "diagnostics/AppLogger.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QUdpSocket>
#include <QtEndian>

#include <mutex>
#include <thread>

namespace tv::control::test {
namespace {

using tv::test::waitUntil;

// Binds an ephemeral loopback port and returns its number; the probe closes on return, so the port
// is free, though nothing holds it for the server.
quint16 freePort()
{
    QUdpSocket probe;
    EXPECT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    return probe.localPort();
}

// Builds a bundle whose time tag is the given Unix time in NTP form, the whole seconds in the high
// 32 bits and the fraction in units of 2^-32 in the low 32, followed by each element with its
// big-endian size.
QByteArray bundleAt(double unixSeconds, const std::vector<QByteArray>& elements)
{
    // NTP time counts from 1900, 2208988800 s before the Unix epoch.
    const double ntp = unixSeconds + 2208988800.0;
    const auto seconds = static_cast<quint64>(ntp);
    // A half second becomes 0.5 × 4294967296 = 2147483648 in the low word.
    const auto fraction = static_cast<quint64>((ntp - double(seconds)) * 4294967296.0);
    QByteArray out("#bundle", 8);
    QByteArray tag(8, '\0');
    qToBigEndian<quint64>((seconds << 32) | fraction, tag.data());
    out += tag;
    for (const QByteArray& element : elements) {
        QByteArray size(4, '\0');
        qToBigEndian<quint32>(quint32(element.size()), size.data());
        out += size + element;
    }
    return out;
}

// A bundle to be delivered at once (time tag 1) holding `count` copies of
// `element`.
QByteArray immediateBundle(int count, const QByteArray& element)
{
    QByteArray out("#bundle", 8);
    out += QByteArray::fromHex("0000000000000001");
    // All elements are equal, so one size prefix serves every copy.
    QByteArray size(4, '\0');
    qToBigEndian<quint32>(quint32(element.size()), size.data());
    for (int i = 0; i < count; ++i)
        out += size + element;
    return out;
}

// Waits for what the server's queue counts without running the main
// thread's loop, so that nothing it handed over is delivered meanwhile.
bool countedByTheQueue(const std::function<bool()>& condition)
{
    // Polls every millisecond for up to 10 s and never pumps events, so deliveries queued for the
    // main thread stay queued while the counters are read.
    QDeadlineTimer deadline(std::chrono::seconds(10));
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The developer log lines that start with `prefix`, from any thread.
class LogLines {
public:
    // The sink may be called from any thread, so the list is filled under the mutex.
    explicit LogLines(QString prefix) : prefix_(std::move(prefix))
    {
        diagnostics::AppLogger::setSink([this](const diagnostics::AppLogger::Record& record) {
            std::lock_guard lock(mutex_);
            if (record.message.startsWith(prefix_))
                lines_.append(record.message);
        });
    }
    // Clears the sink, whose lambda captures this, before the object goes away.
    ~LogLines() { diagnostics::AppLogger::setSink(nullptr); }
    // Returns a copy taken under the lock, since the sink may append at the same time.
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

// A network path the test switches by hand; observe keeps one handler and set calls it on every
// call.
class FakePath final : public NetworkPathSource {
public:
    bool isSatisfied() override { return satisfied; }
    // Replaces any earlier handler; dropping the returned subscription clears it.
    playout::Subscription observe(std::function<void(bool)> onUpdate) override
    {
        handler = std::move(onUpdate);
        return playout::Subscription([this] { handler = {}; });
    }
    // Notifies even when the value is unchanged, which the subnet test relies on with set(true)
    // while already satisfied.
    void set(bool on)
    {
        satisfied = on;
        if (handler)
            handler(on);
    }
    bool satisfied = true;
    std::function<void(bool)> handler;
};

class OSCServerOnLoopback : public ::testing::Test {
protected:
    // Builds a server wired to the manual scheduler, the isolated error manager, temporary
    // defaults and the fixture's clocks; delivery copies each view into an owned message that the
    // test inspects after the call returns.
    std::unique_ptr<OSCServer> make(quint16 port, NetworkPathSource* path = nullptr)
    {
        OSCServer::Options options;
        options.scheduler = &scheduler;
        options.errors = &errors.manager();
        options.defaults = defaults.get();
        options.path = path;
        // Both clocks read the fixture's fields at each call, so a test changes time by assigning
        // them.
        options.wallClock = [this] { return wallClock; };
        // Atomic because a test changes it while the server is running.
        options.monotonicClock = [this] { return monotonic.load(); };
        options.localSubnets = localSubnets;
        auto server = std::make_unique<OSCServer>(port, std::move(options));
        server->setDelivery([this](const OSCMessageView& message) { received.push_back(message.toOwned()); });
        return server;
    }
    // Asserts that the whole datagram was written, so a lost send fails here and not as a later
    // timeout.
    void send(quint16 port, const QByteArray& datagram)
    {
        ASSERT_EQ(sender.writeDatagram(datagram, QHostAddress::LocalHost, port), datagram.size());
    }
    // Timers on the manual scheduler fire only when it is advanced; seconds are converted to
    // nanoseconds for it.
    void advance(double seconds)
    {
        scheduler.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
    }
    // Counts error-history entries with this exact title.
    [[nodiscard]] int entriesTitled(const QString& title) const
    {
        return int(std::count_if(errors.history().begin(), errors.history().end(),
                                 [&](const auto& entry) { return entry.title == title; }));
    }

    tv::test::ManualStepScheduler scheduler;
    tv::test::IsolatedErrorManager errors;
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    // Unix seconds; the wall clock stays put during a test unless a test assigns it.
    double wallClock = 1.7e9;
    std::atomic<double> monotonic{1000.0};
    // None: the system's interfaces.
    std::function<std::vector<std::pair<QHostAddress, int>>()> localSubnets;
    QUdpSocket sender;
    std::vector<OSCMessage> received;
};

// Malformed datagrams are counted and skipped while the valid ones around them still arrive in
// order.
TEST_F(OSCServerOnLoopback, DeliversInOrderAndDropsMalformedDatagrams)
{
    const quint16 port = freePort();
    auto server = make(port);
    // Status before start() is called.
    EXPECT_EQ(server->statusDescription(), QStringLiteral("Stopped"));
    server->setUserDesiredRunning(true);
    server->start();
    ASSERT_TRUE(waitUntil([&] { return server->isRunning(); }));
    EXPECT_EQ(server->statusDescription(), QStringLiteral("Listening on UDP port %1").arg(port));
    send(port, OSCParser::encodeMessage("/a", {OSCArgument::makeInt(1), OSCArgument::makeFloat(0.5f)}));
    send(port, QByteArray("/broken"));  // no terminating zero
    send(port, OSCParser::encodeMessage("/b", {}));
    // Only the two valid messages arrive; the broken one adds 1 to malformed.
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0].address, QStringLiteral("/a"));
    EXPECT_EQ(received[1].address, QStringLiteral("/b"));
    EXPECT_EQ(server->stats().malformed, 1u);
    send(port, OSCParser::encodeMessage("/a", {OSCArgument::makeInt(1), OSCArgument::makeFloat(0.5f)}));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(server->lastReceivedMessage(), QStringLiteral("/a 1 0.5"));
    // A 3001-character address: lastReceivedMessage is cut to kMaxLastReceived characters.
    send(port, OSCParser::encodeMessage(QStringLiteral("/") + QString(3000, u'x'), {}));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 4; }));
    EXPECT_EQ(server->lastReceivedMessage().size(), OSCServer::kMaxLastReceived);
}

TEST_F(OSCServerOnLoopback, RetriesATakenPortAfterTwoFourEightSixteenSixteenSeconds)
{
    const quint16 port = freePort();
    auto blocker = std::make_unique<QUdpSocket>();
    // DontShareAddress keeps the server's own bind on this port from succeeding.
    ASSERT_TRUE(blocker->bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress));
    auto server = make(port);
    int failures = 0;
    // Each bind failure shows up as a status change starting with "Error: ".
    QObject::connect(server.get(), &OSCServer::statusDescriptionChanged, [&] {
        if (server->statusDescription().startsWith(QStringLiteral("Error: ")))
            ++failures;
    });
    server->setUserDesiredRunning(true);
    server->start();
    // start() fails at once, before any time passes on the scheduler.
    ASSERT_TRUE(waitUntil([&] { return failures == 1; }));
    EXPECT_EQ(entriesTitled(QStringLiteral("OSC Listener Lost")), 1);
    EXPECT_EQ(errors.history().back().actionTitle, QStringLiteral("Retry Now"));
    // For each delay, advancing 1 ms short must not retry and the last millisecond must; the delay
    // stops growing at 16 s.
    for (double delay : {2.0, 4.0, 8.0, 16.0, 16.0}) {
        const int before = failures;
        advance(delay - 0.001);
        // Gives a retry fired too early the chance to show before the count is checked.
        tv::test::pumpEvents(std::chrono::milliseconds(20));
        EXPECT_EQ(failures, before) << "retried before " << delay << " s";
        advance(0.001);
        ASSERT_TRUE(waitUntil([&] { return failures == before + 1; })) << "no retry after " << delay << " s";
    }
    EXPECT_EQ(server->reconnectAttempt(), 6);  // the first failure and five retries
    blocker.reset();
    // The next delay is still 16 s; with the port released, the bind succeeds, the attempt count
    // returns to 0 and the banner clears.
    advance(16.0);
    ASSERT_TRUE(waitUntil([&] { return server->isRunning(); }));
    EXPECT_EQ(server->reconnectAttempt(), 0);
    EXPECT_FALSE(errors.manager().activeBanner().has_value());
}

// Port 0 is refused outright: an error entry, no bind attempt and no retry timer.
TEST_F(OSCServerOnLoopback, RefusesPortZeroWithoutRetrying)
{
    auto server = make(0);
    server->setUserDesiredRunning(true);
    server->start();
    EXPECT_EQ(server->statusDescription(), QStringLiteral("Invalid Port"));
    EXPECT_EQ(entriesTitled(QStringLiteral("OSC Listener Unavailable")), 1);
    // Nothing is left on the manual scheduler, so no retry will come.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(OSCServerOnLoopback, TimedBundlesWaitForTheirTimeAndStopDropsThem)
{
    const quint16 port = freePort();
    auto server = make(port);
    server->setUserDesiredRunning(true);
    server->start();
    ASSERT_TRUE(waitUntil([&] { return server->isRunning(); }));
    // Due 3 s after the fixed wall clock, so it waits.
    send(port, bundleAt(wallClock + 3.0, {OSCParser::encodeMessage("/later", {})}));
    // 61 s ahead is too far to wait for: it counts as overflow and is never delivered.
    send(port, bundleAt(wallClock + 61.0, {OSCParser::encodeMessage("/too/late", {})}));
    // A time already past is delivered at once.
    send(port, bundleAt(wallClock - 5.0, {OSCParser::encodeMessage("/past", {})}));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1 && server->stats().overflow == 1; }));
    EXPECT_EQ(received[0].address, QStringLiteral("/past"));
    // The wall clock is not moved; the wait runs on the manual scheduler, so 2.9 s is short and
    // the next 0.1 s releases it.
    advance(2.9);
    EXPECT_EQ(received.size(), 1u);
    advance(0.1);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].address, QStringLiteral("/later"));
    // For a bundle, the last received text is the bundle's description, not that of its message.
    EXPECT_TRUE(server->lastReceivedMessage().startsWith(QStringLiteral("#bundle [timetag:")));

    send(port, bundleAt(wallClock + 3.0, {OSCParser::encodeMessage("/never", {})}));
    // Four datagrams read means "/never" has reached the server; the pump then gives it time to be
    // scheduled before stop.
    ASSERT_TRUE(waitUntil([&] { return server->stats().datagrams == 4; }));
    tv::test::pumpEvents(std::chrono::milliseconds(20));
    server->stop();
    ASSERT_TRUE(waitUntil([&] { return server->statusDescription() == QStringLiteral("Stopped"); }));
    // Past its due time, yet nothing more arrives: stop dropped what was waiting.
    advance(5.0);
    EXPECT_EQ(received.size(), 2u);
    EXPECT_FALSE(server->isRunning());
}

TEST_F(OSCServerOnLoopback, AtMostTwoHundredFiftySixBundlesWaitForTheirTime)
{
    const quint16 port = freePort();
    auto server = make(port);
    server->setUserDesiredRunning(true);
    server->start();
    ASSERT_TRUE(waitUntil([&] { return server->isRunning(); }));
    const QByteArray later = bundleAt(wallClock + 3.0, {OSCParser::encodeMessage("/later", {})});
    // Sent in batches of 50, each counted before more go out, so all 300 reach the server.
    for (int sent = 0; sent < 300;) {
        for (int n = 0; n < 50; ++n, ++sent)
            send(port, later);
        ASSERT_TRUE(waitUntil([&] { return server->stats().datagrams == std::uint64_t(sent); }));
    }
    // 300 sent with 256 allowed to wait leaves 44 refused.
    ASSERT_TRUE(waitUntil([&] { return server->stats().overflow == 44; }));
    EXPECT_TRUE(received.empty());
    // Not one has been delivered early; once their time comes, exactly the 256 that were kept
    // arrive.
    advance(3.0);
    EXPECT_EQ(received.size(), 256u);
}

// The waiting bound used to count datagrams: one bundle of 8,000 GOs (the
// most a datagram holds) queued 8,000 commands for one turn of the main
// thread, and a few such bundles millions.
TEST_F(OSCServerOnLoopback, AtMostTenTwentyFourMessagesWaitCountedOneByOne)
{
    const quint16 port = freePort();
    auto server = make(port);
    server->setUserDesiredRunning(true);
    server->start();
    ASSERT_TRUE(waitUntil([&] { return server->isRunning(); }));
    const QByteArray go("/go\0", 4);  // no type tags: the smallest message
    struct Case {
        int messages;
        bool admitted;  // with what waits before it
    };
    // Traced with the messages waiting: 500, then 1000, 25 more would make 1025 > 1024 and is
    // refused, 24 fills exactly to 1024, and 8000 and then 1 are refused as full. Three refused
    // datagrams make an overflow of 3.
    const Case cases[] = {{500, true}, {500, true}, {25, false}, {24, true}, {8000, false}, {1, false}};
    std::uint64_t refused = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.messages);
        // The single message is sent bare, not in a bundle.
        const QByteArray datagram = c.messages == 1 ? go : immediateBundle(c.messages, go);
        // 65507 bytes is the most a UDP datagram over IPv4 carries.
        ASSERT_LE(datagram.size(), 65507);
        send(port, datagram);
        ASSERT_TRUE(countedByTheQueue([&] { return server->stats().datagrams == i + 1; }));
        // Refusal counts messages, so a refused bundle adds all of its messages.
        refused += c.admitted ? 0 : std::uint64_t(c.messages);
        // Read, then judged: the next one is read after this one's judgement.
        EXPECT_TRUE(countedByTheQueue([&] { return server->stats().refusedMessages == refused; }))
            << server->stats().refusedMessages << " messages refused, not " << refused;
    }
    EXPECT_EQ(server->stats().overflow, 3u);
    // Nothing was delivered while the queue was polled; running the loop releases the 1024
    // admitted messages.
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1024; }));
    tv::test::pumpEvents(std::chrono::milliseconds(20));
    EXPECT_EQ(received.size(), 1024u);
    // Delivered, they no longer count: a whole bound's worth fits again.
    send(port, immediateBundle(1024, go));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2048; }));
    EXPECT_EQ(server->stats().refusedMessages, refused);
}

// A refused sender used to cost a table entry and a warning line per
// address, and spoofed addresses need no handshake: any number of them now
// costs one line per interval, carrying the count.
TEST_F(OSCServerOnLoopback, RefusedSendersCostOneLogLinePerIntervalWhateverTheirNumber)
{
    // Sends UDP from forged source addresses; without raw-socket rights the test is skipped.
    SpoofedSender spoofer;
    if (!spoofer.open())
        GTEST_SKIP() << "sending from other addresses needs raw sockets (CAP_NET_RAW)";
    // No local subnets, so every forged sender falls outside the allowed ranges.
    localSubnets = [] { return std::vector<std::pair<QHostAddress, int>>{}; };
    LogLines log(QStringLiteral("[OSCServer] Dropped"));
    const quint16 port = freePort();
    auto server = make(port);
    server->setUserDesiredRunning(true);
    server->start();
    ASSERT_TRUE(waitUntil([&] { return server->isRunning(); }));
    const QByteArray go = OSCParser::encodeMessage("/go", {});
    // Each datagram comes from this base address plus its index, so 2000 distinct senders are
    // seen.
    const quint32 benchmarkRange = QHostAddress(QStringLiteral("198.18.0.0")).toIPv4Address();
    constexpr int kSenders = 2000;
    for (int sent = 0; sent < kSenders;) {
        for (int n = 0; n < 100; ++n, ++sent)
            ASSERT_TRUE(spoofer.send(benchmarkRange + quint32(sent), 9000, port, go));
        // The count is checked after each batch of 100 before more are sent.
        ASSERT_TRUE(waitUntil([&] { return server->stats().refusedSenders == std::uint64_t(sent); }));
    }
    // Moving the monotonic clock a full interval on lets the next refusal write a summary line.
    monotonic = monotonic + OSCServer::kRefusedLogInterval;
    ASSERT_TRUE(spoofer.send(benchmarkRange + 0xFFFF, 9000, port, go));
    ASSERT_TRUE(waitUntil([&] { return server->stats().refusedSenders == kSenders + 1; }));
    // The line is written after the count, on its way to the log.
    EXPECT_TRUE(waitUntil([&] { return log.lines().size() >= 2; }));
    // The first refusal is logged at once with a count of 1; the second line covers the 1999
    // refusals held back within the interval plus the last one, 2000 in all, naming the latest
    // address.
    EXPECT_EQ(log.lines(),
              QStringList({QStringLiteral("[OSCServer] Dropped 1 datagram(s) from senders that are not allowed, the "
                                          "latest from 198.18.0.0"),
                           QStringLiteral("[OSCServer] Dropped 2000 datagram(s) from senders that are not allowed, the "
                                          "latest from 198.18.255.255")}));
    tv::test::pumpEvents(std::chrono::milliseconds(20));
    EXPECT_TRUE(received.empty());
}

// The allowed subnets used to be read at the start alone: a desk on a
// network that came up later stayed refused until the server restarted.
TEST_F(OSCServerOnLoopback, ADeskOnANetworkThatCameUpLaterIsHeard)
{
    SpoofedSender spoofer;
    if (!spoofer.open())
        GTEST_SKIP() << "sending from other addresses needs raw sockets (CAP_NET_RAW)";
    std::vector<std::pair<QHostAddress, int>> subnets;
    // The lambda reads the vector by reference, so the assignment below is seen on the next read.
    localSubnets = [&subnets] { return subnets; };
    FakePath path;
    const quint16 port = freePort();
    auto server = make(port, &path);
    server->setUserDesiredRunning(true);
    server->start();
    ASSERT_TRUE(waitUntil([&] { return server->isRunning(); }));
    const quint32 desk = QHostAddress(QStringLiteral("203.0.113.10")).toIPv4Address();
    const QByteArray go = OSCParser::encodeMessage("/go", {});
    ASSERT_TRUE(spoofer.send(desk, 9000, port, go));
    ASSERT_TRUE(waitUntil([&] { return server->stats().refusedSenders == 1; }));
    subnets = {{QHostAddress(QStringLiteral("203.0.113.1")), 24}};  // our new address
    // The second datagram gets through only after this notification.
    path.set(true);  // the path stays satisfied: another network
    ASSERT_TRUE(spoofer.send(desk, 9000, port, go));
    ASSERT_TRUE(waitUntil([&] { return server->stats().datagrams == 2; }));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    // Still the first refusal only: the second datagram was admitted.
    EXPECT_EQ(server->stats().refusedSenders, 1u);
}

TEST_F(OSCServerOnLoopback, FollowsTheNetworkPath)
{
    FakePath path;
    path.satisfied = false;
    const quint16 port = freePort();
    auto server = make(port, &path);
    // With the path down, the status shows offline even before the user asks for the server.
    EXPECT_EQ(server->statusDescription(), QStringLiteral("Network Offline"));
    server->setUserDesiredRunning(true);
    server->setReconnectAttempt(3);
    // The path coming up starts the server without any start() call.
    path.set(true);
    ASSERT_TRUE(waitUntil([&] { return server->isRunning(); }));
    // The path going down changes the status, but the socket keeps running.
    path.set(false);
    EXPECT_EQ(server->statusDescription(), QStringLiteral("Network Offline"));
    EXPECT_TRUE(server->isRunning());
}

// liblo's command-line sender, another OSC implementation, drives the
// manager through the loopback socket.
TEST_F(ControlFixture, OscsendDrivesTheManager)
{
    const QString oscsend = QStandardPaths::findExecutable(QStringLiteral("oscsend"));
    if (oscsend.isEmpty())
        GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
    const quint16 port = freePort();
    (void)defaults->setInteger(QString::fromLatin1(ExternalControlManager::kOSCServerPortKey), port);
    show.list = {cueNumbered("1"), cueNumbered("2")};
    manager().setOSCEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return manager().oscServer().isRunning(); }));
    // Each row is oscsend's arguments after host and port: the address, then the type tags and
    // values if any.
    const QStringList sends[] = {
        {"/tessaro/take"},
        {"/tessaro/volume", "f", "0.5"},
        {"/tessaro/volume", "i", "0"},
        {"/tessaro/cue/loop", "T"},
        {"/tessaro/go/2", "N"},
        {"/tessaro/stop", "s", "1"},
    };
    for (const QStringList& arguments : sends) {
        QProcess process;
        process.start(oscsend, QStringList{QStringLiteral("127.0.0.1"), QString::number(port)} + arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    }
    // Six sends give seven calls: the go/2 row selects cue 2 and then takes it.
    const QStringList expected = {"take", "volume 0.5", "volume 0", "edit loop int 1", "select 2", "take", "stop 1"};
    ASSERT_TRUE(waitUntil([&] { return show.calls.size() >= expected.size(); }));
    EXPECT_EQ(show.calls, expected);
}

}  // namespace
}  // namespace tv::control::test

namespace tv::control::test {
namespace {

// Malformed datagrams sent between GOs: every GO arrives in order, every
// bad datagram is counted and dropped, and nothing else reaches the show.
TEST_F(ControlFixture, BadDatagramsAmongGosChangeNothingElse)
{
    // The same port setting as in the oscsend test, so the manager's server binds where the
    // datagrams are sent.
    const quint16 port = freePort();
    (void)defaults->setInteger(QString::fromLatin1(ExternalControlManager::kOSCServerPortKey), port);
    manager().setOSCEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return manager().oscServer().isRunning(); }));
    const QByteArray go = OSCParser::encodeMessage("/tessaro/take", {});
    // Six datagrams the parser refuses, built by hand or cut from an encoded message.
    const QByteArray bad[] = {QByteArray("/tessaro/take"), QByteArray::fromHex("2f6100"),
                              OSCParser::encodeMessage("/a", {}).append(",x\0\0", 4).remove(4, 4),
                              QByteArray("#bundle\0", 8) + QByteArray(8, '\0') + QByteArray::fromHex("00000000"),
                              QByteArray("#bundle\0", 8), QByteArray::fromHex("2f6100002c6200ffffffffff")};
    QUdpSocket sender;
    int gos = 0;
    // 20 rounds of 6 make 120 bad datagrams, each followed by a GO.
    for (int round = 0; round < 20; ++round) {
        for (const QByteArray& datagram : bad) {
            ASSERT_EQ(sender.writeDatagram(datagram, QHostAddress::LocalHost, port), datagram.size());
            ASSERT_EQ(sender.writeDatagram(go, QHostAddress::LocalHost, port), go.size());
            ++gos;
        }
        // Pumping after each round lets deliveries keep pace with the sends.
        tv::test::pumpEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return show.calls.size() >= gos; }));
    tv::test::pumpEvents(std::chrono::milliseconds(50));
    // Exactly one take per GO and no other call reached the show.
    EXPECT_EQ(show.calls, QStringList(gos, QStringLiteral("take")));
    // One malformed count per bad datagram, so it equals the number of GOs.
    EXPECT_EQ(manager().oscServer().stats().malformed, std::uint64_t(gos));
}

}  // namespace
}  // namespace tv::control::test
