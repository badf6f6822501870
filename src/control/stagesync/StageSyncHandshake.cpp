/*
 * Derives a challenge per period from a private random seed with HMAC-SHA256 and caches the
 * answerable ones. It judges received states by whether their nonce or echo matches one of those
 * challenges. stamp supplies the outgoing challenge and the peer challenge to echo. accepted and
 * unanswered update that peer challenge under the learn-hold rule, and unanswered also rations
 * immediate answers per period. Everything after construction is guarded by mutex_.
 */
#include "control/stagesync/StageSyncHandshake.h"

#include "control/stagesync/StageSyncCodec.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace tv::control {

namespace {

constexpr qsizetype kSeedBytes = 32;

}  // namespace

StageSyncHandshake::StageSyncHandshake(std::function<double()> monotonicClock)
    : clock_(std::move(monotonicClock)), seed_(kSeedBytes, Qt::Uninitialized)
{
    // The system's generator: challenges must not be guessable from earlier
    // ones, nor repeat after a restart.
    QRandomGenerator::system()->generate(seed_.begin(), seed_.end());
}

std::int64_t StageSyncHandshake::periodAt(double now) const
{
    // floor keeps negative clock values in the right period; e.g. now 12.7 gives 12, and -0.3
    // gives -1.
    return static_cast<std::int64_t>(std::floor(now / kChallengePeriod));
}

QByteArray StageSyncHandshake::challengeOf(std::int64_t period) const
{
    // The period, as 8 big-endian bytes, is the HMAC message; the first kNonceBytes of the digest
    // form the challenge.
    QByteArray message(8, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i)
        message[i] = static_cast<char>(static_cast<std::uint64_t>(period) >> (56 - 8 * i));
    return QMessageAuthenticationCode::hash(message, seed_, QCryptographicHash::Sha256)
        .left(StageSyncCodec::kNonceBytes);
}

const std::array<QByteArray, StageSyncHandshake::kAnswerableChallenges>&
StageSyncHandshake::challengesLocked(std::int64_t period)
{
    if (cacheValid_ && period == cachedPeriod_)
        return challenges_;
    // Example: a cached period 10 holds [10, 9, 8]. At 11, the rotation gives [8, 10, 9] and the
    // front becomes 11, so [11, 10, 9]. A jump or a backward step recomputes all three.
    if (cacheValid_ && period == cachedPeriod_ + 1) {
        // The usual step: one new challenge, the others move down.
        std::rotate(challenges_.rbegin(), challenges_.rbegin() + 1, challenges_.rend());
        challenges_.front() = challengeOf(period);
    } else {
        for (int i = 0; i < kAnswerableChallenges; ++i)
            challenges_[i] = challengeOf(period - i);
    }
    cachedPeriod_ = period;
    cacheValid_ = true;
    return challenges_;
}

bool StageSyncHandshake::isRecentChallengeLocked(const QByteArray& nonce, std::int64_t period)
{
    // Rejecting a wrong-sized value first means an empty echo, sent before a peer has heard any
    // challenge, never matches.
    if (nonce.size() != StageSyncCodec::kNonceBytes)
        return false;
    const auto& recent = challengesLocked(period);
    return std::find(recent.begin(), recent.end(), nonce) != recent.end();
}

StageSyncHandshake::Stamp StageSyncHandshake::stamp()
{
    const std::int64_t period = periodAt(clock_());
    const std::lock_guard lock(mutex_);
    return Stamp{challengesLocked(period).front(), peerChallenge_};
}

StageSyncHandshake::Verdict StageSyncHandshake::judge(const model::StageSyncState& state)
{
    const std::int64_t period = periodAt(clock_());
    const std::lock_guard lock(mutex_);
    // The nonce is tested before the echo, so a state carrying our own challenge counts as a loop
    // back whatever it echoes.
    if (isRecentChallengeLocked(state.nonce, period))
        return Verdict::own;
    if (isRecentChallengeLocked(state.echo, period))
        return Verdict::answered;
    return Verdict::unanswered;
}

void StageSyncHandshake::accepted(const model::StageSyncState& state)
{
    const double now = clock_();
    const std::lock_guard lock(mutex_);
    hasAccepted_ = true;
    lastAccepted_ = now;
    if (state.nonce.size() == StageSyncCodec::kNonceBytes)
        peerChallenge_ = state.nonce;
}

bool StageSyncHandshake::unanswered(const model::StageSyncState& state)
{
    if (state.nonce.size() != StageSyncCodec::kNonceBytes)
        return false;  // nothing to learn or answer
    const double now = clock_();
    const std::int64_t period = periodAt(now);
    const std::lock_guard lock(mutex_);
    // Example: a state was accepted at 50.0. An unanswered state at 51.5 teaches nothing; one at
    // 52.5 does.
    if (!hasAccepted_ || now - lastAccepted_ > kLearnHold)
        peerChallenge_ = state.nonce;
    // An acknowledgement still teaches its challenge but never earns an immediate answer, so one
    // answer cannot trigger another.
    if (state.isAck)
        return false;
    // The ration starts over whenever the period differs from the last one, in either direction.
    if (period != directAnswerPeriod_) {
        directAnswerPeriod_ = period;
        directAnswers_.clear();
    }
    if (std::find(directAnswers_.begin(), directAnswers_.end(), state.nonce) != directAnswers_.end() ||
        directAnswers_.size() >= kMaxDirectAnswersPerPeriod)
        return false;
    directAnswers_.push_back(state.nonce);
    return true;
}

void StageSyncHandshake::forgetPeer()
{
    const std::lock_guard lock(mutex_);
    peerChallenge_.clear();
    hasAccepted_ = false;
}

}  // namespace tv::control
