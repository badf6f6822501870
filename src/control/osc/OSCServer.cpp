/*
 * Receives OSC over UDP and hands each message to the main thread. The listener's queue calls
 * Network for each datagram: it checks the sender against a subnet snapshot, parses the datagram
 * with OSCParser::read, turns a bundle's NTP time tag into a delay, and reserves room in an atomic
 * count of waiting messages. It then posts the packet to the main thread. There deliverPacket
 * drops work from an older listener generation, and either delivers at once or schedules the
 * bundle for its time. Counters is shared by the server and Network, so stats() and the sender
 * list can be read from any thread. start, stop and network-path changes drive the listener and
 * the status text.
 */
#include "control/osc/OSCServer.h"

#include "control/LogThrottle.h"
#include "control/NetworkPathSource.h"
#include "control/UdpListener.h"
#include "control/osc/OSCParser.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "platform/QTimerStepScheduler.h"
#include "platform/SteadySeconds.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QJsonArray>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPointer>
#include <QUdpSocket>

#include <algorithm>
#include <mutex>

namespace tv::control {

namespace {

// NTP counts from 1900, the Unix clock from 1970.
constexpr double kNtpToUnixSeconds = 2208988800.0;

// A prefix of 32 matches a single host, which is what a bare address in the allowed list becomes.
struct Subnet {
    QHostAddress address;
    int prefix = 32;
};

using Subnets = std::vector<Subnet>;

// An IPv4-mapped IPv6 sender is turned into plain IPv4 here, so it can match the IPv4 subnets and
// is logged in dotted form.
QHostAddress plainIPv4(const QHostAddress& address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4) : address;
}

// Entries with a negative prefix length (unknown netmask) are skipped, as isInSubnet could not use
// them; IPv6 entries are skipped too.
std::vector<std::pair<QHostAddress, int>> systemSubnets()
{
    std::vector<std::pair<QHostAddress, int>> subnets;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && entry.prefixLength() >= 0)
                subnets.emplace_back(entry.ip(), entry.prefixLength());
        }
    }
    return subnets;
}

bool oscSenderAllowed(const QHostAddress& sender, const Subnets& subnets)
{
    const QHostAddress address = plainIPv4(sender);
    if (address.isLoopback())
        return true;
    return std::any_of(subnets.begin(), subnets.end(),
                       [&](const Subnet& subnet) { return address.isInSubnet(subnet.address, subnet.prefix); });
}

}  // namespace

// The queue increments the atomics while stats() reads them from any thread. The subnet list is an
// immutable snapshot replaced whole under the mutex.
struct OSCServer::Counters {
    std::atomic<std::uint64_t> malformed{0};
    std::atomic<std::uint64_t> refusedSenders{0};
    std::atomic<std::uint64_t> overflow{0};
    std::atomic<std::uint64_t> refusedMessages{0};
    std::atomic<std::uint64_t> delivered{0};
    std::atomic<int> waitingMessages{0};
    std::mutex subnetsMutex;
    std::shared_ptr<const Subnets> subnets = std::make_shared<const Subnets>();

    // Copying the shared_ptr under the lock keeps the caller's snapshot alive even if
    // refreshAllowedSenders swaps in a new one during the check.
    [[nodiscard]] std::shared_ptr<const Subnets> allowed()
    {
        std::lock_guard lock(subnetsMutex);
        return subnets;
    }
};

// The queue's side: the sender check, the parse and the bounds on what
// waits for the main thread.
class OSCServer::Network final : public UdpListener::Receiver {
public:
    // The clocks are copied in, so the queue never reads the server's options_.
    Network(std::shared_ptr<Counters> counters, QPointer<OSCServer> server, std::function<double()> wallClock,
            std::function<double()> monotonicClock)
        : counters_(std::move(counters)),
          server_(std::move(server)),
          wallClock_(std::move(wallClock)),
          monotonic_(std::move(monotonicClock))
    {
    }

