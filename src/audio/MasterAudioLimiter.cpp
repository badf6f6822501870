#include "audio/MasterAudioLimiter.h"

#include <algorithm>
#include <cmath>

namespace tv::audio {

namespace {

constexpr float kMinKneeWidth = 0.001F;
constexpr float kKneeScale = 1.5F;
constexpr float kMinGainRatio = 0.0001F;  // -80 dB, the deepest reading

// Most blocks never reach the threshold; this scan has no early exit so
// that it vectorises.
bool anyAbove(const float* samples, qint64 count, qint64 stride, float threshold)
{
    bool above = false;
    if (stride == 1) {
        for (qint64 n = 0; n < count; ++n)
            above |= std::fabs(samples[n]) > threshold;
    } else {
        for (qint64 n = 0; n < count; ++n)
            above |= std::fabs(samples[n * stride]) > threshold;
    }
    return above;
}

}  // namespace

float MasterAudioLimiter::limit(float* samples, qint64 count, qint64 stride) const
{
    if (!isEnabled || count <= 0)
        return 0.0F;
    const float threshold = std::pow(10.0F, thresholdDB / 20.0F);
    if (!anyAbove(samples, count, stride, threshold))
        return 0.0F;
    // The knee may be "negative" when the threshold lies above the ceiling;
    // the curve then still ends at the ceiling.
    const float range = kCeiling - threshold;
    const float kneeWidth = std::max(range, kMinKneeWidth) * kKneeScale;
    float ratio = 1.0F;
    float* sample = samples;
    for (qint64 n = 0; n < count; ++n, sample += stride) {
        const float x = *sample;
        const float magnitude = std::fabs(x);
        if (!(magnitude > threshold))
            continue;
        const float shaped = threshold + range * std::tanh((magnitude - threshold) / kneeWidth);
        const float limited = std::min(shaped, kCeiling);
        *sample = x >= 0.0F ? limited : -limited;
        ratio = std::min(ratio, shaped / magnitude);
    }
    return ratio < 1.0F ? 20.0F * std::log10(std::max(ratio, kMinGainRatio)) : 0.0F;
}

}  // namespace tv::audio
