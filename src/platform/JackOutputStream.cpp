/*
 * Opens a JACK client with one output port per channel, checks that the server's rate is the one
 * asked for and takes the server's period, then registers the process, xrun and shutdown callbacks
 * before activation. start() opens the render gate, activates the client and connects our port n
 * to the device's n-th input port; stop() and close() close the gate before deactivating. On the
 * process thread, render() zeroes each port buffer and calls the render callback in blocks no
 * longer than the period fixed at open, counting sample time, underflows and process calls. The
 * watchdog made in open() reads those counters and the server-gone flag through look(), and stops
 * a disconnected stream with stopDisconnected().
 */
#include "platform/JackOutputStream.h"

#include "platform/AudioStreamTexts.h"

#include <jack/jack.h>

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

namespace tv::platform {

namespace {

const QString kRateText = QStringLiteral("the JACK server runs at %1 Hz, not at the %2 Hz asked for.");
const QString kPortText = QStringLiteral("JACK refused output port %1.");
const QString kActivateText = QStringLiteral("JACK refused to activate the client.");
const QString kDevicePortsText = QStringLiteral("it has %1 input ports now; %2 are needed.");
const QString kConnectText = QStringLiteral("JACK refused to connect %1 to %2.");
const QString kServerGoneText = QStringLiteral("the JACK server has gone away.");

// Our output ports, 1-based as people count channels: "out_1", "out_2", ...
QByteArray portNameFor(int channel) { return QByteArrayLiteral("out_") + QByteArray::number(channel + 1); }

}  // namespace

// Members start in declaration order, so renderCallback_ copies callbacks.render before errors_
// takes the callbacks by move, and format_ is already set when the buffer vectors are sized.
JackOutputStream::JackOutputStream(ConstructionKey, AudioStreamFormat format, AudioStreamCallbacks callbacks)
    : format_(std::move(format))
    , renderCallback_(callbacks.render)
    , errors_(std::move(callbacks))
    , portBuffers_(static_cast<size_t>(format_.channelCount), nullptr)
    , planePointers_(static_cast<size_t>(format_.channelCount), nullptr)
{
}

model::Result<std::unique_ptr<JackOutputStream>> JackOutputStream::open(AudioStreamFormat format,
                                                                        const QString& clientName,
                                                                        const QString& serverName,
                                                                        AudioStreamCallbacks callbacks)
{
    // The stream exists before its client so that close() can release whatever openClient() got
    // before it failed.
    auto stream = std::make_unique<JackOutputStream>(ConstructionKey{}, std::move(format), std::move(callbacks));
    if (auto opened = stream->openClient(clientName, serverName); !opened) {
        stream->close();
        return model::fail(kAudioStreamOpenFailedText.arg(stream->format_.device.name, opened.error()));
    }
    // The watchdog is made only for a stream whose client opened, after openClient() has set the
    // real period in format_ that the stall timeout is worked out from.
    JackOutputStream* raw = stream.get();
    raw->watchdog_ = std::make_unique<AudioStreamWatchdog>(
        raw->controlMutex_,
        AudioStreamWatchdog::Hooks{[raw] { return raw->look(); }, [raw] { raw->stopDisconnected(); }}, raw->errors_,
        raw->format_.device.name, audioStreamStallTimeout(raw->format_));
    raw->watchdog_->start();
    return stream;
}

model::Result<void> JackOutputStream::openClient(const QString& clientName, const QString& serverName)
{
    // An empty client name falls back to the default name.
    JackClientOpening opening = openJackClient(clientName.isEmpty() ? kAudioStreamDefaultClientName : clientName, serverName);
    if (!opening.client)
        return model::fail(opening.failureText(serverName));
    client_ = std::move(opening.client);
    jack_client_t* client = client_.get();

    const auto serverRate = static_cast<int>(jack_get_sample_rate(client));
    // The stream does not resample: with a server at 48000 Hz and 44100 asked for, open fails with
    // "the JACK server runs at 48000 Hz, not at the 44100 Hz asked for."
    if (format_.sampleRate != serverRate)
        return model::fail(kRateText.arg(serverRate).arg(format_.sampleRate));
    // At least 1, so that render()'s loop, which steps by this period, always moves forward.
    format_.periodFrames = std::max(1, static_cast<int>(jack_get_buffer_size(client)));

    for (int channel = 0; channel < format_.channelCount; ++channel) {
        jack_port_t* port =
            jack_port_register(client, portNameFor(channel).constData(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        // Ports already registered stay in ports_ and go with the client when open() calls
        // close().
        if (port == nullptr)
            return model::fail(kPortText.arg(QString::fromLatin1(portNameFor(channel))));
        ports_.push_back(port);
    }
    // Registered before activation, as libjack asks.
    jack_set_process_callback(client, &JackOutputStream::processThunk, this);
    jack_set_xrun_callback(client, &JackOutputStream::xrunThunk, this);
    jack_on_info_shutdown(client, &JackOutputStream::shutdownThunk, this);
    return {};
}

JackOutputStream::~JackOutputStream() { close(); }

model::Result<void> JackOutputStream::start()
{
    const std::lock_guard lock(controlMutex_);
    if (closed_)
        return model::fail(kClosedText);
    // A second start() succeeds and changes nothing.
    if (started_.load())
        return {};
    if (serverGone_.load())
        return model::fail(kAudioStreamStartFailedText.arg(format_.device.name, kServerGoneText));
    // Opened before activation, so the first process call can already reach the callback; a failed
    // activation closes it again.
    renderGate_.open();
    if (!activateJackClient(client_.get())) {
        renderGate_.close();
        return model::fail(kAudioStreamStartFailedText.arg(format_.device.name, kActivateText));
    }
    // From here on deactivate() must also deactivate the client.
    active_ = true;
    if (auto connected = connectToDevice(); !connected) {
        deactivate();
        return model::fail(kAudioStreamStartFailedText.arg(format_.device.name, connected.error()));
    }
    // Set only once activation and every connection have succeeded.
    started_.store(true);
    return {};
}

model::Result<void> JackOutputStream::connectToDevice()
{
    // The device's input ports in the server's order, our channel n to its
    // n-th port. Its ports may have changed since the device was listed.
    const std::vector<std::string> devicePorts =
        jackAudioPortsOf(client_.get(), format_.device.name.toStdString(), JackPortIsInput);
    // Too few device ports fails the start: 2 channels on a device with 1 gives "it has 1 input
    // ports now; 2 are needed." Extra device ports stay unconnected.
    if (devicePorts.size() < ports_.size())
        return model::fail(kDevicePortsText.arg(devicePorts.size()).arg(ports_.size()));
    for (size_t channel = 0; channel < ports_.size(); ++channel) {
        const char* ours = jack_port_name(ports_[channel]);
        const int result = jack_connect(client_.get(), ours, devicePorts[channel].c_str());
        // EEXIST means the connection is already there, which counts as success.
        if (result != 0 && result != EEXIST)
            return model::fail(kConnectText.arg(QString::fromUtf8(ours), QString::fromStdString(devicePorts[channel])));
    }
    return {};
}

model::Result<void> JackOutputStream::stop()
{
    const std::lock_guard lock(controlMutex_);
    // The exchange makes a stop() of a stopped stream a no-op.
    if (!started_.exchange(false))
        return {};
    deactivate();
    return {};
}

void JackOutputStream::deactivate()
{
    // libjack stops the process thread by cancelling it asynchronously,
    // which must never catch it inside the render callback.
    renderGate_.close();
    // The gate is closed even when the client was never activated.
    if (!active_)
        return;
    // libjack drops the connections with it.
    deactivateJackClient(client_.get());
    active_ = false;
}

void JackOutputStream::close()
{
    {
        const std::lock_guard lock(controlMutex_);
        if (closed_)
            return;
        closed_ = true;
        // No errors are reported once the stream is closing.
        errors_.disable();
        started_.store(false);
        deactivate();
    }
    // Stopped after the lock is released, since the watchdog runs its hooks under controlMutex_.
    if (watchdog_)
        watchdog_->stop();
    // libjack calls none of our callbacks once the client is closed.
    client_.reset();
    // The port handles belonged to the client just closed.
    ports_.clear();
}

// ---- libjack's threads ----

int JackOutputStream::processThunk(jack_nframes_t frameCount, void* self)
{
    static_cast<JackOutputStream*>(self)->render(frameCount);
    return 0;
}

int JackOutputStream::xrunThunk(void* self)
{
    // Only a flag on libjack's thread; the next render() takes it.
    static_cast<JackOutputStream*>(self)->xrunPending_.store(true);
    return 0;
}

void JackOutputStream::shutdownThunk(jack_status_t /*code*/, const char* /*reason*/, void* self)
{
    // Possibly the process thread: a flag only, the watchdog reports it.
    static_cast<JackOutputStream*>(self)->serverGone_.store(true);
}

void JackOutputStream::render(jack_nframes_t frameCount)
{
    const int channelCount = format_.channelCount;
    const auto frames = static_cast<int>(frameCount);
    for (int channel = 0; channel < channelCount; ++channel) {
        auto* buffer = static_cast<float*>(jack_port_get_buffer(ports_[static_cast<size_t>(channel)], frameCount));
        // Zeroed first, so that every frame the callback leaves untouched, or all of them while
        // the gate is closed, plays as silence.
        std::fill_n(buffer, frames, 0.0f);
        portBuffers_[static_cast<size_t>(channel)] = buffer;
    }
    const bool underflow = xrunPending_.exchange(false);
    // Relaxed, as only the process thread writes sampleTime_.
    std::int64_t sampleTime = sampleTime_.load(std::memory_order_relaxed);
    {
        // One pass covers the whole period, so closing the gate waits until the last block of this
        // period has been rendered.
        const AudioRenderGate::Pass pass(renderGate_);
        // The server may grow its period after the stream opened; the
        // callback never gets more than the period it was promised.
        for (int offset = 0; offset < frames; offset += format_.periodFrames) {
            // With a period of 256 fixed at open and a server buffer of 300 frames, the callback
            // gets 256 frames at offset 0, then 44 at offset 256.
            const int blockFrames = std::min(format_.periodFrames, frames - offset);
            // While the gate is closed the callback is skipped, yet sample time still advances.
            if (pass.isOpen()) {
                for (int channel = 0; channel < channelCount; ++channel)
                    planePointers_[static_cast<size_t>(channel)] = portBuffers_[static_cast<size_t>(channel)] + offset;
                // An underflow is marked on the first block of the period only.
                const AudioRenderTime time{sampleTime, double(format_.sampleRate), underflow && offset == 0};
                renderCallback_(planePointers_.data(), channelCount, blockFrames, time);
            }
            sampleTime += blockFrames;
        }
    }
    sampleTime_.store(sampleTime, std::memory_order_relaxed);
    // One underflow per process call, however many blocks it was split into.
    if (underflow)
        underflows_.fetch_add(1, std::memory_order_relaxed);
    // A count that the watchdog can see growing while the server keeps calling.
    callbacks_.fetch_add(1, std::memory_order_relaxed);
}

// ---- watchdog ----

AudioStreamWatchdog::Look JackOutputStream::look() const
{
    AudioStreamWatchdog::Look look;
    // A closed stream never counts as started.
    look.started = !closed_ && started_.load();
    // A server gone away matters only for a started stream.
    look.disconnected = look.started && serverGone_.load();
    look.callbacks = callbacks_.load();
    return look;
}

void JackOutputStream::stopDisconnected()
{
    // Cleared first, so isRunning() is false before the client is deactivated.
    started_.store(false);
    deactivate();
}

}  // namespace tv::platform
