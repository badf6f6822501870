#include "control/stagesync/StageSyncTransport.h"

#include "control/stagesync/StageSyncCodec.h"
#include "control/stagesync/StageSyncInbound.h"
#include "platform/SerialQueue.h"
#include "platform/SteadySeconds.h"

#include <QHash>
#include <QHostInfo>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>

namespace tv::control {

namespace {

// A name that did not resolve is asked again after this long, not for
// every datagram.
constexpr double kFailedLookupRetry = 1.0;  // seconds
// Datagrams the listener reads before the queue runs its other tasks.
constexpr int kDatagramsPerTurn = 64;
constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;
// Seconds between two authentication-failure events to the main thread.
constexpr double kAuthenticationEventInterval = 0.1;

}  // namespace

struct StageSyncTransport::Shared {
    std::atomic<std::uint64_t> received[kStageSyncOutcomeCount] = {};
    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> sendsDropped{0};
    std::atomic<std::uint64_t> sendsFailed{0};
    std::atomic<std::uint64_t> authenticationFailures{0};
    std::atomic<bool> authenticationEventPending{false};
};

struct StageSyncTransport::Network {
    explicit Network(std::function<double()> clock) : clock(clock), inbound(std::move(clock)) {}

    std::function<double()> clock;
    StageSyncInbound inbound;
    QByteArray buffer{StageSyncCodec::kMaxDatagramBytes + 1, Qt::Uninitialized};  // every read lands here
    double lastAuthenticationEvent = -std::numeric_limits<double>::infinity();  // when the last one was posted
    std::unique_ptr<QUdpSocket> listener;
    quint64 generation = 0;
    std::unique_ptr<QUdpSocket> sender;
    struct Lookup {
        std::optional<QHostAddress> address;  // none while resolving or after a failure
        bool inFlight = false;
        double failedAt = 0.0;
    };
    QHash<QString, Lookup> lookups;
};

StageSyncTransport::StageSyncTransport(Options options)
    : options_(std::move(options)),
      mainContext_(std::make_unique<QObject>()),
      shared_(std::make_shared<Shared>()),
      queue_(std::make_unique<platform::SerialQueue>(QString::fromLatin1(kQueueLabel)))
{
    if (!options_.monotonicClock)
        options_.monotonicClock = platform::steadySeconds;
    network_ = std::make_shared<Network>(options_.monotonicClock);
}

StageSyncTransport::~StageSyncTransport()
{
    // The sockets belong to the queue's thread and go there.
    queue_->sync([network = std::move(network_)]() mutable { network.reset(); });
    queue_.reset();
}

void StageSyncTransport::setEvents(Events events) { events_ = std::move(events); }

void StageSyncTransport::setHandshake(std::shared_ptr<StageSyncHandshake> handshake)
{
    std::weak_ptr<Network> weak = network_;
    queue_->async(platform::SerialQueue::Task([weak, handshake = std::move(handshake)]() mutable {
        if (const std::shared_ptr<Network> network = weak.lock())
            network->inbound.setHandshake(std::move(handshake));
    }));
}

void StageSyncTransport::listen(quint64 generation, quint16 port, QByteArray key)
{
    QPointer<QObject> main(mainContext_.get());
    // Only the main thread calls the events; the queue reaches them through
    // the main context, which dies with the transport.
    auto post = [main](std::function<void()> task) {
        if (main)
            QMetaObject::invokeMethod(main.data(), std::move(task), Qt::QueuedConnection);
    };
    auto listenerState = [this](quint64 g, std::optional<QString> failure) {
        if (events_.listenerState)
            events_.listenerState(g, std::move(failure));
    };
    auto stateEvent = [this](quint64 g, const model::StageSyncState& state) {
        if (events_.state)
            events_.state(g, state);
    };
    auto challengeEvent = [this](quint64 g, QByteArray challenge) {
        if (events_.challenged)
            events_.challenged(g, std::move(challenge));
    };
    auto authenticationEvent = [this] {
        shared_->authenticationEventPending = false;
        if (events_.authenticationFailed)
            events_.authenticationFailed();
    };
    std::weak_ptr<Network> weak = network_;
    auto shared = shared_;
    const QHostAddress bindAddress = options_.bindAddress;
    QPointer<QObject> queueContext(queue_->context());
    auto start = [weak, shared, generation, port, key = std::move(key), bindAddress, post, listenerState, stateEvent,
                  challengeEvent, authenticationEvent, queueContext] {
        const std::shared_ptr<Network> network = weak.lock();
        if (!network)
            return;
        network->listener.reset();
        network->generation = generation;
        network->inbound.setKey(key);
        auto socket = std::make_unique<QUdpSocket>();
        if (!socket->bind(bindAddress, port, QAbstractSocket::DontShareAddress)) {
            const QString error = socket->errorString();
            post([listenerState, generation, error] { listenerState(generation, error); });
            return;
        }
        // Room for the datagrams that arrive while the queue's thread waits
        // for a processor: the peer sends a few a second, but a flood fills
        // the default buffer within milliseconds, and whatever comes then,
        // the peer's states as well, is dropped unread. The kernel caps the
        // size at its own limit.
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kReceiveBufferBytes);
        QUdpSocket* raw = socket.get();
        QObject::connect(raw, &QUdpSocket::readyRead, raw, [weak, shared, raw, generation, post, stateEvent,
                                                             challengeEvent, authenticationEvent, queueContext] {
            const std::shared_ptr<Network> network = weak.lock();
            if (!network || network->listener.get() != raw)
                return;
            // A turn reads a bounded batch and gives the queue back (readyRead
            // comes again while datagrams wait): reading until none is left
            // lasts as long as a flood outpaces the checks, and sends, a new
            // listener or the transport's end would wait behind it.
            for (int read = 0; read < kDatagramsPerTurn && raw->hasPendingDatagrams(); ++read) {
                // One byte more than the limit: a datagram that fills it is
                // oversized and is dropped as read, its bytes never looked at.
                const qint64 size = raw->readDatagram(network->buffer.data(), network->buffer.size());
                if (size < 0)
                    break;
                if (size > StageSyncCodec::kMaxDatagramBytes) {
                    ++shared->received[static_cast<int>(StageSyncOutcome::oversize)];
                    continue;
                }
                StageSyncInbound::Result result =
                    network->inbound.process(QByteArrayView(network->buffer.constData(), size));
                ++shared->received[static_cast<int>(result.outcome)];
                if (result.outcome == StageSyncOutcome::accepted) {
                    post([stateEvent, generation, state = std::move(*result.state)] { stateEvent(generation, state); });
                } else if (result.challenge) {
                    post([challengeEvent, generation, challenge = std::move(*result.challenge)] {
                        challengeEvent(generation, challenge);
                    });
                } else if (result.outcome == StageSyncOutcome::unauthenticated) {
                    ++shared->authenticationFailures;
                    // One event stands for every failure until the main
                    // thread takes the count; the first of a run goes at
                    // once, later ones wait out the interval, so a flood
                    // wakes the main thread a few times a second rather than
                    // at every turn of its loop.
                    if (!shared->authenticationEventPending.exchange(true)) {
                        const double now = network->clock();
                        const double due =
                            std::max(now, network->lastAuthenticationEvent + kAuthenticationEventInterval);
                        network->lastAuthenticationEvent = due;
                        if (due <= now || !queueContext) {
                            post(authenticationEvent);
                        } else {
                            const auto wait =
                                std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(due - now));
                            QTimer::singleShot(wait, queueContext.data(),
                                               [post, authenticationEvent] { post(authenticationEvent); });
                        }
                    }
                }
            }
        });
        QObject::connect(raw, &QAbstractSocket::errorOccurred, raw, [weak, raw, generation, post, listenerState] {
            const std::shared_ptr<Network> network = weak.lock();
            if (!network || network->listener.get() != raw)
                return;
            // A datagram refused by a far host shows up here and leaves the
            // socket working.
            if (raw->error() == QAbstractSocket::ConnectionRefusedError ||
                raw->error() == QAbstractSocket::DatagramTooLargeError)
                return;
            const QString error = raw->errorString();
            network->listener.release()->deleteLater();
            post([listenerState, generation, error] { listenerState(generation, error); });
        });
        network->listener = std::move(socket);
        post([listenerState, generation] { listenerState(generation, std::nullopt); });
    };
    queue_->async(platform::SerialQueue::Task(std::move(start)));
}

