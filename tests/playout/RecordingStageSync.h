#pragma once
// The stage-sync link: counts broadcasts, starts and stops, keeps the
// handlers the engine installs and delivers a peer's state on receive().
// Main thread.

#include "model/StageSyncState.h"
#include "model/SyncRedundancyRole.h"
#include "playout/StageSyncLink.h"
#include "playout/Subscription.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tv::playout::test {

class RecordingStageSync final : public StageSyncLink {
public:
    void broadcastState() override { ++broadcasts; }
    model::SyncRedundancyRole role() override { return currentRole; }
    std::optional<model::StageSyncState> peerState() override { return peer; }
    void setCurrentStateProvider(StateProvider provider) override { stateProvider = std::move(provider); }
    void setOnTakeoverTriggered(TakeoverHandler handler) override { onTakeover = std::move(handler); }
    void setOnPeerStateReceived(PeerStateHandler handler) override { onPeerState = std::move(handler); }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    Subscription subscribeChanges(std::function<void()> onChange) override
    {
        changeListeners.push_back(std::move(onChange));
        const size_t index = changeListeners.size() - 1;
        return Subscription([this, index] { changeListeners[index] = nullptr; });
    }
    // Delivers a state from the peer as the engine does: stored, then handed on.
    void receive(const model::StageSyncState& state)
    {
        peer = state;
        if (onPeerState)
            onPeerState(state);
    }
    void notifyChanged()
    {
        for (const auto& listener : changeListeners)
            if (listener)
                listener();
    }

    int broadcasts = 0;
    int starts = 0;
    int stops = 0;
    model::SyncRedundancyRole currentRole = model::SyncRedundancyRole::standalone;
    std::optional<model::StageSyncState> peer;
    StateProvider stateProvider;
    TakeoverHandler onTakeover;
    PeerStateHandler onPeerState;
    std::vector<std::function<void()>> changeListeners;
};

}  // namespace tv::playout::test
