#pragma once
// The waveform pictures of one file: an overview of peak values across the
// whole file and a left and right peak envelope with a fixed number of
// values per second, every value 0...1. Immutable; shared between threads
// as std::shared_ptr<const AudioWaveformData>.

#include <utility>
#include <vector>

namespace tv::audio {

struct AudioWaveformData {
    AudioWaveformData(std::vector<float> samples, std::vector<float> leftEnvelope, std::vector<float> rightEnvelope)
        : samples(std::move(samples)), leftEnvelope(std::move(leftEnvelope)), rightEnvelope(std::move(rightEnvelope))
    {
    }

    std::vector<float> samples;        // the overview, one value per point
    std::vector<float> leftEnvelope;   // peak per bucket of the first channel
    std::vector<float> rightEnvelope;  // of the second channel (the first for mono)
};

}  // namespace tv::audio
