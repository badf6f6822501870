#pragma once
// StageSyncEngine: master/backup redundancy between two machines. The
// master sends its playout state four times a second and on every program
// change; the backup acknowledges, mirrors it through the hub's hooks and
// takes over after 2.0 s of silence; two masters are resolved by epoch,
// election time and instance id, with automatic fencing or an alert.
// Datagrams are signed with a key made from the shared secret, which lives
// in the keyring; without one the engine does not run.
//
// Main thread only. Received datagrams are read, verified and checked for
// freshness on the channel's queue; only fresh, authentic states that answer
// this engine's handshake reach it (StageSyncHandshake: a recording of an
// earlier run never does), and every state sent carries the handshake's
// challenge and answer. Ages and throttles run on an injected monotonic clock (a step of
// the wall clock must neither take over from a live master nor miss a dead
// one); the wall clock only stamps the shown lastHeartbeatTime. Ticks and
// retries are steps of a StepScheduler, so tests drive time by hand.

#include "control/stagesync/StageSyncChannel.h"
#include "control/stagesync/StageSyncHandshake.h"
#include "control/stagesync/StageSyncStats.h"
#include "model/StageSyncState.h"
#include "model/SyncRedundancyRole.h"
#include "playout/StageSyncLink.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::platform {
class SecretStore;
class StepScheduler;
class UserDefaults;
}  // namespace tv::platform

namespace tv::control {

class StageSyncEngine final : public QObject, public playout::StageSyncLink {
    Q_OBJECT

public:
    // The keyring item of the shared secret.
    static constexpr char kSecretService[] = "com.tessaro.vanta.stagesync";
    static constexpr char kSecretAccount[] = "SharedSecret";

    static constexpr quint16 kDefaultPort = 53001;
    static constexpr char kDefaultPeerAddress[] = "192.168.1.100";
    static constexpr double kHeartbeatTimeout = 2.0;  // seconds; an age of exactly this is still connected
    static constexpr double kMasterTick = 0.25;       // seconds between master broadcasts
    static constexpr double kBackupTick = 0.5;        // seconds between the backup's checks
    static constexpr double kListenerRetry = 1.0;     // seconds, never growing
    static constexpr double kReportThrottle = 5.0;    // seconds between two operator warnings of a kind
    static constexpr double kDeveloperLineThrottle = 1.0;  // seconds between two forged-packet log lines
    // A start waiting this long for the keyring's first answer says so once,
    // and goes on waiting (a locked keyring may be waiting for its password).
    static constexpr double kSecretReadPatience = 10.0;  // seconds

    struct Options {
        platform::SecretStore* secrets = nullptr;    // required; outlives the engine
        std::unique_ptr<StageSyncChannel> channel;   // none: a StageSyncTransport on all IPv4 addresses
        platform::UserDefaults* defaults = nullptr;  // none: UserDefaults::standard()
        platform::StepScheduler* scheduler = nullptr;  // none: QTimers of the main thread
        std::function<double()> hostClock;       // media-clock seconds stamped in states; steady_clock when empty
        std::function<double()> monotonicClock;  // heartbeat ages and throttles; steady_clock when empty
        std::function<QDateTime()> wallClock;    // only the shown lastHeartbeatTime; the system clock when empty
        diagnostics::ErrorManager* errors = nullptr;  // none: ErrorManager::shared()
        QString instanceID;   // none: a new random UUID
        QString machineName;  // none: the host's name
    };

    explicit StageSyncEngine(Options options);
    ~StageSyncEngine() override;

    // ---- StageSyncLink ----
    void broadcastState() override { broadcastState(std::nullopt); }
    [[nodiscard]] model::SyncRedundancyRole role() override { return role_; }
    [[nodiscard]] std::optional<model::StageSyncState> peerState() override { return peerState_; }
    void setCurrentStateProvider(StateProvider provider) override { stateProvider_ = std::move(provider); }
    void setOnTakeoverTriggered(TakeoverHandler handler) override { onTakeover_ = std::move(handler); }
    void setOnPeerStateReceived(PeerStateHandler handler) override { onPeerState_ = std::move(handler); }
    // (Re)starts for the current role; always stops first. Before the
    // keyring has answered, waits for it instead of reporting a missing
    // secret.
    void start() override;
    // Stops networking and ticks; the role and the election state stay.
    void stop() override;
    [[nodiscard]] playout::Subscription subscribeChanges(std::function<void()> onChange) override;

    // ---- observable settings (each setter runs its reaction on a change) ----
    [[nodiscard]] model::SyncRedundancyRole currentRole() const { return role_; }
    void setRole(model::SyncRedundancyRole role);
    [[nodiscard]] const QString& peerIPAddress() const { return peerIPAddress_; }
    void setPeerIPAddress(const QString& address);
    [[nodiscard]] quint16 syncPort() const { return syncPort_; }
    // 0 means the default port.
    void setSyncPort(quint16 port);
    [[nodiscard]] const QString& sharedSecret() const { return sharedSecret_; }
    void setSharedSecret(const QString& secret);
    [[nodiscard]] bool isAutoTakeoverEnabled() const { return isAutoTakeoverEnabled_; }
    void setAutoTakeoverEnabled(bool on);
    [[nodiscard]] bool isAutoFencingEnabled() const { return isAutoFencingEnabled_; }
    void setAutoFencingEnabled(bool on);