    // What the old socket handed over is dropped unread on the main thread
    // (its generation is gone), so the count starts again.
    void reset() override { counters_->waitingMessages = 0; }
    [[nodiscard]] bool senderAllowed(const QNetworkDatagram& datagram) override;
    void receive(QUdpSocket& socket, const QNetworkDatagram& datagram, quint64 generation) override;
    void receiveError(const QUdpSocket& socket) override
    {
        // One socket serves every sender: a refused datagram or another
        // error of one receive leaves it reading.
        if (socket.error() != QAbstractSocket::ConnectionRefusedError)
            qCCritical(diagnostics::AppLogger::externalControl()).noquote()
                << QStringLiteral("[OSCServer] Receive error: %1").arg(socket.errorString());
    }

private:
    // Counts one refused datagram and all of its messages; the log line carries the message total
    // gathered since the last line.
    void refuse(int messages, const char* why);

    const std::shared_ptr<Counters> counters_;
    // Becomes null once the server is destroyed; receive checks it before posting anything.
    const QPointer<OSCServer> server_;
    const std::function<double()> wallClock_;
    const std::function<double()> monotonic_;
    // Each kind of drop has its own throttle, so a flood of one kind cannot silence the lines of
    // another.
    LogThrottle parseLog_{kParseLogInterval};
    LogThrottle refusedLog_{kRefusedLogInterval};
    LogThrottle overflowLog_{kRefusedLogInterval};
};

bool OSCServer::Network::senderAllowed(const QNetworkDatagram& datagram)
{
    // An empty datagram is dropped by receive() before its sender counts.
    if (datagram.data().isEmpty())
        return true;
    const QHostAddress sender = datagram.senderAddress();
    // Read for each datagram: one that arrives after the allowed subnets
    // changed is judged by the new ones, even within a batch begun before.
    if (oscSenderAllowed(sender, *counters_->allowed()))
        return true;
    // Counted for every datagram, even when no log line is written.
    ++counters_->refusedSenders;
    if (const auto count = refusedLog_.note(monotonic_()))
        qCWarning(diagnostics::AppLogger::externalControl()).noquote()
            << QStringLiteral("[OSCServer] Dropped %1 datagram(s) from senders that are not allowed, "
                              "the latest from %2")
                   .arg(*count)
                   .arg(plainIPv4(sender).toString());
    return false;
}

void OSCServer::Network::receive(QUdpSocket& /*socket*/, const QNetworkDatagram& datagram, quint64 generation)
{
    const QByteArray bytes = datagram.data();
    if (bytes.isEmpty())
        return;
    // read indexes the datagram in place, so the packet keeps the bytes that its message views
    // point into.
    auto parsed = OSCParser::read(bytes);
    if (auto* error = std::get_if<OSCError>(&parsed)) {
        ++counters_->malformed;
        if (const auto count = parseLog_.note(monotonic_()))
            qCCritical(diagnostics::AppLogger::externalControl()).noquote()
                << QStringLiteral("[OSCServer] Failed to parse OSC packet (%1 bytes): %2%3")
                       .arg(bytes.size())
                       .arg(error->description(),
                            *count > 1 ? QStringLiteral(" (%1 more since the last line)").arg(*count - 1) : QString());
        return;
    }
    OSCDatagram packet = std::get<OSCDatagram>(std::move(parsed));
    const int messages = int(packet.messageCount());  // a datagram holds some 8,000 at most
    double delay = 0.0;
    // Time tags 0 and 1 get no delay; a tag in the past gives a negative delay, which
    // deliverPacket delivers at once.
    if (!packet.isMessage() && packet.timeTag() >= 2) {
        const std::uint64_t tag = packet.timeTag();
        // The upper 32 bits are NTP seconds and the lower 32 bits a binary fraction. For seconds
        // 2208988810 and fraction 0x80000000: 2208988810 + 0.5 − 2208988800 = 10.5 Unix seconds.
        const double at = double(tag >> 32) + double(tag & 0xFFFFFFFFu) / 4294967296.0 - kNtpToUnixSeconds;
        delay = at - wallClock_();
        if (delay > kMaxBundleLead) {
            refuse(messages, "a bundle's time lies too far ahead");
            return;
        }
    }
    // An empty bundle still goes to the main thread, so lastReceivedMessage shows it.
    if (messages == 0) {
        // Nothing for the main thread but lastReceivedMessage.
    } else if (messages > kMaxWaitingMessages
               || counters_->waitingMessages.fetch_add(messages) > kMaxWaitingMessages - messages) {
        // A bundle over the bound by itself never reached fetch_add, so there is nothing to take
        // back.
        if (messages <= kMaxWaitingMessages)
            counters_->waitingMessages -= messages;
        refuse(messages, "more would wait for the main thread than it takes at once");
        return;
    }
    if (!server_)
        return;
    // Queued to the server's thread. The lambda checks the QPointer again, because the server may
    // be gone before it runs. The generation is carried along so that deliverPacket can drop work
    // read by an older socket.
    QMetaObject::invokeMethod(
        server_.data(),
        [server = server_, generation, packet = std::move(packet), messages, delay]() mutable {
            if (server)
                server->deliverPacket(generation, std::move(packet), messages, delay);
        },
        Qt::QueuedConnection);
}

