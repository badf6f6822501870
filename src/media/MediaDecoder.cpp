#include "media/MediaDecoder.h"

#include "diagnostics/AppError.h"
#include "diagnostics/AppLogger.h"
#include "media/AudioFrameConverter.h"
#include "media/DecodedFramePool.h"
#include "media/HAPPacketReader.h"
#include "media/MediaTime.h"
#include "media/ReleaseOnMainThread.h"
#include "media/StreamTicks.h"
#include "media/VideoFrameConverter.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tv::media {

namespace {

namespace AppLogger = diagnostics::AppLogger;


constexpr char kInitializeFailed[] = "MediaDecoder: Failed to initialize the demuxer for %s: %s";
constexpr char kVideoReaderFailed[] = "MediaDecoder: Video decode reader failed for %s: %s";
constexpr char kVideoReachedFailed[] = "MediaDecoder: Video decode reached failed state for %s: %s";
constexpr char kAudioReaderFailed[] = "MediaDecoder: Audio decode reader failed for %s: %s";
constexpr char kAudioReachedFailed[] = "MediaDecoder: Audio decode reached failed state for %s: %s";
constexpr char kHAPFrameFailed[] = "MediaDecoder: HAP frame decode failed for %s: %s";
constexpr char kUnknownError[] = "unknown error";
constexpr char kNotLocalFile[] = "Only local files can be opened";

// The resolution at which start times given as a double are read.
constexpr std::int32_t kMicrosecondsPerSecond = 1'000'000;
// Video of at most this many pixels a frame is decoded on the reading
// thread alone, unless the caller asks for a number of threads. Frame
// threads give out no picture until each of them has taken a packet, and
// slice threads are made with the codec, which waits for each to start:
// every such hand-off waits for a thread to be scheduled, and on a busy
// machine the first picture of a 1080p H.264 file waited seconds on them (a
// cue's preroll, so a GO found no picture to show), while one thread
// decodes an HD frame in a few milliseconds. Larger frames keep the threads
// they need to keep up.
constexpr std::int64_t kSingleThreadDecodeMaximumPixels = std::int64_t(1920) * 1088;

// The message with its two %s filled in, in order.
QString filled(const char* pattern, const QString& first, const QString& second)
{
    QString text = QString::fromLatin1(pattern);
    const qsizetype a = text.indexOf(QLatin1StringView("%s"));
    text.replace(a, 2, first);
    const qsizetype b = text.indexOf(QLatin1StringView("%s"), a + first.size());
    text.replace(b, 2, second);
    return text;
}

void logError(const char* pattern, const QString& fileName, const QString& description)
{
    qCCritical(AppLogger::playback(), "%s", qUtf8Printable(filled(pattern, fileName, description)));
}

// A frame of `url` that could not be decoded; the file reads on.
void reportFrameFailure(const char* pattern, const QUrl& url, bool reportsToOperator, const QString& description)
{
    logError(pattern, url.fileName(), description);
    if (reportsToOperator)
        diagnostics::reportOnMainThread(diagnostics::AppError::mediaDecodeFailed(url, description));
}

// A codec's stored four-character code, first character in the top byte.
std::uint32_t fourCCOf(const AVCodecParameters& parameters)
{
    // FFmpeg keeps the first character in the lowest byte.
    const std::uint32_t tag = parameters.codec_tag;
    return (tag & 0xFFU) << 24 | (tag & 0xFF00U) << 8 | (tag >> 8 & 0xFF00U) | tag >> 24;
}

int firstStream(const AVFormatContext& context, AVMediaType type)
{
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream* stream = context.streams[i];
        if (stream->codecpar->codec_type == type && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

struct StreamStart {
    std::int64_t value = 0;
    AVRational timeBase{1, AV_TIME_BASE};
};

// The start of the earliest chosen stream: time stamps count from there.
StreamStart originOf(const AVFormatContext& context, std::initializer_list<int> streams)
{
    std::optional<StreamStart> earliest;
    for (const int index : streams) {
        if (index < 0)
            continue;
        const AVStream* stream = context.streams[index];
        if (stream->start_time == AV_NOPTS_VALUE)
            continue;
        if (!earliest || av_compare_ts(stream->start_time, stream->time_base, earliest->value, earliest->timeBase) < 0)
            earliest = StreamStart{stream->start_time, stream->time_base};
    }
    if (!earliest && context.start_time != AV_NOPTS_VALUE)
        earliest = StreamStart{context.start_time, AVRational{1, AV_TIME_BASE}};
    return earliest.value_or(StreamStart{});
}

// The start time to seek to: none for a start at or before 0 (or an invalid
// one), else the time, no later than the latest start.
std::optional<SampleTime> seekTarget(SampleTime start)
{
    if (!start.isValid() || start.value <= 0)
        return std::nullopt;
    constexpr AVRational kSecond{1, 1};
    if (av_compare_ts(start.value, AVRational{1, start.timescale}, MediaDecoder::kLatestStartSeconds, kSecond) > 0)
        return SampleTime{MediaDecoder::kLatestStartSeconds, 1};
    return start;
}

// The last tick of `timeBase` at or before `time`: rounded down, so that a
// time stamp t lies at or before `time` exactly when t <= the result. (Rounding
// to the nearest tick would move a start between two ticks onto the later
// one and skip the frame on screen.)
std::int64_t ticksAtOrBefore(SampleTime time, AVRational timeBase)
{
    return av_rescale_q_rnd(time.value, AVRational{1, time.timescale}, timeBase, AV_ROUND_DOWN);
}

model::Failure openFailure(int code)
{
    return model::fail(audio::ffmpegErrorText(code));
}

// A decoder for `parameters` with `threads` threads, opened; video frames
// come from `framePool` when given, which must outlive the decoder.
model::Result<audio::CodecContextHandle> openCodec(const AVStream& stream, int threads, bool sliceThreadsOnly = false,
                                                   DecodedFramePool* framePool = nullptr)
{
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (codec == nullptr)
        return openFailure(AVERROR_DECODER_NOT_FOUND);
    audio::CodecContextHandle context(avcodec_alloc_context3(codec));
    if (!context)
        return openFailure(AVERROR(ENOMEM));
    int rc = avcodec_parameters_to_context(context.get(), stream.codecpar);
    if (rc < 0)
        return openFailure(rc);
    context->pkt_timebase = stream.time_base;
    context->thread_count = std::max(threads, 0);
    if (sliceThreadsOnly)
        context->thread_type = FF_THREAD_SLICE;
    if (framePool != nullptr)
        framePool->attach(*context, *codec);
    rc = avcodec_open2(context.get(), codec, nullptr);
    if (rc < 0)
        return openFailure(rc);
    return context;
}

}  // namespace

// From a start time the reader cannot know which frame is on screen until
// it sees the frame after it: the latest decoded frame at or before the
// start is held as the candidate until a frame after the start arrives or
// the video ends; then the candidate is handed out first and the frame that
// ended the search right after it. HAP video is read by its own reader,
// which searches its packets the same way.
struct MediaDecoder::VideoReader {
    AVRational timeBase{};
    std::int64_t origin = 0;                  // stream units
    // Stream units (origin included): the last tick at or before the start
    // time, while the start frame is sought; none once it has been found.
    std::optional<std::int64_t> startTarget;
    std::int64_t fallbackDuration = 0;        // stream units, from the frame rate; 0 unknown
    std::unique_ptr<HAPPacketReader> hap;  // HAP video only; the fields below serve the codec
    // Before the codec, which decodes into it until it is freed.
    std::unique_ptr<DecodedFramePool> framePool;
    audio::CodecContextHandle codec;                 // none for HAP
    std::unique_ptr<VideoFrameConverter> converter;
    audio::FrameHandle frame{av_frame_alloc()};
    audio::PacketHandle packet{av_packet_alloc()};
    bool packetPending = false;  // `packet` waits for the decoder to take it
    bool inputEnded = false;
    bool finished = false;
    int consecutiveErrors = 0;
    audio::FrameHandle startFrame{av_frame_alloc()};  // the start candidate
    bool holdsCandidate = false;
    std::int64_t candidateTime = 0;  // stream units
    // `frame` holds the frame that ended the search: it is handed out next,
    // after the candidate.
    bool frameWaiting = false;
};

struct MediaDecoder::AudioReader {
    AVRational timeBase{};
    std::int64_t origin = 0;
    // Stream units (origin included): the last tick at or before the start
    // time, while samples before it are cut; none afterwards.
    std::optional<std::int64_t> startTarget;
    // The sample at or before the start time, counted from the origin at
    // the output rate (valid while startTarget is set).
    std::int64_t startSample = 0;
    int outputRate = 0;  // hertz
    audio::CodecContextHandle codec;
    std::unique_ptr<AudioFrameConverter> converter;
    audio::FrameHandle frame{av_frame_alloc()};
    audio::PacketHandle packet{av_packet_alloc()};
    bool packetPending = false;
    bool inputEnded = false;
    bool finished = false;
    int consecutiveErrors = 0;
};

struct MediaDecoder::Setup {
    QUrl url;
    std::unique_ptr<MediaDemuxer> demuxer;
    std::unique_ptr<VideoReader> video;
    std::unique_ptr<AudioReader> audio;
    std::optional<model::AudioFormat> audioFormat;
    std::optional<HAPCodecType> hapCodec;
    std::int64_t videoWidth = 0;
    std::int64_t videoHeight = 0;
    std::optional<double> statedDuration;
    // A stream whose decoder could not be opened: the file reads as failed.
    std::optional<QString> setupFailure;
    bool reportsToOperator = true;
    bool freedWhereReleased = false;
};

MediaDecoder::MediaDecoder(Setup setup)
    : url_(std::move(setup.url)),
      fileName_(url_.fileName()),
      reportsToOperator_(setup.reportsToOperator),
      freedWhereReleased_(setup.freedWhereReleased),
      demuxer_(std::move(setup.demuxer)),
      video_(std::move(setup.video)),
      audio_(std::move(setup.audio)),
      audioFormat_(setup.audioFormat),
      hapCodec_(setup.hapCodec),
      videoWidth_(setup.videoWidth),
      videoHeight_(setup.videoHeight),
      statedDuration_(setup.statedDuration)
{
    if (setup.setupFailure)
        demuxer_->fail(*setup.setupFailure);
}

MediaDecoder::~MediaDecoder()
{
    // The decoder goes on the main thread; what its readers hold goes on
    // the pool. Their teardown stops the reader thread and joins the
    // codec's and the scaler's threads (which finish the frames they hold
    // first): under load tens to hundreds of milliseconds, and a scrub drops
    // a decoder per layer ten times a second. Nothing in them refers back to
    // the decoder. Without an application they go at once.
    if (QCoreApplication::instance() == nullptr || freedWhereReleased_)
        return;
    struct Held {
        std::unique_ptr<MediaDemuxer> demuxer;
        std::unique_ptr<VideoReader> video;
        std::unique_ptr<AudioReader> audio;
    };
    auto held = std::make_shared<Held>(Held{std::move(demuxer_), std::move(video_), std::move(audio_)});
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable {
        held->audio.reset();
        held->video.reset();
        held->demuxer.reset();
    });
}

std::shared_ptr<MediaDecoder> MediaDecoder::open(const QUrl& url, double startSeconds, const Options& options)
{
    // NaN and values past the 64-bit range are handled by the conversion.
    return open(url, sampleTimeFromSeconds(startSeconds, kMicrosecondsPerSecond), options);
}

std::shared_ptr<MediaDecoder> MediaDecoder::open(const QUrl& url, SampleTime startTime, const Options& options)
{
    const QString fileName = url.fileName();
    const auto refuse = [&](const QString& description) {
        logError(kInitializeFailed, fileName, description);
        if (options.reportsToOperator)
            diagnostics::reportOnMainThread(diagnostics::AppError::mediaDecodeFailed(url, description));
        return std::shared_ptr<MediaDecoder>();
    };
    // Cue URLs come from documents: nothing but local files is opened.
    if (!url.isLocalFile())
        return refuse(QString::fromLatin1(kNotLocalFile));
    const QString path = url.toLocalFile();
    audio::FormatContextHandle context;
    bool streamInfoRead = true;
    if (options.opensForPlayback) {
        auto opened = MediaDemuxer::openForPlayback(path);
        if (!opened)
            return refuse(opened.error());
        context = std::move(opened->context);
        streamInfoRead = opened->streamInfoRead;
    } else {
        auto opened = MediaDemuxer::openFile(path);
        if (!opened)
            return refuse(opened.error());
        context = std::move(*opened);
    }
    AVFormatContext& file = *context;

    Setup setup;
    setup.url = url;
    setup.reportsToOperator = options.reportsToOperator;
    setup.freedWhereReleased = options.freedWhereReleased;
    setup.statedDuration = MediaDemuxer::statedDuration(file);
    const int videoIndex = firstStream(file, AVMEDIA_TYPE_VIDEO);
    const int fileAudioIndex = firstStream(file, AVMEDIA_TYPE_AUDIO);
    const StreamStart origin = originOf(file, {videoIndex, fileAudioIndex});
    const int audioIndex = options.readsAudio ? fileAudioIndex : -1;
    const std::optional<SampleTime> start = seekTarget(startTime);

    const auto originIn = [&](const AVStream& stream) {
        return av_rescale_q(origin.value, origin.timeBase, stream.time_base);
    };
    if (videoIndex >= 0 && !setUpVideo(setup, *file.streams[videoIndex], originIn(*file.streams[videoIndex]), start, options))
        return refuse(audio::ffmpegErrorText(AVERROR(ENOMEM)));
    if (audioIndex >= 0 && !setUpAudio(setup, *file.streams[audioIndex], originIn(*file.streams[audioIndex]), start, options))
        return refuse(audio::ffmpegErrorText(AVERROR(ENOMEM)));

    std::vector<audio::PacketHandle> preread;
    if (start && (videoIndex >= 0 || audioIndex >= 0)) {
        const int index = videoIndex >= 0 ? videoIndex : audioIndex;
        const AVStream& stream = *file.streams[index];
        const std::int64_t target = originIn(stream) + ticksAtOrBefore(*start, stream.time_base);
        preread = MediaDemuxer::seekBefore(file, index, target);
    }

    setup.demuxer = std::make_unique<MediaDemuxer>(path, std::move(context), videoIndex, audioIndex,
                                                    options.queueLimits, std::move(preread), streamInfoRead);
    if (options.freedWhereReleased)
        return std::shared_ptr<MediaDecoder>(new MediaDecoder(std::move(setup)));
    return std::shared_ptr<MediaDecoder>(new MediaDecoder(std::move(setup)), ReleaseOnMainThread<MediaDecoder>{});
}

bool MediaDecoder::setUpVideo(Setup& setup, const AVStream& stream, std::int64_t origin,
                              std::optional<SampleTime> start, const Options& options)
{
    const AVCodecParameters& parameters = *stream.codecpar;
    auto video = std::make_unique<VideoReader>();
    if (!video->frame || !video->packet || !video->startFrame)
        return false;
    video->timeBase = stream.time_base;
    video->origin = origin;
    if (start)
        video->startTarget = origin + ticksAtOrBefore(*start, stream.time_base);
    const AVRational rate = stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0 ? stream.avg_frame_rate
                                                                                            : stream.r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        video->fallbackDuration = av_rescale_q(1, av_inv_q(rate), stream.time_base);
    // HAP frames are decoded at this size too.
    const bool statesSize = parameters.width > 0 && parameters.height > 0;
    setup.videoWidth = statesSize ? parameters.width : kFallbackWidth;
    setup.videoHeight = statesSize ? parameters.height : kFallbackHeight;
    setup.hapCodec = hapCodecTypeFromFourCC(fourCCOf(parameters));
    if (setup.hapCodec) {
        HAPPacketReader::Stream hapStream;
        hapStream.timeBase = stream.time_base;
        hapStream.origin = origin;
        hapStream.fallbackDuration = video->fallbackDuration;
        hapStream.codec = *setup.hapCodec;
        hapStream.width = static_cast<int>(setup.videoWidth);
        hapStream.height = static_cast<int>(setup.videoHeight);
        const auto frameFailed = [url = setup.url, reports = options.reportsToOperator](const QString& description) {
            reportFrameFailure(kHAPFrameFailed, url, reports, description);
        };
        video->hap = std::make_unique<HAPPacketReader>(hapStream, options.hapDecoder, frameFailed);
        if (!video->hap->isAllocated())
            return false;
        if (video->startTarget)
            video->hap->skipTo(*std::exchange(video->startTarget, std::nullopt));
    } else {
        const bool small = std::int64_t(parameters.width) * parameters.height <= kSingleThreadDecodeMaximumPixels;
        const int threads = small && options.decodeThreads == 0 ? 1 : options.decodeThreads;
        video->framePool = std::make_unique<DecodedFramePool>();
        auto codec = openCodec(stream, threads, options.sliceThreadsOnly, video->framePool.get());
        if (codec)
            video->codec = std::move(*codec);
        else
            setup.setupFailure = codec.error();
        video->converter =
            std::make_unique<VideoFrameConverter>(options.decodeThreads, options.fitWidth, options.fitHeight);
    }
    setup.video = std::move(video);
    return true;
}

bool MediaDecoder::setUpAudio(Setup& setup, const AVStream& stream, std::int64_t origin,
                              std::optional<SampleTime> start, const Options& options)
{
    auto audio = std::make_unique<AudioReader>();
    if (!audio->frame || !audio->packet)
        return false;
    audio->timeBase = stream.time_base;
    audio->origin = origin;
    const int rate = stream.codecpar->sample_rate > 0 ? stream.codecpar->sample_rate : kFallbackSampleRate;
    audio->outputRate = rate;
    if (start) {
        audio->startTarget = origin + ticksAtOrBefore(*start, stream.time_base);
        audio->startSample = ticksAtOrBefore(*start, AVRational{1, rate});
    }
    audio->converter = std::make_unique<AudioFrameConverter>(rate);
    setup.audioFormat = audio->converter->format();
    auto codec = openCodec(stream, options.decodeThreads);
    if (codec)
        audio->codec = std::move(*codec);
    else if (!setup.setupFailure)
        setup.setupFailure = codec.error();
    setup.audio = std::move(audio);
    return true;
}

void MediaDecoder::prepareReader(const QUrl& url, SampleTime startTime, QObject* context,
                                 std::function<void(std::shared_ptr<MediaDecoder>)> completion, Options options)
{
    QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    QThreadPool::globalInstance()->start(
        [url, startTime, guard, guarded, completion = std::move(completion), options = std::move(options)]() mutable {
            std::shared_ptr<MediaDecoder> decoder = open(url, startTime, options);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, guarded, completion = std::move(completion), decoder = std::move(decoder)]() mutable {
                    if (!guarded || guard)
                        completion(std::move(decoder));
                },
                Qt::QueuedConnection);
        });
}

