/*
 * Receives MIDI as a JACK client with one input port. open creates the client, registers the port,
 * sets the process callback and starts the forwarder before it activates the client. On JACK's
 * process thread, process copies each event into a fixed-size Packet in the ring and signals
 * wakeup_. forward drains the ring and posts each batch to the main thread. close undoes this in
 * reverse order and empties the ring.
 */
#include "control/midi/JackMIDIInput.h"

#include "diagnostics/AppLogger.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tv::control {

namespace {

// The forwarder looks at the ring at least this often, whatever wakes it.
constexpr std::chrono::milliseconds kForwardPoll{100};

}  // namespace

JackMIDIInput::JackMIDIInput(QString serverName) : serverName_(std::move(serverName)) {}

JackMIDIInput::~JackMIDIInput() { close(); }

model::Result<void> JackMIDIInput::open(PacketHandler packets)
{
    // Closing first releases the client, thread and ring contents of any earlier open.
    close();
    handler_ = std::move(packets);
    platform::JackClientOpening opening = platform::openJackClient(QString::fromLatin1(kClientName), serverName_);
    if (!opening.client)
        return model::fail(opening.failureText(serverName_));
    client_ = std::move(opening.client);
    jack_port_t* port = jack_port_register(client_.get(), kPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!port) {
        client_.reset();
        return model::fail(QStringLiteral("the JACK server refused the port \"%1\"").arg(QString::fromLatin1(kPortName)));
    }
    port_ = port;
    // Set before activation, with port_ already assigned, so process never reads a null port.
    jack_set_process_callback(client_.get(), &JackMIDIInput::processThunk, this);
    mainContext_ = std::make_unique<QObject>();
    forwarding_ = true;
    // Started before activation, so the first events are drained rather than left in the ring.
    forwarder_ = std::thread([this] { forward(); });
    if (!platform::activateJackClient(client_.get())) {
        close();
        return model::fail(QStringLiteral("the JACK server did not activate the client"));
    }
    return {};
}

void JackMIDIInput::close()
{
    // The process callback may run once more while the client closes; the
    // ring it writes lives as long as this object.
    client_.reset();
    port_ = nullptr;
    if (forwarder_.joinable()) {
        // Cleared before the signal, so the woken forwarder leaves its loop instead of posting.
        forwarding_ = false;
        wakeup_.signal();
        forwarder_.join();
    }
    Packet dropped;
    // Drops packets the forwarder never took, so a reopen delivers nothing stale.
    while (ring_.pop(dropped)) {
    }
    mainContext_.reset();  // posts not yet run are dropped with it
}

QString JackMIDIInput::fullPortName() const
{
    return port_ ? QString::fromUtf8(jack_port_name(static_cast<jack_port_t*>(port_))) : QString();
}

QStringList JackMIDIInput::connectSources()
{
    QStringList names;
    if (!client_ || !port_)
        return names;
    auto* port = static_cast<jack_port_t*>(port_);
    // Names read back from the server, so the own-client check and the connect use the names in
    // use.
    const std::string ours = jack_get_client_name(client_.get());
    const std::string ourPort = jack_port_name(port);
    for (const std::string& source : platform::jackMidiPorts(client_.get(), JackPortIsOutput)) {
        if (platform::jackClientPartOf(source) == ours)
            continue;
        if (!jack_port_connected_to(port, source.c_str())) {
            const int status = jack_connect(client_.get(), source.c_str(), ourPort.c_str());
            // EEXIST means the link already exists and counts as connected; any other failure is
            // logged and leaves the source out of the names.
            if (status != 0 && status != EEXIST) {
                qCWarning(diagnostics::AppLogger::externalControl()).noquote()
                    << QStringLiteral("[MIDIEngine] Could not connect the MIDI source %1 (%2)")
                           .arg(QString::fromStdString(source))
                           .arg(status);
                continue;
            }
        }
        names.append(QString::fromStdString(source));
    }
    return names;
}

int JackMIDIInput::processThunk(unsigned int frameCount, void* self)
{
    static_cast<JackMIDIInput*>(self)->process(frameCount);
    // Returns 0 each cycle, which tells JACK the cycle succeeded.
    return 0;
}

void JackMIDIInput::process(unsigned int frameCount)
{
    void* buffer = jack_port_get_buffer(static_cast<jack_port_t*>(port_), frameCount);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    bool pushed = false;
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0)
            continue;
        Packet packet;
        // Longer events are cut to kMaxPacketBytes, so the copy stays within bytes.
        packet.size = quint16(std::min<std::size_t>(event.size, kMaxPacketBytes));
        std::memcpy(packet.bytes.data(), event.buffer, packet.size);
        if (ring_.push(packet))
            pushed = true;
        else
            overflow_.fetch_add(1, std::memory_order_relaxed);
    }
    // Signals at most once per cycle, and only if something was queued.
    if (pushed)
        wakeup_.signal();
}

void JackMIDIInput::forward()
{
    while (forwarding_.load()) {
        wakeup_.wait(kForwardPoll);
        std::vector<QByteArray> batch;
        Packet packet;
        while (ring_.pop(packet))
            batch.emplace_back(reinterpret_cast<const char*>(packet.bytes.data()), packet.size);
        // An empty drain posts nothing; after close clears forwarding_, drained packets are
        // discarded and the loop exits.
        if (batch.empty() || !forwarding_.load())
            continue;
        QMetaObject::invokeMethod(
            mainContext_.get(), [handler = handler_, batch = std::move(batch)] {
                if (handler)
                    handler(batch);
            },
            Qt::QueuedConnection);
    }
}

}  // namespace tv::control
