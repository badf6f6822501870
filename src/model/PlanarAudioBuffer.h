#pragma once
// De-interleaved 32-bit float audio as the channel matrix reads and writes
// it: the format of a buffer, a read-only view of decoded input, and an owned
// output buffer. Plain values; any thread.

#include <QtGlobal>

#include <cstdint>
#include <span>
#include <vector>

namespace tv::model {

// Channel-layout tags in the common audio-layout numbering: 0 is the
// standard mono or stereo layout, and "discrete in order" (channel n is
// output n, no speaker roles) is this base OR'ed with the channel count.
inline constexpr std::uint32_t kChannelLayoutTagDiscreteInOrder = 0x930000;

struct AudioFormat {
    qint64 channelCount = 0;
    double sampleRate = 0.0;  // hertz
    std::uint32_t channelLayoutTag = 0;

    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// Borrowed planes of decoded audio; the caller keeps them alive for the call.
struct PlanarAudioView {
    std::span<const float* const> channels;  // one plane per channel
    qint64 frameLength = 0;                  // samples per plane
    double sampleRate = 0.0;                 // hertz
};

struct PlanarAudioBuffer {
    AudioFormat format;
    qint64 frameLength = 0;
    std::vector<std::vector<float>> channels;  // one plane of frameLength per channel
};

}  // namespace tv::model
