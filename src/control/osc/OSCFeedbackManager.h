#pragma once
// The OSC status feedback: the 22 "/tessaro/status/" messages, each in a
// datagram of its own, every 0.5 s while enabled and once more 15 ms after
// a burst of playout changes. Datagrams are built on the main thread and
// sent from one unbound QUdpSocket on the serial queue
// "com.tessarovanta.oscfeedback"; a host name resolves there through
// QHostInfo, and datagrams before it resolves are dropped. A console that
// is not listening (ICMP refused) is no error. Main thread only.

#include "control/osc/OSCMessage.h"
#include "playout/Subscription.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace tv::compositor {
class StageCompositorViewModel;
}
namespace tv::platform {
class SerialQueue;
class StepScheduler;
class UserDefaults;
}  // namespace tv::platform

namespace tv::control {

class ShowControl;

// The 22 messages of one full status, in order, read now.
[[nodiscard]] std::vector<OSCMessage> makeFullStatus(ShowControl& show,
                                                    const compositor::StageCompositorViewModel* compositor);

class OSCFeedbackManager final : public QObject {
    Q_OBJECT

public:
    static constexpr char kQueueLabel[] = "com.tessarovanta.oscfeedback";
    static constexpr const char* kEnabledKey = "oscFeedbackEnabled";
    static constexpr const char* kTargetIPKey = "oscFeedbackTargetIP";
    static constexpr const char* kTargetPortKey = "oscFeedbackTargetPort";
    static constexpr quint16 kDefaultPort = 53001;
    static constexpr double kStatusInterval = 0.5;  // seconds between full statuses
    static constexpr double kQuietPeriod = 0.015;   // seconds of no playout change before a status

    struct Options {
        platform::UserDefaults* defaults = nullptr;    // none: the standard defaults
        platform::StepScheduler* scheduler = nullptr;  // none: QTimers
    };

    explicit OSCFeedbackManager(Options options, QObject* parent = nullptr);
    ~OSCFeedbackManager() override;

    [[nodiscard]] bool isEnabled() const { return isEnabled_; }
    // Stored; on: the status timer (re)starts; off: it stops.
    void setIsEnabled(bool on);
    [[nodiscard]] const QString& targetIP() const { return targetIP_; }
    void setTargetIP(const QString& host);  // stored, then reconnects
    [[nodiscard]] quint16 targetPort() const { return targetPort_; }
    void setTargetPort(quint16 port);  // stored, then reconnects

    // What the status reads; `show` outlives the manager or is cleared.
    void setShow(ShowControl* show) { show_ = show; }
    void setCompositor(compositor::StageCompositorViewModel* compositor);
    // Follows the playout changes (and the compositor's transport once
    // given): a full status 15 ms after the last of a burst.
    void observePlaylistState();
    void sendFullStatus();
    void stopStatusTimer();
    [[nodiscard]] bool isStatusTimerRunning() const { return timerRunning_; }
    // Datagrams handed to the socket, and refused sends other than by ICMP; any thread.
    [[nodiscard]] std::uint64_t sentDatagrams() const;
    [[nodiscard]] std::uint64_t failedSends() const;

Q_SIGNALS:
    void isEnabledChanged();
    void targetIPChanged();
    void targetPortChanged();

private:
    struct Network;
    struct Counters;

    void connectTarget();
    void startStatusTimer();
    void scheduleTick(quint64 generation);
    void playoutChanged();
    void send(std::vector<QByteArray> datagrams);
    [[nodiscard]] platform::StepScheduler& scheduler() const;
    [[nodiscard]] platform::UserDefaults& defaults() const;

    Options options_;
    bool isEnabled_ = true;
    QString targetIP_ = QStringLiteral("127.0.0.1");
    quint16 targetPort_ = kDefaultPort;
    bool hasTarget_ = false;
    quint64 connectGeneration_ = 0;
    quint64 timerGeneration_ = 0;
    bool timerRunning_ = false;
    quint64 quietGeneration_ = 0;
    ShowControl* show_ = nullptr;
    QPointer<compositor::StageCompositorViewModel> compositor_;
    std::vector<playout::Subscription> stateCancellables_;
    std::vector<QMetaObject::Connection> compositorConnections_;
    std::unique_ptr<platform::StepScheduler> ownScheduler_;
    std::shared_ptr<Counters> counters_;
    std::unique_ptr<platform::SerialQueue> queue_;
    std::shared_ptr<Network> network_;  // touched on the queue only
};

}  // namespace tv::control
