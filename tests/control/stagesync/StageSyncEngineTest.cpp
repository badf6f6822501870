// The stage-sync engine on one machine: settings and their reactions, the
// keyring, the listener and its retry, the backup's watch of its master,
// promotion, arbitration and fencing. The peer is the test, sending signed
// datagrams through the relay endpoint.

#include "StageSyncFixture.h"

#include "diagnostics/AppLogger.h"

#include <limits>

namespace tv::control::test {
namespace {

using model::StageSyncState;
using model::SyncRedundancyRole;

// kHere is the address of the endpoint the engine under test listens on. kPeer is the address
// stored as its peer, so its acknowledgements go there (the check after the first mirrored state
// expects host kPeer).
const QString kHere = QStringLiteral("10.0.0.1");
const QString kPeer = QStringLiteral("10.0.0.2");

// Each test gets one machine with instance ID "BBBB" and a host clock 100 s ahead of the
// scheduler. As master at time zero, its electedAt therefore reads 100.0.
class StageSyncEngineTest : public StageSyncFixture {
protected:
    StageSyncEngine& engine() { return *here->engine; }
    StageSyncRelay::Endpoint& channel() { return *here->channel; }
    // Delivers `state` the way a live peer would, answering this machine's current challenge, then
    // settles so the engine has reacted before the test reads it.
    void receive(const StageSyncState& state)
    {
        channel().arrive(answered(*here, state));
        settle();
    }
    // machine() settles before returning, so the keyring read has finished before any test body
    // starts.
    std::unique_ptr<Machine> here = machine(kHere, kPeer, QStringLiteral("BBBB"), 100.0);
};

TEST_F(StageSyncEngineTest, WithNothingStoredTheSettingsTakeTheirDefaults)
{
    EXPECT_EQ(engine().peerIPAddress(), kPeer);  // the fixture stored one
    EXPECT_EQ(engine().syncPort(), 53001);
    EXPECT_TRUE(engine().isAutoTakeoverEnabled());
    EXPECT_TRUE(engine().isAutoFencingEnabled());
    EXPECT_EQ(engine().currentRole(), SyncRedundancyRole::standalone);
    EXPECT_EQ(engine().sharedSecret(), kSecret);
}

// 0, 70000 and -5 are not usable UDP port numbers (1 to 65535). The string "53002" and the double
// 53002.5 have the wrong stored type even though the number would fit. Each case must read back as
// 53001.
TEST_F(StageSyncEngineTest, AStoredPortOutOfRangeOrNotAnIntegerMeansTheDefault)
{
    const std::function<void(platform::UserDefaults&)> stores[] = {
        [](platform::UserDefaults& d) { (void)d.setInteger(QStringLiteral("stageSyncPort"), 0); },
        [](platform::UserDefaults& d) { (void)d.setInteger(QStringLiteral("stageSyncPort"), 70000); },
        [](platform::UserDefaults& d) { (void)d.setInteger(QStringLiteral("stageSyncPort"), -5); },
        [](platform::UserDefaults& d) { (void)d.setString(QStringLiteral("stageSyncPort"), QStringLiteral("53002")); },
        [](platform::UserDefaults& d) { (void)d.setDouble(QStringLiteral("stageSyncPort"), 53002.5); },
    };
    for (const auto& store : stores) {
        auto defaults = platform::UserDefaults::temporary();
        store(*defaults);
        platform::InMemorySecretStore secrets;
        StageSyncEngine::Options options;
        options.secrets = &secrets;
        options.channel = relay.endpoint(QStringLiteral("10.9.9.9"));
        options.defaults = defaults.get();
        options.scheduler = &scheduler;
        options.errors = &errors.manager();
        StageSyncEngine other(std::move(options));
        EXPECT_EQ(other.syncPort(), 53001);
    }
}

TEST_F(StageSyncEngineTest, WithoutASecretAMasterStaysStoppedAndWarnsOnceInFiveSeconds)
{
    // A secret of only white space counts as none; nothing is written to the keyring (checked
    // below).
    engine().setSharedSecret(QStringLiteral(" \n "));
    settle();
    engine().setRole(SyncRedundancyRole::master);
    settle();
    EXPECT_FALSE(engine().isRunning());
    // Exactly one entry, and its message names the role that could not start.
    ASSERT_EQ(entriesTitled(QStringLiteral("Stage Sync Shared Secret Required")), 1);
    EXPECT_TRUE(errors.history().front().message.contains(QStringLiteral("Master (Primary)")));

    // One second later the backup role is refused too, but it is still within five seconds of the
    // first warning, so the count stays at one.
    advance(1.0);
    engine().setRole(SyncRedundancyRole::backup);
    settle();
    EXPECT_EQ(entriesTitled(QStringLiteral("Stage Sync Shared Secret Required")), 1);
    EXPECT_FALSE(here->secrets->stored().has_value());  // white space only: no item

    // Setting a real secret starts the engine in the role it already has, with no second setRole.
    engine().setSharedSecret(kSecret);
    settle();
    EXPECT_TRUE(engine().isRunning());
    EXPECT_TRUE(channel().isListening());
}

// A keyring that never answered left the role set and the engine stopped
// without a word.
TEST_F(StageSyncEngineTest, AStartBeforeTheKeyringAnswersWaitsForItAndSaysSoOnceWhenItIsSlow)
{
    // With completions held, the engine's first keyring read stays pending until releaseHeld runs.
    platform::InMemorySecretStore held(kSecret);
    held.setHoldCompletions(true);
    StageSyncEngine::Options options;
    options.secrets = &held;
    auto endpoint = relay.endpoint(QStringLiteral("10.0.0.8"));
    StageSyncRelay::Endpoint* channel = endpoint.get();
    options.channel = std::move(endpoint);
    auto defaults = platform::UserDefaults::temporary();
    options.defaults = defaults.get();
    options.scheduler = &scheduler;
    options.errors = &errors.manager();
    StageSyncEngine waiting(std::move(options));

    // While the read is pending, the engine does not know whether a secret exists. It neither
    // starts nor reports a missing secret.
    waiting.setRole(SyncRedundancyRole::master);
    settle();
    EXPECT_FALSE(waiting.isRunning());
    EXPECT_EQ(entriesTitled(QStringLiteral("Stage Sync Shared Secret Required")), 0);
    // A keyring silent for long is reported once, and still waited for.
    advance(StageSyncEngine::kSecretReadPatience - 0.05);
    // 50 ms short of the patience nothing is reported; the next 0.1 s carries past it by 50 ms.
    EXPECT_EQ(entriesTitled(QStringLiteral("Stage Sync Shared Secret Unreadable")), 0);
    advance(0.1);
    EXPECT_EQ(entriesTitled(QStringLiteral("Stage Sync Shared Secret Unreadable")), 1);
    // An explicit start while still waiting neither starts the engine nor repeats the warning,
    // even a minute later.
    waiting.start();
    advance(60.0);
    EXPECT_EQ(entriesTitled(QStringLiteral("Stage Sync Shared Secret Unreadable")), 1);
    EXPECT_FALSE(waiting.isRunning());

    // Releasing the held read hands over kSecret; the waiting master role then starts and binds.
    held.releaseHeld(0);
    settle();
    EXPECT_TRUE(waiting.isRunning());
    EXPECT_TRUE(channel->isListening());
}

TEST_F(StageSyncEngineTest, SecretChangesAreWrittenOneAtATimeAndTheNewestWins)
{
    // Held completions keep the write of "one" in flight, so the later calls must queue behind it.
    here->secrets->setHoldCompletions(true);
    engine().setSharedSecret(QStringLiteral("one"));
    engine().setSharedSecret(QStringLiteral("two"));
    engine().setSharedSecret(QStringLiteral("  three\n"));
    // With three calls, only "one" is written at once. "two" is replaced by "three" while queued,
    // so two writes happen in all, and the second stores the trimmed "three".
    ASSERT_EQ(here->secrets->heldCount(), 1u);  // the others wait for the first
    here->secrets->releaseHeld(0);
    ASSERT_EQ(here->secrets->heldCount(), 1u);
    here->secrets->releaseHeld(0);
    EXPECT_EQ(here->secrets->heldCount(), 0u);
    EXPECT_EQ(here->secrets->stored(), QStringLiteral("three"));
    EXPECT_EQ(here->secrets->writeCount(), 2);

    const int before = here->secrets->writeCount();
    here->secrets->setHoldCompletions(false);
    // After trimming, the text equals what is already stored, so no write is issued.
    engine().setSharedSecret(QStringLiteral("  three\n"));  // the same text again
    settle();
    EXPECT_EQ(here->secrets->writeCount(), before);
}

// A failed keyring write used to lose the stored secret silently.
TEST_F(StageSyncEngineTest, AFailedSecretWriteKeepsTheStoredOneAndWarnsWithTheKeyringsText)
{
    // Every write fails with this text, which must appear in the warning.
    here->secrets->setWriteError(QStringLiteral("The keyring is locked"));
    engine().setSharedSecret(QStringLiteral("new secret"));
    settle();
    // The keyring still holds the secret from before the failed write.
    EXPECT_EQ(here->secrets->stored(), kSecret);
    ASSERT_EQ(entriesTitled(QStringLiteral("Stage Sync Shared Secret Not Stored")), 1);
    EXPECT_TRUE(errors.history().front().message.contains(QStringLiteral("The keyring is locked")));
    EXPECT_EQ(engine().sharedSecret(), QStringLiteral("new secret"));  // this session still uses it
}

// Without a read error the keyring simply holds nothing, and the engine is loaded with no warning.
// With one, it is loaded plus one "Unreadable" entry. The error manager is shared across passes,
// so the count is taken as a difference.
TEST_F(StageSyncEngineTest, AFailedSecretReadWarnsButNothingStoredDoesNot)
{
    for (const bool fails : {false, true}) {
        platform::InMemorySecretStore secrets;
        if (fails)
            secrets.setReadError(QStringLiteral("No keyring service"));
        StageSyncEngine::Options options;
        options.secrets = &secrets;
        options.channel = relay.endpoint(QStringLiteral("10.9.9.9"));
        options.scheduler = &scheduler;
        auto defaults = platform::UserDefaults::temporary();
        options.defaults = defaults.get();
        options.errors = &errors.manager();
        const int before = entriesTitled(QStringLiteral("Stage Sync Shared Secret Unreadable"));
        StageSyncEngine other(std::move(options));
        settle();
        EXPECT_TRUE(other.isSecretLoaded());
        EXPECT_EQ(entriesTitled(QStringLiteral("Stage Sync Shared Secret Unreadable")) - before, fails ? 1 : 0);
        EXPECT_EQ(secrets.writeCount(), 0);  // nothing was overwritten
    }
}

TEST_F(StageSyncEngineTest, TheSecretAppearsInNoLogLineOrEntry)
{
    QStringList lines;
    // The sink captures every log message; it references the local list, so it is cleared before
    // the list goes out of scope.
    diagnostics::AppLogger::setSink([&lines](const diagnostics::AppLogger::Record& r) { lines << r.message; });
    // A failing write forces a warning whose text carries the keyring's message, giving the secret
    // a chance to leak into an entry.
    here->secrets->setWriteError(QStringLiteral("denied"));
    engine().setSharedSecret(QStringLiteral("hunter2-secret"));
    engine().setRole(SyncRedundancyRole::master);
    // A datagram signed with another secret takes the path for unauthenticated packets, which
    // logs.
    channel().arrive(datagram(masterState(1.0), QStringLiteral("wrong")));
    advance(1.0);
    diagnostics::AppLogger::setSink(nullptr);
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("hunter2"))) << line.toStdString();
    for (const diagnostics::ErrorLogEntry& entry : errors.history())
        EXPECT_FALSE((entry.title + entry.message).contains(QStringLiteral("hunter2")));
    // At least one line was logged, so the checks above did not pass on an empty list.
    EXPECT_GE(lines.size(), 1);
}

