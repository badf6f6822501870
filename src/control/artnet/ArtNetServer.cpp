/*
 * Runs the Art-Net node. A UdpListener reads datagrams on its own queue and hands them to the
 * Network receiver, which checks the sender, answers polls and merges frames of the watched
 * universe into a waiting list. A single queued drainFrames then delivers that list on the main
 * thread to frameHandler_. The two sides share only Shared: atomic counters and universes, a
 * mutex-guarded sender policy, and the mutex-guarded waiting frames. Listener generations keep
 * frames from a closed socket from being delivered after start or stop.
 */
#include "control/artnet/ArtNetServer.h"

#include "control/LogThrottle.h"
#include "control/NetworkPathSource.h"
#include "control/UdpListener.h"
#include "control/artnet/ArtNetMerge.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "platform/QTimerStepScheduler.h"
#include "platform/SteadySeconds.h"
#include "platform/UserDefaults.h"

#include <QHash>
#include <QJsonArray>
#include <QNetworkDatagram>
#include <QPointer>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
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
    // These are the subnets of the local interfaces (only the named one, when set) plus the ranges
    // in the allowed-senders setting. With none, only loopback senders pass.
    std::vector<ArtNetSubnet> subnets;
    bool oneInterface = false;  // "artNetInterface" names one
    int interfaceIndex = -1;    // its index; -1 when it is not there
    QList<ArtNetInterfaceEntry> interfaces;
};

// An IPv4-mapped IPv6 sender becomes a plain IPv4 address, so the subnet test and toIPv4Address
// see the IPv4 form.
QHostAddress artNetPlainIPv4(const QHostAddress& address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4) : address;
}

