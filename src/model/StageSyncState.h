#pragma once
// StageSyncState: one stage-sync message, the master's playout state or the
// backup's acknowledgement. Plain value, any thread; its wire coding lives
// with the stage-sync engine.

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace tv::model {

struct StageSyncState {
    QString machineID;          // display name of the sending machine
    double timestamp = 0.0;     // seconds on the sender's monotonic host clock
    std::optional<QUuid> activeCueID;  // the cue on program; none when nothing is
    double playheadTime = 0.0;  // seconds into the active cue
    bool isPlaying = false;
    bool isBlackout = false;
    bool isMuted = false;
    bool isAck = false;         // only in a backup's acknowledgement
    QString senderInstanceID;   // the sending process, so a receiver drops its own
    std::uint64_t epoch = 1;    // election epoch; 1 before any election
    double electedAt = 0.0;     // host-clock seconds when the sender became master; 0 unset
    // The handshake that proves a state new (StageSyncHandshake): the
    // sender's current challenge, and the receiver's challenge it answers;
    // each 16 random bytes, empty when none. The engine sets both.
    QByteArray nonce;
    QByteArray echo;

    friend bool operator==(const StageSyncState&, const StageSyncState&) = default;
};

}  // namespace tv::model