TEST_F(StageSyncEngineTest, PeerAndPortChangesReactOnlyToNewValues)
{
    // The stored peer is set again; an unchanged value resets nothing.
    engine().setPeerIPAddress(kPeer);
    EXPECT_EQ(channel().peerResets, 0);

    engine().setSyncPort(53010);  // standalone: stored, nothing starts
    settle();
    EXPECT_EQ(here->defaults->integerValue(QStringLiteral("stageSyncPort")), 53010);
    EXPECT_EQ(channel().listenCount, 0);

    // As backup, one answered master state connects it.
    engine().setRole(SyncRedundancyRole::backup);
    receive(masterState(1.0));
    ASSERT_TRUE(engine().isPeerConnected());
    const int listens = channel().listenCount;
    // A new peer address drops the connection and the last heartbeat, and writes the new address
    // to defaults.
    engine().setPeerIPAddress(QStringLiteral("10.0.0.3"));
    EXPECT_FALSE(engine().isPeerConnected());
    EXPECT_FALSE(engine().lastHeartbeatTime());
    EXPECT_EQ(channel().listenCount, listens);  // the listener stays
    EXPECT_EQ(here->defaults->stringValue(QStringLiteral("stageSyncPeerIP")), QStringLiteral("10.0.0.3"));

    // Changing the port while running rebinds: one more listen, now on 53011.
    engine().setSyncPort(53011);
    settle();
    EXPECT_EQ(channel().listenCount, listens + 1);
    EXPECT_EQ(channel().listenPort, 53011);
}

