// The frame-sharing list across a restart of the PipeWire daemon: the lost
// daemon's servers leave the list, and once it is back the servers made on
// it are listed again without making a new discovery. The daemon is one of
// the test's own (its own runtime folder), so stopping it touches no other
// test.

#include "devices/frameshare/SyphonServerDiscovery.h"
#include "platform/PipeWireFrameShare.h"
#include "support/PrivatePipeWireDaemon.h"
#include "support/TestSupport.h"

#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace tv::devices;
using tv::platform::PipeWireFrameShare;

namespace {

constexpr int kSyphonDiscoveryDaemonRestartWaitMilliseconds = tv::test::PrivatePipeWireDaemon::kWaitMilliseconds;
// Reconnection attempts come this often here, so the test waits little.
constexpr std::chrono::milliseconds kTestReconnectInterval{50};

bool listed(const SyphonServerDiscovery& discovery, const QString& uuid)
{
    const auto& servers = discovery.availableServers();
    return std::any_of(servers.begin(), servers.end(), [&](const SyphonServerInfo& s) { return s.uuid == uuid; });
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace

TEST(SyphonDiscoveryDaemonRestart, ServersAreListedAgainOnceTheDaemonIsBack)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pipewire")).isEmpty())
        GTEST_SKIP() << "no pipewire daemon installed";
    const tv::test::TempFolder folder;
    tv::test::PrivatePipeWireDaemon daemon(folder.path());
    ASSERT_TRUE(daemon.start());
    PipeWireFrameShare::Options options;
    options.remote = daemon.socket();
    options.reconnectInterval = kTestReconnectInterval;
    const auto reader = PipeWireFrameShare::create(options);
    const auto writer = PipeWireFrameShare::create(options);
    ASSERT_TRUE(reader->isServiceReachable());
    SyphonServerDiscovery discovery(reader);
    const QString before = newUuid();
    const auto server = writer->createServer(QStringLiteral("Stage Feed"), QStringLiteral("Other App"), before, nullptr);
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed(discovery, before); }, kSyphonDiscoveryDaemonRestartWaitMilliseconds));

    daemon.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reader->isServiceReachable() && !listed(discovery, before); },
                                kSyphonDiscoveryDaemonRestartWaitMilliseconds))
        << "the lost daemon's server stayed listed";

    ASSERT_TRUE(daemon.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->isServiceReachable() && writer->isServiceReachable(); },
                                kSyphonDiscoveryDaemonRestartWaitMilliseconds))
        << "the backends did not reach the restarted daemon";
    const std::vector<std::uint8_t> pixels(8 * 8 * 4, 0);
    EXPECT_FALSE(server->publish(pixels.data(), 8, 8, 32)) << "a server of the lost connection must be made anew";
    EXPECT_FALSE(server->hasClients());
    const QString after = newUuid();
    const auto again = writer->createServer(QStringLiteral("Stage Feed"), QStringLiteral("Other App"), after, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed(discovery, after); }, kSyphonDiscoveryDaemonRestartWaitMilliseconds))
        << "discovery did not follow the restarted daemon";
    EXPECT_FALSE(listed(discovery, before));
}
