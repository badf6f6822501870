// The JACK device list from one long-lived client, against the JACK server
// that scripts/test-env.sh starts (dummy driver, 48 kHz).

#include "platform/JackDeviceLister.h"

#include "platform/AudioDeviceId.h"

#include "support/TestSupport.h"

#include <RtAudio.h>
#include <jack/jack.h>

#include <QCoreApplication>
#include <QLockFile>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using namespace tv::platform;

namespace {

struct ClientCloser {
    void operator()(jack_client_t* client) const { jack_client_close(client); }
};
using JackClient = std::unique_ptr<jack_client_t, ClientCloser>;

JackClient openJackClient(const char* name)
{
    return JackClient(jack_client_open(name, JackNoStartServer, nullptr));
}

// What RtAudio itself enumerates on JACK, given ids as the backend does.
AudioDeviceList rtAudioEnumeration()
{
    RtAudio rtAudio(RtAudio::UNIX_JACK);
    rtAudio.showWarnings(false);
    AudioDeviceList devices;
    const unsigned int count = rtAudio.getDeviceCount();
    for (unsigned int index = 0; index < count; ++index) {
        const RtAudio::DeviceInfo rtInfo = rtAudio.getDeviceInfo(index);
        AudioDeviceInfo info;
        info.name = QString::fromStdString(rtInfo.name);
        info.apiName = QString::fromStdString(RtAudio::getApiName(RtAudio::UNIX_JACK));
        info.outputChannels = int(rtInfo.outputChannels);
        info.inputChannels = int(rtInfo.inputChannels);
        for (const unsigned int rate : rtInfo.sampleRates)
            info.sampleRates.push_back(int(rate));
        info.preferredSampleRate = int(rtInfo.preferredSampleRate);
        info.isDefaultOutput = rtInfo.isDefaultOutput;
        info.isDefaultInput = rtInfo.isDefaultInput;
        devices.push_back(info);
    }
    assignAudioDeviceIds(devices);
    return devices;
}

const AudioDeviceInfo* findNamed(const AudioDeviceList& devices, const QString& name)
{
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const AudioDeviceInfo& device) { return device.name == name; });
    return found == devices.end() ? nullptr : &*found;
}

// An activated client that records every client the server registers or
// unregisters, in the order the server tells.
class ClientRegistrationWatcher {
public:
    bool start()
    {
        client_ = openJackClient("tv-lister-watcher");
        return client_ && jack_set_client_registration_callback(client_.get(), &ClientRegistrationWatcher::heard,
                                                                this) == 0 &&
               jack_activate(client_.get()) == 0;
    }
    ~ClientRegistrationWatcher()
    {
        if (client_)
            jack_deactivate(client_.get());
    }

