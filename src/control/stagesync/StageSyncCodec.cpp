/*
 * Converts stage-sync states to and from the signed datagrams that peers exchange. On the sending
 * side, signedDatagram chains encodeState, sign and encodePacket. The receiving side's pieces are
 * decodePacket, verify with a key from signingKey, and decodeState on the payload bytes. Both
 * directions share the JSON member names below, and every decoder refuses malformed input outright
 * instead of filling gaps. Nothing keeps state between calls.
 */
#include "control/stagesync/StageSyncCodec.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMessageAuthenticationCode>

#include <cmath>

namespace tv::control {

namespace {

// These are the wire member names. encodeState and decodeState both use them, so changing one
// changes the format for every peer.
constexpr QLatin1StringView kMachineID("machineID");
constexpr QLatin1StringView kTimestamp("timestamp");
constexpr QLatin1StringView kActiveCueID("activeCueID");
constexpr QLatin1StringView kPlayheadTime("playheadTime");
constexpr QLatin1StringView kIsPlaying("isPlaying");
constexpr QLatin1StringView kIsBlackout("isBlackout");
constexpr QLatin1StringView kIsMuted("isMuted");
constexpr QLatin1StringView kIsAck("isAck");
constexpr QLatin1StringView kSenderInstanceID("senderInstanceID");
constexpr QLatin1StringView kEpoch("epoch");
constexpr QLatin1StringView kElectedAt("electedAt");
constexpr QLatin1StringView kNonce("nonce");
constexpr QLatin1StringView kEcho("echo");
constexpr QLatin1StringView kPayload("payload");
constexpr QLatin1StringView kHmac("hmac");

// For optional members, a missing key and an explicit null are treated alike.
bool absent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

// Only finite JSON numbers are accepted; a string such as "1" is refused.
std::optional<double> finiteNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    return std::isfinite(number) ? std::optional(number) : std::nullopt;
}

// Only the canonical 36-character hyphenated form, in either case.
std::optional<QUuid> canonicalUuid(const QString& text)
{
    // Braced and other spellings that QUuid::fromString would also take are refused here, so only
    // the form encodeState writes will decode.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // The hyphens at indices 8, 13, 18 and 23 split the 8-4-4-4-12 hex groups.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphen ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

// Standard alphabet with padding, no line breaks.
std::optional<QByteArray> strictBase64(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    // toLatin1 turns any non-Latin-1 character into '?', which is not a Base64 character, so the
    // strict decode below refuses it.
    const QByteArray text = value.toString().toLatin1();
    // Requiring a multiple of four enforces the padding. An empty string passes this check and
    // decodes to no bytes.
    if (text.size() % 4 != 0)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// An empty nonce means the member is left out; anything else must be a full challenge.
bool nonceWritable(const QByteArray& nonce)
{
    return nonce.isEmpty() || nonce.size() == StageSyncCodec::kNonceBytes;
}

// Absent or null: empty. Otherwise exactly one nonce in strict Base64.
std::optional<QByteArray> nonceMember(const QJsonValue& value)
{
    // Absent gives an empty challenge. A present empty string decodes to zero bytes and fails the
    // size check, so only omission means no challenge.
    if (absent(value))
        return QByteArray();
    auto bytes = strictBase64(value);
    if (!bytes || bytes->size() != StageSyncCodec::kNonceBytes)
        return std::nullopt;
    return bytes;
}

// The length check may return early because it reveals only a length. The loop then ORs every byte
// difference, so the running time does not depend on where the first mismatch lies.
bool constantTimeEqual(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

std::optional<QByteArray> StageSyncCodec::encodeState(const model::StageSyncState& state)
{
    // JSON cannot carry NaN or infinities, and an epoch above kMaxEpoch would not read back
    // exactly, so such states are refused before anything is built.
    if (!std::isfinite(state.timestamp) || !std::isfinite(state.playheadTime) || !std::isfinite(state.electedAt) ||
        state.epoch > kMaxEpoch || !nonceWritable(state.nonce) || !nonceWritable(state.echo))
        return std::nullopt;
    QJsonObject object;
    object.insert(kMachineID, state.machineID);
    object.insert(kTimestamp, state.timestamp);
    // An empty activeCueID is left out. The upper-case, braceless form written here is the one
    // canonicalUuid accepts.
    if (state.activeCueID)
        object.insert(kActiveCueID, state.activeCueID->toString(QUuid::WithoutBraces).toUpper());
    object.insert(kPlayheadTime, state.playheadTime);
    object.insert(kIsPlaying, state.isPlaying);
    object.insert(kIsBlackout, state.isBlackout);
    object.insert(kIsMuted, state.isMuted);
    object.insert(kIsAck, state.isAck);
    object.insert(kSenderInstanceID, state.senderInstanceID);
    // The epoch fits in qint64 because it is at most 2^53, which QJsonValue stores as an exact
    // double.
    object.insert(kEpoch, static_cast<qint64>(state.epoch));
    object.insert(kElectedAt, state.electedAt);
    // Empty challenges are omitted, and nonceMember reads an omitted member back as empty.
    if (!state.nonce.isEmpty())
        object.insert(kNonce, QString::fromLatin1(state.nonce.toBase64()));
    if (!state.echo.isEmpty())
        object.insert(kEcho, QString::fromLatin1(state.echo.toBase64()));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<model::StageSyncState> StageSyncCodec::decodeState(QByteArrayView payload)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // Members not read below keep whatever defaults StageSyncState gives them.
    model::StageSyncState state;

    const QJsonValue machineID = object.value(kMachineID);
    if (!machineID.isString())
        return std::nullopt;
    // The name is stored already sanitized, so a peer's name can be shown and logged from here on.
    state.machineID = shownMachineID(machineID.toString());

    const auto timestamp = finiteNumber(object.value(kTimestamp));
    const auto playhead = finiteNumber(object.value(kPlayheadTime));
    // timestamp and playheadTime are required; a missing, non-numeric or non-finite value fails
    // the state.
    if (!timestamp || !playhead)
        return std::nullopt;
    state.timestamp = *timestamp;
    state.playheadTime = *playhead;

    if (const QJsonValue cue = object.value(kActiveCueID); !absent(cue)) {
        if (!cue.isString())
            return std::nullopt;
        state.activeCueID = canonicalUuid(cue.toString());
        if (!state.activeCueID)
            return std::nullopt;
    }

    // These three flags are required booleans, unlike the optional isAck below.
    for (const auto& [key, field] : {std::pair{kIsPlaying, &state.isPlaying}, std::pair{kIsBlackout, &state.isBlackout},
                                     std::pair{kIsMuted, &state.isMuted}}) {
        const QJsonValue flag = object.value(key);
        if (!flag.isBool())
            return std::nullopt;
        *field = flag.toBool();
    }

    if (const QJsonValue ack = object.value(kIsAck); !absent(ack)) {
        if (!ack.isBool())
            return std::nullopt;
        state.isAck = ack.toBool();
    }
    if (const QJsonValue sender = object.value(kSenderInstanceID); !absent(sender)) {
        if (!sender.isString())
            return std::nullopt;
        state.senderInstanceID = sender.toString();
    }
    if (const QJsonValue epoch = object.value(kEpoch); !absent(epoch)) {
        // toInteger keeps an integer as read and gives the default for a
        // fraction or a number beyond 64 bits.
        const qint64 number = epoch.isDouble() ? epoch.toInteger(-1) : -1;
        // For example, 7 gives 7, while 2.5, -1 and a string epoch all become -1 and are refused.
        // Any integer above 2^53 is refused as well.
        if (number < 0 || static_cast<std::uint64_t>(number) > kMaxEpoch)
            return std::nullopt;
        state.epoch = static_cast<std::uint64_t>(number);
    }
    if (const QJsonValue electedAt = object.value(kElectedAt); !absent(electedAt)) {
        const auto number = finiteNumber(electedAt);
        if (!number)
            return std::nullopt;
        state.electedAt = *number;
    }
    // Both challenges are read before either is checked, and one bad challenge refuses the whole
    // state.
    auto nonce = nonceMember(object.value(kNonce));
    auto echo = nonceMember(object.value(kEcho));
    if (!nonce || !echo)
        return std::nullopt;
    state.nonce = std::move(*nonce);
    state.echo = std::move(*echo);
    return state;
}

QByteArray StageSyncCodec::encodePacket(const SignedSyncPacket& packet)
{
    QJsonObject object;
    object.insert(kPayload, QString::fromLatin1(packet.payload.toBase64()));
    object.insert(kHmac, QString::fromLatin1(packet.hmac.toBase64()));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<SignedSyncPacket> StageSyncCodec::decodePacket(QByteArrayView datagram)
{
    // The size is checked before parsing, so an oversized datagram costs no JSON work.
    if (datagram.size() > kMaxDatagramBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(datagram.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // Both members must be strict Base64. The HMAC's length is left for verify to check.
    auto payload = strictBase64(object.value(kPayload));
    auto hmac = strictBase64(object.value(kHmac));
    if (!payload || !hmac)
        return std::nullopt;
    return SignedSyncPacket{std::move(*payload), std::move(*hmac)};
}

std::optional<QByteArray> StageSyncCodec::signingKey(const QString& secret)
{
    // Surrounding white space is dropped, so " secret " and "secret" give the same key, and text
    // made only of spaces gives none.
    const QString trimmed = secret.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed.toUtf8();
}

QByteArray StageSyncCodec::sign(QByteArrayView key, QByteArrayView payload)
{
    // Qt's hash takes the message first and the key second.
    return QMessageAuthenticationCode::hash(payload.toByteArray(), key.toByteArray(), QCryptographicHash::Sha256);
}

bool StageSyncCodec::verify(QByteArrayView key, const SignedSyncPacket& packet)
{
    // A code of the wrong length fails before any hashing.
    if (packet.hmac.size() != kHmacBytes)
        return false;
    return constantTimeEqual(sign(key, packet.payload), packet.hmac);
}

std::optional<QByteArray> StageSyncCodec::signedDatagram(QByteArrayView key, const model::StageSyncState& state)
{
    // This fails only where encodeState fails; signing and packing cannot fail.
    std::optional<QByteArray> payload = encodeState(state);
    if (!payload)
        return std::nullopt;
    SignedSyncPacket packet{std::move(*payload), {}};
    packet.hmac = sign(key, packet.payload);
    return encodePacket(packet);
}

QString StageSyncCodec::shownMachineID(const QString& name)
{
    QString shown = name;
    for (QChar& c : shown) {
        // Other_Control is Unicode's control category, which includes tab, newline and DEL. Each
        // such character becomes one space, so the length is unchanged.
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    // Length is counted in UTF-16 units. If a longer name has a surrogate pair at indices 254 and
    // 255, the cut moves to 254 so no lone high half remains, and the result is 254 units long.
    if (shown.size() > kMaxMachineIDLength) {
        qsizetype cut = kMaxMachineIDLength;
        if (shown.at(cut - 1).isHighSurrogate())
            --cut;  // never half a character
        shown.truncate(cut);
    }
    return shown;
}

}  // namespace tv::control
