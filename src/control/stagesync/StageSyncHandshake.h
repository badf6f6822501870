#pragma once
// Proof that a received state was made now, for this run of this machine.
// Every state a machine sends carries its current challenge (`nonce`: 16
// bytes that change every second, made from a random seed drawn with this
// object) and answers the latest challenge it heard from its peer
// (`echo`). A state is taken only when it answers one of this machine's
// challenges of the last kProofLifetime seconds. A recording, whether of an
// earlier run of either machine or of this one, cannot answer a challenge
// drawn after it was made, so it is refused whoever restarted and however
// the clocks stand: nothing here compares one machine's clock with the
// other's, and a new seed is drawn at every start of the process.
//
// A peer that has not heard us yet (just started, or back from a network
// cut) cannot answer; its states teach us its challenge, so that ours
// answer it, and a backup answers it at once with an acknowledgement
// (`unanswered` says when), so the master hears the backup's challenge
// without waiting for an accepted state. Once states are accepted, states
// that answer nothing teach nothing for kLearnHold, so a replayed recording
// cannot turn our answers away from the live peer.
//
// Any thread, never blocks for long: the socket's queue judges received
// states, the main thread stamps the ones it sends.

#include "model/StageSyncState.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace tv::control {

class StageSyncHandshake {
public:
    static constexpr double kChallengePeriod = 1.0;  // seconds a challenge stays the current one
    // The current challenge and the two before it can be answered: room for
    // a round trip and a master tick, and no accepted state is older.
    static constexpr int kAnswerableChallenges = 3;
    static constexpr double kProofLifetime = kChallengePeriod * kAnswerableChallenges;  // seconds
    // After an accepted state, unanswering states teach nothing this long
    // (the heartbeat timeout): the live peer's challenge stays the one we
    // answer.
    static constexpr double kLearnHold = 2.0;  // seconds
    // Challenges a backup answers at once per challenge period, each only
    // once: a flood of replayed states cannot make it flood its peer.
    static constexpr std::size_t kMaxDirectAnswersPerPeriod = 16;

    enum class Verdict {
        answered,    // answers one of our recent challenges
        own,         // carries one of our own recent challenges: sent by this run (a loop back)
        unanswered,  // answers none: a recording, or a peer that has not heard us yet
    };
    struct Stamp {
        QByteArray nonce;  // our current challenge
        QByteArray echo;   // the peer's challenge we answer; empty before we heard one
    };

    // `monotonicClock`: seconds, any thread.
    explicit StageSyncHandshake(std::function<double()> monotonicClock);

    [[nodiscard]] Stamp stamp();
    [[nodiscard]] Verdict judge(const model::StageSyncState& state);
    // A state that was answered and fresh: its challenge is the one to answer.
    void accepted(const model::StageSyncState& state);
    // A state that answered nothing. Learns its challenge unless a state was
    // accepted within kLearnHold; true when it is a master's state whose
    // challenge a backup should answer at once.
    [[nodiscard]] bool unanswered(const model::StageSyncState& state);
    // A new peer: no challenge of the old one is answered any more.
    void forgetPeer();

private:
    [[nodiscard]] std::int64_t periodAt(double now) const;
    // Our challenges of the answerable periods ending at `period`, newest
    // first; made again only when the period moves on. Called with the lock.
    const std::array<QByteArray, kAnswerableChallenges>& challengesLocked(std::int64_t period);
    [[nodiscard]] QByteArray challengeOf(std::int64_t period) const;
    [[nodiscard]] bool isRecentChallengeLocked(const QByteArray& nonce, std::int64_t period);

    std::function<double()> clock_;
    QByteArray seed_;  // random, this object's alone; never sent

    std::mutex mutex_;
    std::int64_t cachedPeriod_ = 0;
    bool cacheValid_ = false;
    std::array<QByteArray, kAnswerableChallenges> challenges_;
    QByteArray peerChallenge_;
    bool hasAccepted_ = false;
    double lastAccepted_ = 0.0;
    std::int64_t directAnswerPeriod_ = 0;
    std::vector<QByteArray> directAnswers_;  // challenges answered at once in directAnswerPeriod_
};

}  // namespace tv::control
