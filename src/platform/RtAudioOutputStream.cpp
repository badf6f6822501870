#include "platform/RtAudioOutputStream.h"

#include "platform/AudioStreamTexts.h"

#include <RtAudio.h>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace tv::platform {

namespace {

const QString kStopFailedText = QStringLiteral("Could not stop the audio device \"%1\": %2");
const QString kNoLongerOpenText = QStringLiteral("The audio stream on \"%1\" is no longer open.");

}  // namespace

RtAudioOutputStream::RtAudioOutputStream(ConstructionKey, std::unique_ptr<RtAudio> rtAudio, AudioStreamFormat format,
                                         AudioStreamCallbacks callbacks)
    : rtAudio_(std::move(rtAudio))
    , format_(std::move(format))
    , renderCallback_(callbacks.render)
    , errors_(std::move(callbacks))
    , planePointers_(static_cast<size_t>(format_.channelCount), nullptr)
{
}

model::Result<std::unique_ptr<RtAudioOutputStream>>
RtAudioOutputStream::open(std::unique_ptr<RtAudio> rtAudio, unsigned int deviceIndex, AudioStreamFormat format,
                          const QString& clientName, AudioStreamCallbacks callbacks)
{
    auto stream = std::make_unique<RtAudioOutputStream>(ConstructionKey{}, std::move(rtAudio), std::move(format),
                                                        std::move(callbacks));
    if (auto opened = stream->openStream(deviceIndex, clientName); !opened)
        return opened.failure();
    return stream;
}

model::Result<void> RtAudioOutputStream::openStream(unsigned int deviceIndex, const QString& clientName)
{
    RtAudio::StreamParameters output;
    output.deviceId = deviceIndex;
    output.nChannels = static_cast<unsigned int>(format_.channelCount);
    output.firstChannel = 0;
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_NONINTERLEAVED;
    options.streamName = (clientName.isEmpty() ? kAudioStreamDefaultClientName : clientName).toStdString();
    auto bufferFrames = static_cast<unsigned int>(format_.periodFrames);
    try {
        // No error callback: RtAudio 5 passes it no user pointer, and
        // without one its failures are exceptions on the calling thread,
        // caught here. What goes wrong later is the watchdog's to find.
        rtAudio_->openStream(&output, nullptr, RTAUDIO_FLOAT32, static_cast<unsigned int>(format_.sampleRate),
                             &bufferFrames, &RtAudioOutputStream::renderThunk, this, &options, nullptr);
        if (!rtAudio_->isStreamOpen())
            return model::fail(kAudioStreamOpenFailedText.arg(format_.device.name, kNoLongerOpenText.arg(format_.device.name)));
        format_.periodFrames = static_cast<int>(bufferFrames);
        format_.sampleRate = static_cast<int>(rtAudio_->getStreamSampleRate());
    } catch (const std::exception& error) {
        return model::fail(kAudioStreamOpenFailedText.arg(format_.device.name, exceptionText(error)));
    }
    watchdog_ = std::make_unique<AudioStreamWatchdog>(
        controlMutex_, AudioStreamWatchdog::Hooks{[this] { return look(); }, [this] { stopDisconnected(); }}, errors_,
        format_.device.name, audioStreamStallTimeout(format_));
    watchdog_->start();
    return {};
}

RtAudioOutputStream::~RtAudioOutputStream() { close(); }

model::Result<void> RtAudioOutputStream::start()
{
    const std::lock_guard lock(controlMutex_);
    if (closed_)
        return model::fail(kClosedText);
    if (started_.load())
        return {};
    if (!rtAudio_->isStreamOpen())
        return model::fail(kAudioStreamStartFailedText.arg(format_.device.name, kNoLongerOpenText.arg(format_.device.name)));
    renderGate_.open();
    try {
        rtAudio_->startStream();
    } catch (const std::exception& error) {
        stopRendering();
        return model::fail(kAudioStreamStartFailedText.arg(format_.device.name, exceptionText(error)));
    }
    started_.store(true);
    return {};
}

model::Result<void> RtAudioOutputStream::stop()
{
    const std::lock_guard lock(controlMutex_);
    if (!started_.exchange(false))
        return {};
    model::Result<void> outcome;
    try {
        // abortStream, not stopStream: RtAudio 5's JACK stopStream waits for
        // the output to drain on a condition without holding its mutex, and
        // can miss the wake-up and hang. Nothing here needs a drain: the
        // engine fades out before it stops.
        if (rtAudio_->isStreamRunning())
            rtAudio_->abortStream();
    } catch (const std::exception& error) {
        outcome = model::fail(kStopFailedText.arg(format_.device.name, exceptionText(error)));
    }
    stopRendering();
    return outcome;
}

void RtAudioOutputStream::close()
{
    {
        const std::lock_guard lock(controlMutex_);
        if (closed_)
            return;
        closed_ = true;
        errors_.disable();
        started_.store(false);
        try {
            if (rtAudio_->isStreamRunning())
                rtAudio_->abortStream();
            stopRendering();
            if (rtAudio_->isStreamOpen())
                rtAudio_->closeStream();
        } catch (const std::exception&) {
            // Closing is the way out of a failed stream; there is nobody
            // left to tell. The RtAudio instance releases what remains.
            stopRendering();
        }
    }
    if (watchdog_)
        watchdog_->stop();
}

void RtAudioOutputStream::stopRendering() { renderGate_.close(); }

int RtAudioOutputStream::renderThunk(void* outputBuffer, void* /*inputBuffer*/, unsigned int frameCount,
                                     double /*streamTime*/, unsigned int status, void* self)
{
    static_cast<RtAudioOutputStream*>(self)->render(static_cast<float*>(outputBuffer), static_cast<int>(frameCount),
                                                    (status & RTAUDIO_OUTPUT_UNDERFLOW) != 0);
    return 0;  // keep going
}

void RtAudioOutputStream::render(float* output, int frameCount, bool underflow)
{
    // With RTAUDIO_NONINTERLEAVED the block is one array holding each
    // channel's frameCount samples after the previous channel's.
    const int channelCount = format_.channelCount;
    std::fill_n(output, static_cast<size_t>(channelCount) * static_cast<size_t>(frameCount), 0.0f);
    {
        const AudioRenderGate::Pass pass(renderGate_);
        if (pass.isOpen()) {
            for (int channel = 0; channel < channelCount; ++channel)
                planePointers_[static_cast<size_t>(channel)] = output + static_cast<std::ptrdiff_t>(channel) * frameCount;
            const AudioRenderTime time{sampleTime_.load(std::memory_order_relaxed), double(format_.sampleRate),
                                       underflow};
            renderCallback_(planePointers_.data(), channelCount, frameCount, time);
        }
    }
    if (underflow)
        underflows_.fetch_add(1, std::memory_order_relaxed);
    sampleTime_.fetch_add(frameCount, std::memory_order_relaxed);
    callbacks_.fetch_add(1, std::memory_order_relaxed);
}

AudioStreamWatchdog::Look RtAudioOutputStream::look() const
{
    AudioStreamWatchdog::Look look;
    look.started = !closed_ && started_.load();
    // JACK closes the stream itself when its server shuts the client out;
    // the other APIs stop it on a fatal device error.
    look.disconnected = look.started && (!rtAudio_->isStreamOpen() || !rtAudio_->isStreamRunning());
    look.callbacks = callbacks_.load();
    return look;
}

void RtAudioOutputStream::stopDisconnected()
{
    started_.store(false);
    stopRendering();
}

}  // namespace tv::platform
