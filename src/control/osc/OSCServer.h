#pragma once
// The inbound OSC endpoint: one QUdpSocket on every local IPv4 address of
// the port, shared with other listeners that ask for it, read on the
// serial queue "com.tessarovanta.oscserver", this program's UDP listener,
// a bounded batch per turn. The queue parses each datagram
// and drops it, counted, when it is malformed, comes from a sender outside
// loopback, our interfaces' subnets and the ranges of "oscAllowedSenders"
// (looked up again at each start and network change), or would overrun the
// bounds below; each message then reaches the delivery on the main thread,
// in arrival order, and a bundle time-tagged ahead waits on the main
// thread's scheduler. What a sender can repeat at will (refused datagrams,
// messages over the bound) is logged once per interval with a count, never
// per address. Start, stop and the back-off (2, 4, 8, 16, 16 ... s while
// the user wants it running) run on the main thread.
// Main thread only, except where marked.

#include "control/osc/OSCDatagram.h"
#include "playout/Subscription.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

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

class OSCServer final : public QObject {
    Q_OBJECT

public:
    static constexpr char kQueueLabel[] = "com.tessarovanta.oscserver";
    static constexpr quint16 kDefaultPort = 53000;
    // User default: a list of texts, each an address or "address/prefix".
    static constexpr const char* kAllowedSendersKey = "oscAllowedSenders";
    // Bounds: beyond them a datagram is dropped and counted.
    // Messages handed over and not yet delivered, time-tagged ones included,
    // counted one by one: a bundle that does not fit whole is refused whole
    // (its messages belong together), so one 64 KB bundle of some 8,000
    // messages can never queue work for the main thread past this.
    static constexpr int kMaxWaitingMessages = 1024;
    static constexpr int kMaxTimedBundles = 256;        // waiting for their time tag
    static constexpr double kMaxBundleLead = 60.0;      // seconds a time tag may lie ahead
    static constexpr qsizetype kMaxLastReceived = 1024;  // characters of lastReceivedMessage
    // Datagrams the queue reads before it runs its other tasks (a start, a
    // stop): a flood cannot hold them off.
    static constexpr int kDatagramsPerTurn = 64;
    static constexpr double kParseLogInterval = 1.0;     // seconds between parse-failure lines
    static constexpr double kRefusedLogInterval = 10.0;  // seconds between refused-sender or overflow lines

    struct Options {
        platform::StepScheduler* scheduler = nullptr;  // none: QTimers
        diagnostics::ErrorManager* errors = nullptr;   // none: the shared one
        platform::UserDefaults* defaults = nullptr;    // none: the standard defaults
        NetworkPathSource* path = nullptr;             // none: the path is not watched
        // The subnets of this machine's IPv4 addresses, as (address, prefix
        // length); none: the system's interfaces. Main thread.
        std::function<std::vector<std::pair<QHostAddress, int>>()> localSubnets;
        // Seconds since 1970 (bundle time tags); none: the system clock. Any thread.
        std::function<double()> wallClock;
        // Seconds, monotonic (log throttles); none: steady_clock. Any thread.
        std::function<double()> monotonicClock;
        QHostAddress bindAddress = QHostAddress::AnyIPv4;
    };

    // What the queue counted; any thread.
    struct Stats {
        std::uint64_t datagrams = 0;      // read from the socket
        std::uint64_t malformed = 0;      // refused by the parser
        std::uint64_t refusedSenders = 0; // from outside the allowed senders
        std::uint64_t overflow = 0;       // datagrams past a bound
        std::uint64_t refusedMessages = 0;  // messages of those datagrams
        std::uint64_t delivered = 0;      // messages handed to the delivery
    };

    // The message points into its datagram: valid during the call only.
    using Delivery = std::function<void(const OSCMessageView& message)>;

    OSCServer(quint16 port, Options options, QObject* parent = nullptr);
    ~OSCServer() override;

    // Every message, on the main thread (the delegate).
    void setDelivery(Delivery delivery) { delivery_ = std::move(delivery); }

    [[nodiscard]] bool isRunning() const { return isRunning_; }
    [[nodiscard]] quint16 port() const { return port_; }
    void setPort(quint16 port);
    [[nodiscard]] const QString& lastReceivedMessage() const { return lastReceivedMessage_; }
    [[nodiscard]] const QString& statusDescription() const { return statusDescription_; }
    [[nodiscard]] bool userDesiredRunning() const;
    void setUserDesiredRunning(bool wanted);
    [[nodiscard]] int reconnectAttempt() const;
    void setReconnectAttempt(int attempt);
    [[nodiscard]] Stats stats() const;  // any thread

    // (Re)makes the listener on `port`; the state follows when it reports.
    void start();
    // Off: no retry, the socket closed, nothing waiting is delivered.
    void stop();
    // The "Retry Now" action: attempt count 0, then start.
    void retryNow();

Q_SIGNALS:
    void isRunningChanged();
    void portChanged();
    void lastReceivedMessageChanged();
    void statusDescriptionChanged();

private:
    class Network;
    struct Counters;

    void setIsRunning(bool running);
    void setStatusDescription(QString text);
    void setLastReceivedMessage(const QString& text);
    void listenerReady();
    void listenerFailed(const QString& description);
    void handlePathUpdate(bool satisfied);
    void refreshAllowedSenders();
    void deliverPacket(quint64 generation, OSCDatagram packet, int messages, double delay);
    void deliverNow(quint64 generation, const OSCDatagram& packet);
    [[nodiscard]] platform::StepScheduler& scheduler() const;
    [[nodiscard]] diagnostics::ErrorManager& errors() const;

    Options options_;
    quint16 port_;
    bool isRunning_ = false;
    QString lastReceivedMessage_ = QStringLiteral("None");
    QString statusDescription_ = QStringLiteral("Stopped");
    int timedBundles_ = 0;
    Delivery delivery_;
    std::unique_ptr<platform::StepScheduler> ownScheduler_;
    std::shared_ptr<Counters> counters_;
    playout::Subscription pathSubscription_;
    // The socket on its queue; its generation, raised by start and stop,
    // drops older work.
    std::unique_ptr<UdpListener> listener_;
};

}  // namespace tv::control
