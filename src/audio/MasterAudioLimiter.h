#pragma once
// The master limiter's settings and its memoryless soft-knee curve: every
// sample above the threshold is bent towards a fixed ceiling. Plain value;
// any thread. limit() allocates nothing and runs on the audio thread.

#include <QtGlobal>

namespace tv::audio {

struct MasterAudioLimiter {
    // Output level the curve approaches (linear, just below full scale).
    static constexpr float kCeiling = 0.966F;
    static constexpr float kDefaultThresholdDB = -0.3F;

    bool isEnabled = true;
    float thresholdDB = kDefaultThresholdDB;  // dBFS

    // Shapes `count` samples in place, `stride` floats apart, and returns
    // the channel's gain reduction in dB (0 or negative). Disabled: leaves
    // the samples and returns 0.
    [[nodiscard]] float limit(float* samples, qint64 count, qint64 stride) const;

    friend bool operator==(const MasterAudioLimiter&, const MasterAudioLimiter&) = default;
};

}  // namespace tv::audio
