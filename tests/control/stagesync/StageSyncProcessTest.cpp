// A master and a backup in two processes over loopback UDP: this test
// program is the backup on 127.0.0.3 and starts itself again as the master
// on 127.0.0.2. Real sockets and clocks on both sides: the master's death is
// noticed no sooner than the heartbeat timeout after its last state, and a
// master started again after the backup was promoted fences itself.

#include "StageSyncFixture.h"

#include "control/stagesync/StageSyncTransport.h"

#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QUdpSocket>

#include <chrono>
#include <cstdio>

namespace tv::control::test {
namespace {

using model::StageSyncState;
using model::SyncRedundancyRole;

constexpr char kChildPortVariable[] = "TV_STAGESYNC_CHILD_PORT";
const QString kMasterAddress = QStringLiteral("127.0.0.2");
const QString kBackupAddress = QStringLiteral("127.0.0.3");

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Side {
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    platform::InMemorySecretStore secrets{kSecret};
    std::unique_ptr<StageSyncEngine> engine;
};

std::unique_ptr<Side> udpSide(const QString& here, const QString& peer, quint16 port, diagnostics::ErrorManager& errors)
{
    auto side = std::make_unique<Side>();
    (void)side->defaults->setString(QStringLiteral("stageSyncPeerIP"), peer);
    (void)side->defaults->setInteger(QStringLiteral("stageSyncPort"), port);
    StageSyncTransport::Options transportOptions;
    transportOptions.bindAddress = QHostAddress(here);
    StageSyncEngine::Options options;
    options.secrets = &side->secrets;
    options.channel = std::make_unique<StageSyncTransport>(transportOptions);
    options.defaults = side->defaults.get();
    options.errors = &errors;
    side->engine = std::make_unique<StageSyncEngine>(std::move(options));
    return side;
}

// Run only as the child of the test below: the master, telling its parent
// on stdout when the acknowledgements come and when its role changes. It
// ends when the parent kills it, or after a minute.
TEST(StageSyncChildProcess, RunsTheMaster)
{
    const quint16 port = qEnvironmentVariableIntValue(kChildPortVariable);
    if (port == 0)
        GTEST_SKIP() << "only started by StageSyncAcrossProcesses";
    tv::test::IsolatedErrorManager errors;
    auto master = udpSide(kMasterAddress, kBackupAddress, port, errors.manager());
    ASSERT_TRUE(QTest::qWaitFor([&] { return master->engine->isSecretLoaded(); }));
    QObject::connect(master->engine.get(), &StageSyncEngine::isPeerConnectedChanged, [&] {
        if (master->engine->isPeerConnected())
            std::printf("connected\n");
        std::fflush(stdout);
    });
    QObject::connect(master->engine.get(), &StageSyncEngine::roleChanged, [&] {
        std::printf("role %s\n", qPrintable(toString(master->engine->currentRole())));
        std::fflush(stdout);
    });
    master->engine->setRole(SyncRedundancyRole::master);
    QTest::qWait(60000);
}

class MasterProcess {
public:
    explicit MasterProcess(quint16 port)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1StringView(kChildPortVariable), QString::number(port));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=StageSyncChildProcess.*")});
    }
    ~MasterProcess() { kill(); }
    MasterProcess(const MasterProcess&) = delete;
    MasterProcess& operator=(const MasterProcess&) = delete;

    [[nodiscard]] bool started() { return process_.waitForStarted(20000); }
    // Whether the master has said `line` so far.
    [[nodiscard]] bool said(const QString& line)
    {
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return output_.split(u'\n').contains(line);
    }
    void kill()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished(20000);
    }

private:
    QProcess process_;
    QString output_;
};

TEST(StageSyncAcrossProcesses, TheBackupTakesOverFromADeadMasterProcessWhichFencesWhenItReturns)
{
    tv::test::IsolatedErrorManager errors;
    quint16 port = 0;
    {
        QUdpSocket probe;  // a free port
        ASSERT_TRUE(probe.bind(QHostAddress(kBackupAddress), 0));
        port = probe.localPort();
    }
    auto backup = udpSide(kBackupAddress, kMasterAddress, port, errors.manager());
    ASSERT_TRUE(QTest::qWaitFor([&] { return backup->engine->isSecretLoaded(); }));
    int mirrored = 0;
    double lastDelivered = 0.0;
    std::optional<double> takeoverAt;
    backup->engine->setOnPeerStateReceived([&](const StageSyncState&) {
        ++mirrored;
        lastDelivered = steadySeconds();
    });
    backup->engine->setOnTakeoverTriggered([&] { takeoverAt = steadySeconds(); });
    backup->engine->setRole(SyncRedundancyRole::backup);

    {
        MasterProcess master(port);
        ASSERT_TRUE(master.started());
        // States come in and the acknowledgements go back.
        ASSERT_TRUE(QTest::qWaitFor([&] { return mirrored >= 3 && master.said(QStringLiteral("connected")); }, 30000));
        EXPECT_FALSE(takeoverAt);
        master.kill();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return takeoverAt.has_value(); }, 30000));
    EXPECT_GT(*takeoverAt - lastDelivered, StageSyncEngine::kHeartbeatTimeout);
    ::testing::Test::RecordProperty("takeoverAfterLastStateSeconds",
                                    QString::number(*takeoverAt - lastDelivered).toStdString());
    EXPECT_EQ(backup->engine->currentRole(), SyncRedundancyRole::backup) << "the alert alone promotes nobody";

    backup->engine->promoteToMaster();
    ASSERT_EQ(backup->engine->currentEpoch(), 2u);
    // The old master starts again, as a master of the first epoch, and hears
    // the promoted one.
    MasterProcess returning(port);
    ASSERT_TRUE(returning.started());
    const QString fenced = QStringLiteral("role ") + toString(SyncRedundancyRole::backup);
    EXPECT_TRUE(QTest::qWaitFor([&] { return returning.said(fenced); }, 30000));
    EXPECT_EQ(backup->engine->currentRole(), SyncRedundancyRole::master);
    EXPECT_EQ(backup->engine->currentEpoch(), 2u);
    // The fenced one acknowledges the new master as a backup does.
    EXPECT_TRUE(QTest::qWaitFor([&] { return backup->engine->isPeerConnected(); }, 30000));
    EXPECT_FALSE(backup->engine->isDualMasterConflict());
}

}  // namespace
}  // namespace tv::control::test
