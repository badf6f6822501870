// The stage-sync wire format and the inbound checks: what decodes, what is
// refused and how each refusal is counted, and the freshness of states.

#include "control/stagesync/StageSyncCodec.h"
#include "control/stagesync/StageSyncInbound.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace tv::control::test {
namespace {

using model::StageSyncState;

// Checks the stage-sync wire format and the inbound gate that uses it. A signed sample state
// round-trips through StageSyncInbound, optional members fall back to defaults, secrets are
// trimmed into signing keys, and peer names are cleaned and cut. Each kind of bad datagram yields
// its own outcome and leaves no record behind. The freshness tests push signed states through a
// single inbound whose clock reads a captured variable, so each step's outcome depends on what
// earlier steps recorded. Helpers build payloads by editing the sample's JSON and sign them with
// kKey unless a test supplies its own HMAC.
const QByteArray kKey = QByteArrayLiteral("stage secret");

// The optional members epoch, electedAt, activeCueID and senderInstanceID are set away from their
// defaults (epoch 3 against 1, electedAt 1200 against 0), so the defaults test sees each one
// change.
StageSyncState sample()
{
    StageSyncState state;
    state.machineID = QStringLiteral("FOH/Left");
    state.timestamp = 1234.5;
    state.activeCueID = QUuid::fromString(QStringLiteral("7B0D7D34-9D0B-4E67-9C4A-2B1F0D8E6A11"));
    state.playheadTime = 12.25;
    state.isPlaying = true;
    state.senderInstanceID = QStringLiteral("AAAA");
    state.epoch = 3;
    state.electedAt = 1200.0;
    return state;
}

// An empty hmac selects a correct signature of payload with kKey. A non-empty one is sent as
// given, which is how the refusal rows attach truncated, extended or foreign signatures.
QByteArray packet(const QByteArray& payload, QByteArray hmac = {})
{
    if (hmac.isEmpty())
        hmac = StageSyncCodec::sign(kKey, payload);
    return StageSyncCodec::encodePacket({payload, hmac});
}

// Parses the sample's encoding into a QJsonObject, lets the caller edit it, and re-serialises it
// compactly. The result is unsigned payload bytes for packet().
QByteArray payloadWith(const std::function<void(QJsonObject&)>& edit)
{
    QJsonObject object = QJsonDocument::fromJson(*StageSyncCodec::encodeState(sample())).object();
    edit(object);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

TEST(StageSyncCodec, AStateSurvivesTheRoundTrip)
{
    StageSyncInbound inbound([] { return 0.0; });
    inbound.setKey(kKey);
    const StageSyncInbound::Result result = inbound.process(*StageSyncCodec::signedDatagram(kKey, sample()));
    ASSERT_EQ(result.outcome, StageSyncOutcome::accepted);
    EXPECT_EQ(*result.state, sample());
    // The cue UUID goes on the wire as upper-case text without braces; the inbound refuses the
    // braced form (see the refusal rows).
    EXPECT_TRUE(StageSyncCodec::encodeState(sample())->contains("\"7B0D7D34-9D0B-4E67-9C4A-2B1F0D8E6A11\""));
}

TEST(StageSyncCodec, OptionalMembersAbsentOrNullTakeTheirDefaults)
{
    // Each of the five optional members is tried both removed and set to JSON null, and both
    // passes must give the same defaults.
    for (const bool asNull : {false, true}) {
        const QByteArray payload = payloadWith([asNull](QJsonObject& o) {
            for (const char* key : {"activeCueID", "isAck", "senderInstanceID", "epoch", "electedAt"}) {
                if (asNull)
                    o.insert(QLatin1String(key), QJsonValue::Null);
                else
                    o.remove(QLatin1String(key));
            }
        });
        const auto state = StageSyncCodec::decodeState(payload);
        ASSERT_TRUE(state) << asNull;
        EXPECT_FALSE(state->activeCueID);
        EXPECT_FALSE(state->isAck);
        EXPECT_TRUE(state->senderInstanceID.isEmpty());
        EXPECT_EQ(state->epoch, 1u);
        EXPECT_EQ(state->electedAt, 0.0);
    }
}

TEST(StageSyncCodec, KeysAreTheTrimmedSecretAndBlankSecretsGiveNone)
{
    EXPECT_EQ(StageSyncCodec::signingKey(QStringLiteral("  stage secret\n")), kKey);
    // Whitespace only, including the Unicode em space, gives no key at all.
    EXPECT_FALSE(StageSyncCodec::signingKey(QStringLiteral(" \t\n\u2003")));
    // Encoding refuses a state it cannot put on the wire: an infinite timestamp, or an epoch one
    // above kMaxEpoch, which the inbound also refuses.
    EXPECT_FALSE(StageSyncCodec::encodeState([] {
        StageSyncState s = sample();
        s.timestamp = std::numeric_limits<double>::infinity();
        return s;
    }()));
    EXPECT_FALSE(StageSyncCodec::encodeState([] {
        StageSyncState s = sample();
        s.epoch = StageSyncCodec::kMaxEpoch + 1;
        return s;
    }()));
}

TEST(StageSyncCodec, PeerNamesAreShownWithoutControlCharactersAndCutAt255)
{
    const auto state = StageSyncCodec::decodeState(payloadWith([](QJsonObject& o) {
        o.insert(QStringLiteral("machineID"), QStringLiteral("Left\nFOH\x1b[31m") + QString(300, u'x'));
    }));
    ASSERT_TRUE(state);
    // Control characters become spaces rather than vanishing, so 'Left\nFOH\x1b[31m' (13
    // characters) reads 'Left FOH [31m'. The 300 trailing x's are cut so the whole name is exactly
    // 255.
    EXPECT_EQ(state->machineID.size(), 255);
    EXPECT_TRUE(state->machineID.startsWith(QStringLiteral("Left FOH [31m")));
}

struct Refusal {
    const char* name;
    std::function<QByteArray()> datagram;
    StageSyncOutcome outcome;
};

TEST(StageSyncCodec, EveryBadDatagramIsRefusedAndCounted)
{
    const QByteArray good = *StageSyncCodec::signedDatagram(kKey, sample());
    const QByteArray payload = *StageSyncCodec::encodeState(sample());
    // Makes a row factory that overwrites one member of the sample and signs the result correctly,
    // so only payload validation can refuse it.
    auto member = [](const char* key, QJsonValue value) {
        return [key, value] {
            return packet(payloadWith([key, value](QJsonObject& o) { o.insert(QLatin1String(key), value); }));
        };
    };
    // Each outcome names the layer that refused. badPayload is a well-signed payload with a wrong
    // type or range. unauthenticated is an HMAC that does not match the exact payload bytes,
    // including one over a re-serialised copy of the same JSON, or an HMAC one byte short or long.
    // malformed is an envelope that cannot be read at all. oversize is one byte past
    // kMaxDatagramBytes.
    const Refusal refusals[] = {
        {"bad UUID", member("activeCueID", QStringLiteral("not-a-uuid")), StageSyncOutcome::badPayload},
        {"braced UUID", member("activeCueID", QStringLiteral("{7B0D7D34-9D0B-4E67-9C4A-2B1F0D8E6A11}")),
         StageSyncOutcome::badPayload},
        {"UUID as number", member("activeCueID", 7), StageSyncOutcome::badPayload},
        {"machineID as number", member("machineID", 7), StageSyncOutcome::badPayload},
        {"isPlaying as text", member("isPlaying", QStringLiteral("true")), StageSyncOutcome::badPayload},
        {"timestamp as text", member("timestamp", QStringLiteral("1")), StageSyncOutcome::badPayload},
        {"isAck as number", member("isAck", 1), StageSyncOutcome::badPayload},
        {"fractional epoch", member("epoch", 2.5), StageSyncOutcome::badPayload},
        {"negative epoch", member("epoch", -1), StageSyncOutcome::badPayload},
        {"epoch past 2^53", member("epoch", static_cast<qint64>(StageSyncCodec::kMaxEpoch + 1)),
         StageSyncOutcome::badPayload},
        {"missing required", [] { return packet(payloadWith([](QJsonObject& o) { o.remove(QStringLiteral("isMuted")); })); },
         StageSyncOutcome::badPayload},
        {"members reordered by a relay",
         [&] { return packet(payload, StageSyncCodec::sign(kKey, QJsonDocument::fromJson(payload).toJson(QJsonDocument::Indented))); },
         StageSyncOutcome::unauthenticated},
        {"hmac of 31 bytes", [&] { return packet(payload, StageSyncCodec::sign(kKey, payload).left(31)); },
         StageSyncOutcome::unauthenticated},
        {"hmac of 33 bytes", [&] { return packet(payload, StageSyncCodec::sign(kKey, payload) + 'x'); },
         StageSyncOutcome::unauthenticated},
        {"other secret", [&] { return packet(payload, StageSyncCodec::sign("other", payload)); },
         StageSyncOutcome::unauthenticated},
        {"bad Base64",
         [&] {
             // Puts '*', which is not a Base64 character, at the start of the hmac value, so the
             // envelope cannot be decoded.
             QByteArray d = good;
             return d.replace("\"hmac\":\"", "\"hmac\":\"*");
         },
         StageSyncOutcome::malformed},
        {"missing hmac", [&] { return QByteArray("{\"payload\":\"") + payload.toBase64() + "\"}"; },
         StageSyncOutcome::malformed},
        {"OSC status bytes", [] { return QByteArray("/tessaro/status/cue\0\0\0\0\0,s\0\0x\0\0\0", 28); },
         StageSyncOutcome::malformed},
        {"oversize", [] { return QByteArray(StageSyncCodec::kMaxDatagramBytes + 1, ' '); }, StageSyncOutcome::oversize},
    };
    for (const Refusal& r : refusals) {
        StageSyncInbound inbound([] { return 0.0; });
        inbound.setKey(kKey);
        const StageSyncInbound::Result result = inbound.process(r.datagram());
        EXPECT_EQ(result.outcome, r.outcome) << r.name;
        EXPECT_FALSE(result.state) << r.name;
        // Nothing was recorded: the genuine state still passes afterwards.
        EXPECT_EQ(inbound.process(good).outcome, StageSyncOutcome::accepted) << r.name;
    }
}

TEST(StageSyncCodec, EveryTruncationIsRefused)
{
    const QByteArray good = *StageSyncCodec::signedDatagram(kKey, sample());
    StageSyncInbound inbound([] { return 0.0; });
    inbound.setKey(kKey);
    // Every prefix, from empty to one byte short, must come back malformed or unauthenticated,
    // never accepted or a payload error. The same inbound then still accepts the whole datagram,
    // so no prefix left a freshness record.
    for (qsizetype length = 0; length < good.size(); ++length) {
        const StageSyncOutcome outcome = inbound.process(good.left(length)).outcome;
        EXPECT_TRUE(outcome == StageSyncOutcome::malformed || outcome == StageSyncOutcome::unauthenticated) << length;
    }
    EXPECT_EQ(inbound.process(good).outcome, StageSyncOutcome::accepted);
}

TEST(StageSyncCodec, WithoutAKeyEverythingIsDropped)
{
    // No key was set, so even a correctly signed datagram is dropped as noKey.
    StageSyncInbound inbound([] { return 0.0; });
    EXPECT_EQ(inbound.process(*StageSyncCodec::signedDatagram(kKey, sample())).outcome, StageSyncOutcome::noKey);
}

// One arrival in the freshness sequence; playing lets a step send a second, different state with
// the same timestamp and instance.
struct FreshnessStep {
    const char* name;
    double timestamp;
    QString instance;
    bool playing;
    double now;  // monotonic seconds at arrival
    StageSyncOutcome outcome;
};

// Any authentic packet ever sent used to pass again: a replayed master
// state made the backup fire an old cue.
TEST(StageSyncFreshness, StatesPassOnlyWhenNewerOrNewAtTheirSendersClockReading)
{
    // Traced in order on one inbound. At 10.0 from A, the identical state is a duplicate, but one
    // differing only in isPlaying passes. 10.25 raises A's record, so 10.1 and the replayed 10.0
    // are stale even 50 s later. B is judged on its own record, so its 1.0 passes while A stays
    // refused. With no instance, 19.0 after 20.0 is stale one second on, yet 2.0 passes 3.5 s
    // after the last accepted anonymous state.
    const FreshnessStep steps[] = {
        {"first", 10.0, QStringLiteral("A"), true, 0.0, StageSyncOutcome::accepted},
        {"duplicate", 10.0, QStringLiteral("A"), true, 0.1, StageSyncOutcome::duplicate},
        {"second state at one clock reading", 10.0, QStringLiteral("A"), false, 0.1, StageSyncOutcome::accepted},
        {"newer", 10.25, QStringLiteral("A"), true, 0.3, StageSyncOutcome::accepted},
        {"late (reordered)", 10.1, QStringLiteral("A"), true, 0.4, StageSyncOutcome::stale},
        {"replay of the first", 10.0, QStringLiteral("A"), true, 50.0, StageSyncOutcome::stale},
        {"new instance with a low clock", 1.0, QStringLiteral("B"), true, 50.1, StageSyncOutcome::accepted},
        {"old instance still refused", 10.0, QStringLiteral("A"), true, 50.2, StageSyncOutcome::stale},
        {"anonymous", 20.0, QString(), true, 60.0, StageSyncOutcome::accepted},
        {"anonymous replay", 19.0, QString(), true, 61.0, StageSyncOutcome::stale},
        {"anonymous after a long silence (rebooted)", 2.0, QString(), true, 63.5, StageSyncOutcome::accepted},
    };
    double now = 0.0;
    StageSyncInbound inbound([&now] { return now; });
    inbound.setKey(kKey);
    for (const FreshnessStep& step : steps) {
        StageSyncState state = sample();
        state.timestamp = step.timestamp;
        state.senderInstanceID = step.instance;
        state.isPlaying = step.playing;
        now = step.now;
        EXPECT_EQ(inbound.process(*StageSyncCodec::signedDatagram(kKey, state)).outcome, step.outcome) << step.name;
    }
}

TEST(StageSyncFreshness, SixtyFourSendersAreKept)
{
    double now = 0.0;
    StageSyncInbound inbound([&now] { return now; });
    inbound.setKey(kKey);
    auto from = [](int sender, double timestamp) {
        StageSyncState state = sample();
        state.senderInstanceID = QString::number(sender);
        state.timestamp = timestamp;
        return *StageSyncCodec::signedDatagram(kKey, state);
    };
    // Sixty-four instances each record timestamp 100. Afterwards every one refuses 99, so all 64
    // records are still held once the last is added.
    for (int sender = 0; sender < 64; ++sender) {
        now += 1.0;
        ASSERT_EQ(inbound.process(from(sender, 100.0)).outcome, StageSyncOutcome::accepted);
    }
    for (int sender = 0; sender < 64; ++sender)
        EXPECT_EQ(inbound.process(from(sender, 99.0)).outcome, StageSyncOutcome::stale) << sender;
}

}  // namespace
}  // namespace tv::control::test