TEST_F(StageSyncEngineTest, AListenerThatCannotBindRetriesEverySecondUntilStandalone)
{
    // Three bind failures are queued, so attempts one to three fail and the fourth binds.
    channel().bindErrors = {QStringLiteral("Address in use"), QStringLiteral("Address in use"),
                            QStringLiteral("Address in use")};
    engine().setRole(SyncRedundancyRole::backup);
    settle();
    EXPECT_EQ(channel().listenCount, 1);
    ASSERT_EQ(entriesTitled(QStringLiteral("Stage Sync Listener Lost")), 1);
    const diagnostics::ErrorLogEntry lost = errors.history().front();
    EXPECT_EQ(lost.message, QStringLiteral("Could not bind the redundancy sync listener on port 53001: Address in use. "
                                           "Retrying automatically."));
    EXPECT_EQ(lost.actionTitle, QStringLiteral("Retry Now"));

    // The retry is due one second after the failure: nothing at 0.99 s, attempt two at 1.01 s.
    advance(0.99);
    EXPECT_EQ(channel().listenCount, 1);
    advance(0.02);
    EXPECT_EQ(channel().listenCount, 2);

    lost.actionHandler();  // Retry Now: at once, and the pending retry is gone
    settle();
    EXPECT_EQ(channel().listenCount, 3);
    // Retry Now restarted the one-second wait at attempt three. Half a second later nothing has
    // run; past one second attempt four binds.
    advance(0.5);
    EXPECT_EQ(channel().listenCount, 3);
    advance(0.51);
    EXPECT_EQ(channel().listenCount, 4);
    EXPECT_TRUE(channel().isListening());

    // A listener that fails after binding reports a different message from a bind failure.
    channel().failListener(QStringLiteral("Network down"));
    settle();
    EXPECT_TRUE(errors.history().front().message.startsWith(
        QStringLiteral("The redundancy sync listener failed on port 53001: Network down.")));
    // Going standalone cancels the pending retry: three seconds later the count is still four.
    engine().setRole(SyncRedundancyRole::standalone);
    advance(3.0);
    EXPECT_EQ(channel().listenCount, 4);
}

