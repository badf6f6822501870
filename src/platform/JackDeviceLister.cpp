#include "platform/JackDeviceLister.h"

#include "platform/AudioDeviceId.h"

#include <jack/jack.h>

#include <QByteArray>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

namespace tv::platform {

const QString JackDeviceLister::kApiName = QStringLiteral("jack");
const QString JackDeviceLister::kClientName = QStringLiteral("Tessaro Vanta devices");

namespace {

const QString kNoServerText = QStringLiteral("Could not connect to the JACK server%1: %2.");
const QString kServerGoneText = QStringLiteral("The JACK server went away while its devices were listed.");

struct PortListFree {
    void operator()(const char** ports) const { jack_free(static_cast<void*>(ports)); }
};
// jack_get_ports' answer: a null-terminated array that libjack allocated,
// or null when no port matches.
using PortList = std::unique_ptr<const char*[], PortListFree>;

// libjack reports through a process-wide error function; RtAudio silences
// it the same way. Failures reach callers as results instead.
void ignoreJackMessage(const char*) {}

QString statusText(jack_status_t status)
{
    struct Flag {
        int bit;
        const char* text;
    };
    static constexpr Flag kFlags[] = {
        {JackServerFailed, "no server is running"},
        {JackServerError, "the server did not answer"},
        {JackVersionError, "the server speaks another protocol version"},
        {JackShmFailure, "its shared memory could not be opened"},
        {JackInitFailure, "the client could not be initialised"},
        {JackInvalidOption, "an option was refused"},
        {JackNameNotUnique, "the client name is taken"},
    };
    QStringList texts;
    for (const Flag& flag : kFlags) {
        if ((status & flag.bit) != 0)
            texts.append(QString::fromLatin1(flag.text));
    }
    return texts.isEmpty() ? QStringLiteral("status 0x%1").arg(int(status), 0, 16) : texts.join(QStringLiteral(", "));
}

int countPorts(const PortList& ports)
{
    int count = 0;
    while (ports && ports[count] != nullptr)
        ++count;
    return count;
}

// Each run of consecutive audio ports sharing the client part of their
// names ("client:port") is one device, in the server's port order, as in
// RtAudio 5; a client whose ports are interleaved with another's is thus
// listed once per run.
std::vector<std::string> deviceNamesOf(jack_client_t* client)
{
    const PortList ports(jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, 0));
    std::vector<std::string> names;
    std::string previous;
    for (int i = 0; ports && ports[i] != nullptr; ++i) {
        const std::string port = ports[i];
        const size_t colon = port.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = port.substr(0, colon);
        if (name != previous) {
            names.push_back(name);
            previous = std::move(name);
        }
    }
    return names;
}

AudioDeviceInfo deviceInfoOf(jack_client_t* client, const std::string& name, bool first, int sampleRate)
{
    AudioDeviceInfo info;
    info.name = QString::fromStdString(name);
    info.apiName = JackDeviceLister::kApiName;
    // The device name goes in as a port-name pattern, as RtAudio 5 counts
    // the channels it later opens and connects: streams then accept exactly
    // the channel counts listed here. JACK input ports are the ones we play
    // into.
    info.outputChannels =
        countPorts(PortList(jack_get_ports(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput)));
    info.inputChannels =
        countPorts(PortList(jack_get_ports(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput)));
    info.sampleRates = {sampleRate};
    info.preferredSampleRate = sampleRate;
    // JACK has no default device; RtAudio marks the first one.
    info.isDefaultOutput = first && info.outputChannels > 0;
    info.isDefaultInput = first && info.inputChannels > 0;
    return info;
}

AudioDeviceList listDevices(jack_client_t* client)
{
    const int sampleRate = static_cast<int>(jack_get_sample_rate(client));
    const std::vector<std::string> names = deviceNamesOf(client);
    AudioDeviceList devices;
    devices.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        devices.push_back(deviceInfoOf(client, names[i], i == 0, sampleRate));
    assignAudioDeviceIds(devices);
    return devices;
}

}  // namespace

void JackDeviceLister::ClientCloser::operator()(jack_client_t* client) const { jack_client_close(client); }

JackDeviceLister::JackDeviceLister(QString serverName) : serverName_(std::move(serverName)) {}

JackDeviceLister::~JackDeviceLister() = default;

model::Result<AudioDeviceList> JackDeviceLister::devices()
{
    const std::lock_guard lock(mutex_);
    if (client_ && serverGone_.load())
        client_.reset();
    if (!client_) {
        if (auto connected = connect(); !connected)
            return connected.failure();
    }
    AudioDeviceList devices = listDevices(client_.get());
    // A server that died meanwhile leaves its last state in the shared
    // memory libjack reads from; that list would be stale.
    if (serverGone_.load()) {
        client_.reset();
        return model::fail(kServerGoneText);
    }
    return devices;
}

model::Result<void> JackDeviceLister::connect()
{
    jack_set_error_function(&ignoreJackMessage);
    jack_set_info_function(&ignoreJackMessage);
    const QByteArray clientName = kClientName.toUtf8();
    const QByteArray serverName = serverName_.toUtf8();
    jack_status_t status{};
    jack_client_t* opened = nullptr;
    if (serverName_.isEmpty()) {
        opened = jack_client_open(clientName.constData(), JackNoStartServer, &status);
    } else {
        const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
        opened = jack_client_open(clientName.constData(), options, &status, serverName.constData());
    }
    if (opened == nullptr) {
        const QString which = serverName_.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(serverName_);
        return model::fail(kNoServerText.arg(which, statusText(status)));
    }
    serverGone_.store(false);
    // Registered before the client does anything else, and never activated:
    // the client only reads the server's port list.
    jack_on_shutdown(opened, &JackDeviceLister::onServerShutdown, this);
    client_.reset(opened);
    return {};
}

void JackDeviceLister::onServerShutdown(void* self)
{
    // libjack's notification thread: nothing but a flag, no JACK call.
    static_cast<JackDeviceLister*>(self)->serverGone_.store(true);
}

}  // namespace tv::platform