    // ---- observable state ----
    [[nodiscard]] bool isPeerConnected() const { return isPeerConnected_; }
    [[nodiscard]] const std::optional<QDateTime>& lastHeartbeatTime() const { return lastHeartbeatTime_; }
    [[nodiscard]] bool takeoverAlertTriggered() const { return takeoverAlertTriggered_; }
    [[nodiscard]] bool isDualMasterConflict() const { return isDualMasterConflict_; }
    [[nodiscard]] std::uint64_t currentEpoch() const { return currentEpoch_; }
    [[nodiscard]] double electedAt() const { return electedAt_; }
    [[nodiscard]] const QString& instanceID() const { return instanceID_; }
    // Listening and ticking in a role.
    [[nodiscard]] bool isRunning() const { return running_; }
    // The running listener has bound its port (it binds on its own queue,
    // after any listener it replaced let the port go).
    [[nodiscard]] bool isListening() const { return listenerReady_; }
    // The keyring's first answer has arrived (or a secret was typed).
    [[nodiscard]] bool isSecretLoaded() const { return secretLoaded_; }
    [[nodiscard]] StageSyncStats stats() const;

    // ---- operations ----
    // Sends `given`, else the provider's state, else a default one; only as
    // master.
    void broadcastState(std::optional<model::StageSyncState> given);
    void triggerTakeover(bool promote);
    void promoteToMaster();
    void demoteToBackup();
    // Whether this machine keeps the master role against `peer`, and why.
    [[nodiscard]] std::pair<bool, QString> arbitrateDualMaster(const model::StageSyncState& peer) const;

signals:
    void roleChanged();
    void peerIPAddressChanged();
    void syncPortChanged();
    void sharedSecretChanged();
    void isPeerConnectedChanged();
    void lastHeartbeatTimeChanged();
    void isAutoTakeoverEnabledChanged();
    void isAutoFencingEnabledChanged();
    void takeoverAlertTriggeredChanged();
    void isDualMasterConflictChanged();
    void currentEpochChanged();
    void electedAtChanged();
    void peerStateChanged();

private:
    void loadSharedSecret();
    void watchSecretRead();
    void storeSharedSecret(const QString& text);
    void writeNextSecret();
    void startListener();
    void scheduleListenerRetry();
    void scheduleTick();
    void onListenerState(quint64 generation, const std::optional<QString>& failure);
    void onState(quint64 generation, const model::StageSyncState& state);
    void onChallenged(quint64 generation, const QByteArray& challenge);
    void onAuthenticationFailed();
    void flushAuthenticationLine();
    void writeAuthenticationLine();
    void reportMissingSecret();
    void reportListenerLost(const QString& message);

    void handlePeerState(const model::StageSyncState& state);
    void handleDualMaster(const model::StageSyncState& state);
    void autoFence(const QString& peerMachine, std::uint64_t peerEpoch, const QString& reason);
    void refreshPeerConnection();
    void checkHeartbeat();
    // `echo`: the challenge to answer; none: the peer's latest.
    void sendAcknowledgement(std::optional<QByteArray> echo = std::nullopt);
    void sendState(model::StageSyncState state, std::optional<QByteArray> echo = std::nullopt);
    [[nodiscard]] quint16 effectivePort() const;
    [[nodiscard]] QString machineName(const char* fallback) const;
    void dismissLater(int category);
    void logLater(int severity, int category, QString title, QString message, bool demoteAction);

    void setPeerConnected(bool connected);
    void setLastHeartbeat(std::optional<double> monotonic);
    void setTakeoverAlertTriggered(bool on);
    void setDualMasterConflict(bool on);
    void setCurrentEpoch(std::uint64_t epoch);
    void setElectedAt(double at);
    void setPeerState(const model::StageSyncState& state);

    platform::SecretStore* secrets_;
    std::unique_ptr<StageSyncChannel> channel_;
    std::shared_ptr<StageSyncHandshake> handshake_;  // shared with the channel's queue
    platform::UserDefaults* defaults_;
    std::unique_ptr<platform::StepScheduler> ownScheduler_;
    platform::StepScheduler* scheduler_;
    std::function<double()> hostClock_;
    std::function<double()> monotonicClock_;
    std::function<QDateTime()> wallClock_;
    diagnostics::ErrorManager* errors_;
    QString instanceID_;
    QString machineName_;

    model::SyncRedundancyRole role_ = model::SyncRedundancyRole::standalone;
    QString peerIPAddress_;
    quint16 syncPort_ = kDefaultPort;
    QString sharedSecret_;
    bool isAutoTakeoverEnabled_ = true;
    bool isAutoFencingEnabled_ = true;
    bool isPeerConnected_ = false;
    std::optional<QDateTime> lastHeartbeatTime_;
    std::optional<double> lastHeartbeatMonotonic_;
    bool takeoverAlertTriggered_ = false;
    bool isDualMasterConflict_ = false;
    std::uint64_t currentEpoch_ = 1;
    double electedAt_ = 0.0;
    std::optional<model::StageSyncState> peerState_;

    StateProvider stateProvider_;
    TakeoverHandler onTakeover_;
    PeerStateHandler onPeerState_;

    bool running_ = false;
    bool startAwaitingSecret_ = false;
    bool secretLoaded_ = false;
    quint64 secretReadGeneration_ = 0;
    bool secretReadWatched_ = false;
    std::optional<QString> pendingSecretWrite_;
    bool secretWriteInFlight_ = false;

    quint64 nextGeneration_ = 0;
    quint64 listenGeneration_ = 0;  // 0: no listener
    bool listenerReady_ = false;
    quint64 retryGeneration_ = 0;
    quint64 tickGeneration_ = 0;

    std::optional<double> lastMissingSecretReport_;
    std::optional<double> lastAuthFailureReport_;
    std::optional<double> lastAuthFailureLine_;
    std::uint64_t unloggedAuthFailures_ = 0;
    bool authLineScheduled_ = false;
};

}  // namespace tv::control