std::shared_ptr<const void> MediaDecoder::decodedFrameMemory() const
{
    if (!video_ || !video_->framePool)
        return nullptr;
    return video_->framePool->keepAlive();
}

std::optional<QString> MediaDecoder::failureError() const
{
    std::lock_guard lock(failureLock_);
    return failureError_;
}

void MediaDecoder::markFailed(const char* message)
{
    const std::optional<QString> error = demuxer_->failure();
    {
        std::lock_guard lock(failureLock_);
        failureError_ = error;
    }
    isFailed_.store(true, std::memory_order_release);
    logError(message, fileName_, error.value_or(QString::fromLatin1(kUnknownError)));
    if (reportsToOperator_)
        diagnostics::reportOnMainThread(diagnostics::AppError::mediaDecodeFailed(url_, error));
}

bool MediaDecoder::tolerateDecodeError(int& consecutiveErrors, int code)
{
    // A damaged packet is skipped; a decoder that refuses packet after
    // packet, or fails for another reason, fails the file.
    if (code == AVERROR_INVALIDDATA && ++consecutiveErrors <= kMaximumConsecutiveDecodeErrors)
        return true;
    demuxer_->fail(audio::ffmpegErrorText(code));
    return false;
}

// ---- video ----

std::optional<VideoSample> MediaDecoder::nextVideoFrame()
{
    if (!video_)
        return std::nullopt;
    if (demuxer_->hasFailed()) {
        markFailed(kVideoReaderFailed);
        return std::nullopt;
    }
    if (video_->hap ? video_->hap->isFinished() : video_->finished)
        return std::nullopt;
    auto sample = video_->hap ? video_->hap->next(*demuxer_) : readDecodedFrame();
    if (sample)
        return sample;
    if (demuxer_->hasFailed())
        markFailed(kVideoReachedFailed);
    return std::nullopt;
}

