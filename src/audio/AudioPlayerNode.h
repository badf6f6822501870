#pragma once
// One media player's source on the master audio engine: a queue of scheduled
// buffers that the engine's mixer plays in order while the node plays.
//
// A buffer is given in the node's own format (planar float, the node's
// channel count and sample rate). Scheduling converts it at once, on the
// caller's thread, to the mixer's sample rate (libswresample, keeping the
// filter's state between buffers); the real-time thread only mixes. Channel
// rule of the mix: node channel i plays on output channel i; channels beyond
// the output's are dropped; a mono node plays on output channels 1 and 2.
//
// Every accepted buffer's completion is called exactly once, on the engine's
// completion thread (never on the real-time thread): when its last frame has
// been mixed, or when it is discarded by stop(), by the engine removing or
// reconnecting the node, or by an engine restart. A buffer that
// scheduleBuffer() refuses is not kept and its completion is never called.
//
// Made only by MasterAudioEngine. Any thread for the public operations;
// they never wait for the audio thread.

#include "audio/RealtimeWakeup.h"
#include "audio/SpscRing.h"
#include "model/PlanarAudioBuffer.h"
#include "model/Result.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tv::audio {

class AudioSampleRateConverter;

// A place on the engine's render timeline in a node's own sample rate.
struct AudioNodeTime {
    std::int64_t sampleTime = 0;
    double sampleRate = 0.0;  // hertz

    friend bool operator==(const AudioNodeTime&, const AudioNodeTime&) = default;
};

// What the nodes of one engine share with its render graph.
struct AudioGraphClock {
    // The engine's timeline in seconds at the start of the last rendered
    // block; negative while the engine does not render.
    std::atomic<double> lastRenderSeconds{-1.0};
    // Wakes the completion thread.
    RealtimeWakeup completionWakeup;
};

class AudioPlayerNode {
public:
    enum class BufferOutcome {
        playedOut,  // every frame was mixed
        discarded,  // dropped unplayed (stop, removal, reconnection, restart)
    };
    using Completion = std::function<void(BufferOutcome)>;

    // Buffers accepted and not yet completed, at most; more are refused.
    static constexpr int kMaxScheduledBuffers = 16;
    static constexpr qint64 kMaxChannelCount = 64;

    static const QString kDetachedText;

    AudioPlayerNode(std::shared_ptr<AudioGraphClock> clock, model::AudioFormat format, double mixerRate);
    ~AudioPlayerNode();

    AudioPlayerNode(const AudioPlayerNode&) = delete;
    AudioPlayerNode& operator=(const AudioPlayerNode&) = delete;

    // Queues `buffer` behind the buffers already scheduled. Refused when its
    // channel count or sample rate differs from the node's format, when its
    // planes are shorter than its frame length, when kMaxScheduledBuffers
    // are outstanding, or when the node no longer belongs to an engine.
    [[nodiscard]] model::Result<void> scheduleBuffer(model::PlanarAudioBuffer buffer, Completion completion);

    void play();
    // Holds the position; the scheduled buffers stay.
    void pause();
    // Pauses and discards every scheduled buffer (their completions report
    // `discarded`). Buffers scheduled after stop() returns are kept.
    void stop();
    [[nodiscard]] bool isPlaying() const { return playing_.load(std::memory_order_acquire); }

    // Linear gain applied in the mix (1 = unity), ramped over one block.
    void setVolume(float volume);
    [[nodiscard]] float volume() const { return volume_.load(std::memory_order_relaxed); }

    // The node's output format on bus 0: its channel count and sample rate.
    [[nodiscard]] model::AudioFormat outputFormat() const;

    // Where the engine's last rendered block began, in the node's sample
    // rate; none while the engine does not render.
    [[nodiscard]] std::optional<AudioNodeTime> lastRenderTime() const;

    // ---- for the engine's control queue ----
    // Discards every scheduled buffer and takes the new format and mixer rate.
    void reconnect(const model::AudioFormat& format, double mixerRate);
    // Discards every scheduled buffer and converts later ones to `mixerRate`.
    void setMixerRate(double mixerRate);
    // Refuses every later buffer; the engine then drains the node.
    void detach();

    // ---- real-time ----
    // Mixes the node into `channels`; returns whether a buffer finished.
    // A node whose buffers are being discarded at that moment stays silent
    // for the block instead of waiting.
    bool render(float* const* channels, int channelCount, int frameCount);

    // Drops every buffer, stale or not. Only when nothing renders the node
    // any more (its engine has gone).
    void discardAll();

    // ---- for the completion thread ----
    // Calls the completions of the finished buffers and frees them;
    // returns how many.
    int deliverCompletions();
    [[nodiscard]] int outstandingBuffers() const { return outstanding_.load(std::memory_order_acquire); }

private:
    struct ScheduledBuffer {
        std::vector<std::vector<float>> planes;  // node channels at the mixer's rate
        qint64 frameCount = 0;
        Completion completion;
        std::uint64_t epoch = 0;
        BufferOutcome outcome = BufferOutcome::discarded;
    };

    // Under controlMutex_: makes every queued buffer stale and drops it at
    // once, taking the render side from the real-time thread for a moment.
    void discardLocked();
    // The render side's: drops the stale buffers; returns whether any.
    bool discardStale();
    bool renderLocked(float* const* channels, int channelCount, int frameCount);  // holding the render side
    void finish(ScheduledBuffer* buffer, BufferOutcome outcome);
    void mix(const ScheduledBuffer& buffer, qint64 from, float* const* channels, int channelCount, int offset,
             int frames, float gainStart, float gainStep) const;

    const std::shared_ptr<AudioGraphClock> clock_;

    // Scheduling side, under controlMutex_ (never taken on the real-time thread).
    mutable std::mutex controlMutex_;
    model::AudioFormat format_;
    double mixerRate_;
    std::unique_ptr<AudioSampleRateConverter> converter_;  // none while the rates agree
    bool detached_ = false;

    std::atomic<double> nodeRate_;
    std::atomic<std::uint64_t> epoch_{1};  // raised by every discard; older buffers are stale
    std::atomic<bool> playing_{false};
    std::atomic<float> volume_{1.0F};
    std::atomic<int> outstanding_{0};

    // Who works the render side (the consumer of incoming_, the producer of
    // finished_ and the fields below): whoever sets this flag. The real-time
    // thread holds it while it mixes the node and never waits for it;
    // discarding holds it for the few steps of dropping buffers.
    std::atomic<bool> renderSideBusy_{false};

    // Producer: scheduleBuffer under controlMutex_; consumer: the render side.
    SpscRing<ScheduledBuffer*> incoming_{kMaxScheduledBuffers};
    // Producer: the render side; consumer: the completion thread.
    SpscRing<ScheduledBuffer*> finished_{kMaxScheduledBuffers};

    // The render side's.
    ScheduledBuffer* current_ = nullptr;
    qint64 position_ = 0;  // frames of current_ already mixed
    float appliedVolume_ = 1.0F;  // the gain the last rendered frame had
    bool renderedPlaying_ = false;  // the last render mixed the node
};

}  // namespace tv::audio
