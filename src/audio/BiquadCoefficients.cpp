/*
 * Designs one peaking-equaliser band as biquad coefficients divided through by a0. It first
 * rejects any band that cannot be realised and returns the identity for it. It returns the
 * identity again if any designed coefficient comes out non-finite.
 */
#include "audio/BiquadCoefficients.h"

#include <cmath>

namespace tv::audio {

namespace {

// The single-precision value of 2*pi this program has always used (one step
// below the nearest float), kept so that coefficients stay bit-stable.
constexpr float kBiquadCoefficientsTwoPi = 6.283185F;

bool allFinite(const BiquadCoefficients& c)
{
    return std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) && std::isfinite(c.a1)
        && std::isfinite(c.a2);
}

}  // namespace

BiquadCoefficients BiquadCoefficients::peaking(const model::ParametricEQBand& band, double sampleRate)
{
    const float gain = band.isEnabled ? band.gain : 0.0F;
    if (gain == 0.0F)
        return identity();
    // These checks come before the arithmetic so that no NaN or infinity reaches pow, sin or the
    // divisions.
    if (!std::isfinite(gain) || !std::isfinite(band.frequency) || !std::isfinite(band.q) || !std::isfinite(sampleRate))
        return identity();
    if (band.q <= 0.0F || band.frequency <= 0.0F || sampleRate <= 0.0)
        return identity();
    if (static_cast<double>(band.frequency) >= sampleRate / 2.0)
        return identity();

    const auto fs = static_cast<float>(sampleRate);
    const float f = std::fmin(band.frequency, static_cast<float>(sampleRate * kMaxFrequencyRatio));
    // The amplitude factor is 10^(gain/40); for example, +6 dB gives about 1.41.
    const float a = std::pow(10.0F, gain / 40.0F);
    const float w0 = f * kBiquadCoefficientsTwoPi / fs;
    const float s = std::sin(w0);
    const float c = std::cos(w0);
    // alpha = sin(w0) / (2Q).
    const float alpha = s / (band.q + band.q);
    const float a0 = 1.0F + alpha / a;

    const BiquadCoefficients designed{
        (1.0F + alpha * a) / a0,
        (-2.0F * c) / a0,
        (1.0F - alpha * a) / a0,
        (-2.0F * c) / a0,
        (1.0F - alpha / a) / a0,
    };
    return allFinite(designed) ? designed : identity();
}

}  // namespace tv::audio
