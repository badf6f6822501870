#include "media/MediaDemuxer.h"

#include "media/H264ReorderDepth.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
}

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

namespace tv::media {

namespace {

constexpr char kProtocolWhitelist[] = "file";
constexpr char kFilePrefix[] = "file:";
constexpr char kNotRegularFile[] = "Not a regular file";
constexpr char kStreamLost[] = "The stream cannot be found again in the file";
constexpr char kCutShort[] = "The file ends in the middle of its media data";
constexpr char kAviFormat[] = "avi";

constexpr char kMovFormat[] = "mov,mp4,m4a,3gp,3g2,mj2";
constexpr std::uint32_t kAvc1Tag = MKTAG('a', 'v', 'c', '1');

std::atomic<std::int64_t> filesOpened{0};
std::atomic<std::int64_t> streamInfoReads{0};

std::optional<int> statedReorderDepth(const AVCodecParameters& parameters)
{
    if (parameters.extradata == nullptr || parameters.extradata_size <= 0)
        return std::nullopt;
    return statedH264ReorderDepth(
        std::span<const std::uint8_t>(parameters.extradata, static_cast<std::size_t>(parameters.extradata_size)));
}

// Whether FFmpeg has a parser for `codec`: reading the stream information
// gives every such stream one, which stays with the stream.
bool hasParser(AVCodecID codec)
{
    void* state = nullptr;
    while (const AVCodecParser* parser = av_parser_iterate(&state)) {
        for (const int id : parser->codec_ids) {
            if (id == codec)
                return true;
        }
    }
    return false;
}

// How far before a seek target to look for a keyframe, in seconds, in turn.
constexpr std::array<int, 6> kSeekMarginsSeconds{0, 1, 3, 7, 15, 31};
// Packets read per attempt while looking for that keyframe.
constexpr int kSeekProbePackets = 4096;

// A packet cut off by the end of the file: the file is truncated.
bool endsInsidePacket(AVFormatContext& context, const AVPacket& packet)
{
    return (packet.flags & AV_PKT_FLAG_CORRUPT) != 0 && context.pb != nullptr && avio_feof(context.pb) != 0;
}

// Empty when `path` is a regular file (symbolic links followed), else why not.
std::optional<QString> regularFileProblem(const char* path)
{
    struct stat status {};
    if (::stat(path, &status) != 0)
        return audio::ffmpegErrorText(AVERROR(errno));
    if (!S_ISREG(status.st_mode))
        return QString::fromLatin1(kNotRegularFile);
    return std::nullopt;
}

// Every file the demuxer opens, the main file included, passes here: only
// regular local files, only through the file protocol. A container that
// names other files (a playlist, a reference movie) cannot reach the
// network or a device node through them.
int openLocalOnly(AVFormatContext* context, AVIOContext** io, const char* url, int flags, AVDictionary** options)
{
    if ((flags & AVIO_FLAG_WRITE) != 0)
        return AVERROR(EPERM);
    const char* path = std::strncmp(url, kFilePrefix, sizeof kFilePrefix - 1) == 0 ? url + sizeof kFilePrefix - 1 : url;
    if (regularFileProblem(path))
        return AVERROR(EPERM);
    AVDictionary* local = nullptr;
    AVDictionary** used = options != nullptr ? options : &local;
    av_dict_set(used, "protocol_whitelist", kProtocolWhitelist, 0);
    const int rc = avio_open2(io, url, flags, &context->interrupt_callback, used);
    av_dict_free(&local);
    return rc;
}

// The position of a packet within its stream: dts, else pts.
std::optional<std::int64_t> packetTimestamp(const AVPacket& packet)
{
    if (packet.dts != AV_NOPTS_VALUE)
        return packet.dts;
    if (packet.pts != AV_NOPTS_VALUE)
        return packet.pts;
    return std::nullopt;
}

// Moves a packet's time stamps by `shift`; a stamp that would leave the
// 64-bit range (only damaged files come near it) stays as it is.
void shiftTimestamps(AVPacket& packet, std::int64_t shift)
{
    if (shift == 0)
        return;
    std::int64_t moved = 0;
    if (packet.pts != AV_NOPTS_VALUE && !__builtin_add_overflow(packet.pts, shift, &moved))
        packet.pts = moved;
    if (packet.dts != AV_NOPTS_VALUE && !__builtin_add_overflow(packet.dts, shift, &moved))
        packet.dts = moved;
}

}  // namespace

MediaDemuxer::ProcessStatistics MediaDemuxer::processStatistics()
{
    return ProcessStatistics{filesOpened.load(std::memory_order_relaxed),
                             streamInfoReads.load(std::memory_order_relaxed)};
}

std::optional<double> MediaDemuxer::statedDuration(const AVFormatContext& context)
{
    if (context.duration != AV_NOPTS_VALUE && context.duration > 0)
        return static_cast<double>(context.duration) / AV_TIME_BASE;
    std::optional<double> longest;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream* stream = context.streams[i];
        if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0 || stream->time_base.den == 0)
            continue;
        const double seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        if (std::isfinite(seconds))
            longest = std::max(longest.value_or(0.0), seconds);
    }
    return longest;
}

