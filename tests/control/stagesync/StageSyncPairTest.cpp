// Two stage-sync engines, a master and a backup: through the seeded relay
// on the manual clock (loss, delay, duplication), with restarts and with
// recordings of earlier sessions replayed, and over real UDP sockets on two
// loopback addresses.

#include "StageSyncFixture.h"
#include "StageSyncTap.h"

#include "control/stagesync/StageSyncTransport.h"
#include "platform/SteadySeconds.h"

#include <QHostAddress>
#include <QTest>
#include <QUdpSocket>

namespace tv::control::test {
namespace {

using model::StageSyncState;
using model::SyncRedundancyRole;

const QString kA = QStringLiteral("10.0.0.2");
const QString kB = QStringLiteral("10.0.0.3");

class StageSyncPairTest : public StageSyncFixture {
protected:
    void SetUp() override
    {
        master->engine->setRole(SyncRedundancyRole::master);
        backup->engine->setRole(SyncRedundancyRole::backup);
        backup->engine->setOnTakeoverTriggered([this] { takeoverAt = seconds(); });
        settle();
    }
    // The time of the last datagram the backup accepted from the master.
    double lastDeliveredAt() const { return lastDelivered; }

    std::unique_ptr<Machine> master = machine(kA, kB, QStringLiteral("AAAA"), 1000.0);
    std::unique_ptr<Machine> backup = machine(kB, kA, QStringLiteral("BBBB"), 20.0);
    std::optional<double> takeoverAt;
    double lastDelivered = 0.0;
};

TEST_F(StageSyncPairTest, TheBackupTakesOverBetweenTwoAndTwoAndAHalfSecondsAfterTheLastStateArrived)
{
    for (const unsigned run : {1u, 2u, 3u, 4u, 5u}) {
        relay.faults = {0.0, 0.05, 0.0, 0.150};
        takeoverAt.reset();
        backup->engine->setOnPeerStateReceived([this](const StageSyncState&) { lastDelivered = seconds(); });
        advance(3.0 + run * 0.13);  // the master stops at another point of its tick
        ASSERT_TRUE(backup->engine->isPeerConnected());
        ASSERT_TRUE(master->engine->isPeerConnected());  // the acknowledgements arrive

        master->engine->stop();  // the master falls silent
        advance(5.0);
        ASSERT_TRUE(takeoverAt) << run;
        const double wait = *takeoverAt - lastDeliveredAt();
        EXPECT_GT(wait, 2.0) << run;
        EXPECT_LE(wait, 2.5) << run;
        master->engine->start();
        settle();
    }
}

TEST_F(StageSyncPairTest, AReturningOldMasterFencesAndStaysBackup)
{
    advance(1.0);
    relay.partitioned = true;
    advance(3.0);
    ASSERT_TRUE(backup->engine->takeoverAlertTriggered());
    backup->engine->promoteToMaster();
    ASSERT_EQ(backup->engine->currentEpoch(), 2u);

    relay.partitioned = false;  // the old master is heard again
    advance(1.0);
    EXPECT_EQ(master->engine->currentRole(), SyncRedundancyRole::backup);
    EXPECT_EQ(backup->engine->currentRole(), SyncRedundancyRole::master);
    EXPECT_EQ(entriesTitled(QStringLiteral("Stage Sync Auto-Fenced: Demoted to Backup")), 1);
    advance(10.0);
    EXPECT_EQ(master->engine->currentRole(), SyncRedundancyRole::backup);
    EXPECT_TRUE(master->engine->isPeerConnected());
    EXPECT_FALSE(backup->engine->isDualMasterConflict());
}

TEST_F(StageSyncPairTest, TwoMastersNeverOutlastTheFirstStatesEachAcceptsOfTheOther)
{
    relay.faults = {0.10, 0.05, 0.0, 0.150};
    relay.partitioned = true;
    backup->engine->setRole(SyncRedundancyRole::master);  // the operator made both masters
    advance(2.0);
    ASSERT_EQ(master->engine->currentRole(), SyncRedundancyRole::master);

    relay.partitioned = false;
    // The first datagrams through carry the handshake; once each machine has
    // accepted a state of the other, one of the two has yielded.
    auto accepted = [](const Machine& m) { return m.channel->stats().count(StageSyncOutcome::accepted); };
    while (accepted(*master) == 0 || accepted(*backup) == 0)
        advance(0.01);
    const int masters = (master->engine->currentRole() == SyncRedundancyRole::master) +
                        (backup->engine->currentRole() == SyncRedundancyRole::master);
    EXPECT_EQ(masters, 1);
    advance(5.0);
    EXPECT_EQ((master->engine->currentRole() == SyncRedundancyRole::master) +
                  (backup->engine->currentRole() == SyncRedundancyRole::master),
              1);
}

const QUuid kOldCue = QUuid::fromString(QStringLiteral("{0A1B2C3D-0000-4000-8000-000000000001}"));
const QUuid kNewCue = QUuid::fromString(QStringLiteral("{0A1B2C3D-0000-4000-8000-000000000002}"));

// A master's state provider: `cue` playing, stamped with `clock`.
StageSyncEngine::StateProvider playing(QUuid cue, std::function<double()> clock)
{
    return [cue, clock] {
        StageSyncState state;
        state.machineID = QStringLiteral("provider");
        state.timestamp = clock();
        state.activeCueID = cue;
        state.isPlaying = true;
        return state;
    };
}

// A session of a master playing kOldCue and its backup, as a recorder on the
// wire keeps it, and the machines' replays of it.
class StageSyncReplayTest : public StageSyncFixture {
protected:
    void SetUp() override
    {
        auto oldMaster = machine(kA, kB, QStringLiteral("AAAA"), 0.0);
        auto oldBackup = machine(kB, kA, QStringLiteral("BBBB"), 20.0);
        oldMaster->engine->setCurrentStateProvider(playing(kOldCue, [this] { return seconds(); }));
        int mirrored = 0;
        oldBackup->engine->setOnPeerStateReceived([&mirrored](const StageSyncState&) { ++mirrored; });
        oldMaster->engine->setRole(SyncRedundancyRole::master);
        oldBackup->engine->setRole(SyncRedundancyRole::backup);
        advance(4.0);
        ASSERT_GE(mirrored, 10);  // the recorded session was a working one
        ASSERT_TRUE(oldMaster->engine->isPeerConnected());
        for (const auto* side : {oldMaster.get(), oldBackup.get()})
            for (const StageSyncRelay::Sent& sent : side->channel->sent)
                recording.push_back(sent.datagram);
        // Both machines go (restarted, or switched off) and come back later
        // as new runs, when the test makes them.
        oldMaster.reset();
        oldBackup.reset();
        advance(10.0);
    }
    // The recording at `to`, at once and then again at the master's pace.
    void replayAt(Machine& to)
    {
        for (const QByteArray& datagram : recording)
            to.channel->arrive(datagram);
        settle();
        for (const QByteArray& datagram : recording) {
            to.channel->arrive(datagram);
            advance(0.05);
        }
    }

