#pragma once
// Converts a stream of planar float buffers from one sample rate to another
// with libswresample, keeping the filter's state between buffers so that
// consecutive buffers join without a click. The channel count stays.
// One thread at a time; never on the real-time thread (it allocates).

#include "audio/FFmpegHandles.h"
#include "model/PlanarAudioBuffer.h"
#include "model/Result.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tv::audio {

class AudioSampleRateConverter {
public:
    // Rates in whole hertz.
    [[nodiscard]] static model::Result<std::unique_ptr<AudioSampleRateConverter>>
    create(int channelCount, int inputRate, int outputRate);

    [[nodiscard]] int channelCount() const { return channelCount_; }
    [[nodiscard]] int inputRate() const { return inputRate_; }
    [[nodiscard]] int outputRate() const { return outputRate_; }

    // The converted frames of `input` (channelCount planes of `frameCount`
    // samples). The filter holds back a few frames at first; they come out
    // with the next buffer.
    [[nodiscard]] model::Result<std::vector<std::vector<float>>> convert(const std::vector<std::vector<float>>& input,
                                                                         qint64 frameCount);

    // Forgets the frames held back, for a stream that starts afresh.
    [[nodiscard]] model::Result<void> reset();

    // For create() only.
    AudioSampleRateConverter(ResamplerHandle context, int channelCount, int inputRate, int outputRate);

private:
    ResamplerHandle context_;
    int channelCount_;
    int inputRate_;
    int outputRate_;
    std::vector<const std::uint8_t*> inputPlanes_;
    std::vector<std::uint8_t*> outputPlanes_;
};

}  // namespace tv::audio
