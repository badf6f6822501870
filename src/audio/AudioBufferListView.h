#pragma once
// A borrowed list of float audio buffers, as a player hands its decoded audio
// to the equaliser processor: either one buffer (mono, or several channels
// interleaved) or one buffer per channel (de-interleaved). The processor
// works on the samples in place. Plain values; the caller keeps the memory
// alive for the call.

#include <QtGlobal>

#include <span>

namespace tv::audio {

struct AudioBufferRef {
    float* data = nullptr;      // may be null: a buffer without data
    qint64 channelCount = 1;    // channels interleaved in this buffer
    qint64 sampleCount = 0;     // floats at `data`, all channels together
};

struct AudioBufferListView {
    std::span<AudioBufferRef> buffers;
    double sampleRate = 0.0;    // hertz; 0 keeps the rate of the last buffers
};

}  // namespace tv::audio