TEST_F(StageSyncEngineTest, StopKeepsTheRoleAndElectionButClearsTheConnection)
{
    engine().setRole(SyncRedundancyRole::master);
    receive(masterState(1.0, 0, QStringLiteral("ZZZZ")));  // an older master: this one keeps the role
    ASSERT_TRUE(engine().isPeerConnected());
    const double electedAt = engine().electedAt();
    // stop drops the link and the heartbeat but keeps the role, the election time and the last
    // peer state.
    engine().stop();
    EXPECT_EQ(engine().currentRole(), SyncRedundancyRole::master);
    EXPECT_EQ(engine().electedAt(), electedAt);
    EXPECT_TRUE(engine().peerState());
    EXPECT_FALSE(engine().isPeerConnected());
    EXPECT_FALSE(engine().lastHeartbeatTime());

    // Standalone clears electedAt to 0 and leaves the epoch at 1.
    engine().setRole(SyncRedundancyRole::standalone);
    EXPECT_EQ(engine().currentEpoch(), 1u);
    EXPECT_EQ(engine().electedAt(), 0.0);
}

// age is the seconds between the last master state and the backup tick at start + 3.0. connected
// and takesOver are the expected results after that tick.
struct AgeCase {
    double age;
    bool connected;
    bool takesOver;
};

