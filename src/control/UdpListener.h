#pragma once
// The UDP listener of the OSC and Art-Net servers, in place of the
// platform's: one QUdpSocket bound with a shared address (other programs on
// the machine may listen on the same port) and read on a serial queue of
// its own, a bounded batch per turn so that a flood cannot hold off the
// queue's other tasks (a start, a stop). Each datagram's sender is judged
// before its contents are. A socket that cannot be bound is tried again
// after the reconnection back-off (2, 4, 8, 16, 16 ... s) while the user
// wants it running. The owning server keeps its counters, its texts and
// what it does with a datagram: its Receiver, which lives on the queue.
// Main thread only, except datagrams() (any thread) and the Receiver's
// calls (the queue's thread).

#include "platform/ReconnectBackOff.h"

#include <QHostAddress>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class QNetworkDatagram;
class QObject;
class QUdpSocket;

namespace tv::platform {
class SerialQueue;
class StepScheduler;
}  // namespace tv::platform

namespace tv::control {

class UdpListener {
public:
    // What the owning server does on the queue; every call comes on the
    // queue's thread, and the receiver is destroyed there.
    class Receiver {
    public:
        virtual ~Receiver() = default;
        // Before a socket is bound, and once the socket is closed: what
        // the last socket left behind is dropped.
        virtual void reset() {}
        // The socket of listener `generation` is bound, before its first
        // datagram is read.
        virtual void opened(quint64 /*generation*/) {}
        // Whether `datagram`'s sender may talk to us; a refused datagram
        // goes no further (the receiver counts and logs it).
        [[nodiscard]] virtual bool senderAllowed(const QNetworkDatagram& datagram) = 0;
        // A datagram from an allowed sender, read by the socket of listener
        // `generation`; replies go out from `socket`.
        virtual void receive(QUdpSocket& socket, const QNetworkDatagram& datagram, quint64 generation) = 0;
        // The socket reported an error; it goes on reading (one socket
        // serves every sender).
        virtual void receiveError(const QUdpSocket& socket) = 0;
    };

    // What the listener tells its owner, on the main thread; only what
    // belongs to the newest open() or close().
    struct Events {
        std::function<void()> ready;  // bound; the back-off starts again from its first delay
        std::function<void(const QString& description)> failed;  // could not bind; a retry follows when wanted
        std::function<void(int attempt, std::chrono::seconds delay)> retryScheduled;
        std::function<void()> retry;  // a retry is due: the owner starts again
    };

    struct Options {
        QString queueLabel;
        QHostAddress bindAddress = QHostAddress::AnyIPv4;
        int datagramsPerTurn = 64;   // read before the queue runs its other tasks
        int receiveBufferBytes = 0;  // asked of the kernel, which may cap it; 0: its default
    };

    // `owner` (the server) is the context of the queued events and the
    // scheduled retries; it and `scheduler` outlive the listener.
    UdpListener(Options options, QObject& owner, platform::StepScheduler& scheduler, std::unique_ptr<Receiver> receiver,
                Events events);
    // Closes the socket and destroys the receiver on the queue, then ends it.
    ~UdpListener();

    UdpListener(const UdpListener&) = delete;
    UdpListener& operator=(const UdpListener&) = delete;

    // Cancels a pending retry and whatever the current socket would still
    // report or hand over (raising generation()), then binds `port` on the
    // queue; ready or failed follows.
    void open(quint16 port);
    // Cancels as open() does and closes the socket on the queue; `closed`
    // runs on the main thread after that, unless another open() or close()
    // came since.
    void close(std::function<void()> closed = {});

    // Raised by open() and close(): what an older socket reports or hands
    // over is stale.
    [[nodiscard]] quint64 generation() const { return generation_; }
    [[nodiscard]] bool userDesiredRunning() const { return userDesiredRunning_; }
    void setUserDesiredRunning(bool wanted) { userDesiredRunning_ = wanted; }
    [[nodiscard]] int reconnectAttempt() const { return backOff_.attempt(); }
    void setReconnectAttempt(int attempt) { backOff_.setAttempt(attempt); }
    // Datagrams read from the socket, whatever became of them. Any thread.
    [[nodiscard]] std::uint64_t datagrams() const { return datagrams_->load(); }

private:
    struct Network;

    void bound(quint64 generation);
    void bindFailed(quint64 generation, const QString& description);
    void scheduleRetry();

    const Options options_;
    QObject& owner_;
    platform::StepScheduler& scheduler_;
    const Events events_;
    bool userDesiredRunning_ = false;
    platform::ReconnectBackOff backOff_;
    quint64 generation_ = 0;
    quint64 retryGeneration_ = 0;  // raised when a pending retry is cancelled
    // Held by the main-thread work the listener posts; gone once it is.
    std::shared_ptr<UdpListener*> self_;
    std::shared_ptr<std::atomic<std::uint64_t>> datagrams_;
    std::unique_ptr<platform::SerialQueue> queue_;
    std::shared_ptr<Network> network_;  // touched on the queue only
};

}  // namespace tv::control