void MediaDecoder::skipVideoTo(double seconds)
{
    skipVideoTo(sampleTimeFromSeconds(seconds, kMicrosecondsPerSecond));
}

void MediaDecoder::skipVideoTo(SampleTime time)
{
    const std::optional<SampleTime> target = seekTarget(time);
    if (!video_ || !target)
        return;
    // The same search a start time sets off; a frame held back from the
    // last one (frameWaiting) is the first it looks at.
    const std::int64_t ticks = video_->origin + ticksAtOrBefore(*target, video_->timeBase);
    if (video_->hap)
        video_->hap->skipTo(ticks);
    else
        video_->startTarget = ticks;
}

std::optional<SampleTime> MediaDecoder::videoKeyframeAtOrBefore(SampleTime time) const
{
    if (!video_ || !time.isValid())
        return std::nullopt;
    const std::int64_t target = video_->origin + ticksAtOrBefore(time, video_->timeBase);
    const std::optional<std::int64_t> keyframe = demuxer_->keyframeAtOrBefore(DemuxStream::video, target);
    if (!keyframe)
        return std::nullopt;
    return sampleTimeFromTicks(*keyframe - video_->origin, video_->timeBase);
}

std::optional<VideoSample> MediaDecoder::makeSample(AVFrame& frame)
{
    VideoReader& video = *video_;
    const std::int64_t pts = frame.best_effort_timestamp;
    const std::int64_t duration = frame.pkt_duration > 0 ? frame.pkt_duration : video.fallbackDuration;
    auto converted = video.converter->convert(frame);
    if (!converted) {
        demuxer_->fail(converted.error());
        return std::nullopt;
    }
    if (!*converted)
        return std::nullopt;  // no buffer memory: this frame is skipped
    VideoSample sample;
    sample.buffer = std::move(*converted);
    sample.presentationTime = sampleTimeFromTicks(pts == AV_NOPTS_VALUE ? pts : pts - video.origin, video.timeBase);
    sample.decodeTime = sampleTimeFromTicks(frame.pkt_dts == AV_NOPTS_VALUE ? frame.pkt_dts : frame.pkt_dts - video.origin,
                                   video.timeBase);
    sample.duration = duration > 0 ? sampleTimeFromTicks(duration, video.timeBase) : SampleTime::invalid();
    sample.setDisplayImmediately();
    return sample;
}

