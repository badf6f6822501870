#include "control/osc/OSCServer.h"

#include "control/LogThrottle.h"
#include "control/NetworkPathSource.h"
#include "control/osc/OSCParser.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "platform/QTimerStepScheduler.h"
#include "platform/SerialQueue.h"
#include "platform/SteadySeconds.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QJsonArray>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPointer>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tv::control {

namespace {

// NTP counts from 1900, the Unix clock from 1970.
constexpr double kNtpToUnixSeconds = 2208988800.0;

struct Subnet {
    QHostAddress address;
    int prefix = 32;
};

using Subnets = std::vector<Subnet>;

QHostAddress plainIPv4(const QHostAddress& address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4) : address;
}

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

bool senderAllowed(const QHostAddress& sender, const Subnets& subnets)
{
    const QHostAddress address = plainIPv4(sender);
    if (address.isLoopback())
        return true;
    return std::any_of(subnets.begin(), subnets.end(),
                       [&](const Subnet& subnet) { return address.isInSubnet(subnet.address, subnet.prefix); });
}

}  // namespace

struct OSCServer::Counters {
    std::atomic<std::uint64_t> datagrams{0};
    std::atomic<std::uint64_t> malformed{0};
    std::atomic<std::uint64_t> refusedSenders{0};
    std::atomic<std::uint64_t> overflow{0};
    std::atomic<std::uint64_t> refusedMessages{0};
    std::atomic<std::uint64_t> delivered{0};
    std::atomic<int> waitingMessages{0};
    std::mutex subnetsMutex;
    std::shared_ptr<const Subnets> subnets = std::make_shared<const Subnets>();

    [[nodiscard]] std::shared_ptr<const Subnets> allowed()
    {
        std::lock_guard lock(subnetsMutex);
        return subnets;
    }
};

struct OSCServer::Network {
    std::unique_ptr<QUdpSocket> socket;
    quint64 generation = 0;
    LogThrottle parseLog{kParseLogInterval};
    LogThrottle refusedLog{kRefusedLogInterval};
    LogThrottle overflowLog{kRefusedLogInterval};
};

