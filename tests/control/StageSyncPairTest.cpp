// Two stage-sync engines, a master and a backup: through the seeded relay
// on the manual clock (loss, delay, duplication), and once over real UDP
// sockets on two loopback addresses.

#include "StageSyncFixture.h"

#include "control/stagesync/StageSyncTransport.h"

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

TEST_F(StageSyncPairTest, TwoMastersNeverOutlastTheFirstStateThatGetsThrough)
{
    relay.faults = {0.10, 0.05, 0.0, 0.150};
    relay.partitioned = true;
    backup->engine->setRole(SyncRedundancyRole::master);  // the operator made both masters
    advance(2.0);
    ASSERT_EQ(master->engine->currentRole(), SyncRedundancyRole::master);

    relay.partitioned = false;
    const int before = relay.delivered;
    while (relay.delivered == before)
        advance(0.01);
    // The first state through decides: one of the two yields at once.
    const int masters = (master->engine->currentRole() == SyncRedundancyRole::master) +
                        (backup->engine->currentRole() == SyncRedundancyRole::master);
    EXPECT_EQ(masters, 1);
    advance(5.0);
    EXPECT_EQ((master->engine->currentRole() == SyncRedundancyRole::master) +
                  (backup->engine->currentRole() == SyncRedundancyRole::master),
              1);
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

}  // namespace
}  // namespace tv::control::test
