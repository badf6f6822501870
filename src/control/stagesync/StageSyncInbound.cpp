#include "control/stagesync/StageSyncInbound.h"

#include "control/stagesync/StageSyncCodec.h"

namespace tv::control {

StageSyncInbound::StageSyncInbound(std::function<double()> monotonicClock) : clock_(std::move(monotonicClock)) {}

StageSyncInbound::Result StageSyncInbound::process(QByteArrayView datagram)
{
    if (datagram.size() > StageSyncCodec::kMaxDatagramBytes)
        return {StageSyncOutcome::oversize, std::nullopt};
    if (key_.isEmpty())
        return {StageSyncOutcome::noKey, std::nullopt};
    const std::optional<SignedSyncPacket> packet = StageSyncCodec::decodePacket(datagram);
    if (!packet)
        return {StageSyncOutcome::malformed, std::nullopt};
    if (!StageSyncCodec::verify(key_, *packet))
        return {StageSyncOutcome::unauthenticated, std::nullopt};
    std::optional<model::StageSyncState> state = StageSyncCodec::decodeState(packet->payload);
    if (!state)
        return {StageSyncOutcome::badPayload, std::nullopt};
    switch (freshness_.admit(*state, packet->hmac, clock_())) {
    case StageSyncFreshness::Verdict::duplicate:
        return {StageSyncOutcome::duplicate, std::nullopt};
    case StageSyncFreshness::Verdict::stale:
        return {StageSyncOutcome::stale, std::nullopt};
    case StageSyncFreshness::Verdict::fresh:
        break;
    }
    return {StageSyncOutcome::accepted, std::move(state)};
}

}  // namespace tv::control
