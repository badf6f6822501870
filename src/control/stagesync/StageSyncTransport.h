#pragma once
// StageSyncChannel on UDP: one QUdpSocket on the serial queue
// "com.tessaro.stagesync.network", this program's UDP listener and
// connections. The queue reads every datagram, refuses oversized ones
// unread, verifies, judges the handshake and checks freshness under the
// current listener's key, so forged or replayed floods never reach the main
// thread; only fresh, authentic, answering states (and rationed challenges
// to answer) hop to the main thread, in order. Sends go from a separate,
// unbound socket; host names resolve with QHostInfo, and a datagram sent
// before its name resolves is dropped and counted. Main thread only.

#include "control/stagesync/StageSyncChannel.h"

#include <QHostAddress>

#include <functional>
#include <memory>

class QObject;

namespace tv::platform {
class SerialQueue;
}

namespace tv::control {

class StageSyncTransport final : public StageSyncChannel {
public:
    static constexpr char kQueueLabel[] = "com.tessaro.stagesync.network";

    struct Options {
        // Where the listener binds, exclusively: a shared port would let
        // another program take the datagrams.
        QHostAddress bindAddress = QHostAddress::AnyIPv4;
        // Monotonic seconds, any thread; steady_clock when empty.
        std::function<double()> monotonicClock;
    };

    explicit StageSyncTransport(Options options);
    ~StageSyncTransport() override;

    void setEvents(Events events) override;
    void setHandshake(std::shared_ptr<StageSyncHandshake> handshake) override;
    void listen(quint64 generation, quint16 port, QByteArray key) override;
    void close() override;
    void send(QByteArray datagram, QString host, quint16 port) override;
    void resetPeer() override;
    [[nodiscard]] std::uint64_t takeAuthenticationFailures() override;
    [[nodiscard]] StageSyncStats stats() const override;

private:
    struct Network;
    struct Shared;

    Options options_;
    Events events_;
    std::unique_ptr<QObject> mainContext_;  // events are delivered through it
    std::shared_ptr<Shared> shared_;         // counters, any thread
    std::unique_ptr<platform::SerialQueue> queue_;
    std::shared_ptr<Network> network_;       // touched on the queue only
};

}  // namespace tv::control
