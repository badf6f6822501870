#pragma once
// The stage-sync wire format: a StageSyncState as compact JSON (the
// payload), the datagram carrying it with its HMAC-SHA256 code in Base64,
// the key made from the shared secret, signing and verification. Pure
// functions, any thread.
//
// Decoding refuses rather than guesses: a wrong type, a missing required
// member, an invalid UUID, a negative, fractional or inexact epoch (above
// 2^53, where JSON numbers stop being exact), a non-finite number or a
// handshake nonce that is not 16 bytes in Base64 fails the whole message.

#include "model/StageSyncState.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace tv::control {

struct SignedSyncPacket {
    QByteArray payload;  // the JSON bytes of one state, exactly as sent
    QByteArray hmac;     // HMAC-SHA256 of payload
};

class StageSyncCodec {
public:
    // Larger datagrams are refused unread: a state is a few hundred bytes.
    static constexpr qsizetype kMaxDatagramBytes = 8 * 1024;
    static constexpr qsizetype kHmacBytes = 32;
    // The largest epoch every JSON reader holds exactly.
    static constexpr std::uint64_t kMaxEpoch = std::uint64_t{1} << 53;
    // machineID as shown and logged: longer names are cut.
    static constexpr qsizetype kMaxMachineIDLength = 255;
    // The handshake's challenges ("nonce" and "echo"), in bytes.
    static constexpr qsizetype kNonceBytes = 16;

    // None for a non-finite number, an epoch above kMaxEpoch or a nonce or
    // echo that is neither empty nor kNonceBytes long.
    [[nodiscard]] static std::optional<QByteArray> encodeState(const model::StageSyncState& state);
    [[nodiscard]] static std::optional<model::StageSyncState> decodeState(QByteArrayView payload);

    [[nodiscard]] static QByteArray encodePacket(const SignedSyncPacket& packet);
    // None unless a JSON object with "payload" and "hmac" in valid Base64.
    [[nodiscard]] static std::optional<SignedSyncPacket> decodePacket(QByteArrayView datagram);

    // The UTF-8 bytes of the secret without white space at either end; none
    // when nothing is left.
    [[nodiscard]] static std::optional<QByteArray> signingKey(const QString& secret);
    [[nodiscard]] static QByteArray sign(QByteArrayView key, QByteArrayView payload);
    // The code must be exactly 32 bytes; compared in constant time.
    [[nodiscard]] static bool verify(QByteArrayView key, const SignedSyncPacket& packet);
    // The whole road from state to datagram; none when encoding fails.
    [[nodiscard]] static std::optional<QByteArray> signedDatagram(QByteArrayView key, const model::StageSyncState& state);

    // A peer's name made safe to show and log: control characters as
    // spaces, cut at kMaxMachineIDLength.
    [[nodiscard]] static QString shownMachineID(const QString& name);
};

}  // namespace tv::control
