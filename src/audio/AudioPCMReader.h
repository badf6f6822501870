#pragma once
// Reads the first audio track of a local media file as interleaved signed
// 16-bit PCM at a low rate (the track's own rate when it is lower), in
// blocks of a fixed number of frames, through FFmpeg. Only the local file
// protocol is allowed; attached pictures (cover art) are not audio.
// One thread at a time (a worker thread: it reads and decodes the file).

#include "audio/FFmpegHandles.h"
#include "model/Result.h"

#include <QString>

#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace tv::audio {

class AudioPCMReader {
public:
    // Frames per block handed out by readBlock (the last one may be shorter).
    static constexpr qint64 kBlockFrames = 2048;
    // Track facts when the file does not state them.
    static constexpr int kAssumedChannelCount = 2;
    static constexpr int kAssumedSampleRate = 44100;
    // Fastest track rate read, in hertz (four times the fastest studio
    // rate). A damaged file can state any rate, and the resampler's filter
    // from a rate of hundreds of megahertz down to the decoding rate takes
    // gigabytes and minutes to build.
    static constexpr int kMaximumTrackRate = 768000;

    struct Format {
        int channelCount = 0;  // channels in every block, interleaved
        int trackRate = 0;     // hertz, as the file states it
        int decodeRate = 0;    // hertz: min(trackRate, the requested rate)
    };

    // Opens `path` and prepares to decode its first audio track at
    // `maxRate` hertz or below. Fails when the file cannot be opened or
    // read, has no audio track, states a rate above kMaximumTrackRate, or
    // its decoder cannot be opened. Decoded audio at a rate above the cap
    // ends the track.
    [[nodiscard]] static model::Result<AudioPCMReader> open(const QString& path, int maxRate);

    AudioPCMReader(AudioPCMReader&&) noexcept;
    AudioPCMReader& operator=(AudioPCMReader&&) noexcept;
    ~AudioPCMReader();

    [[nodiscard]] const Format& format() const { return format_; }

    // The next block of at most kBlockFrames interleaved frames into
    // `block`; false (and an empty block) once the track is exhausted. A
    // packet that does not decode is skipped; a read error ends the track.
    [[nodiscard]] bool readBlock(std::vector<std::int16_t>& block);

private:
    AudioPCMReader() = default;
    void decodeMore();
    void convert(const AVFrame* frame);
    [[nodiscard]] bool makeResampler(const AVFrame& frame);
    void drainResampler();

    FormatContextHandle formatContext_;
    CodecContextHandle decoder_;
    ResamplerHandle resampler_;
    FrameHandle frame_;
    PacketHandle packet_;
    int streamIndex_ = -1;
    int inputSampleFormat_ = -1;  // of the frames the resampler was made for
    int inputSampleRate_ = 0;
    Format format_;
    std::vector<std::int16_t> pending_;  // converted, not yet handed out
    bool inputEnded_ = false;
    bool finished_ = false;
};

}  // namespace tv::audio