TEST_F(StageSyncEngineTest, TheBackupTakesOverOnlyPastTwoSecondsOfSilence)
{
    // Exactly 2.0 s still counts as connected; only an age above two seconds disconnects and takes
    // over.
    for (const AgeCase c : {AgeCase{1.99, true, false}, AgeCase{2.0, true, false}, AgeCase{2.01, false, true}}) {
        auto backup = machine(QStringLiteral("10.1.0.1"), kPeer, QStringLiteral("B"), 0.0);
        int takeovers = 0;
        backup->engine->setOnTakeoverTriggered([&takeovers] { ++takeovers; });
        backup->engine->setRole(SyncRedundancyRole::backup);
        settle();
        // Backup ticks fall on every half second from here.
        const double start = seconds();
        // The state arrives at start + 3.0 − age, so at the tick at start + 3.0 its age is exactly
        // c.age. For example, 2.01 arrives at start + 0.99.
        advance(3.0 - c.age);
        backup->channel->arrive(answered(*backup, masterState(seconds())));
        settle();
        ASSERT_TRUE(backup->engine->isPeerConnected());
        // This lands exactly on start + 3.0, a backup tick.
        advance(start + 3.0 - seconds());

        EXPECT_EQ(backup->engine->isPeerConnected(), c.connected) << c.age;
        EXPECT_EQ(takeovers, c.takesOver ? 1 : 0) << c.age;
        // The next pass builds a machine at the same address, so the relay is told to forget this
        // one first.
        relay.forget(QStringLiteral("10.1.0.1"));
    }
}

// Ages on the wall clock took a live master over when the clock stepped
// forward, and missed a dead one when it stepped back.
TEST_F(StageSyncEngineTest, AWallClockStepNeitherTakesOverNorHidesASilentMaster)
{
    int takeovers = 0;
    engine().setOnTakeoverTriggered([&takeovers] { ++takeovers; });
    engine().setRole(SyncRedundancyRole::backup);
    // Eight states 0.25 s apart while the wall clock jumps +1 h and −2 h in turn. Silence is
    // measured on the monotonic clock, which follows the scheduler, so nothing is taken over.
    for (int i = 0; i < 8; ++i) {
        receive(masterState(seconds()));
        wall = wall.addSecs(i % 2 ? 3600 : -7200);  // the system clock jumps about
        advance(0.25);
    }
    EXPECT_EQ(takeovers, 0);
    EXPECT_TRUE(engine().isPeerConnected());

    // A day back on the wall clock, then 2.6 s with no state: the takeover still comes.
    wall = wall.addSecs(-86400);
    advance(2.6);
    EXPECT_EQ(takeovers, 1);
    advance(60.0);
    EXPECT_EQ(takeovers, 1);  // once per silence

    // A new state clears the alert, so the next silence of 2.6 s triggers a second takeover.
    receive(masterState(seconds()));
    EXPECT_FALSE(engine().takeoverAlertTriggered());
    advance(2.6);
    EXPECT_EQ(takeovers, 2);
}

TEST_F(StageSyncEngineTest, WithoutAutomaticTakeoverSilenceOnlyDisconnects)
{
    int takeovers = 0;
    engine().setOnTakeoverTriggered([&takeovers] { ++takeovers; });
    // With automatic takeover off, three seconds of silence only disconnect.
    engine().setAutoTakeoverEnabled(false);
    engine().setRole(SyncRedundancyRole::backup);
    receive(masterState(seconds()));
    advance(3.0);
    EXPECT_EQ(takeovers, 0);
    EXPECT_FALSE(engine().isPeerConnected());
    // A manual trigger still runs the callback and raises the alert.
    engine().triggerTakeover(false);
    EXPECT_EQ(takeovers, 1);
    EXPECT_TRUE(engine().takeoverAlertTriggered());
}

TEST_F(StageSyncEngineTest, AStateFromThisProcessChangesNothing)
{
    engine().setRole(SyncRedundancyRole::backup);
    // The state carries this engine's own instance ID and is ignored: no heartbeat and no peer
    // state.
    receive(masterState(1.0, 1, engine().instanceID()));
    EXPECT_FALSE(engine().lastHeartbeatTime());
    EXPECT_FALSE(engine().peerState());

    receive(masterState(2.0, 1, QString()));  // no instance id is never loopback
    EXPECT_TRUE(engine().lastHeartbeatTime());
}

