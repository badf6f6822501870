// Stage sync on the composition root: the application's own engine, its
// secret in the desktop keyring, runs as the backup of a master engine on
// the IPv6 loopback (the application listens on every IPv4 address of the
// port, so the peer takes the other family) and its hub mirrors the
// master's cue. A recording of that session, replayed from another socket
// after the application restarted, selects nothing there; replayed at the
// restarted application made master, it fences nothing.

#include "app/Application.h"
#include "control/stagesync/StageSyncTap.h"
#include "control/stagesync/StageSyncEngine.h"
#include "control/stagesync/StageSyncTransport.h"
#include "diagnostics/ErrorManager.h"
#include "model/PlaylistItem.h"
#include "platform/InMemorySecretStore.h"
#include "platform/SteadySeconds.h"
#include "platform/UserDefaults.h"
#include "playout/PlaylistManager.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"
#include "ui/shell/ShellPresenterWidgets.h"

#include <QHostAddress>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace tv::app {
namespace {

using control::StageSyncEngine;
using control::StageSyncOutcome;
using model::SyncRedundancyRole;
using tv::test::waitUntil;

const QString kSecret = QStringLiteral("application stage secret");
const QUuid kOldCue = QUuid::fromString(QStringLiteral("{5C0E0000-0000-4000-8000-0000000000A1}"));
const QUuid kNewCue = QUuid::fromString(QStringLiteral("{5C0E0000-0000-4000-8000-0000000000A2}"));
constexpr std::chrono::seconds kPatience(30);

std::vector<model::PlaylistItem> waitCues()
{
    std::vector<model::PlaylistItem> cues;
    for (const auto& [id, name] : {std::pair{kOldCue, "Old"}, std::pair{kNewCue, "New"}}) {
        model::PlaylistItem cue(QUrl(), QString::fromLatin1(name), model::MediaType::wait);
        cue.id = id;
        cues.push_back(std::move(cue));
    }
    return cues;
}

// A master engine of the test's own on [::1], sending to the application on
// 127.0.0.1, every datagram it sends kept on `tape`. Its media clock runs
// 1000 s ahead of being elected, so a later master is elected "after" it.
struct PeerMaster {
    PeerMaster(quint16 port, std::vector<QByteArray>& tape, diagnostics::ErrorManager& errors)
    {
        (void)defaults->setString(QStringLiteral("stageSyncPeerIP"), QStringLiteral("127.0.0.1"));
        (void)defaults->setInteger(QStringLiteral("stageSyncPort"), port);
        control::StageSyncTransport::Options transport;
        transport.bindAddress = QHostAddress::LocalHostIPv6;
        StageSyncEngine::Options options;
        options.secrets = &secrets;
        options.channel =
            std::make_unique<control::test::StageSyncTap>(std::make_unique<control::StageSyncTransport>(transport), tape);
        options.defaults = defaults.get();
        options.errors = &errors;
        options.hostClock = [] { return platform::steadySeconds() - 1000.0; };
        engine = std::make_unique<StageSyncEngine>(std::move(options));
        engine->setCurrentStateProvider([] {
            model::StageSyncState state;
            state.machineID = QStringLiteral("earlier master");
            state.timestamp = platform::steadySeconds() - 1000.0;
            state.activeCueID = kOldCue;
            state.isPlaying = true;
            return state;
        });
    }

    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    platform::InMemorySecretStore secrets{kSecret};
    std::unique_ptr<StageSyncEngine> engine;
};

quint16 freePort()
{
    QUdpSocket v4;
    QUdpSocket v6;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!v4.bind(QHostAddress::AnyIPv4, 0))
            continue;
        const quint16 port = v4.localPort();
        const bool both = v6.bind(QHostAddress::LocalHostIPv6, port);
        v4.close();
        v6.close();
        if (both)
            return port;
    }
    return 0;
}

int fencings()
{
    int n = 0;
    for (const diagnostics::ErrorLogEntry& entry : diagnostics::ErrorManager::shared().errorHistory())
        n += entry.title == QStringLiteral("Stage Sync Auto-Fenced: Demoted to Backup") ? 1 : 0;
    return n;
}

