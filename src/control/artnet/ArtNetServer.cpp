#include "control/artnet/ArtNetServer.h"

#include "control/LogThrottle.h"
#include "control/NetworkPathSource.h"
#include "control/artnet/ArtNetMerge.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "platform/QTimerStepScheduler.h"
#include "platform/SerialQueue.h"
#include "platform/SteadySeconds.h"
#include "platform/UserDefaults.h"

#include <QHash>
#include <QJsonArray>
#include <QNetworkDatagram>
#include <QPointer>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace tv::control {

namespace {

constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;  // asked of the kernel, which may cap it

struct ArtNetSubnet {
    QHostAddress address;
    int prefix = 32;
};

// Who may talk to the node; made on the main thread, read on the queue.
struct ArtNetSenderPolicy {
    std::vector<ArtNetSubnet> subnets;
    bool oneInterface = false;  // "artNetInterface" names one
    int interfaceIndex = -1;    // its index; -1 when it is not there
    QList<ArtNetInterfaceEntry> interfaces;
};

QHostAddress artNetPlainIPv4(const QHostAddress& address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4) : address;
}

bool artNetSenderAllowed(const ArtNetSenderPolicy& policy, const QHostAddress& sender, int arrivalInterface)
{
    if (sender.isLoopback())
        return true;
    if (policy.oneInterface && arrivalInterface != policy.interfaceIndex)
        return false;
    return std::any_of(policy.subnets.begin(), policy.subnets.end(),
                       [&](const ArtNetSubnet& subnet) { return sender.isInSubnet(subnet.address, subnet.prefix); });
}

// Whether `poller` may be answered at `now`, remembering it when so: not
// within a second of its last reply, and not while the table is full of
// pollers answered within the last second.
bool takePollReply(QHash<quint32, double>& replyTimes, quint32 poller, double now)
{
    const auto last = replyTimes.constFind(poller);
    if (last != replyTimes.cend() && now - last.value() < ArtNetServer::kPollReplyInterval)
        return false;
    if (last == replyTimes.cend() && replyTimes.size() >= ArtNetServer::kMaxPollers) {
        for (auto it = replyTimes.begin(); it != replyTimes.end();)
            it = now - it.value() >= ArtNetServer::kPollReplyInterval ? replyTimes.erase(it) : std::next(it);
        if (replyTimes.size() >= ArtNetServer::kMaxPollers)
            return false;
    }
    replyTimes.insert(poller, now);
    return true;
}

}  // namespace

struct ArtNetServer::Shared {
    std::atomic<std::uint64_t> datagrams{0};
    std::atomic<std::uint64_t> malformed{0};
    std::atomic<std::uint64_t> refusedSenders{0};
    std::atomic<std::uint64_t> pollReplies{0};
    std::atomic<std::uint64_t> pollsThrottled{0};
    std::atomic<std::uint64_t> mergeIgnored{0};
    std::atomic<std::uint64_t> framesReplaced{0};
    std::atomic<std::uint64_t> framesDelivered{0};
    std::atomic<int> lastReceivedUniverse{-1};  // of the last well-formed frame read
    std::atomic<int> targetUniverse{0};
    // The listener whose frames are wanted; 0 while none is.
    std::atomic<quint64> acceptingGeneration{0};

    std::mutex policyMutex;
    std::shared_ptr<const ArtNetSenderPolicy> policy = std::make_shared<const ArtNetSenderPolicy>();

    // Frames waiting for the main thread: one per universe (in practice the
    // watched one), in the order their universes first waited.
    struct Waiting {
        quint64 generation = 0;
        int universe = 0;
        QByteArray levels;
    };
    std::mutex framesMutex;
    std::vector<Waiting> waiting;
    QHash<int, std::size_t> waitingIndex;
    bool drainPosted = false;

    [[nodiscard]] std::shared_ptr<const ArtNetSenderPolicy> currentPolicy()
    {
        std::lock_guard lock(policyMutex);
        return policy;
    }

