#pragma once
// The tone generator's copy of its output for the process's NDI sender.
// The render callback writes each block, interleaved, into chunks taken
// from a pool made at construction; a lock-free ring hands every written
// chunk to the mirror thread, which sends it through the shared sender
// (platform::sendNDIAudioInterleaved32f, under ndiSenderLock()) and gives it
// back to the pool. So the callback never locks, allocates or calls the NDI
// runtime, whatever another thread does with the sender's lock; when the
// mirror thread falls behind and the pool is empty, blocks are dropped and
// counted rather than waited for.
//
// Blocks of any length are taken: one longer than a chunk goes out as
// several NDI frames, in order. At most kMaxChannels channels are mirrored.
//
// Threads: made and destroyed by the generator's owner while nothing
// renders; acquire() and publish() on the rendering thread (one at a time);
// droppedBlocks() any thread.

#include "audio/RealtimeWakeup.h"
#include "audio/SpscRing.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace tv::audio {

class ToneNDIMirror {
public:
    // Frames one chunk holds: more than the period any of our backends asks
    // for (512 by default, JACK servers rarely above 2048), so a block is
    // usually one NDI frame.
    static constexpr int kChunkFrames = 2048;
    // The tone's streams open at most 8 channels.
    static constexpr int kMaxChannels = 8;
    // 16 chunks: 170 ms of 512-frame blocks at 48 kHz for a sender that is
    // held up (a video frame sent under the same lock, a sender made anew).
    static constexpr int kChunkCount = 16;

    ToneNDIMirror();
    // Stops the mirror thread; chunks not yet sent are dropped.
    ~ToneNDIMirror();

    ToneNDIMirror(const ToneNDIMirror&) = delete;
    ToneNDIMirror& operator=(const ToneNDIMirror&) = delete;

    // ---- real-time ----
    // A free chunk's kChunkFrames x kMaxChannels samples to write
    // interleaved frames into, or null when the pool is empty (the block
    // then counts as dropped). Each non-null answer must be published
    // before the next acquire.
    [[nodiscard]] float* acquire();
    // Hands the chunk acquired last to the mirror thread: `frames` frames
    // of `channelCount` samples at `sampleRate` hertz.
    void publish(int frames, int channelCount, int sampleRate);

    // ---- any thread ----
    // Blocks (or parts of blocks) not mirrored because no chunk was free.
    [[nodiscard]] std::int64_t droppedBlocks() const { return dropped_.load(std::memory_order_relaxed); }

private:
    struct Chunk {
        std::vector<float> samples;  // kChunkFrames x kMaxChannels, interleaved
        int frames = 0;
        int channelCount = 0;
        int sampleRate = 0;  // hertz
    };

    void run();
    void send(const Chunk& chunk) const;

    std::vector<Chunk> chunks_;
    SpscRing<int> freeChunks_{kChunkCount};     // mirror thread -> real-time thread
    SpscRing<int> writtenChunks_{kChunkCount};  // real-time thread -> mirror thread
    int acquired_ = -1;                         // real-time thread's; -1: none held

    std::atomic<std::int64_t> dropped_{0};
    std::atomic<bool> stopping_{false};
    RealtimeWakeup wakeup_;
    std::thread thread_;
};

}  // namespace tv::audio
