#include "platform/JackDeviceLister.h"

#include "platform/AudioDeviceId.h"

#include <jack/jack.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tv::platform {

const QString JackDeviceLister::kApiName = QStringLiteral("jack");
const QString JackDeviceLister::kClientName = QStringLiteral("Tessaro Vanta devices");

namespace {

// Each run of consecutive audio ports sharing the client part of their
// names ("client:port") is one device, in the server's port order, as in
// RtAudio 5; a client whose ports are interleaved with another's is thus
// listed once per run.
std::vector<std::string> deviceNamesOf(const std::vector<std::string>& ports)
{
    std::vector<std::string> names;
    for (const std::string& port : ports) {
        std::string name = jackClientPartOf(port);
        if (!name.empty() && (names.empty() || names.back() != name))
            names.push_back(std::move(name));
    }
    return names;
}

int countPortsOf(const std::vector<std::string>& ports, const std::string& clientName)
{
    return int(std::count_if(ports.begin(), ports.end(),
                             [&](const std::string& port) { return jackClientPartOf(port) == clientName; }));
}

AudioDeviceList listJackDevices(jack_client_t* client)
{
    const int sampleRate = static_cast<int>(jack_get_sample_rate(client));
    const std::vector<std::string> names = deviceNamesOf(jackAudioPorts(client, 0));
    // JACK input ports are the ones a device plays through.
    const std::vector<std::string> playPorts = jackAudioPorts(client, JackPortIsInput);
    const std::vector<std::string> recordPorts = jackAudioPorts(client, JackPortIsOutput);
    AudioDeviceList devices;
    devices.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        AudioDeviceInfo info;
        info.name = QString::fromStdString(names[i]);
        info.apiName = JackDeviceLister::kApiName;
        // Every run of a client counts all of the client's ports: a stream
        // on any of them plays through them all.
        info.outputChannels = countPortsOf(playPorts, names[i]);
        info.inputChannels = countPortsOf(recordPorts, names[i]);
        info.sampleRates = {sampleRate};
        info.preferredSampleRate = sampleRate;
        // JACK has no default device; RtAudio marked the first one.
        info.isDefaultOutput = i == 0 && info.outputChannels > 0;
        info.isDefaultInput = i == 0 && info.inputChannels > 0;
        devices.push_back(std::move(info));
    }
    assignAudioDeviceIds(devices);
    return devices;
}

// The process's listers, one per server name asked for. Never destroyed,
// see the header.
struct ProcessListers {
    std::mutex mutex;
    std::map<QString, std::unique_ptr<JackDeviceLister>> byServer;  // under mutex
};

ProcessListers& processListers()
{
    static auto* const listers = [] {
        auto* made = new ProcessListers;
        // Registered after libjack's own static objects were made, so it
        // runs before they are torn down.
        std::atexit([] {
            ProcessListers& all = processListers();
            const std::lock_guard lock(all.mutex);
            for (auto& [name, lister] : all.byServer)
                lister->closeForGood();
        });
        return made;
    }();
    return *listers;
}

}  // namespace

JackDeviceLister& JackDeviceLister::forServer(const QString& serverName)
{
    ProcessListers& all = processListers();
    const std::lock_guard lock(all.mutex);
    auto& lister = all.byServer[serverName];
    if (!lister)
        lister = std::make_unique<JackDeviceLister>(serverName);
    return *lister;
}

JackDeviceLister::JackDeviceLister(QString serverName) : serverName_(std::move(serverName)) {}

JackDeviceLister::~JackDeviceLister() = default;

model::Result<AudioDeviceList> JackDeviceLister::devices()
{
    const std::lock_guard lock(mutex_);
    if (closedForGood_)
        return AudioDeviceList{};
    if (client_ && serverGone_.load())
        client_.reset();
    if (!client_) {
        auto connected = connect();
        if (!connected)
            return connected.failure();
        if (!*connected)
            return AudioDeviceList{};
    }
    AudioDeviceList devices = listJackDevices(client_.get());
    // A server that died meanwhile leaves its last state in the shared
    // memory libjack reads from; that list would be stale.
    if (serverGone_.load()) {
        client_.reset();
        return AudioDeviceList{};
    }
    return devices;
}

model::Result<bool> JackDeviceLister::connect()
{
    JackClientOpening opening = openJackClient(kClientName, serverName_);
    if (!opening.client) {
        if (opening.serverAbsent())
            return false;
        return model::fail(opening.failureText(serverName_));
    }
    serverGone_.store(false);
    // Registered before the client does anything else, and never activated:
    // the client only reads the server's port list.
    jack_on_info_shutdown(opening.client.get(), &JackDeviceLister::onServerShutdown, this);
    client_ = std::move(opening.client);
    return true;
}

QString JackDeviceLister::clientName()
{
    const std::lock_guard lock(mutex_);
    return client_ ? QString::fromUtf8(jack_get_client_name(client_.get())) : QString();
}

void JackDeviceLister::closeForGood()
{
    const std::lock_guard lock(mutex_);
    closedForGood_ = true;
    client_.reset();
}

void JackDeviceLister::onServerShutdown(jack_status_t /*code*/, const char* /*reason*/, void* self)
{
    // libjack's notification thread: nothing but a flag, no JACK call.
    static_cast<JackDeviceLister*>(self)->serverGone_.store(true);
}

}  // namespace tv::platform
