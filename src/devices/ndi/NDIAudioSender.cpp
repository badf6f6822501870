/*
 * Sends mixer tap blocks as interleaved float audio through the shared NDI sender and measures
 * each block against the last program video frame. sendAudio runs entirely under callLock_, so
 * stop() can wait out a block in progress. measure swaps clocks with the video side, stores the
 * gap in ms in an atomic and asks the main thread, through requestPublish, to take it with
 * takeMeasuredGap.
 */
#include "devices/ndi/NDIAudioSender.h"

#include "diagnostics/ErrorManager.h"
#include "platform/NDISharedSender.h"
#include "platform/SteadySeconds.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tv::devices {

NDIAudioSender::NDIAudioSender(Options options)
    : hostClock_(options.hostClock ? std::move(options.hostClock) : std::function<double()>(&platform::steadySeconds)),
      exchangeClocks_(std::move(options.exchangeClocks)),
      requestPublish_(std::move(options.requestPublish)),
      errors_(options.errors ? options.errors : &diagnostics::ErrorManager::shared()),
      interleaved_(std::make_unique<float[]>(static_cast<std::size_t>(kBlockFrames) * kMaximumChannels))
{
}

void NDIAudioSender::setEnabled(bool enabled)
{
    isEnabled_.store(enabled && !isStopped_.load(std::memory_order_acquire), std::memory_order_release);
}

void NDIAudioSender::stop()
{
    isStopped_.store(true, std::memory_order_release);
    isEnabled_.store(false, std::memory_order_release);
    // Taking and releasing the lock waits for a sendAudio in progress to finish; later calls see
    // isEnabled_ false and return before sending or measuring.
    const std::lock_guard wait(callLock_);
}

double NDIAudioSender::takeMeasuredGap()
{
    // Cleared before the read, so a measurement that changes the value after this point can
    // request a new publish.
    publishPending_.store(false, std::memory_order_release);
    return measuredGap_.load(std::memory_order_acquire);
}

void NDIAudioSender::measure(double audioTime)
{
    const std::optional<double> videoTime = exchangeClocks_ ? exchangeClocks_(audioTime) : std::nullopt;
    double published = 0.0;
    if (videoTime) {
        // Audio minus video host time in ms: audio at 10.120 s and video at 10.000 s gives 120 ms,
        // which is published and, being above kWarningGapMs, warns if the last warning is more
        // than 10 s old.
        const double gap = (audioTime - *videoTime) * 1000.0;
        if (gap <= kMeasurableGapMs) {  // false for NaN
            published = gap;
            const double now = hostClock_();
            if (std::abs(gap) > kWarningGapMs && now - lastWarningTime_ > kWarningIntervalSeconds) {
                lastWarningTime_ = now;
                errors_->report(QString::fromLatin1(kDriftMessage).arg(static_cast<long long>(std::abs(gap))),
                                diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::general);
            }
        }
    }
    // Only a changed value goes to the main thread, and only one request
    // at a time: the main thread takes the newest.
    if (measuredGap_.exchange(published, std::memory_order_acq_rel) != published &&
        !publishPending_.exchange(true, std::memory_order_acq_rel) && requestPublish_)
        requestPublish_();
}

void NDIAudioSender::sendAudio(const audio::MixerTapBlock& block, const audio::MixerTapTime& /*time*/)
{
    const std::lock_guard call(callLock_);
    if (!isEnabled_.load(std::memory_order_acquire))
        return;
    const int channels = static_cast<int>(block.channels.size());
    // Blocks with no channels or frames are dropped whole, as are blocks with more channels than
    // the interleave buffer was sized for.
    if (channels == 0 || block.frameCount <= 0 || channels > kMaximumChannels)
        return;
    for (const float* plane : block.channels)
        if (!plane)
            return;
    // The rate must be finite and within int32 range before the cast to int, since converting an
    // out-of-range double is undefined.
    if (!std::isfinite(block.sampleRate) || block.sampleRate < std::numeric_limits<std::int32_t>::min() ||
        block.sampleRate > std::numeric_limits<std::int32_t>::max())
        return;
    const int sampleRate = static_cast<int>(block.sampleRate);
    // The tap's blocks carry no host time: the audio is taken as heard now.
    measure(hostClock_());

    // Blocks longer than the buffer go out in parts.
    for (int first = 0; first < block.frameCount; first += kBlockFrames) {
        // A 2500-frame block goes out as 1024, 1024 and 452 frames, each interleaved into the same
        // buffer.
        const int frames = std::min(kBlockFrames, block.frameCount - first);
        platform::NDIAudioFrameInterleaved32f frame;
        frame.sampleRate = sampleRate;
        frame.channelCount = channels;
        frame.sampleCount = frames;
        frame.timecode = platform::kNDITimecodeSynthesize;
        if (channels == 1) {
            // One plane is already interleaved; the runtime only reads it.
            frame.data = const_cast<float*>(block.channels[0] + first);
        } else {
            float* out = interleaved_.get();
            if (channels == 2) {
                const float* left = block.channels[0] + first;
                const float* right = block.channels[1] + first;
                for (int i = 0; i < frames; ++i) {
                    out[2 * i] = left[i];
                    out[2 * i + 1] = right[i];
                }
            } else {
                // Sample i of channel c goes to index i × channels + c, so channel 2 of 3 lands at
                // 3i + 2.
                for (int c = 0; c < channels; ++c) {
                    const float* plane = block.channels[static_cast<std::size_t>(c)] + first;
                    for (int i = 0; i < frames; ++i)
                        out[i * channels + c] = plane[i];
                }
            }
            frame.data = out;
        }
        (void)platform::sendNDIAudioInterleaved32f(frame);
    }
}

}  // namespace tv::devices
