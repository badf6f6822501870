#pragma once
// One second-order filter section with its running state for up to eight
// channels (transposed direct form II, single precision). Channels 8 and
// above are never filtered. Owned by the equaliser processor; only its audio
// thread runs it.

#include "audio/BiquadCoefficients.h"

#include <QtGlobal>

#include <array>

namespace tv::audio {

struct BiquadFilter {
    static constexpr int kStateChannelCount = 8;

    BiquadCoefficients coefficients;
    std::array<float, kStateChannelCount> z1{};
    std::array<float, kStateChannelCount> z2{};

    // Filters `count` samples in place, `stride` floats apart from `samples`,
    // with the state of `channel` (0...7), which carries over to the next
    // call. An identity section with a settled state leaves the samples
    // untouched, bit for bit. A state that went non-finite (a NaN in the
    // input) starts again from zero at the next call.
    void run(float* samples, qint64 count, qint64 stride, int channel);
};

}  // namespace tv::audio
