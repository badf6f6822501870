#pragma once
// What receives the main mixer's tap: every full block of 1024 mixed frames,
// in the mixer's output format (planar float, the output device's channel
// count and rate), with the block's place on the engine's timeline. The NDI
// output implements it. Called on the tap thread, one block at a time; the
// block's memory is valid only during the call.

#include <cstdint>
#include <span>

namespace tv::audio {

struct MixerTapBlock {
    std::span<const float* const> channels;  // one plane per output channel
    int frameCount = 0;
    double sampleRate = 0.0;  // hertz
};

// The engine's timeline at the block's first frame: frames at sampleRate
// since the engine first rendered, continuous across restarts.
struct MixerTapTime {
    std::int64_t sampleTime = 0;
    double sampleRate = 0.0;  // hertz
};

class MixerTapReceiver {
public:
    virtual ~MixerTapReceiver() = default;
    virtual void sendAudio(const MixerTapBlock& block, const MixerTapTime& time) = 0;
};

}  // namespace tv::audio
