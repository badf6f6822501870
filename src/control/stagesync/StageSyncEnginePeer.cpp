// The engine's peer side: each accepted state as a heartbeat, the
// backup's watch for a silent master and its takeover, promotion and
// demotion, dual-master arbitration and fencing, and the master's
// broadcast with the backup's acknowledgement.

#include "control/stagesync/StageSyncChannel.h"
#include "control/stagesync/StageSyncCodec.h"
#include "control/stagesync/StageSyncEngine.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"

#include <algorithm>
#include <cmath>

namespace tv::control {

using diagnostics::ErrorSeverity;
using diagnostics::KnownErrorCategory;
using model::StageSyncState;
using model::SyncRedundancyRole;

namespace {

// The instance-ID comparison decides only inside this window; outside it, the earlier election
// wins.
constexpr double kInstanceArbitrationWindow = 0.1;  // seconds: election times this close are a tie
// These are passed to machineName when a master state is built without a provider (master name)
// and for every acknowledgement (backup name).
constexpr char kMasterFallbackName[] = "Tessaro-Master";
constexpr char kBackupFallbackName[] = "Tessaro-Backup";

const QLoggingCategory& developerLog() { return diagnostics::AppLogger::externalControl(); }

}  // namespace

// A backup hands a master's state to onPeerState_ and replies with an acknowledgement. A master
// takes an acknowledgement as a sign that the backup follows it, and any other state as a second
// master. Standalone only records the state.
void StageSyncEngine::handlePeerState(const StageSyncState& state)
{
    // An empty senderInstanceID never matches here, so a peer that sends none is never taken for a
    // loop back. Returning at this point also leaves the heartbeat and stored peer state
    // untouched.
    if (!state.senderInstanceID.isEmpty() && state.senderInstanceID == instanceID_) {
        qCCritical(developerLog()).noquote()
            << "[StageSyncEngine] Ignoring sync packet that looped back from this same process -- check "
               "peerIPAddress isn't pointing at this machine's own address.";
        return;
    }

    // These steps run before the role switch, so a master's heartbeat is refreshed by
    // acknowledgements too. Clearing the alert lets checkHeartbeat raise it again after the next
    // silence.
    setLastHeartbeat(monotonicClock_());
    setPeerConnected(true);
    setPeerState(state);
    setTakeoverAlertTriggered(false);

    switch (role_) {
    case SyncRedundancyRole::backup:
        // If a backup acknowledged acknowledgements, two backups would answer each other without
        // end.
        if (state.isAck)
            return;
        if (onPeerState_)
            onPeerState_(state);
        sendAcknowledgement();
        return;
    case SyncRedundancyRole::master:
        if (state.isAck) {
            qCDebug(developerLog()).noquote()
                << QStringLiteral("[StageSyncEngine] Received heartbeat acknowledgment from Backup: %1")
                       .arg(state.machineID);
            // An acknowledgement shows the peer is acting as backup, so a conflict flagged in
            // manual mode is cleared and its alert dismissed.
            if (isDualMasterConflict_) {
                setDualMasterConflict(false);
                dismissLater(static_cast<int>(KnownErrorCategory::stageSyncDualMaster));
            }
            return;
        }
        handleDualMaster(state);
        return;
    case SyncRedundancyRole::standalone:
        return;
    }
}

// The master never receives states from its backup other than acknowledgements. The flag therefore
// follows the age of the last acknowledgement, and is false if none was ever heard.
void StageSyncEngine::refreshPeerConnection()
{
    if (role_ != SyncRedundancyRole::master)
        return;
    setPeerConnected(lastHeartbeatMonotonic_ &&
                     monotonicClock_() - *lastHeartbeatMonotonic_ <= kHeartbeatTimeout);
}

// This is the backup's watchdog. takeoverAlertTriggered_ stays set until handlePeerState hears the
// master again, so one long silence fires onTakeover_ only once. It never promotes this node on
// its own.
void StageSyncEngine::checkHeartbeat()
{
    if (role_ != SyncRedundancyRole::backup)
        return;
    if (!lastHeartbeatMonotonic_) {
        setPeerConnected(false);
        return;
    }
    const double age = monotonicClock_() - *lastHeartbeatMonotonic_;
    setPeerConnected(age <= kHeartbeatTimeout);
    if (age > kHeartbeatTimeout && isAutoTakeoverEnabled_ && !takeoverAlertTriggered_) {
        setTakeoverAlertTriggered(true);
        qCCritical(developerLog()).noquote()
            << "[StageSyncEngine] ALERT: Master playback machine dropped offline! Backup ready for takeover.";
        if (onTakeover_)
            onTakeover_();
    }
}

// Setting the alert flag first keeps checkHeartbeat from firing onTakeover_ a second time for the
// same outage.
void StageSyncEngine::triggerTakeover(bool promote)
{
    if (role_ != SyncRedundancyRole::backup)
        return;
    setTakeoverAlertTriggered(true);
    qCCritical(developerLog()).noquote()
        << QStringLiteral("[StageSyncEngine] Takeover triggered on Backup (promote to master: %1).")
               .arg(promote ? 1 : 0);
    if (onTakeover_)
        onTakeover_();
    if (promote)
        promoteToMaster();
}

void StageSyncEngine::promoteToMaster()
{
    if (role_ != SyncRedundancyRole::backup)
        return;
    qCInfo(developerLog()).noquote() << "[StageSyncEngine] Promoting node from Backup to Master (Primary).";
    // Example: own epoch 3, last peer epoch 5 gives max(3, 6) = 6, so the promoted node outranks
    // the master it last heard. With no peer state yet, the peer counts as 0 and the epoch becomes
    // at least 1.
    const std::uint64_t own = currentEpoch_;
    const std::uint64_t peer = peerState_ ? peerState_->epoch : 0;
    setRole(SyncRedundancyRole::master);
    // Epochs stop at the largest one a peer can read exactly; beyond it
    // equal epochs fall to the election times.
    setCurrentEpoch(std::min(std::max(own, peer + 1), StageSyncCodec::kMaxEpoch));
    // When epochs are equal, arbitrateDualMaster compares this host-clock time with the peer's.
    setElectedAt(hostClock_());
}

// The epoch is kept. An election time of 0 means not elected, and broadcastState stamps a new one
// if this node becomes master again.
void StageSyncEngine::demoteToBackup()
{
    if (role_ != SyncRedundancyRole::master)
        return;
    qCInfo(developerLog()).noquote() << "[StageSyncEngine] Demoting node from Master to Backup.";
    setRole(SyncRedundancyRole::backup);
    setDualMasterConflict(false);
    setElectedAt(0.0);
    dismissLater(static_cast<int>(KnownErrorCategory::stageSyncDualMaster));
}

// This runs on a master for each non-ack state from another instance, that is, a second master.
// With auto-fencing, both sides run the same arbitration and only the loser fences itself. Without
// it, every such state re-flags the conflict and logs it for an operator.
void StageSyncEngine::handleDualMaster(const StageSyncState& state)
{
    if (isAutoFencingEnabled_) {
        const auto [keep, reason] = arbitrateDualMaster(state);
        if (!keep) {
            qCCritical(developerLog()).noquote()
                << QStringLiteral("[StageSyncEngine] DUAL-MASTER ARBITRATION: %1. Auto-fencing this node to Backup.")
                       .arg(reason);
            autoFence(state.machineID, state.epoch, reason);
            return;
        }
        qCInfo(developerLog()).noquote()
            << QStringLiteral("[StageSyncEngine] DUAL-MASTER ARBITRATION: Retaining Master role. %1. Peer '%2' "
                              "expected to auto-fence.")
                   .arg(reason, state.machineID);
        setDualMasterConflict(false);
        dismissLater(static_cast<int>(KnownErrorCategory::stageSyncDualMaster));
        return;
    }

    setDualMasterConflict(true);
    qCCritical(developerLog()).noquote()
        << QStringLiteral("[StageSyncEngine] DUAL-MASTER COLLISION DETECTED (Manual Mode): Peer '%1' (Epoch %2) is "
                          "broadcasting as Master! Local epoch: %3.")
               .arg(state.machineID)
               .arg(state.epoch)
               .arg(currentEpoch_);
    logLater(static_cast<int>(ErrorSeverity::error), static_cast<int>(KnownErrorCategory::stageSyncDualMaster),
             QStringLiteral("Redundancy Conflict: Dual Master Detected"),
             QStringLiteral("Another machine ('%1') is broadcasting as Primary Master (Epoch %2 vs %3). Please demote "
                            "one machine to Backup to prevent conflicting playout commands.")
                 .arg(state.machineID)
                 .arg(state.epoch)
                 .arg(currentEpoch_),
             true);
}

// A higher epoch wins. On equal epochs, the earlier election wins, and within
// kInstanceArbitrationWindow the lower instance ID wins. Example: equal epochs, local elected at
// 100.00 and peer at 100.50 gives a difference of -0.50, so local keeps the role, "0.50s earlier".
// At 100.05 the difference is 0.05, a tie settled by the IDs.
std::pair<bool, QString> StageSyncEngine::arbitrateDualMaster(const StageSyncState& peer) const
{
    const std::uint64_t local = currentEpoch_;
    if (peer.epoch < local)
        return {true, QStringLiteral("Higher epoch: local %1 > peer %2").arg(local).arg(peer.epoch)};
    if (local < peer.epoch)
        return {false, QStringLiteral("Lower epoch: local %1 < peer %2").arg(local).arg(peer.epoch)};

    // Each time is on its own machine's media clock; both machines compare
    // the same two numbers, so exactly one keeps the role.
    const double localTime = electedAt_ > 0.0 ? electedAt_ : hostClock_();
    // A peer that has no election time yet is judged by its send time; the local side uses its
    // clock now.
    const double peerTime = peer.electedAt > 0.0 ? peer.electedAt : peer.timestamp;
    const double difference = localTime - peerTime;
    if (std::abs(difference) <= kInstanceArbitrationWindow) {
        // UUID texts in upper case: UTF-16 order is byte order here.
        const bool keep = instanceID_ < peer.senderInstanceID;
        return {keep, QStringLiteral("Deterministic instance ID arbitration (local %1)")
                          .arg(keep ? QStringLiteral("won") : QStringLiteral("lost"))};
    }
    if (difference < 0.0) {
        return {true, QStringLiteral("Incumbent priority: local master elected prior to peer (%1s earlier)")
                          .arg(-difference, 0, 'f', 2)};
    }
    return {false, QStringLiteral("Incumbent yield: peer master elected prior to local (%1s earlier)")
                       .arg(difference, 0, 'f', 2)};
}

// The role check makes a repeated call do nothing once demoted. Unlike demoteToBackup, this keeps
// the alert and logs a warning naming the peer that won.
void StageSyncEngine::autoFence(const QString& peerMachine, std::uint64_t peerEpoch, const QString& reason)
{
    if (role_ != SyncRedundancyRole::master)
        return;
    qCCritical(developerLog()).noquote()
        << QStringLiteral("[StageSyncEngine] AUTO-FENCING TO BACKUP: Peer '%1' (Epoch %2) won collision tie-breaker "
                          "over local Master (Epoch %3). Reason: %4. Fencing playout commands to prevent split-brain.")
               .arg(peerMachine)
               .arg(peerEpoch)
               .arg(currentEpoch_)
               .arg(reason);
    setRole(SyncRedundancyRole::backup);
    setDualMasterConflict(false);
    setElectedAt(0.0);
    logLater(static_cast<int>(ErrorSeverity::warning), static_cast<int>(KnownErrorCategory::stageSyncDualMaster),
             QStringLiteral("Stage Sync Auto-Fenced: Demoted to Backup"),
             QStringLiteral("Another Master node ('%1') claimed priority (Epoch %2 vs %3, %4). This node safely demoted "
                            "itself to Backup to prevent split-brain playback.")
                 .arg(peerMachine)
                 .arg(peerEpoch)
                 .arg(currentEpoch_)
                 .arg(reason),
             false);
}

// Whichever source supplies the state, the sender ID, epoch and election time are overwritten, so
// the peer's arbitration always sees this node's own values.
void StageSyncEngine::broadcastState(std::optional<StageSyncState> given)
{
    // A stopped engine (no secret, or the application ending) sends nothing.
    if (role_ != SyncRedundancyRole::master || !running_)
        return;
    // A master whose election time is still 0 gets one at its first broadcast, so its peer need
    // not fall back to the timestamp.
    if (electedAt_ == 0.0)
        setElectedAt(hostClock_());
    StageSyncState state;
    if (given) {
        state = std::move(*given);
    } else if (stateProvider_) {
        state = stateProvider_();
    } else {
        state.machineID = machineName(kMasterFallbackName);
        state.timestamp = hostClock_();
    }
    state.senderInstanceID = instanceID_;
    state.epoch = currentEpoch_;
    state.electedAt = electedAt_;
    sendState(std::move(state));
}

// The acknowledgement carries no playback state. `echo`, when given, answers that exact challenge
// (a master's, learned from an unanswered state) instead of the one the handshake's stamp picks.
void StageSyncEngine::sendAcknowledgement(std::optional<QByteArray> echo)
{
    if (role_ != SyncRedundancyRole::backup || !running_)
        return;
    StageSyncState ack;
    ack.machineID = machineName(kBackupFallbackName);
    ack.timestamp = hostClock_();
    ack.isAck = true;
    ack.senderInstanceID = instanceID_;
    ack.epoch = currentEpoch_;
    ack.electedAt = electedAt_;
    sendState(std::move(ack), std::move(echo));
}

void StageSyncEngine::sendState(StageSyncState state, std::optional<QByteArray> echo)
{
    // Without a usable signing key, nothing is sent; a failed encoding below is dropped the same
    // silent way.
    const std::optional<QByteArray> key = StageSyncCodec::signingKey(sharedSecret_);
    if (!key)
        return;
    // Each outgoing state carries this run's current challenge and answers the peer's latest one.
    StageSyncHandshake::Stamp stamp = handshake_->stamp();
    state.nonce = std::move(stamp.nonce);
    state.echo = echo ? std::move(*echo) : std::move(stamp.echo);
    std::optional<QByteArray> datagram = StageSyncCodec::signedDatagram(*key, state);
    if (!datagram)
        return;
    channel_->send(std::move(*datagram), peerIPAddress_, effectivePort());
}

}  // namespace tv::control
