#pragma once
// What happens to one received datagram before the engine sees it: the size
// limit, the packet, the code under the current key, the state, the proof
// that it answers one of our challenges, and its freshness. Confined to one
// thread (the socket's queue in the transport; a test's relay calls it on
// the main thread).

#include "control/stagesync/StageSyncFreshness.h"
#include "control/stagesync/StageSyncHandshake.h"
#include "control/stagesync/StageSyncStats.h"
#include "model/StageSyncState.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <memory>
#include <optional>

namespace tv::control {

class StageSyncInbound {
public:
    struct Result {
        StageSyncOutcome outcome = StageSyncOutcome::malformed;
        std::optional<model::StageSyncState> state;  // only when accepted
        // A master's challenge to answer at once (a backup does), from an
        // unanswered state; rationed by the handshake.
        std::optional<QByteArray> challenge;
    };

    // `monotonicClock`: seconds, for the freshness of senders.
    explicit StageSyncInbound(std::function<double()> monotonicClock);

    // Empty: no key, every datagram is dropped.
    void setKey(QByteArray key) { key_ = std::move(key); }
    // The engine's handshake; without one no state is ever accepted.
    void setHandshake(std::shared_ptr<StageSyncHandshake> handshake) { handshake_ = std::move(handshake); }
    [[nodiscard]] Result process(QByteArrayView datagram);

private:
    std::function<double()> clock_;
    QByteArray key_;
    std::shared_ptr<StageSyncHandshake> handshake_;
    StageSyncFreshness freshness_;
};

}  // namespace tv::control