TEST_F(StageSyncEngineTest, TheBackupMirrorsAndAcknowledgesMasterStatesButNotAcknowledgements)
{
    std::vector<StageSyncState> mirrored;
    engine().setOnPeerStateReceived([&mirrored](const StageSyncState& s) { mirrored.push_back(s); });
    engine().setRole(SyncRedundancyRole::backup);
    settle();
    receive(masterState(1.0));
    ASSERT_EQ(mirrored.size(), 1u);
    ASSERT_EQ(channel().sent.size(), 1u);
    // The only datagram sent is the acknowledgement. It carries no cue, electedAt 0 and this
    // engine's instance ID.
    const auto ack = StageSyncCodec::decodeState(StageSyncCodec::decodePacket(channel().sent[0].datagram)->payload);
    ASSERT_TRUE(ack);
    EXPECT_TRUE(ack->isAck);
    EXPECT_FALSE(ack->activeCueID);
    EXPECT_EQ(ack->electedAt, 0.0);
    EXPECT_EQ(ack->senderInstanceID, engine().instanceID());
    EXPECT_EQ(channel().sent[0].host, kPeer);

    // An acknowledgement from another instance is neither mirrored nor acknowledged back, yet the
    // link stays up.
    StageSyncState second = masterState(2.0, 1, QStringLiteral("OTHER"));
    second.isAck = true;
    receive(second);
    EXPECT_EQ(mirrored.size(), 1u);
    EXPECT_EQ(channel().sent.size(), 1u);
    EXPECT_TRUE(engine().isPeerConnected());
}

struct PromotionCase {
    // peerEpoch is absent when no peer state is heard before the takeover.
    std::optional<std::uint64_t> peerEpoch;
    std::uint64_t ownEpoch;
    std::uint64_t expected;
};

TEST_F(StageSyncEngineTest, PromotionTakesTheLargerOfItsEpochAndThePeersPlusOne)
{
    const std::uint64_t top = StageSyncCodec::kMaxEpoch;
    // Worked: no peer with own 1 gives 1. Peer 4 with own 2 gives max(2, 5) = 5. Peer 1 with own 7
    // gives max(7, 2) = 7. Peer at kMaxEpoch gives kMaxEpoch, never more.
    for (const PromotionCase c : {PromotionCase{std::nullopt, 1, 1}, PromotionCase{4, 2, 5}, PromotionCase{1, 7, 7},
                                  PromotionCase{top, 1, top}}) {
        auto backup = machine(QStringLiteral("10.2.0.1"), kPeer, QStringLiteral("B"), 50.0);
        StageSyncEngine& e = *backup->engine;
        // Raise the own epoch by promotions against a peer one below.
        e.setRole(SyncRedundancyRole::backup);
        // To reach own epoch n, the engine hears a master at n − 1 and promotes (n − 1 + 1 = n).
        // Demoting keeps that epoch, as the assertion checks.
        if (c.ownEpoch > 1) {
            backup->channel->arrive(answered(*backup, masterState(seconds(), c.ownEpoch - 1, QStringLiteral("OLD"))));
            settle();
            e.promoteToMaster();
            e.demoteToBackup();
            ASSERT_EQ(e.currentEpoch(), c.ownEpoch);
        }
        if (c.peerEpoch) {
            backup->channel->arrive(
                answered(*backup, masterState(seconds() + 1.0, *c.peerEpoch, QStringLiteral("NEW"))));
            settle();
        } else {
            // Only the case without a peer uses own epoch 1, and there no peer state may have been
            // heard.
            ASSERT_FALSE(e.peerState() && c.ownEpoch == 1);
        }
        advance(0.1);
        e.triggerTakeover(true);
        EXPECT_EQ(e.currentRole(), SyncRedundancyRole::master);
        EXPECT_EQ(e.currentEpoch(), c.expected);
        // electedAt is read on this machine's host clock, 50 s ahead of the scheduler.
        EXPECT_DOUBLE_EQ(e.electedAt(), seconds() + 50.0);
        relay.forget(QStringLiteral("10.2.0.1"));
    }
}

struct ArbitrationCase {
    const char* name;
    std::uint64_t peerEpoch;
    // The instance ID compared against the local "BBBB" is peerInstance; keeps says whether local
    // stays master; reason is the exact text expected.
    double peerElectedAt;  // on the peer's clock; 0: judged by its timestamp
    double peerTimestamp;
    const char* peerInstance;
    bool keeps;
    const char* reason;
};

