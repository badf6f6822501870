// The stage-sync wire format and the inbound checks: what decodes, what is
// refused and how each refusal is counted, the handshake that proves a
// state new, and the order of states.

#include "control/stagesync/StageSyncCodec.h"
#include "control/stagesync/StageSyncInbound.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tv::control::test {
namespace {

using model::StageSyncState;

// The exact bytes that signingKey must produce from the padded secret in the key test below.
const QByteArray kKey = QByteArrayLiteral("stage secret");
// Sixteen bytes: the nonce and echo length the codec accepts, since fifteen and seventeen are
// refused below.
const QByteArray kPeerChallenge(16, 'p');

// One receiving machine: its clock, its handshake and its inbound checks.
struct Receiver {
    // Without setKey every datagram comes back noKey. The handshake is shared, so a test can swap
    // in another receiver's handshake.
    Receiver()
    {
        inbound.setKey(kKey);
        inbound.setHandshake(handshake);
    }
    // The receiver's challenge at `at` (its own clock), as it sent it then.
    QByteArray challengeAt(double at)
    {
        // The handshake reads `now` through its lambda, so the clock is moved for the stamp and
        // then restored. The current time is left as it was.
        const double kept = std::exchange(now, at);
        QByteArray challenge = handshake->stamp().nonce;
        now = kept;
        return challenge;
    }
    // `state` signed as a live peer sends it: answering the current challenge.
    QByteArray answering(StageSyncState state)
    {
        // The echo is the challenge at the current time, so the state passes the handshake unless
        // the test moves the clock first.
        state.echo = challengeAt(now);
        return *StageSyncCodec::signedDatagram(kKey, state);
    }

    // One clock for both the handshake and the inbound checks. Both lambdas capture `this`, so a
    // Receiver must stay where it was built and not be copied or moved.
    double now = 0.0;
    // A shared pointer, so several receivers can use one handshake, as the refusal loop does.
    std::shared_ptr<StageSyncHandshake> handshake = std::make_shared<StageSyncHandshake>([this] { return now; });
    StageSyncInbound inbound{[this] { return now; }};
};

// Fills every required member. Its echo is left empty, so on its own it answers no challenge.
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
    state.nonce = kPeerChallenge;
    return state;
}

// An empty `hmac` means the packet is signed correctly with kKey. Passing one lets a test send a
// wrong signature over good bytes.
QByteArray packet(const QByteArray& payload, QByteArray hmac = {})
{
    if (hmac.isEmpty())
        hmac = StageSyncCodec::sign(kKey, payload);
    return StageSyncCodec::encodePacket({payload, hmac});
}