OSCServer::OSCServer(quint16 port, Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      port_(port),
      counters_(std::make_shared<Counters>()),
      queue_(std::make_unique<platform::SerialQueue>(QString::fromLatin1(kQueueLabel),
                                                     platform::SerialQueue::Priority::high)),
      network_(std::make_shared<Network>())
{
    if (!options_.scheduler)
        ownScheduler_ = std::make_unique<platform::QTimerStepScheduler>();
    if (!options_.wallClock)
        options_.wallClock = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    if (!options_.monotonicClock)
        options_.monotonicClock = platform::steadySeconds;
    if (!options_.localSubnets)
        options_.localSubnets = systemSubnets;
    if (options_.path) {
        QPointer<OSCServer> self(this);
        pathSubscription_ = options_.path->observe([self](bool satisfied) {
            if (self)
                self->handlePathUpdate(satisfied);
        });
        // The first report, as a path monitor gives one when it starts.
        handlePathUpdate(options_.path->isSatisfied());
    }
}

OSCServer::~OSCServer()
{
    pathSubscription_.reset();
    // The socket belongs to the queue's thread and goes there.
    queue_->sync([network = std::move(network_)]() mutable { network.reset(); });
    queue_.reset();
}

platform::StepScheduler& OSCServer::scheduler() const
{
    return options_.scheduler ? *options_.scheduler : *ownScheduler_;
}

diagnostics::ErrorManager& OSCServer::errors() const
{
    return options_.errors ? *options_.errors : diagnostics::ErrorManager::shared();
}

OSCServer::Stats OSCServer::stats() const
{
    return {counters_->datagrams.load(),       counters_->malformed.load(), counters_->refusedSenders.load(),
            counters_->overflow.load(),        counters_->refusedMessages.load(),
            counters_->delivered.load()};
}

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
    lastReceivedMessage_ = text.size() > kMaxLastReceived ? text.first(kMaxLastReceived) : text;
    Q_EMIT lastReceivedMessageChanged();
}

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
    ++reconnectGeneration_;
    const quint64 generation = ++generation_;
    timedBundles_ = 0;  // those of the old listener are dropped
    if (port_ == 0) {
        queue_->async([network = std::weak_ptr(network_), counters = counters_] {
            if (const auto n = network.lock())
                n->socket.reset();
            counters->waitingMessages = 0;
        });
        qCCritical(diagnostics::AppLogger::externalControl()).noquote()
            << QStringLiteral("[OSCServer] Invalid port: %1").arg(port_);
        setIsRunning(false);
        setStatusDescription(QStringLiteral("Invalid Port"));
        errors().log(diagnostics::ErrorSeverity::error, diagnostics::KnownErrorCategory::oscConnectionLost,
                     QStringLiteral("OSC Listener Unavailable"),
                     QStringLiteral("Port %1 is not a valid UDP port. OSC remote control is disabled.").arg(port_));
        return;
    }
    refreshAllowedSenders();
    QPointer<OSCServer> self(this);
    auto post = [self](std::function<void(OSCServer&)> task) {
        if (self)
            QMetaObject::invokeMethod(
                self.data(),
                [self, task = std::move(task)] {
                    if (self)
                        task(*self);
                },
                Qt::QueuedConnection);
    };
    auto counters = counters_;
    auto open = [weak = std::weak_ptr(network_), counters, generation, port = port_, bind = options_.bindAddress,
                 post, wallClock = options_.wallClock, monotonic = options_.monotonicClock] {
        const std::shared_ptr<Network> network = weak.lock();
        if (!network)
            return;
        network->socket.reset();
        network->generation = generation;
        // What the old socket handed over is dropped unread on the main
        // thread (its generation is gone), so the count starts again here.
        counters->waitingMessages = 0;
        auto socket = std::make_unique<QUdpSocket>();
        if (!socket->bind(bind, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            const QString error = socket->errorString();
            post([generation, error](OSCServer& server) { server.listenerFailed(generation, error); });
            return;
        }
        QUdpSocket* raw = socket.get();
        QObject::connect(raw, &QUdpSocket::readyRead, raw, [weak, raw, counters, generation, post, wallClock,
                                                             monotonic] {
            const std::shared_ptr<Network> network = weak.lock();
            if (!network || network->socket.get() != raw)
                return;
            // A bounded batch, then the queue is given back; readyRead comes
            // again while datagrams wait.
            for (int read = 0; read < kDatagramsPerTurn && raw->hasPendingDatagrams(); ++read) {
                const QNetworkDatagram datagram = raw->receiveDatagram();
                if (!datagram.isValid())
                    break;
                ++counters->datagrams;
                const QByteArray bytes = datagram.data();
                if (bytes.isEmpty())
                    continue;
                const QHostAddress sender = datagram.senderAddress();
                // Read for each datagram: one that arrives after the allowed
                // subnets changed is judged by the new ones, even within a
                // batch begun before.
                if (!senderAllowed(sender, *counters->allowed())) {
                    ++counters->refusedSenders;
                    if (const auto count = network->refusedLog.note(monotonic()))
                        qCWarning(diagnostics::AppLogger::externalControl()).noquote()
                            << QStringLiteral("[OSCServer] Dropped %1 datagram(s) from senders that are not allowed, "
                                              "the latest from %2")
                                   .arg(*count)
                                   .arg(plainIPv4(sender).toString());
                    continue;
                }
                auto parsed = OSCParser::read(bytes);
                if (auto* error = std::get_if<OSCError>(&parsed)) {
                    ++counters->malformed;
                    if (const auto count = network->parseLog.note(monotonic()))
                        qCCritical(diagnostics::AppLogger::externalControl()).noquote()
                            << QStringLiteral("[OSCServer] Failed to parse OSC packet (%1 bytes): %2%3")
                                   .arg(bytes.size())
                                   .arg(error->description(),
                                        *count > 1 ? QStringLiteral(" (%1 more since the last line)").arg(*count - 1)
                                                   : QString());
                    continue;
                }
                OSCDatagram packet = std::get<OSCDatagram>(std::move(parsed));
                const int messages = int(packet.messageCount());  // a datagram holds some 8,000 at most
                auto refuse = [&](const char* why) {
                    ++counters->overflow;
                    counters->refusedMessages += std::uint64_t(messages);
                    if (const auto count = network->overflowLog.note(monotonic(), std::uint64_t(messages)))
                        qCWarning(diagnostics::AppLogger::externalControl()).noquote()
                            << QStringLiteral("[OSCServer] Refused %1 OSC message(s): %2").arg(*count).arg(QLatin1String(why));
                };
                double delay = 0.0;
                if (!packet.isMessage() && packet.timeTag() >= 2) {
                    const std::uint64_t tag = packet.timeTag();
                    const double at = double(tag >> 32) + double(tag & 0xFFFFFFFFu) / 4294967296.0 - kNtpToUnixSeconds;
                    delay = at - wallClock();
                    if (delay > kMaxBundleLead) {
                        refuse("a bundle's time lies too far ahead");
                        continue;
                    }
                }
                if (messages == 0) {
                    // Nothing for the main thread but lastReceivedMessage.
                } else if (messages > kMaxWaitingMessages
                           || counters->waitingMessages.fetch_add(messages) > kMaxWaitingMessages - messages) {
                    if (messages <= kMaxWaitingMessages)
                        counters->waitingMessages -= messages;
                    refuse("more would wait for the main thread than it takes at once");
                    continue;
                }
                post([generation, packet = std::move(packet), messages, delay](OSCServer& server) mutable {
                    server.deliverPacket(generation, std::move(packet), messages, delay);
                });
            }
        });
        QObject::connect(raw, &QAbstractSocket::errorOccurred, raw, [raw] {
            // One socket serves every sender: a refused datagram or another
            // error of one receive leaves it reading.
            if (raw->error() != QAbstractSocket::ConnectionRefusedError)
                qCCritical(diagnostics::AppLogger::externalControl()).noquote()
                    << QStringLiteral("[OSCServer] Receive error: %1").arg(raw->errorString());
        });
        network->socket = std::move(socket);
        post([generation](OSCServer& server) { server.listenerReady(generation); });
    };
    queue_->async(platform::SerialQueue::Task(std::move(open)));
}

