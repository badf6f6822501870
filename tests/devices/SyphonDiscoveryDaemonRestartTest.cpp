// The frame-sharing list across a restart of the PipeWire daemon: the lost
// daemon's servers leave the list, and once it is back the servers made on
// it are listed again without making a new discovery. The daemon is one of
// the test's own (its own runtime folder), so stopping it touches no other
// test.

#include "devices/SyphonServerDiscovery.h"
#include "platform/PipeWireFrameShare.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

using namespace tv::devices;
using tv::platform::PipeWireFrameShare;

namespace {

// Generous for a loaded machine; the waits end as soon as the condition holds.
constexpr int kSyphonDiscoveryDaemonRestartWaitMilliseconds = 30000;
// Reconnection attempts come this often here, so the test waits little.
constexpr std::chrono::milliseconds kTestReconnectInterval{50};

// A PipeWire daemon in a folder of its own.
class PrivateDaemon {
public:
    explicit PrivateDaemon(QString folder) : folder_(std::move(folder)) {}
    ~PrivateDaemon() { stop(); }
    PrivateDaemon(const PrivateDaemon&) = delete;
    PrivateDaemon& operator=(const PrivateDaemon&) = delete;

    [[nodiscard]] QString socket() const { return folder_ + QStringLiteral("/pipewire-0"); }

    // Starts it and waits until its socket takes connections.
    [[nodiscard]] bool start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), folder_);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_);
        environment.remove(QStringLiteral("PIPEWIRE_REMOTE"));
        process_.setProcessEnvironment(environment);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(QStringLiteral("pipewire"), {});
        return process_.waitForStarted(kSyphonDiscoveryDaemonRestartWaitMilliseconds) && QTest::qWaitFor([this] { return answers(); },
                                                                              kSyphonDiscoveryDaemonRestartWaitMilliseconds);
    }

    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(kSyphonDiscoveryDaemonRestartWaitMilliseconds)) {
            process_.kill();
            process_.waitForFinished(kSyphonDiscoveryDaemonRestartWaitMilliseconds);
        }
    }

private:
    [[nodiscard]] bool answers() const
    {
        const QByteArray path = socket().toLocal8Bit();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (std::size_t(path.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }

    QString folder_;
    QProcess process_;
};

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
    PrivateDaemon daemon(folder.path());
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