// Round-trips the sample through a JSON object so one member can be changed, removed or nulled. It
// is re-serialized compactly, which changes the bytes that get signed.
QByteArray payloadWith(const std::function<void(QJsonObject&)>& edit)
{
    QJsonObject object = QJsonDocument::fromJson(*StageSyncCodec::encodeState(sample())).object();
    edit(object);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

TEST(StageSyncCodec, AStateSurvivesTheRoundTrip)
{
    Receiver receiver;
    StageSyncState sent = sample();
    sent.echo = receiver.challengeAt(0.0);
    // The datagram answers the challenge at time 0 while the clock is also at 0, so the only
    // reason it could fail is a codec fault.
    const StageSyncInbound::Result result = receiver.inbound.process(*StageSyncCodec::signedDatagram(kKey, sent));
    ASSERT_EQ(result.outcome, StageSyncOutcome::accepted);
    EXPECT_EQ(*result.state, sent);
    const QByteArray payload = *StageSyncCodec::encodeState(sent);
    // The cue id is written in uppercase without braces, and the nonce and echo are written as
    // Base64 strings.
    EXPECT_TRUE(payload.contains("\"7B0D7D34-9D0B-4E67-9C4A-2B1F0D8E6A11\""));
    EXPECT_TRUE(payload.contains("\"nonce\":\"" + kPeerChallenge.toBase64() + '"'));
    EXPECT_TRUE(payload.contains("\"echo\":\"" + sent.echo.toBase64() + '"'));
}

TEST(StageSyncCodec, OptionalMembersAbsentOrNullTakeTheirDefaults)
{
    // Each optional member is tried both removed and set to null, and both forms must decode to
    // the same defaults.
    for (const bool asNull : {false, true}) {
        const QByteArray payload = payloadWith([asNull](QJsonObject& o) {
            for (const char* key : {"activeCueID", "isAck", "senderInstanceID", "epoch", "electedAt", "nonce", "echo"}) {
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
        // A missing epoch reads as 1, not 0.
        EXPECT_EQ(state->epoch, 1u);
        EXPECT_EQ(state->electedAt, 0.0);
        EXPECT_TRUE(state->nonce.isEmpty());
        EXPECT_TRUE(state->echo.isEmpty());
    }
}

TEST(StageSyncCodec, KeysAreTheTrimmedSecretAndBlankSecretsGiveNone)
{
    // Surrounding whitespace is trimmed, including the em space U+2003. A secret that is only
    // whitespace gives no key at all.
    EXPECT_EQ(StageSyncCodec::signingKey(QStringLiteral("  stage secret\n")), kKey);
    EXPECT_FALSE(StageSyncCodec::signingKey(QStringLiteral(" \t\n\u2003")));
    // The encoder refuses to produce a payload with an infinite timestamp, an epoch above
    // kMaxEpoch, or an echo of the wrong length.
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
    EXPECT_FALSE(StageSyncCodec::encodeState([] {
        StageSyncState s = sample();
        s.echo = QByteArray(15, 'e');
        return s;
    }()));
}

TEST(StageSyncCodec, PeerNamesAreShownWithoutControlCharactersAndCutAt255)
{
    const auto state = StageSyncCodec::decodeState(payloadWith([](QJsonObject& o) {
        // The newline and the escape byte each become a space, giving "Left FOH [31m" (13
        // characters). With 300 x's added that is 313, which is cut to 255.
        o.insert(QStringLiteral("machineID"), QStringLiteral("Left\nFOH\x1b[31m") + QString(300, u'x'));
    }));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->machineID.size(), 255);
    EXPECT_TRUE(state->machineID.startsWith(QStringLiteral("Left FOH [31m")));
}

// One row per refusal. The datagram is built lazily, when the row is run.
struct Refusal {
    const char* name;
    std::function<QByteArray()> datagram;
    StageSyncOutcome outcome;
};

// Each refused datagram is followed by the genuine one to show that a refusal leaves no trace
// behind.
TEST(StageSyncCodec, EveryBadDatagramIsRefusedAndCounted)
{
    Receiver probe;
    const QByteArray good = probe.answering(sample());
    // Built from the sample without an echo, so packets made from it answer no challenge.
    const QByteArray payload = *StageSyncCodec::encodeState(sample());
    // The changed member is re-signed with kKey, so only the payload checks can refuse the packet.
    // These rows get badPayload rather than unanswered, which shows payload checks run before the
    // challenge check.
    auto member = [](const char* key, QJsonValue value) {
        return [key, value] {
            return packet(payloadWith([key, value](QJsonObject& o) { o.insert(QLatin1String(key), value); }));
        };
    };
    // Signing the indented form while sending the compact one shows the HMAC covers the bytes as
    // sent, not the parsed JSON. The 31- and 33-byte rows show that a signature one byte short or
    // long is refused outright.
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
        {"nonce of 15 bytes", member("nonce", QString::fromLatin1(QByteArray(15, 'n').toBase64())),
         StageSyncOutcome::badPayload},
        {"echo of 17 bytes", member("echo", QString::fromLatin1(QByteArray(17, 'e').toBase64())),
         StageSyncOutcome::badPayload},
        {"echo as number", member("echo", 7), StageSyncOutcome::badPayload},
        {"nonce not Base64", member("nonce", QStringLiteral("****************************")),
         StageSyncOutcome::badPayload},
        {"answering no challenge", [] { return packet(*StageSyncCodec::encodeState(sample())); },
         StageSyncOutcome::unanswered},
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
             // A '*' inside the hmac string breaks its Base64, so the envelope fails to parse and
             // is reported as malformed rather than unauthenticated.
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
    // A fresh receiver for each row, so no sender recorded by an earlier row can turn a later one
    // stale.
    for (const Refusal& r : refusals) {
        Receiver receiver;
        // Sharing the probe's handshake keeps `good` a valid answer for every fresh receiver.
        receiver.handshake = probe.handshake;  // `good` answers its challenge
        receiver.inbound.setHandshake(receiver.handshake);
        const StageSyncInbound::Result result = receiver.inbound.process(r.datagram());
        EXPECT_EQ(result.outcome, r.outcome) << r.name;
        EXPECT_FALSE(result.state) << r.name;
        // Nothing was recorded: the genuine state still passes afterwards.
        EXPECT_EQ(receiver.inbound.process(good).outcome, StageSyncOutcome::accepted) << r.name;
    }
}

TEST(StageSyncCodec, EveryTruncationIsRefused)
{
    Receiver receiver;
    const QByteArray good = receiver.answering(sample());
    // Every proper prefix, from zero bytes up to one byte short, must be refused as malformed or
    // unauthenticated. The full datagram is accepted afterwards, showing that no prefix recorded
    // anything.
    for (qsizetype length = 0; length < good.size(); ++length) {
        const StageSyncOutcome outcome = receiver.inbound.process(good.left(length)).outcome;
        EXPECT_TRUE(outcome == StageSyncOutcome::malformed || outcome == StageSyncOutcome::unauthenticated) << length;
    }
    EXPECT_EQ(receiver.inbound.process(good).outcome, StageSyncOutcome::accepted);
}

TEST(StageSyncCodec, WithoutAKeyEverythingIsDropped)
{
    // No setKey call, so even a correctly signed datagram is dropped.
    StageSyncInbound inbound([] { return 0.0; });
    EXPECT_EQ(inbound.process(*StageSyncCodec::signedDatagram(kKey, sample())).outcome, StageSyncOutcome::noKey);
}

// What a received state answers: the receiver's challenge at a time of its
// clock, or one of these.
constexpr double kAnswersNothing = -1.0;
// The negative markers can never equal a clock reading, since the loop treats any answer at or
// above zero as a time.
constexpr double kAnswersAnEarlierRun = -2.0;  // a challenge of the receiver's earlier run
constexpr double kCarriesOwnChallenge = -3.0;  // the receiver's own state, looped back

struct ReceiveStep {
    const char* name;
    double timestamp;
    QString instance;
    bool playing;
    // Set after the echo is drawn, because challengeAt restores the clock it changes.
    double now;      // the receiver's monotonic seconds at arrival
    double answers;  // see above
    StageSyncOutcome outcome;
};

// Any authentic packet ever sent used to pass again, and a sender instance
// not seen before passed at any timestamp: a recording of an earlier run
// made a restarted backup fire an old cue and a live master fence itself.
TEST(StageSyncHandshake, StatesPassOnlyWhenTheyAnswerARecentChallengeAndAreNewerThanTheirSendersLast)
{
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    // Trace: the first replay, at 2.9, still answers a live challenge and fails only on its
    // timestamp; at 3.0 that challenge has expired. At 50.2 a challenge from 48.5 (two periods
    // back) still counts, but at 50.3 one from 47.5 (three periods back) does not. At 50.6, A
    // answers correctly but 10.0 is below its last accepted 10.25, so it is stale. An anonymous
    // sender silent for 3.5 seconds starts over, so its timestamp 2.0 is accepted.
    const ReceiveStep steps[] = {
        {"first", 10.0, a, true, 0.0, 0.0, StageSyncOutcome::accepted},
        {"duplicate", 10.0, a, true, 0.1, 0.0, StageSyncOutcome::duplicate},
        {"second state at one clock reading", 10.0, a, false, 0.1, 0.0, StageSyncOutcome::accepted},
        {"newer", 10.25, a, true, 0.3, 0.0, StageSyncOutcome::accepted},
        {"late (reordered)", 10.1, a, true, 0.4, 0.0, StageSyncOutcome::stale},
        {"replay of the first within the challenge's life", 10.0, a, true, 2.9, 0.0, StageSyncOutcome::stale},
        {"replay of the first once its challenge expired", 10.0, a, true, 3.0, 0.0, StageSyncOutcome::unanswered},
        {"replay of the first much later", 10.0, a, true, 50.0, 0.0, StageSyncOutcome::unanswered},
        {"new instance with a low clock, answering", 1.0, b, true, 50.1, 50.0, StageSyncOutcome::accepted},
        {"new instance answering a challenge of two periods ago", 1.0, QStringLiteral("C"), true, 50.2, 48.5,
         StageSyncOutcome::accepted},
        {"new instance answering a challenge of three periods ago", 1.0, QStringLiteral("D"), true, 50.3, 47.5,
         StageSyncOutcome::unanswered},
        {"new instance answering nothing", 1.0, QStringLiteral("E"), true, 50.4, kAnswersNothing,
         StageSyncOutcome::unanswered},
        {"recording answering an earlier run of the receiver", 99.0, QStringLiteral("F"), true, 50.5,
         kAnswersAnEarlierRun, StageSyncOutcome::unanswered},
        {"old instance answering but older than its last", 10.0, a, true, 50.6, 50.6, StageSyncOutcome::stale},
        {"the receiver's own state looped back", 7.0, QStringLiteral("SELF"), true, 50.7, kCarriesOwnChallenge,
         StageSyncOutcome::accepted},
        {"anonymous", 20.0, QString(), true, 60.0, 60.0, StageSyncOutcome::accepted},
        {"anonymous replay", 19.0, QString(), true, 61.0, 60.0, StageSyncOutcome::stale},
        {"anonymous after a silence past a challenge's life (rebooted)", 2.0, QString(), true, 63.5, 63.5,
         StageSyncOutcome::accepted},
    };
    Receiver receiver;
    // A second receiver stands in for an earlier run: its challenges are valid in form but were
    // never issued by `receiver`.
    Receiver earlierRun;
    for (const ReceiveStep& step : steps) {
        StageSyncState state = sample();
        state.timestamp = step.timestamp;
        state.senderInstanceID = step.instance;
        state.isPlaying = step.playing;
        if (step.answers >= 0.0)
            state.echo = receiver.challengeAt(step.answers);
        else if (step.answers == kAnswersAnEarlierRun)
            state.echo = earlierRun.challengeAt(step.now);
        else if (step.answers == kCarriesOwnChallenge)
            state.nonce = receiver.challengeAt(step.now);
        // The clock advances only now, so the arrival time and the time of the answered challenge
        // can differ.
        receiver.now = step.now;
        EXPECT_EQ(receiver.inbound.process(*StageSyncCodec::signedDatagram(kKey, state)).outcome, step.outcome)
            << step.name;
    }
}

// Whom a machine answers: the challenge of the last state it accepted; a
// state answering nothing teaches its challenge only when nothing was
// accepted lately, and a master's such state is answered at once, once per
// challenge and period, at most sixteen a period.
TEST(StageSyncHandshake, TheLivePeersChallengeIsAnsweredAndReplaysCannotTurnItAway)
{
    // Drives the handshake directly, without datagrams, so the learnt echo can be read after each
    // step.
    Receiver receiver;
    StageSyncHandshake& handshake = *receiver.handshake;
    auto from = [](char challenge, bool ack) {
        StageSyncState state = sample();
        state.nonce = QByteArray(16, challenge);
        state.isAck = ack;
        return state;
    };
    EXPECT_TRUE(handshake.stamp().echo.isEmpty());
    EXPECT_EQ(handshake.stamp().nonce.size(), StageSyncCodec::kNonceBytes);

    EXPECT_TRUE(handshake.unanswered(from('x', false)));  // nothing accepted yet: learnt, and answered at once
    EXPECT_EQ(handshake.stamp().echo, QByteArray(16, 'x'));
    EXPECT_FALSE(handshake.unanswered(from('x', false)));  // once a period
    EXPECT_FALSE(handshake.unanswered(from('y', true)));   // acknowledgements are not answered at once
    EXPECT_EQ(handshake.stamp().echo, QByteArray(16, 'y'));

    handshake.accepted(from('L', false));  // the live peer
    EXPECT_EQ(handshake.stamp().echo, QByteArray(16, 'L'));
    // At 1.9 the live peer's challenge, accepted at 0, is still held, so a replay cannot replace
    // it. By 2.1 the hold has passed.
    receiver.now = 1.9;
    (void)handshake.unanswered(from('r', false));  // a replay
    EXPECT_EQ(handshake.stamp().echo, QByteArray(16, 'L'));
    receiver.now = 2.1;  // the peer silent past the hold: the next voice is learnt
    (void)handshake.unanswered(from('n', false));
    EXPECT_EQ(handshake.stamp().echo, QByteArray(16, 'n'));

    // Forty distinct challenges in one period: only kMaxDirectAnswersPerPeriod of them get a
    // direct answer.
    receiver.now = 10.0;
    int answered = 0;
    for (char c = 'A'; c < 'A' + 40; ++c)
        answered += handshake.unanswered(from(c, false)) ? 1 : 0;
    EXPECT_EQ(answered, int(StageSyncHandshake::kMaxDirectAnswersPerPeriod));
    receiver.now = 11.0;
    EXPECT_TRUE(handshake.unanswered(from('A', false)));  // a new period

    handshake.forgetPeer();
    EXPECT_TRUE(handshake.stamp().echo.isEmpty());
    // Each run draws its own challenges.
    Receiver other;
    // Two runs give different challenges at the same clock reading. Within one run the challenge
    // is fixed across a one-second period (11.0 to 11.99) and changes at 12.0.
    EXPECT_NE(other.challengeAt(11.0), receiver.challengeAt(11.0));
    EXPECT_NE(receiver.challengeAt(11.0), receiver.challengeAt(12.0));
    EXPECT_EQ(receiver.challengeAt(11.0), receiver.challengeAt(11.99));
}

TEST(StageSyncFreshness, SixtyFourSendersAreKept)
{
    Receiver receiver;
    // Each sender answers the current challenge, so its state can only be refused on freshness.
    auto from = [&receiver](int sender, double timestamp) {
        StageSyncState state = sample();
        state.senderInstanceID = QString::number(sender);
        state.timestamp = timestamp;
        return receiver.answering(state);
    };
    for (int sender = 0; sender < 64; ++sender) {
        // Advancing the clock by one second per sender moves each state into a new challenge
        // period. The last accepted timestamp of all sixty-four senders must still be remembered
        // afterwards.
        receiver.now += 1.0;
        ASSERT_EQ(receiver.inbound.process(from(sender, 100.0)).outcome, StageSyncOutcome::accepted);
    }
    for (int sender = 0; sender < 64; ++sender)
        EXPECT_EQ(receiver.inbound.process(from(sender, 99.0)).outcome, StageSyncOutcome::stale) << sender;
}

}  // namespace
}  // namespace tv::control::test
