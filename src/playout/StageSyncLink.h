#pragma once
// Tells the stage-sync peer the local playout state. Main thread only.

namespace tv::playout {

class StageSyncLink {
public:
    virtual ~StageSyncLink() = default;

    // Sends the current local state to the peer now.
    virtual void broadcastState() = 0;
};

}  // namespace tv::playout