void OSCServer::Network::refuse(int messages, const char* why)
{
    ++counters_->overflow;
    counters_->refusedMessages += std::uint64_t(messages);
    if (const auto count = overflowLog_.note(monotonic_(), std::uint64_t(messages)))
        qCWarning(diagnostics::AppLogger::externalControl()).noquote()
            << QStringLiteral("[OSCServer] Refused %1 OSC message(s): %2").arg(*count).arg(QLatin1String(why));
}

// Missing options are filled in before Network is made, because Network copies the clocks. If the
// order were reversed it would hold empty functions.
OSCServer::OSCServer(quint16 port, Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      port_(port),
      counters_(std::make_shared<Counters>())
{
    if (!options_.scheduler)
        ownScheduler_ = std::make_unique<platform::QTimerStepScheduler>();
    if (!options_.wallClock)
        options_.wallClock = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    if (!options_.monotonicClock)
        options_.monotonicClock = platform::steadySeconds;
    if (!options_.localSubnets)
        options_.localSubnets = systemSubnets;
    UdpListener::Events events;
    events.ready = [this] { listenerReady(); };
    events.failed = [this](const QString& description) { listenerFailed(description); };
    // Logs only; the retry itself comes through events.retry.
    events.retryScheduled = [](int attempt, std::chrono::seconds delay) {
        qCInfo(diagnostics::AppLogger::externalControl()).noquote()
            << QStringLiteral("[OSCServer] Scheduling auto-reconnect attempt %1 in %2s...")
                   .arg(attempt)
                   .arg(delay.count());
    };
    events.retry = [this] { start(); };
    UdpListener::Options listenerOptions;
    listenerOptions.queueLabel = QString::fromLatin1(kQueueLabel);
    listenerOptions.bindAddress = options_.bindAddress;
    listenerOptions.datagramsPerTurn = kDatagramsPerTurn;
    listener_ = std::make_unique<UdpListener>(
        std::move(listenerOptions), *this, scheduler(),
        std::make_unique<Network>(counters_, QPointer<OSCServer>(this), options_.wallClock, options_.monotonicClock),
        std::move(events));
    if (options_.path) {
        QPointer<OSCServer> self(this);
        // The QPointer keeps a report that arrives after destruction from reaching a dead server.
        pathSubscription_ = options_.path->observe([self](bool satisfied) {
            if (self)
                self->handlePathUpdate(satisfied);
        });
        // The first report, as a path monitor gives one when it starts.
        handlePathUpdate(options_.path->isSatisfied());
    }
}

// The path subscription goes first, so no path report can call start() while the listener is being
// torn down.
OSCServer::~OSCServer()
{
    pathSubscription_.reset();
    listener_.reset();
}

platform::StepScheduler& OSCServer::scheduler() const
{
    return options_.scheduler ? *options_.scheduler : *ownScheduler_;
}

diagnostics::ErrorManager& OSCServer::errors() const
{
    return options_.errors ? *options_.errors : diagnostics::ErrorManager::shared();
}

// The datagram count comes from the listener; every other field comes from the shared atomics.
OSCServer::Stats OSCServer::stats() const
{
    return {listener_->datagrams(),            counters_->malformed.load(), counters_->refusedSenders.load(),
            counters_->overflow.load(),        counters_->refusedMessages.load(),
            counters_->delivered.load()};
}

bool OSCServer::userDesiredRunning() const { return listener_->userDesiredRunning(); }

void OSCServer::setUserDesiredRunning(bool wanted) { listener_->setUserDesiredRunning(wanted); }

int OSCServer::reconnectAttempt() const { return listener_->reconnectAttempt(); }

void OSCServer::setReconnectAttempt(int attempt) { listener_->setReconnectAttempt(attempt); }

// Emits even when the port is unchanged. The socket keeps its old port until the next start().
void OSCServer::setPort(quint16 port)
{
    port_ = port;
    Q_EMIT portChanged();
}

void OSCServer::setIsRunning(bool running)
{
    isRunning_ = running;
    Q_EMIT isRunningChanged();
}

void OSCServer::setStatusDescription(QString text)
{
    statusDescription_ = std::move(text);
    Q_EMIT statusDescriptionChanged();
}

void OSCServer::setLastReceivedMessage(const QString& text)
{
    // Cut to kMaxLastReceived characters: a 3,000-character description keeps its first 1,024.
    lastReceivedMessage_ = text.size() > kMaxLastReceived ? text.first(kMaxLastReceived) : text;
    Q_EMIT lastReceivedMessageChanged();
}

// The new list is built without the lock, and only the swap is locked. So a check on the queue
// waits at most for a pointer assignment.
void OSCServer::refreshAllowedSenders()
{
    Subnets subnets;
    for (const auto& [address, prefix] : options_.localSubnets())
        subnets.push_back({address, prefix});
    platform::UserDefaults& defaults = options_.defaults ? *options_.defaults : platform::UserDefaults::standard();
    if (const auto ranges = defaults.listValue(QString::fromLatin1(kAllowedSendersKey))) {
        for (const QJsonValue& range : *ranges) {
            const QString text = range.toString().trimmed();
            const auto subnet = text.contains(u'/') ? QHostAddress::parseSubnet(text)
                                                    : std::pair<QHostAddress, int>(QHostAddress(text), 32);
            if (!subnet.first.isNull() && subnet.second >= 0)
                subnets.push_back({subnet.first, subnet.second});
            else if (!text.isEmpty())
                qCWarning(diagnostics::AppLogger::externalControl()).noquote()
                    << QStringLiteral("[OSCServer] Ignoring the allowed sender range \"%1\"").arg(text);
        }
    }
    std::lock_guard lock(counters_->subnetsMutex);
    counters_->subnets = std::make_shared<const Subnets>(std::move(subnets));
}

void OSCServer::start()
{
    // Any bundle still waiting belongs to the listener's previous generation and will return early
    // without decrementing.
    timedBundles_ = 0;  // those of the old listener are dropped
    // Port 0 closes the listener and raises the error banner, with no retry action attached.
    if (port_ == 0) {
        listener_->close();
        qCCritical(diagnostics::AppLogger::externalControl()).noquote()
            << QStringLiteral("[OSCServer] Invalid port: %1").arg(port_);
        setIsRunning(false);
        setStatusDescription(QStringLiteral("Invalid Port"));
        errors().log(diagnostics::ErrorSeverity::error, diagnostics::KnownErrorCategory::oscConnectionLost,
                     QStringLiteral("OSC Listener Unavailable"),
                     QStringLiteral("Port %1 is not a valid UDP port. OSC remote control is disabled.").arg(port_));
        return;
    }
    // Senders are read again before each open, so a start uses the current user defaults.
    refreshAllowedSenders();
    listener_->open(port_);
}

void OSCServer::stop()
{
    // The wish is cleared first, so the close cannot lead to an automatic retry.
    listener_->setUserDesiredRunning(false);
    timedBundles_ = 0;
    // The socket closes first; only then does the status say so.
    listener_->close([this] {
        setIsRunning(false);
        setStatusDescription(QStringLiteral("Stopped"));
    });
}

void OSCServer::retryNow()
{
    // Resets the back-off, so the next failure waits the shortest delay again.
    listener_->setReconnectAttempt(0);
    start();
}

void OSCServer::listenerReady()
{
    setIsRunning(true);
    setStatusDescription(QStringLiteral("Listening on UDP port %1").arg(port_));
    qCInfo(diagnostics::AppLogger::externalControl()).noquote()
        << QStringLiteral("[OSCServer] Listening on UDP port %1").arg(port_);
    errors().dismissBanner(diagnostics::KnownErrorCategory::oscConnectionLost);
}

// The banner's "Retry Now" action holds a QPointer, so pressing it after the server is gone does
// nothing.
void OSCServer::listenerFailed(const QString& description)
{
    qCCritical(diagnostics::AppLogger::externalControl()).noquote()
        << QStringLiteral("[OSCServer] Failed to create the UDP listener: %1").arg(description);
    setIsRunning(false);
    setStatusDescription(QStringLiteral("Error: ") + description);
    QPointer<OSCServer> self(this);
    errors().log(diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::oscConnectionLost,
                 QStringLiteral("OSC Listener Lost"),
                 QStringLiteral("Failed to create the OSC UDP listener: %1. Retrying automatically.").arg(description),
                 QStringLiteral("Retry Now"), [self] {
                     if (self)
                         self->retryNow();
                 });
}

// Going offline changes only the status text; the listener and its running state stay as they are.
void OSCServer::handlePathUpdate(bool satisfied)
{
    if (satisfied) {
        // Another network may have come: its desks are ours now.
        refreshAllowedSenders();
        // Restarts only a listener the user wants running and that is not already up.
        if (listener_->userDesiredRunning() && !isRunning_) {
            qCInfo(diagnostics::AppLogger::externalControl()).noquote()
                << QStringLiteral("[OSCServer] Network interface active. Restarting listener...");
            listener_->setReconnectAttempt(0);
            start();
        }
        return;
    }
    qCCritical(diagnostics::AppLogger::externalControl()).noquote()
        << QStringLiteral("[OSCServer] Network interface offline.");
    setStatusDescription(QStringLiteral("Network Offline"));
}

void OSCServer::deliverPacket(quint64 generation, OSCDatagram packet, int messages, double delay)
{
    // On a stale generation the waiting count is left alone, because reset() zeroed it when the
    // socket changed.
    if (generation != listener_->generation())
        return;
    if (delay <= 0.0) {
        counters_->waitingMessages -= messages;
        deliverNow(generation, packet);
        return;
    }
    // Past kMaxTimedBundles the bundle is counted as overflow, like a refusal on the queue, but it
    // is not logged.
    if (timedBundles_ >= kMaxTimedBundles) {
        counters_->waitingMessages -= messages;
        ++counters_->overflow;
        counters_->refusedMessages += std::uint64_t(messages);
        return;
    }
    ++timedBundles_;
    // Its messages keep counting as waiting until they are delivered.
    scheduler().schedule(std::chrono::nanoseconds(static_cast<std::int64_t>(delay * 1e9)), this,
                         [this, generation, messages, packet = std::move(packet)]() mutable {
                             if (generation != listener_->generation())
                                 return;
                             --timedBundles_;
                             counters_->waitingMessages -= messages;
                             // Held here while its views are delivered.
                             const OSCDatagram held = std::move(packet);
                             deliverNow(generation, held);
                         });
}

// A delivery that calls start() or stop() raises the generation, so the loop checks it again
// before each message.
void OSCServer::deliverNow(quint64 generation, const OSCDatagram& packet)
{
    setLastReceivedMessage(packet.description());
    // The caller holds the datagram on its stack while its views go out.
    for (const OSCMessageView message : packet.messages()) {
        // The delivery may stop the server: what follows is dropped then.
        if (generation != listener_->generation())
            return;
        // Counted whether or not a delivery is set.
        ++counters_->delivered;
        if (delivery_)
            delivery_(message);
    }
}

}  // namespace tv::control