    void clearWaiting()
    {
        std::lock_guard lock(framesMutex);
        waiting.clear();
        waitingIndex.clear();
    }
};

struct ArtNetServer::Network {
    std::unique_ptr<QUdpSocket> socket;
    quint64 generation = 0;
    ArtNetMerge merge;                   // of the watched universe only
    QHash<quint32, double> replyTimes;   // poller → when it was last answered; kMaxPollers at most
    LogThrottle refusedLog{kRefusedLogInterval};
};

ArtNetServer::ArtNetServer(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      port_(options_.port),
      shared_(std::make_shared<Shared>()),
      queue_(std::make_unique<platform::SerialQueue>(QString::fromLatin1(kQueueLabel),
                                                     platform::SerialQueue::Priority::high)),
      network_(std::make_shared<Network>())
{
    if (!options_.scheduler)
        ownScheduler_ = std::make_unique<platform::QTimerStepScheduler>();
    if (!options_.monotonicClock)
        options_.monotonicClock = platform::steadySeconds;
    if (!options_.interfaces)
        options_.interfaces = systemArtNetInterfaces;
    refreshSenderPolicy();
    if (options_.path) {
        QPointer<ArtNetServer> self(this);
        pathSubscription_ = options_.path->observe([self](bool satisfied) {
            if (self)
                self->handlePathUpdate(satisfied);
        });
        // The first report, as a path monitor gives one when it starts: a
        // node made with no network shows so at once.
        handlePathUpdate(options_.path->isSatisfied());
    }
}

ArtNetServer::~ArtNetServer()
{
    pathSubscription_.reset();
    // The socket belongs to the queue's thread and goes there.
    queue_->sync([network = std::move(network_)]() mutable { network.reset(); });
    queue_.reset();
}

platform::StepScheduler& ArtNetServer::scheduler() const
{
    return options_.scheduler ? *options_.scheduler : *ownScheduler_;
}

diagnostics::ErrorManager& ArtNetServer::errors() const
{
    return options_.errors ? *options_.errors : diagnostics::ErrorManager::shared();
}

ArtNetServer::Stats ArtNetServer::stats() const
{
    return {shared_->datagrams.load(),      shared_->malformed.load(),      shared_->refusedSenders.load(),
            shared_->pollReplies.load(),    shared_->pollsThrottled.load(), shared_->mergeIgnored.load(),
            shared_->framesReplaced.load(), shared_->framesDelivered.load()};
}

void ArtNetServer::setTargetUniverse(int universe) { shared_->targetUniverse = universe; }

void ArtNetServer::setStatus(bool running, QString text)
{
    if (isRunning_ == running && statusDescription_ == text)
        return;
    isRunning_ = running;
    statusDescription_ = std::move(text);
    Q_EMIT stateChanged();
}

void ArtNetServer::refreshSenderPolicy()
{
    platform::UserDefaults& defaults = options_.defaults ? *options_.defaults : platform::UserDefaults::standard();
    auto policy = std::make_shared<ArtNetSenderPolicy>();
    policy->interfaces = options_.interfaces();
    const QString only = defaults.stringValue(QString::fromLatin1(kInterfaceKey)).value_or(QString()).trimmed();
    policy->oneInterface = !only.isEmpty();
    for (const ArtNetInterfaceEntry& entry : std::as_const(policy->interfaces)) {
        if (policy->oneInterface && entry.name != only)
            continue;
        if (policy->oneInterface)
            policy->interfaceIndex = entry.index;
        if (entry.ipv4 != 0 && !entry.isLoopback && entry.prefixLength >= 0)
            policy->subnets.push_back({QHostAddress(entry.ipv4), entry.prefixLength});
    }
    if (const auto ranges = defaults.listValue(QString::fromLatin1(kAllowedSendersKey))) {
        for (const QJsonValue& value : *ranges) {
            const QString text = value.toString().trimmed();
            const auto subnet = text.contains(u'/') ? QHostAddress::parseSubnet(text)
                                                     : std::pair<QHostAddress, int>(QHostAddress(text), 32);
            if (!subnet.first.isNull() && subnet.second >= 0)
                policy->subnets.push_back({subnet.first, subnet.second});
        }
    }
    std::lock_guard lock(shared_->policyMutex);
    shared_->policy = std::move(policy);
}

void ArtNetServer::enable()
{
    userDesiredRunning_ = true;
    reconnectAttempt_ = 0;
    start();
}

void ArtNetServer::retryNow()
{
    reconnectAttempt_ = 0;
    start();
}

void ArtNetServer::start()
{
    ++reconnectGeneration_;
    const quint64 generation = ++generation_;
    shared_->acceptingGeneration = 0;
    shared_->clearWaiting();
    if (port_ == 0) {
        std::weak_ptr<Network> weak = network_;
        queue_->async([weak] {
            if (const auto network = weak.lock())
                network->socket.reset();
        });
        qCCritical(diagnostics::AppLogger::externalControl()).noquote()
            << QStringLiteral("[ArtNetServer] Invalid port: %1").arg(port_);
        setStatus(false, QStringLiteral("Invalid Port"));
        errors().log(diagnostics::ErrorSeverity::error, diagnostics::KnownErrorCategory::artNetConnectionLost,
                     QStringLiteral("Art-Net Listener Unavailable"),
                     QStringLiteral("Port %1 is not a valid UDP port. Art-Net DMX input is disabled.").arg(port_));
        return;
    }
    refreshSenderPolicy();

    QPointer<ArtNetServer> self(this);
    auto post = [self](std::function<void(ArtNetServer&)> task) {
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [self, task = std::move(task)] { if (self) task(*self); }, Qt::QueuedConnection);
    };
    std::weak_ptr<Network> weak = network_;
    auto shared = shared_;
    const QHostAddress bindAddress = options_.bindAddress;
    const quint16 port = port_;
    const auto clock = options_.monotonicClock;
    auto open = [weak, shared, generation, bindAddress, port, post, clock] {
        const std::shared_ptr<Network> network = weak.lock();
        if (!network)
            return;
        network->socket.reset();
        network->merge.clear();
        auto socket = std::make_unique<QUdpSocket>();
        if (!socket->bind(bindAddress, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            const QString error = socket->errorString();
            post([generation, error](ArtNetServer& server) { server.listenerFailed(generation, error); });
            return;
        }
        // A desk with hundreds of universes sends them in one burst.
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kReceiveBufferBytes);
        QUdpSocket* raw = socket.get();
        QObject::connect(raw, &QUdpSocket::readyRead, raw, [weak, shared, raw, generation, post, clock] {
            const std::shared_ptr<Network> network = weak.lock();
            if (!network || network->socket.get() != raw)
                return;
            // A bounded batch, then the queue is given back; readyRead comes
            // again while datagrams wait.
            for (int read = 0; read < kDatagramsPerTurn && raw->hasPendingDatagrams(); ++read) {
                const QNetworkDatagram datagram = raw->receiveDatagram();
                if (!datagram.isValid())
                    break;
                ++shared->datagrams;
                const double now = clock();
                const QHostAddress sender = artNetPlainIPv4(datagram.senderAddress());
                const auto policy = shared->currentPolicy();
                if (!artNetSenderAllowed(*policy, sender, int(datagram.interfaceIndex()))) {
                    ++shared->refusedSenders;
                    if (const auto count = network->refusedLog.note(now))
                        qCWarning(diagnostics::AppLogger::externalControl()).noquote()
                            << QStringLiteral("[ArtNetServer] Dropped %1 datagram(s) from senders that are not loopback, "
                                              "our subnets or the allowed senders, the latest from %2")
                                   .arg(*count)
                                   .arg(sender.toString());
                    continue;
                }
                const QByteArray bytes = datagram.data();
                const ArtNetPacket packet = parseArtNetPacket(bytes.constData(), std::size_t(bytes.size()));
                if (packet.kind == ArtNetPacketKind::dropped) {
                    ++shared->malformed;
                    continue;
                }
                if (packet.kind == ArtNetPacketKind::poll) {
                    if (!takePollReply(network->replyTimes, sender.toIPv4Address(), now)) {
                        ++shared->pollsThrottled;
                        continue;
                    }
                    IPv4Bytes address{};
                    bool found = false;
                    for (const ArtNetInterfaceEntry& entry : policy->interfaces) {
                        if (entry.index == int(datagram.interfaceIndex()) && entry.ipv4 != 0) {
                            address = ipv4Bytes(entry.ipv4);
                            found = true;
                            break;
                        }
                    }
                    if (!found)
                        address = chooseLocalIPv4Address(policy->interfaces);
                    const QByteArray reply =
                        makeArtPollReply(address, shared->lastReceivedUniverse.load(), shared->targetUniverse.load());
                    if (raw->writeDatagram(reply, datagram.senderAddress(), quint16(datagram.senderPort())) == reply.size())
                        ++shared->pollReplies;
                    continue;
                }
                if (shared->acceptingGeneration.load() != generation)
                    continue;
                shared->lastReceivedUniverse = packet.universe;
                const int watched = shared->targetUniverse.load();
                QByteArray levels;
                bool postDrain = false;
                if (packet.universe == watched) {
                    // The merge holds the watched universe alone.
                    network->merge.keepOnly(watched);
                    if (!network->merge.take(packet.universe, sender.toIPv4Address(),
                                             bytes.constData() + packet.levelsOffset, packet.levelCount, now, levels)) {
                        ++shared->mergeIgnored;
                        continue;
                    }
                    std::lock_guard lock(shared->framesMutex);
                    const auto index = shared->waitingIndex.constFind(packet.universe);
                    if (index != shared->waitingIndex.cend()) {
                        shared->waiting[index.value()].levels = std::move(levels);
                        ++shared->framesReplaced;
                    } else {
                        shared->waitingIndex.insert(packet.universe, shared->waiting.size());
                        shared->waiting.push_back({generation, packet.universe, std::move(levels)});
                    }
                    if (!shared->drainPosted)
                        postDrain = shared->drainPosted = true;
                } else {
                    // Seen, shown as the last universe, nothing kept.
                    std::lock_guard lock(shared->framesMutex);
                    if (!shared->drainPosted)
                        postDrain = shared->drainPosted = true;
                }
                if (postDrain)
                    post([](ArtNetServer& server) { server.drainFrames(); });
            }
        });
        QObject::connect(raw, &QAbstractSocket::errorOccurred, raw, [raw] {
            // One socket serves every sender: a receive error is noted and
            // reading goes on.
            qCWarning(diagnostics::AppLogger::externalControl()).noquote()
                << QStringLiteral("[ArtNetServer] Receive error: %1").arg(raw->errorString());
        });
        network->socket = std::move(socket);
        network->generation = generation;
        shared->acceptingGeneration = generation;
        post([generation](ArtNetServer& server) { server.listenerReady(generation); });
    };
    queue_->async(platform::SerialQueue::Task(std::move(open)));
}

