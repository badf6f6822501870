/*
 * Holds one player's buffers between scheduling and completion, passed along by raw pointer
 * through two single-producer rings. scheduleBuffer validates and converts each buffer under
 * controlMutex_ and pushes it to incoming_. The real-time render pops from incoming_, mixes with a
 * per-block volume ramp and pushes finished buffers to finished_. The completion thread's
 * deliverCompletions then runs each completion and frees the buffer. A discard raises epoch_ so
 * queued buffers turn stale, and takes renderSideBusy_ briefly to drop them at once; outstanding_
 * counts buffers from acceptance to completion and bounds both rings.
 */
#include "audio/AudioPlayerNode.h"

#include "audio/AudioSampleRateConverter.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

namespace tv::audio {

const QString AudioPlayerNode::kDetachedText =
    QStringLiteral("The audio player node no longer belongs to an audio engine.");

namespace {

const QString kChannelMismatchText =
    QStringLiteral("The audio buffer has %1 channels; the audio player node plays %2.");
const QString kRateMismatchText =
    QStringLiteral("The audio buffer runs at %1 Hz; the audio player node plays at %2 Hz.");
const QString kShortPlanesText = QStringLiteral("The audio buffer's channel planes hold fewer than its %1 frames.");
const QString kQueueFullText =
    QStringLiteral("The audio player node already holds %1 scheduled buffers.");

// Rates are compared in whole hertz, so 48000.4 and 48000.0 count as the same rate.
int wholeHertz(double rate) { return static_cast<int>(std::lround(rate)); }

}  // namespace

AudioPlayerNode::AudioPlayerNode(std::shared_ptr<AudioGraphClock> clock, model::AudioFormat format, double mixerRate)
    : clock_(std::move(clock))
    , format_(format)
    , mixerRate_(mixerRate)
    , nodeRate_(format.sampleRate)
{
}

AudioPlayerNode::~AudioPlayerNode()
{
    // Normally empty by now (the engine drains a node it lets go); a node
    // dropped with buffers still queued completes them here, never on the
    // real-time thread, which no longer reaches it.
    discardAll();
    deliverCompletions();
}

model::Result<void> AudioPlayerNode::scheduleBuffer(model::PlanarAudioBuffer buffer, Completion completion)
{
    // Holding the mutex keeps scheduleBuffer the single producer of incoming_ and keeps its epoch
    // stamp ordered against discards.
    const std::lock_guard lock(controlMutex_);
    if (detached_)
        return model::fail(kDetachedText);
    // Both the stated channel count and the actual number of planes must match.
    if (buffer.format.channelCount != format_.channelCount || qint64(buffer.channels.size()) != format_.channelCount)
        return model::fail(kChannelMismatchText.arg(buffer.channels.size()).arg(format_.channelCount));
    if (wholeHertz(buffer.format.sampleRate) != wholeHertz(format_.sampleRate))
        return model::fail(kRateMismatchText.arg(buffer.format.sampleRate).arg(format_.sampleRate));
    // A negative length counts as 0 frames. Such a buffer is accepted and reported playedOut on
    // the first render that reaches it.
    const qint64 frames = std::max<qint64>(buffer.frameLength, 0);
    for (const auto& plane : buffer.channels) {
        if (qint64(plane.size()) < frames)
            return model::fail(kShortPlanesText.arg(frames));
    }
    // outstanding_ only falls outside this mutex, so the room seen here is still there at the push
    // below.
    if (outstanding_.load(std::memory_order_acquire) >= kMaxScheduledBuffers)
        return model::fail(kQueueFullText.arg(kMaxScheduledBuffers));

    auto scheduled = std::make_unique<ScheduledBuffer>();
    // When the rates agree, the planes are trimmed to the frame length and moved in without
    // copying. Otherwise one converter, kept between buffers, carries its filter state forward.
    if (wholeHertz(format_.sampleRate) == wholeHertz(mixerRate_)) {
        for (auto& plane : buffer.channels)
            plane.resize(static_cast<size_t>(frames));
        scheduled->planes = std::move(buffer.channels);
        scheduled->frameCount = frames;
    } else {
        if (!converter_) {
            auto made = AudioSampleRateConverter::create(int(format_.channelCount), wholeHertz(format_.sampleRate),
                                                         wholeHertz(mixerRate_));
            if (!made)
                return made.failure();
            converter_ = std::move(*made);
        }
        auto converted = converter_->convert(buffer.channels, frames);
        if (!converted)
            return converted.failure();
        // The frame count is the first converted plane's length, which need not equal the input
        // frames.
        scheduled->frameCount = converted->empty() ? 0 : qint64(converted->front().size());
        scheduled->planes = std::move(*converted);
    }
    scheduled->completion = std::move(completion);
    // Stamped with the current epoch; any later discard makes this buffer stale.
    scheduled->epoch = epoch_.load(std::memory_order_relaxed);
    outstanding_.fetch_add(1, std::memory_order_acq_rel);
    // Cannot fail: the ring holds kMaxScheduledBuffers and fewer are outstanding.
    incoming_.push(scheduled.release());
    return {};
}

void AudioPlayerNode::play() { playing_.store(true, std::memory_order_release); }

void AudioPlayerNode::pause() { playing_.store(false, std::memory_order_release); }

void AudioPlayerNode::stop()
{
    {
        const std::lock_guard lock(controlMutex_);
        playing_.store(false, std::memory_order_release);
        discardLocked();
    }
    // Wakes the completion thread after the lock is released, so the discarded buffers'
    // completions run.
    clock_->completionWakeup.signal();
}

void AudioPlayerNode::setVolume(float volume)
{
    // Negative gains become 0, and so do NaN and infinity.
    volume_.store(std::isfinite(volume) ? std::max(volume, 0.0F) : 0.0F, std::memory_order_relaxed);
}

model::AudioFormat AudioPlayerNode::outputFormat() const
{
    const std::lock_guard lock(controlMutex_);
    return format_;
}

std::optional<AudioNodeTime> AudioPlayerNode::lastRenderTime() const
{
    const double seconds = clock_->lastRenderSeconds.load(std::memory_order_acquire);
    if (seconds < 0.0)
        return std::nullopt;
    // For example, 2.5 s on the timeline at a node rate of 44100 gives sample time 110250.
    const double rate = nodeRate_.load(std::memory_order_relaxed);
    return AudioNodeTime{static_cast<std::int64_t>(std::floor(seconds * rate)), rate};
}

void AudioPlayerNode::reconnect(const model::AudioFormat& format, double mixerRate)
{
    {
        const std::lock_guard lock(controlMutex_);
        // The old buffers are dropped before the format changes, and the converter is rebuilt
        // lazily for the new rates.
        discardLocked();
        format_ = format;
        mixerRate_ = mixerRate;
        nodeRate_.store(format.sampleRate, std::memory_order_relaxed);
        converter_.reset();
    }
    clock_->completionWakeup.signal();
}

void AudioPlayerNode::setMixerRate(double mixerRate)
{
    {
        const std::lock_guard lock(controlMutex_);
        discardLocked();
        mixerRate_ = mixerRate;
        converter_.reset();
    }
    clock_->completionWakeup.signal();
}

void AudioPlayerNode::detach()
{
    {
        const std::lock_guard lock(controlMutex_);
        detached_ = true;
        playing_.store(false, std::memory_order_release);
        discardLocked();
    }
    clock_->completionWakeup.signal();
}

void AudioPlayerNode::discardLocked()
{
    // The epoch rises first, so every buffer queued so far is stale. None can be added meanwhile,
    // because the caller holds controlMutex_.
    epoch_.fetch_add(1, std::memory_order_acq_rel);
    // If the converter cannot be reset, it is dropped and the next conversion builds a new one.
    if (converter_) {
        // What the filter holds back belongs to the discarded audio.
        if (!converter_->reset())
            converter_.reset();
    }
    // The real-time thread holds the render side only while it mixes this
    // node, a few microseconds.
    while (renderSideBusy_.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
    // Drops the stale buffers now instead of at the next render, so their completions follow even
    // while nothing renders.
    discardStale();
    renderSideBusy_.store(false, std::memory_order_release);
}

void AudioPlayerNode::finish(ScheduledBuffer* buffer, BufferOutcome outcome)
{
    // The outcome travels with the buffer to the completion thread.
    buffer->outcome = outcome;
    // Cannot fail: at most kMaxScheduledBuffers are outstanding.
    finished_.push(buffer);
}

bool AudioPlayerNode::discardStale()
{
    const std::uint64_t epoch = epoch_.load(std::memory_order_acquire);
    bool any = false;
    if (current_ && current_->epoch != epoch) {
        finish(current_, BufferOutcome::discarded);
        current_ = nullptr;
        any = true;
    }
    ScheduledBuffer* head = nullptr;
    // Buffers are pushed in nondecreasing epoch order, so the scan stops at the first buffer of
    // the current epoch.
    while (incoming_.peek(head) && head->epoch != epoch) {
        incoming_.pop(head);
        finish(head, BufferOutcome::discarded);
        any = true;
    }
    return any;
}

void AudioPlayerNode::discardAll()
{
    if (current_) {
        finish(current_, BufferOutcome::discarded);
        current_ = nullptr;
    }
    ScheduledBuffer* head = nullptr;
    // Ignores epochs and empties both the current buffer and the queue.
    while (incoming_.pop(head))
        finish(head, BufferOutcome::discarded);
}

bool AudioPlayerNode::render(float* const* channels, int channelCount, int frameCount)
{
    // Only tries the flag and never waits. While a discard holds it, the node adds nothing to this
    // block and reports nothing finished.
    if (renderSideBusy_.exchange(true, std::memory_order_acquire))
        return false;  // being discarded right now
    const bool finished = renderLocked(channels, channelCount, frameCount);
    renderSideBusy_.store(false, std::memory_order_release);
    return finished;
}

bool AudioPlayerNode::renderLocked(float* const* channels, int channelCount, int frameCount)
{
    const bool playing = playing_.load(std::memory_order_acquire);
    // Runs while paused too, so discarded buffers are handed on without the node playing.
    bool finishedAny = discardStale();
    const float target = volume_.load(std::memory_order_relaxed);
    if (!playing) {
        renderedPlaying_ = false;
        return finishedAny;
    }
    // After a pause the ramp does not start from the gain before the pause.
    if (!renderedPlaying_) {
        // A node that starts playing starts at its volume, without a ramp.
        appliedVolume_ = target;
        renderedPlaying_ = true;
    }
    // For example, going from 1.0 to 0.5 over 512 frames, each frame lowers the gain by about
    // 0.00098, and the gain at frame written is appliedVolume_ + step × written.
    const float step = frameCount > 0 ? (target - appliedVolume_) / float(frameCount) : 0.0F;
    int written = 0;
    while (written < frameCount) {
        if (!current_) {
            if (!incoming_.pop(current_))
                break;  // starved: the rest of the block stays silent for this node
            position_ = 0;
        }
        // Mixes the smaller of what the block still needs and what the buffer still holds. For
        // example, with 212 frames left in the block and 100 left in the buffer, it mixes 100 and
        // then moves to the next buffer.
        const int count = int(std::min<qint64>(frameCount - written, current_->frameCount - position_));
        mix(*current_, position_, channels, channelCount, written, count, appliedVolume_ + step * float(written),
            step);
        position_ += count;
        written += count;
        if (position_ >= current_->frameCount) {
            finish(current_, BufferOutcome::playedOut);
            current_ = nullptr;
            finishedAny = true;
        }
    }
    // Set to the target even when starved, so the next block ramps from there.
    appliedVolume_ = target;
    return finishedAny;
}

void AudioPlayerNode::mix(const ScheduledBuffer& buffer, qint64 from, float* const* channels, int channelCount,
                          int offset, int frames, float gainStart, float gainStep) const
{
    const int nodeChannels = int(buffer.planes.size());
    const auto mixPlane = [&](const float* source, float* destination) {
        float gain = gainStart;
        for (int i = 0; i < frames; ++i) {
            // Adds rather than writes, so the nodes of a block sum in the output.
            destination[i] += gain * source[i];
            gain += gainStep;
        }
    };
    for (int c = 0; c < std::min(nodeChannels, channelCount); ++c)
        mixPlane(buffer.planes[size_t(c)].data() + from, channels[c] + offset);
    // Channel 0 was already mixed by the loop; this adds the mono plane to output channel 1 too.
    if (nodeChannels == 1 && channelCount >= 2)
        mixPlane(buffer.planes[0].data() + from, channels[1] + offset);
}

int AudioPlayerNode::deliverCompletions()
{
    int delivered = 0;
    ScheduledBuffer* raw = nullptr;
    while (finished_.pop(raw)) {
        // The unique_ptr frees the buffer after its completion has run.
        std::unique_ptr<ScheduledBuffer> buffer(raw);
        // Counted off first, so that a completion may schedule the next buffer.
        outstanding_.fetch_sub(1, std::memory_order_acq_rel);
        if (buffer->completion)
            buffer->completion(buffer->outcome);
        ++delivered;
    }
    return delivered;
}

}  // namespace tv::audio
