#pragma once
// The stage-sync engine as playout sees it: this machine's role, the last
// state received from the peer, the three hooks through which the engine
// asks the hub for its state, hands over on takeover and delivers the
// peer's states, and starting and stopping the link. The engine calls the
// hooks on the main thread. Main thread only.

#include "model/StageSyncState.h"
#include "model/SyncRedundancyRole.h"
#include "playout/Subscription.h"

#include <functional>
#include <optional>

namespace tv::playout {

class StageSyncLink {
public:
    // This machine's state, for every state packet the engine sends; the
    // engine then sets senderInstanceID, epoch and electedAt itself.
    using StateProvider = std::function<model::StageSyncState()>;
    // This machine takes over as the backup.
    using TakeoverHandler = std::function<void()>;
    // Every state received from the peer.
    using PeerStateHandler = std::function<void(const model::StageSyncState&)>;

    virtual ~StageSyncLink() = default;

    // Sends the current local state to the peer now.
    virtual void broadcastState() = 0;

    [[nodiscard]] virtual model::SyncRedundancyRole role() = 0;
    // The last state received from the peer; none before the first.
    [[nodiscard]] virtual std::optional<model::StageSyncState> peerState() = 0;

    // Each replaces the hook set before; an empty function removes it.
    virtual void setCurrentStateProvider(StateProvider provider) = 0;
    virtual void setOnTakeoverTriggered(TakeoverHandler handler) = 0;
    virtual void setOnPeerStateReceived(PeerStateHandler handler) = 0;

    // Starts the listener and the role's heartbeat.
    virtual void start() = 0;
    // Stops the timers, the listener and the connection.
    virtual void stop() = 0;

    // Calls `onChange` on the main thread after the role, the peer state or
    // a setting a show document keeps (peer address, port, automatic
    // takeover) changed, until the subscription ends.
    [[nodiscard]] virtual Subscription subscribeChanges(std::function<void()> onChange) = 0;
};

}  // namespace tv::playout