bool MediaDecoder::holdForStart(AVFrame& frame)
{
    VideoReader& video = *video_;
    const std::int64_t pts = frame.best_effort_timestamp;
    // A frame without a time cannot be placed: it ends the search too.
    if (pts == AV_NOPTS_VALUE || pts > *video.startTarget)
        return false;
    if (video.holdsCandidate && pts < video.candidateTime) {
        av_frame_unref(&frame);  // out of order: the candidate is later and still at or before the start
        return true;
    }
    av_frame_unref(video.startFrame.get());
    av_frame_move_ref(video.startFrame.get(), &frame);
    video.holdsCandidate = true;
    video.candidateTime = pts;
    return true;
}

std::optional<VideoSample> MediaDecoder::takeStartFrame()
{
    VideoReader& video = *video_;
    video.startTarget.reset();
    if (!video.holdsCandidate)
        return std::nullopt;
    video.holdsCandidate = false;
    auto sample = makeSample(*video.startFrame);
    av_frame_unref(video.startFrame.get());
    return sample;
}

std::optional<VideoSample> MediaDecoder::readDecodedFrame()
{
    VideoReader& video = *video_;
    for (;;) {
        if (!video.frameWaiting && !decodeNextFrame()) {
            if (demuxer_->hasFailed())
                return std::nullopt;
            return takeStartFrame();  // the end of the video: the candidate is the last frame
        }
        video.frameWaiting = false;
        if (video.startTarget) {
            if (holdForStart(*video.frame))
                continue;
            video.startTarget.reset();
            if (video.holdsCandidate) {
                video.frameWaiting = true;
                if (auto sample = takeStartFrame())
                    return sample;
                if (demuxer_->hasFailed())
                    return std::nullopt;
                continue;
            }
        }
        auto sample = makeSample(*video.frame);
        av_frame_unref(video.frame.get());
        if (sample)
            return sample;
        if (demuxer_->hasFailed())
            return std::nullopt;
    }
}

