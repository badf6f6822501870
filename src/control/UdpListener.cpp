/*
 * Implements the listener by moving all socket work onto its serial queue. open() and close() post
 * a task that replaces or drops the socket held in a shared Network, and results come back to the
 * owner's thread through UdpListenerPost. Each step carries a generation number: the main thread
 * ignores results that are not from the newest one, and the socket's handlers stop once their
 * socket is no longer the stored one. A bind failure leads to scheduleRetry, which waits the
 * back-off delay and then asks the owner to start again.
 */
#include "control/UdpListener.h"

#include "platform/SerialQueue.h"
#include "platform/StepScheduler.h"

#include <QMetaObject>
#include <QNetworkDatagram>
#include <QObject>
#include <QPointer>
#include <QUdpSocket>

#include <utility>

namespace tv::control {

namespace {

// Hands work from the queue to the listener on its owner's thread; the work
// is dropped when the owner or the listener is gone by then.
struct UdpListenerPost {
    QPointer<QObject> owner;
    // A weak copy of self_, which the destructor resets first, so work posted afterwards finds
    // nothing.
    std::weak_ptr<UdpListener*> listener;

    // The task is queued to the owner's thread, and the listener is looked up only when it runs
    // there, so a listener destroyed in between makes it a no-op.
    void operator()(std::function<void(UdpListener&)> task) const
    {
        if (!owner)
            return;
        QMetaObject::invokeMethod(
            owner.data(),
            [listener = listener, task = std::move(task)] {
                if (const auto alive = listener.lock())
                    task(**alive);
            },
            Qt::QueuedConnection);
    }
};

}  // namespace

struct UdpListener::Network {
    std::unique_ptr<Receiver> receiver;
    std::unique_ptr<QUdpSocket> socket;
    quint64 generation = 0;  // of the socket; 0 while none is bound
};

UdpListener::UdpListener(Options options, QObject& owner, platform::StepScheduler& scheduler,
                         std::unique_ptr<Receiver> receiver, Events events)
    : options_(std::move(options)),
      owner_(owner),
      scheduler_(scheduler),
      events_(std::move(events)),
      self_(std::make_shared<UdpListener*>(this)),
      datagrams_(std::make_shared<std::atomic<std::uint64_t>>(0)),
      queue_(std::make_unique<platform::SerialQueue>(options_.queueLabel, platform::SerialQueue::Priority::high)),
      network_(std::make_shared<Network>())
{
    network_->receiver = std::move(receiver);
}

UdpListener::~UdpListener()
{
    // Reset first so that main-thread work still queued sees the listener gone.
    self_.reset();
    // The socket and the receiver belong to the queue's thread and go there.
    queue_->sync([network = std::move(network_)]() mutable { network.reset(); });
    queue_.reset();
}

void UdpListener::open(quint16 port)
{
    // Raising retryGeneration_ gives any scheduled retry a stale number, so it does nothing.
    ++retryGeneration_;
    const quint64 generation = ++generation_;
    const UdpListenerPost post{&owner_, self_};
    auto bind = [weak = std::weak_ptr(network_), datagrams = datagrams_, generation, port,
                 bindAddress = options_.bindAddress, perTurn = options_.datagramsPerTurn,
                 bufferBytes = options_.receiveBufferBytes, post] {
        const std::shared_ptr<Network> network = weak.lock();
        if (!network)
            return;
        // The old socket and its handlers go before the new bind, and generation 0 marks that none
        // is bound if this bind fails.
        network->socket.reset();
        network->generation = 0;
        network->receiver->reset();
        auto socket = std::make_unique<QUdpSocket>();
        if (!socket->bind(bindAddress, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            post([generation, error = socket->errorString()](UdpListener& listener) {
                listener.bindFailed(generation, error);
            });
            return;
        }
        if (bufferBytes > 0)
            socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, bufferBytes);
        QUdpSocket* raw = socket.get();
        // The handler captures its own raw pointer and generation. After a later open() replaces
        // the socket, the pointer comparison makes it stop reading.
        QObject::connect(raw, &QUdpSocket::readyRead, raw, [weak, datagrams, raw, generation, perTurn] {
            const std::shared_ptr<Network> network = weak.lock();
            if (!network || network->socket.get() != raw)
                return;
            // A bounded batch, then the queue is given back; readyRead comes
            // again while datagrams wait.
            for (int read = 0; read < perTurn && raw->hasPendingDatagrams(); ++read) {
                const QNetworkDatagram datagram = raw->receiveDatagram();
                if (!datagram.isValid())
                    break;
                ++*datagrams;
                if (network->receiver->senderAllowed(datagram))
                    network->receiver->receive(*raw, datagram, generation);
            }
        });
        QObject::connect(raw, &QAbstractSocket::errorOccurred, raw, [weak, raw] {
            if (const std::shared_ptr<Network> network = weak.lock(); network && network->socket.get() == raw)
                network->receiver->receiveError(*raw);
        });
        network->socket = std::move(socket);
        network->generation = generation;
        network->receiver->opened(generation);
        // bound() and bindFailed() compare against generation_, so a result from an open()
        // superseded meanwhile is dropped.
        post([generation](UdpListener& listener) { listener.bound(generation); });
    };
    queue_->async(platform::SerialQueue::Task(std::move(bind)));
}

void UdpListener::close(std::function<void()> closed)
{
    ++retryGeneration_;
    const quint64 generation = ++generation_;
    const UdpListenerPost post{&owner_, self_};
    auto unbind = [weak = std::weak_ptr(network_), generation, post, closed = std::move(closed)] {
        if (const std::shared_ptr<Network> network = weak.lock()) {
            network->socket.reset();
            network->generation = 0;
            network->receiver->reset();
        }
        if (closed)
            post([generation, closed](UdpListener& listener) {
                // Compared with the listener's generation when the task runs; an open() or close()
                // called after this one has raised it, so closed is not called.
                if (listener.generation_ == generation)
                    closed();
            });
    };
    queue_->async(platform::SerialQueue::Task(std::move(unbind)));
}

void UdpListener::bound(quint64 generation)
{
    if (generation != generation_)
        return;
    backOff_.reset();
    if (events_.ready)
        events_.ready();
}

void UdpListener::bindFailed(quint64 generation, const QString& description)
{
    if (generation != generation_)
        return;
    if (events_.failed)
        events_.failed(description);
    scheduleRetry();
}

void UdpListener::scheduleRetry()
{
    if (!userDesiredRunning_)
        return;
    // The delay comes from the back-off, which bound() resets after a successful bind.
    const std::chrono::seconds delay = backOff_.next();
    if (events_.retryScheduled)
        events_.retryScheduled(backOff_.attempt(), delay);
    // Only the newest retry runs; an open() or close() meanwhile cancels it.
    const quint64 pending = ++retryGeneration_;
    // The closure holds only a weak pointer to self_, so a listener destroyed during the delay
    // makes it return. It also needs the user still to want it running and retry to be set.
    scheduler_.schedule(delay, &owner_, [self = std::weak_ptr(self_), pending] {
        const auto alive = self.lock();
        if (!alive)
            return;
        UdpListener& listener = **alive;
        if (pending == listener.retryGeneration_ && listener.userDesiredRunning_ && listener.events_.retry)
            listener.events_.retry();
    });
}

}  // namespace tv::control
