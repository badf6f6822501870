#pragma once
// The tap on the main mixer's output: the real-time thread copies every
// mixed frame into 1024-frame blocks taken from a pool made at construction;
// each full block goes through a lock-free ring to the tap thread, which
// hands it to the receiver (when there is one) and returns it to the pool.
// When the tap thread falls behind and the pool is empty, blocks are dropped
// and counted rather than waited for.
// Made and destroyed on the engine's control queue while the mixer does not
// render; write() on the render owner's thread; droppedBlocks() any thread.

#include "audio/MixerTapReceiver.h"
#include "audio/RealtimeWakeup.h"
#include "audio/SpscRing.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tv::audio {

class MixerTap {
public:
    static constexpr int kBlockFrames = 1024;
    // 8 blocks = 170 ms at 48 kHz of slack for a slow receiver.
    static constexpr int kBlockCount = 8;

    // The receiver of the moment, asked once per block on the tap thread.
    using ReceiverSource = std::function<std::shared_ptr<MixerTapReceiver>()>;

    MixerTap(int channelCount, double sampleRate, ReceiverSource receiverSource);
    // Stops the tap thread; blocks not yet handed over are dropped.
    ~MixerTap();

    MixerTap(const MixerTap&) = delete;
    MixerTap& operator=(const MixerTap&) = delete;

    [[nodiscard]] int channelCount() const { return channelCount_; }
    [[nodiscard]] double sampleRate() const { return sampleRate_; }

    // Real-time: appends `frameCount` frames whose first frame sits at
    // `sampleTime` on the engine's timeline (in this tap's rate). Extra
    // channels are ignored, missing ones are silent.
    void write(const float* const* channels, int channelCount, int frameCount, std::int64_t sampleTime);

    [[nodiscard]] std::int64_t droppedBlocks() const { return dropped_.load(std::memory_order_relaxed); }

private:
    struct Block {
        std::vector<float> samples;        // channelCount_ planes of kBlockFrames
        std::vector<const float*> planes;  // into samples
        std::int64_t sampleTime = 0;
    };

    void run();

    const int channelCount_;
    const double sampleRate_;
    const ReceiverSource receiverSource_;
    std::vector<Block> blocks_;
    SpscRing<int> freeBlocks_{kBlockCount};    // tap thread -> real-time thread
    SpscRing<int> filledBlocks_{kBlockCount};  // real-time thread -> tap thread

    // Real-time thread's.
    int currentBlock_ = -1;  // -1: none held (the pool was empty)
    int filled_ = 0;         // frames of the block being filled, held or not

    std::atomic<std::int64_t> dropped_{0};
    std::atomic<bool> stopping_{false};
    RealtimeWakeup wakeup_;
    std::thread thread_;
};

}  // namespace tv::audio