void OSCServer::stop()
{
    userDesiredRunning_ = false;
    ++reconnectGeneration_;
    const quint64 generation = ++generation_;
    timedBundles_ = 0;
    QPointer<OSCServer> self(this);
    // The socket closes first; only then does the status say so.
    queue_->async([weak = std::weak_ptr(network_), counters = counters_, self, generation] {
        if (const auto network = weak.lock()) {
            network->socket.reset();
            network->generation = 0;
        }
        counters->waitingMessages = 0;
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation] {
                if (!self || self->generation_ != generation)
                    return;
                self->setIsRunning(false);
                self->setStatusDescription(QStringLiteral("Stopped"));
            },
            Qt::QueuedConnection);
    });
}

void OSCServer::retryNow()
{
    reconnectAttempt_ = 0;
    start();
}

void OSCServer::listenerReady(quint64 generation)
{
    if (generation != generation_)
        return;
    setIsRunning(true);
    reconnectAttempt_ = 0;
    setStatusDescription(QStringLiteral("Listening on UDP port %1").arg(port_));
    qCInfo(diagnostics::AppLogger::externalControl()).noquote()
        << QStringLiteral("[OSCServer] Listening on UDP port %1").arg(port_);
    errors().dismissBanner(diagnostics::KnownErrorCategory::oscConnectionLost);
}

void OSCServer::listenerFailed(quint64 generation, const QString& description)
{
    if (generation != generation_)
        return;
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
    scheduleReconnect();
}

void OSCServer::scheduleReconnect()
{
    if (!userDesiredRunning_)
        return;
    ++reconnectAttempt_;
    const double delay = std::min(std::pow(2.0, reconnectAttempt_), kMaxReconnectDelay);
    qCInfo(diagnostics::AppLogger::externalControl()).noquote()
        << QStringLiteral("[OSCServer] Scheduling auto-reconnect attempt %1 in %2s...").arg(reconnectAttempt_).arg(delay);
    const quint64 pending = ++reconnectGeneration_;
    scheduler().schedule(std::chrono::nanoseconds(static_cast<std::int64_t>(delay * 1e9)), this, [this, pending] {
        if (pending == reconnectGeneration_ && userDesiredRunning_)
            start();
    });
}

void OSCServer::handlePathUpdate(bool satisfied)
{
    if (satisfied) {
        // Another network may have come: its desks are ours now.
        refreshAllowedSenders();
        if (userDesiredRunning_ && !isRunning_) {
            qCInfo(diagnostics::AppLogger::externalControl()).noquote()
                << QStringLiteral("[OSCServer] Network interface active. Restarting listener...");
            reconnectAttempt_ = 0;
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
    if (generation != generation_)
        return;
    if (delay <= 0.0) {
        counters_->waitingMessages -= messages;
        deliverNow(generation, packet);
        return;
    }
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
                             if (generation != generation_)
                                 return;
                             --timedBundles_;
                             counters_->waitingMessages -= messages;
                             // Held here while its views are delivered.
                             const OSCDatagram held = std::move(packet);
                             deliverNow(generation, held);
                         });
}

void OSCServer::deliverNow(quint64 generation, const OSCDatagram& packet)
{
    setLastReceivedMessage(packet.description());
    // The caller holds the datagram on its stack while its views go out.
    for (const OSCMessageView message : packet.messages()) {
        // The delivery may stop the server: what follows is dropped then.
        if (generation != generation_)
            return;
        ++counters_->delivered;
        if (delivery_)
            delivery_(message);
    }
}

}  // namespace tv::control