void ArtNetServer::stop()
{
    userDesiredRunning_ = false;
    ++reconnectGeneration_;
    const quint64 generation = ++generation_;
    shared_->acceptingGeneration = 0;
    shared_->clearWaiting();
    QPointer<ArtNetServer> self(this);
    std::weak_ptr<Network> weak = network_;
    queue_->async([weak, self, generation] {
        if (const auto network = weak.lock()) {
            network->socket.reset();
            network->merge.clear();
        }
        // Published once the socket is closed.
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation] {
                if (self && self->generation_ == generation)
                    self->setStatus(false, QStringLiteral("Stopped"));
            },
            Qt::QueuedConnection);
    });
}

void ArtNetServer::listenerReady(quint64 generation)
{
    if (generation != generation_)
        return;
    reconnectAttempt_ = 0;
    setStatus(true, QStringLiteral("Listening on UDP port %1").arg(port_));
    qCInfo(diagnostics::AppLogger::externalControl()).noquote()
        << QStringLiteral("[ArtNetServer] Listening on UDP port %1").arg(port_);
    errors().dismissBanner(diagnostics::KnownErrorCategory::artNetConnectionLost);
}

void ArtNetServer::listenerFailed(quint64 generation, const QString& description)
{
    if (generation != generation_)
        return;
    qCCritical(diagnostics::AppLogger::externalControl()).noquote()
        << QStringLiteral("[ArtNetServer] Failed to create the UDP listener: %1").arg(description);
    setStatus(false, QStringLiteral("Error: ") + description);
    QPointer<ArtNetServer> self(this);
    errors().log(diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::artNetConnectionLost,
                 QStringLiteral("Art-Net Listener Lost"),
                 QStringLiteral("Failed to create the Art-Net UDP listener: %1. Retrying automatically.").arg(description),
                 QStringLiteral("Retry Now"), [self] {
                     if (self)
                         self->retryNow();
                 });
    scheduleReconnect();
}

