// The JACK device list from one long-lived client, against the JACK server
// that scripts/test-env.sh starts (dummy driver, 48 kHz, two capture and
// two playback ports).

#include "platform/JackDeviceLister.h"

#include "platform/AudioDeviceId.h"
#include "platform/JackClient.h"
#include "platform/JackOutputStream.h"

#include "support/RefusingJackServer.h"
#include "support/TestSupport.h"

#include <jack/jack.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using namespace tv::platform;

namespace {

constexpr int kServerRate = 48000;

JackClientHandle openTestClient(const char* name) { return openJackClient(QString::fromUtf8(name), {}).client; }

const AudioDeviceInfo* findNamed(const AudioDeviceList& devices, const QString& name)
{
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const AudioDeviceInfo& device) { return device.name == name; });
    return found == devices.end() ? nullptr : &*found;
}

// An activated client that records every client the server registers or
// unregisters, and its own port registrations, in the order the server
// tells them.
class RegistrationWatcher {
public:
    bool start()
    {
        client_ = openTestClient("tv-lister-watcher");
        return client_ &&
               jack_set_client_registration_callback(client_.get(), &RegistrationWatcher::heardClient, this) == 0 &&
               jack_set_port_registration_callback(client_.get(), &RegistrationWatcher::heardPort, this) == 0 &&
               activateJackClient(client_.get());
    }

    // Registers a port of the watcher's own; the server tells of it after
    // everything it told before.
    bool registerMarker()
    {
        return jack_port_register(client_.get(), kMarker, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0) != nullptr;
    }
    [[nodiscard]] bool markerHeard() const { return markerHeard_.load(); }

    std::vector<std::string> clientEvents() const
    {
        const std::lock_guard lock(mutex_);
        return clientEvents_;
    }

private:
    static void heardClient(const char* name, int registered, void* self)
    {
        auto* watcher = static_cast<RegistrationWatcher*>(self);
        const std::lock_guard lock(watcher->mutex_);
        watcher->clientEvents_.push_back((registered ? "+" : "-") + std::string(name));
    }
    static void heardPort(jack_port_id_t id, int registered, void* self)
    {
        auto* watcher = static_cast<RegistrationWatcher*>(self);
        jack_port_t* port = jack_port_by_id(watcher->client_.get(), id);
        if (registered && port != nullptr && jack_port_is_mine(watcher->client_.get(), port) &&
            std::string(jack_port_short_name(port)) == kMarker)
            watcher->markerHeard_.store(true);
    }

    static constexpr const char* kMarker = "marker";

    mutable std::mutex mutex_;
    std::vector<std::string> clientEvents_;
    std::atomic<bool> markerHeard_{false};
    JackClientHandle client_;
};

// A JACK server of the test's own on the dummy driver, stopped on destruction.
class PrivateJackServer {
public:
    explicit PrivateJackServer(QString name) : name_(std::move(name)) {}
    ~PrivateJackServer() { stop(); }

    bool start()
    {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("jackd"), {QStringLiteral("--no-realtime"), QStringLiteral("-n"), name_,
                                                 QStringLiteral("-d"), QStringLiteral("dummy"),
                                                 QStringLiteral("-r"), QString::number(kServerRate),
                                                 QStringLiteral("-p"), QStringLiteral("512")});
        return process_.waitForStarted();
    }
    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(10'000))
            process_.kill();
        process_.waitForFinished();
    }
    QString output() { return QString::fromLocal8Bit(process_.readAll()); }

private:
    QString name_;
    QProcess process_;
};

// The name of a private server: under the test services it starts with
// theirs, so that what it leaves in /dev/shm goes when they stop.
QString privateServerName(const char* purpose)
{
    const QString base = tv::test::jackServerExpected() ? qEnvironmentVariable("JACK_DEFAULT_SERVER")
                                                        : QStringLiteral("tv-lister");
    return QStringLiteral("%1-%2-%3").arg(base, QString::fromLatin1(purpose)).arg(QCoreApplication::applicationPid());
}

class JackDeviceListerTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto listed = lister_.devices();
        ASSERT_TRUE(listed) << listed.error().toStdString();
        if (listed->empty()) {
            if (tv::test::jackServerExpected())
                FAIL() << "The test services' JACK server lists no device.";
            GTEST_SKIP() << "No JACK server answers; run the tests under scripts/test-env.sh.";
        }
    }

    JackDeviceLister lister_;
};

}  // namespace

