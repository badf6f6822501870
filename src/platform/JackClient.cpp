#include "platform/JackClient.h"

#include <jack/jack.h>

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <mutex>

namespace tv::platform {

namespace {

const QString kOpenFailedText = QStringLiteral("Could not connect to the JACK server%1: %2.");

// Held across every client open, close, activation and deactivation of the
// process. libjack serialises jack_client_open and jack_client_close among
// themselves, but a client's activation, deactivation and closing stop and
// start libjack threads of that client while the server notifies the
// process's other clients; taken one at a time here, no libjack call of
// this kind ever runs beside another in this process.
std::mutex& lifecycleMutex()
{
    static std::mutex mutex;
    return mutex;
}

// libjack reports through a process-wide error function; failures reach
// callers as results instead.
void ignoreJackMessage(const char*) {}

void silenceLibjack()
{
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(&ignoreJackMessage);
        jack_set_info_function(&ignoreJackMessage);
    });
}

}  // namespace

void JackClientCloser::operator()(jack_client_t* client) const
{
    const std::lock_guard lock(lifecycleMutex());
    jack_client_close(client);
}

bool JackClientOpening::serverAbsent() const { return client == nullptr && (status & JackServerFailed) != 0; }

QString JackClientOpening::failureText(const QString& serverName) const
{
    struct Flag {
        int bit;
        const char* text;
    };
    static constexpr Flag kFlags[] = {
        {JackServerFailed, "no server is running"},
        {JackServerError, "communication with the server failed"},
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
    const QString reason =
        texts.isEmpty() ? QStringLiteral("status 0x%1").arg(int(status), 0, 16) : texts.join(QStringLiteral(", "));
    const QString which = serverName.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(serverName);
    return kOpenFailedText.arg(which, reason);
}

JackClientOpening openJackClient(const QString& clientName, const QString& serverName)
{
    silenceLibjack();
    const QByteArray client = clientName.toUtf8();
    const QByteArray server = serverName.toUtf8();
    JackClientOpening opening;
    const std::lock_guard lock(lifecycleMutex());
    if (serverName.isEmpty()) {
        opening.client.reset(jack_client_open(client.constData(), JackNoStartServer, &opening.status));
    } else {
        const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
        opening.client.reset(jack_client_open(client.constData(), options, &opening.status, server.constData()));
    }
    return opening;
}

bool activateJackClient(jack_client_t* client)
{
    const std::lock_guard lock(lifecycleMutex());
    return jack_activate(client) == 0;
}

void deactivateJackClient(jack_client_t* client)
{
    const std::lock_guard lock(lifecycleMutex());
    jack_deactivate(client);
}

std::vector<std::string> jackAudioPorts(jack_client_t* client, unsigned long flags)
{
    struct PortListFree {
        void operator()(const char** ports) const { jack_free(static_cast<void*>(ports)); }
    };
    // A null-terminated array that libjack allocated, or null when no port matches.
    const std::unique_ptr<const char*[], PortListFree> ports(
        jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags));
    std::vector<std::string> names;
    for (int i = 0; ports && ports[i] != nullptr; ++i)
        names.emplace_back(ports[i]);
    return names;
}

std::vector<std::string> jackAudioPortsOf(jack_client_t* client, const std::string& clientName, unsigned long flags)
{
    std::vector<std::string> names = jackAudioPorts(client, flags);
    std::erase_if(names, [&](const std::string& port) { return jackClientPartOf(port) != clientName; });
    return names;
}

std::string jackClientPartOf(const std::string& portName)
{
    const size_t colon = portName.find(':');
    return colon == std::string::npos ? std::string() : portName.substr(0, colon);
}

}  // namespace tv::platform