void ArtNetServer::scheduleReconnect()
{
    if (!userDesiredRunning_)
        return;
    ++reconnectAttempt_;
    const double delay = std::min(std::pow(2.0, reconnectAttempt_), kMaxReconnectDelay);
    qCInfo(diagnostics::AppLogger::externalControl()).noquote()
        << QStringLiteral("[ArtNetServer] Scheduling auto-reconnect attempt %1 in %2s...").arg(reconnectAttempt_).arg(delay);
    const quint64 token = reconnectGeneration_;
    scheduler().schedule(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(delay)),
                         this, [this, token] {
                             if (token == reconnectGeneration_ && userDesiredRunning_)
                                 start();
                         });
}

void ArtNetServer::handlePathUpdate(bool satisfied)
{
    if (satisfied) {
        refreshSenderPolicy();
        if (userDesiredRunning_ && !isRunning_) {
            qCInfo(diagnostics::AppLogger::externalControl()).noquote()
                << QStringLiteral("[ArtNetServer] Network interface active. Restarting listener...");
            reconnectAttempt_ = 0;
            start();
        }
        return;
    }
    qCCritical(diagnostics::AppLogger::externalControl()).noquote()
        << QStringLiteral("[ArtNetServer] Network interface offline.");
    setStatus(isRunning_, QStringLiteral("Network Offline"));
}

void ArtNetServer::drainFrames()
{
    std::vector<Shared::Waiting> frames;
    {
        std::lock_guard lock(shared_->framesMutex);
        frames.swap(shared_->waiting);
        shared_->waitingIndex.clear();
        shared_->drainPosted = false;
    }
    QPointer<ArtNetServer> self(this);
    for (Shared::Waiting& frame : frames) {
        // A stop or restart during the batch drops the rest.
        if (!self || frame.generation != generation_)
            return;
        ++shared_->framesDelivered;
        if (lastReceivedUniverse_ != frame.universe) {
            lastReceivedUniverse_ = frame.universe;
            Q_EMIT stateChanged();
        }
        if (frameHandler_)
            frameHandler_(frame.universe, frame.levels);
    }
    // Frames of other universes are only shown.
    const int seen = shared_->lastReceivedUniverse.load();
    if (self && seen >= 0 && lastReceivedUniverse_ != seen && shared_->acceptingGeneration.load() == generation_) {
        lastReceivedUniverse_ = seen;
        Q_EMIT stateChanged();
    }
}

}  // namespace tv::control
