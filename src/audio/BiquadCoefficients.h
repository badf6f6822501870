#pragma once
// The five coefficients of one second-order filter section, normalised so
// that a0 = 1, and the peaking-equaliser design of one band. Plain value;
// any thread (designing a band allocates nothing and may run on the audio
// thread).

#include "model/ParametricEQBand.h"

namespace tv::audio {

struct BiquadCoefficients {
    float b0 = 1.0F;
    float b1 = 0.0F;
    float b2 = 0.0F;
    float a1 = 0.0F;
    float a2 = 0.0F;

    // Bands are designed with their centre at most this fraction of the
    // sample rate, safely below the Nyquist frequency.
    static constexpr double kMaxFrequencyRatio = 0.49;

    [[nodiscard]] static constexpr BiquadCoefficients identity() { return {}; }

    // Peaking equaliser (audio-EQ cookbook) for `band` at `sampleRate` hertz,
    // in single precision. A disabled band or a gain of 0 gives the
    // identity, and so does a band that no stable filter can realise: a
    // non-finite value, a Q of 0 or less, a frequency of 0 or less or at or
    // above half the rate, or a sample rate that is not positive. A centre
    // between 0.49 and 0.5 of the rate is designed at 0.49 of the rate.
    [[nodiscard]] static BiquadCoefficients peaking(const model::ParametricEQBand& band, double sampleRate);

    [[nodiscard]] bool isIdentity() const { return *this == identity(); }

    friend bool operator==(const BiquadCoefficients&, const BiquadCoefficients&) = default;
};

}  // namespace tv::audio
