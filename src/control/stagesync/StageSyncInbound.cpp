/*
 * Runs one datagram through the checks in a fixed order: size, key, packet decode, authentication,
 * state decode, handshake proof, then freshness. It returns the first refusal as the outcome, and
 * an accepted result carries the decoded state.
 */
#include "control/stagesync/StageSyncInbound.h"

#include "control/stagesync/StageSyncCodec.h"

namespace tv::control {

namespace {

// Builds a Result with only the outcome set: no state and no challenge.
StageSyncInbound::Result refused(StageSyncOutcome outcome)
{
    StageSyncInbound::Result result;
    result.outcome = outcome;
    return result;
}

}  // namespace

StageSyncInbound::StageSyncInbound(std::function<double()> monotonicClock) : clock_(std::move(monotonicClock)) {}

StageSyncInbound::Result StageSyncInbound::process(QByteArrayView datagram)
{
    if (datagram.size() > StageSyncCodec::kMaxDatagramBytes)
        return refused(StageSyncOutcome::oversize);
    if (key_.isEmpty())
        return refused(StageSyncOutcome::noKey);
    const std::optional<SignedSyncPacket> packet = StageSyncCodec::decodePacket(datagram);
    if (!packet)
        return refused(StageSyncOutcome::malformed);
    if (!StageSyncCodec::verify(key_, *packet))
        return refused(StageSyncOutcome::unauthenticated);
    std::optional<model::StageSyncState> state = StageSyncCodec::decodeState(packet->payload);
    if (!state)
        return refused(StageSyncOutcome::badPayload);
    // Authentic says only that someone with the secret made it, at some
    // time: a recording of an earlier run is authentic too.
    const StageSyncHandshake::Verdict proof =
        handshake_ ? handshake_->judge(*state) : StageSyncHandshake::Verdict::unanswered;
    if (proof == StageSyncHandshake::Verdict::unanswered) {
        Result result = refused(StageSyncOutcome::unanswered);
        // Only an unanswered state can yield a challenge, and only when the handshake's ration
        // lets it through.
        if (handshake_ && handshake_->unanswered(*state))
            result.challenge = state->nonce;
        return result;
    }
    // Freshness comes after the proof, so an unanswered replay can neither advance a sender's
    // timestamp nor fill its digest slots.
    switch (freshness_.admit(*state, packet->hmac, clock_())) {
    case StageSyncFreshness::Verdict::duplicate:
        return refused(StageSyncOutcome::duplicate);
    case StageSyncFreshness::Verdict::stale:
        return refused(StageSyncOutcome::stale);
    case StageSyncFreshness::Verdict::fresh:
        break;
    }
    // Our own states (a loop back) reach the engine, which reports them,
    // but teach nothing.
    if (proof == StageSyncHandshake::Verdict::answered)
        handshake_->accepted(*state);
    Result result;
    result.outcome = StageSyncOutcome::accepted;
    result.state = std::move(state);
    return result;
}

}  // namespace tv::control