    std::vector<std::string> events() const
    {
        const std::lock_guard lock(mutex_);
        return events_;
    }

private:
    static void heard(const char* name, int registered, void* self)
    {
        auto* watcher = static_cast<ClientRegistrationWatcher*>(self);
        const std::lock_guard lock(watcher->mutex_);
        watcher->events_.push_back((registered ? "+" : "-") + std::string(name));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    JackClient client_;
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
                                                 QStringLiteral("-r"), QStringLiteral("48000"),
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

class JackDeviceListerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(jackTurn_.tryLock(100'000)) << "another JACK test held " << tv::test::jackTurnLockPath().toStdString();
        if (!openJackClient("tv-lister-probe"))
            GTEST_SKIP() << "No JACK server answers; run the tests under scripts/test-env.sh.";
    }

    QLockFile jackTurn_{tv::test::jackTurnLockPath()};
};

}  // namespace

TEST_F(JackDeviceListerTest, ListsWhatRtAudioEnumerates)
{
    // A client whose ports interleave with another's makes two RtAudio
    // devices of one name; the list must number them the same way.
    JackClient first = openJackClient("tv-lister-a");
    JackClient second = openJackClient("tv-lister-b");
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(jack_port_register(first.get(), "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    ASSERT_TRUE(jack_port_register(second.get(), "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    ASSERT_TRUE(jack_port_register(first.get(), "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    ASSERT_TRUE(jack_port_register(first.get(), "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));

    JackDeviceLister lister;
    const auto listed = lister.devices();
    ASSERT_TRUE(listed) << listed.error().toStdString();
    const AudioDeviceList expected = rtAudioEnumeration();
    EXPECT_EQ(*listed, expected);
    // Not two empty lists agreeing: the server's own ports and ours are in.
    const AudioDeviceInfo* system = findNamed(*listed, QStringLiteral("system"));
    ASSERT_TRUE(system);
    EXPECT_EQ(system->preferredSampleRate, 48000);
    EXPECT_TRUE(system->isDefaultOutput);
    const AudioDeviceInfo* a = findNamed(*listed, QStringLiteral("tv-lister-a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->outputChannels, 1);
    EXPECT_EQ(a->inputChannels, 2);
    EXPECT_EQ(a->uid, QStringLiteral("jack:tv-lister-a"));
    EXPECT_TRUE(findNamed(*listed, QStringLiteral("tv-lister-b")));
    EXPECT_TRUE(std::any_of(listed->begin(), listed->end(), [](const AudioDeviceInfo& device) {
        return device.uid == QStringLiteral("jack:tv-lister-a#2");
    }));
}

TEST_F(JackDeviceListerTest, AClientWithPortsComesAndGoes)
{
    JackDeviceLister lister;
    const QString name = QStringLiteral("tv-lister-hotplug");
    const auto before = lister.devices();
    ASSERT_TRUE(before) << before.error().toStdString();
    EXPECT_FALSE(findNamed(*before, name));

    JackClient client = openJackClient("tv-lister-hotplug");
    ASSERT_TRUE(client);
    for (const char* port : {"playback_1", "playback_2", "playback_3"})
        ASSERT_TRUE(jack_port_register(client.get(), port, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    ASSERT_TRUE(jack_port_register(client.get(), "capture_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    const auto during = lister.devices();
    ASSERT_TRUE(during) << during.error().toStdString();
    const AudioDeviceInfo* device = findNamed(*during, name);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->outputChannels, 3);
    EXPECT_EQ(device->inputChannels, 1);
    EXPECT_EQ(device->id, audioDeviceIdForUid(u"jack:tv-lister-hotplug"));

    client.reset();
    const auto after = lister.devices();
    ASSERT_TRUE(after) << after.error().toStdString();
    EXPECT_FALSE(findNamed(*after, name));
    EXPECT_EQ(*after, *before);
}

TEST_F(JackDeviceListerTest, ListingAgainOpensNoFurtherClient)
{
    JackDeviceLister lister;
    ASSERT_TRUE(lister.devices());  // the lister's one client opens here

    ClientRegistrationWatcher watcher;
    ASSERT_TRUE(watcher.start());
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(lister.devices());
    // The server tells clients in order: once this marker's coming and going
    // are heard, anything the lister opened would have been heard before.
    openJackClient("tv-lister-marker").reset();
    ASSERT_TRUE(tv::test::waitUntil([&] {
        const std::vector<std::string> events = watcher.events();
        return !events.empty() && events.back() == "-tv-lister-marker";
    }));
    const std::vector<std::string> expected{"+tv-lister-marker", "-tv-lister-marker"};
    EXPECT_EQ(watcher.events(), expected);
}

TEST_F(JackDeviceListerTest, ConnectsAgainAfterTheServerWentAway)
{
    const QString serverName = QStringLiteral("tv-lister-restart-%1").arg(QCoreApplication::applicationPid());
    JackDeviceLister lister(serverName);
    const auto listsSystem = [&] {
        const auto listed = lister.devices();
        return listed && findNamed(*listed, QStringLiteral("system")) != nullptr;
    };
    for (int run = 1; run <= 2; ++run) {
        PrivateJackServer server(serverName);
        ASSERT_TRUE(server.start()) << "run " << run;
        ASSERT_TRUE(tv::test::waitUntil(listsSystem, std::chrono::seconds(15)))
            << "run " << run << ": " << server.output().toStdString();
        server.stop();
        // The shutdown notice reaches the lister's client, which stops
        // answering with the dead server's last state.
        ASSERT_TRUE(tv::test::waitUntil([&] { return !lister.devices(); })) << "run " << run;
    }
}

TEST(JackDeviceListerWithoutServer, FailsWithoutAServerAndTriesAgainLater)
{
    JackDeviceLister lister(QStringLiteral("tv-no-such-jack-server"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto listed = lister.devices();
        ASSERT_FALSE(listed);
        EXPECT_TRUE(listed.error().contains(QStringLiteral("tv-no-such-jack-server"))) << listed.error().toStdString();
        EXPECT_TRUE(listed.error().contains(QStringLiteral("no server is running"))) << listed.error().toStdString();
    }
}