TEST_F(StageSyncEngineTest, ArbitrationComparesEpochsThenElectionTimesThenInstanceIDs)
{
    // This machine: epoch 2 after one promotion, elected at host time 110.
    engine().setRole(SyncRedundancyRole::backup);
    // The engine hears a master at epoch 1, waits 10 s, then promotes: epoch 2, elected at host
    // time 10 + 100 = 110.
    receive(masterState(seconds(), 1, QStringLiteral("OLD")));
    advance(10.0);
    engine().promoteToMaster();
    ASSERT_EQ(engine().currentEpoch(), 2u);
    ASSERT_DOUBLE_EQ(engine().electedAt(), 110.0);

    // Worked: a peer elected at 113.5 is 3.5 s after 110, so local keeps. Within 0.1 s the IDs
    // decide: "BBBB" beats "CCCC" and loses to "AAAA". An identical "BBBB" yields. With electedAt
    // 0, the timestamp 113.5 stands in for it.
    const ArbitrationCase cases[] = {
        {"lower peer epoch", 1, 0.0, 5.0, "AAAA", true, "Higher epoch: local 2 > peer 1"},
        {"higher peer epoch", 3, 0.0, 5.0, "CCCC", false, "Lower epoch: local 2 < peer 3"},
        {"peer elected 3.5 s later", 2, 113.5, 200.0, "AAAA", true,
         "Incumbent priority: local master elected prior to peer (3.50s earlier)"},
        {"peer elected 3.5 s earlier", 2, 106.5, 200.0, "CCCC", false,
         "Incumbent yield: peer master elected prior to local (3.50s earlier)"},
        {"within 0.1 s, local id first", 2, 110.05, 200.0, "CCCC", true,
         "Deterministic instance ID arbitration (local won)"},
        {"within 0.1 s, peer id first", 2, 109.95, 200.0, "AAAA", false,
         "Deterministic instance ID arbitration (local lost)"},
        {"identical ids yield", 2, 110.0, 200.0, "BBBB", false, "Deterministic instance ID arbitration (local lost)"},
        {"electedAt 0 judged by timestamp", 2, 0.0, 113.5, "AAAA", true,
         "Incumbent priority: local master elected prior to peer (3.50s earlier)"},
    };
    for (const ArbitrationCase& c : cases) {
        StageSyncState peer = masterState(c.peerTimestamp, c.peerEpoch, QString::fromLatin1(c.peerInstance));
        peer.electedAt = c.peerElectedAt;
        // Arbitration is called directly here, with no datagram and no fencing.
        const auto [keeps, reason] = engine().arbitrateDualMaster(peer);
        EXPECT_EQ(keeps, c.keeps) << c.name;
        EXPECT_EQ(reason, QString::fromLatin1(c.reason)) << c.name;
    }
}

TEST_F(StageSyncEngineTest, AMasterThatLosesArbitrationFencesItselfToBackup)
{
    engine().setRole(SyncRedundancyRole::master);
    settle();
    ASSERT_GT(engine().electedAt(), 0.0);
    // A master at epoch 1 hears one at epoch 5 and fences to backup, clearing its election time.
    // The message quotes the peer's machine ID.
    receive(masterState(seconds(), 5, QStringLiteral("ZZZZ")));

    EXPECT_EQ(engine().currentRole(), SyncRedundancyRole::backup);
    EXPECT_EQ(engine().currentEpoch(), 1u);  // fencing never changes the epoch
    EXPECT_EQ(engine().electedAt(), 0.0);
    EXPECT_FALSE(engine().isDualMasterConflict());
    ASSERT_EQ(entriesTitled(QStringLiteral("Stage Sync Auto-Fenced: Demoted to Backup")), 1);
    EXPECT_EQ(errors.history().front().message,
              QStringLiteral("Another Master node ('peer') claimed priority (Epoch 5 vs 1, Lower epoch: local 1 < peer "
                             "5). This node safely demoted itself to Backup to prevent split-brain playback."));
}

