#pragma once
// The Art-Net node: one QUdpSocket bound to 0.0.0.0:6454 with a shared
// address (other programs on the machine need the same broadcasts), read on
// the serial queue "com.tessarovanta.artnetserver", this program's UDP
// listener, a bounded batch per turn. The queue checks each
// datagram, drops it, counted, when it is malformed or comes from a sender
// outside loopback, our interfaces' subnets and the ranges of
// "oscAllowedSenders" (or from another interface than "artNetInterface"
// when that is set), merges the sources of the watched universe as Art-Net
// 4 says (frames of other universes only move lastReceivedUniverse: no
// state is kept for them) and answers an ArtPoll from the same socket, at
// most once a second per poller, with the arrival interface's address.
// Accepted frames reach the frame handler on the main thread in arrival
// order; at most one frame waits, a newer one replacing it. What a sender
// can repeat at will is bounded: refused datagrams are logged once per
// interval with a count, and at most kMaxPollers pollers are remembered.
// Start, stop and the back-off (2, 4, 8, 16, 16 ... s while the user wants
// it running) run on the main thread.
// Main thread only, except stats().

#include "control/artnet/ArtNetPackets.h"
#include "playout/Subscription.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::platform {
class StepScheduler;
class UserDefaults;
}  // namespace tv::platform

namespace tv::control {

class NetworkPathSource;
class UdpListener;

class ArtNetServer final : public QObject {
    Q_OBJECT

public:
    static constexpr char kQueueLabel[] = "com.tessarovanta.artnetserver";
    // User defaults: the one interface to listen on (empty: all), and the
    // extra sender ranges shared with OSC ("address" or "address/prefix").
    static constexpr const char* kInterfaceKey = "artNetInterface";
    static constexpr const char* kAllowedSendersKey = "oscAllowedSenders";
    static constexpr double kPollReplyInterval = 1.0;  // seconds between replies to one poller
    // Pollers answered within the last second that are remembered; a poll
    // from another while the table is full is not answered (a real network
    // has a few desks, a flood of spoofed pollers must not grow the table).
    static constexpr int kMaxPollers = 1024;
    static constexpr double kRefusedLogInterval = 10.0;  // seconds between refused-sender lines
    static constexpr int kDatagramsPerTurn = 64;        // read before the queue runs its other tasks

    struct Options {
        quint16 port = kArtNetPort;
        QHostAddress bindAddress = QHostAddress::AnyIPv4;
        platform::StepScheduler* scheduler = nullptr;  // none: QTimers
        diagnostics::ErrorManager* errors = nullptr;   // none: the shared one
        platform::UserDefaults* defaults = nullptr;    // none: the standard defaults
        NetworkPathSource* path = nullptr;             // none: the path is not watched
        // The machine's interfaces; none: the system's. Any thread.
        std::function<QList<ArtNetInterfaceEntry>()> interfaces;
        // Seconds, monotonic (merge, reply and log throttles); none:
        // steady_clock. Any thread.
        std::function<double()> monotonicClock;
    };

    // What the queue counted; any thread.
    struct Stats {
        std::uint64_t datagrams = 0;       // read from the socket
        std::uint64_t malformed = 0;       // failed the packet checks
        std::uint64_t refusedSenders = 0;  // from outside the allowed senders or interface
        std::uint64_t pollReplies = 0;     // sent
        std::uint64_t pollsThrottled = 0;  // within a second of the poller's last reply, or too many pollers
        std::uint64_t mergeIgnored = 0;    // frames of a third source
        std::uint64_t framesReplaced = 0;  // a newer frame of the universe took the waiting one's place
        std::uint64_t framesDelivered = 0;
    };

    // One accepted frame, on the main thread, after lastReceivedUniverse.
    using FrameHandler = std::function<void(int universe, const QByteArray& levels)>;

    explicit ArtNetServer(Options options, QObject* parent = nullptr);
    ~ArtNetServer() override;

    void setFrameHandler(FrameHandler handler) { frameHandler_ = std::move(handler); }

    [[nodiscard]] bool isRunning() const { return isRunning_; }
    [[nodiscard]] quint16 port() const { return port_; }
    [[nodiscard]] int lastReceivedUniverse() const { return lastReceivedUniverse_; }
    [[nodiscard]] const QString& statusDescription() const { return statusDescription_; }
    [[nodiscard]] bool userDesiredRunning() const;
    void setUserDesiredRunning(bool wanted);
    [[nodiscard]] int reconnectAttempt() const;
    void setReconnectAttempt(int attempt);
    // The universe watched: the only one whose frames are merged and
    // handed on, and the one the poll reply offers as our output port.
    void setTargetUniverse(int universe);
    [[nodiscard]] Stats stats() const;

    // The dispatcher's enable: wanted, attempt count 0, start.
    void enable();
    // (Re)makes the listener; the state follows when the queue reports.
    void start();
    // Off: no retry, the socket closed before "Stopped" is published,
    // nothing waiting is delivered.
    void stop();
    // The "Retry Now" action: attempt count 0, then start.
    void retryNow();

Q_SIGNALS:
    void stateChanged();  // any of the published fields

private:
    class Network;
    struct Shared;

    void setStatus(bool running, QString text);
    void listenerReady();
    void listenerFailed(const QString& description);
    void handlePathUpdate(bool satisfied);
    void refreshSenderPolicy();
    void drainFrames();
    [[nodiscard]] platform::StepScheduler& scheduler() const;
    [[nodiscard]] diagnostics::ErrorManager& errors() const;

    Options options_;
    quint16 port_;
    bool isRunning_ = false;
    int lastReceivedUniverse_ = -1;
    QString statusDescription_ = QStringLiteral("Stopped");
    FrameHandler frameHandler_;
    std::unique_ptr<platform::StepScheduler> ownScheduler_;
    std::shared_ptr<Shared> shared_;
    playout::Subscription pathSubscription_;
    // The socket on its queue; its generation, raised by start and stop,
    // drops older reports and frames.
    std::unique_ptr<UdpListener> listener_;
};

}  // namespace tv::control
