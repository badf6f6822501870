// libFuzzer target: the stage-sync decoder, as a datagram from the network
// reaches it. The first byte chooses the road for the rest:
// - even: the rest is a datagram, read as the sync listener reads it
//   (packet, code under the key "fuzz secret", state, handshake, order);
// - odd: the rest is a payload, signed with that key so that the state
//   decoder, the handshake and the order checks are reached; with bit 1
//   set, a payload that decodes is made to answer the receiver's current
//   challenge first, as a live peer's does.
// A packet or a state that decodes writes back to bytes that decode to the
// same; a signed state answering the current challenge is accepted by a
// receiver that has heard nothing before; nothing else is accepted.

#include "control/stagesync/StageSyncCodec.h"
#include "control/stagesync/StageSyncHandshake.h"
#include "control/stagesync/StageSyncInbound.h"
#include "support/FuzzSupport.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using tv::control::SignedSyncPacket;
using tv::control::StageSyncCodec;
using tv::control::StageSyncHandshake;
using tv::control::StageSyncInbound;
using tv::control::StageSyncOutcome;
using tv::model::StageSyncState;

const QByteArray kKey = QByteArrayLiteral("fuzz secret");
constexpr double kNow = 1000.5;  // the receiver's clock, seconds

[[noreturn]] void finding(const char* what)
{
    std::fprintf(stderr, "stagesync: %s\n", what);
    std::abort();
}

struct Receiver {
    Receiver()
    {
        inbound.setKey(kKey);
        inbound.setHandshake(handshake);
    }
    std::shared_ptr<StageSyncHandshake> handshake = std::make_shared<StageSyncHandshake>([] { return kNow; });
    StageSyncInbound inbound{[] { return kNow; }};
};

void checkState(const StageSyncState& state)
{
    const std::optional<QByteArray> again = StageSyncCodec::encodeState(state);
    if (!again)
        finding("a decoded state does not encode");
    const std::optional<StageSyncState> back = StageSyncCodec::decodeState(*again);
    if (!back)
        finding("an encoded state does not decode");
    if (!(*back == state))
        finding("a state changes through encoding");
    (void)StageSyncCodec::shownMachineID(state.machineID);
}

void checkPacket(const SignedSyncPacket& packet)
{
    const std::optional<SignedSyncPacket> back = StageSyncCodec::decodePacket(StageSyncCodec::encodePacket(packet));
    if (!back || back->payload != packet.payload || back->hmac != packet.hmac)
        finding("a packet changes through encoding");
}

void readDatagram(const QByteArray& datagram)
{
    const std::optional<SignedSyncPacket> packet = StageSyncCodec::decodePacket(datagram);
    if (packet) {
        checkPacket(*packet);
        if (const std::optional<StageSyncState> state = StageSyncCodec::decodeState(packet->payload))
            checkState(*state);
    }
    Receiver receiver;
    const StageSyncInbound::Result result = receiver.inbound.process(datagram);
    const bool authentic = packet && StageSyncCodec::verify(kKey, *packet);
    if (result.outcome == StageSyncOutcome::accepted && !authentic)
        finding("an unauthenticated datagram was accepted");
    if ((result.outcome == StageSyncOutcome::accepted) != result.state.has_value())
        finding("a state without acceptance, or acceptance without a state");
}

void readPayload(QByteArray payload, bool answer)
{
    Receiver receiver;
    std::optional<StageSyncState> state = StageSyncCodec::decodeState(payload);
    if (state) {
        checkState(*state);
        if (answer) {
            state->echo = receiver.handshake->stamp().nonce;
            payload = *StageSyncCodec::encodeState(*state);
        }
    }
    const QByteArray datagram = StageSyncCodec::encodePacket({payload, StageSyncCodec::sign(kKey, payload)});
    const StageSyncInbound::Result result = receiver.inbound.process(datagram);
    if (result.outcome == StageSyncOutcome::accepted && !state)
        finding("a payload that does not decode was accepted");
    if (state && answer && datagram.size() <= StageSyncCodec::kMaxDatagramBytes &&
        result.outcome != StageSyncOutcome::accepted)
        finding("a state answering the current challenge was refused");
    // The challenge is drawn at random: no input can know it.
    if (!answer && result.outcome == StageSyncOutcome::accepted)
        finding("a state answering no challenge was accepted");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tv::fuzz::initialiseApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tv::fuzz::InputReader input(data, size);
    const std::uint8_t road = input.byte();
    const auto rest = input.rest();
    const QByteArray bytes(reinterpret_cast<const char*>(rest.data()), static_cast<qsizetype>(rest.size()));
    if (road & 1)
        readPayload(bytes, road & 2);
    else
        readDatagram(bytes);
    return 0;
}