TEST_F(StageSyncEngineTest, WithoutAutoFencingEveryStateOfAnotherMasterRaisesTheAlertUntilDemoted)
{
    engine().setAutoFencingEnabled(false);
    engine().setRole(SyncRedundancyRole::master);
    // Two states 0.25 s apart each raise the alert, giving two entries while the role stays
    // master.
    receive(masterState(seconds(), 5));
    advance(0.25);
    receive(masterState(seconds(), 5));
    EXPECT_TRUE(engine().isDualMasterConflict());
    EXPECT_EQ(engine().currentRole(), SyncRedundancyRole::master);
    ASSERT_EQ(entriesTitled(QStringLiteral("Redundancy Conflict: Dual Master Detected")), 2);
    const diagnostics::ErrorLogEntry alert = errors.history().front();
    EXPECT_EQ(alert.actionTitle, QStringLiteral("Demote to Backup"));

    // The alert's action demotes; the epoch stays 1 as in automatic fencing.
    alert.actionHandler();
    settle();
    EXPECT_EQ(engine().currentRole(), SyncRedundancyRole::backup);
    EXPECT_FALSE(engine().isDualMasterConflict());
    EXPECT_EQ(engine().currentEpoch(), 1u);
}

TEST_F(StageSyncEngineTest, AnAcknowledgementClearsADualMasterConflict)
{
    engine().setAutoFencingEnabled(false);
    engine().setRole(SyncRedundancyRole::master);
    receive(masterState(seconds(), 5));
    ASSERT_TRUE(engine().isDualMasterConflict());
    // An acknowledgement from the same peer, one second later, ends the conflict.
    StageSyncState ack = masterState(seconds() + 1.0, 5);
    ack.isAck = true;
    receive(ack);
    EXPECT_FALSE(engine().isDualMasterConflict());
}

TEST_F(StageSyncEngineTest, TheMasterBroadcastsFourTimesASecondWithItsElectionFields)
{
    // The provider's instance ID and epoch are replaced by the engine's own: epoch 1, and
    // electedAt 100 from the host clock at time zero.
    engine().setCurrentStateProvider([] {
        StageSyncState s;
        s.machineID = QStringLiteral("provider");
        s.senderInstanceID = QStringLiteral("ignored");
        s.epoch = 99;
        return s;
    });
    engine().setRole(SyncRedundancyRole::master);
    advance(1.0);
    // One second at four broadcasts a second gives exactly four sends; index 3 is the latest.
    ASSERT_EQ(channel().sent.size(), 4u);
    const auto state = StageSyncCodec::decodeState(StageSyncCodec::decodePacket(channel().sent[3].datagram)->payload);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->machineID, QStringLiteral("provider"));
    EXPECT_EQ(state->senderInstanceID, engine().instanceID());
    EXPECT_EQ(state->epoch, 1u);
    EXPECT_DOUBLE_EQ(state->electedAt, 100.0);
}

// Forged datagrams were verified and logged one by one on the main thread.
TEST_F(StageSyncEngineTest, ForgedPacketsAreCountedWithOneLogLineASecondAndOneWarningInFive)
{
    QStringList lines;
    diagnostics::AppLogger::setSink([&lines](const diagnostics::AppLogger::Record& r) {
        // Only the engine's "Dropped" lines are kept, so unrelated logging cannot change the
        // count.
        if (r.message.startsWith(QStringLiteral("[StageSyncEngine] Dropped")))
            lines << r.message;
    });
    engine().setRole(SyncRedundancyRole::backup);
    settle();
    // 300 forgeries, ten per 0.1 s, span about three seconds. Throttled to one line a second, that
    // gives three or four lines. The first line reports a single packet, since it comes at once.
    for (int i = 0; i < 300; ++i) {
        channel().arrive(datagram(masterState(i), QStringLiteral("forger")));
        if (i % 10 == 9)
            advance(0.1);
    }
    diagnostics::AppLogger::setSink(nullptr);
    // Every forgery is counted even though the log lines are throttled.
    EXPECT_EQ(channel().stats().count(StageSyncOutcome::unauthenticated), 300u);
    EXPECT_LE(lines.size(), 4) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.front().contains(QStringLiteral("Dropped 1 sync packet(s)")));
    EXPECT_EQ(entriesTitled(QStringLiteral("Stage Sync Rejected an Unauthenticated Packet")), 1);
    // No forged state counts as a heartbeat.
    EXPECT_FALSE(engine().lastHeartbeatTime());
}

}  // namespace
}  // namespace tv::control::test