bool artNetSenderAllowed(const ArtNetSenderPolicy& policy, const QHostAddress& sender, int arrivalInterface)
{
    // Loopback passes before the interface rule, so local tools work even when one interface is
    // named.
    if (sender.isLoopback())
        return true;
    // When one interface is named, only datagrams that arrive on its index pass; an index of -1
    // (the name not found) matches none of them.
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
    // A known poller answered less than an interval ago is refused. A known poller past the
    // interval skips the capacity check and is updated below.
    if (last != replyTimes.cend() && now - last.value() < ArtNetServer::kPollReplyInterval)
        return false;
    if (last == replyTimes.cend() && replyTimes.size() >= ArtNetServer::kMaxPollers) {
        // Only a new poller against a full table triggers this sweep of entries older than one
        // interval. The table stays bounded by kMaxPollers.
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
    // These counters are updated on the queue and read by stats() on the main thread.
    std::atomic<std::uint64_t> malformed{0};
    std::atomic<std::uint64_t> refusedSenders{0};
    std::atomic<std::uint64_t> pollReplies{0};
    std::atomic<std::uint64_t> pollsThrottled{0};
    std::atomic<std::uint64_t> mergeIgnored{0};
    std::atomic<std::uint64_t> framesReplaced{0};
    std::atomic<std::uint64_t> framesDelivered{0};
    // The queue stores this for every well-formed frame of the current generation, whatever its
    // universe; replies and drainFrames read it.
    std::atomic<int> lastReceivedUniverse{-1};  // of the last well-formed frame read
    // Written by setTargetUniverse on the main thread and read by the queue for each frame.
    std::atomic<int> targetUniverse{0};
    // The listener whose frames are wanted; 0 while none is.
    std::atomic<quint64> acceptingGeneration{0};

    std::mutex policyMutex;
    // The policy is immutable once published. Readers copy the pointer under the mutex and then
    // use it unlocked, and a refresh replaces the pointer rather than changing the object.
    std::shared_ptr<const ArtNetSenderPolicy> policy = std::make_shared<const ArtNetSenderPolicy>();

    // Frames waiting for the main thread: one per universe (in practice the
    // watched one), in the order their universes first waited.
    struct Waiting {
        quint64 generation = 0;
        int universe = 0;
        QByteArray levels;
    };
    std::mutex framesMutex;
    // waitingIndex maps a universe to its position in waiting. Both are cleared together, so the
    // positions stay valid.
    std::vector<Waiting> waiting;
    QHash<int, std::size_t> waitingIndex;
    // This is set while a drainFrames call is queued and cleared by that call, so at most one is
    // pending.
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

// The queue's side: the sender check, the merge and the poll replies.
class ArtNetServer::Network final : public UdpListener::Receiver {
public:
    Network(std::shared_ptr<Shared> shared, QPointer<ArtNetServer> server, std::function<double()> clock)
        : shared_(std::move(shared)), server_(std::move(server)), clock_(std::move(clock))
    {
    }

    // A listener reset forgets every source and its levels.
    void reset() override { merge_.clear(); }
    // From here on, frames carrying this generation are accepted until start or stop zeroes it.
    void opened(quint64 generation) override { shared_->acceptingGeneration = generation; }
    [[nodiscard]] bool senderAllowed(const QNetworkDatagram& datagram) override;
    void receive(QUdpSocket& socket, const QNetworkDatagram& datagram, quint64 generation) override;
    void receiveError(const QUdpSocket& socket) override
    {
        // One socket serves every sender: a receive error is noted and
        // reading goes on.
        qCWarning(diagnostics::AppLogger::externalControl()).noquote()
            << QStringLiteral("[ArtNetServer] Receive error: %1").arg(socket.errorString());
    }

private:
    void answerPoll(QUdpSocket& socket, const QNetworkDatagram& datagram, const ArtNetSenderPolicy& policy);
    // Under framesMutex: whether this datagram posts the drain (one waits
    // at a time).
    [[nodiscard]] bool takeDrainPost();
    void postDrain();

    // Shared is owned jointly, so it outlives the server for as long as the queue still holds this
    // receiver.
    const std::shared_ptr<Shared> shared_;
    const QPointer<ArtNetServer> server_;
    const std::function<double()> clock_;
    ArtNetMerge merge_;                  // of the watched universe only
    QHash<quint32, double> replyTimes_;  // poller → when it was last answered; kMaxPollers at most
    LogThrottle refusedLog_{kRefusedLogInterval};
};

bool ArtNetServer::Network::senderAllowed(const QNetworkDatagram& datagram)
{
    // Each datagram takes the current policy snapshot, so a refresh applies from the next datagram
    // on.
    const QHostAddress sender = artNetPlainIPv4(datagram.senderAddress());
    if (artNetSenderAllowed(*shared_->currentPolicy(), sender, int(datagram.interfaceIndex())))
        return true;
    ++shared_->refusedSenders;
    // The count is taken even when nothing is logged. Only when refusedLog_ yields a count does
    // one line report it, along with the latest sender.
    if (const auto count = refusedLog_.note(clock_()))
        qCWarning(diagnostics::AppLogger::externalControl()).noquote()
            << QStringLiteral("[ArtNetServer] Dropped %1 datagram(s) from senders that are not loopback, "
                              "our subnets or the allowed senders, the latest from %2")
                   .arg(*count)
                   .arg(sender.toString());
    return false;
}

void ArtNetServer::Network::receive(QUdpSocket& socket, const QNetworkDatagram& datagram, quint64 generation)
{
    // The time is read once, so the poll throttle and the merge timeout see the same moment.
    const double now = clock_();
    const QByteArray bytes = datagram.data();
    const ArtNetPacket packet = parseArtNetPacket(bytes.constData(), std::size_t(bytes.size()));
    if (packet.kind == ArtNetPacketKind::dropped) {
        ++shared_->malformed;
        return;
    }
    const QHostAddress sender = artNetPlainIPv4(datagram.senderAddress());
    if (packet.kind == ArtNetPacketKind::poll) {
        // Polls are answered whatever the generation, but they are throttled per sender address.
        if (!takePollReply(replyTimes_, sender.toIPv4Address(), now)) {
            ++shared_->pollsThrottled;
            return;
        }
        answerPoll(socket, datagram, *shared_->currentPolicy());
        return;
    }
    // A frame read by a listener that is no longer accepting, or before opened, is dropped
    // uncounted.
    if (shared_->acceptingGeneration.load() != generation)
        return;
    shared_->lastReceivedUniverse = packet.universe;
    const int watched = shared_->targetUniverse.load();
    if (packet.universe != watched) {
        // Seen, shown as the last universe, nothing kept.
        bool post = false;
        {
            std::lock_guard lock(shared_->framesMutex);
            // No frame is queued, but a drain is still posted so the main thread can show the new
            // last universe.
            post = takeDrainPost();
        }
        if (post)
            postDrain();
        return;
    }
    // The merge holds the watched universe alone.
    merge_.keepOnly(watched);
    QByteArray levels;
    if (!merge_.take(packet.universe, sender.toIPv4Address(), bytes.constData() + packet.levelsOffset,
                     packet.levelCount, now, levels)) {
        ++shared_->mergeIgnored;
        return;
    }
    bool post = false;
    {
        std::lock_guard lock(shared_->framesMutex);
        const auto index = shared_->waitingIndex.constFind(packet.universe);
        if (index != shared_->waitingIndex.cend()) {
            // A newer frame of a waiting universe replaces the older levels, so the main thread
            // only ever sees the latest levels.
            shared_->waiting[index.value()].levels = std::move(levels);
            ++shared_->framesReplaced;
        } else {
            shared_->waitingIndex.insert(packet.universe, shared_->waiting.size());
            shared_->waiting.push_back({generation, packet.universe, std::move(levels)});
        }
        // The flag is decided under the lock, and the post happens after it is released.
        post = takeDrainPost();
    }
    if (post)
        postDrain();
}

void ArtNetServer::Network::answerPoll(QUdpSocket& socket, const QNetworkDatagram& datagram,
                                       const ArtNetSenderPolicy& policy)
{
    // The address of the interface the poll came in on.
    IPv4Bytes address{};
    bool found = false;
    // The policy's interface list is used, so no system call happens on the queue.
    for (const ArtNetInterfaceEntry& entry : policy.interfaces) {
        if (entry.index == int(datagram.interfaceIndex()) && entry.ipv4 != 0) {
            address = ipv4Bytes(entry.ipv4);
            found = true;
            break;
        }
    }
    // When the arrival interface is unknown or has no IPv4 address, the general choice applies.
    if (!found)
        address = chooseLocalIPv4Address(policy.interfaces);
    const QByteArray reply =
        makeArtPollReply(address, shared_->lastReceivedUniverse.load(), shared_->targetUniverse.load());
    // The reply goes back to the poller's own address and port, and it is counted only when the
    // whole datagram was written.
    if (socket.writeDatagram(reply, datagram.senderAddress(), quint16(datagram.senderPort())) == reply.size())
        ++shared_->pollReplies;
}

// The caller holds framesMutex. The flag it sets is only cleared by drainFrames.
bool ArtNetServer::Network::takeDrainPost()
{
    if (shared_->drainPosted)
        return false;
    shared_->drainPosted = true;
    return true;
}

void ArtNetServer::Network::postDrain()
{
    if (server_)
        QMetaObject::invokeMethod(
            server_.data(),
            [server = server_] {
                if (server)
                    server->drainFrames();
            },
            Qt::QueuedConnection);
}

ArtNetServer::ArtNetServer(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      port_(options_.port),
      shared_(std::make_shared<Shared>())
{
    // Without an injected scheduler, the server makes and owns a timer-based one.
    if (!options_.scheduler)
        ownScheduler_ = std::make_unique<platform::QTimerStepScheduler>();
    // The clock must be set before the Network is built below, because the Network keeps a copy of
    // it.
    if (!options_.monotonicClock)
        options_.monotonicClock = platform::steadySeconds;
    if (!options_.interfaces)
        options_.interfaces = systemArtNetInterfaces;
    // A policy exists before the listener can deliver its first datagram.
    refreshSenderPolicy();
    UdpListener::Events events;
    events.ready = [this] { listenerReady(); };
    events.failed = [this](const QString& description) { listenerFailed(description); };
    events.retryScheduled = [](int attempt, std::chrono::seconds delay) {
        qCInfo(diagnostics::AppLogger::externalControl()).noquote()
            << QStringLiteral("[ArtNetServer] Scheduling auto-reconnect attempt %1 in %2s...")
                   .arg(attempt)
                   .arg(delay.count());
    };
    // A scheduled retry goes through start, which clears stale frames and refreshes the policy.
    events.retry = [this] { start(); };
    listener_ = std::make_unique<UdpListener>(
        UdpListener::Options{QString::fromLatin1(kQueueLabel), options_.bindAddress, kDatagramsPerTurn,
                             kReceiveBufferBytes},
        *this, scheduler(), std::make_unique<Network>(shared_, QPointer<ArtNetServer>(this), options_.monotonicClock),
        std::move(events));
    if (options_.path) {
        QPointer<ArtNetServer> self(this);
        // The callback holds a QPointer, so a report after destruction does nothing.
        pathSubscription_ = options_.path->observe([self](bool satisfied) {
            if (self)
                self->handlePathUpdate(satisfied);
        });
        // The first report, as a path monitor gives one when it starts: a
        // node made with no network shows so at once.
        handlePathUpdate(options_.path->isSatisfied());
    }
}

// The path subscription is dropped first, so no path report reaches a server whose listener is
// being torn down.
ArtNetServer::~ArtNetServer()
{
    pathSubscription_.reset();
    listener_.reset();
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
    // Each counter is loaded separately, so the set is not a single consistent snapshot.
    return {listener_->datagrams(),         shared_->malformed.load(),      shared_->refusedSenders.load(),
            shared_->pollReplies.load(),    shared_->pollsThrottled.load(), shared_->mergeIgnored.load(),
            shared_->framesReplaced.load(), shared_->framesDelivered.load()};
}

bool ArtNetServer::userDesiredRunning() const { return listener_->userDesiredRunning(); }

void ArtNetServer::setUserDesiredRunning(bool wanted) { listener_->setUserDesiredRunning(wanted); }

int ArtNetServer::reconnectAttempt() const { return listener_->reconnectAttempt(); }

void ArtNetServer::setReconnectAttempt(int attempt) { listener_->setReconnectAttempt(attempt); }

// The queue reads the new universe on its next frame; merge state for the old universe is dropped
// there.
void ArtNetServer::setTargetUniverse(int universe) { shared_->targetUniverse = universe; }

void ArtNetServer::setStatus(bool running, QString text)
{
    // stateChanged is only emitted when the running flag or the text differs.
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
    // The name is trimmed, and an empty or absent setting means every interface.
    const QString only = defaults.stringValue(QString::fromLatin1(kInterfaceKey)).value_or(QString()).trimmed();
    policy->oneInterface = !only.isEmpty();
    for (const ArtNetInterfaceEntry& entry : std::as_const(policy->interfaces)) {
        // When a name is set, only that interface's entries add subnets and its index. An
        // interface whose entries lack an IPv4 address or a prefix still supplies the index.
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
            // "a.b.c.d/n" is parsed as a subnet, and a bare address counts as a single host (/32).
            // Entries that do not parse are skipped.
            const auto subnet = text.contains(u'/') ? QHostAddress::parseSubnet(text)
                                                     : std::pair<QHostAddress, int>(QHostAddress(text), 32);
            if (!subnet.first.isNull() && subnet.second >= 0)
                policy->subnets.push_back({subnet.first, subnet.second});
        }
    }
    // Publishing only swaps the pointer, and queue readers that hold the old policy keep it alive.
    std::lock_guard lock(shared_->policyMutex);
    shared_->policy = std::move(policy);
}

// This marks the listener as wanted and restarts retries from attempt 0 before opening.
void ArtNetServer::enable()
{
    listener_->setUserDesiredRunning(true);
    listener_->setReconnectAttempt(0);
    start();
}

// Unlike enable, this leaves the wanted flag as it is.
void ArtNetServer::retryNow()
{
    listener_->setReconnectAttempt(0);
    start();
}

void ArtNetServer::start()
{
    // Frames from the previous socket stop being accepted, and those still waiting are discarded
    // before a new socket opens.
    shared_->acceptingGeneration = 0;
    shared_->clearWaiting();
    // Port 0 never opens. The listener is closed, and the failure is shown as both a status and a
    // logged error.
    if (port_ == 0) {
        listener_->close();
        qCCritical(diagnostics::AppLogger::externalControl()).noquote()
            << QStringLiteral("[ArtNetServer] Invalid port: %1").arg(port_);
        setStatus(false, QStringLiteral("Invalid Port"));
        errors().log(diagnostics::ErrorSeverity::error, diagnostics::KnownErrorCategory::artNetConnectionLost,
                     QStringLiteral("Art-Net Listener Unavailable"),
                     QStringLiteral("Port %1 is not a valid UDP port. Art-Net DMX input is disabled.").arg(port_));
        return;
    }
    // The policy is refreshed on every open, so interface changes since the last one apply.
    refreshSenderPolicy();
    listener_->open(port_);
}

void ArtNetServer::stop()
{
    listener_->setUserDesiredRunning(false);
    // Zeroed before the close, so nothing read meanwhile is queued or delivered.
    shared_->acceptingGeneration = 0;
    shared_->clearWaiting();
    // Published once the socket is closed.
    listener_->close([this] { setStatus(false, QStringLiteral("Stopped")); });
}

void ArtNetServer::listenerReady()
{
    // Reaching this state clears any listener-lost banner.
    setStatus(true, QStringLiteral("Listening on UDP port %1").arg(port_));
    qCInfo(diagnostics::AppLogger::externalControl()).noquote()
        << QStringLiteral("[ArtNetServer] Listening on UDP port %1").arg(port_);
    errors().dismissBanner(diagnostics::KnownErrorCategory::artNetConnectionLost);
}

void ArtNetServer::listenerFailed(const QString& description)
{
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
}

void ArtNetServer::handlePathUpdate(bool satisfied)
{
    if (satisfied) {
        // Each report that the network is available refreshes the sender policy. A restart only
        // happens when the node is wanted but not running.
        refreshSenderPolicy();
        if (listener_->userDesiredRunning() && !isRunning_) {
            qCInfo(diagnostics::AppLogger::externalControl()).noquote()
                << QStringLiteral("[ArtNetServer] Network interface active. Restarting listener...");
            listener_->setReconnectAttempt(0);
            start();
        }
        return;
    }
    qCCritical(diagnostics::AppLogger::externalControl()).noquote()
        << QStringLiteral("[ArtNetServer] Network interface offline.");
    // Going offline keeps the running flag and only changes the text; the listener is not closed
    // here.
    setStatus(isRunning_, QStringLiteral("Network Offline"));
}

void ArtNetServer::drainFrames()
{
    std::vector<Shared::Waiting> frames;
    {
        std::lock_guard lock(shared_->framesMutex);
        // The whole list is taken under the lock, and drainPosted is reset, so the next queued
        // frame posts a new drain while this batch is delivered outside the lock.
        frames.swap(shared_->waiting);
        shared_->waitingIndex.clear();
        shared_->drainPosted = false;
    }
    QPointer<ArtNetServer> self(this);
    for (Shared::Waiting& frame : frames) {
        // A stop or restart during the batch drops the rest.
        if (!self || frame.generation != listener_->generation())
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
    // This shows a universe seen only in frames that were not kept. It applies only while the
    // current listener is accepting frames.
    if (self && seen >= 0 && lastReceivedUniverse_ != seen &&
        shared_->acceptingGeneration.load() == listener_->generation()) {
        lastReceivedUniverse_ = seen;
        Q_EMIT stateChanged();
    }
}

}  // namespace tv::control
