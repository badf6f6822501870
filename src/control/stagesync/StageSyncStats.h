#pragma once
// Counts of stage-sync datagrams by what became of them. Plain value, any
// thread.

#include <cstdint>

namespace tv::control {

enum class StageSyncOutcome {
    accepted,         // authentic, answering our challenge and fresh: handed to the engine
    oversize,         // above the size limit, refused unread
    malformed,        // not a signed packet (OSC datagrams on this port land here)
    unauthenticated,  // the code does not match the key
    badPayload,       // authentic, but the state does not decode
    duplicate,        // the same state from the same sender again
    stale,            // older than the last state accepted from its sender
    noKey,            // arrived while no key was set
    unanswered,       // authentic, but answers none of our recent challenges (a replay, or a peer new to us)
};
inline constexpr int kStageSyncOutcomeCount = 9;

struct StageSyncStats {
    std::uint64_t received[kStageSyncOutcomeCount] = {};
    std::uint64_t sent = 0;
    std::uint64_t sendsDropped = 0;  // the peer's host name was not resolved yet, or did not resolve
    std::uint64_t sendsFailed = 0;   // the socket refused the datagram

    [[nodiscard]] std::uint64_t count(StageSyncOutcome outcome) const { return received[static_cast<int>(outcome)]; }
    [[nodiscard]] std::uint64_t totalReceived() const
    {
        std::uint64_t total = 0;
        for (const std::uint64_t n : received)
            total += n;
        return total;
    }
};

}  // namespace tv::control
