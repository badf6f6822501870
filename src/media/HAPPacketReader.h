#pragma once
// HAPPacketReader: the video of a HAP movie for MediaDecoder. FFmpeg only
// demuxes HAP: each packet is one compressed frame, stored in presentation
// order, which HAPDecoder turns into a BGRA8 pixel buffer at the stream's
// frame size. From a start time the reader cannot know which frame is on
// screen until it sees the packet after it: the latest packet at or before
// the start is held as the candidate until a packet after the start arrives
// or the stream ends; then the candidate is decoded first and the packet that
// ended the search right after it. A frame that cannot be decoded is
// reported and skipped; it does not end the stream.
//
// Threads: one thread at a time (the decoder's video reader).

#include "media/HAPCodecType.h"
#include "audio/FFmpegHandles.h"
#include "media/VideoSample.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tv::media {

class HAPDecoder;
class MediaDemuxer;

class HAPPacketReader {
public:
    struct Stream {
        AVRational timeBase{};
        std::int64_t origin = 0;            // stream units: time 0 of the samples
        std::int64_t fallbackDuration = 0;  // stream units, from the frame rate; 0 unknown
        HAPCodecType codec = HAPCodecType::hap1;
        int width = 0;  // pixels: frames are decoded at this size
        int height = 0;
    };
    // Called with the error's description for each frame that cannot be
    // decoded, on the reading thread.
    using FrameFailure = std::function<void(const QString& description)>;

    // `decoder` null: HAPDecoder::shared().
    HAPPacketReader(const Stream& stream, std::shared_ptr<HAPDecoder> decoder, FrameFailure frameFailed);
    ~HAPPacketReader();
    HAPPacketReader(const HAPPacketReader&) = delete;
    HAPPacketReader& operator=(const HAPPacketReader&) = delete;

    // False when its packets could not be allocated (memory is short).
    [[nodiscard]] bool isAllocated() const { return packet_ && startPacket_; }

    // The next frame handed out is the one on screen at `target` (stream
    // units, origin included): the last packet at or before it. A packet
    // held back from the last search is the first one looked at.
    void skipTo(std::int64_t target) { startTarget_ = target; }

    // The next frame from `demuxer`'s video stream, marked to display
    // immediately; none at the end of the stream (then isFinished()) or when
    // the demuxer fails.
    [[nodiscard]] std::optional<VideoSample> next(MediaDemuxer& demuxer);
    [[nodiscard]] bool isFinished() const { return finished_; }

private:
    // While the start frame is sought: true when `packet` lies at or before
    // the start and has been taken (as the new candidate, or dropped as
    // older than it); false when it lies after the start.
    [[nodiscard]] bool holdPacketForStart(AVPacket& packet);
    // The held candidate decoded, ending the search; none without one.
    [[nodiscard]] std::optional<VideoSample> takeStartPacket();
    // Decodes one packet and unreferences it; a frame that cannot be
    // decoded is reported and gives none.
    [[nodiscard]] std::optional<VideoSample> decodePacket(AVPacket& packet);

    const Stream stream_;
    const std::shared_ptr<HAPDecoder> decoder_;
    const FrameFailure frameFailed_;
    audio::PacketHandle packet_{av_packet_alloc()};
    // Stream units (origin included): the last tick at or before the start
    // time, while the start frame is sought; none once it has been found.
    std::optional<std::int64_t> startTarget_;
    audio::PacketHandle startPacket_{av_packet_alloc()};  // the start candidate
    bool holdsCandidate_ = false;
    std::int64_t candidateTime_ = 0;  // stream units
    // packet_ holds the packet that ended the search: it is decoded next,
    // after the candidate.
    bool packetWaiting_ = false;
    bool finished_ = false;
};

}  // namespace tv::media
