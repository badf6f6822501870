#pragma once
// Builds linear timecode the way a generator sends it, from the SMPTE 12M
// bit layout: 80-bit frames (BCD time, flags, sync word 0011111111111101)
// in biphase-mark code, a transition at every cell start and one more in
// the middle of a 1, as a square wave at the given level. For the decoder
// and engine tests, the fuzz seeds and the benchmarks.

#include "model/SMPTETimecode.h"

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace tv::control::test {

struct LTCSignalOptions {
    double sampleRate = 48000.0;
    model::LTCFrameRate rate = model::LTCFrameRate::fps25;
    float amplitude = 0.5f;
    bool inverted = false;
    float noise = 0.0f;  // uniform, ± this much on every sample
    bool dropFrameFlag = false;
};

// The 80 bits of one frame, bit 0 first. Fields are written as given, so
// out-of-range values (hours 24) can be sent.
inline std::array<bool, 80> ltcFrameBits(const model::SMPTETimecode& t, bool dropFrameFlag = false)
{
    std::array<bool, 80> bits{};
    auto put = [&bits](int first, int count, qint64 value) {
        for (int i = 0; i < count; ++i)
            bits[std::size_t(first + i)] = (value >> i) & 1;
    };
    put(0, 4, t.frames % 10);
    put(8, 2, t.frames / 10);
    bits[10] = dropFrameFlag;
    put(16, 4, t.seconds % 10);
    put(24, 3, t.seconds / 10);
    put(32, 4, t.minutes % 10);
    put(40, 3, t.minutes / 10);
    put(48, 4, t.hours % 10);
    put(56, 2, t.hours / 10);
    // Sync word, bits 64-79 in order of sending.
    const int sync[16] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1};
    for (int i = 0; i < 16; ++i)
        bits[std::size_t(64 + i)] = sync[i];
    return bits;
}

inline model::SMPTETimecode nextLTCFrame(model::SMPTETimecode t)
{
    const int perSecond = t.frameRate == model::LTCFrameRate::fps24 ? 24 : t.frameRate == model::LTCFrameRate::fps25 ? 25 : 30;
    if (++t.frames < perSecond)
        return t;
    t.frames = 0;
    if (++t.seconds < 60)
        return t;
    t.seconds = 0;
    if (++t.minutes < 60)
        return t;
    t.minutes = 0;
    t.hours = (t.hours + 1) % 24;
    return t;
}

// `frames` consecutive frames and the edge after them from `first` (or the same frame repeated when
// `advance` is false).
inline std::vector<float> ltcSignal(const model::SMPTETimecode& first, int frames, const LTCSignalOptions& options,
                                    bool advance = true)
{
    const double cell = options.sampleRate / (model::framesPerSecond(options.rate) * 80.0);  // samples per bit
    std::vector<float> samples;
    samples.reserve(std::size_t(cell * 80.0 * frames) + 2);
    std::mt19937 random(12);
    std::uniform_real_distribution<float> noise(-options.noise, options.noise);
    float level = options.inverted ? -options.amplitude : options.amplitude;
    double time = 0.0;  // where the next cell starts, in samples
    model::SMPTETimecode t = first;
    t.frameRate = options.rate;
    auto fillUntil = [&](double end) {
        while (double(samples.size()) < end)
            samples.push_back(level + (options.noise > 0.0f ? noise(random) : 0.0f));
    };
    for (int f = 0; f < frames; ++f) {
        for (bool bit : ltcFrameBits(t, options.dropFrameFlag)) {
            level = -level;  // every cell starts with a transition
            fillUntil(time + (bit ? cell / 2.0 : cell));
            if (bit) {
                level = -level;
                fillUntil(time + cell);
            }
            time += cell;
        }
        if (advance)
            t = nextLTCFrame(t);
    }
    // The edge that starts the next cell ends the last bit: without it the
    // last frame's sync word is never complete.
    level = -level;
    fillUntil(time + cell / 2.0);
    return samples;
}

}  // namespace tv::control::test
