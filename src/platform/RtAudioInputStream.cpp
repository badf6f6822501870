/*
 * Opens one RtAudio device for planar float capture and hands each captured block to the capture
 * callback on RtAudio's thread. open() builds the stream object, opens the RtAudio stream stopped
 * and keeps the period and sample rate RtAudio actually granted. start() and stop() flip
 * capturing_ and started_ under controlMutex_, and close() stops the stream, then releases the
 * device once. captureThunk checks capturing_, so blocks that arrive outside start() and stop()
 * reach no callback.
 */
#include "platform/RtAudioInputStream.h"

#include "platform/AudioStreamTexts.h"

#include <RtAudio.h>

namespace tv::platform {

model::Result<std::unique_ptr<RtAudioInputStream>> RtAudioInputStream::open(std::unique_ptr<RtAudio> rtAudio,
                                                                            unsigned int deviceIndex,
                                                                            AudioStreamFormat format,
                                                                            const QString& clientName,
                                                                            AudioInputCallbacks callbacks)
{
    // planes_ holds kMaxChannels pointers, so a count of 9 would write past it in captureThunk;
    // zero or negative counts are refused too.
    if (format.channelCount < 1 || format.channelCount > kMaxChannels)
        return model::fail(kAudioStreamOpenFailedText.arg(format.device.name,
                                                          QStringLiteral("%1 input channels were asked for").arg(format.channelCount)));
    // The object exists before openStream because its address is the user pointer RtAudio hands to
    // captureThunk.
    auto stream = std::make_unique<RtAudioInputStream>(ConstructionKey{}, std::move(rtAudio), std::move(format),
                                                       std::move(callbacks));
    RtAudio::StreamParameters input;
    input.deviceId = deviceIndex;
    input.nChannels = static_cast<unsigned int>(stream->format_.channelCount);
    input.firstChannel = 0;
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_NONINTERLEAVED;
    options.streamName = (clientName.isEmpty() ? kAudioStreamDefaultClientName : clientName).toStdString();
    auto bufferFrames = static_cast<unsigned int>(stream->format_.periodFrames);
    try {
        // A null output makes this input only. With no error callback, RtAudio's failures arrive
        // as exceptions, caught below.
        stream->rtAudio_->openStream(nullptr, &input, RTAUDIO_FLOAT32, static_cast<unsigned int>(stream->format_.sampleRate),
                                     &bufferFrames, &RtAudioInputStream::captureThunk,
                                     stream.get(), &options, nullptr);
        if (!stream->rtAudio_->isStreamOpen())
            return model::fail(kAudioStreamOpenFailedText.arg(stream->format_.device.name, QStringLiteral("it did not open")));
        // From here format() reports the granted values, for example 512 frames at 48000 Hz when
        // 256 at 44100 were asked.
        stream->format_.periodFrames = static_cast<int>(bufferFrames);
        stream->format_.sampleRate = static_cast<int>(stream->rtAudio_->getStreamSampleRate());
    } catch (const std::exception& error) {
        return model::fail(kAudioStreamOpenFailedText.arg(stream->format_.device.name, exceptionText(error)));
    }
    return stream;
}

RtAudioInputStream::RtAudioInputStream(ConstructionKey, std::unique_ptr<RtAudio> rtAudio, AudioStreamFormat format,
                                       AudioInputCallbacks callbacks)
    : rtAudio_(std::move(rtAudio)), format_(std::move(format)), callbacks_(std::move(callbacks))
{
}

RtAudioInputStream::~RtAudioInputStream() { close(); }

model::Result<void> RtAudioInputStream::start()
{
    const std::lock_guard lock(controlMutex_);
    if (closed_)
        return model::fail(QStringLiteral("The input stream is closed."));
    if (started_.load())
        return {};
    // Set before startStream so the first block is not dropped, and cleared again if starting
    // throws.
    capturing_ = true;
    try {
        rtAudio_->startStream();
    } catch (const std::exception& error) {
        capturing_ = false;
        return model::fail(kAudioStreamStartFailedText.arg(format_.device.name, exceptionText(error)));
    }
    started_ = true;
    return {};
}

model::Result<void> RtAudioInputStream::stop()
{
    const std::lock_guard lock(controlMutex_);
    // Cleared even when the stream never started, so the callback stops passing blocks before the
    // device is aborted.
    capturing_ = false;
    // The exchange makes a repeated stop() a no-op.
    if (!started_.exchange(false))
        return {};
    try {
        if (rtAudio_->isStreamRunning())
            rtAudio_->abortStream();
    } catch (const std::exception& error) {
        return model::fail(QStringLiteral("Could not stop the audio device \"%1\": %2").arg(format_.device.name, exceptionText(error)));
    }
    return {};
}

void RtAudioInputStream::close()
{
    (void)stop();
    // stop() runs before this lock because it takes controlMutex_ itself, and std::mutex cannot be
    // locked twice by one thread.
    const std::lock_guard lock(controlMutex_);
    if (closed_)
        return;
    closed_ = true;
    try {
        if (rtAudio_->isStreamOpen())
            rtAudio_->closeStream();
    } catch (const std::exception&) {
        // Closing is best effort: the device is released with rtAudio_.
    }
}

int RtAudioInputStream::captureThunk(void* /*output*/, void* input, unsigned int frames, double /*time*/,
                                     unsigned int /*status*/, void* self)
{
    auto* stream = static_cast<RtAudioInputStream*>(self);
    // Returning 0 keeps RtAudio running; a block with no input or no callback is simply dropped.
    if (!input || !stream->capturing_.load(std::memory_order_acquire) || !stream->callbacks_.capture)
        return 0;
    // Non-interleaved: one plane of `frames` samples after another.
    const auto* samples = static_cast<const float*>(input);
    // With 2 channels and 256 frames, plane 0 starts at samples and plane 1 at samples + 256.
    for (int channel = 0; channel < stream->format_.channelCount; ++channel)
        stream->planes_[std::size_t(channel)] = samples + std::size_t(channel) * frames;
    stream->callbacks_.capture(stream->planes_.data(), stream->format_.channelCount, int(frames));
    return 0;
}

}  // namespace tv::platform
