/*
 * Runs one biquad section over strided samples in place, keeping two state values per channel
 * between calls.
 */
#include "audio/BiquadFilter.h"

#include <cmath>

namespace tv::audio {

void BiquadFilter::run(float* samples, qint64 count, qint64 stride, int channel)
{
    if (channel < 0 || channel >= kStateChannelCount || count <= 0)
        return;
    float s1 = z1[channel];
    float s2 = z2[channel];
    // An identity section with settled state would return its input unchanged, so the loop is
    // skipped.
    if (coefficients.isIdentity() && s1 == 0.0F && s2 == 0.0F)
        return;
    const BiquadCoefficients c = coefficients;
    float* sample = samples;
    for (qint64 n = 0; n < count; ++n, sample += stride) {
        const float x = *sample;
        const float y = c.b0 * x + s1;
        s1 = (c.b1 * x - c.a1 * y) + s2;
        s2 = c.b2 * x - c.a2 * y;
        *sample = y;
    }
    // Any NaN or infinity in the state is reset here, so it cannot spread into the next block.
    if (!std::isfinite(s1) || !std::isfinite(s2)) {
        s1 = 0.0F;
        s2 = 0.0F;
    }
    z1[channel] = s1;
    z2[channel] = s2;
}

}  // namespace tv::audio