void StageSyncTransport::close()
{
    std::weak_ptr<Network> weak = network_;
    queue_->async([weak] {
        if (const std::shared_ptr<Network> network = weak.lock()) {
            network->listener.reset();
            network->generation = 0;
            network->inbound.setKey({});
        }
    });
}

void StageSyncTransport::send(QByteArray datagram, QString host, quint16 port)
{
    std::weak_ptr<Network> weak = network_;
    auto shared = shared_;
    QObject* queueContext = queue_->context();
    queue_->async(platform::SerialQueue::Task([weak, shared, queueContext, datagram = std::move(datagram),
                                               host = std::move(host), port] {
        const std::shared_ptr<Network> network = weak.lock();
        if (!network)
            return;
        QHostAddress address;
        if (!address.setAddress(host)) {
            Network::Lookup& lookup = network->lookups[host];
            if (!lookup.address) {
                ++shared->sendsDropped;
                const bool retryDue = lookup.failedAt == 0.0 || network->clock() - lookup.failedAt >= kFailedLookupRetry;
                if (!lookup.inFlight && retryDue) {
                    lookup.inFlight = true;
                    QHostInfo::lookupHost(host, queueContext, [weak, host](const QHostInfo& info) {
                        const std::shared_ptr<Network> network = weak.lock();
                        if (!network || !network->lookups.contains(host))
                            return;
                        Network::Lookup& entry = network->lookups[host];
                        entry.inFlight = false;
                        for (const QHostAddress& found : info.addresses()) {
                            if (found.protocol() == QAbstractSocket::IPv4Protocol || !entry.address)
                                entry.address = found;
                            if (found.protocol() == QAbstractSocket::IPv4Protocol)
                                break;
                        }
                        if (!entry.address)
                            entry.failedAt = network->clock();
                    });
                }
                return;
            }
            address = *lookup.address;
        }
        if (!network->sender)
            network->sender = std::make_unique<QUdpSocket>();
        if (network->sender->writeDatagram(datagram, address, port) < 0) {
            ++shared->sendsFailed;
            network->sender.reset();  // the next datagram opens a new one
            return;
        }
        ++shared->sent;
    }));
}

void StageSyncTransport::resetPeer()
{
    std::weak_ptr<Network> weak = network_;
    queue_->async([weak] {
        if (const std::shared_ptr<Network> network = weak.lock()) {
            network->sender.reset();
            network->lookups.clear();
        }
    });
}

std::uint64_t StageSyncTransport::takeAuthenticationFailures() { return shared_->authenticationFailures.exchange(0); }

StageSyncStats StageSyncTransport::stats() const
{
    StageSyncStats stats;
    for (int i = 0; i < kStageSyncOutcomeCount; ++i)
        stats.received[i] = shared_->received[i].load();
    stats.sent = shared_->sent.load();
    stats.sendsDropped = shared_->sendsDropped.load();
    stats.sendsFailed = shared_->sendsFailed.load();
    return stats;
}

}  // namespace tv::control