TEST_F(JackDeviceListerTest, ListsEachRunOfAClientsPortsAsADevice)
{
    // Ports of client a, then of an output stream b, then of a again: a is
    // listed twice, its second run with "#2" in its uid. Each run counts
    // all of the client's ports.
    JackClientHandle a = openTestClient("tv-lister-a");
    ASSERT_TRUE(a);
    ASSERT_TRUE(jack_port_register(a.get(), "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    const auto before = lister_.devices();
    ASSERT_TRUE(before) << before.error().toStdString();
    const AudioDeviceInfo* system = findNamed(*before, QStringLiteral("system"));
    ASSERT_TRUE(system);
    auto b = JackOutputStream::open({*system, kServerRate, 1, 512}, QStringLiteral("tv-lister-b"), {},
                                    {[](float* const*, int, int, const AudioRenderTime&) {}, {}, {}});
    ASSERT_TRUE(b) << b.error().toStdString();
    ASSERT_TRUE(jack_port_register(a.get(), "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    ASSERT_TRUE(jack_port_register(a.get(), "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));

    const auto listed = lister_.devices();
    ASSERT_TRUE(listed) << listed.error().toStdString();
    struct Expected {
        const char* uid;
        int outputChannels;  // input ports: what a stream plays into
        int inputChannels;
        bool isDefaultOutput;
    };
    const Expected expected[] = {
        {"jack:system", 2, 2, true},
        {"jack:tv-lister-a", 1, 2, false},
        {"jack:tv-lister-b", 0, 1, false},
        {"jack:tv-lister-a#2", 1, 2, false},
    };
    ASSERT_EQ(listed->size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const AudioDeviceInfo& device = (*listed)[i];
        const QString uid = QString::fromLatin1(expected[i].uid);
        EXPECT_EQ(device.uid, uid) << i;
        EXPECT_EQ(device.id, audioDeviceIdForUid(uid)) << i;
        EXPECT_EQ(device.name, uid.mid(5).section(u'#', 0, 0)) << i;
        EXPECT_EQ(device.apiName, QStringLiteral("jack")) << i;
        EXPECT_EQ(device.outputChannels, expected[i].outputChannels) << i;
        EXPECT_EQ(device.inputChannels, expected[i].inputChannels) << i;
        EXPECT_EQ(device.isDefaultOutput, expected[i].isDefaultOutput) << i;
        EXPECT_EQ(device.preferredSampleRate, kServerRate) << i;
        EXPECT_EQ(device.sampleRates, std::vector<int>{kServerRate}) << i;
    }
}

TEST_F(JackDeviceListerTest, AClientWithPortsComesAndGoes)
{
    const QString name = QStringLiteral("tv-lister-hotplug");
    const auto before = lister_.devices();
    ASSERT_TRUE(before) << before.error().toStdString();
    EXPECT_FALSE(findNamed(*before, name));

    JackClientHandle client = openTestClient("tv-lister-hotplug");
    ASSERT_TRUE(client);
    for (const char* port : {"playback_1", "playback_2", "playback_3"})
        ASSERT_TRUE(jack_port_register(client.get(), port, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    ASSERT_TRUE(jack_port_register(client.get(), "capture_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    const auto during = lister_.devices();
    ASSERT_TRUE(during) << during.error().toStdString();
    const AudioDeviceInfo* device = findNamed(*during, name);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->outputChannels, 3);
    EXPECT_EQ(device->inputChannels, 1);
    EXPECT_EQ(device->id, audioDeviceIdForUid(u"jack:tv-lister-hotplug"));

    client.reset();
    const auto after = lister_.devices();
    ASSERT_TRUE(after) << after.error().toStdString();
    EXPECT_FALSE(findNamed(*after, name));
    EXPECT_EQ(*after, *before);
}

TEST_F(JackDeviceListerTest, ListingAgainOpensNoFurtherClient)
{
    // The lister's one client opened in SetUp.
    RegistrationWatcher watcher;
    ASSERT_TRUE(watcher.start());
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(lister_.devices());
    // The server tells a client in order: once the marker port is heard,
    // any client the lister opened would have been heard before it.
    ASSERT_TRUE(watcher.registerMarker());
    ASSERT_TRUE(tv::test::waitUntil([&] { return watcher.markerHeard(); }, std::chrono::seconds(10)));
    EXPECT_EQ(watcher.clientEvents(), std::vector<std::string>{});
}

TEST_F(JackDeviceListerTest, ClosedForGoodItsClientLeavesAndNoneIsOpenedAgain)
{
    // The lister's one client opened in SetUp. Its name is kClientName
    // only while no other lister holds that: the process's shared lister,
    // opened by any earlier test of this process, makes it "...-01".
    const QString name = lister_.clientName();
    ASSERT_TRUE(name.startsWith(JackDeviceLister::kClientName)) << name.toStdString();
    RegistrationWatcher watcher;
    ASSERT_TRUE(watcher.start());
    lister_.closeForGood();
    EXPECT_EQ(lister_.clientName(), QString());
    for (int i = 0; i < 3; ++i) {
        const auto listed = lister_.devices();
        ASSERT_TRUE(listed) << listed.error().toStdString();
        EXPECT_TRUE(listed->empty());
    }
    ASSERT_TRUE(watcher.registerMarker());
    ASSERT_TRUE(tv::test::waitUntil([&] { return watcher.markerHeard(); }, std::chrono::seconds(10)));
    EXPECT_EQ(watcher.clientEvents(), std::vector<std::string>{"-" + name.toStdString()});
}

// libjack maps the shared memory of one server per process, that of its
// first client, and keeps it while any client of the process is open: a
// client of another server then works on the wrong memory and corrupts the
// heap. The process's shared lister keeps the test services' server open
// once any test used it, so this test runs in a process of its own (its
// program again, this test alone), whichever way the program was started.
TEST(JackDeviceListerPrivateServer, ConnectsAgainAfterTheServerWentAway)
{
    constexpr const char* kAloneVariable = "TV_JACK_PRIVATE_SERVER_ALONE";
    if (!qEnvironmentVariableIsSet(kAloneVariable)) {
        QProcess alone;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kAloneVariable), QStringLiteral("1"));
        alone.setProcessEnvironment(environment);
        alone.setProcessChannelMode(QProcess::MergedChannels);
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        alone.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=%1.%2")
                         .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()))});
        ASSERT_TRUE(alone.waitForStarted());
        ASSERT_TRUE(alone.waitForFinished(120'000));
        const QString output = QString::fromLocal8Bit(alone.readAll());
        EXPECT_EQ(alone.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(alone.exitCode(), 0) << output.toStdString();
        if (output.contains(QStringLiteral("[  SKIPPED ]")))
            GTEST_SKIP() << output.toStdString();
        return;
    }
    const QString serverName = privateServerName("restart");
    JackDeviceLister lister(serverName);
    const auto listsSystem = [&] {
        const auto listed = lister.devices();
        return listed && findNamed(*listed, QStringLiteral("system")) != nullptr;
    };
    for (int run = 1; run <= 2; ++run) {
        PrivateJackServer server(serverName);
        ASSERT_TRUE(server.start()) << "run " << run;
        ASSERT_TRUE(tv::test::waitUntil(listsSystem, std::chrono::seconds(10)))
            << "run " << run << ": " << server.output().toStdString();
        server.stop();
        // The shutdown notice reaches the lister's client, which stops
        // answering with the dead server's last state: no server, no device.
        ASSERT_TRUE(tv::test::waitUntil([&] {
            const auto listed = lister.devices();
            return listed && listed->empty();
        })) << "run " << run;
    }
}

TEST(JackDeviceListerWithoutServer, NoServerListsNothingAndARefusingOneIsAFailureWithItsReason)
{
    tv::test::RefusingJackServer refusing;
    ASSERT_TRUE(refusing.listening());
    struct Case {
        QString serverName;
        const char* refusal;  // part of the failure; null: an empty list
    };
    const Case cases[] = {
        {QStringLiteral("tv-no-such-jack-server"), nullptr},
        {refusing.name(), "communication with the server failed"},
    };
    for (const Case& c : cases) {
        JackDeviceLister lister(c.serverName);
        // A later call asks again, and again gets the same answer.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto listed = lister.devices();
            if (c.refusal == nullptr) {
                ASSERT_TRUE(listed) << listed.error().toStdString();
                EXPECT_TRUE(listed->empty());
                continue;
            }
            ASSERT_FALSE(listed) << c.serverName.toStdString();
            EXPECT_TRUE(listed.error().contains(c.serverName)) << listed.error().toStdString();
            EXPECT_TRUE(listed.error().contains(QString::fromLatin1(c.refusal))) << listed.error().toStdString();
        }
    }
}
