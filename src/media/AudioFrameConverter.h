#pragma once
// AudioFrameConverter: turns decoded FFmpeg audio frames into two-channel
// 32-bit float planar buffers at one output rate, with libswresample. Mono
// is copied to both channels at full level; wider layouts are mixed down
// with the resampler's standard matrix; a frame at another rate is
// resampled. The resampler is rebuilt when the input layout, format or rate
// changes.
//
// One thread at a time (the audio reader of one MediaDecoder).

#include "audio/FFmpegHandles.h"
#include "model/PlanarAudioBuffer.h"
#include "model/Result.h"

namespace tv::media {

class AudioFrameConverter {
public:
    static constexpr int kOutputChannels = 2;

    explicit AudioFrameConverter(int outputRate);

    [[nodiscard]] model::AudioFormat format() const;

    // The converted samples of `frame`; a buffer of 0 frames when the
    // resampler keeps them back for now.
    [[nodiscard]] model::Result<model::PlanarAudioBuffer> convert(const AVFrame& frame);
    // What the resampler still holds at the end of the stream (often
    // nothing).
    [[nodiscard]] model::PlanarAudioBuffer drain();

private:
    struct Setup {
        int channels = 0;
        std::uint64_t mask = 0;
        int order = -1;
        int format = -1;
        int rate = 0;
        friend bool operator==(const Setup&, const Setup&) = default;
    };

    [[nodiscard]] model::Result<void> configure(const AVFrame& frame, const Setup& setup);
    [[nodiscard]] model::PlanarAudioBuffer run(const std::uint8_t* const* input, int inputFrames);

    const int outputRate_;
    Setup setup_;
    audio::ResamplerHandle resampler_;
};

}  // namespace tv::media