    std::vector<QByteArray> recording;
};

// A restarted backup took every recorded state of an earlier master session
// and would select and fire the old cue.
TEST_F(StageSyncReplayTest, ARestartedBackupAcceptsNothingOfAnEarlierSession)
{
    auto backup = machine(kB, kA, QStringLiteral("BBB2"), 20.0);
    int mirrored = 0;
    int takeovers = 0;
    backup->engine->setOnPeerStateReceived([&mirrored](const StageSyncState&) { ++mirrored; });
    backup->engine->setOnTakeoverTriggered([&takeovers] { ++takeovers; });
    backup->engine->setRole(SyncRedundancyRole::backup);
    settle();
    replayAt(*backup);
    advance(5.0);
    EXPECT_EQ(mirrored, 0);
    EXPECT_EQ(takeovers, 0);  // it never heard a master, so none fell silent
    EXPECT_FALSE(backup->engine->peerState());
    EXPECT_FALSE(backup->engine->lastHeartbeatTime());
    EXPECT_FALSE(backup->engine->isPeerConnected());
    EXPECT_EQ(backup->channel->stats().count(StageSyncOutcome::accepted), 0u);
    EXPECT_GE(backup->channel->stats().count(StageSyncOutcome::unanswered), recording.size());
}

// The same recording at a live master made it fence itself: the recorded
// master was elected earlier by the numbers compared.
TEST_F(StageSyncReplayTest, ALiveMasterAndItsBackupTakeNothingOfAnEarlierSessionAndNobodyYields)
{
    for (const bool autoFencing : {true, false}) {
        SCOPED_TRACE(autoFencing);
        int disconnects = 0;
        auto master = machine(kA, kB, QStringLiteral("AAA2"), 500.0);  // elected much later than the recording
        auto backup = machine(kB, kA, QStringLiteral("BBB2"), 20.0);
        master->engine->setAutoFencingEnabled(autoFencing);
        master->engine->setCurrentStateProvider(playing(kNewCue, [this] { return seconds() + 500.0; }));
        std::vector<std::optional<QUuid>> mirrored;
        backup->engine->setOnPeerStateReceived([&mirrored](const StageSyncState& s) { mirrored.push_back(s.activeCueID); });
        master->engine->setRole(SyncRedundancyRole::master);
        backup->engine->setRole(SyncRedundancyRole::backup);
        advance(2.0);
        ASSERT_TRUE(backup->engine->isPeerConnected());
        const std::size_t linked = mirrored.size();
        for (const auto* side : {master.get(), backup.get()}) {
            QObject::connect(side->engine.get(), &StageSyncEngine::isPeerConnectedChanged, [&disconnects, side] {
                disconnects += side->engine->isPeerConnected() ? 0 : 1;
            });
        }

        replayAt(*master);
        replayAt(*backup);
        advance(2.0);
        EXPECT_EQ(master->engine->currentRole(), SyncRedundancyRole::master);
        EXPECT_EQ(backup->engine->currentRole(), SyncRedundancyRole::backup);
        EXPECT_EQ(master->engine->currentEpoch(), 1u);
        EXPECT_FALSE(master->engine->isDualMasterConflict());
        EXPECT_EQ(entriesTitled(QStringLiteral("Stage Sync Auto-Fenced: Demoted to Backup")), 0);
        EXPECT_EQ(entriesTitled(QStringLiteral("Redundancy Conflict: Dual Master Detected")), 0);
        EXPECT_EQ(disconnects, 0);  // the live link never faltered
        EXPECT_GT(mirrored.size(), linked + 10);
        for (const std::optional<QUuid>& cue : mirrored)
            EXPECT_EQ(cue, kNewCue);
        EXPECT_EQ(master->engine->peerState()->senderInstanceID, QStringLiteral("BBB2"));
        master->engine->setRole(SyncRedundancyRole::standalone);
        backup->engine->setRole(SyncRedundancyRole::standalone);
    }
}

struct RestartCase {
    const char* name;
    bool masterRestarts;
    bool backupRestarts;
    double downFor;  // seconds between the end of one run and the start of the next
};

// Each side proves itself to the other afresh after a restart, in well
// under the heartbeat timeout: a quick restart takes nobody over, and two
// machines started at the same moment find each other.
TEST_F(StageSyncPairTest, AfterEitherRestartsOrBothStartAtOnceThePairLinksAgainWithoutATakeover)
{
    const RestartCase cases[] = {
        {"the master restarts", true, false, 0.5},
        {"the backup restarts", false, true, 0.5},
        {"both restart at once", true, true, 0.0},
        {"the master restarts after the backup noticed", true, false, 3.0},
    };
    int instance = 0;
    // Outside the loop: an engine that lives on into the next case still
    // calls the counters it was given.
    int takeovers = 0;
    int mirrored = 0;
    for (const RestartCase& c : cases) {
        SCOPED_TRACE(c.name);
        relay.faults = {0.0, 0.05, 0.0, 0.150};
        advance(2.0);
        ASSERT_TRUE(backup->engine->isPeerConnected());
        const QString suffix = QString::number(++instance);
        if (c.masterRestarts)
            master.reset();
        if (c.backupRestarts)
            backup.reset();
        wall = wall.addSecs(-3600);  // the system clock steps meanwhile
        advance(c.downFor);
        if (c.masterRestarts) {
            master = machine(kA, kB, QStringLiteral("AAAA") + suffix, 5.0 * instance);  // rebooted: a low clock
            master->engine->setRole(SyncRedundancyRole::master);
        }
        if (c.backupRestarts) {
            backup = machine(kB, kA, QStringLiteral("BBBB") + suffix, 20.0);
            backup->engine->setRole(SyncRedundancyRole::backup);
        }
        takeovers = 0;
        backup->engine->setOnTakeoverTriggered([&takeovers] { ++takeovers; });
        mirrored = 0;
        backup->engine->setOnPeerStateReceived([&mirrored](const StageSyncState&) { ++mirrored; });
        advance(1.0);
        EXPECT_GE(mirrored, 1);
        EXPECT_TRUE(backup->engine->isPeerConnected());
        EXPECT_TRUE(master->engine->isPeerConnected());
        advance(5.0);
        EXPECT_EQ(takeovers, 0);
        EXPECT_GE(mirrored, 20);
        EXPECT_EQ(master->engine->currentRole(), SyncRedundancyRole::master);
        EXPECT_EQ(backup->engine->currentRole(), SyncRedundancyRole::backup);
    }
}

// Over real sockets: the master's states reach the backup through its
// listener on 127.0.0.3, the acknowledgements come back to 127.0.0.2, and
// a forged datagram from a third socket is counted and goes no further, as
// do datagrams at and over the size limit.
TEST(StageSyncLoopback, MasterAndBackupHearEachOtherOverUdp)
{
    tv::test::ManualStepScheduler scheduler;
    tv::test::IsolatedErrorManager errors;
    quint16 port = 0;
    {
        QUdpSocket probe;  // a free port on both addresses
        ASSERT_TRUE(probe.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        port = probe.localPort();
    }
    struct Side {
        std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
        platform::InMemorySecretStore secrets{kSecret};
        StageSyncTransport* transport = nullptr;
        std::unique_ptr<StageSyncEngine> engine;
    };
    auto make = [&](const char* here, const char* peer) {
        auto side = std::make_unique<Side>();
        (void)side->defaults->setString(QStringLiteral("stageSyncPeerIP"), QString::fromLatin1(peer));
        (void)side->defaults->setInteger(QStringLiteral("stageSyncPort"), port);
        StageSyncTransport::Options transportOptions;
        transportOptions.bindAddress = QHostAddress(QString::fromLatin1(here));
        auto transport = std::make_unique<StageSyncTransport>(transportOptions);
        side->transport = transport.get();
        StageSyncEngine::Options options;
        options.secrets = &side->secrets;
        options.channel = std::move(transport);
        options.defaults = side->defaults.get();
        options.scheduler = &scheduler;
        options.errors = &errors.manager();
        side->engine = std::make_unique<StageSyncEngine>(std::move(options));
        return side;
    };
    auto master = make("127.0.0.2", "127.0.0.3");
    auto backup = make("127.0.0.3", "127.0.0.2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return master->engine->isSecretLoaded() && backup->engine->isSecretLoaded(); }));
    int mirrored = 0;
    backup->engine->setOnPeerStateReceived([&mirrored](const StageSyncState&) { ++mirrored; });
    backup->engine->setRole(SyncRedundancyRole::backup);
    master->engine->setRole(SyncRedundancyRole::master);
    // Master ticks until the backup has mirrored three states (the first
    // may go out before the backup's listener is bound) and the
    // acknowledgements have come back.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            scheduler.advance(std::chrono::milliseconds(250));
            return mirrored >= 3 && master->engine->isPeerConnected();
        },
        20000));
    EXPECT_TRUE(errors.history().isEmpty());  // no listener was lost

