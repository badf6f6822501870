#pragma once
// The stage-sync engine's network, as the engine uses it: one listener at a
// time on the sync port that hands over only fresh, authentic states that
// answer the engine's handshake, and datagrams sent to the peer. StageSyncTransport is the UDP one; tests put
// a relay of their own in its place. Main thread only; every event arrives
// later on the main thread, in order, never inline.

#include "control/stagesync/StageSyncHandshake.h"
#include "control/stagesync/StageSyncStats.h"
#include "model/StageSyncState.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tv::control {

class StageSyncChannel {
public:
    struct Events {
        // The listener of `generation` is bound (no failure) or failed with
        // the socket's error text.
        std::function<void(quint64 generation, std::optional<QString> failure)> listenerState;
        // A fresh, authentic state that answers the handshake, received by
        // the listener of `generation`.
        std::function<void(quint64 generation, const model::StageSyncState& state)> state;
        // A master's state that answered none of our challenges: its own
        // challenge, for a backup to answer at once.
        std::function<void(quint64 generation, QByteArray challenge)> challenged;
        // Datagrams failed authentication since the last
        // takeAuthenticationFailures; one event however many there were.
        std::function<void()> authenticationFailed;
    };

    virtual ~StageSyncChannel() = default;

    virtual void setEvents(Events events) = 0;
    // The engine's handshake, set once before the first listen; every
    // listener judges received states by it.
    virtual void setHandshake(std::shared_ptr<StageSyncHandshake> handshake) = 0;
    // Replaces any listener with one on `port` that verifies under `key`.
    virtual void listen(quint64 generation, quint16 port, QByteArray key) = 0;
    // Drops the listener; nothing more is received.
    virtual void close() = 0;
    // One datagram to `host` (a name or an address) at `port`; dropped and
    // counted when it cannot go (a name not resolved yet).
    virtual void send(QByteArray datagram, QString host, quint16 port) = 0;
    // Forgets the outgoing socket and resolved names (a new peer).
    virtual void resetPeer() = 0;
    // The count since the last call, and restarts it.
    [[nodiscard]] virtual std::uint64_t takeAuthenticationFailures() = 0;
    [[nodiscard]] virtual StageSyncStats stats() const = 0;
};

}  // namespace tv::control
