/*
 * Captures audio from a JACK device through a client of its own. open checks the channel count,
 * opens the client, registers one input port per channel and takes the server's sample rate and
 * period into the format. start activates the client and connects the device's output ports to
 * those ports in order. On each process cycle, while capturing_ is set, the port buffers go to the
 * capture callback. A server shutdown clears capturing_ and queues a disconnected error to the
 * error context.
 */
#include "platform/JackInputStream.h"

#include "platform/AudioStreamTexts.h"

#include <jack/jack.h>

#include <QMetaObject>

namespace tv::platform {

model::Result<std::unique_ptr<JackInputStream>> JackInputStream::open(AudioStreamFormat format, const QString& clientName,
                                                                      const QString& serverName,
                                                                      AudioInputCallbacks callbacks)
{
    if (format.channelCount < 1 || format.channelCount > kMaxChannels)
        return model::fail(QStringLiteral("A JACK input stream takes 1 to %1 channels, not %2.")
                               .arg(kMaxChannels)
                               .arg(format.channelCount));
    // The stream is built on the heap before the client opens, so the pointer handed to libjack
    // below stays valid after the unique_ptr is returned.
    auto stream = std::make_unique<JackInputStream>(ConstructionKey{}, std::move(format), std::move(callbacks));
    JackClientOpening opening =
        openJackClient(clientName.isEmpty() ? QString::fromLatin1(kDefaultClientName) : clientName, serverName);
    if (!opening.client)
        return model::fail(opening.failureText(serverName));
    // Held by the stream from here on, so a refused port further down closes the client when the
    // stream is destroyed.
    stream->client_ = std::move(opening.client);
    jack_client_t* client = stream->client_.get();
    for (int channel = 0; channel < stream->format_.channelCount; ++channel) {
        const std::string name = "in_" + std::to_string(channel + 1);
        jack_port_t* port = jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (!port)
            return model::fail(QStringLiteral("The JACK server refused the input port %1.").arg(QString::fromStdString(name)));
        stream->ports_.push_back(port);
    }
    // The server decides the rate and the period, so the values asked for in `format` are
    // overwritten with the server's.
    stream->format_.sampleRate = int(jack_get_sample_rate(client));
    stream->format_.periodFrames = int(jack_get_buffer_size(client));
    // Both callbacks are registered before the client is activated, as the activation starts the
    // process thread.
    jack_set_process_callback(client, &JackInputStream::processThunk, stream.get());
    jack_on_info_shutdown(client, &JackInputStream::shutdownThunk,
                          stream.get());
    return stream;
}

JackInputStream::JackInputStream(ConstructionKey, AudioStreamFormat format, AudioInputCallbacks callbacks)
    : format_(std::move(format)), callbacks_(std::move(callbacks))
{
}

JackInputStream::~JackInputStream() { close(); }

model::Result<void> JackInputStream::start()
{
    if (!client_)
        return model::fail(QStringLiteral("The input stream is closed."));
    if (started_)
        return {};
    // Set before activation so that the very first cycle already captures, and cleared again if
    // activation fails.
    capturing_ = true;
    if (!activateJackClient(client_.get())) {
        capturing_ = false;
        return model::fail(kAudioStreamStartFailedText.arg(format_.device.name, QStringLiteral("JACK did not activate the client")));
    }
    const std::vector<std::string> sources = jackAudioPortsOf(client_.get(), format_.device.name.toStdString(), JackPortIsOutput);
    // Only the first min(ports, sources) channels are wired: with two ports and a device that has
    // one source, only in_1 is connected.
    for (std::size_t channel = 0; channel < ports_.size() && channel < sources.size(); ++channel) {
        const char* ours = jack_port_name(static_cast<jack_port_t*>(ports_[channel]));
        if (jack_connect(client_.get(), sources[channel].c_str(), ours) != 0) {
            (void)stop();
            return model::fail(kAudioStreamStartFailedText.arg(
                format_.device.name,
                QStringLiteral("JACK refused to connect %1 to %2.").arg(QString::fromStdString(sources[channel]),
                                                                        QString::fromUtf8(ours))));
        }
    }
    started_ = true;
    return {};
}

model::Result<void> JackInputStream::stop()
{
    capturing_ = false;
    // The exchange makes repeated stops deactivate only once.
    if (client_ && started_.exchange(false))
        deactivateJackClient(client_.get());
    return {};
}

void JackInputStream::close()
{
    (void)stop();
    capturing_ = false;
    // Closing may run the process callback once more; capturing_ is already false, so capture
    // returns at once.
    client_.reset();  // libjack drops the connections with it
    ports_.clear();
}

int JackInputStream::processThunk(unsigned int frameCount, void* self)
{
    static_cast<JackInputStream*>(self)->capture(frameCount);
    return 0;
}

void JackInputStream::capture(unsigned int frameCount)
{
    // The acquire load pairs with the stores in start, stop and shutdownThunk; with no capture
    // callback the cycle does nothing.
    if (!capturing_.load(std::memory_order_acquire) || !callbacks_.capture)
        return;
    for (std::size_t channel = 0; channel < ports_.size(); ++channel)
        planes_[channel] = static_cast<const float*>(jack_port_get_buffer(static_cast<jack_port_t*>(ports_[channel]), frameCount));
    callbacks_.capture(planes_.data(), int(ports_.size()), int(frameCount));
}

void JackInputStream::shutdownThunk(jack_status_t /*code*/, const char* /*reason*/, void* self)
{
    auto* stream = static_cast<JackInputStream*>(self);
    // This runs on libjack's thread. The handler and the device name are copied into the lambda,
    // so the queued call does not touch the stream; without a context or a handler, only capturing
    // stops.
    stream->capturing_ = false;
    if (!stream->callbacks_.errorContext || !stream->callbacks_.error)
        return;
    QMetaObject::invokeMethod(
        stream->callbacks_.errorContext.data(),
        [error = stream->callbacks_.error, name = stream->format_.device.name] {
            error({AudioStreamError::Kind::disconnected, kAudioStreamDisconnectedText.arg(name)});
        },
        Qt::QueuedConnection);
}

}  // namespace tv::platform