    QUdpSocket forger;
    forger.writeDatagram(*StageSyncCodec::signedDatagram("guess", StageSyncState{}), QHostAddress(QStringLiteral("127.0.0.3")),
                         port);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return backup->transport->stats().count(StageSyncOutcome::unauthenticated) == 1; }, 20000));
    EXPECT_GE(backup->transport->stats().count(StageSyncOutcome::accepted), 3u);

    // At the size limit a datagram is read and found malformed; one byte
    // over, it is refused unread.
    for (const qsizetype size : {StageSyncCodec::kMaxDatagramBytes, StageSyncCodec::kMaxDatagramBytes + 1})
        forger.writeDatagram(QByteArray(size, '{'), QHostAddress(QStringLiteral("127.0.0.3")), port);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const StageSyncStats stats = backup->transport->stats();
            return stats.count(StageSyncOutcome::malformed) == 1 && stats.count(StageSyncOutcome::oversize) == 1;
        },
        20000));
}

// Failures reach the main thread as one event for however many came since
// the last; under a run of forgeries the next event waits out a short
// interval, and every failure is in the counts the events hand over.
TEST(StageSyncLoopback, ForgedDatagramsReachTheMainThreadInFewEventsAndAllCounted)
{
    quint16 port = 0;
    {
        QUdpSocket probe;  // a free port
        ASSERT_TRUE(probe.bind(QHostAddress(QStringLiteral("127.0.0.3")), 0));
        port = probe.localPort();
    }
    StageSyncTransport::Options options;
    options.bindAddress = QHostAddress(QStringLiteral("127.0.0.3"));
    StageSyncTransport transport(options);
    bool bound = false;
    int events = 0;
    std::uint64_t counted = 0;
    StageSyncChannel::Events handlers;
    handlers.listenerState = [&bound](quint64, const std::optional<QString>& failure) { bound = !failure; };
    handlers.authenticationFailed = [&] {
        ++events;
        counted += transport.takeAuthenticationFailures();
    };
    transport.setEvents(std::move(handlers));
    transport.listen(1, port, *StageSyncCodec::signingKey(kSecret));
    ASSERT_TRUE(QTest::qWaitFor([&bound] { return bound; }, 20000));

    QUdpSocket forger;
    const QByteArray forged = *StageSyncCodec::signedDatagram("guess", StageSyncState{});
    forger.writeDatagram(forged, QHostAddress(QStringLiteral("127.0.0.3")), port);
    ASSERT_TRUE(QTest::qWaitFor([&events] { return events == 1; }, 20000));
    constexpr int kRun = 50;
    for (int i = 0; i < kRun; ++i)
        forger.writeDatagram(forged, QHostAddress(QStringLiteral("127.0.0.3")), port);

    EXPECT_TRUE(QTest::qWaitFor([&counted] { return counted == kRun + 1; }, 20000)) << counted;
    EXPECT_LT(events, kRun);
    EXPECT_EQ(transport.stats().count(StageSyncOutcome::unauthenticated), std::uint64_t{kRun + 1});
}

