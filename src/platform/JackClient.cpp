#include "platform/JackClient.h"

#include <jack/jack.h>

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <mutex>

namespace tv::platform {

namespace {

const QString kJackServerOpenFailedText = QStringLiteral("Could not connect to the JACK server%1: %2.");

// Why every client open, close, activation and deactivation of the process
// takes this one lock, and why a client is drained before it is closed:
// libjack (jackd2 1.9.21) closes a client by cancelling the client's
// notification thread asynchronously. That thread takes a process-wide
// libjack mutex while it handles another client's arrival or departure
// (connecting or dropping that client's semaphore). Cancelled there, it
// leaves the mutex locked by a dead thread: every later open or close in
// the process blocks on it, so do the notification threads of the
// process's other clients, and once their sockets fill up the server
// itself blocks writing to them, hanging every client of that server in
// every process. RtAudio's JACK API, which opened and closed a client for
// every device it looked at beside our long-lived lister client, made this
// happen within minutes under load.
// So no client of the process comes or goes while another one closes (the
// lock), and a client about to close first handles everything the server
// has sent it (the drain, see JackClientCloser). Clients of other programs
// that come or go within the few milliseconds of a close remain a risk
// that only libjack can remove.
std::mutex& lifecycleMutex()
{
    static std::mutex mutex;
    return mutex;
}

// libjack reports through a process-wide error function, on the thread
// that meets the error. What it says while this thread opens a client is
// kept as the reason of a failed open: libjack's status flags alone say
// only that "communication with the server failed" for most failures.
thread_local QStringList* openMessages = nullptr;

void collectJackMessage(const char* message)
{
    if (openMessages != nullptr && message != nullptr)
        openMessages->append(QString::fromLocal8Bit(message).trimmed());
}

void ignoreJackMessage(const char*) {}

}  // namespace

void JackClientCloser::operator()(jack_client_t* client) const
{
    const std::lock_guard lock(lifecycleMutex());
    // The drain: activating an inactive client makes the server send it a
    // notification that it must answer before jack_activate returns, and
    // the client's notification thread answers only after handling every
    // notification queued before it. An active client is deactivated first
    // (jack_client_close would do that anyway). Without a server both
    // calls fail at once.
    jack_deactivate(client);
    jack_activate(client);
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
    if (texts.isEmpty())
        texts.append(QStringLiteral("status 0x%1").arg(int(status), 0, 16));
    // libjack's own words, without repeats, after the flags.
    for (const QString& message : messages) {
        if (!message.isEmpty() && !texts.contains(message))
            texts.append(message);
    }
    const QString reason = texts.join(QStringLiteral(", "));
    const QString which = serverName.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(serverName);
    return kJackServerOpenFailedText.arg(which, reason);
}

JackClientOpening openJackClient(const QString& clientName, const QString& serverName)
{
    const QByteArray client = clientName.toUtf8();
    const QByteArray server = serverName.toUtf8();
    JackClientOpening opening;
    const std::lock_guard lock(lifecycleMutex());
    jack_set_error_function(&collectJackMessage);
    jack_set_info_function(&ignoreJackMessage);
    openMessages = &opening.messages;
    if (serverName.isEmpty()) {
        opening.client.reset(jack_client_open(client.constData(), JackNoStartServer, &opening.status));
    } else {
        const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
        opening.client.reset(jack_client_open(client.constData(), options, &opening.status, server.constData()));
    }
    openMessages = nullptr;
    if (opening.client)
        opening.messages.clear();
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

namespace {

std::vector<std::string> jackPortsOfType(jack_client_t* client, const char* type, unsigned long flags)
{
    struct PortListFree {
        void operator()(const char** ports) const { jack_free(static_cast<void*>(ports)); }
    };
    // A null-terminated array that libjack allocated, or null when no port matches.
    const std::unique_ptr<const char*[], PortListFree> ports(jack_get_ports(client, nullptr, type, flags));
    std::vector<std::string> names;
    for (int i = 0; ports && ports[i] != nullptr; ++i)
        names.emplace_back(ports[i]);
    return names;
}

}  // namespace

std::vector<std::string> jackAudioPorts(jack_client_t* client, unsigned long flags)
{
    return jackPortsOfType(client, JACK_DEFAULT_AUDIO_TYPE, flags);
}

std::vector<std::string> jackMidiPorts(jack_client_t* client, unsigned long flags)
{
    return jackPortsOfType(client, JACK_DEFAULT_MIDI_TYPE, flags);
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