bool MediaDecoder::decodeNextFrame()
{
    VideoReader& video = *video_;
    AVCodecContext* codec = video.codec.get();
    for (;;) {
        const int received = avcodec_receive_frame(codec, video.frame.get());
        if (received >= 0) {
            video.consecutiveErrors = 0;
            return true;
        }
        if (received == AVERROR_EOF) {
            video.finished = true;
            return false;
        }
        if (received != AVERROR(EAGAIN)) {
            if (!tolerateDecodeError(video.consecutiveErrors, received))
                return false;
            continue;
        }
        if (video.inputEnded) {  // drained: nothing more can come
            video.finished = true;
            return false;
        }
        if (!video.packetPending) {
            const auto status = demuxer_->read(DemuxStream::video, video.packet.get());
            if (status == MediaDemuxer::ReadStatus::failed)
                return false;
            if (status == MediaDemuxer::ReadStatus::endOfStream) {
                video.inputEnded = true;
                (void)avcodec_send_packet(codec, nullptr);
                continue;
            }
        }
        const int sent = avcodec_send_packet(codec, video.packet.get());
        video.packetPending = sent == AVERROR(EAGAIN);
        if (!video.packetPending)
            av_packet_unref(video.packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN) && !tolerateDecodeError(video.consecutiveErrors, sent))
            return false;
    }
}