model::Result<audio::FormatContextHandle> MediaDemuxer::openFile(const QString& path)
{
    auto opened = openInput(path);
    if (!opened)
        return opened.failure();
    if (auto read = readStreamInfo(**opened); !read)
        return read.failure();
    return std::move(*opened);
}

model::Result<MediaDemuxer::PlaybackFile> MediaDemuxer::openForPlayback(const QString& path)
{
    auto opened = openInput(path);
    if (!opened)
        return opened.failure();
    audio::FormatContextHandle context = std::move(*opened);
    if (!headerStatesPlayback(*context)) {
        if (auto read = readStreamInfo(*context); !read)
            return read.failure();
        return PlaybackFile{std::move(context), true};
    }
    // The reorder depth a decoder of the stream holds to from its first
    // frame on, as the stream information would have set it.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVCodecParameters& parameters = *context->streams[i]->codecpar;
        if (parameters.codec_id == AV_CODEC_ID_H264)
            parameters.video_delay = std::max(parameters.video_delay, *statedReorderDepth(parameters));
    }
    return PlaybackFile{std::move(context), false};
}

bool MediaDemuxer::headerStatesPlayback(const AVFormatContext& context)
{
    if (context.iformat == nullptr || std::strcmp(context.iformat->name, kMovFormat) != 0 || context.nb_streams == 0)
        return false;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream& stream = *context.streams[i];
        const AVCodecParameters& parameters = *stream.codecpar;
        const bool timed = stream.time_base.num > 0 && stream.time_base.den > 0 && stream.start_time != AV_NOPTS_VALUE
                           && stream.duration != AV_NOPTS_VALUE && stream.duration > 0
                           && avformat_index_get_entries_count(&stream) > 0;
        if (!timed || (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0)
            return false;
        if (parameters.codec_type == AVMEDIA_TYPE_VIDEO) {
            const bool sized = parameters.width > 0 && parameters.height > 0 && stream.avg_frame_rate.num > 0
                               && stream.avg_frame_rate.den > 0;
            // 'avc1': every parameter set is in the header, none in the
            // samples (unlike 'avc3'), so the stated depth holds throughout.
            const bool stated = parameters.codec_id == AV_CODEC_ID_HAP
                                || (parameters.codec_id == AV_CODEC_ID_H264 && parameters.codec_tag == kAvc1Tag
                                    && statedReorderDepth(parameters));
            if (!sized || !stated)
                return false;
        } else if (parameters.codec_type == AVMEDIA_TYPE_AUDIO) {
            const bool pcm = parameters.codec_id >= AV_CODEC_ID_PCM_S16LE && parameters.codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
            if (!pcm || parameters.sample_rate <= 0 || parameters.ch_layout.nb_channels <= 0)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

model::Result<audio::FormatContextHandle> MediaDemuxer::openInput(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (const auto problem = regularFileProblem(encoded.constData()))
        return model::fail(*problem);

    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr)
        return model::fail(audio::ffmpegErrorText(AVERROR(ENOMEM)));
    raw->io_open = openLocalOnly;
    AVDictionary* rawOptions = nullptr;
    av_dict_set(&rawOptions, "protocol_whitelist", kProtocolWhitelist, 0);
    // The explicit scheme keeps a file name with a colon in it from being
    // read as another protocol.
    const QByteArray url = QByteArray(kFilePrefix) + encoded;
    const int opened = avformat_open_input(&raw, url.constData(), nullptr, &rawOptions);
    audio::DictionaryHandle leftover(rawOptions);
    if (opened < 0)
        return model::fail(audio::ffmpegErrorText(opened));  // the context is freed by FFmpeg
    audio::FormatContextHandle context(raw);
    filesOpened.fetch_add(1, std::memory_order_relaxed);
    return context;
}

model::Result<void> MediaDemuxer::readStreamInfo(AVFormatContext& context)
{
    streamInfoReads.fetch_add(1, std::memory_order_relaxed);
    const int found = avformat_find_stream_info(&context, nullptr);
    if (found < 0)
        return model::fail(audio::ffmpegErrorText(found));
    return {};
}

std::vector<audio::PacketHandle> MediaDemuxer::seekBefore(AVFormatContext& context, int stream, std::int64_t target)
{
    const AVRational timeBase = context.streams[stream]->time_base;
    for (const int margin : kSeekMarginsSeconds) {
        const std::int64_t at = target - av_rescale_q(margin, AVRational{1, 1}, timeBase);
        if (avformat_seek_file(&context, stream, INT64_MIN, at, at, 0) < 0)
            break;
        std::vector<audio::PacketHandle> read;
        for (int count = 0; count < kSeekProbePackets; ++count) {
            audio::PacketHandle packet(av_packet_alloc());
            if (!packet || av_read_frame(&context, packet.get()) < 0)
                break;
            if (packet->stream_index != stream) {
                read.push_back(std::move(packet));
                continue;
            }
            if ((packet->flags & AV_PKT_FLAG_KEY) == 0)
                continue;  // before the first keyframe: undecodable
            const std::int64_t shown = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (shown != AV_NOPTS_VALUE && shown > target)
                break;  // landed past the target: step back further
            read.push_back(std::move(packet));
            return read;
        }
    }
    // From the beginning; the readers skip what lies before the target.
    if (avformat_seek_file(&context, -1, INT64_MIN, INT64_MIN, INT64_MIN, 0) < 0)
        (void)av_seek_frame(&context, -1, 0, AVSEEK_FLAG_BYTE);
    return {};
}

std::optional<std::int64_t> MediaDemuxer::keyframeAtOrBefore(DemuxStream stream, std::int64_t target)
{
    const int fileStream = streamIndex_[index(stream)];
    if (fileStream < 0)
        return std::nullopt;
    // Reading may add entries to the index.
    std::lock_guard demux(demuxLock_);
    AVStream* const indexed = context_->streams[fileStream];
    // Most formats index decode times (MP4 too, though it seeks by shown
    // times): a keyframe is shown the stream's reorder delay (in frames)
    // after it is decoded. Where the index holds shown times (Matroska)
    // the estimate comes a little late, which costs an open, never a frame.
    std::int64_t delay = 0;
    const AVRational rate = indexed->avg_frame_rate.num > 0 ? indexed->avg_frame_rate : indexed->r_frame_rate;
    if (indexed->codecpar->video_delay > 0 && rate.num > 0 && rate.den > 0)
        delay = av_rescale_q(indexed->codecpar->video_delay, av_inv_q(rate), indexed->time_base);
    const AVIndexEntry* entry = avformat_index_get_entry_from_timestamp(indexed, target - delay, AVSEEK_FLAG_BACKWARD);
    if (entry == nullptr || (entry->flags & AVINDEX_KEYFRAME) == 0)
        return std::nullopt;
    return entry->timestamp + delay;
}

MediaDemuxer::MediaDemuxer(QString path, audio::FormatContextHandle context, int videoStream, int audioStream,
                           Limits limits, std::vector<audio::PacketHandle> preread, bool streamInfoRead)
    : path_(std::move(path)), limits_(limits), streamIndex_{videoStream, audioStream}, context_(std::move(context)),
      readDetachedFromStart_(context_->iformat != nullptr && std::strcmp(context_->iformat->name, kAviFormat) == 0)
{
    for (unsigned i = 0; i < context_->nb_streams; ++i) {
        const int stream = static_cast<int>(i);
        context_->streams[i]->discard = stream == videoStream || stream == audioStream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    // Where the stream information was not read, the streams lack the
    // parsers it would have left them: noted as though they had them, so
    // that a detached stream is read back the same way either way.
    for (std::size_t s = 0; s < 2 && !streamInfoRead; ++s) {
        if (streamIndex_[s] >= 0)
            cutByParser_[s] = hasParser(context_->streams[streamIndex_[s]]->codecpar->codec_id);
    }
    // Bounded by the seek's probe, not by the queue limits.
    for (audio::PacketHandle& packet : preread) {
        for (std::size_t s = 0; s < 2; ++s) {
            if (packet && packet->stream_index == streamIndex_[s]) {
                noteParser(*packet);
                notePassed(s, *packet);
                queues_[s].bytes += static_cast<std::size_t>(std::max(packet->size, 0));
                queues_[s].packets.push_back(std::move(packet));
            }
        }
    }
}

MediaDemuxer::~MediaDemuxer() = default;

void MediaDemuxer::fail(const QString& description)
{
    std::lock_guard lock(queueLock_);
    if (!failure_)
        failure_ = description;
}

bool MediaDemuxer::hasFailed() const
{
    std::lock_guard lock(queueLock_);
    return failure_.has_value();
}

std::optional<QString> MediaDemuxer::failure() const
{
    std::lock_guard lock(queueLock_);
    return failure_;
}

MediaDemuxer::Statistics MediaDemuxer::statistics() const
{
    std::lock_guard lock(queueLock_);
    return statistics_;
}

std::optional<MediaDemuxer::ReadStatus> MediaDemuxer::takeQueued(std::size_t stream, AVPacket* packet, bool& detached)
{
    if (failure_)
        return ReadStatus::failed;
    Queue& queue = queues_[stream];
    if (!queue.packets.empty()) {
        audio::PacketHandle front = std::move(queue.packets.front());
        queue.packets.pop_front();
        queue.bytes -= static_cast<std::size_t>(front->size);
        av_packet_move_ref(packet, front.get());
        return ReadStatus::packet;
    }
    if (detached_[stream]) {
        detached = true;
        return std::nullopt;
    }
    if (endOfInput_)
        return ReadStatus::endOfStream;
    return std::nullopt;
}

MediaDemuxer::PacketMark MediaDemuxer::markAfter(const PositionRun& run, const AVPacket& packet)
{
    if (packet.pos >= 0)
        return PacketMark{packetTimestamp(packet), packet.pos, packet.pos == run.position ? run.count : 0};
    // Time stamps cannot tell such a packet from another one: joined or
    // damaged files repeat them.
    return PacketMark{packetTimestamp(packet), run.position, run.position >= 0 ? run.count : 0};
}

void MediaDemuxer::advance(PositionRun& run, const AVPacket& packet)
{
    if (packet.pos >= 0 && packet.pos != run.position)
        run = PositionRun{packet.pos, 1};
    else if (run.position >= 0)
        ++run.count;
}

void MediaDemuxer::notePassed(std::size_t stream, const AVPacket& packet) { advance(passed_[stream], packet); }

void MediaDemuxer::noteParser(const AVPacket& packet)
{
    // FFmpeg closes a stream's parser once the end of the file has flushed
    // it, so the stream's last packets come without one: the parser is
    // remembered from the packets before.
    for (std::size_t s = 0; s < 2; ++s) {
        if (packet.stream_index == streamIndex_[s] && av_stream_get_parser(context_->streams[packet.stream_index]) != nullptr)
            cutByParser_[s] = true;
    }
}

void MediaDemuxer::park(std::size_t stream, AVPacket* packet)
{
    Queue& queue = queues_[stream];
    const auto size = static_cast<std::size_t>(std::max(packet->size, 0));
    const bool full = !queue.packets.empty()
                      && (queue.packets.size() >= limits_.maximumPackets || queue.bytes + size > limits_.maximumBytes);
    if (full) {
        // That reader is not pulling. Rather than grow, its stream leaves
        // the shared demuxer; it resumes from this packet on its own.
        detached_[stream] = true;
        statistics_.detached[stream] = true;
        if (const PacketMark mark = markAfter(passed_[stream], *packet); mark.position >= 0 || mark.timestamp)
            resumeAt_[stream] = mark;
        // A stream whose packets a parser cuts out of the container's data
        // (MPEG-TS, elementary streams; cutByParser_) is cut differently after
        // a seek, which restarts the parser elsewhere: its private demuxer
        // reads from the start, as this one did, and skips to the mark.
        // The stream is still read (see the header), its packets dropped.
        return;
    }
    audio::PacketHandle parked(av_packet_alloc());
    if (!parked) {
        if (!failure_)
            failure_ = audio::ffmpegErrorText(AVERROR(ENOMEM));
        return;
    }
    notePassed(stream, *packet);
    av_packet_move_ref(parked.get(), packet);
    queue.packets.push_back(std::move(parked));
    queue.bytes += size;
    statistics_.peakQueuedPackets[stream] = std::max(statistics_.peakQueuedPackets[stream], queue.packets.size());
    statistics_.peakQueuedBytes[stream] = std::max(statistics_.peakQueuedBytes[stream], queue.bytes);
}

MediaDemuxer::ReadStatus MediaDemuxer::read(DemuxStream which, AVPacket* packet)
{
    const std::size_t stream = index(which);
    const std::size_t other = 1 - stream;
    if (streamIndex_[stream] < 0)
        return ReadStatus::endOfStream;
    for (;;) {
        bool detached = false;
        {
            std::lock_guard lock(queueLock_);
            if (const auto status = takeQueued(stream, packet, detached))
                return *status;
        }
        if (detached)
            return readDetached(stream, packet);

        std::lock_guard demux(demuxLock_);
        {
            // The other reader may have parked packets for us while we
            // waited for the demuxer.
            std::lock_guard lock(queueLock_);
            if (const auto status = takeQueued(stream, packet, detached))
                return *status;
        }
        if (detached)
            continue;
        const int rc = av_read_frame(context_.get(), packet);
        std::lock_guard lock(queueLock_);
        if (rc >= 0)
            noteParser(*packet);
        if (rc == AVERROR(EAGAIN))
            continue;
        if (rc == AVERROR_EOF) {
            endOfInput_ = true;
            continue;
        }
        if (rc < 0 || endsInsidePacket(*context_, *packet)) {
            if (!failure_)
                failure_ = rc < 0 ? audio::ffmpegErrorText(rc) : QString::fromLatin1(kCutShort);
            av_packet_unref(packet);
            continue;
        }
        if (packet->stream_index == streamIndex_[stream]) {
            notePassed(stream, *packet);
            return ReadStatus::packet;
        }
        if (packet->stream_index == streamIndex_[other] && !detached_[other])
            park(other, packet);
        av_packet_unref(packet);
    }
}

model::Result<void> MediaDemuxer::openDetached(std::size_t stream, bool seekToMark)
{
    auto opened = openFile(path_);
    if (!opened)
        return opened.failure();
    std::optional<PacketMark> mark;
    {
        std::lock_guard lock(queueLock_);
        mark = resumeAt_[stream];
    }
    audio::FormatContextHandle context = std::move(*opened);
    const int wanted = streamIndex_[stream];
    if (!mark || wanted >= static_cast<int>(context->nb_streams))
        return model::fail(QString::fromLatin1(kStreamLost));
    // Both streams, as the shared demuxer reads them (see the header).
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const int stream = static_cast<int>(i);
        const bool read = stream == streamIndex_[0] || stream == streamIndex_[1];
        context->streams[i]->discard = read ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    // A seek that fails leaves the demuxer at the start, from where the
    // skipping below still finds the mark.
    if (seekToMark && mark->timestamp)
        (void)av_seek_frame(context.get(), wanted, *mark->timestamp, AVSEEK_FLAG_BACKWARD);
    privateContexts_[stream] = std::move(context);
    skippingToMark_[stream] = true;
    return {};
}

MediaDemuxer::ReadStatus MediaDemuxer::readDetached(std::size_t stream, AVPacket* packet)
{
    if (!privateContexts_[stream]) {
        bool seekToMark = false;
        {
            std::lock_guard lock(queueLock_);
            seekToMark = !cutByParser_[stream] && !readDetachedFromStart_;
        }
        if (auto opened = openDetached(stream, seekToMark); !opened) {
            fail(opened.error());
            return ReadStatus::failed;
        }
    }
    AVFormatContext* context = privateContexts_[stream].get();
    PacketMark mark;
    {
        std::lock_guard lock(queueLock_);
        mark = *resumeAt_[stream];
    }
    bool firstStamped = true;  // the first packet with a time stamp (or an offset) since the seek
    bool rewound = false;
    bool beforeMark = true;    // carried over to packets without time stamps
    PositionRun run;           // the stream's packets read since the seek, counted as the shared demuxer did
    // Back to the first packet by opening the file again, once: a seek to
    // the start goes by the index, whose entries for time stamps that
    // repeat name only the last packet with each. False, with the stream
    // failed, when that cannot be done.
    const auto rewind = [&] {
        if (rewound) {
            fail(QString::fromLatin1(kStreamLost));
            return false;
        }
        privateContexts_[stream].reset();
        if (!openDetached(stream, false)) {
            fail(QString::fromLatin1(kStreamLost));
            return false;
        }
        context = privateContexts_[stream].get();
        rewound = true;
        run = PositionRun{};
        return true;
    };
    for (;;) {
        if (hasFailed())
            return ReadStatus::failed;
        const int rc = av_read_frame(context, packet);
        if (rc == AVERROR(EAGAIN))
            continue;
        if (rc == AVERROR_EOF) {
            if (!skippingToMark_[stream] || mark.position < 0)
                return ReadStatus::endOfStream;
            // Looked for by its offset and not met after the seek: it lies
            // before where the seek landed, or it is nowhere.
            if (!rewind())
                return ReadStatus::failed;
            continue;
        }
        if (rc < 0 || endsInsidePacket(*context, *packet)) {
            av_packet_unref(packet);
            fail(rc < 0 ? audio::ffmpegErrorText(rc) : QString::fromLatin1(kCutShort));
            return ReadStatus::failed;
        }
        if (packet->stream_index != streamIndex_[stream]) {
            av_packet_unref(packet);
            continue;
        }
        if (!skippingToMark_[stream]) {
            shiftTimestamps(*packet, timestampShift_[stream]);
            return ReadStatus::packet;
        }
        if (mark.position >= 0) {
            if (packet->pos >= 0 && firstStamped && !rewound && packet->pos > mark.position) {
                // The seek landed past the mark: read again from the start
                // rather than to the end of the file first.
                av_packet_unref(packet);
                if (!rewind())
                    return ReadStatus::failed;
                continue;
            }
            if (packet->pos >= 0)
                firstStamped = false;
            // The missed packet itself, told apart from frames laced at the
            // same offset, and from frames without an offset (whose time
            // stamps can repeat), by how many of those came before it.
            const PacketMark here = markAfter(run, *packet);
            advance(run, *packet);
            if (here.position == mark.position && here.ordinal == mark.ordinal) {
                const auto found = packetTimestamp(*packet);
                if (found != mark.timestamp && !rewound) {
                    // Stamped otherwise after the seek (AVI counts frames
                    // from the index entry it lands on, Ogg from the page it
                    // lands on, and not by one offset for every packet):
                    // read from the start, as the shared demuxer did.
                    av_packet_unref(packet);
                    if (!rewind())
                        return ReadStatus::failed;
                    continue;
                }
                skippingToMark_[stream] = false;
                std::int64_t shift = 0;
                if (!mark.timestamp || !found || __builtin_sub_overflow(*mark.timestamp, *found, &shift))
                    shift = 0;
                timestampShift_[stream] = shift;
                shiftTimestamps(*packet, timestampShift_[stream]);
                return ReadStatus::packet;
            }
            av_packet_unref(packet);
            continue;
        }
        const auto timestamp = packetTimestamp(*packet);
        if (timestamp && mark.timestamp && *timestamp > *mark.timestamp && firstStamped && !rewound) {
            // The seek landed past the mark: read again from the start.
            av_packet_unref(packet);
            if (!rewind())
                return ReadStatus::failed;
            continue;
        }
        if (timestamp) {
            beforeMark = mark.timestamp && *timestamp < *mark.timestamp;
            firstStamped = false;
        }
        if (beforeMark) {
            av_packet_unref(packet);
            continue;
        }
        skippingToMark_[stream] = false;
        return ReadStatus::packet;
    }
}

}  // namespace tv::media