TEST(StageSyncOnApplication, ARecordedMasterSessionReplayedAfterARestartSelectsNothingAndFencesNobody)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display and keyring of scripts/test-env.sh";
    const quint16 port = freePort();
    ASSERT_NE(port, 0);
    tv::test::IsolatedErrorManager peerErrors;
    std::vector<QByteArray> tape;

    // The session: the application mirrors the peer master's cue.
    {
        Application application{ui::makeShellPresenters()};
        StageSyncEngine& engine = *application.stageSync();
        playout::PlaylistManager& hub = application.playlistManager();
        hub.setItems(waitCues());
        engine.setSyncPort(port);
        engine.setPeerIPAddress(QStringLiteral("::1"));
        engine.setSharedSecret(kSecret);
        engine.setRole(SyncRedundancyRole::backup);
        PeerMaster master(port, tape, peerErrors.manager());
        ASSERT_TRUE(waitUntil([&] { return master.engine->isSecretLoaded(); }, kPatience));
        master.engine->setRole(SyncRedundancyRole::master);
        ASSERT_TRUE(waitUntil(
            [&] { return hub.selectedItemIds() == QSet<QUuid>{kOldCue} && master.engine->isPeerConnected(); }, kPatience))
            << "the link through the application never came up";
        ASSERT_TRUE(engine.isPeerConnected());
        engine.setRole(SyncRedundancyRole::standalone);
        application.finish();
    }
    const std::vector<QByteArray> recording = std::exchange(tape, {});
    ASSERT_FALSE(recording.empty());

    // The application again, as a new run: its secret from the keyring, its
    // port and peer from the defaults; the recording arrives as it was sent.
    Application restarted{ui::makeShellPresenters()};
    StageSyncEngine& engine = *restarted.stageSync();
    playout::PlaylistManager& hub = restarted.playlistManager();
    ASSERT_TRUE(waitUntil([&] { return engine.isSecretLoaded(); }, kPatience));
    ASSERT_EQ(engine.sharedSecret(), kSecret);
    ASSERT_EQ(engine.syncPort(), port);
    hub.setItems(waitCues());
    hub.setSelectedItemIds({kNewCue});
    engine.setRole(SyncRedundancyRole::backup);
    ASSERT_TRUE(waitUntil([&] { return engine.isRunning(); }, kPatience));
    QUdpSocket replayer;
    // Once the engine's listener holds the port (it binds on its own queue;
    // a role change closes the old one first, which a probe of the port
    // could still see bound), the recording once: each datagram counted as
    // answering no challenge.
    auto replay = [&] {
        if (!waitUntil([&] { return engine.isListening(); }, kPatience))
            return false;
        const std::uint64_t before = engine.stats().count(StageSyncOutcome::unanswered);
        for (const QByteArray& datagram : recording)
            replayer.writeDatagram(datagram, QHostAddress::LocalHost, port);
        return waitUntil(
            [&] { return engine.stats().count(StageSyncOutcome::unanswered) >= before + recording.size(); }, kPatience);
    };
    ASSERT_TRUE(replay());
    tv::test::pumpEvents();
    EXPECT_EQ(hub.selectedItemIds(), QSet<QUuid>{kNewCue});
    EXPECT_FALSE(engine.peerState());
    EXPECT_FALSE(engine.isPeerConnected());
    EXPECT_EQ(engine.stats().count(StageSyncOutcome::accepted), 0u);

    const int fencedBefore = fencings();
    engine.setRole(SyncRedundancyRole::master);
    ASSERT_TRUE(waitUntil([&] { return engine.isRunning(); }, kPatience));
    ASSERT_TRUE(replay());
    tv::test::pumpEvents();
    EXPECT_EQ(engine.currentRole(), SyncRedundancyRole::master);
    EXPECT_FALSE(engine.isDualMasterConflict());
    EXPECT_EQ(fencings(), fencedBefore);
    EXPECT_EQ(engine.stats().count(StageSyncOutcome::accepted), 0u);
    engine.setRole(SyncRedundancyRole::standalone);
    engine.setSharedSecret(QString());  // the keyring as other tests expect it
    restarted.finish();
}

}  // namespace
}  // namespace tv::app