// ---- audio ----

std::optional<model::PlanarAudioBuffer> MediaDecoder::nextAudioBuffer()
{
    if (!audio_)
        return std::nullopt;
    if (demuxer_->hasFailed()) {
        markFailed(kAudioReaderFailed);
        return std::nullopt;
    }
    if (audio_->finished)
        return std::nullopt;
    auto buffer = readAudio();
    if (buffer)
        return buffer;
    if (demuxer_->hasFailed())
        markFailed(kAudioReachedFailed);
    return std::nullopt;
}

std::optional<std::int64_t> MediaDecoder::samplesBeforeStart(const AVFrame& frame) const
{
    const AudioReader& audio = *audio_;
    const std::int64_t pts = frame.best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE || pts > *audio.startTarget)
        return 0;  // begins after the start time (or cannot be placed): kept whole
    // The frame's first sample at the output rate, rounded up where the
    // time base does not fall on a sample, so that the first sample kept
    // never lies after the start: sample k of the frame is kept from
    // first + k = startSample on.
    std::int64_t relative = 0;
    if (__builtin_sub_overflow(pts, audio.origin, &relative))
        return std::nullopt;  // far before the origin, so before the start
    const std::int64_t first =
        av_rescale_q_rnd(relative, audio.timeBase, AVRational{1, audio.outputRate}, AV_ROUND_UP);
    std::int64_t before = 0;
    // FFmpeg gives INT64_MIN when the result does not fit in 64 bits.
    if (first == std::numeric_limits<std::int64_t>::min() || __builtin_sub_overflow(audio.startSample, first, &before))
        return std::nullopt;
    if (before <= 0)
        return 0;
    // Without resampling the frame's length is known before conversion.
    if (frame.sample_rate == audio.outputRate && before >= frame.nb_samples)
        return std::nullopt;
    return before;
}

