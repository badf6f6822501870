#pragma once
// Order among the states of one sender that answered our challenge (see
// StageSyncHandshake, which alone keeps recordings of earlier runs out): a
// state passes only when its timestamp is not earlier than the last one
// accepted from its sender and it is not the same payload again (two states
// built at one clock reading both pass), so a state replayed within the
// challenge's lifetime, or overtaken on the way, is refused. A sender is
// its senderInstanceID, or its machineID when it sends none; a sender
// without an instance id that has been silent longer than the challenge's
// lifetime starts afresh, since a rebooted peer's clock starts low and no
// replay of its old states can answer a challenge by then. Confined to one
// thread (the socket's queue).

#include "control/stagesync/StageSyncHandshake.h"
#include "model/StageSyncState.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <vector>

namespace tv::control {

class StageSyncFreshness {
public:
    enum class Verdict { fresh, duplicate, stale };

    // Senders remembered; the one heard longest ago makes room.
    static constexpr std::size_t kMaxSenders = 64;
    // States of one sender at one timestamp remembered (a real sender builds
    // one or two per clock reading).
    static constexpr std::size_t kMaxDigestsPerTimestamp = 16;
    static constexpr double kAnonymousSilenceReset = StageSyncHandshake::kProofLifetime;  // seconds

    // `digest` identifies the payload (its authenticated code); `now` is
    // monotonic seconds. Records the state when it is fresh.
    [[nodiscard]] Verdict admit(const model::StageSyncState& state, const QByteArray& digest, double now);

private:
    struct Sender {
        QString key;
        bool anonymous = false;
        double lastTimestamp = 0.0;
        double lastHeard = 0.0;
        std::vector<QByteArray> digestsAtLast;
    };
    std::vector<Sender> senders_;
};

}  // namespace tv::control