// Over real sockets: a session recorded on the wire, replayed from another
// socket at a restarted backup with no master, and then at a new master
// and its backup while they run, is accepted by none of them.
TEST(StageSyncLoopback, ARecordedSessionReplayedOverUdpIsAcceptedNowhere)
{
    tv::test::ManualStepScheduler scheduler;
    tv::test::IsolatedErrorManager errors;
    quint16 port = 0;
    {
        QUdpSocket probe;  // a free port
        ASSERT_TRUE(probe.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        port = probe.localPort();
    }
    struct Side {
        std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
        platform::InMemorySecretStore secrets{kSecret};
        std::unique_ptr<StageSyncEngine> engine;
        std::vector<std::optional<QUuid>> mirrored;
    };
    std::vector<QByteArray> tape;
    auto make = [&](const char* here, const char* peer, double hostShift, SyncRedundancyRole role) {
        auto side = std::make_unique<Side>();
        (void)side->defaults->setString(QStringLiteral("stageSyncPeerIP"), QString::fromLatin1(peer));
        (void)side->defaults->setInteger(QStringLiteral("stageSyncPort"), port);
        StageSyncTransport::Options transportOptions;
        transportOptions.bindAddress = QHostAddress(QString::fromLatin1(here));
        StageSyncEngine::Options options;
        options.secrets = &side->secrets;
        options.channel = std::make_unique<StageSyncTap>(std::make_unique<StageSyncTransport>(transportOptions), tape);
        options.defaults = side->defaults.get();
        options.scheduler = &scheduler;
        options.errors = &errors.manager();
        options.hostClock = [hostShift] { return platform::steadySeconds() + hostShift; };
        side->engine = std::make_unique<StageSyncEngine>(std::move(options));
        Side* raw = side.get();
        side->engine->setOnPeerStateReceived([raw](const StageSyncState& s) { raw->mirrored.push_back(s.activeCueID); });
        EXPECT_TRUE(QTest::qWaitFor([raw] { return raw->engine->isSecretLoaded(); }));
        side->engine->setRole(role);
        return side;
    };
    // Master ticks (a quarter of a second each) until `done`.
    auto tickUntil = [&scheduler](const std::function<bool()>& done) {
        return QTest::qWaitFor(
            [&] {
                scheduler.advance(std::chrono::milliseconds(250));
                return done();
            },
            20000);
    };

    // The session on the wire: a master elected long before the next one.
    {
        auto master = make("127.0.0.2", "127.0.0.3", -1000.0, SyncRedundancyRole::master);
        auto backup = make("127.0.0.3", "127.0.0.2", 0.0, SyncRedundancyRole::backup);
        master->engine->setCurrentStateProvider(playing(kOldCue, [] { return platform::steadySeconds() - 1000.0; }));
        ASSERT_TRUE(tickUntil([&] { return backup->mirrored.size() >= 4 && master->engine->isPeerConnected(); }));
    }
    const std::vector<QByteArray> recording = std::exchange(tape, {});
    QUdpSocket replayer;
    auto replayTo = [&](const char* address) {
        for (const QByteArray& datagram : recording)
            ASSERT_EQ(replayer.writeDatagram(datagram, QHostAddress(QString::fromLatin1(address)), port), datagram.size());
    };
    auto unanswered = [](const Side& side) { return side.engine->stats().count(StageSyncOutcome::unanswered); };

    auto backup = make("127.0.0.3", "127.0.0.2", 0.0, SyncRedundancyRole::backup);
    // Once the listener holds the port (it binds on its own queue), the
    // recording: every datagram counted as answering nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QUdpSocket probe;
        return !probe.bind(QHostAddress(QStringLiteral("127.0.0.3")), port, QAbstractSocket::DontShareAddress);
    }));
    replayTo("127.0.0.3");
    ASSERT_TRUE(tickUntil([&] { return unanswered(*backup) >= recording.size(); })) << unanswered(*backup);
    QCoreApplication::processEvents();
    EXPECT_TRUE(backup->mirrored.empty());
    EXPECT_FALSE(backup->engine->peerState());
    EXPECT_FALSE(backup->engine->isPeerConnected());
    EXPECT_EQ(backup->engine->stats().count(StageSyncOutcome::accepted), 0u);

    auto master = make("127.0.0.2", "127.0.0.3", 0.0, SyncRedundancyRole::master);
    master->engine->setCurrentStateProvider(playing(kNewCue, platform::steadySeconds));
    ASSERT_TRUE(tickUntil([&] { return !backup->mirrored.empty() && master->engine->isPeerConnected(); }));
    const std::uint64_t masterBefore = unanswered(*master);
    const std::uint64_t backupBefore = unanswered(*backup);
    replayTo("127.0.0.2");
    replayTo("127.0.0.3");
    ASSERT_TRUE(tickUntil([&] {
        return unanswered(*master) >= masterBefore + recording.size() &&
               unanswered(*backup) >= backupBefore + recording.size();
    }));
    // Datagrams sent after the replay arrive after it: once eight more have
    // been accepted at each end, the replay was judged there.
    const std::size_t mirroredBefore = backup->mirrored.size();
    const std::uint64_t acknowledgedBefore = master->engine->stats().count(StageSyncOutcome::accepted);
    ASSERT_TRUE(tickUntil([&] {
        return backup->mirrored.size() >= mirroredBefore + 8 &&
               master->engine->stats().count(StageSyncOutcome::accepted) >= acknowledgedBefore + 8;
    }));
    EXPECT_EQ(master->engine->currentRole(), SyncRedundancyRole::master);
    EXPECT_EQ(backup->engine->currentRole(), SyncRedundancyRole::backup);
    EXPECT_FALSE(master->engine->isDualMasterConflict());
    EXPECT_TRUE(master->engine->isPeerConnected());
    EXPECT_TRUE(backup->engine->isPeerConnected());
    for (const std::optional<QUuid>& cue : backup->mirrored)
        EXPECT_EQ(cue, kNewCue);
    for (const diagnostics::ErrorLogEntry& entry : errors.history())
        EXPECT_NE(entry.title, QStringLiteral("Stage Sync Auto-Fenced: Demoted to Backup"));
}

}  // namespace
}  // namespace tv::control::test