std::optional<model::PlanarAudioBuffer> MediaDecoder::readAudio()
{
    AudioReader& audio = *audio_;
    AVCodecContext* codec = audio.codec.get();
    for (;;) {
        const int received = avcodec_receive_frame(codec, audio.frame.get());
        if (received >= 0) {
            audio.consecutiveErrors = 0;
            AVFrame& frame = *audio.frame;
            std::int64_t cut = 0;
            if (audio.startTarget) {
                const std::optional<std::int64_t> before = samplesBeforeStart(frame);
                if (!before) {
                    av_frame_unref(&frame);
                    continue;  // ends before the start
                }
                cut = *before;
            }
            auto converted = audio.converter->convert(frame);
            av_frame_unref(&frame);
            if (!converted) {
                demuxer_->fail(converted.error());
                return std::nullopt;
            }
            model::PlanarAudioBuffer buffer = std::move(*converted);
            if (buffer.frameLength == 0)
                continue;  // kept back by the resampler for now
            if (cut >= buffer.frameLength)
                continue;  // resampled, and still wholly before the start
            audio.startTarget.reset();
            if (cut > 0) {
                for (auto& channel : buffer.channels)
                    channel.erase(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(cut));
                buffer.frameLength -= cut;
            }
            if (buffer.frameLength > 0)
                return buffer;
            continue;
        }
        if (received == AVERROR_EOF) {
            audio.finished = true;
            model::PlanarAudioBuffer rest = audio.converter->drain();
            if (rest.frameLength > 0)
                return rest;
            return std::nullopt;
        }
        if (received != AVERROR(EAGAIN)) {
            if (!tolerateDecodeError(audio.consecutiveErrors, received))
                return std::nullopt;
            continue;
        }
        if (audio.inputEnded) {
            audio.finished = true;
            return std::nullopt;
        }
        if (!audio.packetPending) {
            const auto status = demuxer_->read(DemuxStream::audio, audio.packet.get());
            if (status == MediaDemuxer::ReadStatus::failed)
                return std::nullopt;
            if (status == MediaDemuxer::ReadStatus::endOfStream) {
                audio.inputEnded = true;
                (void)avcodec_send_packet(codec, nullptr);
                continue;
            }
        }
        const int sent = avcodec_send_packet(codec, audio.packet.get());
        audio.packetPending = sent == AVERROR(EAGAIN);
        if (!audio.packetPending)
            av_packet_unref(audio.packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN) && !tolerateDecodeError(audio.consecutiveErrors, sent))
            return std::nullopt;
    }
}

}  // namespace tv::media
