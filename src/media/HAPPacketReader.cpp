#include "media/HAPPacketReader.h"

#include "media/HAPDecoder.h"
#include "media/MediaDemuxer.h"
#include "media/StreamTicks.h"

#include <utility>

namespace tv::media {

namespace {

// When a HAP packet is shown, in its stream's units: HAP frames are
// stored in presentation order, so the decode time stands in for a
// missing presentation time.
std::int64_t shownTime(const AVPacket& packet)
{
    return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
}

}  // namespace

HAPPacketReader::HAPPacketReader(const Stream& stream, std::shared_ptr<HAPDecoder> decoder, FrameFailure frameFailed)
    : stream_(stream),
      decoder_(std::move(decoder)),
      frameFailed_(std::move(frameFailed))
{
}

HAPPacketReader::~HAPPacketReader() = default;

std::optional<VideoSample> HAPPacketReader::next(MediaDemuxer& demuxer)
{
    AVPacket* packet = packet_.get();
    for (;;) {
        if (!packetWaiting_) {
            const auto status = demuxer.read(DemuxStream::video, packet);
            if (status == MediaDemuxer::ReadStatus::failed)
                return std::nullopt;
            if (status == MediaDemuxer::ReadStatus::endOfStream) {
                finished_ = true;
                return takeStartPacket();  // the candidate is the last frame
            }
        }
        packetWaiting_ = false;
        // Frames an edit list cuts away arrive marked for discarding.
        if ((packet->flags & AV_PKT_FLAG_DISCARD) != 0) {
            av_packet_unref(packet);
            continue;
        }
        if (startTarget_) {
            if (holdPacketForStart(*packet))
                continue;
            startTarget_.reset();
            if (holdsCandidate_) {
                packetWaiting_ = true;
                if (auto sample = takeStartPacket())
                    return sample;
                continue;
            }
        }
        if (auto sample = decodePacket(*packet))
            return sample;
    }
}

bool HAPPacketReader::holdPacketForStart(AVPacket& packet)
{
    const std::int64_t pts = shownTime(packet);
    // A packet without a time cannot be placed: it ends the search too.
    if (pts == AV_NOPTS_VALUE || pts > *startTarget_)
        return false;
    if (holdsCandidate_ && pts < candidateTime_) {
        av_packet_unref(&packet);  // out of order: the candidate is later and still at or before the start
        return true;
    }
    av_packet_unref(startPacket_.get());
    av_packet_move_ref(startPacket_.get(), &packet);
    holdsCandidate_ = true;
    candidateTime_ = pts;
    return true;
}

std::optional<VideoSample> HAPPacketReader::takeStartPacket()
{
    startTarget_.reset();
    if (!holdsCandidate_)
        return std::nullopt;
    holdsCandidate_ = false;
    return decodePacket(*startPacket_);
}

std::optional<VideoSample> HAPPacketReader::decodePacket(AVPacket& packet)
{
    HAPDecoder& decoder = decoder_ ? *decoder_ : HAPDecoder::shared();
    const std::int64_t pts = shownTime(packet);
    const std::int64_t duration = packet.duration > 0 ? packet.duration : stream_.fallbackDuration;
    auto decoded = decoder.decodePacket(&packet, stream_.codec, stream_.width, stream_.height);
    if (!decoded) {
        av_packet_unref(&packet);
        if (frameFailed_)
            frameFailed_(decoded.error().errorDescription());
        return std::nullopt;  // one bad frame does not fail the file
    }
    const std::int64_t origin = stream_.origin;
    VideoSample sample;
    sample.buffer = std::move(*decoded);
    sample.presentationTime = sampleTimeFromTicks(pts == AV_NOPTS_VALUE ? pts : pts - origin, stream_.timeBase);
    sample.decodeTime =
        sampleTimeFromTicks(packet.dts == AV_NOPTS_VALUE ? packet.dts : packet.dts - origin, stream_.timeBase);
    sample.duration = duration > 0 ? sampleTimeFromTicks(duration, stream_.timeBase) : SampleTime::invalid();
    sample.setDisplayImmediately();
    av_packet_unref(&packet);
    return sample;
}

}  // namespace tv::media
